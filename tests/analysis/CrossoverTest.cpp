// The 3-way crossover: the bands add back up to the input, each band's
// measured response matches the first-order Butterworth formulas, probes.
#include "modules/advanced/Crossover.h"
#include "AnalysisTestSupport.h"

#include <gtest/gtest.h>

#include <complex>

using namespace analysistest;

namespace
{

// Deterministic noise in [-1, 1): each step of the linear congruential generator keeps its top 24
// bits (>> 8). Dividing by 2^23 spans [0, 2), and the -1 shifts that down. The same seed always
// gives the same signal.
std::vector<float> noise(size_t n, uint32_t seed)
{
    std::vector<float> v(n);
    for (float& x : v)
        x = static_cast<float>((seed = seed * 1664525u + 1013904223u) >> 8) / 8388608.0f - 1.0f;
    return v;
}

// One table row: the module type id, then the two corner frequencies written to parameters 0 and
// 1.
struct SumCase
{
    int typeId;
    float f1, f2;
};

class CrossoverSum : public ::testing::TestWithParam<SumCase>
{
};

// The check is sample by sample from the very first sample, not only once the filters have
// settled. The bands must therefore add back to the input through the start-up transient too.
TEST_P(CrossoverSum, BandsAddUpToTheInput)
{
    const SumCase c = GetParam();
    registerModules();
    ModuleHarness h;
    auto* x = h.create<Crossover3Module>(c.typeId);
    ASSERT_NE(x, nullptr);
    x->getParams()[0]->setValue(c.f1);
    x->getParams()[1]->setValue(c.f2);
    // Only id 39 is driven as the stereo form; every other id in the table goes through the mono
    // pins.
    const bool stereo = c.typeId == 39;
    // The two sides get different seeds, so a band that mixed or swapped the channels would fail
    // the right-hand sum.
    const std::vector<float> left = noise(8192, 7), right = noise(8192, 99);
    std::vector<Capture*> bands;
    if (stereo)
    {
        h.feedStereo(x->getStereoInput(0), left, right);
        for (OutputPinS* out : x->getStereoOutputs())
            bands.push_back(h.captureStereo(out));
    }
    else
    {
        h.feedMono(x->getMonoInput(0), left);
        for (OutputPinM* out : x->getMonoOutputs())
            bands.push_back(h.captureMono(out));
    }
    // The sums below index bands[0] to bands[2], so exactly three outputs are required before
    // anything runs.
    ASSERT_EQ(bands.size(), 3u);
    h.runSamples(8192);
    for (size_t i = 0; i < 8192; ++i)
    {
        // Streaming the index makes a failure report the first sample where the three bands stop
        // adding up.
        ASSERT_NEAR(bands[0]->left[i] + bands[1]->left[i] + bands[2]->left[i], left[i], 1e-6f) << i;
        if (stereo)
        {
            ASSERT_NEAR(bands[0]->right[i] + bands[1]->right[i] + bands[2]->right[i], right[i], 1e-6f) << i;
        }
    }
}

// The rows include corners given in reverse order (5000 above 300), equal corners and the extremes
// 20 and 20000 Hz. The sum must hold for all of them.
INSTANTIATE_TEST_SUITE_P(Table, CrossoverSum,
                         ::testing::Values(SumCase{9, 500, 2000}, SumCase{9, 1000, 1000},
                                           SumCase{9, 5000, 300}, SumCase{39, 500, 2000},
                                           SumCase{39, 20, 20000}, SumCase{39, 30, 30}));

// Each band against the analogue prototypes mapped by the bilinear transform:
// L = a/(s+a), H = s/(s+b) . s/(s+a), M = s/(s+a) . b/(s+b), with s = j tan(pi f/fs)
// and a, b the warped corners.
TEST(Crossover, BandResponsesFollowTheFirstOrderSections)
{
    registerModules();
    ModuleHarness h;
    // No parameter is set, so the expected values rely on the module's initial corners of 500 and
    // 2000 Hz, the same defaults read back in the corner test below.
    auto* x = h.create<Crossover3Module>(9);
    Feeder* f = h.feedMono(x->getMonoInput(0));
    Capture* low = h.captureMono(x->getMonoOutputs()[0]);
    Capture* mid = h.captureMono(x->getMonoOutputs()[1]);
    Capture* high = h.captureMono(x->getMonoOutputs()[2]);
    const double fs = 44100.0;
    // Bilinear pre-warped corners tan(pi f/fs); for 500 Hz at 44100 this is tan(0.0356), about
    // 0.0356.
    const double a = std::tan(std::numbers::pi * 500.0 / fs), b = std::tan(std::numbers::pi * 2000.0 / fs);
    for (double tone : {100.0, 500.0, 1000.0, 2000.0, 8000.0})
    {
        const std::complex<double> s(0.0, std::tan(std::numbers::pi * tone / fs));
        // Ordered low, mid, high to match the caps array, so expected[band] and caps[band] refer
        // to the same output.
        const double expected[3] = {std::abs(a / (s + a)), std::abs(s / (s + a) * b / (s + b)),
                                    std::abs(s / (s + b) * s / (s + a))};
        Capture* caps[3] = {low, mid, high};
        for (int band = 0; band < 3; ++band)
        {
            // Every capture is emptied before each measurement, so what a band holds comes only
            // from the tone being measured.
            for (Capture* c : caps)
                c->clear();
            const double measured = measureTone(h, f, caps[band], tone, 0.2);
            EXPECT_NEAR(measured, expected[band], 1e-3) << "band " << band << " at " << tone << " Hz";
        }
    }
}

TEST(Crossover, ProbeAnswersTheConnectedBandsAndAddsNothing)
{
    registerModules();
    ModuleHarness h;
    auto* x = h.create<Crossover3Module>(9);
    Feeder* f = h.feedMono(x->getMonoInput(0));
    // With no output connected the probe comes back as -1. Once a single band is captured it
    // returns the 4 it was sent, so the crossover adds no latency.
    EXPECT_EQ(h.probe(f, 4), -1) << "no band connected";
    h.captureMono(x->getMonoOutputs()[2]); // only "Out H"
    EXPECT_EQ(h.probe(f, 4), 4);
    EXPECT_EQ(x->getMonoOutputs()[0]->getName(), "Out L");
    EXPECT_EQ(x->getMonoOutputs()[1]->getName(), "Out M");
    EXPECT_EQ(x->getMonoOutputs()[2]->getName(), "Out H");
    EXPECT_FALSE(x->canBypass());
    EXPECT_EQ(x->getHelpKey(), "Crossover3Module");
    EXPECT_EQ(x->getParams()[0]->getHelpKey(), "Crossover3ModuleA");
}

TEST(Crossover, CornerAndRateChangesReachTheFilters)
{
    registerModules();
    ModuleHarness h;
    auto* x = h.create<Crossover3Module>(39);
    EXPECT_FLOAT_EQ(x->getLowFilter().corner1(), 500.0f);
    EXPECT_FLOAT_EQ(x->getHighFilter().corner1(), 2000.0f);
    x->getParams()[0]->setValue(1000.0f);
    // The new corner only reaches the filter after a block has run. The sample-rate change below
    // is checked without running a block.
    h.runBlock();
    EXPECT_FLOAT_EQ(x->getLowFilter().corner1(), 1000.0f);
    x->setSampleRate(48000);
    EXPECT_FLOAT_EQ(x->getLowFilter().sampleRate(), 48000.0f);
    EXPECT_FLOAT_EQ(x->getHighFilter().sampleRate(), 48000.0f);
}

} // namespace
