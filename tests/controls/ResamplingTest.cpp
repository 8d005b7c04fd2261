// Interpolate and decimate: zero-stuffing, picking, the round trip, factor
// changes and latency probes.
#include "modules/advanced/Resampling.h"
#include "controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

using namespace controlstest;
using harness::ramp;

namespace
{

// Factor 3 turns 32 input samples into 96: each sample is followed by two zeros, and the output
// leaves as three 32-sample blocks.
TEST(InterpolateTest, Factor3StuffsTwoZerosAfterEverySample)
{
    for (bool stereo : {false, true})
    {
        ControlsHarness h;
        auto* m = h.create<InterpolateModule>(stereo ? 67 : 66);
        ASSERT_NE(m, nullptr);
        param(m, "Factor")->setValue(3.0f);
        harness::Capture* out =
            stereo ? h.captureStereo(m->getStereoOutput(0)) : h.captureMono(m->getMonoOutput(0));
        // x0 .. x31 = 1 .. 32 (right: 101 .. 132)
        if (stereo)
            h.feedStereo(m->getStereoInput(0), ramp(32), ramp(32, 101.0f));
        else
            h.feedMono(m->getMonoInput(0), ramp(32));
        h.runBlock();
        ASSERT_EQ(out->blockSizes, (std::vector<int>{32, 32, 32}));
        std::vector<float> expected(96, 0.0f);
        // Input k, whose value is k + 1, lands at output 3k; every other position is 0.
        for (int k = 0; k < 32; ++k)
            expected[static_cast<size_t>(3 * k)] = static_cast<float>(k + 1);
        EXPECT_EQ(out->left, expected);
        // The first block ends with x10, 0; the second starts 0, x11 and ends
        // with x21; the third starts 0, 0, x22 and ends x31, 0, 0.
        EXPECT_EQ(out->left[30], 11.0f);
        EXPECT_EQ(out->left[31], 0.0f);
        EXPECT_EQ(out->left[33], 12.0f);
        EXPECT_EQ(out->left[63], 22.0f);
        EXPECT_EQ(out->left[66], 23.0f);
        EXPECT_EQ(out->left[93], 32.0f);
        // The right side keeps the same layout with its own values, 101 .. 132.
        if (stereo)
        {
            EXPECT_EQ(out->right[93], 132.0f);
            EXPECT_EQ(out->right[94], 0.0f);
        }
    }
}

// The parameter clock is ticked so the factor of 4 is in force. A probe of 6 samples reaches the
// capture once per output block, four times, each still reporting 6.
TEST(InterpolateTest, ProbeReachesTheModulesBehindFactorTimes)
{
    ControlsHarness h;
    auto* m = h.create<InterpolateModule>(66);
    param(m, "Factor")->setValue(4.0f);
    h.effect().getParamClock()->tick(32);
    auto* out = h.captureMono(m->getMonoOutput(0));
    auto* feed = h.feedMono(m->getMonoInput(0));
    EXPECT_EQ(h.probe(feed, 6), 6);
    EXPECT_EQ(out->probes, (std::vector<int>{6, 6, 6, 6}));
}

// The default factor is 2: the first block is only collected, and the second completes the group
// of 64, from which samples 0, 2, .. 62 leave as one block.
TEST(DecimateTest, Factor2PicksEveryOtherSampleOfTwoBlocks)
{
    ControlsHarness h;
    auto* m = h.create<DecimateModule>(68);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getFactor(), 2);
    auto* out = h.captureMono(m->getMonoOutput(0));
    auto* feed = h.feedMono(m->getMonoInput(0), ramp(64, 0.0f)); // 0 .. 63
    EXPECT_EQ(feed->push(32), 32);                               // collected, nothing pushed
    EXPECT_TRUE(out->left.empty());
    EXPECT_EQ(feed->push(32), 0);
    std::vector<float> expected;
    for (int i = 0; i < 64; i += 2)
        expected.push_back(static_cast<float>(i));
    EXPECT_EQ(out->left, expected);
}

