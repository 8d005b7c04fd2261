// Recursive filter design and processing, checked against references computed
// here by another road: the analogue prototype as a polynomial (Butterworth and
// Chebyshev from their textbook pole formulas, Bessel from the Bessel polynomial
// itself), the band change as a substitution of the frequency variable, and the
// bilinear transform as polynomial algebra in z. No pole is mapped one by one.
#include "modules/dsp/IirFilter.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace
{
using cd = std::complex<double>;
using Poly = std::vector<double>; // p[i] multiplies x^i
constexpr double kPi = std::numbers::pi;

Poly mul(const Poly& a, const Poly& b)
{
    Poly r(a.size() + b.size() - 1, 0.0);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j)
            r[i + j] += a[i] * b[j];
    return r;
}

Poly power(const Poly& a, int k)
{
    Poly r{1.0};
    for (int i = 0; i < k; ++i)
        r = mul(r, a);
    return r;
}

Poly addPoly(const Poly& a, const Poly& b)
{
    Poly r(std::max(a.size(), b.size()), 0.0);
    for (std::size_t i = 0; i < a.size(); ++i)
        r[i] += a[i];
    for (std::size_t i = 0; i < b.size(); ++i)
        r[i] += b[i];
    return r;
}

Poly scalePoly(Poly a, double k)
{
    for (double& v : a)
        v *= k;
    return a;
}

cd evalPoly(const Poly& p, cd x)
{
    cd sum = 0;
    for (std::size_t i = p.size(); i-- > 0;)
        sum = sum * x + p[i];
    return sum;
}

// Real polynomial from conjugate-symmetric roots.
Poly fromRoots(const std::vector<cd>& roots)
{
    std::vector<cd> c{1.0};
    for (cd r : roots)
    {
        std::vector<cd> next(c.size() + 1, 0.0);
        for (std::size_t i = 0; i < c.size(); ++i)
        {
            next[i + 1] += c[i];
            next[i] -= r * c[i];
        }
        c = next;
    }
    Poly p(c.size());
    for (std::size_t i = 0; i < c.size(); ++i)
        p[i] = c[i].real();
    return p;
}

double factorial(int n)
{
    double f = 1.0;
    for (int i = 2; i <= n; ++i)
        f *= i;
    return f;
}

// Denominator D(p) of the analogue low-pass prototype H(p) = D(0) / D(p).
Poly prototypeDenominator(int prototype, int order, double rippleDb)
{
    if (prototype == kIirBessel)
    {
        // Reverse Bessel polynomial, a_k = (2n - k)! / (2^(n-k) k! (n-k)!),
        // rescaled so that the response is 3 dB down at 1 rad/s.
        Poly a(order + 1);
        for (int k = 0; k <= order; ++k)
            a[k] =
                factorial(2 * order - k) / (std::pow(2.0, order - k) * factorial(k) * factorial(order - k));
        auto gain2 = [&](double w) { return std::norm(a[0] / evalPoly(a, cd(0.0, w))); };
        double lo = 0.01, hi = 100.0;
        for (int i = 0; i < 200; ++i)
        {
            const double mid = std::sqrt(lo * hi);
            (gain2(mid) > 0.5 ? lo : hi) = mid;
        }
        const double w3 = std::sqrt(lo * hi);
        Poly d(order + 1);
        for (int k = 0; k <= order; ++k)
            d[k] = a[k] * std::pow(w3, k);
        return d;
    }
    std::vector<cd> poles;
    if (prototype == kIirChebyshev)
    {
        const double eps = std::sqrt(std::pow(10.0, -rippleDb / 10.0) - 1.0);
        const double a = std::asinh(1.0 / eps) / order;
        for (int k = 1; k <= order; ++k)
        {
            const double theta = (2.0 * k - 1.0) * kPi / (2.0 * order);
            poles.emplace_back(-std::sinh(a) * std::sin(theta), std::cosh(a) * std::cos(theta));
        }
    }
    else
    {
        for (int k = 1; k <= order; ++k)
        {
            const double theta = kPi * (2.0 * k + order - 1.0) / (2.0 * order);
            poles.push_back(std::polar(1.0, theta));
        }
    }
    return fromRoots(poles);
}

struct Design
{
    int prototype;
    int band;
    int order;
    double f1, f2; // corners (Hz); low and high pass use f1
    double rate;
    double rippleDb; // Chebyshev only
};

std::string describe(const Design& d)
{
    static const char* protos[] = {"Bessel", "Butterworth", "Chebyshev"};
    static const char* bands[] = {"LP", "HP", "BP", "BS"};
    return std::string(protos[d.prototype]) + " " + bands[d.band] + " order " + std::to_string(d.order) +
           " " + std::to_string(d.f1) + "/" + std::to_string(d.f2) + " Hz at " + std::to_string(d.rate) +
           " ripple " + std::to_string(d.rippleDb);
}

// Prewarped analogue frequency of a digital one, for the bilinear transform s = 2 (z - 1) / (z + 1).
double warp(double f, double rate)
{
    return 2.0 * std::tan(kPi * f / rate);
}

