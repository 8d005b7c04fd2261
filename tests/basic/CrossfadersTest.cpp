// Crossfaders: blends, no delay, one probe per input.
#include "modules/basic/Crossfaders.h"
#include "support/ModuleHarness.h"

#include <gtest/gtest.h>

using namespace harness;

namespace
{

struct BlendCase
{
    int id;
    float balance;
    bool in1, in2;
};

class CrossfaderBlend : public ::testing::TestWithParam<BlendCase>
{
};

TEST_P(CrossfaderBlend, WeightsByBalanceWithoutDelay)
{
    const BlendCase c = GetParam();
    ModuleHarness h;
    ADspModule* m = h.create(c.id);
    m->getParams()[0]->setValue(c.balance);
    const bool st = c.id == 21;
    const std::vector<float> a = ramp(32), b = constant(32, 10.0f);
    if (c.in1)
        st ? h.feedStereo(m->getStereoInput(0), a, b) : h.feedMono(m->getMonoInput(0), a);
    if (c.in2)
        st ? h.feedStereo(m->getStereoInput(1), b, a) : h.feedMono(m->getMonoInput(1), b);
    Capture* out = st ? h.captureStereo(m->getStereoOutput(0)) : h.captureMono(m->getMonoOutput(0));
    h.runBlock();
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

INSTANTIATE_TEST_SUITE_P(Crossfaders, CrossfaderBlend,
                         ::testing::Values(BlendCase{6, 1.0f, true, true}, BlendCase{6, 0.0f, true, true},
                                           BlendCase{6, 0.5f, true, true}, BlendCase{6, 0.25f, false, true},
                                           BlendCase{6, 0.5f, true, false}, BlendCase{6, 0.5f, false, false},
                                           BlendCase{21, 1.0f, true, true}, BlendCase{21, 0.0f, true, true},
                                           BlendCase{21, 0.3f, true, true},
                                           BlendCase{21, 0.25f, false, true}));

TEST(Crossfader, EachInputPassesOneProbeUnchanged)
{
    for (int id : {moduletype::kCrossfaderM, moduletype::kCrossfaderS})
    {
        ModuleHarness h;
        ADspModule* m = h.create(id);
        const bool st = id == 21;
        Feeder* a = st ? h.feedStereo(m->getStereoInput(0)) : h.feedMono(m->getMonoInput(0));
        Feeder* b = st ? h.feedStereo(m->getStereoInput(1)) : h.feedMono(m->getMonoInput(1));
        st ? h.captureStereo(m->getStereoOutput(0)) : h.captureMono(m->getMonoOutput(0));
        EXPECT_EQ(h.probe(a, 12), 12) << id;
        EXPECT_EQ(a->probe(12), -1) << id;
        EXPECT_EQ(b->probe(4), 4) << id;
        EXPECT_EQ(h.probe(a, 3), 3) << id;
    }
}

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
    EXPECT_FLOAT_EQ(out->left[0], 1.5f);
    EXPECT_FLOAT_EQ(out->left[63], 3.0f);
}

} // namespace
