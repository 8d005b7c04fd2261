// Levels and polarity: gain ramps, decibels, the bit crusher table and the
// phase inverter.
#include "modules/basic/Levels.h"
#include "support/ModuleHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace harness;

namespace
{

// ---------------------------------------------------------------- Volume

TEST(Volume, LevelSetBeforeTheFirstBlockRampsFromUnityInTwentySamples)
{
    ModuleHarness h;
    ADspModule* vol = h.create(moduletype::kVolume);
    vol->getParams()[0]->setValue(-6.0f); // as an effect file being read does
    h.feedMono(vol->getMonoInput(0), constant(64, 1.0f));
    Capture* out = h.captureMono(vol->getMonoOutput(0));
    h.runBlocks(2);

    // At -6 dB the gain is 10^(-6/20) = 10^-0.3, about 0.501, the same value the decibel cases
    // below expect.
    const float g = static_cast<float>(std::pow(10.0, -0.3));
    // Two blocks of 32 samples are captured.
    ASSERT_EQ(out->left.size(), 64u);
    // The ramp moves by (g - 1) / 20 per sample and begins at once, so sample 0 is already one
    // step below unity and sample 19 reaches g only up to rounding, hence the tolerance.
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR(out->left[i], 1.0f + (g - 1.0f) * static_cast<float>(i + 1) / 20.0f, 1e-6f) << i;
    // Compared with sample 19 rather than with g, because the held ramp value need not equal g bit
    // for bit.
    for (int i = 20; i < 32; ++i)
        EXPECT_EQ(out->left[i], out->left[19]) << i; // the ramp holds its last value
    // From the second block the gain is g exactly, not the ramp's rounded end.
    for (int i = 32; i < 64; ++i)
        EXPECT_EQ(out->left[i], g) << i; // then the target itself
}

TEST(Volume, StereoTakesTheLevelAtItsFirstTickWithoutRamp)
{
    ModuleHarness h;
    ADspModule* vol = h.create(moduletype::kVolumeSt);
    vol->getParams()[0]->setValue(-6.0f);
    h.feedStereo(vol->getStereoInput(0), constant(32, 1.0f), constant(32, -2.0f));
    Capture* out = h.captureStereo(vol->getStereoOutput(0));
    h.runBlock();
    // The same -6 dB gain, applied to a right side of -2, gives -2g there.
    const float g = static_cast<float>(std::pow(10.0, -0.3));
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ(out->left[i], g);
        EXPECT_EQ(out->right[i], -2.0f * g);
    }
}

TEST(Volume, ChangeMidStreamRampsBothSidesAlike)
{
    ModuleHarness h;
    ADspModule* vol = h.create(moduletype::kVolumeSt);
    // Different sides: each output must come from its own input.
    h.feedStereo(vol->getStereoInput(0), constant(96, 1.0f), constant(96, -0.5f));
    Capture* out = h.captureStereo(vol->getStereoOutput(0));
    // The first block runs at the default level, which the check of sample 31 shows to be unity.
    h.runBlock();
    // A level set after the first block makes the ramp start at sample 32, the first sample of the
    // second block.
    vol->getParams()[0]->setValue(6.0f);
    h.runBlocks(2);
    const float g = static_cast<float>(std::pow(10.0, 0.3));
    EXPECT_EQ(out->left[31], 1.0f);
    // Sample 32 is one ramp step above unity; sample 51 is the twentieth step and reaches g;
    // sample 63 holds it; sample 64 starts the third block at g exactly.
    EXPECT_NEAR(out->left[32], 1.0f + (g - 1.0f) / 20.0f, 1e-6f);
    EXPECT_NEAR(out->left[51], g, 1e-5f);
    EXPECT_EQ(out->left[63], out->left[51]);
    EXPECT_EQ(out->left[64], g);
    ASSERT_EQ(out->right.size(), out->left.size());
    // Every right sample is -0.5 times its left one, so both sides got the same gain at every
    // sample, ramp included.
    for (size_t i = 0; i < out->left.size(); ++i)
        EXPECT_EQ(out->right[i], -0.5f * out->left[i]) << i;
}

TEST(Volume, DecibelsBecomeGains)
{
    struct Case
    {
        float db, gain;
    };
    // Each gain is 10^(db / 20): -20 dB gives 0.1 and ±100 dB give 1e∓5.
    const Case cases[] = {
        {0.0f, 1.0f}, {-100.0f, 1e-5f}, {100.0f, 1e5f}, {-6.0f, 0.5011872f}, {-20.0f, 0.1f}};
    for (const Case& c : cases)
    {
        ModuleHarness h;
        ADspModule* vol = h.create(moduletype::kVolume);
        // The knob covers -30..30; the file and modulation reach the whole range.
        vol->getParams()[0]->setRange(-100.0f, 100.0f);
        vol->getParams()[0]->setValue(c.db);
        h.feedMono(vol->getMonoInput(0), constant(64, 1.0f));
        Capture* out = h.captureMono(vol->getMonoOutput(0));
        // Two blocks, so sample 63 lies past any ramp; the tolerance is relative to the expected
        // gain.
        h.runBlocks(2);
        EXPECT_NEAR(out->left[63], c.gain, c.gain * 1e-6f) << c.db;
    }
}

// ---------------------------------------------------------------- BitCrusher

struct CrushCase
{
    // The bit count, a constant input sample and the output expected for it.
    float bits, in, out;
};

