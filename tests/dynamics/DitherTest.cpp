// The 16-bit dither: its noise from a fresh thread's random sequence, the
// rounding to 16 bits, the spectrum of the shaped noise, and the module's
// bypass, probes and sample rate.
#include "modules/advanced/Dither.h"
#include "DynamicsTestSupport.h"
#include "modules/dsp/Fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

namespace
{
using namespace dyntest;

// This is one 16-bit step, the spacing that quantise rounds to.
constexpr double kStep = 1.0 / 32768.0;

// The first numbers every thread draws: state 1, then
// state = state * 214013 + 2531011, number = (state >> 16) & 0x7FFF.
constexpr int kFirstRandoms[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};

// Plain noise for a random number r: r widened by two bits, times 2^-31.
float plainNoise(int r)
{
    return static_cast<float>(r) / 536870912.0f; // 2^29
}

// Runs a job on a thread of its own, whose random sequence starts afresh.
template <class Job> void onFreshThread(Job job)
{
    // Joining before returning ensures the job's assertions have finished and that references it
    // captured are still alive.
    std::thread t(job);
    t.join();
}

struct DitherRig
{
    DitherModule* dither;
    Feeder* in;
    Capture* out;
};

// Builds a dither module, feeds left and right into its stereo input and captures its stereo
// output. The Type choice is selected before any block runs.
DitherRig wire(ModuleHarness& h, std::vector<float> left, std::vector<float> right, int type)
{
    auto* d = h.create<DitherModule>(13);
    DitherRig rig{d, h.feedStereo(d->getStereoInput(0), std::move(left), std::move(right)),
                  h.captureStereo(d->getStereoOutput(0))};
    setChoice(d, "Type", type);
    return rig;
}

// True when v is a whole number of 16-bit steps. Scaling by 2^15 is exact in double, so no
// rounding can hide an off-grid value.
bool onStepGrid(float v)
{
    const double n = static_cast<double>(v) * 32768.0;
    return n == std::floor(n);
}

// ---------------------------------------------------------------- first values

TEST(Dither, PlainNoiseFromAFreshThread)
{
    DynamicsHarness h;
    // 0.25 is 8192 steps, so left sits 0.4 step above the grid. Right sits at -8191.7 steps.
    const float left = 0.25f + 0.4f / 32768.0f;
    const float right = -0.25f + 0.3f / 32768.0f;
    DitherRig rig = wire(h, std::vector<float>(32, left), std::vector<float>(32, right), Dither::kPlain);
    // Running on a fresh thread makes the noise start from the first numbers in kFirstRandoms.
    onFreshThread([&] { h.runBlock(); });
    // Left draws the first number, right the second, and so on.
    const int expectedLeft[] = {8192, 8193, 8194, 8193, 8194};
    const int expectedRight[] = {-8191, -8190, -8191, -8190, -8190};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(rig.out->left[static_cast<size_t>(i)], static_cast<float>(expectedLeft[i] * kStep)) << i;
        EXPECT_EQ(rig.out->right[static_cast<size_t>(i)], static_cast<float>(expectedRight[i] * kStep)) << i;
    }

    onFreshThread(
        []
        {
            // A core built directly draws from the same per-thread sequence, one number per call.
            Dither core(44100.0f, Dither::kPlain);
            for (int r : kFirstRandoms)
                EXPECT_EQ(core.drawNoise(0), plainNoise(r)) << r;
        });
}

TEST(Dither, ShapedNoiseFromAFreshThread)
{
    for (unsigned rate : kRates)
    {
        SCOPED_TRACE(rate);
        onFreshThread(
            [rate]
            {
                const auto fs = static_cast<float>(rate);
                // The core mixes 3.2 times the high-passed noise with 0.2 times the plain noise,
                // as the expectation below spells out.
                Dither core(fs, Dither::kShaped);
                // The shaper the dither describes: a second-order Chebyshev
                // high-pass at 19.5 kHz with 0.1 dB ripple, one per channel.
                IirFilter reference[2] = {IirFilter(kIirChebyshev, kIirHighPass, 2, fs),
                                          IirFilter(kIirChebyshev, kIirHighPass, 2, fs)};
                for (IirFilter& f : reference)
                    f.setFrequency(19500.0f), f.setRipple(-0.1f);
                for (int i = 0; i < 10; ++i)
                {
                    // Draws alternate between channels, so each reference filter sees only its own
                    // channel's numbers.
                    const int channel = i % 2;
                    const float plain = plainNoise(kFirstRandoms[i]);
                    float shaped = plain;
                    // The sample is filtered in place.
                    reference[channel].processSample2(&shaped);
                    EXPECT_EQ(core.drawNoise(channel), 3.2f * shaped + 0.2f * plain) << i;
                }
            });
    }
}

