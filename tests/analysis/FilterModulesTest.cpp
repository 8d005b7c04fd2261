// The recursive filter modules: measured magnitudes against the Chebyshev
// response worked out from its textbook formula, latency probes, corners,
// ripple, type switches and sample-rate changes.
#include "modules/advanced/FilterModules.h"
#include "AnalysisTestSupport.h"

#include <gtest/gtest.h>

using namespace analysistest;

namespace
{

// One row of the magnitude table. It names the module to build, the band shape used for the
// reference curve, the settings to apply and the tone frequency in Hz at which the gain is
// measured.
struct MagnitudeCase
{
    int typeId;
    Band band;
    // Type index plus one is the order handed to chebyshevResponse, so index 0 is 1 pole and index
    // 1 is 2 poles.
    int type;    // "Type" index: order type + 1
    int mode;    // multimode "Filter" index (-1: not a multimode)
    float freq;  // "Freq"
    float width; // "Width" (band filters)
    float q;     // "Q": the ripple in dB
    // Test frequency in Hz, used both for the measurement and for the reference response.
    double tone;
};

class FilterMagnitude : public ::testing::TestWithParam<MagnitudeCase>
{
};

// Finds a parameter by a linear scan of its name and returns nullptr when there is none. The Width
// lookup relies on that null result to skip modules without a width, while the lookups for Filter,
// Type, Freq and Q need those names to exist.
ADspParam* param(ADspModule* m, const char* name)
{
    for (ADspParam* p : m->getParams())
        if (p->getName() == name)
            return p;
    return nullptr;
}

TEST_P(FilterMagnitude, MeasuredToneMatchesTheChebyshevResponse)
{
    const MagnitudeCase c = GetParam();
    registerModules();
    ModuleHarness h;
    ADspModule* m = h.create(c.typeId);
    ASSERT_NE(m, nullptr);
    // Only multimode rows choose a filter mode. The other modules keep their built-in band.
    if (c.mode >= 0)
        static_cast<EnumParam*>(param(m, "Filter"))->setIndex(c.mode);
    static_cast<EnumParam*>(param(m, "Type"))->setIndex(c.type);
    param(m, "Freq")->setValue(c.freq);
    if (ADspParam* w = param(m, "Width"))
        w->setValue(c.width);
    param(m, "Q")->setValue(c.q);
    Feeder* f = h.feedMono(m->getMonoInput(0));
    Capture* out = h.captureMono(m->getMonoOutput(0));
    // One block is run so the new settings reach the filter design before the tone is measured.
    // The corner, ripple and order tests below read the design only after a block in the same way.
    h.runBlock();
    const double measured = measureTone(h, f, out, c.tone);

    // The reference corners are worked out to match how each module maps Freq and Width. Low and
    // high pass use Freq for both corners.
    double f1 = c.freq, f2 = c.freq;
    // Type ids 23 and 35 centre their band on Freq. Other band-stop and multimode rows run from
    // Freq to Freq + Width.
    const bool bandPassModule = c.typeId == 23 || c.typeId == 35;
    if (c.band == Band::BandPass || c.band == Band::BandStop)
    {
        // For example, module 23 at Freq 1000 and Width 1000 gives f1 = 500 and f2 = 2000. Module
        // 24 with the same settings gives f1 = 1000 and f2 = 2000.
        f1 = bandPassModule ? c.freq - 0.5 * c.width : c.freq;
        f2 = c.freq + c.width;
    }
    // Q is passed as the ripple in dB, and the rate is fixed at 44100 Hz to match the harness.
    const double expected = chebyshevResponse(c.band, c.type + 1, c.q, f1, f2, c.tone, 44100.0);
    // The tolerance is 1e-3 absolute plus 0.2 % of the expected value. An expected 1.0 allows
    // 0.003, and an expected 0.01 allows 0.00102, so stop-band rows are held near their absolute
    // level.
    EXPECT_NEAR(measured, expected, 1e-3 + 2e-3 * expected)
        << "measured " << toDb(measured) << " dB, expected " << toDb(expected) << " dB";
}

// Each module gets a pass-band tone, a tone at the corner (tone equal to freq) and a stop-band
// tone. Multimode 118 rows choose modes 0, 1 and 3 through the Filter index.
INSTANTIATE_TEST_SUITE_P(Table, FilterMagnitude,
                         ::testing::Values(
                             // Low pass, 2 poles, 0.5 dB ripple: pass band, corner, stop band.
                             MagnitudeCase{7, Band::LowPass, 1, -1, 1000, 0, 0.5f, 300},
                             MagnitudeCase{7, Band::LowPass, 1, -1, 1000, 0, 0.5f, 1000},
                             MagnitudeCase{7, Band::LowPass, 1, -1, 1000, 0, 0.5f, 4000},
                             MagnitudeCase{7, Band::LowPass, 0, -1, 2000, 0, 3.0f, 2000},
                             MagnitudeCase{7, Band::LowPass, 0, -1, 2000, 0, 3.0f, 8000},
                             MagnitudeCase{7, Band::LowPass, 1, -1, 500, 0, 0.01f, 500},
                             MagnitudeCase{7, Band::LowPass, 1, -1, 5000, 0, 6.0f, 3500},
                             MagnitudeCase{8, Band::HighPass, 1, -1, 1000, 0, 0.5f, 3000},
                             MagnitudeCase{8, Band::HighPass, 1, -1, 1000, 0, 0.5f, 1000},
                             MagnitudeCase{8, Band::HighPass, 1, -1, 1000, 0, 0.5f, 250},
                             MagnitudeCase{8, Band::HighPass, 0, -1, 300, 0, 1.0f, 100},
                             MagnitudeCase{23, Band::BandPass, 1, -1, 1000, 1000, 0.5f, 1250},
                             MagnitudeCase{23, Band::BandPass, 1, -1, 1000, 1000, 0.5f, 4000},
                             MagnitudeCase{23, Band::BandPass, 0, -1, 2000, 500, 1.0f, 1000},
                             MagnitudeCase{24, Band::BandStop, 1, -1, 1000, 1000, 0.5f, 1400},
                             MagnitudeCase{24, Band::BandStop, 1, -1, 1000, 1000, 0.5f, 200},
                             MagnitudeCase{24, Band::BandStop, 0, -1, 3000, 2000, 0.5f, 6000},
                             MagnitudeCase{118, Band::LowPass, 1, 0, 1500, 700, 0.5f, 2000},
                             MagnitudeCase{118, Band::HighPass, 0, 1, 1500, 700, 0.5f, 700},
                             MagnitudeCase{118, Band::BandStop, 1, 3, 1000, 1000, 2.0f, 1500},
                             MagnitudeCase{118, Band::BandStop, 0, 3, 1000, 1000, 2.0f, 3000}));

// The multimode's band pass runs from Freq to Freq + Width, unlike the
// band-pass module: measured at the mean of those corners it passes unity.
TEST(FilterModules, MultimodeBandPassUsesFreqToFreqPlusWidth)
{
    registerModules();
    ModuleHarness h;
    // The defaults, Freq and Width untouched, give corners 1000 and 2000, and Filter index 2
    // selects band pass.
    auto* m = h.create<MultimodeModule>(118);
    static_cast<EnumParam*>(param(m, "Filter"))->setIndex(2);
    Feeder* f = h.feedMono(m->getMonoInput(0));
    Capture* out = h.captureMono(m->getMonoOutput(0));
    h.runBlock();
    EXPECT_FLOAT_EQ(m->getFilter()->corner1(), 1000.0f);
    EXPECT_FLOAT_EQ(m->getFilter()->corner2(), 2000.0f);
    // 1500 Hz is the mean of the two corners, and the band pass must pass it at unity within 2e-3.
    EXPECT_NEAR(measureTone(h, f, out, 1500.0), 1.0, 2e-3);
    EXPECT_NEAR(measureTone(h, f, out, 5000.0),
                chebyshevResponse(Band::BandPass, 2, 0.5, 1000, 2000, 5000, 44100), 2e-3);
}

// One latency row. `added` is the delay in samples the probe must report on top of the 20 it
// starts with.
struct ProbeCase
{
    int typeId;
    int type; // "Type" index, -1: as built
    int mode; // multimode "Filter", -1: as built
    bool bypassed;
    int added;
};

class FilterLatency : public ::testing::TestWithParam<ProbeCase>
{
};

// A probe carries the pole count of the current design, bypassed or not.
TEST_P(FilterLatency, ProbeCarriesThePoleCount)
{
    const ProbeCase c = GetParam();
    registerModules();
    ModuleHarness h;
    ADspModule* m = h.create(c.typeId);
    if (c.type >= 0)
        static_cast<EnumParam*>(param(m, "Type"))->setIndex(c.type);
    if (c.mode >= 0)
        static_cast<EnumParam*>(param(m, "Filter"))->setIndex(c.mode);
    m->setBypassed(c.bypassed);
    // A module counts as stereo when it has any stereo input, and the feeder and capture are
    // chosen to match.
    const bool stereo = !m->getStereoInputs().empty();
    Feeder* f = stereo ? h.feedStereo(m->getStereoInput(0)) : h.feedMono(m->getMonoInput(0));
    if (stereo)
        h.captureStereo(m->getStereoOutput(0));
    else
        h.captureMono(m->getMonoOutput(0));
    // The rows expect 2 for 2-pole low and high pass, 1 after Type index 0, and 4 for the band
    // filters at their default type. Bypassing leaves the reported delay unchanged.
    EXPECT_EQ(h.probe(f, 20), 20 + c.added);
}

INSTANTIATE_TEST_SUITE_P(Table, FilterLatency,
                         ::testing::Values(ProbeCase{7, -1, -1, false, 2}, ProbeCase{7, 0, -1, false, 1},
                                           ProbeCase{33, -1, -1, true, 2}, ProbeCase{8, 0, -1, true, 1},
                                           ProbeCase{23, -1, -1, false, 4}, ProbeCase{35, 0, -1, false, 2},
                                           ProbeCase{24, -1, -1, false, 4}, ProbeCase{36, -1, -1, true, 4},
                                           ProbeCase{118, 0, 3, false, 2}, ProbeCase{119, 1, 1, false, 2},
                                           ProbeCase{118, 1, 2, false, 4}, ProbeCase{100, -1, -1, false, 2},
                                           ProbeCase{101, -1, -1, true, 2}));

// Freq and Width to set, and the corners the design must end up with.
struct CornerCase
{
    int typeId;
    float freq, width;
    float corner1, corner2;
};

class FilterCorners : public ::testing::TestWithParam<CornerCase>
{
};

TEST_P(FilterCorners, CornersFollowFreqAndWidth)
{
    const CornerCase c = GetParam();
    registerModules();
    ModuleHarness h;
    auto* m = h.create<FilterModule>(c.typeId);
    param(m, "Freq")->setValue(c.freq);
    if (ADspParam* w = param(m, "Width"))
        w->setValue(c.width);
    // The corners are read only after a block has let the design pick up Freq and Width.
    h.runBlock();
    EXPECT_FLOAT_EQ(m->getFilter()->corner1(), c.corner1);
    EXPECT_FLOAT_EQ(m->getFilter()->corner2(), c.corner2);
}

// Band pass 23 gives corners Freq − Width/2 and Freq + Width, band stop 24 gives Freq and Freq +
// Width, and modules without Width report Freq for both corners.
INSTANTIATE_TEST_SUITE_P(Table, FilterCorners,
                         ::testing::Values(CornerCase{23, 1000, 1000, 500, 2000},
                                           CornerCase{24, 1000, 1000, 1000, 2000},
                                           CornerCase{23, 100, 1000, 20, 1100}, // -400 Hz clamped to 20
                                           CornerCase{7, 3000, 0, 3000, 3000},
                                           CornerCase{8, 20000, 0, 20000, 20000}));

TEST(FilterModules, QSetsTheRipple)
{
    registerModules();
    ModuleHarness h;
    auto* m = h.create<FilterModule>(7);
    // Q is taken as the ripple size and stored negated: 0.01 gives −0.01 and 100 gives −100, with
    // no limit in between.
    const std::pair<float, float> cases[] = {{0.01f, -0.01f}, {100.0f, -100.0f}, {0.5f, -0.5f}};
    for (auto [q, ripple] : cases)
    {
        param(m, "Q")->setValue(q);
        // Each new Q needs a block before the design shows the new ripple.
        h.runBlock();
        EXPECT_FLOAT_EQ(m->getFilter()->ripple(), ripple);
    }
}

TEST(FilterModules, TypeValuesSelectTheOrder)
{
    registerModules();
    ModuleHarness h;
    auto* m = h.create<FilterModule>(7);
    // A freshly built module already reports order 2, before any block has run.
    EXPECT_EQ(m->getFilter()->order(), 2);
    // Raw Type values 0.25 and 0.75 are written and must land on orders 1 and 2 once a block has
    // run.
    param(m, "Type")->setValue(0.25f);
    h.runBlock();
    EXPECT_EQ(m->getFilter()->order(), 1);
    param(m, "Type")->setValue(0.75f);
    h.runBlock();
    EXPECT_EQ(m->getFilter()->order(), 2);
}

// A filter made for a new "Type" is designed even when its requested corner
// and ripple equal those of a fresh filter (30 Hz, -20 dB): it passes DC.
TEST(FilterModules, NewTypeAtThirtyHertzAndQTwentyIsNotSilent)
{
    registerModules();
    ModuleHarness h;
    ADspModule* m = h.create(moduletype::kLpModuleMono);
    param(m, "Freq")->setValue(30.0f);
    param(m, "Q")->setValue(20.0f);
    // 44100 samples of DC at 1.0 feed the low pass.
    h.feedMono(m->getMonoInput(0), harness::constant(44100, 1.0f));
    Capture* out = h.captureMono(m->getMonoOutput(0));
    h.runBlock();
    // Type index 0 gives order 1, and a 1-pole design passes DC at unity for any ripple. A design
    // left unbuilt would keep the output near silence instead.
    static_cast<EnumParam*>(param(m, "Type"))->setIndex(0);
    // With the first block this makes 44100 / 32 = 1378 blocks, or 44096 samples, which stays
    // inside the 44100-sample feed.
    h.runBlocks(44100 / 32 - 1);
    EXPECT_NEAR(out->left.back(), 1.0f, 1e-3);
}

TEST(FilterModules, ResetAtANewRateRedesignsAndClears)
{
    registerModules();
    ModuleHarness h;
    auto* m = h.create<FilterModule>(7);
    h.feedMono(m->getMonoInput(0), harness::constant(4096, 1.0f));
    Capture* out = h.captureMono(m->getMonoOutput(0));
    h.runBlocks(10);
    // A rate change must redesign at once: the new rate shows without running a block, and the
    // corner stays at Freq, 1000 Hz.
    m->setSampleRate(48000);
    EXPECT_FLOAT_EQ(m->getFilter()->sampleRate(), 48000.0f);
    EXPECT_FLOAT_EQ(m->getFilter()->corner1(), 1000.0f);
    // Clearing the capture makes left[0] the first sample produced after the rate change.
    out->clear();
    h.runBlock();
    // The history starts again from zero: the step response restarts.
    EXPECT_LT(out->left[0], 0.1f);
}

TEST(FilterModules, DcFilterRemovesDcAndPassesNyquist)
{
    registerModules();
    ModuleHarness h;
    ADspModule* m = h.create(moduletype::kDcFilterMono);
    EXPECT_EQ(m->getHelpKey(), "DcFilter");
    EXPECT_TRUE(m->getParams().empty());
    // 88192 samples at DC level 0.5 give the filter time to settle its output to zero.
    Feeder* f = h.feedMono(m->getMonoInput(0), harness::constant(88192, 0.5f));
    Capture* out = h.captureMono(m->getMonoOutput(0));
    h.runSamples(88192);
    EXPECT_LT(std::fabs(out->left.back()), 1e-3f);
    std::vector<float> alternating(32768);
    for (size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = i % 2 ? -1.0f : 1.0f;
    f->setSignal(alternating);
    out->clear();
    h.runSamples(alternating.size());
    // Only the magnitude is checked, since the sign at the last sample depends on the phase.
    EXPECT_NEAR(std::fabs(out->left.back()), 1.0f, 1e-3f);
}

// A stereo module, its mono counterpart and the parameter values to give both. The test applies
// the values by index, so both forms must list their parameters in the same order.
struct StereoTwin
{
    int stereoId, monoId;
    std::vector<std::pair<int, float>> values; // parameter index, value (both forms)
};

class StereoFilters : public ::testing::TestWithParam<StereoTwin>
{
};

// Each side of a stereo filter (IIR, equaliser, FIR) sounds as the mono form does on that side's
// input alone, from a history of its own; bypassed, both sides pass as they came.
TEST_P(StereoFilters, EachSideIsTheMonoFormOnItsOwnInput)
{
    const StereoTwin c = GetParam();
    registerModules();
    constexpr size_t kLength = 4096;
    // The two sides differ in frequency, in amplitude (0.25 on the right) and by a spike at right
    // sample 100. A state shared between the sides would therefore show up as a mismatch against
    // the mono runs.
    std::vector<float> l = sine(1250, 44100, kLength), r = sine(300, 44100, kLength, 0.25);
    r[100] += 1.0f;
    ModuleHarness h;
    ADspModule* m = h.create(c.stereoId);
    ASSERT_NE(m, nullptr);
    for (auto [index, value] : c.values)
        m->getParams()[static_cast<size_t>(index)]->setValue(value);
    Feeder* f = h.feedStereo(m->getStereoInput(0), l, r);
    Capture* out = h.captureStereo(m->getStereoOutput(0));
    h.runSamples(kLength);

    for (const auto* side : {&l, &r})
    {
        // Each side is replayed through a new mono module in its own harness, so its history
        // starts from zero as the stereo side's should.
        ModuleHarness h2;
        ADspModule* mono = h2.create(c.monoId);
        for (auto [index, value] : c.values)
            mono->getParams()[static_cast<size_t>(index)]->setValue(value);
        h2.feedMono(mono->getMonoInput(0), *side);
        Capture* monoOut = h2.captureMono(mono->getMonoOutput(0));
        h2.runSamples(kLength);
        const std::vector<float>& got = side == &l ? out->left : out->right;
        ASSERT_EQ(got.size(), monoOut->left.size());
        // This guards against settings that leave the signal untouched, which would make the
        // equality checks below prove nothing.
        EXPECT_NE(monoOut->left, *side) << "the settings change the sound";
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], monoOut->left[i], 1e-6f) << (side == &l ? "left " : "right ") << i;
    }

