// Delays: lengths in samples and in tempo units, the plain and the
// interpolating read, probes, and rings that follow the sample rate.
#include "modules/basic/Delays.h"
#include "support/ModuleHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace harness;

namespace
{

// ---------------------------------------------------------------- TempoDel

struct TempoCase
{
    int id;
    float tempo;
    int unit;
    float left, right;
    float hostTempo;
    uint32_t samplesLeft, samplesRight;
};

class TempoDelay : public ::testing::TestWithParam<TempoCase>
{
};

TEST_P(TempoDelay, NoteValuesBecomeSamples)
{
    const TempoCase c = GetParam();
    ModuleHarness h;
    auto* m = h.create<TempoDel>(c.id);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getDelayLeftSamples(), 0u); // nothing until the first block
    if (c.hostTempo > 0)
        h.effect().setHostTempo(c.hostTempo);
    m->getParams()[0]->setValue(c.tempo);
    static_cast<EnumParam*>(m->getParams()[1])->setIndex(c.unit);
    m->getParams()[2]->setValue(c.left);
    if (c.id == 56)
        m->getParams()[3]->setValue(c.right);
    h.runBlock();
    EXPECT_EQ(m->getDelayLeftSamples(), c.samplesLeft);
    if (c.id == 56)
    {
        EXPECT_EQ(m->getDelayRightSamples(), c.samplesRight);
    }
    if (c.hostTempo > 0) // the parameter shows the host tempo within its range
    {
        EXPECT_EQ(m->getParams()[0]->getValue(0), std::min(c.hostTempo, 250.0f));
    }
}

INSTANTIATE_TEST_SUITE_P(Delays, TempoDelay,
                         ::testing::Values(TempoCase{55, 120, 0, 1, 1, 0, 1378, 0},   // 22050 / 16
                                           TempoCase{55, 120, 3, 3, 1, 0, 16537, 0},  // 22050 x 3 / 4
                                           TempoCase{55, 30, 5, 32, 1, 0, 441000, 0}, // cut to ten seconds
                                           TempoCase{55, 120, 0, 1, 1, 300, 551, 0},  // 8820 / 16
                                           TempoCase{55, 120, 2, 1, 1, 100, 4410, 0}, // 26460 / 6
                                           TempoCase{56, 120, 1, 2, 3, 0, 5512, 8268}));

TEST(TempoDel, HostTempoRulesInsideANestedEffect)
{
    // The host tells the top-level effect its tempo; a delay inside a
    // nested effect follows it all the same.
    ModuleHarness h;
    auto* nested = h.create<CompoundModule>(kCompoundTypeId);
    ASSERT_NE(nested, nullptr);
    auto* m = dynamic_cast<TempoDel*>(nested->adoptModule(
        DspModuleFactory::instance().create(nested, moduletype::kTempoDelMono, h.sampleRate())));
    ASSERT_NE(m, nullptr);
    h.effect().setHostTempo(300);
    static_cast<EnumParam*>(m->getParams()[1])->setIndex(0);
    m->getParams()[2]->setValue(1); // 1/16 at 300 bpm: 8820 / 16
    h.runBlock();
    EXPECT_EQ(m->getDelayLeftSamples(), 551u);
    EXPECT_EQ(m->getParams()[0]->getValue(0), 250.0f);
}

TEST(TempoDel, ImpulseComesOutOneNoteValueLater)
{
    ModuleHarness h;
    ADspModule* m = h.create(moduletype::kTempoDelStereo);
    m->getParams()[2]->setValue(1); // 1/16: 1378 samples
    m->getParams()[3]->setValue(2); // 2756 samples
    h.feedStereo(m->getStereoInput(0), impulse(3000, 5), impulse(3000, 5, -1.0f));
    Capture* out = h.captureStereo(m->getStereoOutput(0));
    h.runSamples(3000);
    EXPECT_EQ(loud(out->left), (std::vector<size_t>{1383}));
    EXPECT_EQ(loud(out->right), (std::vector<size_t>{2761}));
    EXPECT_EQ(out->right[2761], -1.0f);
}

TEST(TempoDel, TheLongestDelayIsHeardInFull)
{
    ModuleHarness h(100); // a ring of 1000 samples
    ADspModule* m = h.create(moduletype::kTempoDelMono);
    m->getParams()[0]->setValue(30);
    static_cast<EnumParam*>(m->getParams()[1])->setIndex(5);
    m->getParams()[2]->setValue(32); // 32 half notes: cut to the ring
    h.feedMono(m->getMonoInput(0), impulse(1200, 3));
    Capture* out = h.captureMono(m->getMonoOutput(0));
    h.runSamples(1200);
    EXPECT_EQ(loud(out->left), (std::vector<size_t>{1003}));
}