// Analogue prototype frequency that the band change maps a digital frequency to.
double prototypeOmega(const Design& d, double f)
{
    const double w = warp(f, d.rate), w1 = warp(d.f1, d.rate), w2 = warp(d.f2, d.rate);
    switch (d.band)
    {
    case kIirLowPass:
        return w / w1;
    case kIirHighPass:
        return w1 / w;
    case kIirBandPass:
        return std::abs(w * w - w1 * w2) / (w * (w2 - w1));
    default:
        return w * (w2 - w1) / std::abs(w1 * w2 - w * w);
    }
}

// |H| at f by the analogue route, normalised where the filter is normalised
// (DC, Nyquist, the arithmetic mean of the band corners, DC).
double referenceMagnitude(const Design& d, double f)
{
    const Poly D = prototypeDenominator(d.prototype, d.order, d.rippleDb);
    auto mag = [&](double omega) { return std::abs(D[0] / evalPoly(D, cd(0.0, omega))); };
    const double at = mag(prototypeOmega(d, f));
    const double norm = d.band == kIirBandPass ? mag(prototypeOmega(d, 0.5 * (d.f1 + d.f2))) : mag(0.0);
    return at / norm;
}

// Digital transfer function b(z) / a(z), coefficients of z^i, a monic.
struct ZFilter
{
    Poly b, a;
};

ZFilter referenceCoefficients(const Design& d)
{
    const Poly D = prototypeDenominator(d.prototype, d.order, d.rippleDb);
    const int n = d.order;
    const double w1 = warp(d.f1, d.rate), w2 = warp(d.f2, d.rate);
    const double w0sq = w1 * w2, bw = w2 - w1;
    // The prototype variable p = A(s) / B(s).
    Poly A, B;
    switch (d.band)
    {
    case kIirLowPass:
        A = {0.0, 1.0};
        B = {w1};
        break;
    case kIirHighPass:
        A = {w1};
        B = {0.0, 1.0};
        break;
    case kIirBandPass:
        A = {w0sq, 0.0, 1.0};
        B = {0.0, bw};
        break;
    default:
        A = {0.0, bw};
        B = {w0sq, 0.0, 1.0};
        break;
    }
    // H(s) = D(0) B^n / sum_k d_k A^k B^(n-k).
    Poly num = scalePoly(power(B, n), D[0]);
    Poly den{0.0};
    for (int k = 0; k <= n; ++k)
        den = addPoly(den, scalePoly(mul(power(A, k), power(B, n - k)), D[k]));
    while (den.size() > 1 && std::abs(den.back()) < 1e-300)
        den.pop_back();
    const int M = static_cast<int>(den.size()) - 1;
    // Bilinear transform: P(s) (z + 1)^M = sum_k p_k 2^k (z - 1)^k (z + 1)^(M - k).
    auto bilinear = [M](const Poly& p)
    {
        Poly r{0.0};
        for (int k = 0; k < static_cast<int>(p.size()); ++k)
            r = addPoly(
                r, scalePoly(mul(power({-1.0, 1.0}, k), power({1.0, 1.0}, M - k)), p[k] * std::pow(2.0, k)));
        r.resize(M + 1, 0.0);
        return r;
    };
    ZFilter z{bilinear(num), bilinear(den)};
    const double lead = z.a[M];
    z.a = scalePoly(z.a, 1.0 / lead);
    z.b = scalePoly(z.b, 1.0 / lead);
    // Unity gain where the filter is normalised.
    cd at;
    if (d.band == kIirHighPass)
        at = -1.0;
    else if (d.band == kIirBandPass)
        at = std::polar(1.0, kPi * (d.f1 + d.f2) / d.rate);
    else
        at = 1.0;
    double g = std::abs(evalPoly(z.b, at) / evalPoly(z.a, at));
    if (d.band == kIirBandStop)
        g = std::sqrt(g * std::abs(evalPoly(z.b, cd(-1.0)) / evalPoly(z.a, cd(-1.0))));
    z.b = scalePoly(z.b, 1.0 / g);
    return z;
}

// The designed filter's response from its own coefficients:
// inputScale * sum x_k z^k / (z^N - sum y_k z^k).
double designedMagnitude(const IirFilter& f, double freq, double rate)
{
    const int n = f.zPoleCount();
    const cd z = std::polar(1.0, 2.0 * kPi * freq / rate);
    cd num = 0, den = std::pow(z, n), zk = 1;
    for (int k = 0; k <= n; ++k)
    {
        num += f.xCoeff(k) * zk;
        if (k < n)
            den -= f.yCoeff(k) * zk;
        zk *= z;
    }
    return f.inputScale() * std::abs(num / den);
}

IirFilter makeFilter(const Design& d)
{
    IirFilter f(d.prototype, d.band, d.order, static_cast<float>(d.rate));
    if (d.prototype == kIirChebyshev)
        f.setRipple(static_cast<float>(d.rippleDb));
    if (d.band == kIirLowPass || d.band == kIirHighPass)
        f.setFrequency(static_cast<float>(d.f1));
    else
        f.setFrequencies(static_cast<float>(d.f1), static_cast<float>(d.f2));
    return f;
}

