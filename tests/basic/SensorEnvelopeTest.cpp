// The level sensor and the envelope follower.
#include "modules/basic/EnvelopeFollower.h"
#include "modules/basic/Sensor.h"
#include "support/ModuleHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace harness;

namespace
{

// ---------------------------------------------------------------- Sensor

TEST(Sensor, ConstantInputFillsTheWindow)
{
    // A fresh sensor starts from an empty window, so until the window is full the missing samples
    // count as silence in the mean.
    auto s = std::make_unique<Sensor>();
    for (int k = 1; k <= 30; ++k)
    {
        const float level = s->process(0.5f);
        // The formula assumes a default window of 10 samples: after k samples of 0.5 the mean
        // square is 0.25·k/10, so the level is 0.5·sqrt(k/10). For example, k=4 gives about 0.316,
        // and from k=10 on the level holds at 0.5.
        const float expected = k < 10 ? 0.5f * std::sqrt(static_cast<float>(k) / 10.0f) : 0.5f;
        EXPECT_NEAR(level, expected, 1e-6f) << k;
    }
}

TEST(Sensor, SilenceReadsTheGuardLevel)
{
    // Pure silence reads a floor of 1e-10 rather than zero, on every one of the 20 samples.
    auto s = std::make_unique<Sensor>();
    for (int k = 0; k < 20; ++k)
        EXPECT_FLOAT_EQ(s->process(0.0f), 1e-10f);
}

TEST(Sensor, WindowLengthIsClampedAndAnUnchangedOneCostsNothing)
{
    struct Case
    {
        int32_t asked, window;
    };
    // Zero and negative lengths clamp to one sample, anything above 44100 clamps to 44100, and
    // lengths within range are kept as asked.
    for (const Case c : {Case{0, 1}, Case{-5, 1}, Case{100000, 44100}, Case{44100, 44100}, Case{441, 441}})
    {
        auto s = std::make_unique<Sensor>();
        s->setWindowLength(c.asked);
        EXPECT_EQ(s->getWindowLength(), c.window) << c.asked;
    }
    auto s = std::make_unique<Sensor>();
    s->process(0.5f);
    s->process(0.5f);
    const float sum = s->getRunningSum();
    // 10 is the length a fresh sensor already has, so this call must leave the sum and the
    // position of 2 from the two samples untouched.
    s->setWindowLength(10);
    EXPECT_EQ(s->getRunningSum(), sum);
    EXPECT_EQ(s->getPosition(), 2);
    s->setWindowLength(20); // a new window starts from silence
    EXPECT_EQ(s->getRunningSum(), 0.0f);
    EXPECT_EQ(s->getPosition(), 0);
    // After the reset a silent sample reads the floor, so nothing of the earlier 0.5 samples
    // remains in the new window.
    EXPECT_FLOAT_EQ(s->process(0.0f), 1e-10f);
}

TEST(Sensor, WindowOfOneFollowsTheLatestMagnitude)
{
    auto s = std::make_unique<Sensor>();
    // With a one-sample window the level is the magnitude of the latest sample, and 0.0 reads the
    // 1e-10 floor, which lies within the tolerance.
    s->setWindowLength(1);
    for (float x : {0.25f, 1.0f, 0.125f, 0.0f, 3.0f})
        EXPECT_NEAR(s->process(x), x, 1e-6f) << x;
}

// The meter feeds whole blocks (processMeans): per sample, the same mean
// square as one sample at a time, across the ring's wrap and the one-sample
// window's shortcut, for blocks shorter and longer than the window.
TEST(Sensor, BlocksGiveWhatSamplesGive)
{
    std::vector<float> x(300);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.1f + 0.9f * static_cast<float>((i * 37) % 17) / 16.0f;
    // Windows from 1 to 100 against blocks from 1 to 65 give blocks both shorter and longer than
    // the window, and block sizes that split the 300 samples unevenly.
    for (const int32_t window : {1, 3, 10, 33, 100})
        for (const int block : {1, 7, 32, 64, 65})
        {
            Sensor bySample, byBlock;
            bySample.setWindowLength(window);
            byBlock.setWindowLength(window);
            std::vector<float> means(x.size());
            for (size_t at = 0; at < x.size(); at += static_cast<size_t>(block))
            {
                // The last block is cut to what remains: a block of 64 at at=256 gives n=44.
                const int n = std::min(block, static_cast<int>(x.size() - at));
                byBlock.processMeans(x.data() + at, means.data() + at, n);
            }
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_NEAR(Sensor::levelOf(means[i]), bySample.process(x[i]), 1e-5f)
                    << "window " << window << " block " << block << " sample " << i;
            // Both ways must also leave the ring at the same position, so that the next samples
            // enter the same slot.
            EXPECT_EQ(byBlock.getPosition(), bySample.getPosition())
                << "window " << window << " block " << block;
        }
}

// The one-sample window's shortcut for whole blocks gives exactly what the
// running sum gives, also where neighbouring squares are too far apart for
// the shortcut (huge against tiny, silence, values that square to infinity,
// NaN): there the block goes the general way.
TEST(Sensor, OneSampleWindowBlocksMatchTheRunningSumExactly)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<float>> cases = {
        {0.5f, 0.25f, 0.75f, 1.0f, 0.125f, 0.3f, 0.9f, 0.01f},
        {1e-3f, 1e4f, 1e-3f, 1e4f, 0.0f, -1e-20f, 1e-30f, 2.0f},
        {1e15f, 1e19f, 1e25f, 3.0f, 1e-25f, 1e-38f, 1e-44f, 0.5f},
        {1.0f, inf, 1.0f, 0.5f, nan, 0.5f, 0.25f, 0.125f},
    };
    for (size_t c = 0; c < cases.size(); ++c)
        for (const int block : {3, 4, 8, 32})
        {
            std::vector<float> x;
            // Each case is repeated eight times, giving 64 samples, so blocks of 3 start at
            // shifting offsets within a case and the final block holds a single sample.
            for (int r = 0; r < 8; ++r)
                x.insert(x.end(), cases[c].begin(), cases[c].end());
            Sensor bySample, byBlock;
            bySample.setWindowLength(1);
            byBlock.setWindowLength(1);
            std::vector<float> means(x.size());
            for (size_t at = 0; at < x.size(); at += static_cast<size_t>(block))
                byBlock.processMeans(x.data() + at, means.data() + at,
                                     std::min(block, static_cast<int>(x.size() - at)));
            for (size_t i = 0; i < x.size(); ++i)
            {
                const float expected = bySample.process(x[i]);
                const float got = Sensor::levelOf(means[i]);
                // This is exact equality, not a tolerance; a NaN is accepted only against a NaN,
                // since a NaN never compares equal.
                ASSERT_TRUE(got == expected || (std::isnan(got) && std::isnan(expected)))
                    << "case " << c << " block " << block << " sample " << i << ": " << got << " vs "
                    << expected;
            }
            // The running sum left behind must match as well, so the next call starts from the
            // same state either way.
            const float sumBlock = byBlock.getRunningSum(), sumSample = bySample.getRunningSum();
            EXPECT_TRUE(sumBlock == sumSample || (std::isnan(sumBlock) && std::isnan(sumSample)))
                << "case " << c << " block " << block;
        }
}

