// Noise, sample-and-hold and the user controls.
#include "modules/basic/Noise.h"
#include "modules/basic/UserControls.h"
#include "support/ModuleHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace harness;

namespace
{

// ---------------------------------------------------------------- NoiseGenerator

// The shared sequence, worked out here from its definition.
std::vector<float> noiseSequence(uint32_t seed, size_t n)
{
    std::vector<float> v;
    for (size_t i = 0; i < n; ++i)
    {
        seed = seed * 196314165u + 907633515u;
        v.push_back(static_cast<float>(static_cast<double>(seed) / 4294967296.0));
    }
    return v;
}

TEST(NoiseGenerator, FirstValuesOfAFreshProcess)
{
    gNoiseSeed = kNoiseSeedStart; // as at program start
    ModuleHarness h;
    ADspModule* m = h.create(moduletype::kNoiseGenerator);
    m->getParams()[0]->setValue(0.0f);
    m->getParams()[1]->setValue(1.0f);
    Capture* out = h.captureMono(m->getMonoOutput(0));
    h.runBlocks(2);
    const uint32_t first = 2222u * 196314165u + 907633515u;
    EXPECT_FLOAT_EQ(out->left[0], static_cast<float>(first / 4294967296.0));
    EXPECT_EQ(out->left, noiseSequence(kNoiseSeedStart, 64));
}

// Long enough for states that round to float exactly half way between two
// floats (about one in 256): every value is the sequence's, bit for bit.
TEST(NoiseGenerator, EveryValueOfALongRunIsTheSequences)
{
    gNoiseSeed = kNoiseSeedStart;
    ModuleHarness h;
    ADspModule* m = h.create(moduletype::kNoiseGenerator);
    m->getParams()[0]->setValue(0.0f);
    m->getParams()[1]->setValue(1.0f);
    Capture* out = h.captureMono(m->getMonoOutput(0));
    h.runBlocks(4000);
    const std::vector<float> want = noiseSequence(kNoiseSeedStart, 4000 * 32);
    ASSERT_EQ(out->left.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(out->left[i], want[i]) << i;
}

TEST(NoiseGenerator, TwoGeneratorsDrawSuccessiveStretches)
{
    gNoiseSeed = kNoiseSeedStart;
    ModuleHarness h;
    ADspModule* a = h.create(moduletype::kNoiseGenerator);
    ADspModule* b = h.create(moduletype::kNoiseGenerator);
    Capture* ca = h.captureMono(a->getMonoOutput(0));
    Capture* cb = h.captureMono(b->getMonoOutput(0));
    h.runBlock();
    const std::vector<float> seq = noiseSequence(kNoiseSeedStart, 64);
    for (size_t i = 0; i < 32; ++i)
    {
        EXPECT_FLOAT_EQ(ca->left[i], -0.5f + seq[i]);
        EXPECT_FLOAT_EQ(cb->left[i], -0.5f + seq[32 + i]);
    }
}

TEST(NoiseGenerator, EqualMinAndMaxGiveAConstant)
{
    ModuleHarness h;
    ADspModule* m = h.create(moduletype::kNoiseGenerator);
    m->getParams()[0]->setValue(0.25f);
    m->getParams()[1]->setValue(0.25f);
    Capture* out = h.captureMono(m->getMonoOutput(0));
    h.runBlocks(2);
    EXPECT_EQ(out->left, constant(64, 0.25f));
}

// ---------------------------------------------------------------- SampleAndHold

struct HoldRig
{
    ModuleHarness h;
    ADspModule* m;
    Capture* out;
    HoldRig(float holdMs, size_t n, uint32_t clockStart = 0)
    {
        m = h.create(moduletype::kSampleAndHold);
        m->getParams()[0]->setValue(holdMs);
        h.feedMono(m->getMonoInput(0), ramp(n));
        out = h.captureMono(m->getMonoOutput(0));
        GlobalClock::instance().reset();
        GlobalClock::instance().advance(clockStart);
        h.runSamples(n);
    }
};

TEST(SampleAndHold, OneMillisecondHoldsFortyFourSamples)
{
    HoldRig rig(1.0f, 320);
    EXPECT_EQ(static_cast<SampleAndHold*>(rig.m)->getPeriod(), 44u);
    // The output changes only at the last sample of each period of the clock.
    EXPECT_EQ(changes(rig.out->left), (std::vector<size_t>{43, 87, 131, 175, 219, 263, 307}));
    EXPECT_EQ(rig.out->left[43], 44.0f); // the input at that very sample
    EXPECT_EQ(rig.out->left[86], 44.0f);
    EXPECT_EQ(rig.out->left[0], 0.0f);
}

TEST(SampleAndHold, SamplingInstantsFollowTheGlobalClockNotTheModule)
{
    // Created later, the same period samples at the same global positions.
    ModuleHarness h;
    h.runBlocks(5);
    ADspModule* m = h.create(moduletype::kSampleAndHold);
    h.feedMono(m->getMonoInput(0), ramp(200));
    Capture* out = h.captureMono(m->getMonoOutput(0));
    h.runSamples(200);
    for (size_t at : changes(out->left))
        EXPECT_EQ((at + 160) % 44, 43u) << at;
}

TEST(SampleAndHold, HoldShorterThanOneSampleFollowsTheInput)
{
    HoldRig rig(0.01f, 128); // a period of 0 samples
    EXPECT_EQ(static_cast<SampleAndHold*>(rig.m)->getPeriod(), 0u);
    EXPECT_EQ(rig.out->left, ramp(128));
}

// Hours into a session the clock is far beyond what a float counts
// exactly; the instants must still fall on the last sample of each period.
TEST(SampleAndHold, LongRunningClockDoesNotDrift)
{
    for (uint32_t start : {2147483648u + 5u, 123456789u, 4294967295u - 4000u})
    {
        HoldRig rig(1.0f, 1024, start);
        const std::vector<size_t> at = changes(rig.out->left);
        ASSERT_GE(at.size(), 20u) << start;
        for (size_t i : at)
            EXPECT_EQ((static_cast<uint64_t>(start) + i) % 44, 43u) << start << " at " << i;
    }
}

// ---------------------------------------------------------------- User controls

struct ControlCase
{
    int id;
    bool modulated; // set through an output wired to it (reaches fractions)
    float value, out;
};

class UserControlOutput : public ::testing::TestWithParam<ControlCase>
{
};

TEST_P(UserControlOutput, SendsTheValueEveryBlock)
{
    const ControlCase c = GetParam();
    ModuleHarness h;
    ADspModule* m = h.create(c.id);
    ADspParam* p = m->getParams()[0];
    if (c.modulated)
        h.modulate(p, constant(64, c.value));
    else if (!std::isnan(c.value))
        p->setValue(c.value);
    Capture* out = h.captureMono(m->getMonoOutput(0));
    h.runBlocks(2);
    ASSERT_EQ(out->left.size(), 64u);
    EXPECT_FLOAT_EQ(out->left[63], c.out);
    EXPECT_EQ(out->latencies.back(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, UserControlOutput,
    ::testing::Values(ControlCase{10002, false, NAN, 2.0f}, ControlCase{10002, false, -7.5f, -7.5f},
                      ControlCase{10004, false, NAN, 0.0f}, ControlCase{10004, true, 12345.5f, 12345.5f},
                      ControlCase{10005, true, 2.7f, 2.0f}, ControlCase{10005, true, -2.7f, -2.0f},
                      ControlCase{10005, false, 12.0f, 12.0f},
                      // The top of the range, 2^31, saturates instead of wrapping to -2^31.
                      ControlCase{10005, false, 2147483648.0f, 2147483648.0f},
                      ControlCase{10005, true, 3e9f, 2147483648.0f},
                      ControlCase{10005, true, -3e9f, -2147483648.0f},
                      ControlCase{10006, false, NAN, 1.1220185f}, ControlCase{10006, false, -20.0f, 0.1f},
                      ControlCase{10006, false, 0.0f, 1.0f}, ControlCase{10006, false, 6.0f, 1.9952623f}));

TEST(UserControl, BlockGoesOutDuringTheClockTickWithItsLength)
{
    ModuleHarness h;
    ADspModule* m = h.create(moduletype::kUserControl);
    Capture* out = h.captureMono(m->getMonoOutput(0));
    h.effect().getParamClock()->tick(20); // before any source or input of the block
    EXPECT_EQ(out->blockSizes, std::vector<int>{20});
    EXPECT_EQ(out->left, constant(20, 2.0f));
    h.effect().generate(32); // generate adds nothing
    EXPECT_EQ(out->left.size(), 20u);
}

} // namespace