// Zero-stuffing puts each input at a multiple of the factor and decimating picks exactly those
// positions, so for every factor 2 .. 8 the 128 input samples come back unchanged after four
// blocks.
TEST(ResamplingTest, InterpolateThenDecimateGivesTheInputBack)
{
    for (int factor = 2; factor <= 8; ++factor)
        for (bool stereo : {false, true})
        {
            SCOPED_TRACE(factor);
            ControlsHarness h;
            ADspModule* up = h.create(stereo ? 67 : 66);
            ADspModule* down = h.create(stereo ? 69 : 68);
            param(up, "Factor")->setValue(static_cast<float>(factor));
            param(down, "Factor")->setValue(static_cast<float>(factor));
            harness::Capture* out;
            if (stereo)
            {
                up->getStereoOutput(0)->connect(down->getStereoInput(0));
                out = h.captureStereo(down->getStereoOutput(0));
                h.feedStereo(up->getStereoInput(0), ramp(128), ramp(128, -500.0f));
            }
            else
            {
                up->getMonoOutput(0)->connect(down->getMonoInput(0));
                out = h.captureMono(down->getMonoOutput(0));
                h.feedMono(up->getMonoInput(0), ramp(128));
            }
            h.runBlocks(4);
            EXPECT_EQ(out->left, ramp(128));
            if (stereo)
            {
                EXPECT_EQ(out->right, ramp(128, -500.0f));
            }
        }
}

// Samples 0 .. 31 are waiting when the factor becomes 3; the next clock tick applies it and drops
// them. Groups then start at 32: three blocks, 32 .. 127, yield 32, 35, .. 125, one block of 32.
TEST(DecimateTest, FactorChangeDropsTheGroupBeingCollected)
{
    ControlsHarness h;
    auto* m = h.create<DecimateModule>(68);
    auto* out = h.captureMono(m->getMonoOutput(0));
    auto* feed = h.feedMono(m->getMonoInput(0), ramp(128, 0.0f));
    h.effect().getParamClock()->tick(32);
    feed->push(32); // 0 .. 31 waiting
    param(m, "Factor")->setValue(3.0f);
    h.effect().getParamClock()->tick(32);
    EXPECT_EQ(m->getBlocksCollected(), 0);
    feed->push(32);
    feed->push(32);
    EXPECT_TRUE(out->left.empty());
    feed->push(32); // 32 .. 127 complete a group of three
    std::vector<float> expected;
    for (int i = 32; i < 128; i += 3)
        expected.push_back(static_cast<float>(i));
    EXPECT_EQ(out->left, expected);
}

TEST(DecimateTest, ProbeIsNotCountedAsABlock)
{
    // A probe passes straight through and leaves the group as it was, so
    // measuring the latency neither flushes half a group nor shifts the
    // phase of the picking.
    for (bool stereo : {false, true})
    {
        ControlsHarness h;
        ADspModule* m = h.create(stereo ? 69 : 68);
        harness::Capture* out =
            stereo ? h.captureStereo(m->getStereoOutput(0)) : h.captureMono(m->getMonoOutput(0));
        harness::Feeder* feed = stereo ? h.feedStereo(m->getStereoInput(0), ramp(64, 0.0f), ramp(64, -100.0f))
                                       : h.feedMono(m->getMonoInput(0), ramp(64, 0.0f));
        // After the probe the group still holds its one block, so the next push completes it and
        // picking keeps its phase: out[1] is sample 2, and on the right -100 + 2.
        feed->push(32);
        EXPECT_EQ(h.probe(feed, 3), 3);
        EXPECT_EQ(out->probes, std::vector<int>{3});
        EXPECT_TRUE(out->left.empty());
        EXPECT_EQ(dynamic_cast<DecimateModule*>(m)->getBlocksCollected(), 1);
        feed->push(32);
        ASSERT_EQ(out->left.size(), 32u);
        EXPECT_EQ(out->left[1], 2.0f);
        if (stereo)
        {
            EXPECT_EQ(out->right[1], -98.0f);
        }
    }
}

// zeroStuff writes count x factor values; pickEvery takes indices 0, step, 2 x step and so on
// below the length and returns how many it wrote: 3 for lengths 12 and 9, 2 for 8, 0 for 0.
TEST(ResamplingTest, HelpersOnTheirOwn)
{
    const float in[] = {1, 2, 3};
    float stuffed[12];
    zeroStuff(in, 3, 4, stuffed);
    EXPECT_EQ(std::vector<float>(stuffed, stuffed + 12),
              (std::vector<float>{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
    float picked[12];
    EXPECT_EQ(pickEvery(stuffed, 12, 4, picked), 3);
    EXPECT_EQ(std::vector<float>(picked, picked + 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(pickEvery(stuffed, 9, 4, picked), 3); // 0, 4, 8 < 9
    EXPECT_EQ(pickEvery(stuffed, 8, 4, picked), 2);
    EXPECT_EQ(pickEvery(stuffed, 0, 4, picked), 0);
}

} // namespace