// ---------------------------------------------------------------- 16 bits

TEST(Dither, OffPassesEverySampleBitForBit)
{
    DynamicsHarness h;
    // The inputs include out-of-range values, a tiny normal, a denormal, negative zero and
    // fractions that are not on the 16-bit grid.
    const std::vector<float> left = {0.123456789f, -1.5f, 3.0f, 1e-30f, -0.0f, 0.99999f, 1.0f / 3.0f};
    const std::vector<float> right = {-0.7f, 2.0f, 1e-7f, -1e-38f, 0.5f, 0.25f, -1.0f / 3.0f};
    DitherRig rig = wire(h, left, right, Dither::kOff);
    h.runBlock();
    for (size_t i = 0; i < left.size(); ++i)
    {
        // memcmp compares raw bits, so it catches a -0.0f turned into 0.0f, which == would miss.
        EXPECT_EQ(std::memcmp(&rig.out->left[i], &left[i], sizeof(float)), 0) << i;
        EXPECT_EQ(std::memcmp(&rig.out->right[i], &right[i], sizeof(float)), 0) << i;
    }
}

TEST(Dither, QuantisesARampToSixteenBits)
{
    struct Point
    {
        double v;
        double steps;
    } points[] = {
        {0.0, 0},           {0.49 * kStep, 0}, {0.5 * kStep, 1}, {-0.5 * kStep, -1}, {1.5 * kStep, 2},
        {-1.5 * kStep, -2}, {2.49 * kStep, 2}, {1.0, 32768},     {1.3, 32768},       {-1.0, -32768},
        {-7.0, -32768},     {0.25, 8192},      {-0.75, -24576},
    };
    // quantise is called directly without noise, so its results must be exact.
    Dither core(44100.0f, Dither::kPlain);
    for (const Point& p : points)
        EXPECT_EQ(core.quantise(static_cast<float>(p.v)), static_cast<float>(p.steps * kStep)) << p.v;
    // A fine ramp over more than full scale: the nearest 16-bit value,
    // halves away from zero, clipped.
    for (double v = -1.2; v <= 1.2; v += kStep / 7.3)
    {
        const auto x = static_cast<float>(v);
        // The expected value is worked out from the same float that quantise receives, not from
        // the double v.
        const double expected = std::clamp(std::round(static_cast<double>(x) * 32768.0), -32768.0, 32768.0);
        ASSERT_EQ(core.quantise(x), static_cast<float>(expected * kStep)) << v;
    }
    // NaN quantises to 0.
    EXPECT_EQ(core.quantise(std::nanf("")), 0.0f);
}

TEST(Dither, NormalDitherOnARamp)
{
    DynamicsHarness h;
    std::vector<float> ramp(4096);
    // The ramp reaches exactly 1.0 at index 4095.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(-1.0 + 2.0 * static_cast<double>(i) / 4095.0);
    // The right channel is silent, so it carries the noise alone.
    DitherRig rig = wire(h, ramp, std::vector<float>(ramp.size(), 0.0f), Dither::kPlain);
    h.runSamples(ramp.size());
    for (size_t i = 0; i < ramp.size(); ++i)
    {
        const float out = rig.out->left[i];
        ASSERT_TRUE(onStepGrid(out)) << i;
        // The noise only lifts (0 to 2 steps), rounding moves half a step.
        const double moved = (static_cast<double>(out) - static_cast<double>(ramp[i])) / kStep;
        // The top three steps are skipped, because clipping at full scale caps the lift there.
        if (ramp[i] < 1.0f - 3 * kStep)
        {
            ASSERT_GE(moved, -0.5) << i;
            ASSERT_LE(moved, 2.5) << i;
        }
        // Silence comes out as 0, 1 or 2 steps.
        const double n = static_cast<double>(rig.out->right[i]) / kStep;
        ASSERT_TRUE(n == 0 || n == 1 || n == 2) << i << ": " << n;
    }
    // The top ramp value, plus any lift, clips back to exactly 1.0.
    EXPECT_EQ(rig.out->left.back(), 1.0f); // full scale stays full scale
    // This is the bottom sample's height in steps above -1.
    const double bottom = (static_cast<double>(rig.out->left.front()) + 1.0) / kStep;
    EXPECT_TRUE(bottom == 0 || bottom == 1 || bottom == 2) << bottom;
}

