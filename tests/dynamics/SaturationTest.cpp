// The saturation waveshaper: both curves at the documented points, the drive
// per Amount and Type, and how the module applies them.
#include "modules/advanced/Saturation.h"
#include "DynamicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using namespace dyntest;

// One curve evaluation: the Type choice, the Amount, a constant input level, and the output
// expected once a block has run.
struct ShapeCase
{
    int type; // 0 "A", 1 "B"
    float amount;
    float x;
    double expected;
};

// The expected values fit shapeA(x, d) = (d + 1)x / (d|x| + 1) and shapeB(x, d) = x(1 + d|x|) / (1
// + d x²). For example, "A" at drive 10 with x = 0.5 gives 5.5 / 6, and "B" at drive 40 with x =
// 0.1 gives 0.5 / 1.4. At |x| = 1 both reduce to ±1 whatever the drive.
const ShapeCase kShapeCases[] = {
    // Amount 0: both curves are the identity.
    {0, 0.0f, 0.3f, 0.3},
    {1, 0.0f, -0.7f, -0.7},
    // Amount 0.5: drive 10 ("A") or 40 ("B").
    {0, 0.5f, 0.1f, 0.55},
    {1, 0.5f, 0.1f, 0.5 / 1.4},
    {0, 0.5f, -0.1f, -0.55},
    {1, 0.5f, -0.1f, -0.5 / 1.4},
    {0, 0.5f, 0.5f, 11.0 * 0.5 / 6.0},
    {1, 0.5f, 0.5f, 0.5 * 21.0 / 11.0},
    // Full scale stays at full scale for every Amount.
    {0, 0.5f, 1.0f, 1.0},
    {1, 0.5f, 1.0f, 1.0},
    {0, 0.999f, -1.0f, -1.0},
    {1, 0.999f, 1.0f, 1.0},
    {0, 0.25f, 1.0f, 1.0},
    {1, 0.9f, -1.0f, -1.0},
    // Small signals: "A" lifts them by 1 + a, "B" passes them at unity.
    {0, 0.999f, 1e-6f, 9991.0 * 1e-6 / (9990.0 * 1e-6 + 1.0)},
    {1, 0.999f, 1e-6f, 1e-6 * (1.0 + 39960.0 * 1e-6) / (1.0 + 39960.0 * 1e-12)},
};

TEST(Saturation, CurvesAtTheirPoints)
{
    DynamicsHarness h;
    // This test only reads the left output, so the module is built from the id used here with mono
    // pins.
    Saturate* sat = h.create<Saturate>(28);
    ASSERT_NE(sat, nullptr);
    auto* in = h.feedMono(sat->getMonoInput(0));
    Capture* out = h.captureMono(sat->getMonoOutput(0));
    for (const ShapeCase& c : kShapeCases)
    {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " amount " << c.amount << " x " << c.x);
        // Amount and Type are set again on every case, so no case depends on the settings left by
        // the one before it.
        setParam(sat, "Amount", c.amount);
        setChoice(sat, "Type", c.type);
        // A constant input makes every output sample equal, so checking the first sample is
        // enough.
        in->setSignal(std::vector<float>(32, c.x));
        // Clearing before each block keeps left[0] as this case's output rather than the first
        // case's.
        out->clear();
        h.runBlock();
        ASSERT_EQ(out->left.size(), 32u);
        // The tolerance is relative above magnitude 1 and absolute below it, so the ~1.83 and
        // ~0.95 results get a slightly wider margin than 2e-6.
        EXPECT_NEAR(out->left[0], c.expected, 2e-6 * std::max(1.0, std::fabs(c.expected)));
    }
}

TEST(Saturation, DriveFollowsAmountAndType)
{
    struct Case
    {
        float amount;
        int type;
        double drive;
    } cases[] = {{0, 0, 0},         {0.5f, 0, 10},      {0.5f, 1, 40},
                 {0.999f, 0, 9990}, {0.999f, 1, 39960}, {0.2f, 1, 10}};
    DynamicsHarness h;
    Saturate* sat = h.create<Saturate>(40);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.amount << " " << c.type);
        setParam(sat, "Amount", c.amount);
        setChoice(sat, "Type", c.type);
        // The drive is read only after a block has run, so this checks the value the module
        // actually works with.
        h.runBlock();
        EXPECT_NEAR(sat->drive(), c.drive, 1e-3 * std::max(1.0, c.drive));
        // Even at the largest drive, 39960, curve "A" still gives a finite result at 0.5.
        EXPECT_TRUE(std::isfinite(Saturate::shapeA(0.5f, sat->drive())));
    }
}