    // Bypassed, the stereo module must hand back the first 64 samples of each side exactly and
    // without delay. The feeder is set to the same l and r again.
    m->setBypassed(true);
    out->clear();
    f->setSignal(l, r);
    h.runSamples(64);
    EXPECT_EQ(out->left, std::vector<float>(l.begin(), l.begin() + 64));
    EXPECT_EQ(out->right, std::vector<float>(r.begin(), r.begin() + 64));
}

// Test names are "stereo" plus the stereo id, and each stereo id appears once, so the names are
// unique.
INSTANTIATE_TEST_SUITE_P(Table, StereoFilters,
                         ::testing::Values(StereoTwin{33, 7, {}}, StereoTwin{34, 8, {}},
                                           StereoTwin{35, 23, {}}, StereoTwin{36, 24, {}},
                                           StereoTwin{119, 118, {{0, 2}}}, StereoTwin{101, 100, {}},
                                           StereoTwin{58, 57, {{1, 6}}}, StereoTwin{60, 59, {{1, -6}}},
                                           StereoTwin{62, 61, {{1, 9}}},
                                           // Linear-phase FIR: as built, and with a new design warming up.
                                           StereoTwin{38, 29, {}}, StereoTwin{83, 82, {{0, 5000}}}),
                         [](const auto& info) { return "stereo" + std::to_string(info.param.stereoId); });

