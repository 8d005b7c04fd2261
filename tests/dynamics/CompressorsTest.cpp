// The compressor and expander modules in an effect: gains, sidechain keying,
// latency answers, bypass and the sample rate they follow.
#include "modules/advanced/Compressors.h"
#include "DynamicsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using namespace dyntest;

// Returns the Compressor core behind any of the four keyed and unkeyed compressor and expander
// module classes by trying each cast in turn. The last cast is unchecked, so the caller must pass
// a module of one of these four types.
Compressor& coreOf(ADspModule* m)
{
    if (auto* c = dynamic_cast<CompressorModule*>(m))
        return c->core();
    if (auto* c = dynamic_cast<CompressorScModule*>(m))
        return c->core();
    if (auto* c = dynamic_cast<GateModule*>(m))
        return c->core();
    return dynamic_cast<GateScModule*>(m)->core();
}

// A module counts as stereo when it exposes any stereo input. Both wire and feedSidechain use this
// to choose between stereo and mono ports.
bool isStereo(ADspModule* m)
{
    return !m->getStereoInputs().empty();
}

// Wires a feeder to "In" and captures "Out" (and "Gain" when there is one).
struct Rig
{
    ADspModule* module;
    Feeder* in;
    Capture* out;
    // Stays null when the module has no gain output. Tests either check it first or only read it
    // for types known to have one.
    Capture* gain = nullptr;
};

// Creates the module and feeds signal into its first input. Its first output is always captured,
// and its gain output when the module has one. Stereo and mono modules number their gain output
// differently, so each branch looks for it in its own place.
Rig wire(ModuleHarness& h, int typeId, std::vector<float> signal)
{
    ADspModule* m = h.create(typeId);
    Rig rig{m, nullptr, nullptr};
    if (isStereo(m))
    {
        std::vector<float> inverted(signal); // the right side unlike the left: each output from its own input
        for (float& v : inverted)
            v = -v;
        // The left side gets signal and the right side gets its exact negation.
        rig.in = h.feedStereo(m->getStereoInput(0), signal, inverted);
        rig.out = h.captureStereo(m->getStereoOutput(0));
        // In a stereo module "Out" is a stereo port, so a single mono output can only be the gain.
        if (m->getMonoOutputs().size() == 1)
            rig.gain = h.captureMono(m->getMonoOutput(0));
    }
    else
    {
        rig.in = h.feedMono(m->getMonoInput(0), signal);
        rig.out = h.captureMono(m->getMonoOutput(0));
        // In a mono module "Out" is mono output 0, so the gain is the second mono output when
        // there is one.
        if (m->getMonoOutputs().size() == 2)
            rig.gain = h.captureMono(m->getMonoOutput(1));
    }
    return rig;
}

// The "Sidechain" input of a keyed module (a stereo one gets the signal on
// both sides unless a right side is given).
Feeder* feedSidechain(ModuleHarness& h, ADspModule* m, std::vector<float> signal,
                      std::vector<float> right = {})
{
    // A stereo keyed module takes its sidechain on stereo input 1. An empty right vector falls
    // back to the left signal, so both sides match.
    if (isStereo(m))
        return h.feedStereo(m->getStereoInput(1), signal, right.empty() ? signal : right);
    // A mono keyed module takes its key on mono input 1, and any right vector is ignored.
    return h.feedMono(m->getMonoInput(1), signal);
}

// ---------------------------------------------------------------- gains

