// Crossfaders: blends, no delay, one probe per input.
#include "modules/basic/Crossfaders.h"
#include "support/ModuleHarness.h"

#include <gtest/gtest.h>

using namespace harness;

namespace
{

// `balance` is written to parameter 0. `in1` and `in2` choose which inputs get a feeder at all.
struct BlendCase
{
    int id;
    float balance;
    bool in1, in2;
};

class CrossfaderBlend : public ::testing::TestWithParam<BlendCase>
{
};

// Expected output is In 1 × balance + In 2 × (1 − balance), with an unfed input adding nothing.
// For example, balance 0.25 with only In 2 fed gives 10 × 0.75 = 7.5 each frame. The check is per
// frame, so any delay fails.
TEST_P(CrossfaderBlend, WeightsByBalanceWithoutDelay)
{
    const BlendCase c = GetParam();
    ModuleHarness h;
    ADspModule* m = h.create(c.id);
    m->getParams()[0]->setValue(c.balance);
    // Id 21 is the stereo crossfader.
    const bool st = c.id == 21;
    // A ramp against a constant 10 makes each frame's weights visible. The stereo In 2 gets the
    // channels swapped (b left, a right), hence the mirrored right-channel formula.
    const std::vector<float> a = ramp(32), b = constant(32, 10.0f);
    if (c.in1)
        st ? h.feedStereo(m->getStereoInput(0), a, b) : h.feedMono(m->getMonoInput(0), a);
    if (c.in2)
        st ? h.feedStereo(m->getStereoInput(1), b, a) : h.feedMono(m->getMonoInput(1), b);
    Capture* out = st ? h.captureStereo(m->getStereoOutput(0)) : h.captureMono(m->getMonoOutput(0));
    h.runBlock();
    // With no input fed, the crossfader must produce no block at all, not a block of silence.
    if (!c.in1 && !c.in2)
    {
        EXPECT_TRUE(out->left.empty());
        return;
    }
    ASSERT_EQ(out->left.size(), 32u);
    for (size_t i = 0; i < 32; ++i)
    {
        const float g1 = c.in1 ? c.balance : 0.0f, g2 = c.in2 ? 1.0f - c.balance : 0.0f;
        EXPECT_FLOAT_EQ(out->left[i], a[i] * g1 + b[i] * g2) << i;
        if (st)
        {
            EXPECT_FLOAT_EQ(out->right[i], b[i] * g1 + a[i] * g2) << i;
        }
    }
}

// Covers both ends of the balance, a midpoint, each input alone, and none.
INSTANTIATE_TEST_SUITE_P(Crossfaders, CrossfaderBlend,
                         ::testing::Values(BlendCase{6, 1.0f, true, true}, BlendCase{6, 0.0f, true, true},
                                           BlendCase{6, 0.5f, true, true}, BlendCase{6, 0.25f, false, true},
                                           BlendCase{6, 0.5f, true, false}, BlendCase{6, 0.5f, false, false},
                                           BlendCase{21, 1.0f, true, true}, BlendCase{21, 0.0f, true, true},
                                           BlendCase{21, 0.3f, true, true},
                                           BlendCase{21, 0.25f, false, true}));

// One input unplugged between blocks, at either end of its wire: the other
// goes on out whole, every frame of every block at its own gain, at once.
struct UnplugCase
{
    int id;
    int unplugged;    // 0 = "In 1", 1 = "In 2"
    bool atTheSource; // the feeder's output lets go rather than the input
};

class CrossfaderUnplug : public ::testing::TestWithParam<UnplugCase>
{
};

// The unplugged input's gain drops to zero from the next block on. The other input keeps its own
// gain and is not renormalized to full level.
TEST_P(CrossfaderUnplug, TheOtherInputGoesOnWhole)
{
    const UnplugCase c = GetParam();
    const bool st = c.id == moduletype::kCrossfaderS;
    ModuleHarness h;
    ADspModule* m = h.create(c.id);
    const float balance = 0.25f;
    m->getParams()[0]->setValue(balance);
    // Uneven block sizes, down to 1, probe block boundaries. `cut` is 32 + 32 = 64, and `total` is
    // 64 + 155 = 219.
    const std::vector<int> before = {32, 32}, after = {32, 7, 32, 1, 32, 32, 19};
    size_t cut = 0; // the frames before the unplugging
    for (int f : before)
        cut += static_cast<size_t>(f);
    size_t total = cut;
    for (int f : after)
        total += static_cast<size_t>(f);
    // "In 1" a ramp (left) and its negative (right), "In 2" a constant.
    const std::vector<float> a = ramp(total);
    std::vector<float> negA(total);
    for (size_t i = 0; i < total; ++i)
        negA[i] = -a[i];
    // A distinct right constant of -4 keeps the stereo right channel separable from the left.
    const std::vector<float> b = constant(total, 10.0f), bR = constant(total, -4.0f);
    Feeder* f1 = st ? h.feedStereo(m->getStereoInput(0), a, negA) : h.feedMono(m->getMonoInput(0), a);
    Feeder* f2 = st ? h.feedStereo(m->getStereoInput(1), b, bR) : h.feedMono(m->getMonoInput(1), b);
    Capture* out = st ? h.captureStereo(m->getStereoOutput(0)) : h.captureMono(m->getMonoOutput(0));
    for (int f : before)
        h.runBlock(f);

    // At the source, the feeder's output drops all its links. Otherwise the crossfader's own input
    // drops its connection.
    Feeder* gone = c.unplugged == 0 ? f1 : f2;
    if (c.atTheSource)
        st ? gone->stereo()->disconnectAll() : gone->mono()->disconnectAll();
    else if (st)
        m->getStereoInput(c.unplugged)->disconnect();
    else
        m->getMonoInput(c.unplugged)->disconnect();
    for (int f : after)
        h.runBlock(f);

    std::vector<int> sizes = before;
    sizes.insert(sizes.end(), after.begin(), after.end());
    // One output block per run, each at the requested size, so no frames are held back once an
    // input is gone.
    EXPECT_EQ(out->blockSizes, sizes);
    ASSERT_EQ(out->left.size(), total);
    if (st)
    {
        ASSERT_EQ(out->right.size(), total);
    }
    for (size_t i = 0; i < total; ++i)
    {
        // Example: In 1 unplugged at balance 0.25, frame 100 gives 10 × 0.75 = 7.5 on the left and
        // -4 × 0.75 = -3 on the right.
        const float g1 = i >= cut && c.unplugged == 0 ? 0.0f : balance;
        const float g2 = i >= cut && c.unplugged == 1 ? 0.0f : 1.0f - balance;
        // `ASSERT` stops at the first bad frame instead of reporting every later frame too.
        ASSERT_FLOAT_EQ(out->left[i], a[i] * g1 + b[i] * g2) << "frame " << i;
        if (st)
        {
            ASSERT_FLOAT_EQ(out->right[i], negA[i] * g1 + bR[i] * g2) << "frame " << i;
        }
    }
}

// Names each case by stereo or mono, the unplugged input and the unplugging end.
INSTANTIATE_TEST_SUITE_P(Crossfaders, CrossfaderUnplug,
                         ::testing::Values(UnplugCase{moduletype::kCrossfaderS, 1, false},
                                           UnplugCase{moduletype::kCrossfaderS, 0, false},
                                           UnplugCase{moduletype::kCrossfaderS, 1, true},
                                           UnplugCase{moduletype::kCrossfaderS, 0, true},
                                           UnplugCase{moduletype::kCrossfaderM, 1, false},
                                           UnplugCase{moduletype::kCrossfaderM, 0, true}),
                         [](const ::testing::TestParamInfo<UnplugCase>& info)
                         {
                             const UnplugCase& c = info.param;
                             return std::string(c.id == moduletype::kCrossfaderS ? "Stereo" : "Mono") + "In" +
                                    std::to_string(c.unplugged + 1) +
                                    (c.atTheSource ? "AtTheSource" : "AtTheInput");
                         });

// The harness probe on each input must return the size sent (12, then 3), and In 2's feeder must
// return its own 4. A second direct probe of 12 on the first feeder is expected to give -1.
TEST(Crossfader, EachInputPassesOneProbeUnchanged)
{
    for (int id : {moduletype::kCrossfaderM, moduletype::kCrossfaderS})
    {
        ModuleHarness h;
        ADspModule* m = h.create(id);
        // Id 21 is the stereo crossfader, as above.
        const bool st = id == 21;
        Feeder* a = st ? h.feedStereo(m->getStereoInput(0)) : h.feedMono(m->getMonoInput(0));
        Feeder* b = st ? h.feedStereo(m->getStereoInput(1)) : h.feedMono(m->getMonoInput(1));
        // The capture is connected but its result is not used; only the probe counts are checked.
        st ? h.captureStereo(m->getStereoOutput(0)) : h.captureMono(m->getMonoOutput(0));
        EXPECT_EQ(h.probe(a, 12), 12) << id;
        EXPECT_EQ(a->probe(12), -1) << id;
        EXPECT_EQ(b->probe(4), 4) << id;
        EXPECT_EQ(h.probe(a, 3), 3) << id;
    }
}

// A modulation source on Balance must not count as a second input that output waits for.
TEST(Crossfader, BalanceModulationIsNotAnInput)
{
    ModuleHarness h;
    ADspModule* m = h.create(moduletype::kCrossfaderM);
    h.modulate(m->getParams()[0], constant(64, 1.0f));
    h.feedMono(m->getMonoInput(0), constant(64, 3.0f));
    Capture* out = h.captureMono(m->getMonoOutput(0));
    h.runBlocks(2);
    // One connected input: every block goes out at once, at its gain.
    ASSERT_EQ(out->left.size(), 64u);
    // The smoothable balance starts at its default 0.5, so the first frame gives 3 × 0.5 = 1.5.
    EXPECT_FLOAT_EQ(out->left[0], 1.5f);
    // By frame 63 the balance has reached the modulated 1, giving 3 × 1 = 3.
    EXPECT_FLOAT_EQ(out->left[63], 3.0f);
}

} // namespace
