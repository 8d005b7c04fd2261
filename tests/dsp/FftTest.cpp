// FFT routines against a plain DFT, and the analyser's window/magnitude/scale chain.
#include "modules/dsp/Fft.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace
{
// A plain O(n^2) DFT; sign -1 forward, +1 inverse (unscaled). The factors
// come from an exact table indexed by (k t) mod n, so the reference itself is
// accurate to a few ulps of the sum.
struct Spectrum
{
    std::vector<double> re, im;
};

Spectrum naiveDft(const std::vector<double>& re, const std::vector<double>& im, int sign)
{
    const std::size_t n = re.size();
    std::vector<double> c(n), s(n);
    for (std::size_t j = 0; j < n; ++j)
    {
        const long double a = 2.0L * std::numbers::pi_v<long double> * static_cast<long double>(j) / n;
        c[j] = static_cast<double>(std::cos(a));
        s[j] = static_cast<double>(sign * std::sin(a));
    }
    Spectrum out{std::vector<double>(n), std::vector<double>(n)};
    for (std::size_t k = 0; k < n; ++k)
    {
        double sr = 0.0, si = 0.0;
        std::size_t j = 0;
        for (std::size_t t = 0; t < n; ++t)
        {
            sr += re[t] * c[j] - im[t] * s[j];
            si += re[t] * s[j] + im[t] * c[j];
            j += k;
            if (j >= n)
                j -= n;
        }
        out.re[k] = sr;
        out.im[k] = si;
    }
    return out;
}

struct RandomBlock
{
    std::vector<double> re, im;
};

RandomBlock randomBlock(int n, unsigned seed, bool complexInput)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    RandomBlock b{std::vector<double>(n), std::vector<double>(n, 0.0)};
    for (int i = 0; i < n; ++i)
    {
        b.re[i] = dist(gen);
        if (complexInput)
            b.im[i] = dist(gen);
    }
    return b;
}

// Stages up to 1024 use exact factors; the larger ones rotate with a short
// 2 pi (about 4e-9 rad at most), which bounds their error relative to the
// signal's size (sum of |x|).
double tolerance(int n)
{
    return n <= 1024 ? 1e-14 * n : 1e-9 * n;
}

const int kSizes[] = {2, 4, 8, 32, 64, 256, 1024, 2048, 4096, 8192};
} // namespace

TEST(FftTransform, ForwardMatchesPlainDft)
{
    for (int n : kSizes)
    {
        for (bool complexInput : {false, true})
        {
            if (!complexInput && n > 1024)
                continue; // the complex case covers the large sizes; the plain DFT is slow
            SCOPED_TRACE("n=" + std::to_string(n) + (complexInput ? " complex" : " real"));
            RandomBlock b = randomBlock(n, 1000u + static_cast<unsigned>(n), complexInput);
            const Spectrum ref = naiveDft(b.re, b.im, -1);
            fftForward(b.re.data(), b.im.data(), n);
            for (int k = 0; k < n; ++k)
            {
                ASSERT_NEAR(b.re[k], ref.re[k], tolerance(n)) << "bin " << k;
                ASSERT_NEAR(b.im[k], ref.im[k], tolerance(n)) << "bin " << k;
            }
        }
    }
}

TEST(FftTransform, InverseMatchesPlainInverseDft)
{
    for (int n : kSizes)
    {
        SCOPED_TRACE("n=" + std::to_string(n));
        RandomBlock b = randomBlock(n, 2000u + static_cast<unsigned>(n), true);
        const Spectrum ref = naiveDft(b.re, b.im, +1);
        fftInverse(b.re.data(), b.im.data(), n);
        for (int t = 0; t < n; ++t)
        {
            ASSERT_NEAR(b.re[t], ref.re[t] / n, tolerance(n) / n) << "sample " << t;
            ASSERT_NEAR(b.im[t], ref.im[t] / n, tolerance(n) / n) << "sample " << t;
        }
    }
}