TEST(Saturation, TypeSwitchTakesEffectFromTheNextBlock)
{
    DynamicsHarness h;
    Saturate* sat = h.create<Saturate>(40);
    h.feedStereo(sat->getStereoInput(0), harness::constant(128, 0.1f), harness::constant(128, -0.1f));
    Capture* out = h.captureStereo(sat->getStereoOutput(0));
    setParam(sat, "Amount", 0.5f);
    // Two blocks of Amount 0.5 with "A" fill samples 0 to 63. The capture is never cleared, so
    // later blocks append after them.
    h.runBlocks(2);
    setChoice(sat, "Type", 1);
    h.runBlocks(2);
    // Sample 63, the last one before the switch, still shows "A": 0.1 becomes 0.55, and the right
    // side mirrors it.
    EXPECT_NEAR(out->left[63], 0.55, 1e-6);
    EXPECT_NEAR(out->right[63], -0.55, 1e-6);
    // From sample 64 onward, "B" gives 0.5 / 1.4 for the same input.
    EXPECT_NEAR(out->left[64], 0.5 / 1.4, 1e-6);
    EXPECT_NEAR(out->right[127], -0.5 / 1.4, 1e-6);
}

// At Amount 0 either curve gives every finite sample back bit for bit (a
// signed zero, a denormal, the largest float) and a NaN as a NaN, while an
// infinity turns into a NaN: the whole block, whichever sample is infinite.
TEST(Saturation, ZeroAmountGivesTheInputBackExceptAnInfinity)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> finite = {0.3f, -0.0f, 1e-40f, -std::numeric_limits<float>::max(), 7.5f, nan};
    for (int id : {moduletype::kSaturateMono, moduletype::kSaturateStereo})
        for (int type : {0, 1})
            for (bool infinite : {false, true})
            {
                SCOPED_TRACE(::testing::Message() << "id " << id << " type " << type << " inf " << infinite);
                DynamicsHarness h;
                Saturate* sat = h.create<Saturate>(id);
                // The second module id is the stereo one, so only that case uses and checks the
                // right pins.
                const bool stereo = id == 40;
                std::vector<float> left(32), right(32);
                for (size_t i = 0; i < 32; ++i)
                {
                    left[i] = finite[i % finite.size()];
                    // The right side is offset by one element and negated, so a mix-up between the
                    // two sides would show in the results.
                    right[i] = -finite[(i + 1) % finite.size()];
                }
                if (infinite)
                    (stereo ? right : left)[17] = -inf;
                Feeder* in = stereo ? h.feedStereo(sat->getStereoInput(0), left, right)
                                    : h.feedMono(sat->getMonoInput(0), left);
                Capture* out =
                    stereo ? h.captureStereo(sat->getStereoOutput(0)) : h.captureMono(sat->getMonoOutput(0));
                (void)in;
                setParam(sat, "Amount", 0.0f);
                setChoice(sat, "Type", type);
                h.runBlock();
                for (int c = 0; c < (stereo ? 2 : 1); ++c)
                {
                    const std::vector<float>& x = c == 0 ? left : right;
                    const std::vector<float>& y = c == 0 ? out->left : out->right;
                    ASSERT_EQ(y.size(), 32u);
                    for (size_t i = 0; i < 32; ++i)
                    {
                        // An infinity comes back as a NaN, while NaN inputs come back as NaN.
                        if (std::isinf(x[i]) || std::isnan(x[i]))
                        {
                            EXPECT_TRUE(std::isnan(y[i])) << i;
                            continue;
                        }
                        // EXPECT_EQ treats -0 and +0 as equal, so the sign is checked separately
                        // here.
                        EXPECT_EQ(std::signbit(y[i]), std::signbit(x[i])) << i;
                        EXPECT_EQ(y[i], x[i]) << i;
                    }
                }
            }
}

TEST(Saturation, BypassAndProbesPassStraightThrough)
{
    for (int id : {moduletype::kSaturateMono, moduletype::kSaturateStereo})
    {
        SCOPED_TRACE(id);
        DynamicsHarness h;
        Saturate* sat = h.create<Saturate>(id);
        const bool stereo = id == 40;
        Feeder* in = stereo ? h.feedStereo(sat->getStereoInput(0), harness::constant(32, 0.3f),
                                           harness::constant(32, -0.2f))
                            : h.feedMono(sat->getMonoInput(0), harness::constant(32, 0.3f));
        Capture* out =
            stereo ? h.captureStereo(sat->getStereoOutput(0)) : h.captureMono(sat->getMonoOutput(0));
        setParam(sat, "Amount", 0.9f);
        EXPECT_EQ(h.probe(in, 21), 21);
        sat->setBypassed(true);
        h.runBlock();
        // With Amount 0.9, curve "A" would change 0.3. Getting 0.3 back unchanged shows the bypass
        // skips the curve entirely.
        EXPECT_EQ(out->left, harness::constant(32, 0.3f));
        if (stereo)
        {
            EXPECT_EQ(out->right, harness::constant(32, -0.2f));
        }
        // The probe gives the same 21 while bypassed as it did before.
        EXPECT_EQ(h.probe(in, 21), 21);
    }
}

} // namespace