// What a meter takes of a block (its largest or smallest mean and its last)
// is what the block's means hold, exactly, for every window and for blocks
// that take the one-sample window's shortcut and blocks that cannot.
TEST(Sensor, BlockExtremesAreThoseOfTheMeans)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::vector<float>> cases = {
        {0.5f, 0.25f, 0.75f, 1.0f, 0.125f, 0.3f, 0.9f, 0.01f},
        {1e-3f, 1e4f, 1e-3f, 1e4f, 0.0f, 1e-30f, 2.0f, 0.5f},
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {1.0f, inf, 1.0f, 0.5f, 0.25f, 0.5f, 0.25f, 0.125f},
    };
    for (size_t c = 0; c < cases.size(); ++c)
        for (const int32_t window : {1, 3})
            for (const int block : {1, 5, 8, 13, 32})
                for (const bool largest : {true, false})
                {
                    std::vector<float> x;
                    for (int r = 0; r < 8; ++r)
                        x.insert(x.end(), cases[c].begin(), cases[c].end());
                    Sensor byMeans, byExtremes;
                    byMeans.setWindowLength(window);
                    byExtremes.setWindowLength(window);
                    for (size_t at = 0; at < x.size(); at += static_cast<size_t>(block))
                    {
                        const int n = std::min(block, static_cast<int>(x.size() - at));
                        std::vector<float> means(static_cast<size_t>(n));
                        byMeans.processMeans(x.data() + at, means.data(), n);
                        const float want = largest ? *std::max_element(means.begin(), means.end())
                                                   : *std::min_element(means.begin(), means.end());
                        // Both outputs start at -1, which no mean square in these cases takes, so
                        // an output left unwritten fails the checks below.
                        float extreme = -1.0f, last = -1.0f;
                        byExtremes.processExtremes(x.data() + at, n, largest, extreme, last);
                        const auto same = [](float a, float b)
                        { return a == b || (std::isnan(a) && std::isnan(b)); };
                        // When the wanted extreme is NaN any result passes (an infinity entering
                        // and leaving the sum can give one); otherwise the extreme must equal it
                        // exactly.
                        ASSERT_TRUE(same(extreme, want) || std::isnan(want))
                            << "case " << c << " window " << window << " block " << block << " at " << at;
                        // The last output must be the block's final mean, whichever extreme was
                        // asked for.
                        ASSERT_TRUE(same(last, means.back()))
                            << "case " << c << " window " << window << " block " << block << " at " << at;
                    }
                }
}