std::vector<Design> designTable()
{
    std::vector<Design> t;
    const struct
    {
        int prototype;
        double ripple;
    } protos[] = {{kIirBessel, 0.0}, {kIirButterworth, 0.0}, {kIirChebyshev, -0.5}, {kIirChebyshev, -2.0}};
    for (auto p : protos)
    {
        for (int order : {1, 2, 3, 4})
        {
            t.push_back({p.prototype, kIirLowPass, order, 1000.0, 1000.0, 44100.0, p.ripple});
            t.push_back({p.prototype, kIirHighPass, order, 2500.0, 2500.0, 48000.0, p.ripple});
            t.push_back({p.prototype, kIirBandPass, order, 500.0, 2000.0, 44100.0, p.ripple});
            t.push_back({p.prototype, kIirBandStop, order, 1000.0, 3000.0, 48000.0, p.ripple});
        }
        for (int order : {6, 8})
        {
            t.push_back({p.prototype, kIirLowPass, order, 4000.0, 4000.0, 44100.0, p.ripple});
            t.push_back({p.prototype, kIirHighPass, order, 4000.0, 4000.0, 44100.0, p.ripple});
        }
    }
    return t;
}

const double kProbeFrequencies[] = {30,   100,  300,  500,  800,  1000,  1250,  1500, 2000,
                                    2500, 3000, 4000, 5000, 8000, 12000, 18000, 21000};

// Runs count samples of input through the block routine that fits the design, in 32-sample blocks.
std::vector<float> runMono(IirFilter& f, std::vector<float> x)
{
    for (std::size_t i = 0; i < x.size(); i += 32)
    {
        const int n = static_cast<int>(std::min<std::size_t>(32, x.size() - i));
        switch (f.zPoleCount())
        {
        case 1:
            f.processMono1(&x[i], n);
            break;
        case 2:
            f.processMono2(&x[i], n);
            break;
        case 4:
            f.processMono4(&x[i], n);
            break;
        case 8:
            f.processMono8(&x[i], n);
            break;
        default:
            ADD_FAILURE() << "no routine for " << f.zPoleCount() << " poles";
        }
    }
    return x;
}

void runStereo(IirFilter& f, std::vector<float>& l, std::vector<float>& r)
{
    for (std::size_t i = 0; i < l.size(); i += 32)
    {
        const int n = static_cast<int>(std::min<std::size_t>(32, l.size() - i));
        switch (f.zPoleCount())
        {
        case 1:
            f.processStereo1(&l[i], &r[i], n);
            break;
        case 2:
            f.processStereo2(&l[i], &r[i], n);
            break;
        case 4:
            f.processStereo4(&l[i], &r[i], n);
            break;
        case 8:
            f.processStereo8(&l[i], &r[i], n);
            break;
        default:
            ADD_FAILURE() << "no routine for " << f.zPoleCount() << " poles";
        }
    }
}

double dftMagnitude(const std::vector<float>& x, double freq, double rate)
{
    cd sum = 0;
    for (std::size_t t = 0; t < x.size(); ++t)
        sum += static_cast<double>(x[t]) * std::polar(1.0, -2.0 * kPi * freq * static_cast<double>(t) / rate);
    return std::abs(sum);
}
} // namespace

TEST(IirDesign, CoefficientsMatchPolynomialReference)
{
    for (const Design& d : designTable())
    {
        SCOPED_TRACE(describe(d));
        const IirFilter f = makeFilter(d);
        const ZFilter ref = referenceCoefficients(d);
        const int n = static_cast<int>(ref.a.size()) - 1;
        ASSERT_EQ(f.zPoleCount(), n);
        ASSERT_EQ(f.zZeroCount(), n);
        double bScale = 0, aScale = 0;
        for (int k = 0; k <= n; ++k)
        {
            bScale = std::max(bScale, std::abs(ref.b[k]));
            aScale = std::max(aScale, std::abs(ref.a[k]));
        }
        // The design rounds its corners and angles to single precision, so
        // it agrees with the exact reference to about 1e-7 of the largest coefficient.
        for (int k = 0; k <= n; ++k)
        {
            EXPECT_NEAR(f.inputScale() * f.xCoeff(k), ref.b[k], 1e-5 * bScale) << "b" << k;
            if (k < n)
            {
                EXPECT_NEAR(-f.yCoeff(k), ref.a[k], 1e-5 * aScale) << "a" << k;
            }
        }
    }
}

TEST(IirDesign, MagnitudeMatchesAnalogueReference)
{
    for (const Design& d : designTable())
    {
        SCOPED_TRACE(describe(d));
        const IirFilter f = makeFilter(d);
        for (double freq : kProbeFrequencies)
        {
            if (freq >= d.rate / 2)
                continue;
            const double ref = referenceMagnitude(d, freq);
            const double got = designedMagnitude(f, freq, d.rate);
            EXPECT_NEAR(got, ref, 1e-4) << freq << " Hz";
            if (ref > 1e-2)
            {
                EXPECT_NEAR(20 * std::log10(got), 20 * std::log10(ref), 1e-3) << freq << " Hz";
            }
        }
    }
}