TEST(DynamicsModules, CompressorsPassQuietSignalsAtUnityGain)
{
    for (int id : {moduletype::kCompressorModuleMono, moduletype::kCompressorModuleStereo})
    {
        SCOPED_TRACE(id);
        DynamicsHarness h;
        // A -20 dB sine is quiet enough that the gain must be exactly 1 at every sample, not
        // merely close to it.
        const auto signal = sine(1000, 44100, 2048, dbToGain(-20));
        Rig rig = wire(h, id, signal);
        h.runSamples(signal.size());
        ASSERT_EQ(rig.out->left.size(), signal.size());
        for (size_t i = 0; i < signal.size(); ++i)
        {
            // The 1e-7 tolerance allows only float rounding through the gain multiply.
            ASSERT_NEAR(rig.out->left[i], signal[i], 1e-7) << i;
            ASSERT_EQ(rig.gain->left[i], 1.0f) << i;
            if (isStereo(rig.module))
            {
                // Comparing against the negated input shows that each output comes from its own
                // input.
                ASSERT_NEAR(rig.out->right[i], -signal[i], 1e-7) << i;
            }
        }
    }
}

TEST(DynamicsModules, AutoGainLiftsTheOutputFromTheNextBlock)
{
    DynamicsHarness h;
    Rig rig = wire(h, moduletype::kCompressorModuleMono, harness::constant(4096, 0.1f));
    // Four blocks run at a steady 0.1 before AutoGain is switched on.
    h.runBlocks(4);
    setChoice(rig.module, "AutoGain", 1);
    h.runBlocks(1);
    // With 32-sample blocks, the first four blocks fill indices 0 to 127. Index 127 is therefore
    // the last unlifted sample.
    EXPECT_FLOAT_EQ(rig.out->left[127], 0.1f);
    // The fifth block, indices 128 to 159, already carries the 3 dB makeup in full, with no ramp.
    for (size_t i = 128; i < 160; ++i)
        EXPECT_NEAR(rig.out->left[i], 0.1 * dbToGain(3), 1e-6) << i;
    EXPECT_NEAR(coreOf(rig.module).makeup(), dbToGain(3), 1e-5);
}

TEST(DynamicsModules, LoudSignalsComeDownByTheRatio)
{
    for (int id : {moduletype::kCompressorModuleMono, moduletype::kCompressorModuleStereo})
    {
        SCOPED_TRACE(id);
        DynamicsHarness h;
        // 44096 samples is exactly 1378 blocks of 32, about one second at 44.1 kHz.
        Rig rig = wire(h, id, harness::constant(44096, 1.0f));
        h.runSamples(44096);
        // Full scale against -6 dB at 2:1: 3 dB down once the attack is over.
        EXPECT_NEAR(rig.out->left.back(), dbToGain(-3), 2e-3);
        // The input is 1.0, so the gain output and the signal output must show the same -3 dB
        // factor.
        EXPECT_NEAR(rig.gain->left.back(), dbToGain(-3), 2e-3);
        if (isStereo(rig.module))
        {
            // Exact equality holds only if both sides get an identical gain, because the right
            // input is the exact negation of the left.
            EXPECT_EQ(rig.out->right.back(), -rig.out->left.back());
        }
    }
}

TEST(DynamicsModules, ExpandersCloseOnQuietSignals)
{
    struct Case
    {
        int id;
        float level;
        double gain; // after the attack and release have run their course
    } cases[] = {
        {moduletype::kGateModuleMono, 0.9f, 1.0},
        {moduletype::kGateModuleMono, 0.25f, 0.5},
        {moduletype::kGateModuleStereo, 0.9f, 1.0},
        {moduletype::kGateModuleStereo, 0.25f, 0.5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.id << " level " << c.level);
        DynamicsHarness h;
        // 8832 samples is 276 blocks of 32.
        Rig rig = wire(h, c.id, harness::constant(8832, c.level));
        h.runSamples(8832);
        // Dividing by the constant input level turns the output into the gain that was applied.
        EXPECT_NEAR(rig.out->left.back() / c.level, c.gain, 3e-3);
        EXPECT_EQ(rig.gain, nullptr); // the plain expander has no "Gain"
    }
}