TEST(FftTransform, ForwardThenInverseReturnsRealBlock)
{
    for (int n : kSizes)
    {
        SCOPED_TRACE("n=" + std::to_string(n));
        RandomBlock b = randomBlock(n, 3000u + static_cast<unsigned>(n), false);
        const std::vector<double> original = b.re;
        fftForward(b.re.data(), b.im.data(), n);
        fftInverse(b.re.data(), b.im.data(), n);
        for (int t = 0; t < n; ++t)
        {
            // Round-off for the exact stages; the large stages' short 2 pi leaves a few 1e-9.
            const double tol = n <= 1024 ? 1e-14 : 1e-8;
            ASSERT_NEAR(b.re[t], original[t], tol);
            ASSERT_NEAR(b.im[t], 0.0, tol);
        }
    }
}

TEST(FftTransform, SmallCasesAreExact)
{
    // n = 2: one butterfly with W = (1, 0).
    double re2[] = {3.0, 5.0}, im2[] = {0.0, 0.0};
    fftForward(re2, im2, 2);
    EXPECT_EQ(re2[0], 8.0);
    EXPECT_EQ(re2[1], -2.0);

    // Unit impulse -> flat spectrum; constant 1 -> n at bin 0.
    std::vector<double> re(64, 0.0), im(64, 0.0);
    re[0] = 1.0;
    fftForward(re.data(), im.data(), 64);
    for (int k = 0; k < 64; ++k)
    {
        EXPECT_NEAR(re[k], 1.0, 1e-15);
        EXPECT_NEAR(im[k], 0.0, 1e-15);
    }
    std::fill(re.begin(), re.end(), 1.0);
    std::fill(im.begin(), im.end(), 0.0);
    fftForward(re.data(), im.data(), 64);
    EXPECT_NEAR(re[0], 64.0, 1e-12);
    for (int k = 1; k < 64; ++k)
        EXPECT_NEAR(std::hypot(re[k], im[k]), 0.0, 1e-12);
}

TEST(FftTransform, SizesThatAreNoPowerOfTwoAreLeftAlone)
{
    for (int n : {0, 1, 3, 6, 100})
    {
        std::vector<double> re(std::max(n, 1), 0.25), im(std::max(n, 1), -0.5);
        fftForward(re.data(), im.data(), n);
        fftInverse(re.data(), im.data(), n);
        for (double v : re)
            EXPECT_EQ(v, 0.25) << n;
        for (double v : im)
            EXPECT_EQ(v, -0.5) << n;
    }
}

TEST(FftBitReverse, PermutesByReversedIndexBits)
{
    std::vector<double> re(8), im(8);
    for (int i = 0; i < 8; ++i)
    {
        re[i] = i;
        im[i] = 10 + i;
    }
    fftBitReverse(re.data(), im.data(), 8);
    const double expected[] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(re[i], expected[i]);
        EXPECT_EQ(im[i], 10 + expected[i]);
    }
    // n = 2 changes nothing; a large size is a permutation that undoes itself.
    double r2[] = {1, 2}, i2[] = {3, 4};
    fftBitReverse(r2, i2, 2);
    EXPECT_EQ(r2[0], 1);
    EXPECT_EQ(r2[1], 2);
    std::vector<double> big(8192), bigIm(8192, 0.0);
    for (int i = 0; i < 8192; ++i)
        big[i] = i;
    fftBitReverse(big.data(), bigIm.data(), 8192);
    EXPECT_EQ(big[1], 4096);
    EXPECT_EQ(big[3], 6144);
    fftBitReverse(big.data(), bigIm.data(), 8192);
    for (int i = 0; i < 8192; ++i)
        ASSERT_EQ(big[i], i);
}

TEST(FftTwiddle, TableMatchesCosAndSin)
{
    for (int N = 4; N <= 1024; N *= 2)
    {
        for (int k = 0; k < N / 2; ++k)
        {
            double wr = 7.0, wi = 7.0;
            fftTwiddleTable(wr, wi, static_cast<std::uint32_t>(k), N);
            const double a = 2.0 * std::numbers::pi * k / N;
            ASSERT_NEAR(wr, std::cos(a), 4e-16) << N << " " << k;
            ASSERT_NEAR(wi, -std::sin(a), 4e-16) << N << " " << k;
        }
    }
}