// The block routines run the designed equation: the spectrum of an impulse
// response is the reference magnitude, and stereo runs each channel alike.
TEST(IirProcessing, ImpulseResponseHasTheReferenceMagnitude)
{
    for (const Design& d : designTable())
    {
        IirFilter f = makeFilter(d);
        const int poles = f.zPoleCount();
        if (poles != 1 && poles != 2 && poles != 4 && poles != 8)
            continue;
        SCOPED_TRACE(describe(d));
        std::vector<float> impulse(1 << 14, 0.0f);
        impulse[0] = 1.0f;
        const std::vector<float> ir = runMono(f, impulse);
        for (double freq : kProbeFrequencies)
        {
            if (freq >= d.rate / 2)
                continue;
            EXPECT_NEAR(dftMagnitude(ir, freq, d.rate), referenceMagnitude(d, freq), 1e-4) << freq << " Hz";
        }

        IirFilter g = makeFilter(d);
        std::vector<float> l = impulse, r(impulse.size(), 0.0f);
        r[5] = -2.0f;
        runStereo(g, l, r);
        for (std::size_t t = 0; t < ir.size(); ++t)
        {
            ASSERT_EQ(l[t], ir[t]) << t;
            // The right channel is the same filter on its own history: -2 x the response, 5 samples late.
            ASSERT_NEAR(r[t], t < 5 ? 1e-20f : -2.0f * ir[t - 5], 1e-6f) << t;
        }
    }
}

// Narrow bands low down put four poles very close to z = 1: a 50-70 Hz hum
// notch or a 20-40 Hz band at 96 kHz. They must stay stable and hit their
// response (single-precision coefficients or histories made them blow up).
TEST(IirProcessing, NarrowLowBandsStayStable)
{
    const Design cases[] = {
        {kIirChebyshev, kIirBandStop, 2, 50.0, 70.0, 44100.0, -0.5},
        {kIirChebyshev, kIirBandPass, 2, 100.0, 150.0, 44100.0, -0.5},
        {kIirChebyshev, kIirBandPass, 2, 20.0, 40.0, 96000.0, -0.5},
        {kIirChebyshev, kIirBandStop, 2, 20.0, 40.0, 96000.0, -0.5},
        {kIirButterworth, kIirBandPass, 2, 5000.0, 5040.0, 192000.0, 0.0},
    };
    for (const Design& d : cases)
    {
        SCOPED_TRACE(describe(d));
        IirFilter f = makeFilter(d);
        std::vector<float> impulse(static_cast<std::size_t>(d.rate) * 4, 0.0f);
        impulse[0] = 1.0f;
        const std::vector<float> ir = runMono(f, impulse);
        float peak = 0.0f;
        for (float v : ir)
            peak = std::max(peak, std::abs(v));
        EXPECT_LE(peak, 1.0f);
        for (double freq : {0.5 * (d.f1 + d.f2), d.f2 * 4.0, d.f1 * 0.25})
            EXPECT_NEAR(dftMagnitude(ir, freq, d.rate), referenceMagnitude(d, freq), 1e-3) << freq << " Hz";
    }
}

TEST(IirDesign, NormalisationPoints)
{
    // Chebyshev, ripple -0.5 dB, 44100 Hz: unity at DC (low pass), at Nyquist
    // (high pass), at the arithmetic mean of the corners (band pass), and at
    // both ends (band stop).
    for (int order : {1, 2})
    {
        IirFilter lp(kIirChebyshev, kIirLowPass, order, 44100.0f);
        lp.setRipple(-0.5f);
        lp.setFrequency(1000.0f);
        EXPECT_NEAR(designedMagnitude(lp, 0.0, 44100.0), 1.0, 1e-6) << order;
        IirFilter hp(kIirChebyshev, kIirHighPass, order, 44100.0f);
        hp.setRipple(-0.5f);
        hp.setFrequency(1000.0f);
        EXPECT_NEAR(designedMagnitude(hp, 22050.0, 44100.0), 1.0, 1e-6) << order;
        IirFilter bp(kIirChebyshev, kIirBandPass, order, 44100.0f);
        bp.setRipple(-0.5f);
        bp.setFrequencies(500.0f, 2000.0f);
        EXPECT_NEAR(designedMagnitude(bp, 1250.0, 44100.0), 1.0, 1e-6) << order;
        IirFilter bs(kIirChebyshev, kIirBandStop, order, 44100.0f);
        bs.setRipple(-0.5f);
        bs.setFrequencies(500.0f, 2000.0f);
        EXPECT_NEAR(designedMagnitude(bs, 0.0, 44100.0), 1.0, 1e-6) << order;
        EXPECT_NEAR(designedMagnitude(bs, 22050.0, 44100.0), 1.0, 1e-6) << order;
    }
}