// ---------------------------------------------------------------- the shaped spectrum

// Power per bin of the Hann-windowed blocks of a signal, averaged.
std::vector<double> averageSpectrum(const std::vector<float>& signal, int n)
{
    std::vector<double> window(static_cast<size_t>(n));
    hannWindow(window.data(), n);
    // Subtracting the mean keeps DC from leaking through the window into the lowest bins.
    double mean = 0.0;
    for (float x : signal)
        mean += static_cast<double>(x);
    mean /= static_cast<double>(signal.size());
    // Only bins below n/2 are kept. Power is summed over blocks and not divided, which is harmless
    // because callers compare only ratios.
    std::vector<double> power(static_cast<size_t>(n / 2), 0.0);
    std::vector<double> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
    // Samples past the last whole block are ignored.
    const size_t blocks = signal.size() / static_cast<size_t>(n);
    for (size_t b = 0; b < blocks; ++b)
    {
        for (size_t i = 0; i < static_cast<size_t>(n); ++i)
        {
            re[i] = (static_cast<double>(signal[b * static_cast<size_t>(n) + i]) - mean) * window[i];
            im[i] = 0.0;
        }
        fftForward(re.data(), im.data(), n);
        for (size_t k = 0; k < power.size(); ++k)
            power[k] += re[k] * re[k] + im[k] * im[k];
    }
    return power;
}

// |3.2 H + 0.2|^2 per bin, H the shaper's response (from its impulse response).
std::vector<double> expectedShape(float rate, int n)
{
    IirFilter shaper(kIirChebyshev, kIirHighPass, 2, rate);
    shaper.setFrequency(19500.0f);
    shaper.setRipple(-0.1f);
    std::vector<double> re(static_cast<size_t>(n), 0.0), im(static_cast<size_t>(n), 0.0);
    for (size_t i = 0; i < static_cast<size_t>(n); ++i)
    {
        // Feeding a unit impulse makes x the shaper's impulse response.
        float x = i == 0 ? 1.0f : 0.0f;
        shaper.processSample2(&x);
        // Adding 0.2 at index 0 is the plain part's impulse, so the FFT yields 3.2H + 0.2.
        re[i] = 3.2 * x + (i == 0 ? 0.2 : 0.0);
    }
    fftForward(re.data(), im.data(), n);
    std::vector<double> shape(static_cast<size_t>(n / 2));
    for (size_t k = 0; k < shape.size(); ++k)
        shape[k] = re[k] * re[k] + im[k] * im[k];
    return shape;
}

double bandSum(const std::vector<double>& p, double lowHz, double highHz, double rate, int n)
{
    double sum = 0.0;
    // Bin 0 (DC) is skipped. Bin k sits at k*rate/n Hz, so bin 1 at 44100 Hz with n = 2048 is
    // about 21.5 Hz. Each band is half-open.
    for (size_t k = 1; k < p.size(); ++k)
    {
        const double f = static_cast<double>(k) * rate / n;
        if (f >= lowHz && f < highHz)
            sum += p[k];
    }
    return sum;
}