TEST(FftTwiddle, TableEdgeCases)
{
    struct Case
    {
        std::uint32_t k;
        int N;
        double wr, wi; // expected output, starting from (7, 7)
    };
    const Case cases[] = {
        {1, 4, 0.0, -1.0},                     // exact quarter turn
        {0, 1024, 1.0, 0.0},                   // exact start
        {1, 2, 1.0, 0.0},                      // N = 2: (1, 0) whatever k is
        {5, 2, 1.0, 0.0},    {4, 8, 7.0, 7.0}, // k >= N/2: untouched
        {0, 3, 7.0, 7.0},                      // not a power of two: untouched
        {0, 2048, 7.0, 7.0},                   // above the table: untouched
    };
    for (const Case& c : cases)
    {
        double wr = 7.0, wi = 7.0;
        fftTwiddleTable(wr, wi, c.k, c.N);
        EXPECT_EQ(wr, c.wr) << c.N << " " << c.k;
        EXPECT_EQ(wi, c.wi) << c.N << " " << c.k;
    }
}

TEST(FftTwiddle, StepRotatesByOneStepPerIndex)
{
    const int N = 4096;
    double wr = 0.0, wi = 0.0;
    fftTwiddleStep(wr, wi, 0, N, 0); // restart
    EXPECT_EQ(wr, 1.0);
    EXPECT_EQ(wi, 0.0);
    for (int k = 1; k < N / 2; ++k)
        fftTwiddleStep(wr, wi, k, N, k - 1);
    const double a = 6.2831853 * (N / 2 - 1) / N;
    EXPECT_NEAR(wr, std::cos(a), 1e-12);
    EXPECT_NEAR(wi, -std::sin(a), 1e-12);
    // Several rotations at once.
    double br = 1.0, bi = 0.0;
    fftTwiddleStep(br, bi, 10, 2048, 0);
    EXPECT_NEAR(br, std::cos(6.2831853 * 10 / 2048), 1e-14);
    EXPECT_NEAR(bi, -std::sin(6.2831853 * 10 / 2048), 1e-14);
}

TEST(FftMagnitudes, MatchPlainDftAndReportStrongestBin)
{
    const int n = 512;
    RandomBlock b = randomBlock(n, 77u, false);
    const Spectrum ref = naiveDft(b.re, b.im, -1);
    fftForward(b.re.data(), b.im.data(), n);
    std::vector<float> mag(n);
    const double best = fftMagnitudes(b.re.data(), b.im.data(), n, mag.data());
    double refBest = 0;
    for (int k = 0; k < n; ++k)
    {
        const double m = std::hypot(ref.re[k], ref.im[k]);
        refBest = std::max(refBest, m * m);
        ASSERT_NEAR(mag[k], m, 1e-6 * m + 1e-9);
    }
    EXPECT_NEAR(best, refBest, 1e-9 * refBest);
}

TEST(FftMagnitudes, TiesAndSilence)
{
    double re[] = {0.0, 3.0, 0.0, 0.0}, im[] = {0.0, 4.0, -5.0, 1.0};
    float mag[4];
    EXPECT_EQ(fftMagnitudes(re, im, 4, mag), 25.0); // bins 1 and 2 both have magnitude 5
    EXPECT_EQ(mag[1], 5.0f);
    EXPECT_EQ(mag[2], 5.0f);
    EXPECT_EQ(mag[3], 1.0f);

    double zr[8] = {}, zi[8] = {};
    float zm[8];
    std::fill(std::begin(zm), std::end(zm), 9.0f);
    EXPECT_EQ(fftMagnitudes(zr, zi, 8, zm), 0.0);
    for (float v : zm)
        EXPECT_EQ(v, 0.0f);
}

TEST(FftScale, DividesByAQuarterOfTheSize)
{
    for (int n : {32, 1024, 8192})
    {
        std::vector<float> mag(n);
        for (int i = 0; i < n; ++i)
            mag[i] = static_cast<float>(i + 1);
        fftScale(mag.data(), n);
        const float d = static_cast<float>(n) / 4.0f;
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(mag[i], static_cast<float>(i + 1) / d) << n;
    }
    float m[1024];
    std::fill(std::begin(m), std::end(m), 512.0f);
    fftScale(m, 1024);
    EXPECT_EQ(m[17], 2.0f);
}