TEST(DynamicsModules, KeyedExpanderWithoutSidechainClosesToItsFloor)
{
    // The floors run from -144 dB to 0 dB. At 0 dB the floor factor is 1, so even a closed
    // expander passes the sine unchanged.
    struct Case
    {
        int id;
        float floorDb;
    } cases[] = {{moduletype::kGateScModuleMono, -144},
                 {moduletype::kGateScModuleStereo, -144},
                 {moduletype::kGateScModuleMono, -20},
                 {moduletype::kGateScModuleMono, 0},
                 {moduletype::kGateScModuleStereo, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.id << " floor " << c.floorDb);
        DynamicsHarness h;
        const auto signal = sine(440, 44100, 8192, 0.8);
        Rig rig = wire(h, c.id, signal);
        // The floor is set before any block runs, so it holds from the first sample.
        setParam(rig.module, "Floor", c.floorDb);
        h.runSamples(signal.size());
        // This is the floor as a linear factor. For example, -20 dB gives 0.1, and -144 dB gives
        // about 6.3e-8.
        const auto floor = static_cast<float>(dbToGain(c.floorDb));
        // The first 4096 samples are left for the gate to close. From then on, every gain sample
        // must equal the floor exactly.
        for (size_t i = 4096; i < signal.size(); ++i)
        {
            ASSERT_FLOAT_EQ(rig.gain->left[i], floor) << i;
            // The tolerance scales with the floor, so the check still bites at -144 dB.
            ASSERT_NEAR(rig.out->left[i], signal[i] * floor, 1e-6 * floor) << i;
        }
    }
}

TEST(DynamicsModules, KeyedCompressorFollowsItsSidechain)
{
    for (int id : {moduletype::kCompressorScModuleMono, moduletype::kCompressorScModuleStereo})
    {
        SCOPED_TRACE(id);
        // Without a key the compressor leaves even a loud signal alone.
        {
            DynamicsHarness h;
            Rig rig = wire(h, id, harness::constant(2048, 1.0f));
            h.runSamples(2048);
            // The smallest gain over the whole run must be exactly 1, meaning no sample was ever
            // reduced without a key.
            EXPECT_EQ(*std::min_element(rig.gain->left.begin(), rig.gain->left.end()), 1.0f);
            EXPECT_FLOAT_EQ(rig.out->left.back(), 1.0f);
        }
        // A loud key pulls a quiet signal down as if it were loud itself; a
        // stereo key is as loud as its louder side, whichever that is.
        struct KeyLevels
        {
            float left, right;
        };
        std::vector<KeyLevels> keys{{1.0f, 1.0f}};
        if (id == moduletype::kCompressorScModuleStereo)
            keys.insert(keys.end(), {{1.0f, 0.0f}, {0.0f, 1.0f}});
        for (const KeyLevels k : keys)
        {
            SCOPED_TRACE(testing::Message() << "key " << k.left << " " << k.right);
            DynamicsHarness h;
            Rig rig = wire(h, id, harness::constant(8192, 0.1f));
            // The right level only reaches a stereo sidechain; for the mono type feedSidechain
            // ignores it.
            Feeder* key = feedSidechain(h, rig.module, harness::constant(8192, k.left),
                                        harness::constant(8192, k.right));
            // The key is pushed before "In" so that each block is keyed by its own key block, as
            // the next test shows.
            h.setFeedOrder({key, rig.in});
            h.runSamples(8192);
            // A 0.1 input is pulled down by the same -3 dB that a full-scale input gets unkeyed.
            EXPECT_NEAR(rig.gain->left.back(), dbToGain(-3), 2e-3);
            EXPECT_NEAR(rig.out->left.back(), 0.1 * dbToGain(-3), 2e-4);
            if (isStereo(rig.module))
            {
                // The right output is the negated left output, so the single key gain is applied
                // to both sides.
                EXPECT_NEAR(rig.out->right.back(), -0.1 * dbToGain(-3), 2e-4);
            }
        }
    }
}