TEST(FilterModules, HelpKeysAndParameters)
{
    registerModules();
    ModuleHarness h;
    struct Row
    {
        int id;
        const char* module;
        std::vector<std::pair<const char*, const char*>> params;
    };
    // The parameters must appear in exactly this order, because both their names and their help
    // keys are checked by index.
    const Row rows[] = {
        {7, "LpModule", {{"Freq", "LpModuleA"}, {"Q", "LpHpModuleB"}, {"Type", "LpHpModuleC"}}},
        {34, "HpModule", {{"Freq", "HpModuleA"}, {"Q", "LpHpModuleB"}, {"Type", "LpHpModuleC"}}},
        {23,
         "BpModule",
         {{"Freq", "BpModuleA"}, {"Width", "BpModuleB"}, {"Q", "BpModuleC"}, {"Type", "LpHpModuleC"}}},
        {36,
         "BsModule",
         {{"Freq", "BsModuleA"}, {"Width", "BsModuleB"}, {"Q", "BsModuleC"}, {"Type", "BsModuleD"}}},
        {118,
         "MultimodeModule",
         {{"Filter", "MultimodeModuleA"},
          {"Freq", "MultimodeModuleB"},
          {"Width", "MultimodeModuleC"},
          {"Q", "MultimodeModuleD"},
          {"Type", "MultimodeModuleE"}}},
    };
    for (const Row& row : rows)
    {
        ADspModule* m = h.create(row.id);
        EXPECT_EQ(m->getHelpKey(), row.module);
        ASSERT_EQ(m->getParams().size(), row.params.size()) << row.module;
        for (size_t i = 0; i < row.params.size(); ++i)
        {
            EXPECT_EQ(m->getParams()[i]->getName(), row.params[i].first);
            EXPECT_EQ(m->getParams()[i]->getHelpKey(), row.params[i].second);
        }
        // Every listed module starts at Type index 1.
        EXPECT_EQ(static_cast<EnumParam*>(param(m, "Type"))->getIndex(), 1) << "2-pole";
        EXPECT_TRUE(m->canBypass());
    }
}

} // namespace
