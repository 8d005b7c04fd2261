// Stereo and mono routing: folding, spreading, splitting, joining and the
// mid/side round trip.
#include "modules/basic/Routing.h"
#include "support/ModuleHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace harness;

namespace
{

// Drives the routing modules through the harness and checks both their samples and their probes.
// Stereo to mono takes (L + R) / 2, mono to stereo copies its input to both sides, and the
// splitter and combiner undo each other. The mid/side encoder and decoder give back left and
// right. The joiners send a block only once both of their inputs have it, and a probe value comes
// back increased by the delay on its path. The cases below are small worked numbers: 1 and -1
// average to 0, and 1 and 0 average to 0.5.
TEST(Routing, StereoToMonoIsTheMean)
{
    struct Case
    {
        float l, r, out;
    };
    const Case cases[] = {{1.0f, -1.0f, 0.0f}, {0.3f, 0.3f, 0.3f}, {1.0f, 0.0f, 0.5f}};
    for (const Case& c : cases)
    {
        ModuleHarness h;
        ADspModule* m = h.create(moduletype::kStereoMono);
        h.feedStereo(m->getStereoInput(0), {c.l}, {c.r});
        Capture* out = h.captureMono(m->getMonoOutput(0));
        h.runBlock();
        EXPECT_FLOAT_EQ(out->left[0], c.out);
    }
}

TEST(Routing, MonoToStereoCopiesToBothSides)
{
    ModuleHarness h;
    ADspModule* m = h.create(moduletype::kMonoStereo);
    h.feedMono(m->getMonoInput(0), ramp(32));
    Capture* out = h.captureStereo(m->getStereoOutput(0));
    h.runBlock();
    EXPECT_EQ(out->left, ramp(32));
    EXPECT_EQ(out->right, ramp(32));
}

TEST(Routing, SplitterAndCombinerAreInverse)
{
    ModuleHarness h;
    ADspModule* split = h.create(moduletype::kStereoSplitter);
    ADspModule* join = h.create(moduletype::kMonoCombiner);
    // ramp(64, -100.0f) differs from ramp(64) at every sample, so a swap of the two sides would
    // fail the comparison.
    h.feedStereo(split->getStereoInput(0), ramp(64), ramp(64, -100.0f));
    split->getMonoOutput(0)->connect(join->getMonoInput(0));
    split->getMonoOutput(1)->connect(join->getMonoInput(1));
    Capture* out = h.captureStereo(join->getStereoOutput(0));
    h.runBlocks(2);
    EXPECT_EQ(out->left, ramp(64));
    EXPECT_EQ(out->right, ramp(64, -100.0f));
}

TEST(Routing, CombinerPairsTheBlocksOfABlockInEitherOrder)
{
    ModuleHarness h;
    ADspModule* join = h.create(moduletype::kMonoCombiner);
    Feeder* l = h.feedMono(join->getMonoInput(0), ramp(64));
    Feeder* r = h.feedMono(join->getMonoInput(1), ramp(64, 1000.0f));
    Capture* out = h.captureStereo(join->getStereoOutput(0));
    // The right input is fed first in one block and last in the next. The combiner still pairs the
    // halves of the same block and sends exactly one block of 32 samples each time.
    h.setFeedOrder({r, l});
    h.runBlock();
    h.setFeedOrder({l, r});
    h.runBlock();
    EXPECT_EQ(out->left, ramp(64));
    EXPECT_EQ(out->right, ramp(64, 1000.0f));
    EXPECT_EQ(out->blockSizes, (std::vector<int>{32, 32}));
}

TEST(Routing, JoinersWithOneInputOpenSendNothing)
{
    for (int id : {moduletype::kMonoCombiner, moduletype::kMSDecoder})
    {
        ModuleHarness h;
        ADspModule* m = h.create(id);
        // Only input 0 is fed, so input 1 never completes a block and nothing reaches the capture
        // in either of the two blocks.
        h.feedMono(m->getMonoInput(0), constant(64, 1.0f));
        Capture* out = h.captureStereo(m->getStereoOutput(0));
        h.runBlocks(2);
        EXPECT_TRUE(out->left.empty()) << id;
    }
}

TEST(Routing, MidSideOfOneSide)
{
    ModuleHarness h;
    ADspModule* enc = h.create(moduletype::kMSEncoder);
    h.feedStereo(enc->getStereoInput(0), {1.0f}, {0.0f});
    Capture* mid = h.captureMono(enc->getMonoOutput(0));
    Capture* side = h.captureMono(enc->getMonoOutput(1));
    ADspModule* dec = h.create(moduletype::kMSDecoder);
    enc->getMonoOutput(0)->connect(dec->getMonoInput(0));
    enc->getMonoOutput(1)->connect(dec->getMonoInput(1));
    Capture* out = h.captureStereo(dec->getStereoOutput(0));
    h.runBlock();
    // With L = 1 and R = 0, mid and side both come out as 0.5. The decoder adds them to get 1 on
    // the left and subtracts them to get 0 on the right.
    EXPECT_EQ(mid->left[0], 0.5f);
    EXPECT_EQ(side->left[0], 0.5f);
    EXPECT_EQ(out->left[0], 1.0f);
    EXPECT_EQ(out->right[0], 0.0f);
}

TEST(Routing, MidSideRoundTripGivesBackLeftAndRight)
{
    ModuleHarness h;
    ADspModule* enc = h.create(moduletype::kMSEncoder);
    ADspModule* dec = h.create(moduletype::kMSDecoder);
    std::vector<float> left(96), right(96);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = std::sin(0.1f * static_cast<float>(i));
        right[i] = 0.5f * std::cos(0.37f * static_cast<float>(i)) - 0.2f;
    }
    h.feedStereo(enc->getStereoInput(0), left, right);
    // Side first: the decoder waits for both.
    enc->getMonoOutput(1)->connect(dec->getMonoInput(1));
    enc->getMonoOutput(0)->connect(dec->getMonoInput(0));
    Capture* out = h.captureStereo(dec->getStereoOutput(0));
    // Three blocks of 32 deliver all 96 samples. The tolerance covers the float rounding of
    // encoding and then decoding.
    h.runBlocks(3);
    ASSERT_EQ(out->left.size(), left.size());
    for (size_t i = 0; i < left.size(); ++i)
    {
        EXPECT_NEAR(out->left[i], left[i], 1e-6f) << i;
        EXPECT_NEAR(out->right[i], right[i], 1e-6f) << i;
    }
}