TEST(IirDesign, PoleAndZeroCounts)
{
    struct Case
    {
        int prototype, band, order, poles, zeros;
    };
    const Case cases[] = {
        {kIirChebyshev, kIirLowPass, 1, 1, 1},
        {kIirChebyshev, kIirLowPass, 2, 2, 2},
        {kIirChebyshev, kIirHighPass, 2, 2, 2},
        {kIirChebyshev, kIirBandPass, 1, 2, 2},
        {kIirChebyshev, kIirBandPass, 2, 4, 4},
        {kIirChebyshev, kIirBandStop, 2, 4, 4},
        {kIirBessel, kIirLowPass, 3, 3, 3},
        {kIirButterworth, 7, 2, 4, 4},               // any other band: band stop
        {kIirBessel, kIirLowPass, 14, 10, 10},       // Bessel orders end at 10
        {kIirButterworth, kIirBandPass, 12, 16, 16}, // band orders end at 8
        {kIirButterworth, kIirLowPass, 0, 1, 1},
    };
    for (const Case& c : cases)
    {
        IirFilter f(c.prototype, c.band, c.order, 44100.0f);
        f.setFrequencies(1000.0f, 3000.0f);
        EXPECT_EQ(f.zPoleCount(), c.poles) << c.prototype << "/" << c.band << "/" << c.order;
        EXPECT_EQ(f.zZeroCount(), c.zeros) << c.prototype << "/" << c.band << "/" << c.order;
    }
    // A band pass of order 1: one zero at z = 1 (from s = 0) and one appended at z = -1.
    IirFilter bp(kIirChebyshev, kIirBandPass, 1, 44100.0f);
    bp.setFrequencies(500.0f, 2000.0f);
    EXPECT_NEAR(bp.zZero(0).re, 1.0, 1e-12);
    EXPECT_NEAR(bp.zZero(1).re, -1.0, 1e-12);
    EXPECT_EQ(bp.sPoleCount(), 2);
    EXPECT_EQ(bp.sZeroCount(), 1);
}

TEST(IirDesign, CornerLimits)
{
    struct Case
    {
        int band;
        float f1, f2, rate;
        float want1, want2;
    };
    const Case cases[] = {
        {kIirLowPass, 10.0f, 10.0f, 44100.0f, 20.0f, 20.0f},
        {kIirLowPass, 30000.0f, 30000.0f, 44100.0f, 22050.0f, 21950.0f},
        {kIirBandPass, 100.0f, 25000.0f, 44100.0f, 100.0f, 21950.0f},
        {kIirBandPass, -400.0f, 1100.0f, 44100.0f, 20.0f, 1100.0f},
        {kIirBandStop, 30000.0f, 40000.0f, 44100.0f, 22050.0f, 21950.0f},
    };
    for (const Case& c : cases)
    {
        IirFilter f(kIirChebyshev, c.band, 2, c.rate);
        f.setRipple(-0.5f);
        f.setFrequencies(c.f1, c.f2);
        EXPECT_EQ(f.corner1(), c.want1) << c.f1;
        EXPECT_EQ(f.corner2(), c.want2) << c.f2;
        for (int k = 0; k <= f.zPoleCount(); ++k)
            EXPECT_TRUE(std::isfinite(f.xCoeff(k)) && std::isfinite(f.yCoeff(k))) << c.f1 << " " << k;
    }
    // The setters compare with the clamped value, so an out-of-range request
    // designs again every time, with the same result.
    IirFilter f(kIirChebyshev, kIirLowPass, 2, 44100.0f);
    f.setFrequency(10.0f);
    const double y0 = f.yCoeff(0);
    f.setFrequency(10.0f);
    EXPECT_EQ(f.corner1(), 20.0f);
    EXPECT_EQ(f.yCoeff(0), y0);
}

TEST(IirDesign, SettersOnlyDesignOnChange)
{
    // Never designed: zero coefficients, so every output is the 1e-20 guard.
    IirFilter fresh(kIirChebyshev, kIirLowPass, 2, 44100.0f);
    fresh.setSampleRate(44100.0f); // same rate: nothing
    fresh.setRipple(0.0f);         // ignored
    fresh.setRipple(3.0f);         // ignored
    std::vector<float> block(32, 0.5f);
    fresh.processMono2(block.data(), 32);
    for (float v : block)
        EXPECT_EQ(v, 1e-20f);
    EXPECT_EQ(fresh.ripple(), -20.0f);
    EXPECT_EQ(fresh.corner1(), 30.0f);
    EXPECT_EQ(fresh.corner2(), 300.0f);

    // A new rate designs with the stored corners.
    fresh.setSampleRate(48000.0f);
    EXPECT_NE(fresh.xCoeff(2), 0.0);
    EXPECT_NEAR(designedMagnitude(fresh, 0.0, 48000.0), 1.0, 1e-6);

    // Ripple 0 or above leaves a Chebyshev design as it is.
    IirFilter f(kIirChebyshev, kIirLowPass, 2, 44100.0f);
    f.setRipple(-0.5f);
    f.setFrequency(1000.0f);
    const double before = f.yCoeff(1);
    f.setRipple(0.0f);
    f.setRipple(3.0f);
    EXPECT_EQ(f.ripple(), -0.5f);
    EXPECT_EQ(f.yCoeff(1), before);
    f.setRipple(-1.0f);
    EXPECT_NE(f.yCoeff(1), before);
}

