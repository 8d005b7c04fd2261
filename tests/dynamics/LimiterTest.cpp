// The lookahead limiter: its delay at every rate and lookahead, the promise
// that nothing leaves it above the threshold, clean passage below the
// threshold, and the release.
#include "modules/advanced/Limiter.h"
#include "DynamicsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using namespace dyntest;

// Pointers to a limiter and to the feeder and captures wired to it by wire(), owned by the
// harness.
struct Rig
{
    LimiterModule* limiter;
    Feeder* in;
    Capture* out;
    Capture* gain;
};

// On the stereo id the audio runs through stereo input 0 and stereo output 0, and "Gain" is mono
// output 0. On the mono id "Out" and "Gain" are mono outputs 0 and 1. `right` is used only on the
// stereo id.
Rig wire(ModuleHarness& h, int id, std::vector<float> left, std::vector<float> right = {})
{
    auto* m = h.create<LimiterModule>(id);
    if (id == moduletype::kLimiterModuleStereo)
        return {m, h.feedStereo(m->getStereoInput(0), std::move(left), std::move(right)),
                h.captureStereo(m->getStereoOutput(0)), h.captureMono(m->getMonoOutput(0))};
    return {m, h.feedMono(m->getMonoInput(0), std::move(left)), h.captureMono(m->getMonoOutput(0)),
            h.captureMono(m->getMonoOutput(1))};
}

// Largest absolute sample from index `from` on; 0 when nothing lies there.
float peakOf(const std::vector<float>& v, size_t from = 0)
{
    float p = 0.0f;
    for (size_t i = from; i < v.size(); ++i)
        p = std::max(p, std::fabs(v[i]));
    return p;
}

// ---------------------------------------------------------------- latency

struct LatencyCase
{
    unsigned rate;
    float lookaheadMs;
    int lookaheadSamples; // truncated, raised to whole 16-sample blocks
};

// At 44100 Hz, 3 ms is 132.3 samples, truncated to 132 and raised to 144 (9 blocks). 0.5 ms is 22
// raised to 32, and 10 ms is 441 raised to 448. At 48000 Hz, 3 ms is exactly 144.
const LatencyCase kLatencyCases[] = {
    {44100, 3, 144}, {44100, 0.5f, 32}, {44100, 10, 448}, {44100, 1, 48},
    {48000, 3, 144}, {48000, 0.5f, 32}, {48000, 10, 480}, {48000, 1, 48},
    {96000, 3, 288}, {96000, 0.5f, 48}, {96000, 10, 960}, {96000, 2.5f, 240},
};

TEST(Limiter, LatencyIsTheLookaheadPlusOneBlock)
{
    for (const LatencyCase& c : kLatencyCases)
    {
        for (int id : {moduletype::kLimiterModuleMono, moduletype::kLimiterModuleStereo})
        {
            SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.lookaheadMs << " ms, id " << id);
            DynamicsHarness h(c.rate);
            Rig rig = wire(h, id, {});
            setParam(rig.limiter, "Lookahead", c.lookaheadMs);
            // The probe itself brings the lookahead up to date.
            EXPECT_EQ(h.probe(rig.in, 0), c.lookaheadSamples + 16);
            // A probe at offset 100 reports where that sample leaves: 100 plus the same delay.
            EXPECT_EQ(h.probe(rig.in, 100), 100 + c.lookaheadSamples + 16);
            // For example 144 / 16 = 9 blocks.
            EXPECT_EQ(rig.limiter->core().lookaheadBlocks(), c.lookaheadSamples / 16);
            // A bypassed limiter keeps reporting its delay.
            rig.limiter->setBypassed(true);
            EXPECT_EQ(h.probe(rig.in, 0), c.lookaheadSamples + 16);
        }
    }
}

TEST(Limiter, SampleRateChangeRetimesTheLimiter)
{
    DynamicsHarness h(44100);
    Rig rig = wire(h, moduletype::kLimiterModuleStereo, {});
    // The default 3 ms lookahead at 44100 Hz gives 144 + 16 = 160.
    ASSERT_EQ(h.probe(rig.in, 0), 160);
    h.effect().setSampleRate(96000);
    // At 96000 Hz, 3 ms is exactly 288 samples.
    EXPECT_EQ(h.probe(rig.in, 0), 288 + 16);
    // Release is recomputed from its 100 ms default at each new rate: 9600 here, then 4800 at
    // 48000 Hz.
    EXPECT_EQ(rig.limiter->core().releaseSamples(), 9600); // 100 ms
    EXPECT_EQ(rig.limiter->core().allocatedRate(), 96000);
    h.effect().setSampleRate(48000);
    EXPECT_EQ(h.probe(rig.in, 0), 160);
    EXPECT_EQ(rig.limiter->core().releaseSamples(), 4800);
    EXPECT_EQ(rig.limiter->core().allocatedRate(), 96000); // a lower rate keeps the rings
}

