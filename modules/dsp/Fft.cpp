// Radix-2 FFT, window, magnitudes and scaling for the spectrum analyser and the FFT module.
#include "modules/dsp/Fft.h"

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace
{
// Largest stage size whose twiddle factors come from the constant table;
// larger stages rotate the previous factor instead of calling cos/sin per butterfly.
constexpr int kTwiddleTableStage = 1024;
// 2 pi as the rotation of the large stages has always written it. Its shortness
// costs at most ~4e-9 rad at k = N/2, far below what the analyser can show.
constexpr double kShortTwoPi = 6.2831853;

// cos and -sin of 2 pi j / 1024 for j = 0 .. 511; a stage of size N reads entry k * 1024 / N.
struct TwiddleTable
{
    std::array<double, kTwiddleTableStage / 2> re{};
    std::array<double, kTwiddleTableStage / 2> im{};
};

TwiddleTable makeTwiddleTable()
{
    TwiddleTable t;
    constexpr int quarter = kTwiddleTableStage / 4;
    for (int j = 0; j < kTwiddleTableStage / 2; ++j)
    {
        const double angle = 2.0 * std::numbers::pi * j / kTwiddleTableStage;
        t.re[j] = std::cos(angle);
        t.im[j] = -std::sin(angle);
    }
    // The quarter turn is exactly (0, -1) and the start exactly (1, 0), as
    // literal constants would give, so N = 4 butterflies are exact.
    t.re[0] = 1.0;
    t.im[0] = 0.0;
    t.re[quarter] = 0.0;
    t.im[quarter] = -1.0;
    return t;
}

// Built before main() runs, so the audio thread never meets a first-use guard.
const TwiddleTable gTwiddles = makeTwiddleTable();

bool isFftSize(int n)
{
    return n >= 2 && (n & (n - 1)) == 0;
}

// Stage (and bit) count: the natural logarithms are rounded to single precision,
// divided in double and rounded half up, which is exactly log2 n for our sizes.
int stageCount(int n)
{
    const double lnN = static_cast<float>(std::log(static_cast<double>(n)));
    const double ln2 = static_cast<float>(std::log(2.0));
    return static_cast<int>(lnN / ln2 + 0.5);
}

std::uint32_t reverseBits(std::uint32_t i, int bits)
{
    std::uint32_t r = 0;
    for (int b = 0; b < bits; ++b)
    {
        r = (r << 1) | (i & 1u);
        i >>= 1;
    }
    return r;
}
} // namespace

void fftTwiddleTable(double& wr, double& wi, std::uint32_t k, int N)
{
    if (N == 2)
    {
        wr = 1.0;
        wi = 0.0;
        return;
    }
    if (N < 4 || N > kTwiddleTableStage || (N & (N - 1)) != 0 || k >= static_cast<std::uint32_t>(N / 2))
        return;
    const std::uint32_t j = k * static_cast<std::uint32_t>(kTwiddleTableStage / N);
    wr = gTwiddles.re[j];
    wi = gTwiddles.im[j];
}

void fftTwiddleStep(double& wr, double& wi, int k, int N, int start)
{
    if (k < 1)
    {
        wr = 1.0;
        wi = 0.0;
        return;
    }
    const double c = std::cos(kShortTwoPi / N);
    const double s = -std::sin(kShortTwoPi / N);
    for (int step = start; step < k; ++step)
    {
        const double r = wr * c - wi * s;
        const double i = wi * c + wr * s;
        wr = r;
        wi = i;
    }
}

void fftBitReverse(double* re, double* im, int n)
{
    if (!isFftSize(n))
        return;
    // Swapping each pair once gives the same permutation as copying through
    // temporary arrays, without allocating (the FFT module runs on the audio thread).
    const int bits = stageCount(n);
    for (int i = 0; i < n; ++i)
    {
        const auto r = static_cast<int>(reverseBits(static_cast<std::uint32_t>(i), bits));
        if (r > i)
        {
            std::swap(re[i], re[r]);
            std::swap(im[i], im[r]);
        }
    }
}

void fftForward(double* re, double* im, int n)
{
    if (!isFftSize(n))
        return;
    fftBitReverse(re, im, n);
    const int stages = stageCount(n);
    int half = 1;
    int N = 2;
    for (int stage = 0; stage < stages; ++stage)
    {
        // Rotation of one step for the large stages: the same factors that
        // fftTwiddleStep gives, with its cos and sin taken once per stage.
        const double c = std::cos(kShortTwoPi / N);
        const double s = -std::sin(kShortTwoPi / N);
        for (int g = 0; g < n; g += 2 * half)
        {
            double wr = 1.0;
            double wi = 0.0;
            for (int j = 0; j < half; ++j)
            {
                if (N <= kTwiddleTableStage)
                {
                    fftTwiddleTable(wr, wi, static_cast<std::uint32_t>(j), N);
                }
                else if (j > 0)
                {
                    const double r = wr * c - wi * s;
                    const double i = wi * c + wr * s;
                    wr = r;
                    wi = i;
                }
                const int hi = g + j;
                const int lo = hi + half;
                const double tr = re[lo] * wr - im[lo] * wi;
                const double ti = wr * im[lo] + wi * re[lo];
                re[lo] = re[hi] - tr;
                im[lo] = im[hi] - ti;
                re[hi] = re[hi] + tr;
                im[hi] = im[hi] + ti;
            }
        }
        N *= 2;
        half *= 2;
    }
}

void fftInverse(double* re, double* im, int n)
{
    if (!isFftSize(n))
        return;
    for (int t = 0; t < n; ++t)
        im[t] = -im[t];
    fftForward(re, im, n);
    // Conjugating once more leaves the true imaginary part in im.
    for (int t = 0; t < n; ++t)
    {
        re[t] = re[t] / n;
        im[t] = -(im[t] / n);
    }
}

double fftMagnitudes(const double* re, const double* im, int n, float* mag)
{
    int best = 0;
    for (int t = 0; t < n; ++t)
    {
        if (re[best] * re[best] + im[best] * im[best] < re[t] * re[t] + im[t] * im[t])
            best = t;
    }
    for (int t = 0; t < n; ++t)
        mag[t] = static_cast<float>(std::sqrt(re[t] * re[t] + im[t] * im[t]));
    if (n < 1)
        return 0.0;
    return re[best] * re[best] + im[best] * im[best];
}

void fftScale(float* mag, int n)
{
    const auto d = static_cast<float>(n * 0.5 * 0.5);
    for (int t = 0; t < n; ++t)
        mag[t] = mag[t] / d;
}

void hannWindow(double* w, int n)
{
    if (n == 1)
    {
        // A one-point window has no ends: pass the single sample.
        w[0] = 1.0;
        return;
    }
    for (int t = 0; t < n; ++t)
        w[t] = 0.5 * (1.0 - std::cos(t * kShortTwoPi / (n - 1)));
}