TEST(TempoDel, RingFollowsTheSampleRate)
{
    ModuleHarness h(1000);
    auto* m = h.create<TempoDel>(55);
    h.effect().setSampleRate(4000);
    EXPECT_EQ(m->getRingLength(), 40000u);
    m->getParams()[0]->setValue(30);
    static_cast<EnumParam*>(m->getParams()[1])->setIndex(5);
    m->getParams()[2]->setValue(4); // four half notes at 30 bpm: eight seconds
    h.feedMono(m->getMonoInput(0), impulse(16100, 0));
    Capture* out = h.captureMono(m->getMonoOutput(0));
    h.runSamples(16100);
    EXPECT_EQ(m->getDelayLeftSamples(), 16000u);
    EXPECT_EQ(loud(out->left), (std::vector<size_t>{16000}));
}

// ---------------------------------------------------------------- ModDelay

// A delay with an input signal; the right side carries the negated signal.
struct DelayRig
{
    ModuleHarness h;
    ADspModule* m;
    Feeder* in;
    Capture* out;
    bool stereo;

    DelayRig(int id, std::vector<float> signal, unsigned rate = kRate, bool interpolate = false)
        : h(rate), m(h.create(id))
    {
        stereo = !m->getStereoInputs().empty();
        static_cast<EnumParam*>(m->getParams()[1])->setIndex(interpolate ? 1 : 0);
        if (stereo)
        {
            std::vector<float> neg(signal);
            for (float& v : neg)
                v = -v;
            in = h.feedStereo(m->getStereoInput(0), signal, neg);
            out = h.captureStereo(m->getStereoOutput(0));
        }
        else
        {
            in = h.feedMono(m->getMonoInput(0), signal);
            out = h.captureMono(m->getMonoOutput(0));
        }
    }
    ADspParam* delay() { return m->getParams()[0]; }
};

struct ShiftCase
{
    int id;
    float delay; // samples (sample mode) or milliseconds (time mode)
    bool interpolate;
    size_t shift;
};

class DelayShift : public ::testing::TestWithParam<ShiftCase>
{
};

TEST_P(DelayShift, OutputIsTheInputThatManySamplesBack)
{
    const ShiftCase c = GetParam();
    const size_t n = c.shift + 200;
    DelayRig rig(c.id, ramp(n), kRate, c.interpolate);
    rig.delay()->setValue(c.delay);
    rig.h.runSamples(n);
    for (size_t i = 0; i < n; ++i)
    {
        const float expected = i < c.shift ? 0.0f : static_cast<float>(i - c.shift + 1);
        ASSERT_FLOAT_EQ(rig.out->left[i], expected) << i;
        if (rig.stereo)
        {
            ASSERT_FLOAT_EQ(rig.out->right[i], -expected) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Delays, DelayShift,
                         ::testing::Values(ShiftCase{84, 1, false, 1}, ShiftCase{84, 0, false, 0},
                                           ShiftCase{84, 1, true, 1}, ShiftCase{84, 0, true, 0},
                                           ShiftCase{84, 77, true, 77}, ShiftCase{85, 1, false, 1},
                                           ShiftCase{85, 0, true, 0}, ShiftCase{85, 33, true, 33},
                                           ShiftCase{5, 100, false, 4410}, ShiftCase{20, 100, true, 4410},
                                           ShiftCase{22, 10, false, 441}, ShiftCase{45, 10, true, 441}));

TEST(ModDelay, HalfSampleDelayReadsBetweenTheTwoNeighbours)
{
    DelayRig rig(84, ramp(96), kRate, true);
    rig.h.modulate(rig.delay(), constant(128, 2.5f)); // modulation reaches fractions
    rig.h.runBlocks(3);
    for (size_t i = 40; i < 96; ++i)
        EXPECT_FLOAT_EQ(rig.out->left[i], static_cast<float>(i) + 1.0f - 2.5f) << i;
}

TEST(ModDelay, ProbeAddsTheDelayInSampleModeOnly)
{
    struct Case
    {
        int id;
        int answer;
    };
    for (const Case c : {Case{84, 107}, Case{85, 107}, Case{5, 7}, Case{22, 7}})
    {
        DelayRig rig(c.id, {});
        EXPECT_EQ(rig.h.probe(rig.in, 7), c.answer) << c.id;
    }
}

// The interpolating read wraps by the ring's whole size: a delay of one
// sample stays one sample everywhere, also where the write position starts
// the ring again.
TEST(ModDelay, InterpolatingReadHasNoGlitchWhereTheRingWraps)
{
    for (int id : {moduletype::kModDelaySamples, moduletype::kModDelaySSamples})
    {
        DelayRig rig(id, ramp(3500), 100, true); // a ring of 1000 samples
        rig.delay()->setValue(1);
        rig.h.runSamples(3500);
        for (size_t i = 1; i < 3500; ++i)
            ASSERT_EQ(rig.out->left[i], static_cast<float>(i)) << id << " sample " << i;
    }
}

// A fixed fractional delay reads alike wherever in the ring the write
// position has got to: fed a signal that repeats every 100 samples, the
// output repeats exactly too, from the ring's start, through its end and
// past two wraps (the read point is exact however far the position ran).
TEST(ModDelay, AFractionalDelayReadsAlikeAtEveryPlaceInTheRing)
{
    struct Case
    {
        int id;
        unsigned rate;
        unsigned builtAt; // the rate the effect was made at (switched from)
        float delay;      // milliseconds
    };
    const Case cases[] = {
        {moduletype::kModDelay, 48000, 48000, 1.0104167f}, // 48.5 samples
        {moduletype::kModDelay, 96000, 96000, 0.0123f},    // under 2 samples
        {moduletype::kModDelayS, 48000, 48000, 9999.987f}, // nearly the whole ring
        {moduletype::kModDelay, 48000, 44100, 3.14159f},   // rings made anew for the rate
        {moduletype::kModDelayS, 22050, 192000, 0.77777f}, // ... and for a lower one
    };
    constexpr size_t kPeriod = 100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.id << " at " << c.rate << " Hz, " << c.delay << " ms");
        const size_t ring = static_cast<size_t>(c.rate) * 10 + 1;
        const size_t n = 2 * ring + 4000;
        std::vector<float> signal(n);
        for (size_t i = 0; i < n; ++i)
            signal[i] =
                static_cast<float>(std::sin(6.283185307179586 * static_cast<double>(i % kPeriod) / kPeriod) +
                                   0.25 * std::cos(0.37 * static_cast<double>(i % kPeriod)));
        DelayRig rig(c.id, signal, c.builtAt, true);
        if (c.builtAt != c.rate)
            rig.h.effect().setSampleRate(c.rate);
        rig.delay()->setValue(c.delay);
        rig.h.runSamples(n);
        const double samples = static_cast<double>(c.delay) * c.rate * 0.001;
        ASSERT_GT(samples - std::floor(samples), 0.01) << "a delay with a fraction";
        const size_t start = static_cast<size_t>(samples) + 2 * kPeriod;
        for (size_t i = start; i < n; ++i)
        {
            const size_t early = start + (i - start) % kPeriod;
            ASSERT_EQ(rig.out->left[i], rig.out->left[early]) << "sample " << i;
            if (rig.stereo)
            {
                ASSERT_EQ(rig.out->right[i], rig.out->right[early]) << "sample " << i;
            }
        }
    }
}

