// Panners: the linear law and the 20-sample ramp.
#include "modules/basic/Panners.h"
#include "support/ModuleHarness.h"

#include <gtest/gtest.h>

using namespace harness;

namespace
{

// Checks the two panner modules, 11 with a mono input and 139 with a stereo one, against a linear
// law: at position p the left side is scaled by 1 - p and the right side by p, so the two gains
// always add up to one. A new position is reached over a 20-sample ramp that starts from the
// centre, so the law is checked only after that ramp. PanCase holds a module id, a position and
// the two gains expected there.
struct PanCase
{
    int id;
    float position, left, right;
};

class PanLaw : public ::testing::TestWithParam<PanCase>
{
};

TEST_P(PanLaw, GainsAddUpToOne)
{
    const PanCase c = GetParam();
    ModuleHarness h;
    ADspModule* m = h.create(c.id);
    m->getParams()[0]->setValue(c.position);
    if (c.id == 11)
        h.feedMono(m->getMonoInput(0), constant(64, 2.0f));
    else
        h.feedStereo(m->getStereoInput(0), constant(64, 2.0f), constant(64, 3.0f));
    Capture* out = h.captureStereo(m->getStereoOutput(0));
    h.runBlocks(2); // the first block ramps from the constructor's 0.5
    // Module 11 sends its single input of 2 to both sides, so its right side is compared against 2
    // times the right gain.
    const float inR = c.id == 11 ? 2.0f : 3.0f;
    for (int i = 32; i < 64; ++i)
    {
        EXPECT_FLOAT_EQ(out->left[i], 2.0f * c.left);
        EXPECT_FLOAT_EQ(out->right[i], inR * c.right);
    }
}

INSTANTIATE_TEST_SUITE_P(Panners, PanLaw,
                         ::testing::Values(PanCase{11, 0.25f, 0.75f, 0.25f}, PanCase{11, 0.0f, 1.0f, 0.0f},
                                           PanCase{11, 1.0f, 0.0f, 1.0f}, PanCase{11, 0.5f, 0.5f, 0.5f},
                                           PanCase{139, 0.0f, 1.0f, 0.0f}, PanCase{139, 1.0f, 0.0f, 1.0f},
                                           PanCase{139, 0.25f, 0.75f, 0.25f}));

TEST(Panner, PositionSetBeforeTheFirstBlockRampsFromTheCentre)
{
    for (int id : {moduletype::kPanner, moduletype::kPannerS})
    {
        ModuleHarness h;
        ADspModule* m = h.create(id);
        m->getParams()[0]->setValue(1.0f);
        if (id == 11)
            h.feedMono(m->getMonoInput(0), constant(32, 1.0f));
        else
            h.feedStereo(m->getStereoInput(0), constant(32, 1.0f), constant(32, 2.0f)); // unlike sides
        Capture* out = h.captureStereo(m->getStereoOutput(0));
        h.runBlock();
        for (int i = 0; i < 32; ++i)
        {
            // While the ramp runs, the left gain falls by 0.5 / 20 per sample: 0.475 at sample 0,
            // 0.25 at sample 9 and 0 at sample 19. Every later sample must equal sample 19.
            const float expectLeft = i < 20 ? 0.5f - 0.5f * static_cast<float>(i + 1) / 20.0f : out->left[19];
            EXPECT_NEAR(out->left[i], expectLeft, 1e-6f) << id << " " << i;
            const float rightIn = id == 11 ? 1.0f : 2.0f;
            EXPECT_FLOAT_EQ(out->left[i] + out->right[i] / rightIn, 1.0f) << id << " " << i;
        }
        EXPECT_NEAR(out->left[19], 0.0f, 1e-6f);
    }
}

} // namespace
