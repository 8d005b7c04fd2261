// The "FFT" module: its output is its input whatever its settings; its own
// analysis finds a tone in the right bin and stays within its buffers.
#include "modules/advanced/FftModule.h"
#include "AnalysisTestSupport.h"

#include <gtest/gtest.h>

using namespace analysistest;

namespace
{

struct FftCase
{
    int typeId;
    // Choice indices into the enum parameters, not sizes or window counts.
    int sampleSize; // choice index
    int window;     // choice index
    int channelMode;
};

class FftPassThrough : public ::testing::TestWithParam<FftCase>
{
};

TEST_P(FftPassThrough, OutputIsTheInput)
{
    const FftCase c = GetParam();
    registerModules();
    ModuleHarness h;
    auto* m = h.create<FFTModule>(c.typeId);
    ASSERT_NE(m, nullptr);
    // Parameters 0, 1 and 2 are cast to EnumParam as sample size, window and channel mode.
    static_cast<EnumParam*>(m->getParams()[0])->setIndex(c.sampleSize);
    static_cast<EnumParam*>(m->getParams()[1])->setIndex(c.window);
    static_cast<EnumParam*>(m->getParams()[2])->setIndex(c.channelMode);
    const std::vector<float> left = sine(1000.0, 44100.0, 20000, 0.8), right = harness::ramp(20000, -3.0f);
    Capture* out;
    Feeder* f;
    if (c.typeId == 159)
    {
        f = h.feedStereo(m->getStereoInput(0), left, right);
        out = h.captureStereo(m->getStereoOutput(0));
    }
    else
    {
        f = h.feedMono(m->getMonoInput(0), left);
        out = h.captureMono(m->getMonoOutput(0));
    }
    h.runSamples(20000);
    // Exact equality: the analysis settings never change a single output sample.
    EXPECT_EQ(out->left, left);
    if (c.typeId == 159)
    {
        EXPECT_EQ(out->right, right);
    }
    // The probe returns the 5 it was sent, so no latency is added either way.
    EXPECT_EQ(h.probe(f, 5), 5);
    m->setBypassed(true);
    EXPECT_EQ(h.probe(f, 5), 5) << "a bypassed module keeps the latency it brings";
}

INSTANTIATE_TEST_SUITE_P(Table, FftPassThrough,
                         ::testing::Values(FftCase{158, 8, 0, 0}, FftCase{158, 0, 1, 2},
                                           FftCase{158, 4, 1, 1}, FftCase{159, 8, 1, 1},
                                           FftCase{159, 2, 0, 0}, FftCase{159, 5, 1, 2}));

TEST(FftModule, FormsAndInitialChoices)
{
    registerModules();
    ModuleHarness h;
    auto* mono = h.create<FFTModule>(158);
    auto* stereo = h.create<FFTModule>(159);
    ASSERT_NE(mono, nullptr);
    ASSERT_NE(stereo, nullptr);
    EXPECT_EQ(mono->getMonoInputs().size(), 1u);
    EXPECT_EQ(mono->getStereoInputs().size(), 0u);
    EXPECT_EQ(stereo->getStereoInputs().size(), 1u);
    EXPECT_EQ(stereo->getStereoOutputs().size(), 1u);
    EXPECT_EQ(stereo->getMonoOutputs().size(), 0u);
    // The mono form starts in channel mode 0 and the stereo form in 1. The stereo form starts with
    // sample size index 8 and window 0.
    EXPECT_EQ(static_cast<EnumParam*>(mono->getParams()[2])->getIndex(), 0);
    EXPECT_EQ(static_cast<EnumParam*>(stereo->getParams()[2])->getIndex(), 1);
    EXPECT_EQ(static_cast<EnumParam*>(stereo->getParams()[0])->getIndex(), 8);
    EXPECT_EQ(static_cast<EnumParam*>(stereo->getParams()[1])->getIndex(), 0);
}

TEST(FftModule, AnalysisFindsAToneInItsBin)
{
    // The stereo form analyses each side on its own: a tone in bin 10 on the
    // left, a quieter one in bin 25 on the right.
    registerModules();
    for (const int typeId : {158, 159})
    {
        const bool stereo = typeId == 159;
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        ModuleHarness h;
        auto* m = h.create<FFTModule>(typeId);
        static_cast<EnumParam*>(m->getParams()[0])->setIndex(5); // 1024
        // Each bin is 44100/1024, about 43.07 Hz. Tones at exactly 10 and 25 bins put whole
        // periods in the block, so neighbouring bins stay near 0.
        const double binFreq = 44100.0 / 1024.0;
        const std::vector<float> left = sine(10 * binFreq, 44100.0, 2048),
                                 right = sine(25 * binFreq, 44100.0, 2048, 0.5);
        if (stereo)
            h.feedStereo(m->getStereoInput(0), left, right);
        else
            h.feedMono(m->getMonoInput(0), left);
        const int sides = stereo ? 2 : 1;
        // Exactly one 1024-sample block per side is analysed.
        h.runSamples(1024);
        ASSERT_EQ(m->getBlocksAnalysed(), sides);
        // The pointers are read again after the second analysis, so they stay valid across
        // analyses.
        const float* mag = m->getMagnitudes(false);
        const float* magRight = m->getMagnitudes(true);
        // For the right side the amplitude is 0.5, which gives 256.
        EXPECT_NEAR(mag[10], 512.0, 0.5); // n/2 for an unwindowed sine of amplitude 1
        EXPECT_LT(mag[20], 0.01);
        EXPECT_LT(mag[25], 0.01);
        if (stereo)
        {
            EXPECT_NEAR(magRight[25], 256.0, 0.5);
            EXPECT_LT(magRight[10], 0.01);
        }

        static_cast<EnumParam*>(m->getParams()[1])->setIndex(1); // Hann
        // The Hann window applies to the next 1024 samples, bringing the count to two analyses per
        // side.
        h.runSamples(1024);
        ASSERT_EQ(m->getBlocksAnalysed(), 2 * sides);
        // Hann halves the peak, giving 256 on the left and 128 on the right.
        EXPECT_NEAR(mag[10], 256.0, 1.0); // the window halves the peak
        if (stereo)
        {
            EXPECT_NEAR(magRight[25], 128.0, 1.0);
        }
    }
}

TEST(FftModule, LowerSampleSizeWhileCollectingStaysInBounds)
{
    registerModules();
    ModuleHarness h;
    auto* m = h.create<FFTModule>(159);
    h.feedStereo(m->getStereoInput(0), harness::ramp(30000), harness::ramp(30000, -7.0f));
    Capture* out = h.captureStereo(m->getStereoOutput(0));
    h.runBlocks(200); // 6400 samples into an 8192-sample block
    // Dropping to 32 samples mid-block makes the next analysis use 32.
    static_cast<EnumParam*>(m->getParams()[0])->setIndex(0);
    h.runBlock();
    EXPECT_EQ(m->getAnalysedSize(), 32);
    static_cast<EnumParam*>(m->getParams()[0])->setIndex(8);
    h.runBlocks(300);
    static_cast<EnumParam*>(m->getParams()[0])->setIndex(3);
    h.runBlocks(10);
    // 200 + 1 + 300 + 10 = 511 blocks, so every block passed its output through despite the size
    // changes.
    EXPECT_EQ(out->left.size(), 511u * kBlockSize);
}

} // namespace