TEST(Dither, ShapedNoiseSpectrumFollowsTheShaper)
{
    constexpr int kFft = 2048;
    for (unsigned rate : kRates)
    {
        SCOPED_TRACE(rate);
        const double fs = rate;
        Dither core(static_cast<float>(rate), Dither::kShaped);
        // The noise fills 128 blocks of 2048 samples.
        std::vector<float> noise(kFft * 128);
        for (float& x : noise)
            x = core.drawNoise(0);
        const auto measured = averageSpectrum(noise, kFft);
        const auto expected = expectedShape(static_cast<float>(rate), kFft);
        const double nyquist = fs / 2;
        // Dividing each band by its total compares only the shape, not the absolute noise level.
        const double totalMeasured = bandSum(measured, 0, nyquist, fs, kFft);
        const double totalExpected = bandSum(expected, 0, nyquist, fs, kFft);
        const double edges[] = {200, 5000, 10000, 15000, 18000, 19500, 21000, nyquist - 200};
        for (size_t b = 0; b + 1 < std::size(edges); ++b)
        {
            const double m = bandSum(measured, edges[b], edges[b + 1], fs, kFft) / totalMeasured;
            const double e = bandSum(expected, edges[b], edges[b + 1], fs, kFft) / totalExpected;
            // Each band's share must match the expected share within ±0.5 dB.
            EXPECT_NEAR(10.0 * std::log10(m / e), 0.0, 0.5) << edges[b] << " to " << edges[b + 1] << " Hz";
        }
        // Most of the energy sits above 19.5 kHz, and the audible band gets
        // only the plain part's 0.2 (about -14 dB against plain noise).
        const double perHzLow = bandSum(measured, 200, 5000, fs, kFft) / 4800.0;
        const double perHzTop = bandSum(measured, 20000, nyquist, fs, kFft) / (nyquist - 20000);
        // The top band must carry at least 100 times the power per Hz of the 200 to 5000 Hz band.
        EXPECT_GT(10.0 * std::log10(perHzTop / perHzLow), 20.0);
        EXPECT_GT(bandSum(measured, 15000, nyquist, fs, kFft) / totalMeasured, 0.85);
    }
}

TEST(Dither, ShapedOutputTiltsUpwardsAgainstPlainOutput)
{
    // The same tilt survives the rounding to 16 bits.
    auto tiltOf = [](int type)
    {
        DynamicsHarness h;
        // The input is silent, so what comes out is dither noise after rounding to 16 bits.
        DitherRig rig = wire(h, std::vector<float>(65536, 0.0f), std::vector<float>(65536, 0.0f), type);
        h.runSamples(65536);
        const auto p = averageSpectrum(rig.out->left, 2048);
        // The bands are 2050 Hz and 4800 Hz wide, so both sides of the ratio are in power per Hz.
        return (bandSum(p, 20000, 22050, 44100, 2048) / 2050.0) /
               (bandSum(p, 200, 5000, 44100, 2048) / 4800.0);
    };
    const double plain = tiltOf(Dither::kPlain);
    const double shaped = tiltOf(Dither::kShaped);
    // Plain dither must be flat within 1.5 dB between the two bands.
    EXPECT_NEAR(10.0 * std::log10(plain), 0.0, 1.5); // flat
    EXPECT_GT(10.0 * std::log10(shaped / plain), 10.0);
}

// ---------------------------------------------------------------- module

TEST(Dither, SampleRateChangeRedesignsTheShapers)
{
    struct Case
    {
        unsigned createdAt, runAt;
    } cases[] = {{44100, 48000}, {44100, 96000}, {96000, 44100}, {48000, 48000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.createdAt << " -> " << c.runAt);
        DynamicsHarness h(c.createdAt);
        // No block runs here, so setSampleRate alone must update the core and both shapers.
        auto* d = h.create<DitherModule>(13);
        h.effect().setSampleRate(c.runAt);
        EXPECT_EQ(d->core().sampleRate(), static_cast<float>(c.runAt));
        EXPECT_EQ(d->core().shaper(0).sampleRate(), static_cast<float>(c.runAt));
        EXPECT_EQ(d->core().shaper(1).sampleRate(), static_cast<float>(c.runAt));
        // The shaper's corner stays at 19500 Hz whatever the rate.
        EXPECT_EQ(d->core().shaper(0).corner1(), 19500.0f);
    }
}

TEST(Dither, BypassAndProbesPassLatencyOn)
{
    for (int type : {Dither::kOff, Dither::kPlain, Dither::kShaped})
    {
        SCOPED_TRACE(type);
        DynamicsHarness h;
        // The signal sits 0.2 step off the grid, so any active dither type would change it.
        const std::vector<float> signal(32, 0.3f + 0.2f * kStep);
        DitherRig rig = wire(h, signal, signal, type);
        EXPECT_EQ(h.probe(rig.in, 19), 19);
        rig.dither->setBypassed(true);
        h.runBlock();
        // Every Type, Off included, passes the input bit for bit while bypassed.
        EXPECT_EQ(rig.out->left, signal);
        // The probe through "In" still reports 19 after bypass, just as it did before.
        EXPECT_EQ(h.probe(rig.in, 19), 19);
    }
}

} // namespace