// ---------------------------------------------------------------- the promise

struct LoudCase
{
    unsigned rate;
    int id;
    float thresholdDb;
    float releaseMs;
    float lookaheadMs;
    double freq;
    bool autoGain;
};

// Short releases (0.5 ms) and frequencies that are not multiples of a block push the gain hardest.
// The stereo cases also carry a second sine on the right.
const LoudCase kLoudCases[] = {
    {44100, moduletype::kLimiterModuleMono, -6, 100, 3, 1000, false},
    {44100, moduletype::kLimiterModuleStereo, -6, 100, 3, 1000, false},
    {44100, moduletype::kLimiterModuleMono, -6, 0.5f, 3, 997, false},
    {44100, moduletype::kLimiterModuleMono, -12, 0.5f, 0.5f, 3001, false},
    {44100, moduletype::kLimiterModuleStereo, -6, 0.5f, 10, 211, false},
    {44100, moduletype::kLimiterModuleMono, -6, 5, 3, 1000, true},
    {48000, moduletype::kLimiterModuleMono, -6, 0.5f, 3, 1000, false},
    {48000, moduletype::kLimiterModuleStereo, -20, 2, 1, 440, false},
    {96000, moduletype::kLimiterModuleMono, -6, 0.5f, 3, 1000, false},
    {96000, moduletype::kLimiterModuleStereo, -3, 0.5f, 0.5f, 5003, true},
};

TEST(Limiter, SteadyLoudSineNeverExceedsTheThreshold)
{
    for (const LoudCase& c : kLoudCases)
    {
        SCOPED_TRACE(::testing::Message()
                     << c.rate << " Hz, id " << c.id << ", " << c.thresholdDb << " dB, release "
                     << c.releaseMs << " ms, lookahead " << c.lookaheadMs << " ms, " << c.freq << " Hz");
        DynamicsHarness h(c.rate);
        // Half a second of signal.
        const size_t length = c.rate / 2;
        const auto signal = sine(c.freq, c.rate, length, 1.0);
        // Right channel at 1.5 times the frequency and 0.8 amplitude; only the stereo id reads it.
        const auto other = sine(c.freq * 1.5, c.rate, length, 0.8);
        Rig rig = wire(h, c.id, signal, other);
        setParam(rig.limiter, "Thresh", c.thresholdDb);
        setParam(rig.limiter, "Release", c.releaseMs);
        setParam(rig.limiter, "Lookahead", c.lookaheadMs);
        setChoice(rig.limiter, "AutoGain", c.autoGain ? 1 : 0);
        h.runSamples(length);
        // Linear threshold: -6 dB gives 10^-0.3, about 0.501.
        const double threshold = std::pow(10.0, static_cast<double>(c.thresholdDb) * 0.05);
        // With AutoGain on, the limited level is raised to full scale, so the bound becomes 1.0.
        const auto ceiling = static_cast<float>(c.autoGain ? 1.0 : threshold);
        // Every captured sample is checked, including the silent start and the attack.
        for (size_t i = 0; i < rig.out->left.size(); ++i)
        {
            ASSERT_LE(std::fabs(rig.out->left[i]), ceiling) << "left sample " << i;
            if (c.id == moduletype::kLimiterModuleStereo)
            {
                ASSERT_LE(std::fabs(rig.out->right[i]), ceiling) << "right sample " << i;
            }
        }
        // It limits by gain, not by flattening everything to nothing.
        EXPECT_GT(peakOf(rig.out->left, length / 2), 0.8f * ceiling);
    }
}

TEST(Limiter, SingleFullScaleSampleAfterSilence)
{
    for (unsigned rate : kRates)
    {
        SCOPED_TRACE(rate);
        DynamicsHarness h(rate);
        // One sample of 1.0 at index 1000, zero elsewhere.
        Rig rig = wire(h, moduletype::kLimiterModuleMono, harness::impulse(4096, 1000, 1.0f));
        setParam(rig.limiter, "Thresh", -6.0f);
        h.runSamples(4096);
        const int delay = rig.limiter->core().lookaheadSamples() + 16;
        const size_t leaves = 1000 + static_cast<size_t>(delay);
        // The gain at the moment the impulse leaves is about 0.5, the -6 dB threshold, so the
        // impulse is met by the gain and not only cut.
        EXPECT_NEAR(rig.gain->left[leaves], 0.5, 0.01);
        EXPECT_NEAR(rig.out->left[leaves], dbToGain(-6), 0.01);
        EXPECT_LE(peakOf(rig.out->left), static_cast<float>(std::pow(10.0, -6.0 * 0.05)));
        // The only index harness::loud reports is the one where the impulse leaves; the gain
        // reduces no neighbour into prominence.
        EXPECT_EQ(harness::loud(rig.out->left), std::vector<size_t>{leaves});
    }
}