// Values that cannot make a filter (no rate, a corner that is not a number, a
// band of zero width) leave a working filter, never one that outputs NaN.
TEST(IirDesign, InvalidValuesKeepAWorkingFilter)
{
    IirFilter f(kIirChebyshev, kIirLowPass, 2, 44100.0f);
    f.setRipple(-0.5f);
    f.setFrequency(1000.0f);
    const double y0 = f.yCoeff(0);
    f.setSampleRate(0.0f);
    f.setSampleRate(-48000.0f);
    f.setSampleRate(std::nanf(""));
    EXPECT_EQ(f.sampleRate(), 44100.0f);
    EXPECT_EQ(f.yCoeff(0), y0);

    f.setFrequency(std::nanf(""));
    EXPECT_EQ(f.corner1(), 20.0f);
    EXPECT_NEAR(designedMagnitude(f, 0.0, 44100.0), 1.0, 1e-6);

    // Band stop whose corners end up equal after clamping (15900 Hz and
    // Nyquist - 100 at 32 kHz): the last good design stays.
    IirFilter bs(kIirChebyshev, kIirBandStop, 2, 32000.0f);
    bs.setRipple(-0.5f);
    bs.setFrequencies(1000.0f, 2000.0f);
    const double good = bs.yCoeff(0);
    bs.setFrequencies(15900.0f, 20000.0f);
    EXPECT_EQ(bs.yCoeff(0), good);
    std::vector<float> noise(256);
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<float>(std::sin(i * 0.37));
    for (float v : runMono(bs, noise))
        ASSERT_TRUE(std::isfinite(v));
}

TEST(IirProcessing, OverflowGuardClearsOnTheFirstSampleOnly)
{
    auto makeLp = []
    {
        IirFilter f(kIirButterworth, kIirLowPass, 2, 44100.0f);
        f.setFrequency(5000.0f);
        return f;
    };
    const std::vector<float> quiet(32, 0.25f);

    // Left overflows on the first output of a block: both channels restart from silence.
    IirFilter f = makeLp();
    std::vector<float> loud(32, 70000.0f), right(32, 0.5f);
    f.processStereo2(loud.data(), right.data(), 32); // builds the history
    std::vector<float> l2(32, 70000.0f), r2(32, 0.5f);
    f.processStereo2(l2.data(), r2.data(), 32); // first output ~70000: cleared
    std::vector<float> l3 = quiet, r3 = quiet;
    f.processStereo2(l3.data(), r3.data(), 32);
    IirFilter fresh = makeLp();
    std::vector<float> l4 = quiet, r4 = quiet;
    fresh.processStereo2(l4.data(), r4.data(), 32);
    EXPECT_EQ(l3, l4);
    EXPECT_EQ(r3, r4);

    // The right channel alone overflowing clears nothing.
    IirFilter g = makeLp();
    std::vector<float> gl(32, 0.5f), gr(32, 70000.0f);
    g.processStereo2(gl.data(), gr.data(), 32);
    std::vector<float> gl2(32, 0.5f), gr2(32, 70000.0f);
    g.processStereo2(gl2.data(), gr2.data(), 32);
    EXPECT_GT(gr2[0], 65536.0f);
    std::vector<float> gl3 = quiet, gr3 = quiet;
    g.processStereo2(gl3.data(), gr3.data(), 32);
    EXPECT_NE(gr3, r4);

    // Mono: a NaN input clears, and the filter works again.
    IirFilter m = makeLp();
    std::vector<float> bad(32, std::nanf(""));
    m.processMono2(bad.data(), 32);
    std::vector<float> after = quiet;
    m.processMono2(after.data(), 32);
    std::vector<float> expected = quiet;
    IirFilter m2 = makeLp();
    m2.processMono2(expected.data(), 32);
    EXPECT_EQ(after, expected);

    // A zero-length block touches nothing.
    m.processMono2(nullptr, 0);
    m.processStereo4(nullptr, nullptr, 0);
}