TEST(ModDelay, DelayOfTheWholeRingIsHeardInFull)
{
    for (bool interpolate : {false, true})
    {
        DelayRig rig(84, impulse(1200, 7), 100, interpolate);
        rig.delay()->setValue(1000);
        rig.h.runSamples(1200);
        EXPECT_EQ(loud(rig.out->left), (std::vector<size_t>{1007})) << interpolate;
    }
}

// The plain read hands a block on from the ring where it lies there whole
// after the block is written, and copies it out where it does not: every
// delay around the limits of the two ways reads its samples exactly, also
// where blocks cross the ring's end (a ring of 1001 slots at 100 Hz, so the
// blocks of 32 cross it at every place in turn).
TEST(ModDelay, PlainReadIsExactAtEveryPlaceInTheRing)
{
    for (int id : {moduletype::kModDelaySamples, moduletype::kModDelaySSamples})
        for (const size_t shift : {0, 1, 31, 32, 33, 500, 968, 969, 970, 1000})
        {
            DelayRig rig(id, ramp(40000), 100);
            rig.delay()->setValue(static_cast<float>(shift));
            rig.h.runSamples(40000);
            for (size_t i = 0; i < 40000; ++i)
            {
                const float expected = i < shift ? 0.0f : static_cast<float>(i - shift + 1);
                ASSERT_EQ(rig.out->left[i], expected) << id << " delay " << shift << " sample " << i;
                if (rig.stereo)
                {
                    ASSERT_EQ(rig.out->right[i], -expected) << id << " delay " << shift << " sample " << i;
                }
            }
        }
}

// After a rate change the rings hold ten seconds of the new rate: a delay in
// milliseconds keeps its length and every read stays inside the ring.
TEST(ModDelay, RingsFollowTheSampleRate)
{
    for (int id : {moduletype::kModDelay, moduletype::kModDelayS})
    {
        for (bool interpolate : {false, true})
        {
            DelayRig rig(id, impulse(16100, 0), 1000, interpolate);
            rig.h.effect().setSampleRate(2000);
            EXPECT_EQ(static_cast<AModDelay*>(rig.m)->getRingLength(), 20000u);
            rig.delay()->setValue(8000); // 16000 samples at the new rate
            rig.h.runSamples(16100);
            EXPECT_EQ(loud(rig.out->left), (std::vector<size_t>{16000})) << id << " " << interpolate;
        }
    }
}

TEST(ModDelay, ALowerRateKeepsLongDelaysInsideTheRing)
{
    for (bool interpolate : {false, true})
    {
        DelayRig rig(84, impulse(10100, 0), 2000, interpolate);
        rig.delay()->setValue(20000); // ten seconds at 2000 Hz
        rig.h.effect().setSampleRate(1000);
        rig.h.runSamples(10100);
        EXPECT_EQ(loud(rig.out->left), (std::vector<size_t>{10000})) << interpolate;
    }
}

} // namespace