// Raw samples measured in one pass read what their magnitudes (kept at most
// the ceiling, a NaN or an infinity as silence) read through processExtremes,
// for blocks that take the one-sample window's shortcut and blocks that do not.
TEST(Sensor, SampleExtremesAreThoseOfTheMagnitudes)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A ceiling of 1e18 is below 3e20 and 4e19 in the third case, so the clamp is exercised.
    constexpr float kCeiling = 1e18f;
    const std::vector<std::vector<float>> cases = {
        {0.5f, -0.25f, 0.75f, -1.0f, 0.125f, -0.3f, 0.9f, -0.01f},
        {-1e-3f, 1e4f, 1e-3f, -1e4f, -0.0f, 1e-30f, -2.0f, 0.5f},
        {1.0f, -inf, 1.0f, nan, 0.25f, 3e20f, -4e19f, 0.125f},
        {0.0f, -0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (size_t c = 0; c < cases.size(); ++c)
        for (const int32_t window : {1, 3})
            for (const int block : {1, 5, 8, 13, 32})
                for (const bool largest : {true, false})
                {
                    std::vector<float> x;
                    for (int r = 0; r < 8; ++r)
                        x.insert(x.end(), cases[c].begin(), cases[c].end());
                    Sensor byMagnitudes, bySamples;
                    byMagnitudes.setWindowLength(window);
                    bySamples.setWindowLength(window);
                    for (size_t at = 0; at < x.size(); at += static_cast<size_t>(block))
                    {
                        const int n = std::min(block, static_cast<int>(x.size() - at));
                        std::vector<float> magnitudes(static_cast<size_t>(n));
                        for (size_t i = 0; i < magnitudes.size(); ++i)
                        {
                            const float a = std::fabs(x[at + i]);
                            // These are the magnitudes the raw samples must be measured as. For
                            // example, 3e20 becomes 1e18, -inf and NaN become 0, and -0.0 becomes
                            // 0.
                            magnitudes[i] = std::isfinite(a) ? std::min(a, kCeiling) : 0.0f;
                        }
                        float want = -1.0f, wantLast = -1.0f, extreme = -1.0f, last = -1.0f;
                        byMagnitudes.processExtremes(magnitudes.data(), n, largest, want, wantLast);
                        // The raw signed samples and the ceiling go in here, and the results must
                        // equal the prepared magnitudes' results exactly; all of those magnitudes
                        // are finite.
                        bySamples.processSampleExtremes(x.data() + at, n, kCeiling, largest, extreme, last);
                        ASSERT_EQ(extreme, want)
                            << "case " << c << " window " << window << " block " << block << " at " << at;
                        ASSERT_EQ(last, wantLast)
                            << "case " << c << " window " << window << " block " << block << " at " << at;
                    }
                }
}

TEST(Sensor, RoundOffBelowZeroReadsZeroNotNaN)
{
    auto s = std::make_unique<Sensor>();
    s->setWindowLength(2);
    s->process(1e4f);                     // 1e8 in the sum
    s->process(2.0f);                     // 4 lost against 1e8
    s->process(0.0f);                     // 1e8 leaves: about 0
    const float level = s->process(0.0f); // 4 leaves: the sum would be -4
    // The sum is held at zero instead of going negative, so the level reads the floor and not the
    // NaN that a square root of a negative sum would give.
    EXPECT_EQ(s->getRunningSum(), 0.0f);
    EXPECT_FLOAT_EQ(level, 1e-10f);
}

TEST(Sensor, QuietSignalAfterALoudOneIsStillMeasured)
{
    // 80 dB between the two: a single-precision running sum loses the quiet
    // samples against the loud one and never gets them back.
    for (int window : {1, 2, 10})
    {
        auto s = std::make_unique<Sensor>();
        s->setWindowLength(window);
        // The whole window is first filled with full-scale samples.
        for (int i = 0; i < window; ++i)
            s->process(1.0f);
        float level = 0.0f;
        // Four window lengths of quiet samples leave none of the loud ones in the window, so the
        // level must come back to 1e-4 within 1e-6.
        for (int i = 0; i < 4 * window; ++i)
            level = s->process(1e-4f);
        EXPECT_NEAR(level, 1e-4f, 1e-6f) << "window " << window;
    }
}

TEST(Sensor, ClearKeepsTheWindow)
{
    // clear must empty the sum and the position but keep the window length of 5.
    auto s = std::make_unique<Sensor>();
    s->setWindowLength(5);
    s->process(1.0f);
    s->clear();
    EXPECT_EQ(s->getWindowLength(), 5);
    EXPECT_EQ(s->getRunningSum(), 0.0f);
    EXPECT_EQ(s->getPosition(), 0);
}

// ---------------------------------------------------------------- EnvFollower

struct Follower
{
    ModuleHarness h;
    ADspModule* m;
    Capture* out;
    // h is declared before m, so it is built first and create can use it; the input is fed before
    // the output is captured.
    Follower(std::vector<float> in, unsigned rate = kRate) : h(rate), m(h.create(moduletype::kEnvFollower))
    {
        h.feedMono(m->getMonoInput(0), std::move(in));
        out = h.captureMono(m->getMonoOutput(0));
    }
};

TEST(EnvFollower, AttackReachesOneMinusOneOverEInItsTime)
{
    for (unsigned rate : {44100u, 22050u})
    {
        // Each rate gets its own follower, so a coefficient derived from the wrong rate would fail
        // at one of the two.
        Follower f(constant(2048, 1.0f), rate);
        f.h.runSamples(2048);
        const size_t n = rate / 100; // 10 ms
        EXPECT_NEAR(f.out->left[n - 1], 1.0f - std::exp(-1.0f), 2e-3f) << rate;
        // This is the one-pole attack coefficient for a 10 ms time constant. At 44100 it is
        // exp(-1/441), about 0.99773. After k unit samples the output is 1-c^k, so index n-1, the
        // n-th sample, sits near 1-1/e, about 0.632.
        const float c = std::exp(-1000.0f / (10.0f * static_cast<float>(rate)));
        EXPECT_NEAR(f.out->left[0], 1.0f - c, 1e-6f);
        EXPECT_NEAR(f.out->left[1], 1.0f - c * c, 1e-6f);
    }
}

TEST(EnvFollower, ReleaseDecaysWithItsOwnCoefficient)
{
    // One second of full level lets the envelope settle before the 256 zeros test the release.
    std::vector<float> in = constant(44100, 1.0f);
    in.resize(44100 + 256, 0.0f);
    Follower f(in);
    f.h.runSamples(in.size());
    // The release time constant is 100 ms, giving about 0.999773 at 44100.
    const float c = std::exp(-1000.0f / (100.0f * 44100.0f));
    // During the zeros each output divided by the one before must equal c, so the decay is purely
    // exponential and uses the release coefficient, not the attack one.
    for (size_t i = 44100; i < 44100 + 200; ++i)
        EXPECT_NEAR(f.out->left[i] / f.out->left[i - 1], c, 1e-5f) << i;
}

TEST(EnvFollower, FollowsMagnitudeAndScalesByGain)
{
    struct Case
    {
        float in, gain;
    };
    for (const Case c : {Case{-0.5f, 1.0f}, Case{0.5f, 1.0f}, Case{0.5f, 0.0f}, Case{-0.5f, 4.0f}})
    {
        Follower f(constant(128, c.in));
        // Parameter 2 is the gain; widening its range lets the gains 0 and 4 be set.
        f.m->getParams()[2]->setRange(0.0f, 100.0f); // the knob starts at 0.01
        f.m->getParams()[2]->setValue(c.gain);
        f.h.runBlocks(4);
        const float c1 = std::exp(-1000.0f / (10.0f * 44100.0f));
        // The expected value is gain·|in|·(1-c1^128) at the 128th sample, so the input's sign must
        // not matter.
        EXPECT_NEAR(f.out->left[127], c.gain * 0.5f * (1.0f - std::pow(c1, 128.0f)), 1e-5f)
            << c.in << " " << c.gain;
    }
}

TEST(EnvFollower, ResetSilencesTheEnvelope)
{
    Follower f(constant(256, 1.0f));
    f.h.runBlocks(4);
    f.m->reset();
    f.h.runBlock();
    // With blocks of 32 samples, as the previous test's index 127 after four blocks implies, index
    // 128 is the first output after the reset. The input there is still 1.0, so an envelope
    // restarted from zero repeats the very first output.
    EXPECT_NEAR(f.out->left[128], f.out->left[0], 1e-6f);
}

} // namespace
