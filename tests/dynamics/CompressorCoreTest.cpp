// The compressor core: its curve table, its times in samples at every rate,
// the glide, hold, makeup and floor.
#include "modules/advanced/CompressorCore.h"
#include "DynamicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using dyntest::dbToGain;

// Builds a core with an attack of 1 ms and a release of 100 ms, turning the threshold from dB into
// a linear level. The ratio is the slope past the threshold, so 0.5 is 2:1 and 0.01 is 100:1.
std::unique_ptr<Compressor> makeCore(bool expander, float thresholdDb, float ratio, float kneeDb = 0.0f,
                                     bool autoGain = false, float rate = 44100.0f)
{
    return std::make_unique<Compressor>(rate, static_cast<float>(dbToGain(thresholdDb)), ratio, 1.0f, 100.0f,
                                        kneeDb, autoGain, expander);
}

// ---------------------------------------------------------------- the curve

struct CurveCase
{
    const char* what;
    bool expander;
    float thresholdDb, ratio, kneeDb;
    // A linear level, where 1.0 is full scale.
    float level; // detector level looked up
    // The table's linear gain at that level. A tolerance of 0 asks for an exact match.
    double expected;
    double tolerance;
};

// Worked compressor case: the threshold is -6 dB and the ratio 0.5. Full scale is 6 dB over the
// threshold, so the output is 3 dB over it, a gain of -3 dB (0.70795). Worked expander case: 6 dB
// under a ratio of 0.5 falls to 12 dB under the threshold, a gain of -6 dB.
const CurveCase kCurveCases[] = {
    {"below the knee is unity", false, -6, 0.5f, 0, 0.25f, 1.0, 0.0},
    {"full scale at 2:1 comes down 3 dB", false, -6, 0.5f, 0, 1.0f, 0.70795, 1e-3},
    {"+6 dBFS at 2:1", false, -6, 0.5f, 0, 1.99f, 0.50185, 1e-3},
    {"100:1 at full scale", false, -6, 0.01f, 0, 1.0f, 0.50466, 1e-3},
    {"inside a 6 dB knee", false, -6, 0.5f, 6, 0.5f, 0.958, 2e-3},
    {"expander above the threshold", true, -6, 0.5f, 0, 0.6f, 1.0, 0.0},
    {"expander 6 dB below the threshold", true, -6, 0.5f, 0, 0.25f, 0.499, 2e-3},
    {"expander 1:4 at -24 dB", true, -12, 0.25f, 0, 0.063f, 0.015777, 2e-4},
};

TEST(CompressorCurve, TableEntriesFollowTheCurve)
{
    for (const CurveCase& c : kCurveCases)
    {
        SCOPED_TRACE(c.what);
        auto core = makeCore(c.expander, c.thresholdDb, c.ratio, c.kneeDb);
        // Levels land on a table index at 5000 points per unit of level, so the tolerances also
        // absorb that quantising step.
        const int i = Compressor::tableIndex(c.level);
        EXPECT_NEAR(core->tableEntry(i), c.expected, c.tolerance);
    }
}

TEST(CompressorCurve, UnityUpToTheNarrowKneeAndBlendInsideIt)
{
    // A knee of 0 is built 0.1 dB wide around the threshold.
    auto core = makeCore(false, -6, 0.5f, 0);
    // A 0.1 dB knee centred on the -6 dB threshold runs from -6.05 dB to -5.95 dB.
    const double start = dbToGain(-6.05);
    const double end = dbToGain(-5.95);
    int inKnee = 0;
    for (int i = 0; i < Compressor::kTableSize; ++i)
    {
        const double x = core->tableLevel(i);
        if (x <= start)
        {
            ASSERT_EQ(core->tableEntry(i), 1.0f) << "level " << x;
        }
        else if (x < end)
        {
            // The blend meets the unity line at the knee start and the
            // compression line at its end: out = in - (1 - r)(in - kS)^2 / 2K.
            ++inKnee;
            const double in = 20.0 * std::log10(x);
            // With r = 0.5 and K = 0.1, the term is 0.5 times the squared distance past -6.05 dB,
            // over 0.2. Dividing the output level by the input level gives the expected gain.
            const double out = in - 0.5 * (in + 6.05) * (in + 6.05) / (2.0 * 0.1);
            EXPECT_NEAR(core->tableEntry(i), std::pow(10.0, out / 20.0) / x, 1e-5) << "level " << x;
            EXPECT_LT(core->tableEntry(i), 1.0f);
        }
        else
        {
            // Past the knee every entry compresses.
            EXPECT_LT(core->tableEntry(i), 1.0f);
        }
    }
    // Without this check, a table with no level inside the narrow knee would pass the blend checks
    // without testing them.
    EXPECT_GT(inKnee, 0);
}