// First-order Butterworth split: the sample becomes the bilinear first-order
// low (or high) pass and the rest is what it took out, so they sum to the input.
TEST(IirProcessing, SplitRoutinesGiveOutputAndComplement)
{
    const double rate = 44100.0;
    for (int band : {kIirLowPass, kIirHighPass})
    {
        SCOPED_TRACE(band);
        const double fc = 700.0;
        IirFilter f(kIirButterworth, band, 1, static_cast<float>(rate));
        f.setFrequency(static_cast<float>(fc));
        IirFilter pair(kIirButterworth, band, 1, static_cast<float>(rate));
        pair.setFrequency(static_cast<float>(fc));
        // y[n] = (b0 x[n] + b1 x[n-1] - a1 y[n-1]), straight from the bilinear transform.
        const double K = std::tan(kPi * fc / rate);
        const double b0 = band == kIirLowPass ? K / (1 + K) : 1 / (1 + K);
        const double b1 = band == kIirLowPass ? b0 : -b0;
        const double a1 = (K - 1) / (K + 1);
        double xPrev = 0, yPrev = 0;
        for (int i = 0; i < 2000; ++i)
        {
            const float x = static_cast<float>(std::sin(i * 0.05) + 0.3 * std::sin(i * 1.3));
            const double yRef = b0 * x + b1 * xPrev - a1 * yPrev;
            xPrev = x;
            yPrev = yRef;
            float s = x, rest = 0.0f;
            f.splitSample1(&s, &rest);
            ASSERT_NEAR(s, yRef, 1e-5) << i;
            ASSERT_EQ(rest, x - s) << i;
            float a = x, ar = 0.0f, b = -x, br = 0.0f;
            pair.splitPair1(&a, &ar, &b, &br);
            ASSERT_EQ(a, s) << i;
            ASSERT_NEAR(b, -s, 1e-6) << i;
            ASSERT_EQ(br, -x - b) << i;
        }
    }
}

TEST(IirProcessing, SampleRoutineMatchesBlockRoutine)
{
    IirFilter a(kIirChebyshev, kIirHighPass, 2, 44100.0f), b(kIirChebyshev, kIirHighPass, 2, 44100.0f);
    for (IirFilter* f : {&a, &b})
    {
        f->setFrequency(19500.0f);
        f->setRipple(-0.1f);
    }
    std::vector<float> block(64);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<float>((i * 7919) % 17) / 17.0f;
    std::vector<float> single = block;
    for (float& v : single)
        a.processSample2(&v);
    b.processMono2(block.data(), 32);
    b.processMono2(block.data() + 32, 32);
    EXPECT_EQ(single, block);
}

// Whole blocks run the recurrence two samples per step; one sample at a
// time runs it plainly. Over a second of noise, with poles close to the unit
// circle (low corners, sharp ripple) and far from it, mono and stereo, both
// forms give the same sound to well within what a float holds.
TEST(IirProcessing, BlocksAndSingleSamplesAgreeOverALongRun)
{
    struct Case
    {
        int family, band, poles;
        float corner, ripple, rate;
    };
    const Case cases[] = {
        {kIirChebyshev, kIirLowPass, 2, 20.0f, -3.0f, 96000.0f},
        {kIirChebyshev, kIirHighPass, 2, 30.0f, -0.1f, 44100.0f},
        {kIirChebyshev, kIirLowPass, 2, 18000.0f, -0.5f, 44100.0f},
        {kIirButterworth, kIirLowPass, 1, 25.0f, -0.5f, 96000.0f},
        {kIirButterworth, kIirHighPass, 1, 5000.0f, -0.5f, 44100.0f},
    };
    std::vector<float> noise(44100);
    uint32_t seed = 7;
    for (float& v : noise)
    {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "poles " << c.poles << " corner " << c.corner << " band " << c.band);
        auto make = [&]
        {
            IirFilter f(c.family, c.band, c.poles, c.rate);
            f.setFrequency(c.corner);
            f.setRipple(c.ripple);
            return f;
        };
        IirFilter single = make(), blocks = make(), stereo = make();
        std::vector<float> one = noise, block = noise, left = noise, right = noise;
        for (float& v : right)
            v = -v;
        for (size_t i = 0; i < one.size(); ++i)
            c.poles == 2 ? single.processMono2(&one[i], 1) : single.processMono1(&one[i], 1);
        // Whole blocks, and lengths that leave an odd sample at the end.
        const size_t lengths[] = {32, 31, 6, 1, 29, 32, 3};
        for (size_t at = 0, k = 0; at < block.size(); at += lengths[k++ % std::size(lengths)])
        {
            const int n = static_cast<int>(std::min(lengths[k % std::size(lengths)], block.size() - at));
            if (c.poles == 2)
            {
                blocks.processMono2(block.data() + at, n);
                stereo.processStereo2(left.data() + at, right.data() + at, n);
            }
            else
            {
                blocks.processMono1(block.data() + at, n);
                stereo.processStereo1(left.data() + at, right.data() + at, n);
            }
        }
        float peak = 0.0f;
        for (float v : one)
            peak = std::max(peak, std::fabs(v));
        ASSERT_GT(peak, 1e-3f);
        for (size_t i = 0; i < one.size(); ++i)
        {
            ASSERT_NEAR(block[i], one[i], 1e-6f * peak) << i;
            ASSERT_NEAR(left[i], one[i], 1e-6f * peak) << i;
            ASSERT_NEAR(right[i], -one[i], 1e-6f * peak) << i;
        }
    }
}