TEST(DynamicsModules, SidechainBlockIsReadByTheNextInBlock)
{
    // The key goes loud in block 3. Pushed before "In" it acts in that same
    // block; pushed after "In", one block later.
    size_t firstDrop[2] = {};
    for (int keyFirst = 0; keyFirst < 2; ++keyFirst)
    {
        DynamicsHarness h;
        Rig rig = wire(h, moduletype::kCompressorScModuleMono, harness::constant(256, 0.1f));
        std::vector<float> keySignal(256, 0.0f);
        // The key jumps to full scale at sample 96, the first sample of block 3 when blocks are 32
        // samples long.
        std::fill(keySignal.begin() + 96, keySignal.end(), 1.0f);
        Feeder* key = feedSidechain(h, rig.module, keySignal);
        if (keyFirst)
            h.setFeedOrder({key, rig.in});
        else
            h.setFeedOrder({rig.in, key});
        // With zero attack, the gain drops as soon as the detector crosses the threshold.
        setParam(rig.module, "Attack", 0.0f);
        h.runBlocks(8);
        const auto& g = rig.gain->left;
        // This is the index of the first gain below 1, or the capture length if the gain never
        // drops.
        firstDrop[keyFirst] = static_cast<size_t>(
            std::find_if(g.begin(), g.end(), [](float x) { return x < 1.0f; }) - g.begin());
    }
    // The 1 ms detector needs a few loud samples to cross the threshold.
    EXPECT_GE(firstDrop[1], 96u);
    // With the key pushed first, the drop lands inside block 3, at samples 96 to 127.
    EXPECT_LT(firstDrop[1], 128u);
    // With the key pushed after "In", each key block is read one block late. The same drop
    // therefore appears exactly 32 samples later.
    EXPECT_EQ(firstDrop[0], firstDrop[1] + 32);
}

// ---------------------------------------------------------------- latency and bypass

TEST(DynamicsModules, ProbesPassThroughAndTheSidechainAnswersNone)
{
    for (int id : {moduletype::kCompressorModuleMono, moduletype::kCompressorModuleStereo,
                   moduletype::kCompressorScModuleMono, moduletype::kCompressorScModuleStereo,
                   moduletype::kGateModuleMono, moduletype::kGateModuleStereo, moduletype::kGateScModuleMono,
                   moduletype::kGateScModuleStereo})
    {
        SCOPED_TRACE(id);
        DynamicsHarness h;
        // The signal is empty because only probes travel here.
        Rig rig = wire(h, id, {});
        // A probe of 0 returns 0 and a probe of 37 returns 37. The module adds no delay of its own
        // to what is fed into "In".
        EXPECT_EQ(h.probe(rig.in, 0), 0);
        EXPECT_EQ(h.probe(rig.in, 37), 37);
        // The captures record each probe that reaches them, so the last entry shows the value that
        // came through.
        EXPECT_EQ(rig.out->probes.back(), 37);
        if (rig.gain)
        {
            EXPECT_EQ(rig.gain->probes.back(), 37);
        }
        if (id == moduletype::kCompressorScModuleMono || id == moduletype::kCompressorScModuleStereo ||
            id == moduletype::kGateScModuleMono || id == moduletype::kGateScModuleStereo)
        {
            // A sidechain feeder is added only for keyed types.
            Feeder* key = feedSidechain(h, rig.module, {});
            // A probe on the sidechain returns -1 instead of a delay, so the key contributes no
            // path to the outputs.
            EXPECT_EQ(h.probe(key, 37), -1);
        }
    }
}

TEST(DynamicsModules, BypassedModulesPassSignalAndLatencyOn)
{
    for (int id : {moduletype::kCompressorModuleMono, moduletype::kCompressorModuleStereo,
                   moduletype::kCompressorScModuleMono, moduletype::kCompressorScModuleStereo,
                   moduletype::kGateModuleMono, moduletype::kGateModuleStereo, moduletype::kGateScModuleMono,
                   moduletype::kGateScModuleStereo})
    {
        SCOPED_TRACE(id);
        DynamicsHarness h;
        // 64 samples is exactly two blocks.
        const auto signal = harness::constant(64, 1.0f);
        Rig rig = wire(h, id, signal);
        ASSERT_TRUE(rig.module->canBypass());
        rig.module->setBypassed(true);
        h.runBlocks(2);
        // A full-scale constant would be changed by an active compressor or gate. An exact match
        // therefore shows that the bypass passes the input untouched.
        EXPECT_EQ(rig.out->left, signal);
        if (rig.gain)
        {
            // While bypassed, the gain output receives no samples at all.
            EXPECT_TRUE(rig.gain->left.empty());
        }
        // Upstream delay is still reported behind a bypassed module.
        EXPECT_EQ(h.probe(rig.in, 48), 48);
    }
}