TEST(CompressorCurve, IndexesAndTheirLimits)
{
    EXPECT_EQ(Compressor::tableIndex(0.0f), 0);
    // The index is 5000 per unit of level: 0.5 maps to 2500 and full scale to 5000.
    EXPECT_EQ(Compressor::tableIndex(0.5f), 2500);
    EXPECT_EQ(Compressor::tableIndex(1.0f), 5000);
    // Levels of 2.0 and above clamp to 9999. Zero, negative and NaN levels all map to 0.
    EXPECT_EQ(Compressor::tableIndex(2.0f), 9999);
    EXPECT_EQ(Compressor::tableIndex(2.5f), 9999);
    EXPECT_EQ(Compressor::tableIndex(-1.0f), 0);
    EXPECT_EQ(Compressor::tableIndex(std::nanf("")), 0);
    // The expander's first level is not 0, so no entry divides by zero.
    auto expander = makeCore(true, -6, 0.01f);
    for (int i = 0; i < Compressor::kTableSize; ++i)
        ASSERT_TRUE(std::isfinite(expander->tableEntry(i))) << i;
}

TEST(CompressorCurve, MakeupLiftsFullScaleBackToFullScale)
{
    struct Case
    {
        float thresholdDb, ratio;
    } cases[] = {{-6, 0.5f}, {-20, 0.25f}, {-60, 0.01f}, {0, 0.5f}};
    for (const Case& c : cases)
    {
        auto core = makeCore(false, c.thresholdDb, c.ratio, 0, true);
        // The gain full scale loses is the threshold times (1 - ratio) in dB. For example, -6 dB
        // at 0.5 gives 3 dB, and -60 dB at 0.01 gives 59.4 dB. A threshold of 0 gives no lift at
        // all.
        const double lift = -(c.thresholdDb - c.thresholdDb * c.ratio);
        EXPECT_NEAR(core->makeup(), dbToGain(lift), 1e-4 * dbToGain(lift)) << c.thresholdDb;
        // Entry 5000 holds the gain at full scale.
        EXPECT_NEAR(core->makeup() * core->tableEntry(5000), 1.0, 2e-3) << c.thresholdDb;
        core->setAutoGain(false);
        EXPECT_EQ(core->makeup(), 1.0f);
    }
}

// ---------------------------------------------------------------- times

struct TimingCase
{
    float rate;
    float attackMs, releaseMs, holdMs, rmsMs;
    // Expected counts truncate: 0.1 ms at 44100 Hz is 4.41 samples, giving 4. A zero RMS window
    // still yields one sample.
    int attackSteps, releaseSteps, holdSamples, rmsSamples;
};

// In the last row, a zero attack gives 0 steps, and a 60 s release gives 2646000 samples.
const TimingCase kTimingCases[] = {
    {44100, 1, 100, 10, 1, 44, 4410, 441, 44},
    {48000, 1, 100, 10, 1, 48, 4800, 480, 48},
    {96000, 1, 100, 10, 1, 96, 9600, 960, 96},
    {44100, 0.1f, 0.5f, 0, 0, 4, 22, 0, 1},
    {48000, 0.1f, 0.5f, 0, 0, 4, 24, 0, 1},
    {96000, 0.1f, 0.5f, 0, 50, 9, 48, 0, 4800},
    {44100, 0, 60000, 100, 50, 0, 2646000, 4410, 2205},
};

TEST(CompressorTiming, TimesBecomeSampleCountsAtEveryRate)
{
    for (const TimingCase& c : kTimingCases)
    {
        for (bool expander : {false, true})
        {
            SCOPED_TRACE(::testing::Message()
                         << c.rate << " Hz, attack " << c.attackMs << ", expander " << expander);
            Compressor core(c.rate, 0.5f, 0.5f, c.attackMs, c.releaseMs, 0, false, expander);
            core.setHoldTime(c.holdMs);
            core.setRmsWindow(c.rmsMs);
            // "Attack" is the reaction to a louder signal: the falling gain
            // of a compressor, the rising gain of an expander.
            const int falling = expander ? c.releaseSteps : c.attackSteps;
            const int rising = expander ? c.attackSteps : c.releaseSteps;
            EXPECT_EQ(core.fallingSteps(), falling);
            EXPECT_EQ(core.risingSteps(), rising);
            // A step count of zero gives a coefficient of 1, a jump within one sample, instead of
            // a division by zero.
            EXPECT_FLOAT_EQ(core.fallingCoefficient(), falling ? 1.0f / static_cast<float>(falling) : 1.0f);
            EXPECT_FLOAT_EQ(core.risingCoefficient(), rising ? 1.0f / static_cast<float>(rising) : 1.0f);
            EXPECT_EQ(core.holdSamples(), c.holdSamples);
            EXPECT_EQ(core.sensor().getWindowLength(), c.rmsSamples);
        }
    }
}

