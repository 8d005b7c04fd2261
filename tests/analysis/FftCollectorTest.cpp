// The FFT collector tap: blocks at each sample size, the size change while
// a block is being collected, bypass, the input rules and the parameters.
#include "modules/advanced/FftCollector.h"
#include "AnalysisTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace analysistest;

namespace
{

struct CollectorRig
{
    CollectorRig()
    {
        registerModules();
        fc = h.create<FFTCollector>(moduletype::kFFTCollector);
    }
    std::vector<float> block(int n, bool right = false)
    {
        std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
        // copyBlocks fills both sides at once, and the caller keeps only the side it asked for.
        fc->copyBlocks(l.data(), r.data(), n);
        return right ? r : l;
    }
    ModuleHarness h;
    FFTCollector* fc = nullptr;
};

// The caller must keep from + n within v; there is no bounds check.
std::vector<float> slice(const std::vector<float>& v, size_t from, size_t n)
{
    return {v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(from + n)};
}

TEST(FftCollector, ConstructionMatchesTheAnalysersExpectations)
{
    CollectorRig rig;
    FFTCollector* fc = rig.fc;
    ASSERT_NE(fc, nullptr);
    EXPECT_FALSE(fc->isVisible());
    EXPECT_TRUE(fc->canBypass());
    // Three settings come first, then 31 bands, so band i is parameter 3 + i. Indexes outside 0 to
    // 30 give null.
    ASSERT_EQ(fc->getParams().size(), 34u);
    EXPECT_EQ(fc->getParams()[0]->getName(), "Sample Size");
    EXPECT_EQ(fc->getParams()[1]->getName(), "Channel Mode");
    EXPECT_EQ(fc->getParams()[2]->getName(), "Zoom");
    EXPECT_EQ(fc->getParams()[3]->getName(), "Band 1");
    EXPECT_EQ(fc->getParams()[33]->getName(), "Band 31");
    EXPECT_EQ(fc->getBandParam(0), fc->getParams()[3]);
    EXPECT_EQ(fc->getBandParam(30), fc->getParams()[33]);
    EXPECT_EQ(fc->getBandParam(31), nullptr);
    EXPECT_EQ(fc->getBandParam(-1), nullptr);
    EXPECT_FLOAT_EQ(fc->getBandParam(5)->getValue(0), -72.0f);
    EXPECT_FLOAT_EQ(fc->getBandParam(5)->getMax(), 24.0f);
    // The default 8192 is 32 << 8, the last of the nine sizes.
    EXPECT_EQ(fc->getSampleSize(), 8192);
    EXPECT_EQ(fc->getChannelModeParam()->getIndex(), 1);
    EXPECT_EQ(fc->getZoomParam()->getIndex(), 0);
    EXPECT_TRUE(fc->isStereo());
    EXPECT_FALSE(fc->hasInput());
}

class CollectorSizes : public ::testing::TestWithParam<int>
{
};

// Consecutive, non-overlapping blocks of the chosen size.
TEST_P(CollectorSizes, BlocksAreTheLastCompleteStretchOfInput)
{
    const int index = GetParam();
    // Range(0, 9) covers every size from 32 (index 0) to 8192 (index 8).
    const int size = 32 << index;
    CollectorRig rig;
    rig.fc->getSampleSizeParam()->setIndex(index);
    const std::vector<float> input = harness::ramp(static_cast<size_t>(size) * 3 + 64);
    rig.h.feedMono(rig.fc->getMonoInput(0), input);
    Capture* out = rig.h.captureMono(rig.fc->getMonoOutput(0));
    // This first block applies the new size index, so total starts at 1.
    rig.h.runBlock();
    EXPECT_EQ(rig.fc->getSampleSize(), size);
    int total = 1;
    // kBlockSize is 32 here (the FFT module test runs 200 blocks for 6400 samples). For size 32
    // the steps are -1, 1, 1, 1; the -1 is skipped. The block is then input[0..32), then
    // input[32..64), and so on.
    const int blocksPerFft = size / kBlockSize;
    // For size 8192 there are 256 blocks per FFT. After 1 + 254 = 255 blocks nothing is complete
    // and the block is still all zeros. One more block completes input[0..8192).
    for (int step : {blocksPerFft - 2, 1, blocksPerFft * 2 - 1, 1})
    {
        // The comma expression runs the blocks and advances total only for positive steps.
        if (step > 0)
            rig.h.runBlocks(step), total += step;
        // Only whole blocks count, and the block returned is always the most recent complete one,
        // starting at (complete - 1) * size.
        const int complete = total * kBlockSize / size;
        if (complete == 0)
        {
            EXPECT_EQ(rig.block(size), std::vector<float>(static_cast<size_t>(size), 0.0f))
                << "none complete yet";
        }
        else
        {
            EXPECT_EQ(rig.block(size),
                      slice(input, static_cast<size_t>((complete - 1) * size), static_cast<size_t>(size)))
                << "after " << total << " blocks";
        }
    }
    // Collecting never alters the signal; the output is the input.
    EXPECT_EQ(out->left, slice(input, 0, out->left.size())) << "passes through";
}

INSTANTIATE_TEST_SUITE_P(EverySize, CollectorSizes, ::testing::Range(0, 9));

struct LoweredCase
{
    int collectedBlocks; // engine blocks into an 8192-sample block
    int newIndex;        // the smaller Sample Size chosen then
};

class CollectorLowered : public ::testing::TestWithParam<LoweredCase>
{
};

// A smaller size chosen while a block is being collected completes that
// block at once with its first samples, and collection goes on from there
// within the buffers.
TEST_P(CollectorLowered, SmallerSizeMidBlockCompletesItAtOnce)
{
    const LoweredCase c = GetParam();
    const int size = 32 << c.newIndex;
    CollectorRig rig;
    const std::vector<float> input = harness::ramp(40000), inputRight = harness::ramp(40000, -50000.0f);
    rig.h.feedStereo(rig.fc->getStereoInput(0), input, inputRight);
    Capture* out = rig.h.captureStereo(rig.fc->getStereoOutput(0));
    rig.h.runBlocks(c.collectedBlocks);
    // The samples collected into the 8192-sample block before the size changes.
    const int filled = c.collectedBlocks * kBlockSize;
    rig.fc->getSampleSizeParam()->setIndex(c.newIndex);
    EXPECT_EQ(rig.fc->getSampleSize(), 8192) << "the size changes at the next update";
    rig.h.runBlock();
    EXPECT_EQ(rig.fc->getSampleSize(), size);
    // The collected samples plus the block run after the change either reach the new size or not.
    // For {100, 0}, 3200 + 32 >= 32, so the block completes with input[0..32). For {10, 6}, 320 +
    // 32 < 2048, so collection continues.
    if (filled + kBlockSize >= size)
    {
        EXPECT_EQ(rig.block(size), slice(input, 0, static_cast<size_t>(size)));
        EXPECT_EQ(rig.block(size, true), slice(inputRight, 0, static_cast<size_t>(size)));
        // Fill restarts at 0. The next block therefore begins at filled + kBlockSize, and the
        // samples between size and that point belong to no block.
        EXPECT_EQ(rig.fc->getFill(), 0);
        const int more = size / kBlockSize;
        rig.h.runBlocks(more);
        EXPECT_EQ(rig.block(size),
                  slice(input, static_cast<size_t>(filled + kBlockSize), static_cast<size_t>(size)));
    }
    else
    {
        // Collection carries on into the smaller size, with the fill counting every sample taken
        // so far.
        EXPECT_EQ(rig.fc->getFill(), filled + kBlockSize);
    }
    // The tap passes both sides on as they came.
    EXPECT_EQ(out->left, slice(input, 0, out->left.size()));
    EXPECT_EQ(out->right, slice(inputRight, 0, out->right.size()));
}

INSTANTIATE_TEST_SUITE_P(Table, CollectorLowered,
                         ::testing::Values(LoweredCase{100, 0}, LoweredCase{100, 5}, LoweredCase{255, 0},
                                           LoweredCase{255, 7}, LoweredCase{10, 6}, LoweredCase{200, 7}));

TEST(FftCollector, MonoInputFillsBothOutputs)
{
    CollectorRig rig;
    rig.fc->getSampleSizeParam()->setIndex(0);
    const std::vector<float> input = harness::ramp(64);
    rig.h.feedMono(rig.fc->getMonoInput(0), input);
    rig.h.runBlock();
    // A mono input is copied to the right-hand block as well.
    EXPECT_EQ(rig.block(32, true), slice(input, 0, 32));
}

// Bypassed: nothing collected, the last blocks stay, and a latency probe
// keeps the latency it brings.
TEST(FftCollector, BypassCollectsNothingAndKeepsTheLatency)
{
    CollectorRig rig;
    rig.fc->getSampleSizeParam()->setIndex(0);
    const std::vector<float> input = harness::ramp(256);
    Feeder* f = rig.h.feedMono(rig.fc->getMonoInput(0), input);
    Capture* out = rig.h.captureMono(rig.fc->getMonoOutput(0));
    rig.h.runBlock();
    rig.fc->setBypassed(true);
    rig.h.runBlocks(3);
    // Size 32 equals one engine block, so the first run completed input[0..32). The three bypassed
    // blocks leave it in place while the output still passes all 128 samples.
    EXPECT_EQ(rig.block(32), slice(input, 0, 32));
    EXPECT_EQ(out->left, slice(input, 0, 128));
    EXPECT_EQ(rig.h.probe(f, 11), 11);
    rig.fc->setBypassed(false);
    EXPECT_EQ(rig.h.probe(f, 11), 11);
    rig.h.runBlock();
    // The bypassed blocks were not collected, so collection resumes at the current input position,
    // sample 128.
    EXPECT_EQ(rig.block(32), slice(input, 128, 32));
}

TEST(FftCollector, OneInputAtATime)
{
    CollectorRig rig;
    FFTCollector* fc = rig.fc;
    Feeder* mono = rig.h.feedMono(fc->getMonoInput(0));
    EXPECT_FALSE(fc->isStereo());
    Feeder* st = rig.h.feedStereo(fc->getStereoInput(0));
    // Connecting the stereo input disconnects the mono one, and reconnecting mono below
    // disconnects stereo. isStereo follows whichever is connected.
    EXPECT_TRUE(fc->isStereo());
    EXPECT_EQ(fc->getMonoInput(0)->getSource(), nullptr);
    mono->mono()->connect(fc->getMonoInput(0));
    EXPECT_FALSE(fc->isStereo());
    EXPECT_EQ(fc->getStereoInput(0)->getSource(), nullptr);
    (void)st;
    fc->getMonoInput(0)->disconnect();
    EXPECT_FALSE(fc->hasInput());
    // With nothing connected isStereo is false here, unlike the freshly constructed collector,
    // which reports true.
    EXPECT_FALSE(fc->isStereo());
}

// The window polling while blocks complete: the left and the right block it
// copies were always completed together, since the stereo view takes the
// larger of the two sample by sample.
TEST(FftCollector, ConcurrentPollsSeeBothSidesOfOneBlock)
{
    CollectorRig rig;
    rig.fc->getSampleSizeParam()->setIndex(0); // 32 samples
    constexpr size_t kBlocks = 100000;
    std::vector<float> input(kBlocks * 32);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(i / 32); // one value per block, the same on both sides
    rig.h.feedStereo(rig.fc->getStereoInput(0), input, input);
    // One block first applies the 32-sample size before the poller starts.
    rig.h.runBlock();
    std::atomic<bool> done{false};
    std::atomic<int> polls{0};
    std::atomic<int> mixed{0};
    std::thread window(
        [&]
        {
            std::vector<float> l(32), r(32);
            while (!done.load())
            {
                rig.fc->copyBlocks(l.data(), r.data(), 32);
                polls.fetch_add(1);
                if (l != r || std::count(l.begin(), l.end(), l[0]) != 32)
                    mixed.fetch_add(1);
            }
        });
    // Stopping 64 samples short of the end keeps every run within the fed signal.
    rig.h.runSamples(input.size() - 64);
    done = true;
    window.join();
    EXPECT_GT(polls.load(), 0);
    EXPECT_EQ(mixed.load(), 0) << "copies of " << polls.load() << " held two blocks";
}

TEST(FftCollector, CopyLengthIsKeptWithinTheBuffers)
{
    CollectorRig rig;
    // It asks for 10 more samples than the buffers hold. Only the first kBufferLength are written:
    // the end keeps its 3, and the front reads 0 because nothing has been collected.
    std::vector<float> l(FFTCollector::kBufferLength + 10, 3.0f), r(l.size(), 3.0f);
    rig.fc->copyBlocks(l.data(), r.data(), static_cast<int>(l.size()));
    EXPECT_EQ(l.back(), 3.0f);
    EXPECT_EQ(l.front(), 0.0f);
}

} // namespace