TEST(FftWindow, HannShape)
{
    for (int n : {5, 34, 1026, 8194})
    {
        std::vector<double> w(n);
        hannWindow(w.data(), n);
        EXPECT_EQ(w[0], 0.0);
        EXPECT_NEAR(w[n - 1], 0.0, 1e-15);
        for (int t = 0; t < n; ++t)
        {
            const double exact = 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * t / (n - 1)));
            ASSERT_NEAR(w[t], exact, 1e-8) << n << " " << t;
            ASSERT_NEAR(w[t], w[n - 1 - t], 1e-8); // symmetric
        }
        if (n % 2 == 1)
        {
            EXPECT_NEAR(w[n / 2], 1.0, 1e-15);
        }
    }
    double one = -1.0;
    hannWindow(&one, 1);
    EXPECT_EQ(one, 1.0);
}

// The spectrum analyser's chain: window n + 2 points, skip the zero ends,
// transform, magnitudes, scale. A full-scale sine centred on a bin reads 1.
TEST(FftAnalyserChain, FullScaleSineReadsOne)
{
    for (int n : {256, 8192})
    {
        const int bin = n / 8;
        std::vector<double> w(n + 2), re(n), im(n, 0.0);
        hannWindow(w.data(), n + 2);
        for (int t = 0; t < n; ++t)
            re[t] = std::sin(2.0 * std::numbers::pi * bin * t / n) * w[t + 1];
        fftForward(re.data(), im.data(), n);
        std::vector<float> mag(n);
        fftMagnitudes(re.data(), im.data(), n, mag.data());
        fftScale(mag.data(), n);
        EXPECT_NEAR(mag[bin], 1.0f, 0.01f) << n;
        EXPECT_LT(mag[bin + 3], 1e-3f) << n;
    }
}

// Two threads transforming at once (the analyser window and an FFT module)
// get exactly the single-threaded results: the routines share nothing.
TEST(FftConcurrency, TwoThreadsAtOnceGiveTheSameResults)
{
    const int n = 4096;
    RandomBlock a = randomBlock(n, 11u, false), b = randomBlock(n, 12u, false);
    RandomBlock refA = a, refB = b;
    for (int r = 0; r < 20; ++r)
    {
        fftForward(refA.re.data(), refA.im.data(), n);
        fftInverse(refA.re.data(), refA.im.data(), n);
        fftForward(refB.re.data(), refB.im.data(), n);
        fftInverse(refB.re.data(), refB.im.data(), n);
    }
    auto work = [n](RandomBlock& blk)
    {
        for (int r = 0; r < 20; ++r)
        {
            fftForward(blk.re.data(), blk.im.data(), n);
            fftInverse(blk.re.data(), blk.im.data(), n);
        }
    };
    std::thread t1(work, std::ref(a)), t2(work, std::ref(b));
    t1.join();
    t2.join();
    EXPECT_EQ(a.re, refA.re);
    EXPECT_EQ(b.re, refB.re);
    EXPECT_EQ(a.im, refA.im);
}

// The FFT module transforms on the audio thread: no routine may allocate
// (the bit reversal swaps in place instead of copying through temporary arrays).
TEST(FftRealTime, RoutinesAllocateNothing)
{
    const int n = 8192;
    RandomBlock b = randomBlock(n, 5u, false);
    std::vector<double> w(n + 2);
    std::vector<float> mag(n);
    const std::size_t before = allocationsOnThisThread();
    hannWindow(w.data(), n + 2);
    fftBitReverse(b.re.data(), b.im.data(), n);
    fftForward(b.re.data(), b.im.data(), n);
    fftMagnitudes(b.re.data(), b.im.data(), n, mag.data());
    fftScale(mag.data(), n);
    fftInverse(b.re.data(), b.im.data(), n);
    EXPECT_EQ(allocationsOnThisThread(), before);
}