// ---------------------------------------------------------------- rates

TEST(DynamicsModules, TimesFollowTheModulesRate)
{
    struct Case
    {
        // In the last three cases the run rate differs from the creation rate. This shows that
        // times are recomputed when the rate changes.
        unsigned createdAt, runAt;
    } cases[] = {{44100, 44100}, {48000, 48000}, {96000, 96000},
                 {44100, 48000}, {44100, 96000}, {96000, 44100}};
    for (const Case& c : cases)
    {
        for (int id : {moduletype::kCompressorModuleMono, moduletype::kCompressorScModuleStereo,
                       moduletype::kGateModuleMono, moduletype::kGateScModuleStereo})
        {
            SCOPED_TRACE(::testing::Message()
                         << id << " created at " << c.createdAt << ", run at " << c.runAt);
            DynamicsHarness h(c.createdAt);
            ADspModule* m = h.create(id);
            // Attack 2 ms, Release 50 ms and Hold 10 ms become runAt/500, runAt/20 and runAt/100
            // samples. At 48000 Hz that gives 96, 2400 and 480.
            setParam(m, "Attack", 2.0f);
            setParam(m, "Release", 50.0f);
            if (id == moduletype::kGateModuleMono || id == moduletype::kGateScModuleStereo)
                setParam(m, "Hold", 10.0f);
            h.effect().setSampleRate(c.runAt);
            // The step counts are read after one block has run at the new rate.
            h.runBlocks(1);
            const Compressor& core = coreOf(m);
            // In an expander the attack counts rising steps and the release counts falling steps,
            // the reverse of a compressor.
            const bool expander = core.isExpander();
            EXPECT_EQ(core.sampleRate(), static_cast<float>(c.runAt));
            EXPECT_EQ(expander ? core.risingSteps() : core.fallingSteps(), static_cast<int>(c.runAt / 500));
            EXPECT_EQ(expander ? core.fallingSteps() : core.risingSteps(), static_cast<int>(c.runAt / 20));
            if (expander)
            {
                EXPECT_EQ(core.holdSamples(), static_cast<int>(c.runAt / 100));
            }
            else if (id == moduletype::kCompressorModuleMono)
            {
                EXPECT_EQ(core.sensor().getWindowLength(), static_cast<int>(c.runAt / 1000)); // RMS Time 1 ms
            }
        }
    }
}

TEST(DynamicsModules, RmsTimeZeroFollowsEverySample)
{
    DynamicsHarness h;
    Rig rig = wire(h, moduletype::kCompressorModuleMono, {});
    setParam(rig.module, "RMS Time", 0.0f);
    h.runBlocks(1);
    // An RMS time of 0 gives a one-sample window rather than an empty one.
    EXPECT_EQ(coreOf(rig.module).sensor().getWindowLength(), 1);
}

TEST(DynamicsModules, ParametersNeverGlide)
{
    for (int id : {moduletype::kCompressorModuleMono, moduletype::kCompressorScModuleMono,
                   moduletype::kGateModuleMono, moduletype::kGateScModuleMono})
    {
        DynamicsHarness h;
        ADspModule* m = h.create(id);
        // Each parameter of every mono type must report that it cannot be smoothed.
        for (ADspParam* p : m->getParams())
            EXPECT_FALSE(p->isSmoothable()) << id << " " << p->getName();
    }
}

} // namespace