TEST(Limiter, AutoGainBringsTheLimitedLevelToFullScale)
{
    struct Case
    {
        int autoGain;
        double peak;
    } cases[] = {{0, 0.5}, {1, 1.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.autoGain);
        DynamicsHarness h;
        Rig rig = wire(h, moduletype::kLimiterModuleMono, sine(1000, 44100, 22050, 1.0));
        setParam(rig.limiter, "Thresh", -6.0f);
        setChoice(rig.limiter, "AutoGain", c.autoGain);
        h.runSamples(22050);
        // Measured from the second quarter-second on. Without AutoGain the peak sits at the
        // threshold (about 0.5); with it, near 1.0.
        EXPECT_NEAR(peakOf(rig.out->left, 11025), c.peak, 0.02);
    }
}

// ---------------------------------------------------------------- below the threshold

TEST(Limiter, QuietSignalsPassDelayedAndUnchanged)
{
    for (unsigned rate : kRates)
    {
        for (int id : {moduletype::kLimiterModuleMono, moduletype::kLimiterModuleStereo})
        {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, id " << id);
            DynamicsHarness h(rate);
            // 0.45 and 0.3 both stay under the -6 dB threshold of about 0.501, so the gain never
            // moves.
            const auto left = sine(441, rate, 4096, 0.45);
            const auto right = sine(1234, rate, 4096, 0.3);
            Rig rig = wire(h, id, left, right);
            setParam(rig.limiter, "Thresh", -6.0f);
            h.runSamples(left.size());
            const size_t delay = static_cast<size_t>(h.probe(rig.in, 0));
            ASSERT_EQ(delay, static_cast<size_t>(rig.limiter->core().lookaheadSamples() + 16));
            // Until the delay has passed, the output is exact zeros.
            for (size_t i = 0; i < delay; ++i)
                ASSERT_EQ(rig.out->left[i], 0.0f) << i;
            for (size_t i = delay; i < left.size(); ++i)
            {
                // Exact equality: below the threshold the samples come out bit for bit, only
                // shifted by the delay.
                ASSERT_EQ(rig.out->left[i], left[i - delay]) << i;
                if (id == moduletype::kLimiterModuleStereo)
                {
                    ASSERT_EQ(rig.out->right[i], right[i - delay]) << i;
                }
                ASSERT_EQ(rig.gain->left[i], 1.0f) << i;
            }
        }
    }
}

TEST(Limiter, BypassedPassesUndelayed)
{
    DynamicsHarness h;
    const auto signal = sine(1000, 44100, 256, 1.0);
    Rig rig = wire(h, moduletype::kLimiterModuleStereo, signal, signal);
    setParam(rig.limiter, "Thresh", -12.0f);
    rig.limiter->setBypassed(true);
    h.runSamples(256);
    // Bypassed output equals the input sample for sample, with no lookahead delay.
    EXPECT_EQ(rig.out->left, signal);
    EXPECT_EQ(rig.out->right, signal);
    // Nothing is written to "Gain" while bypassed, so its capture stays empty.
    EXPECT_TRUE(rig.gain->left.empty());
}

// ---------------------------------------------------------------- release

TEST(Limiter, GainRecoversWithTheReleaseTime)
{
    // After a loud burst the gain closes the distance to 1 by 16 / R every
    // 16 samples, R being the release time in samples.
    struct Case
    {
        unsigned rate;
        float releaseMs;
    } cases[] = {{44100, 50}, {48000, 50}, {96000, 50}, {44100, 10}, {96000, 200}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.releaseMs << " ms");
        DynamicsHarness h(c.rate);
        // One second at 0.1, under the -12 dB threshold of about 0.251, with the first 2048
        // samples at 1.0 to pull the gain down.
        std::vector<float> signal(c.rate, 0.1f);
        std::fill(signal.begin(), signal.begin() + 2048, 1.0f);
        Rig rig = wire(h, moduletype::kLimiterModuleMono, signal);
        setParam(rig.limiter, "Thresh", -12.0f);
        setParam(rig.limiter, "Release", c.releaseMs);
        h.runSamples(signal.size());
        // For example 50 ms at 44100 Hz gives 2205 samples, and 200 ms at 96000 Hz gives 19200.
        const int release = static_cast<int>(static_cast<double>(c.releaseMs) / 1000.0 * c.rate);
        EXPECT_EQ(rig.limiter->core().releaseSamples(), release);
        // Past the burst and every step planned for it.
        const auto& g = rig.gain->left;
        // The burst end, plus twice the lookahead, plus 64 samples (four blocks).
        const size_t start = 2048 + 2 * static_cast<size_t>(rig.limiter->core().lookaheadSamples()) + 64;
        // For 2205 samples: 1 - 16 / 2205, about 0.99274 per block.
        const double factor = 1.0 - 16.0 / release;
        int checked = 0;
        // Steps through whole blocks until the gain is within 5% of 1 or the capture ends.
        for (size_t i = start; i + 16 < g.size() && 1.0 - g[i] > 0.05; i += 16, ++checked)
            ASSERT_NEAR((1.0 - g[i + 16]) / (1.0 - g[i]), factor, 2e-4) << "sample " << i;
        // At least four block steps must have been checked, so the ratio test cannot pass empty.
        EXPECT_GT(checked, 3);
        EXPECT_GT(g.back(), 0.99f);
    }
}