TEST(Routing, TwoOutputsAnswerTheSmallerPath)
{
    // Out L to a plain capture (answers what it gets), Out R through a delay
    // of 100 samples; a probe of 5 comes back as 5, or 105 with Out L open.
    for (bool leftOpen : {false, true})
    {
        for (int id : {moduletype::kStereoSplitter, moduletype::kMSEncoder})
        {
            ModuleHarness h;
            ADspModule* m = h.create(id);
            Feeder* f = h.feedStereo(m->getStereoInput(0));
            // A capture on Out L gives a direct path with no delay. Leaving Out L unconnected
            // means only the path through the delay answers the probe.
            if (!leftOpen)
                h.captureMono(m->getMonoOutput(0));
            ADspModule* delay = h.create(moduletype::kModDelaySamples);
            m->getMonoOutput(1)->connect(delay->getMonoInput(0));
            h.captureMono(delay->getMonoOutput(0));
            // The probe of 5 plus the 100-sample delay gives 105.
            EXPECT_EQ(h.probe(f, 5), leftOpen ? 105 : 5) << id;
        }
    }
}

TEST(Routing, JoinersPassEveryProbeAtBothInputs)
{
    for (int id : {moduletype::kMonoCombiner, moduletype::kMSDecoder})
    {
        ModuleHarness h;
        ADspModule* m = h.create(id);
        Feeder* a = h.feedMono(m->getMonoInput(0));
        Feeder* b = h.feedMono(m->getMonoInput(1));
        h.captureStereo(m->getStereoOutput(0));
        EXPECT_EQ(h.probe(a, 7), 7) << id;
        // The second feeder probes directly, and the first probes again after it, so each input
        // must pass its value through unchanged in either order.
        EXPECT_EQ(b->probe(9), 9) << id;
        EXPECT_EQ(a->probe(3), 3) << id;
    }
}

} // namespace