TEST(CompressorTiming, AttackAndReleaseGlideOneStepPerSample)
{
    for (unsigned rate : dyntest::kRates)
    {
        SCOPED_TRACE(rate);
        // A 1 ms attack and a 10 ms release, with no knee, no makeup and a compressor.
        Compressor core(static_cast<float>(rate), static_cast<float>(dbToGain(-6)), 0.5f, 1.0f, 10.0f, 0,
                        false, false);
        core.setRmsWindow(0); // the level follows |x| sample by sample
        const int attack = static_cast<int>(rate / 1000);
        const int release = static_cast<int>(rate / 100);
        // Entry 5000 is the gain for a steady full-scale input.
        const double target = core.tableEntry(5000);
        double expected = 1.0;
        for (int k = 0; k < 3 * attack; ++k)
        {
            float x = 1.0f;
            const float g = core.processMono(x);
            // Each sample moves the gain one attack's worth of the remaining distance toward the
            // target.
            expected += (target - expected) / attack;
            ASSERT_NEAR(g, expected, 1e-5) << "attack sample " << k;
            // With no makeup, the sample returned is the input times the gain.
            ASSERT_FLOAT_EQ(x, g * 1.0f);
        }
        // After one attack time about 1/e of the distance is left.
        for (int k = 0; k < 2 * release; ++k)
        {
            float x = 0.0f;
            const float g = core.processMono(x);
            // With silence the target is unity, approached at 1/release per sample.
            expected += (1.0 - expected) / release;
            ASSERT_NEAR(g, expected, 1e-5) << "release sample " << k;
        }
    }
}

TEST(CompressorTiming, ZeroAttackReachesTheTargetInOneSample)
{
    Compressor core(44100.0f, static_cast<float>(dbToGain(-6)), 0.5f, 0.0f, 100.0f, 0, false, false);
    core.setRmsWindow(0);
    float x = 1.0f;
    // A zero attack makes the coefficient 1, so the first sample already holds the target gain.
    EXPECT_FLOAT_EQ(core.processMono(x), core.tableEntry(5000));
}

TEST(CompressorTiming, ExpanderHoldsBeforeTheGainFalls)
{
    for (unsigned rate : dyntest::kRates)
    {
        SCOPED_TRACE(rate);
        // An expander with a 0.1 ms attack and a 1 ms release, so any fall after the hold shows at
        // once.
        Compressor core(static_cast<float>(rate), static_cast<float>(dbToGain(-6)), 0.5f, 0.1f, 1.0f, 0,
                        false, true);
        core.setRmsWindow(0);
        core.setHoldTime(10.0f);
        // 10 ms is 441 samples at 44100 Hz.
        const int hold = static_cast<int>(rate / 100);
        ASSERT_EQ(core.holdSamples(), hold);
        for (int k = 0; k < 100; ++k)
        {
            // 0.9 is above the -6 dB threshold (about 0.5), so the expander stays open at unity.
            float x = 0.9f;
            ASSERT_FLOAT_EQ(core.processMono(x), 1.0f);
        }
        // Silence from here: the gain stays for hold - 1 samples and falls
        // on the hold-th.
        for (int k = 1; k < hold; ++k)
        {
            float x = 0.0f;
            ASSERT_FLOAT_EQ(core.processMono(x), 1.0f) << "held sample " << k;
        }
        float x = 0.0f;
        EXPECT_LT(core.processMono(x), 1.0f);
    }
}

TEST(CompressorTiming, SampleRateChangeRetimesTheCore)
{
    Compressor core(44100.0f, 0.5f, 0.5f, 1.0f, 100.0f, 0, false, true);
    core.setHoldTime(10);
    core.setSampleRate(96000.0f);
    // Retiming an expander at 96 kHz: the 1 ms attack gives 96 rising steps and the 100 ms release
    // gives 9600 falling steps.
    EXPECT_EQ(core.risingSteps(), 96);
    EXPECT_EQ(core.fallingSteps(), 9600);
    EXPECT_EQ(core.holdSamples(), 960);
    // The detector window, not set here, also comes out at 96 samples.
    EXPECT_EQ(core.sensor().getWindowLength(), 96);
}