// The four- and eight-pole block routines are the direct form's recurrence,
// term for term: the same floats as the recurrence written out here.
TEST(IirProcessing, HigherOrdersRunTheDirectFormExactly)
{
    for (const int order : {2, 4})
        for (const int band : {kIirBandPass, kIirBandStop})
        {
            IirFilter mono(kIirChebyshev, band, order, 44100.0f),
                stereo(kIirChebyshev, band, order, 44100.0f);
            for (IirFilter* f : {&mono, &stereo})
            {
                f->setRipple(-0.5f);
                f->setFrequencies(800.0f, 2500.0f);
            }
            const int n = mono.zPoleCount();
            ASSERT_EQ(n, 2 * order);
            std::vector<float> x(96);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i * i))) * 0.5f;
            std::vector<double> xh(static_cast<size_t>(n) + 1, 0.0), yh(static_cast<size_t>(n) + 1, 0.0);
            std::vector<float> want;
            for (float in : x)
            {
                for (int k = 0; k < n; ++k)
                    xh[static_cast<size_t>(k)] = xh[static_cast<size_t>(k) + 1],
                    yh[static_cast<size_t>(k)] = yh[static_cast<size_t>(k) + 1];
                xh[static_cast<size_t>(n)] = static_cast<double>(mono.inputScale()) * in;
                double sum = 0.0;
                for (int k = 0; k <= n; ++k)
                    sum += mono.xCoeff(k) * xh[static_cast<size_t>(k)];
                sum += 1e-20;
                for (int k = 0; k < n; ++k)
                    sum += mono.yCoeff(k) * yh[static_cast<size_t>(k)];
                yh[static_cast<size_t>(n)] = sum;
                want.push_back(static_cast<float>(sum));
            }
            std::vector<float> got = x, left = x, right = x;
            for (size_t at = 0; at < x.size(); at += 32)
            {
                if (n == 4)
                {
                    mono.processMono4(got.data() + at, 32);
                    stereo.processStereo4(left.data() + at, right.data() + at, 32);
                }
                else
                {
                    mono.processMono8(got.data() + at, 32);
                    stereo.processStereo8(left.data() + at, right.data() + at, 32);
                }
            }
            EXPECT_EQ(got, want) << n << " poles";
            EXPECT_EQ(left, want) << n << " poles";
            EXPECT_EQ(right, want) << n << " poles";
        }
}

TEST(IirDesign, BesselTableIsTheBesselPolynomial)
{
    // The design's Bessel low pass, read back through its response, is 3 dB
    // down at the corner and matches the polynomial reference around it.
    for (int order = 1; order <= 10; ++order)
    {
        SCOPED_TRACE(order);
        const Design d{kIirBessel, kIirLowPass, order, 2000.0, 2000.0, 96000.0, 0.0};
        const IirFilter f = makeFilter(d);
        EXPECT_NEAR(20 * std::log10(designedMagnitude(f, 2000.0, 96000.0)), -3.0103, 2e-3);
        for (double freq : {500.0, 1000.0, 3000.0, 6000.0})
            EXPECT_NEAR(designedMagnitude(f, freq, 96000.0), referenceMagnitude(d, freq), 1e-4) << freq;
    }
}

TEST(IirFilterValue, AssignmentReplacesTheDesignWithoutSharingState)
{
    // Owners may swap a filter in place (a "Type" change) without allocating.
    IirFilter f(kIirChebyshev, kIirLowPass, 2, 44100.0f);
    f.setFrequency(1000.0f);
    std::vector<float> x(32, 1.0f);
    f.processMono2(x.data(), 32);
    f = IirFilter(kIirChebyshev, kIirLowPass, 1, 44100.0f);
    f.setFrequency(1000.0f);
    EXPECT_EQ(f.zPoleCount(), 1);
    std::vector<float> y(32, 1.0f), z(32, 1.0f);
    f.processMono1(y.data(), 32);
    IirFilter g(kIirChebyshev, kIirLowPass, 1, 44100.0f);
    g.setFrequency(1000.0f);
    g.processMono1(z.data(), 32);
    EXPECT_EQ(y, z);
    auto heap = IirFilter::create(kIirButterworth, kIirHighPass, 1, 48000.0f);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->corner1(), 30.0f);
    EXPECT_EQ(heap->options(), 0x2u | 0x40u);
}

// Design, processing and replacing a filter all run on the audio thread.
TEST(IirRealTime, DesignProcessAndReplaceAllocateNothing)
{
    IirFilter f(kIirChebyshev, kIirBandPass, 2, 44100.0f);
    float l[32] = {}, r[32] = {};
    l[0] = r[0] = 1.0f;
    const std::size_t before = allocationsOnThisThread();
    f.setRipple(-0.5f);
    f.setFrequencies(500.0f, 2000.0f);
    f.setSampleRate(48000.0f);
    f.processStereo4(l, r, 32);
    f = IirFilter(kIirChebyshev, kIirBandPass, 1, 48000.0f); // a "Type" change
    f.setFrequencies(700.0f, 900.0f);
    f.processMono2(l, 32);
    float x = 0.5f, rest = 0.0f;
    f.clear();
    f.splitSample1(&x, &rest);
    EXPECT_EQ(allocationsOnThisThread(), before);
}
