// Shared pieces of the analysis and filter module tests: registration,
// sine signals, the measured amplitude of a tone, and reference responses
// worked out from the textbook formulas (not from the code under test).
#pragma once

#include "engine/DspModuleFactory.h"
#include "modules/ModuleLibraries.h"
#include "support/ModuleHarness.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace analysistest
{

using harness::Capture;
using harness::Feeder;
using harness::ModuleHarness;

inline void registerModules()
{
    registerAllModules();
}

inline std::vector<float> sine(double freq, double rate, size_t length, double amplitude = 1.0,
                               double phase = 0.0)
{
    std::vector<float> v(length);
    for (size_t i = 0; i < length; ++i)
        v[i] = static_cast<float>(
            amplitude * std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(i) / rate + phase));
    return v;
}

// The amplitude of the tone at freq in samples [start, start + count) (a
// projection onto the tone; exact for whole numbers of cycles).
inline double amplitudeAt(const std::vector<float>& v, size_t start, size_t count, double freq, double rate)
{
    std::complex<double> sum{};
    for (size_t i = 0; i < count; ++i)
    {
        const double w = 2.0 * std::numbers::pi * freq * static_cast<double>(i + start) / rate;
        sum += static_cast<double>(v[start + i]) * std::complex<double>(std::cos(w), -std::sin(w));
    }
    return 2.0 * std::abs(sum) / static_cast<double>(count);
}

// Chebyshev polynomial of the first kind.
inline double chebyshevT(int n, double x)
{
    double t0 = 1.0, t1 = x;
    if (n == 0)
        return t0;
    for (int k = 1; k < n; ++k)
    {
        const double t2 = 2.0 * x * t1 - t0;
        t0 = t1;
        t1 = t2;
    }
    return t1;
}

// |H| of an analogue Chebyshev type I low-pass prototype of order n with a
// pass-band ripple of rippleDb (positive) at normalised frequency x.
inline double chebyshevPrototype(int n, double rippleDb, double x)
{
    const double eps2 = std::pow(10.0, rippleDb / 10.0) - 1.0;
    const double t = chebyshevT(n, x);
    return 1.0 / std::sqrt(1.0 + eps2 * t * t);
}

// The bilinear transform's analogue frequency of f (the 2 tan(pi f / fs) warp).
inline double warped(double f, double rate)
{
    return 2.0 * std::tan(std::numbers::pi * f / rate);
}

enum class Band
{
    LowPass,
    HighPass,
    BandPass,
    BandStop
};

// The magnitude response of a digital Chebyshev filter made from the
// prototype by the band transform and the bilinear transform, normalised
// to 1 at DC (low pass), at the Nyquist frequency (high pass), at the
// arithmetic mean of the corners (band pass) or at DC and Nyquist (band stop).
inline double chebyshevResponse(Band band, int order, double rippleDb, double f1, double f2, double f,
                                double rate)
{
    const double w = warped(f, rate);
    const double w1 = warped(f1, rate);
    const double w2 = warped(f2, rate);
    auto proto = [&](double x) { return chebyshevPrototype(order, rippleDb, x); };
    switch (band)
    {
    case Band::LowPass:
        return proto(w / w1) / proto(0.0);
    case Band::HighPass:
        return proto(w1 / w) / proto(0.0);
    case Band::BandPass:
    {
        const double w0sq = w1 * w2;
        const double bw = w2 - w1;
        auto x = [&](double om) { return (om * om - w0sq) / (om * bw); };
        return proto(x(w)) / proto(x(warped(0.5 * (f1 + f2), rate)));
    }
    case Band::BandStop:
    {
        const double w0sq = w1 * w2;
        const double bw = w2 - w1;
        return proto(w * bw / (w0sq - w * w)) / proto(0.0);
    }
    }
    return 0.0;
}

// Runs a tone of freq through a module (feeder -> input, output -> capture)
// long enough to settle, and measures the output's amplitude over one
// second. The module's input and output are found by the caller.
inline double measureTone(ModuleHarness& h, Feeder* feeder, Capture* capture, double freq,
                          double settleSeconds = 1.0)
{
    const double rate = h.sampleRate();
    const auto settle = static_cast<size_t>(settleSeconds * rate);
    const auto measure = static_cast<size_t>(rate);
    feeder->setSignal(sine(freq, rate, settle + measure));
    capture->clear();
    h.runSamples(settle + measure);
    return amplitudeAt(capture->left, settle, measure, freq, rate);
}

inline double toDb(double amplitude)
{
    return 20.0 * std::log10(amplitude);
}

} // namespace analysistest