class BitCrusherTable : public ::testing::TestWithParam<CrushCase>
{
};

TEST_P(BitCrusherTable, RoundsToTheBitsHalvesAwayFromZero)
{
    const CrushCase c = GetParam();
    for (int id : {moduletype::kBitCrusherMono, moduletype::kBitCrusherStereo})
    {
        ModuleHarness h;
        ADspModule* m = h.create(id);
        // A modulated value reaches the crusher as is (7.9 while gliding).
        h.modulate(m->getParams()[0], constant(32, c.bits));
        Capture* out;
        // The raw id 134 picks the mono wiring; any other id gets the stereo wiring with the
        // negated signal on the right.
        if (id == 134)
        {
            h.feedMono(m->getMonoInput(0), constant(64, c.in));
            out = h.captureMono(m->getMonoOutput(0));
        }
        else
        {
            h.feedStereo(m->getStereoInput(0), constant(64, c.in), constant(64, -c.in));
            out = h.captureStereo(m->getStereoOutput(0));
        }
        h.runBlock(); // the modulation arrives this block: the next one uses it
        h.runBlock();
        // Only the last sample of the second block is checked, the first block having run before
        // the modulation took effect.
        EXPECT_EQ(out->left.back(), c.out) << "id " << id << " bits " << c.bits << " in " << c.in;
        if (id == 135)
        {
            EXPECT_EQ(out->right.back(), -c.out);
        }
    }
}

// For b bits the step is 2^-(b-1): 8 bits give 1/128, so 0.3 × 128 = 38.4 rounds to 38/128, and
// 1/256 is half a step and goes up to 1/128; one bit gives a step of 1, so 1.6 becomes 2. Both
// clip cases end at 2^30 steps.
INSTANTIATE_TEST_SUITE_P(
    Levels, BitCrusherTable,
    ::testing::Values(CrushCase{1, 0.5f, 1.0f}, CrushCase{1, -0.5f, -1.0f}, CrushCase{1, 0.3f, 0.0f},
                      CrushCase{1, 0.49f, 0.0f}, CrushCase{1, 1.6f, 2.0f}, CrushCase{8, 0.5f, 0.5f},
                      CrushCase{8, 1.0f / 256, 1.0f / 128}, CrushCase{8, 0.3f, 38.0f / 128},
                      CrushCase{16, 1.0f / 65536, 1.0f / 32768}, CrushCase{16, 0.3f, 9830.0f / 32768},
                      // 7.9 while gliding toward 8 acts as 7 bits.
                      CrushCase{7.9f, 1.0f / 128, 1.0f / 64}, CrushCase{8, 1.0f / 128, 1.0f / 128},
                      // Loud samples clip at the largest step instead of wrapping
                      // round to the most negative one.
                      CrushCase{16, 1e6f, 32768.0f}, CrushCase{16, -1e6f, -32768.0f},
                      CrushCase{1, 3e9f, 1073741824.0f}));

TEST(BitCrusher, NotANumberBecomesSilence)
{
    // 128 and 1/128 match the 8-bit step of the table above.
    EXPECT_EQ(BitCrusher::crush(std::numeric_limits<float>::quiet_NaN(), 128.0f, 1.0f / 128), 0.0f);
}

// ---------------------------------------------------------------- InvertPhase

TEST(InvertPhase, MonoInverts)
{
    ModuleHarness h;
    ADspModule* m = h.create(moduletype::kInvertPhaseMono);
    // The expected 10 - i means the input runs -10, -9, ... and crosses zero at sample 10.
    h.feedMono(m->getMonoInput(0), ramp(32, -10.0f));
    Capture* out = h.captureMono(m->getMonoOutput(0));
    h.runBlock();
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(out->left[i], 10.0f - static_cast<float>(i));
}

TEST(InvertPhase, StereoInvertsTheChosenSides)
{
    struct Case
    {
        int choice;
        float left, right;
    };
    // Choice 0 inverts only the left side, 1 only the right, 2 both.
    const Case cases[] = {{0, -1.0f, 1.0f}, {1, 1.0f, -1.0f}, {2, -1.0f, -1.0f}};
    for (const Case& c : cases)
    {
        ModuleHarness h;
        ADspModule* m = h.create(moduletype::kInvertPhaseStereo);
        static_cast<EnumParam*>(m->getParams()[0])->setIndex(c.choice);
        // Tiny and large values must invert exactly too, since EXPECT_EQ compares floats with
        // plain equality.
        const std::vector<float> in = {0.1f, -0.25f, 1e-30f, 3.0f};
        const std::vector<float> inRight = {-0.5f, 0.75f, 2.0f, 1e-20f}; // unlike the left side
        h.feedStereo(m->getStereoInput(0), in, inRight);
        Capture* out = h.captureStereo(m->getStereoOutput(0));
        h.runBlock();
        for (size_t i = 0; i < in.size(); ++i)
        {
            EXPECT_EQ(out->left[i], in[i] * c.left) << c.choice;
            EXPECT_EQ(out->right[i], inRight[i] * c.right) << c.choice;
        }
        if (c.choice == 1) // the untouched side is copied bit for bit
        {
            // memcmp compares the raw bytes, stricter than the float equality above.
            EXPECT_EQ(std::memcmp(out->left.data(), in.data(), in.size() * sizeof(float)), 0);
        }
    }
}

} // namespace
