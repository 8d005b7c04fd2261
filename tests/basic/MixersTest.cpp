// Mixers: the one-block delay, sums in any arrival order, levels, probes
// (+32, one per input), and alignment of an input that starts late.
#include "modules/basic/Mixers.h"
#include "support/ModuleHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace harness;

namespace
{

// Feeds every input of a mono or stereo mixer; input k gets ramp * (k + 1)
// on the left and -ramp * (k + 2) on the right, so no side looks like another.
struct MixerRig
{
    ModuleHarness h;
    ADspModule* mixer;
    std::vector<Feeder*> feeders;
    Capture* out;
    bool stereo;

    // Inputs 0 to connected - 1 are fed; the default length of 128 is four blocks of 32.
    MixerRig(int id, int connected, size_t length = 128) : mixer(h.create(id))
    {
        // A mixer counts as stereo when it has stereo inputs; the harness then feeds and captures
        // both sides.
        stereo = !mixer->getStereoInputs().empty();
        for (int k = 0; k < connected; ++k)
        {
            std::vector<float> sig = ramp(length);
            for (float& v : sig)
                v *= static_cast<float>(k + 1);
            if (stereo)
            {
                std::vector<float> neg = ramp(length);
                for (float& v : neg)
                    v *= -static_cast<float>(k + 2);
                feeders.push_back(h.feedStereo(mixer->getStereoInput(k), sig, neg));
            }
            else
                feeders.push_back(h.feedMono(mixer->getMonoInput(k), sig));
        }
        out = stereo ? h.captureStereo(mixer->getStereoOutput(0)) : h.captureMono(mixer->getMonoOutput(0));
    }
};

struct MixerCase
{
    // The mixer's type id and how many of its inputs the rig feeds.
    int id, inputs;
};

class MixerSums : public ::testing::TestWithParam<MixerCase>
{
};

TEST_P(MixerSums, OutputIsTheSumOfThePreviousBlock)
{
    const MixerCase c = GetParam();
    MixerRig rig(c.id, c.inputs);
    rig.h.runBlocks(4);
    ASSERT_EQ(rig.out->left.size(), 128u);
    // Input k carries the ramp times k + 1, so the left sum carries the ramp times 1 + ... + n =
    // n(n + 1) / 2 (36 for eight inputs); the right multipliers k + 2 add n more, with the sign
    // flipped.
    const float weight = static_cast<float>(c.inputs * (c.inputs + 1) / 2);
    const float weightRight = weight + static_cast<float>(c.inputs);
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ(rig.out->left[i], 0.0f) << i; // the first block after a reset is silent
    for (size_t i = 32; i < 128; ++i)
    {
        // The ramp holds i + 1 at sample i, so one block later sample i carries ramp value i - 31.
        const float expected = weight * static_cast<float>(i - 31);
        EXPECT_NEAR(rig.out->left[i], expected, expected * 1e-6f) << i;
        if (rig.stereo)
        {
            const float expectedRight = -weightRight * static_cast<float>(i - 31);
            // The expected right value is negative, so its tolerance is negated to stay positive.
            EXPECT_NEAR(rig.out->right[i], expectedRight, -expectedRight * 1e-6f) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Mixers, MixerSums,
                         ::testing::Values(MixerCase{4, 2}, MixerCase{14, 3}, MixerCase{15, 4},
                                           MixerCase{86, 5}, MixerCase{16, 6}, MixerCase{17, 8},
                                           MixerCase{71, 2}, MixerCase{75, 8}, MixerCase{41, 2},
                                           MixerCase{30, 3}, MixerCase{42, 4}, MixerCase{87, 5},
                                           MixerCase{43, 6}, MixerCase{44, 8}, MixerCase{76, 2},
                                           MixerCase{80, 8}));

TEST(Mixer, OneInputComesOutExactlyOneBlockLate)
{
    // No inputs fed by the rig; the one impulse below goes into input 6 alone.
    MixerRig rig(17, 0);
    Feeder* f = rig.h.feedMono(rig.mixer->getMonoInput(6), impulse(96, 40));
    (void)f;
    rig.h.runBlocks(3);
    // The impulse at sample 40 comes out at 72, exactly 32 samples later.
    EXPECT_EQ(loud(rig.out->left), (std::vector<size_t>{72}));
    EXPECT_EQ(rig.out->left[72], 1.0f + 1e-20f);
}

// A mixer's sum fed straight back into its second input: it goes out while
// the feedback adds into the next block, so each block is the first input's
// previous block plus the mixer's previous block.
TEST(Mixer, SumFedBackIntoItsOwnInputAddsUpBlockByBlock)
{
    for (int id : {moduletype::kMixer2, moduletype::kMixer2S})
    {
        MixerRig rig(id, 1, 256);
        if (rig.stereo)
            rig.mixer->getStereoOutput(0)->connect(rig.mixer->getStereoInput(1));
        else
            rig.mixer->getMonoOutput(0)->connect(rig.mixer->getMonoInput(1));
        rig.h.runBlocks(8);
        ASSERT_EQ(rig.out->left.size(), 256u) << id;
        for (size_t i = 0; i < 32; ++i)
            ASSERT_EQ(rig.out->left[i], 0.0f) << id << " sample " << i;
        for (size_t i = 32; i < 256; ++i)
        {
            // For example sample 32 is 1 + 0 = 1, and sample 64 is 33 plus that 1, which is 34.
            const float input = static_cast<float>(i - 31); // the ramp one block back
            const float expected = input + rig.out->left[i - 32];
            ASSERT_NEAR(rig.out->left[i], expected, expected * 1e-6f) << id << " sample " << i;
            if (rig.stereo)
            {
                // Input 0's right side is the ramp times -2 (k + 2 with k = 0), plus the mixer's
                // own right output one block back.
                const float expectedRight = -2.0f * input + rig.out->right[i - 32];
                ASSERT_NEAR(rig.out->right[i], expectedRight, -expectedRight * 1e-6f)
                    << id << " sample " << i;
            }
        }
    }
}

TEST(Mixer, NothingConnectedSendsNothing)
{
    MixerRig rig(15, 0);
    rig.h.runBlocks(3);
    // Not even silent samples are captured when no input is connected.
    EXPECT_TRUE(rig.out->left.empty());
}

TEST(Mixer, InputsAlignWhateverTheirArrivalOrder)
{
    MixerRig rig(4, 2);
    // The feed order changes from block to block; the sum must not depend on it.
    rig.h.setFeedOrder({rig.feeders[1], rig.feeders[0]});
    rig.h.runBlock();
    rig.h.setFeedOrder({rig.feeders[0], rig.feeders[1]});
    rig.h.runBlock();
    rig.h.setFeedOrder({rig.feeders[1], rig.feeders[0]});
    rig.h.runBlocks(2);
    // Weights 1 and 2 of the two inputs give 3 times the delayed ramp.
    for (size_t i = 32; i < 128; ++i)
        EXPECT_FLOAT_EQ(rig.out->left[i], 3.0f * static_cast<float>(i - 31)) << i;
}

TEST(Mixer, LevelsScaleEachInput)
{
    struct Case
    {
        int id;
        float level1, level2, gain1, gain2;
    };
    // -6 dB gives 0.50118723, -20 dB gives 0.1 and -60 dB gives 0.001.
    const Case cases[] = {{71, -6.0f, 0.0f, 0.50118723f, 1.0f},
                          {71, 0.0f, -20.0f, 1.0f, 0.1f},
                          {76, -60.0f, -6.0f, 0.001f, 0.50118723f}};
    for (const Case& c : cases)
    {
        MixerRig rig(c.id, 2);
        // Set after construction: the first block after the reset already uses them.
        rig.mixer->getParams()[0]->setValue(c.level1);
        rig.mixer->getParams()[1]->setValue(c.level2);
        rig.h.runBlocks(2);
        for (size_t i = 32; i < 64; ++i)
        {
            const float n = static_cast<float>(i - 31);
            // On the left the inputs carry n and 2n, on the right -2n and -3n, each scaled by its
            // own level.
            EXPECT_NEAR(rig.out->left[i], n * c.gain1 + 2.0f * n * c.gain2, 1e-4f) << c.id << " " << i;
            if (rig.stereo)
            {
                EXPECT_NEAR(rig.out->right[i], -(2.0f * n * c.gain1 + 3.0f * n * c.gain2), 1e-4f)
                    << c.id << " " << i;
            }
        }
    }
}

TEST(Mixer, ProbeAddsOneBlockOncePerInput)
{
    for (int id : {moduletype::kMixer2, moduletype::kMixer2S, moduletype::kMixer8SV})
    {
        MixerRig rig(id, 2);
        // A probe of 5 comes back as 5 + 32, one block added.
        EXPECT_EQ(rig.h.probe(rig.feeders[0], 5), 37) << id;
        // The feeder's own probe on input 0 answers -1 right after the harness probe.
        EXPECT_EQ(rig.feeders[0]->probe(5), -1) << id; // not re-armed yet
        // Input 1 is still armed: 10 + 32.
        EXPECT_EQ(rig.feeders[1]->probe(10), 42) << id;
        // The harness probe answers for input 0 again, where the feeder's own call did not.
        EXPECT_EQ(rig.h.probe(rig.feeders[0], 0), 32) << id;
        rig.mixer->reset();
        // After the reset input 1, already probed above, answers again: 1 + 32.
        EXPECT_EQ(rig.feeders[1]->probe(1), 33) << id;
    }
}

TEST(Mixer, EightInputsUseAllEightBits)
{
    MixerRig rig(44, 8);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(k == 0 ? rig.h.probe(rig.feeders[k], 0) : rig.feeders[k]->probe(0), 32) << k;
    rig.h.runBlocks(2);
    // With ramp value 1 one block back, the weights 1 to 8 sum to 36.
    EXPECT_FLOAT_EQ(rig.out->left[32], 36.0f);
}

TEST(Mixer, AResetStartsOverWithSilence)
{
    MixerRig rig(4, 1);
    rig.h.runBlocks(2);
    rig.mixer->reset();
    rig.h.runBlock();
    // The third block, samples 64 to 95, is silent just as the first block after construction is.
    for (size_t i = 64; i < 96; ++i)
        EXPECT_EQ(rig.out->left[i], 0.0f);
}

// An input wired while the effect runs lines up with the others, whichever
// of them arrives first in a block, and after any number of blocks.
TEST(Mixer, InputStartingLateIsAlignedWithTheOthers)
{
    for (bool lateFirst : {true, false})
    {
        for (int blocksBefore : {1, 2, 3})
        {
            for (int id : {moduletype::kMixer2, moduletype::kMixer2S})
            {
                MixerRig rig(id, 0);
                const bool st = rig.stereo;
                Feeder* early = st ? rig.h.feedStereo(rig.mixer->getStereoInput(0), impulse(320, 200))
                                   : rig.h.feedMono(rig.mixer->getMonoInput(0), impulse(320, 200));
                rig.h.runBlocks(blocksBefore);
                // The late feeder's first sample is global sample 32 * blocksBefore.
                const size_t at = 200 - 32 * static_cast<size_t>(blocksBefore);
                Feeder* late = st ? rig.h.feedStereo(rig.mixer->getStereoInput(1), impulse(320, at))
                                  : rig.h.feedMono(rig.mixer->getMonoInput(1), impulse(320, at));
                rig.h.setFeedOrder(lateFirst ? std::vector<Feeder*>{late, early}
                                             : std::vector<Feeder*>{early, late});
                rig.h.runBlocks(8);
                SCOPED_TRACE(std::to_string(id) + (lateFirst ? " late first, " : " late second, ") +
                             std::to_string(blocksBefore) + " blocks before");
                // Makes sure index 232 exists before it is read.
                ASSERT_GT(rig.out->left.size(), 233u);
                // The two impulses meet at global sample 200 and come out one block later at 232
                // as a single sum of 2.
                EXPECT_NEAR(rig.out->left[232], 2.0f, 1e-6f);
                // Only sample 232 is loud, so the late input was not heard out of line with the
                // early one.
                EXPECT_EQ(loud(rig.out->left), (std::vector<size_t>{232}));
            }
        }
    }
}

} // namespace
