// What the DSP routines cost: an FFT of each analyser size, the analyser's
// whole chain at 8192, one 32-sample block through each IIR routine the filter
// modules use, a redesign (a modulated "Freq"), and a block of oscillator reads.
#include "modules/dsp/Fft.h"
#include "modules/dsp/IirFilter.h"
#include "modules/dsp/WaveTable.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Samples per block for the IIR and oscillator benchmarks, so each iteration times one block of
// 32.
constexpr int kBlock = 32;

std::vector<double> testSignal(int n)
{
    std::vector<double> v(n);
    // A slow sine plus a quarter-amplitude faster one gives a fixed signal with more than one
    // frequency, the same on every run; for example, i = 0 gives 0.
    for (int i = 0; i < n; ++i)
        v[i] = std::sin(i * 0.013) + 0.25 * std::sin(i * 0.41);
    return v;
}

void BM_FftForward(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> input = testSignal(n);
    std::vector<double> re(n), im(n);
    for (auto _ : state)
    {
        // Each pass starts from the same signal and a zeroed imaginary part, so every timed
        // transform sees identical input.
        re = input;
        std::fill(im.begin(), im.end(), 0.0);
        fftForward(re.data(), im.data(), n);
        benchmark::DoNotOptimize(re.data());
    }
}
// Multiplier 4 from 32 to 8192 gives the sizes 32, 128, 512, 2048 and 8192.
BENCHMARK(BM_FftForward)->RangeMultiplier(4)->Range(32, 8192);

// The spectrum analyser's work per block: window, transform, magnitudes, scaling.
void BM_AnalyserChain(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> input = testSignal(n);
    // The window has n + 2 points and the loop below reads only w[1] to w[n], leaving out both end
    // points.
    std::vector<double> w(n + 2), re(n), im(n);
    std::vector<float> mag(n);
    for (auto _ : state)
    {
        // The window is rebuilt inside the loop so that its cost is part of the chain's time.
        hannWindow(w.data(), n + 2);
        for (int t = 0; t < n; ++t)
            re[t] = input[t] * w[t + 1];
        std::fill(im.begin(), im.end(), 0.0);
        fftForward(re.data(), im.data(), n);
        benchmark::DoNotOptimize(fftMagnitudes(re.data(), im.data(), n, mag.data()));
        fftScale(mag.data(), n);
    }
}
BENCHMARK(BM_AnalyserChain)->Arg(8192);

// One block through the routine of a design with range(0) poles.
void BM_IirMonoBlock(benchmark::State& state)
{
    const int poles = static_cast<int>(state.range(0));
    // For 4, the filter is a band-pass built with 2 as its order argument; for 1 and 2, a low-pass
    // takes the pole count as its order.
    IirFilter f(kIirChebyshev, poles == 4 ? kIirBandPass : kIirLowPass, poles == 4 ? 2 : poles, 44100.0f);
    f.setRipple(-0.5f);
    f.setFrequencies(1000.0f, 2000.0f);
    std::vector<float> block(kBlock);
    const std::vector<double> input = testSignal(kBlock);
    for (auto _ : state)
    {
        // The block is refilled each pass so the routine always filters the same samples, never
        // its own previous output.
        for (int i = 0; i < kBlock; ++i)
            block[i] = static_cast<float>(input[i]);
        // Any value other than 1 or 2 (here only 4) takes the four-pole routine.
        if (poles == 1)
            f.processMono1(block.data(), kBlock);
        else if (poles == 2)
            f.processMono2(block.data(), kBlock);
        else
            f.processMono4(block.data(), kBlock);
        benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(BM_IirMonoBlock)->Arg(1)->Arg(2)->Arg(4);

void BM_IirStereoBlock(benchmark::State& state)
{
    const int poles = static_cast<int>(state.range(0));
    IirFilter f(kIirChebyshev, poles == 4 ? kIirBandStop : kIirHighPass, poles == 4 ? 2 : poles, 44100.0f);
    f.setRipple(-0.5f);
    f.setFrequencies(1000.0f, 2000.0f);
    std::vector<float> l(kBlock), r(kBlock);
    const std::vector<double> input = testSignal(kBlock);
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
            l[i] = r[i] = static_cast<float>(input[i]);
        // Only 2 and 4 are registered; anything but 2 runs the four-pole stereo routine.
        if (poles == 2)
            f.processStereo2(l.data(), r.data(), kBlock);
        else
            f.processStereo4(l.data(), r.data(), kBlock);
        benchmark::DoNotOptimize(l.data());
    }
}
BENCHMARK(BM_IirStereoBlock)->Arg(2)->Arg(4);

// A modulated corner redesigns once per block.
void BM_IirRedesign(benchmark::State& state)
{
    IirFilter f(kIirChebyshev, kIirBandPass, 2, 44100.0f);
    f.setRipple(-0.5f);
    float lo = 500.0f;
    for (auto _ : state)
    {
        // lo climbs by 1 Hz and wraps to 500 once it passes 900 (901 becomes 500), so each
        // iteration designs a new band that is always 1000 Hz wide.
        lo = lo > 900.0f ? 500.0f : lo + 1.0f;
        f.setFrequencies(lo, lo + 1000.0f);
        // Reading a coefficient keeps the redesign from being optimised away.
        benchmark::DoNotOptimize(f.xCoeff(0));
    }
}
BENCHMARK(BM_IirRedesign);

void BM_WaveTable2Block(benchmark::State& state)
{
    ModWaveTable2 osc(kOffsetFromOne, kWaveSine, 1.0f, 44100.0f, 2.0f, 1.0f);
    osc.setPeriod(4410.0f);
    std::vector<float> block(kBlock);
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            // The phase is advanced before each read, so the first value comes one step in.
            osc.advance();
            block[i] = osc.value();
        }
        benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(BM_WaveTable2Block);
} // namespace