TEST(Limiter, ReleaseIsNeverShorterThanTheLookahead)
{
    DynamicsHarness h;
    Rig rig = wire(h, moduletype::kLimiterModuleMono, {});
    setParam(rig.limiter, "Release", 0.5f);
    setParam(rig.limiter, "Lookahead", 3.0f);
    h.runBlock();
    // 0.5 ms would be 22 samples. It is raised to 132, the truncated 3 ms lookahead (132.3), not
    // the block-rounded 144.
    EXPECT_EQ(rig.limiter->core().releaseSamples(), 132);
}

// A lone transient on either side, at every position of a block: the
// look-ahead sees it, so it leaves reduced by the gain (not cut by the final
// clamp, which alone would keep the ceiling true).
TEST(Limiter, TransientsOnEitherSideAtEveryBlockPositionAreTakenByTheGain)
{
    // 32 positions cover two whole 16-sample blocks, on each channel in turn.
    for (bool onRight : {false, true})
        for (size_t position = 0; position < 32; ++position)
        {
            SCOPED_TRACE(std::string(onRight ? "right" : "left") + " side, position " +
                         std::to_string(position));
            DynamicsHarness h;
            const size_t at = 1024 + position;
            const std::vector<float> silent(2048, 0.0f);
            const std::vector<float> transient = harness::impulse(2048, at, 1.0f);
            Rig rig = wire(h, moduletype::kLimiterModuleStereo, onRight ? silent : transient,
                           onRight ? transient : silent);
            setParam(rig.limiter, "Thresh", -6.0f);
            h.runSamples(2048);
            const size_t leaves = at + static_cast<size_t>(rig.limiter->core().lookaheadSamples() + 16);
            const std::vector<float>& loudSide = onRight ? rig.out->right : rig.out->left;
            const std::vector<float>& quietSide = onRight ? rig.out->left : rig.out->right;
            ASSERT_GT(loudSide.size(), leaves);
            EXPECT_NEAR(rig.gain->left[leaves], 0.5, 0.01);
            // The input is 1.0, so the output sample equals the gain applied to it.
            EXPECT_NEAR(loudSide[leaves], rig.gain->left[leaves], 1e-6);
            EXPECT_EQ(harness::loud(loudSide), std::vector<size_t>{leaves});
            // The silent channel stays silent: the shared gain multiplies zeros.
            EXPECT_TRUE(harness::loud(quietSide).empty());
        }
}

TEST(Limiter, StereoChannelsShareOneGain)
{
    DynamicsHarness h;
    const auto loud = sine(1000, 44100, 8192, 1.0);
    const auto quiet = sine(1000, 44100, 8192, 0.1);
    // Quiet sine on the left, loud one on the right, same frequency.
    Rig rig = wire(h, moduletype::kLimiterModuleStereo, quiet, loud);
    setParam(rig.limiter, "Thresh", -6.0f);
    h.runSamples(8192);
    // 144 + 16 at 44100 Hz with the default 3 ms lookahead.
    const size_t delay = 160;
    for (size_t i = 4096; i < 8192; ++i)
    {
        // Skips samples near zero crossings, where dividing by the input would magnify rounding.
        // The quiet sine crosses at the same points.
        if (std::fabs(loud[i - delay]) < 0.3f)
            continue;
        // Output over the delayed input gives the gain applied to each channel.
        const double gainL = rig.out->left[i] / quiet[i - delay];
        const double gainR = rig.out->right[i] / loud[i - delay];
        ASSERT_NEAR(gainL, gainR, 1e-5) << i;
        // Both channels must match the gain the module reports.
        ASSERT_NEAR(gainR, rig.gain->left[i], 1e-5) << i;
    }
}

} // namespace