// ---------------------------------------------------------------- gains

TEST(CompressorGain, StereoFramesShareTheGainOfTheLouderSide)
{
    Compressor core(44100.0f, static_cast<float>(dbToGain(-6)), 0.5f, 0.0f, 100.0f, 0, false, false);
    core.setRmsWindow(0);
    float l = 0.1f, r = -1.0f;
    // The gain is set by |r| = 1, the louder side, and applied to both channels.
    const float g = core.processStereo(l, r);
    EXPECT_FLOAT_EQ(g, core.tableEntry(5000));
    EXPECT_FLOAT_EQ(l, g * 0.1f);
    // The sign of each side is kept.
    EXPECT_FLOAT_EQ(r, -g);
}

TEST(CompressorGain, MakeupMultipliesEveryOutputSample)
{
    // Auto gain is on: -6 dB at 2:1 gives 3 dB of makeup.
    Compressor core(44100.0f, static_cast<float>(dbToGain(-6)), 0.5f, 0.0f, 100.0f, 0, true, false);
    float x = 0.1f; // below the threshold: gain 1
    // The returned gain leaves the makeup out, which only scales the output sample.
    EXPECT_FLOAT_EQ(core.processMono(x), 1.0f);
    EXPECT_NEAR(x, 0.1 * dbToGain(3), 1e-6);
}

TEST(CompressorGain, SidechainFloorHoldsTheGainUp)
{
    struct Case
    {
        bool stereo;
        // The lowest gain the sidechain lets the expander reach.
        float floor;
    } cases[] = {{false, 0.1f}, {true, 0.1f}, {false, 0.0f}, {true, 0.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "stereo " << c.stereo << " floor " << c.floor);
        // The fast times let 4410 samples (100 ms) close the expander fully against the silent
        // key.
        Compressor core(44100.0f, static_cast<float>(dbToGain(-6)), 0.5f, 0.1f, 0.5f, 0, false, true);
        float lowest = 1.0f;
        for (int k = 0; k < 4410; ++k)
        {
            float l = 0.5f, r = 0.5f;
            // A silent key: the expander closes as far as the floor lets it.
            const float g = c.stereo ? core.processStereoSidechain(l, r, 0.0f, 0.0f, c.floor)
                                     : core.processMonoSidechain(l, 0.0f, c.floor);
            ASSERT_GE(g, c.floor);
            // The program signal follows the gain the key sets, whatever its own level.
            ASSERT_FLOAT_EQ(l, g * 0.5f);
            lowest = std::min(lowest, g);
        }
        if (c.floor > 0.0f)
        {
            // The gain settles exactly on the floor. With no floor it falls to near zero.
            EXPECT_FLOAT_EQ(lowest, c.floor);
        }
        else
        {
            EXPECT_LT(lowest, 1e-6f);
        }
    }
}

// A reset leaves the core as a new one of the same settings: the gain a
// loud passage pulled down, a pending hold and the detector's window all go.
TEST(CompressorGain, AResetCoreRunsAsANewOne)
{
    for (const bool expander : {false, true})
    {
        SCOPED_TRACE(expander ? "expander" : "compressor");
        auto used = makeCore(expander, -6, 0.5f);
        auto fresh = makeCore(expander, -6, 0.5f);
        if (expander)
            for (auto* core : {used.get(), fresh.get()})
                core->setHoldTime(10.0f);
        // A compressor pulled down; an expander closed, then opening with
        // its hold pending.
        for (int k = 0; k < 441; ++k)
        {
            // For the expander, 400 quiet samples close it and the last 41 loud ones open it. The
            // compressor sees only full scale.
            float x = expander && k < 400 ? 0.001f : 1.0f;
            used->processMono(x);
        }
        ASSERT_LT(used->gain(), 0.99f);
        // Only the expander has a hold time, so only it can leave a count pending.
        ASSERT_EQ(used->holdCounter() > 0, expander);
        used->reset();
        for (int k = 0; k < 2000; ++k)
        {
            // The input steps from quiet to full scale at sample 1000, so both glide directions
            // are compared exactly against a new core.
            float a = k < 1000 ? 0.01f : 1.0f;
            float b = a;
            ASSERT_EQ(used->processMono(a), fresh->processMono(b)) << k;
            ASSERT_EQ(a, b) << k;
        }
    }
}

} // namespace
