// Recursive filter design (Bessel, Butterworth, Chebyshev; low, high, band
// pass, band stop) and its difference-equation routines.
#include "modules/dsp/IirFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 6.283185307179586;
// 1 / pi, as the prewarping has always written it.
constexpr double kInvPi = 0.3183098861839;
// Added to every output so that the recursion never produces denormal numbers.
constexpr double kDenormalGuard = 1e-20;
// A block whose first output leaves +-kOverflowLimit restarts from silence.
constexpr float kOverflowLimit = 65536.0f;
// Ripple a new filter starts with (dB).
constexpr float kDefaultRipple = -20.0f;
// Corners a new filter starts with (Hz).
constexpr float kDefaultCorner1 = 30.0f;
constexpr float kDefaultCorner2 = 300.0f;

// Option bits of the record: prototype and band.
constexpr std::uint32_t kOptBessel = 0x1;
constexpr std::uint32_t kOptButterworth = 0x2;
constexpr std::uint32_t kOptChebyshev = 0x4;
constexpr std::uint32_t kOptLowPass = 0x20;
constexpr std::uint32_t kOptHighPass = 0x40;
constexpr std::uint32_t kOptBandPass = 0x80;
constexpr std::uint32_t kOptBandStop = 0x100;

// Poles with non-negative imaginary part of the Bessel prototypes of orders 1
// to 10, -3 dB at 1 rad/s. Order n starts at entry n*n/4: an odd order's real
// pole first, then its complex poles (conjugates not stored).
constexpr Complex kBesselPoles[] = {
    {-1.0, 0.0},
    {-1.10160133059, 0.636009824757},
    {-1.32267579991, 0.0},
    {-1.04740916101, 0.999264436281},
    {-1.37006783055, 0.410249717494},
    {-0.99520876435, 1.25710573945},
    {-1.50231627145, 0.0},
    {-1.38087732586, 0.717909587627},
    {-0.957676548563, 1.47112432073},
    {-1.57149040362, 0.320896374221},
    {-1.3818580976, 0.971471890712},
    {-0.930656522947, 1.66186326894},
    {-1.68436817927, 0.0},
    {-1.61203876622, 0.589244506931},
    {-1.3789032168, 1.1915667778},
    {-0.909867780623, 1.83645135304},
    {-1.7574084004, 0.272867575103},
    {-1.63693941813, 0.822795625139},
    {-1.37384121764, 1.38835657588},
    {-0.892869718847, 1.99832584364},
    {-1.85660050123, 0.0},
    {-1.80717053496, 0.512383730575},
    {-1.65239648458, 1.03138956698},
    {-1.36758830979, 1.56773371224},
    {-0.878399276161, 2.14980052431},
    {-1.92761969145, 0.241623471082},
    {-1.84219624443, 0.727257597722},
    {-1.6618102414, 1.22110021857},
    {-1.36069227838, 1.73350574267},
    {-0.865756901707, 2.29260483098},
};

Complex add(Complex a, Complex b)
{
    return {a.re + b.re, a.im + b.im};
}
Complex sub(Complex a, Complex b)
{
    return {a.re - b.re, a.im - b.im};
}
Complex scale(Complex a, double k)
{
    return {a.re * k, a.im * k};
}
Complex conj(Complex a)
{
    return {a.re, -a.im};
}
Complex neg(Complex a)
{
    return {-a.re, -a.im};
}

bool isFinite(Complex c)
{
    return std::isfinite(c.re) && std::isfinite(c.im);
}

// Product of (z - r[i]) as coefficients c[0..n], c[i] multiplying z^i.
void expandRoots(const Complex* roots, int n, Complex* c)
{
    c[0] = {1.0, 0.0};
    for (int i = 1; i <= n; ++i)
        c[i] = {0.0, 0.0};
    for (int r = 0; r < n; ++r)
    {
        const Complex w = neg(roots[r]);
        for (int i = n; i >= 1; --i)
            c[i] = add(complexMultiply(w, c[i]), c[i - 1]);
        c[0] = complexMultiply(w, c[0]);
    }
}

int clampOrder(int prototype, int band, int order)
{
    int most = kIirMaxPoles;
    if (band == kIirBandPass || (band != kIirLowPass && band != kIirHighPass))
        most = kIirMaxPoles / 2;
    if (prototype == kIirBessel)
        most = std::min(most, kIirMaxBesselOrder);
    return std::clamp(order, 1, most);
}
} // namespace

// ---------------------------------------------------------------------------
// Complex arithmetic

Complex expj(double theta)
{
    return {std::cos(theta), std::sin(theta)};
}

Complex complexMultiply(Complex a, Complex b)
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

Complex complexDivide(Complex a, Complex b)
{
    const double d = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

Complex complexSqrt(Complex x)
{
    const double r = std::hypot(x.re, x.im);
    const double a = 0.5 * (r + x.re);
    const double b = 0.5 * (r - x.re);
    Complex z{a < 0.0 ? 0.0 : std::sqrt(a), b < 0.0 ? 0.0 : std::sqrt(b)};
    if (x.im < 0.0)
        z.im = -z.im;
    return z;
}

Complex evaluatePolynomial(const Complex* c, int n, Complex z)
{
    Complex sum{};
    for (int i = n; i >= 0; --i)
        sum = add(complexMultiply(sum, z), c[i]);
    return sum;
}

Complex evaluateRatio(const Complex* top, int nTop, const Complex* bottom, int nBottom, Complex z)
{
    return complexDivide(evaluatePolynomial(top, nTop, z), evaluatePolynomial(bottom, nBottom, z));
}

// ---------------------------------------------------------------------------
// Construction and setters

IirFilter::IirFilter(int prototype, int band, int order, float sampleRate)
    : mOrder(clampOrder(prototype, band, order)), mRipple(kDefaultRipple), mPoleMask(~0u)
{
    mInvOrder = 1.0f / static_cast<float>(mOrder);
    mSampleRate = sampleRate;
    // A rate that is no positive number designs nothing until a valid one is set.
    mInvSampleRate = sampleRate > 0.0f ? 1.0f / sampleRate : 0.0f;
    mNyquist = sampleRate * 0.5f;
    mOptions = prototype == kIirBessel      ? kOptBessel
               : prototype == kIirChebyshev ? kOptChebyshev
                                            : kOptButterworth;
    mOptions |= band == kIirLowPass    ? kOptLowPass
                : band == kIirHighPass ? kOptHighPass
                : band == kIirBandPass ? kOptBandPass
                                       : kOptBandStop;
    mCorner1 = mAskedCorner1 = kDefaultCorner1;
    mCorner2 = mAskedCorner2 = kDefaultCorner2;
}

std::unique_ptr<IirFilter> IirFilter::create(int prototype, int band, int order, float sampleRate)
{
    return std::make_unique<IirFilter>(prototype, band, order, sampleRate);
}

void IirFilter::setFrequency(float f)
{
    if (f != mCorner1)
    {
        mCorner2 = mAskedCorner2 = f;
        mCorner1 = mAskedCorner1 = f;
        design();
    }
}

void IirFilter::setFrequencies(float f1, float f2)
{
    if (f1 != mCorner1 || f2 != mCorner2)
    {
        mCorner1 = mAskedCorner1 = f1;
        mCorner2 = mAskedCorner2 = f2;
        design();
    }
}

void IirFilter::setSampleRate(float rate)
{
    if (!(rate > 0.0f) || !std::isfinite(rate))
        return;
    if (rate != mSampleRate)
    {
        mSampleRate = rate;
        mInvSampleRate = 1.0f / rate;
        mNyquist = rate * 0.5f;
        // The corners asked for, not the ones the old rate's limits left:
        // a corner cut to 4 kHz at 8 kHz is 19.5 kHz again back at 44.1 kHz.
        mCorner1 = mAskedCorner1;
        mCorner2 = mAskedCorner2;
        design();
    }
}

void IirFilter::setRipple(float dB)
{
    if (dB != mRipple && dB < 0.0f)
    {
        mRipple = dB;
        design();
    }
}

void IirFilter::clear()
{
    for (Tap& t : mTaps)
        t.xHistory = t.yHistory = 0.0;
    mHistory2.fill({});
}

// ---------------------------------------------------------------------------
// Design

void IirFilter::design()
{
    // 1. Corner limits (a corner that is not a number takes the lower limit).
    if (!(mCorner1 >= kIirMinCorner))
        mCorner1 = kIirMinCorner;
    if (mCorner1 > mNyquist)
        mCorner1 = mNyquist;
    if (!(mCorner2 >= kIirMinCorner))
        mCorner2 = kIirMinCorner;
    if (mCorner2 > mNyquist)
        mCorner2 = mNyquist - kIirUpperCornerMargin;

    if (!(mSampleRate > 0.0f) || !std::isfinite(mSampleRate))
        return;

    // 2.
    mPoleMask = ~0u;
    mRawAlpha1 = mCorner1 * mInvSampleRate;
    mRawAlpha2 = mCorner2 * mInvSampleRate;
    // 3.
    prototypePoles();
    // 4. Prewarping, so that the corners land where asked after the bilinear transform.
    mWarpedAlpha1 = static_cast<float>(std::tan(kPi * mRawAlpha1) * kInvPi);
    mWarpedAlpha2 = static_cast<float>(std::tan(kPi * mRawAlpha2) * kInvPi);
    // 5 - 7.
    bandTransform();
    bilinearTransform();
    expandAndNormalise();
}

void IirFilter::offerPole(Complex z)
{
    if (z.re < 0.0)
    {
        if ((mPoleMask & 1u) != 0 && mSPoleCount < kIirMaxPoles)
            mSPoles[mSPoleCount++] = z;
        mPoleMask >>= 1;
    }
}

void IirFilter::prototypePoles()
{
    mSPoleCount = 0;
    if ((mOptions & kOptBessel) != 0)
    {
        int p = mOrder * mOrder / 4;
        if ((mOrder & 1) != 0)
            offerPole(kBesselPoles[p++]);
        for (int i = 0; i < mOrder / 2; ++i)
        {
            offerPole(kBesselPoles[p]);
            offerPole(conj(kBesselPoles[p]));
            ++p;
        }
        return;
    }

    // Butterworth: the points of the unit circle in the left half-plane.
    for (int i = 0; i < 2 * mOrder; ++i)
    {
        const double a = (mOrder & 1) != 0 ? kPi * i : kPi * (i + 0.5);
        const auto theta = static_cast<float>(a * mInvOrder);
        offerPole(expj(theta));
    }

    if ((mOptions & kOptChebyshev) != 0)
    {
        // Squeeze the circle into the ellipse that gives the asked ripple.
        const auto rip = static_cast<float>(std::pow(10.0, -mRipple * 0.1));
        const auto eps = static_cast<float>(std::sqrt(rip - 1.0));
        const double x = 1.0 / eps;
        const auto y = static_cast<float>(std::log(x + std::sqrt(x * x + 1.0)) * mInvOrder);
        const auto sh = static_cast<float>(std::sinh(y));
        const auto ch = static_cast<float>(std::cosh(y));
        for (int i = 0; i < mSPoleCount; ++i)
        {
            mSPoles[i].re *= sh;
            mSPoles[i].im *= ch;
        }
    }
}

void IirFilter::bandTransform()
{
    const auto w1 = static_cast<float>(kTwoPi * mWarpedAlpha1);
    const auto w2 = static_cast<float>(kTwoPi * mWarpedAlpha2);
    const int n = mSPoleCount;

    if ((mOptions & kOptLowPass) != 0)
    {
        for (int i = 0; i < n; ++i)
            mSPoles[i] = scale(mSPoles[i], w1);
        mSZeroCount = 0;
    }
    else if ((mOptions & kOptHighPass) != 0)
    {
        for (int i = 0; i < n; ++i)
            mSPoles[i] = complexDivide({w1, 0.0}, mSPoles[i]);
        for (int i = 0; i < n; ++i)
            mSZeros[i] = {0.0, 0.0};
        mSZeroCount = n;
    }
    else
    {
        const bool pass = (mOptions & kOptBandPass) != 0;
        const auto w0 = static_cast<float>(std::sqrt(static_cast<double>(w1) * w2));
        const float bw = w2 - w1;
        for (int i = 0; i < n; ++i)
        {
            const Complex p = mSPoles[i];
            const Complex h = pass ? scale(p, 0.5 * bw) : scale(complexDivide({bw, 0.0}, p), 0.5);
            const Complex q = complexDivide({w0, 0.0}, h);
            const Complex t = complexSqrt(sub({1.0, 0.0}, complexMultiply(q, q)));
            mSPoles[i] = complexMultiply(h, add({1.0, 0.0}, t));
            mSPoles[n + i] = complexMultiply(h, sub({1.0, 0.0}, t));
        }
        if (pass)
        {
            for (int i = 0; i < n; ++i)
                mSZeros[i] = {0.0, 0.0};
            mSZeroCount = n;
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                mSZeros[i] = {0.0, w0};
                mSZeros[n + i] = {0.0, -static_cast<double>(w0)};
            }
            mSZeroCount = 2 * n;
        }
        mSPoleCount = 2 * n;
    }
}

void IirFilter::bilinearTransform()
{
    const Complex two{2.0, 0.0};
    mZPoleCount = mSPoleCount;
    mZZeroCount = mSZeroCount;
    for (int i = 0; i < mZPoleCount; ++i)
        mZPoles[i] = complexDivide(add(two, mSPoles[i]), sub(two, mSPoles[i]));
    for (int i = 0; i < mZZeroCount; ++i)
        mZZeros[i] = complexDivide(add(two, mSZeros[i]), sub(two, mSZeros[i]));
    // Zeros at infinity in the s-plane land at the Nyquist frequency.
    while (mZZeroCount < mZPoleCount)
        mZZeros[mZZeroCount++] = {-1.0, 0.0};
}

void IirFilter::expandAndNormalise()
{
    const int n = mZPoleCount;
    std::array<Complex, kHistory> top{};
    std::array<Complex, kHistory> bottom{};
    expandRoots(mZZeros.data(), n, top.data());
    expandRoots(mZPoles.data(), n, bottom.data());

    Complex dcGain = mDcGain;
    Complex centreGain = mCentreGain;
    Complex hfGain = mHfGain;
    const bool low = (mOptions & kOptLowPass) != 0;
    const bool high = (mOptions & kOptHighPass) != 0;
    const bool pass = (mOptions & kOptBandPass) != 0;
    const bool stop = (mOptions & kOptBandStop) != 0;
    if (pass)
    {
        const auto theta = static_cast<float>((mRawAlpha2 + mRawAlpha1) * kPi);
        centreGain = evaluateRatio(top.data(), n, bottom.data(), n, expj(theta));
    }
    if (low || stop)
        dcGain = evaluateRatio(top.data(), n, bottom.data(), n, {1.0, 0.0});
    if (high || stop)
        hfGain = evaluateRatio(top.data(), n, bottom.data(), n, {-1.0, 0.0});

    Complex g = stop   ? complexSqrt(complexMultiply(dcGain, hfGain))
                : pass ? centreGain
                : high ? hfGain
                       : dcGain;
    const double scaleValue = 1.0 / std::hypot(g.re, g.im);

    std::array<double, kHistory> xCoeffs{};
    std::array<double, kHistory> yCoeffs{};
    bool finite = std::isfinite(scaleValue) && isFinite(g);
    for (int i = 0; i <= n; ++i)
    {
        xCoeffs[i] = top[i].re / bottom[n].re;
        yCoeffs[i] = -(bottom[i].re / bottom[n].re);
        finite = finite && std::isfinite(xCoeffs[i]) && std::isfinite(yCoeffs[i]);
    }
    // A degenerate design (a band of zero width) would only ever output NaN:
    // keep the last good coefficients instead.
    if (!finite || !std::isfinite(static_cast<float>(scaleValue)))
        return;
    mDcGain = dcGain;
    mCentreGain = centreGain;
    mHfGain = hfGain;
    for (int i = 0; i < kHistory; ++i)
    {
        mTaps[i].xCoeff = xCoeffs[i];
        mTaps[i].yCoeff = yCoeffs[i];
    }
    mInputScale = static_cast<float>(scaleValue);
}

// ---------------------------------------------------------------------------
// Processing

template <int N, class H> inline float IirFilter::step(float x, H xh, H yh)
{
    for (int k = 0; k < N; ++k)
        xh[k] = xh[k + 1];
    xh[N] = static_cast<double>(mInputScale) * x;
    for (int k = 0; k < N; ++k)
        yh[k] = yh[k + 1];
    double sum = 0.0;
    for (int k = 0; k <= N; ++k)
        sum += mTaps[k].xCoeff * xh[k];
    for (int k = 0; k < N; ++k)
        sum += mTaps[k].yCoeff * yh[k];
    sum += kDenormalGuard;
    yh[N] = sum;
    return static_cast<float>(sum);
}

void IirFilter::guard(float firstOutput)
{
    if (firstOutput > kOverflowLimit || firstOutput < -kOverflowLimit || std::isnan(firstOutput))
        clear();
}

// The block routines keep the coefficients and both histories in locals for
// the whole block, so the recurrence runs in registers instead of through
// the filter record.
namespace
{
// One value of every term of the filter record (a coefficient or a history
// of one channel), read or written as term k.
template <class R> struct TermView
{
    R* rows;
    double R::*field;
    double& operator[](int k) const { return rows[k].*field; }
};
template <class R> TermView(R*, double R::*) -> TermView<R>;

template <int N> struct IirLocal
{
    double b[N + 1];
    double a[N];
    double x[N + 1];
    double y[N + 1];
    double scale;

    template <class C, class H>
    IirLocal(C xc, C yc, H xh, H yh, float inputScale) : scale(static_cast<double>(inputScale))
    {
        for (int k = 0; k <= N; ++k)
            b[k] = xc[k], x[k] = xh[k], y[k] = yh[k];
        for (int k = 0; k < N; ++k)
            a[k] = yc[k];
    }
    template <class H> void store(H xh, H yh) const
    {
        for (int k = 0; k <= N; ++k)
            xh[k] = x[k], yh[k] = y[k];
    }
    float step(float in)
    {
        for (int k = 0; k < N; ++k)
            x[k] = x[k + 1];
        x[N] = scale * in;
        for (int k = 0; k < N; ++k)
            y[k] = y[k + 1];
        // The feed-forward part and the guard first, then the outputs, the
        // newest last: only one product and one sum wait for the previous
        // output (the same terms as step(), summed in another order, which
        // moves the result by a rounding step of double precision at most).
        double sum = 0.0;
        for (int k = 0; k <= N; ++k)
            sum += b[k] * x[k];
        sum += kDenormalGuard;
        for (int k = 0; k < N; ++k)
            sum += a[k] * y[k];
        y[N] = sum;
        return static_cast<float>(sum);
    }
};

// The one- and two-pole forms, the common ones, with every value in a
// variable of its own (same terms, same order as above): the general form's
// arrays, shifted every sample, lead the compiler to pair neighbouring
// values in vector registers, and the shuffles and store-to-load round
// trips of that pairing then sit on the path from one output to the next.
// The four- and eight-pole forms the same way (same terms, same order).
template <> struct IirLocal<4>
{
    double b0, b1, b2, b3, b4;
    double a0, a1, a2, a3;
    double x0, x1, x2, x3, x4;
    double y0, y1, y2, y3, y4;
    double scale;

    template <class C, class H>
    IirLocal(C xc, C yc, H xh, H yh, float inputScale)
        : b0(xc[0]), b1(xc[1]), b2(xc[2]), b3(xc[3]), b4(xc[4]), a0(yc[0]), a1(yc[1]), a2(yc[2]), a3(yc[3]),
          x0(xh[0]), x1(xh[1]), x2(xh[2]), x3(xh[3]), x4(xh[4]), y0(yh[0]), y1(yh[1]), y2(yh[2]), y3(yh[3]),
          y4(yh[4]), scale(static_cast<double>(inputScale))
    {
    }
    template <class H> void store(H xh, H yh) const
    {
        xh[0] = x0;
        xh[1] = x1;
        xh[2] = x2;
        xh[3] = x3;
        xh[4] = x4;
        yh[0] = y0;
        yh[1] = y1;
        yh[2] = y2;
        yh[3] = y3;
        yh[4] = y4;
    }
    float step(float in)
    {
        x0 = x1, x1 = x2, x2 = x3, x3 = x4, x4 = scale * in;
        y0 = y1, y1 = y2, y2 = y3, y3 = y4;
        double sum = 0.0;
        sum += b0 * x0;
        sum += b1 * x1;
        sum += b2 * x2;
        sum += b3 * x3;
        sum += b4 * x4;
        sum += kDenormalGuard;
        sum += a0 * y0;
        sum += a1 * y1;
        sum += a2 * y2;
        sum += a3 * y3;
        y4 = sum;
        return static_cast<float>(sum);
    }
};

template <> struct IirLocal<8>
{
    double b0, b1, b2, b3, b4, b5, b6, b7, b8;
    double a0, a1, a2, a3, a4, a5, a6, a7;
    double x0, x1, x2, x3, x4, x5, x6, x7, x8;
    double y0, y1, y2, y3, y4, y5, y6, y7, y8;
    double scale;

    template <class C, class H>
    IirLocal(C xc, C yc, H xh, H yh, float inputScale)
        : b0(xc[0]), b1(xc[1]), b2(xc[2]), b3(xc[3]), b4(xc[4]), b5(xc[5]), b6(xc[6]), b7(xc[7]), b8(xc[8]),
          a0(yc[0]), a1(yc[1]), a2(yc[2]), a3(yc[3]), a4(yc[4]), a5(yc[5]), a6(yc[6]), a7(yc[7]), x0(xh[0]),
          x1(xh[1]), x2(xh[2]), x3(xh[3]), x4(xh[4]), x5(xh[5]), x6(xh[6]), x7(xh[7]), x8(xh[8]), y0(yh[0]),
          y1(yh[1]), y2(yh[2]), y3(yh[3]), y4(yh[4]), y5(yh[5]), y6(yh[6]), y7(yh[7]), y8(yh[8]),
          scale(static_cast<double>(inputScale))
    {
    }
    template <class H> void store(H xh, H yh) const
    {
        xh[0] = x0;
        xh[1] = x1;
        xh[2] = x2;
        xh[3] = x3;
        xh[4] = x4;
        xh[5] = x5;
        xh[6] = x6;
        xh[7] = x7;
        xh[8] = x8;
        yh[0] = y0;
        yh[1] = y1;
        yh[2] = y2;
        yh[3] = y3;
        yh[4] = y4;
        yh[5] = y5;
        yh[6] = y6;
        yh[7] = y7;
        yh[8] = y8;
    }
    float step(float in)
    {
        x0 = x1, x1 = x2, x2 = x3, x3 = x4, x4 = x5, x5 = x6, x6 = x7, x7 = x8, x8 = scale * in;
        y0 = y1, y1 = y2, y2 = y3, y3 = y4, y4 = y5, y5 = y6, y6 = y7, y7 = y8;
        double sum = 0.0;
        sum += b0 * x0;
        sum += b1 * x1;
        sum += b2 * x2;
        sum += b3 * x3;
        sum += b4 * x4;
        sum += b5 * x5;
        sum += b6 * x6;
        sum += b7 * x7;
        sum += b8 * x8;
        sum += kDenormalGuard;
        sum += a0 * y0;
        sum += a1 * y1;
        sum += a2 * y2;
        sum += a3 * y3;
        sum += a4 * y4;
        sum += a5 * y5;
        sum += a6 * y6;
        sum += a7 * y7;
        y8 = sum;
        return static_cast<float>(sum);
    }
};

template <> struct IirLocal<2>
{
    double b0, b1, b2, a0, a1;
    double x0, x1, x2, y0, y1, y2;
    double scale;

    template <class C, class H>
    IirLocal(C xc, C yc, H xh, H yh, float inputScale)
        : b0(xc[0]), b1(xc[1]), b2(xc[2]), a0(yc[0]), a1(yc[1]), x0(xh[0]), x1(xh[1]), x2(xh[2]), y0(yh[0]),
          y1(yh[1]), y2(yh[2]), scale(static_cast<double>(inputScale))
    {
    }
    template <class H> void store(H xh, H yh) const
    {
        xh[0] = x0, xh[1] = x1, xh[2] = x2;
        yh[0] = y0, yh[1] = y1, yh[2] = y2;
    }
    float step(float in)
    {
        x0 = x1, x1 = x2, x2 = scale * in;
        y0 = y1, y1 = y2;
        double sum = 0.0;
        sum += b0 * x0;
        sum += b1 * x1;
        sum += b2 * x2;
        sum += kDenormalGuard;
        sum += a0 * y0;
        sum += a1 * y1;
        y2 = sum;
        return static_cast<float>(sum);
    }
    // Two samples at once. The second output is written in terms of the two
    // outputs before the pair (the first one's recurrence put into its own),
    // so both wait for one product and one sum of the previous pair: half
    // the chain per sample of step(). Same filter; the sums are grouped
    // otherwise, which moves an output by a few rounding steps of double
    // precision, far below what a float holds.
    void stepPair(float& first, float& second)
    {
        const double xa = scale * first;
        const double xb = scale * second;
        const double fa = b0 * x1 + b1 * x2 + b2 * xa + kDenormalGuard;
        const double fb = b0 * x2 + b1 * xa + b2 * xb + kDenormalGuard;
        x0 = x2, x1 = xa, x2 = xb;
        const double older = y1, newest = y2;
        const double ya = (fa + a0 * older) + a1 * newest;
        const double yb = ((fb + a1 * fa) + a1a0 * older) + pairA1 * newest;
        y0 = newest, y1 = ya, y2 = yb;
        first = static_cast<float>(ya);
        second = static_cast<float>(yb);
    }
    // The pair's coefficients on the outputs before it.
    double pairA1 = a0 + a1 * a1;
    double a1a0 = a1 * a0;
};

template <> struct IirLocal<1>
{
    double b0, b1, a0;
    double x0, x1, y0, y1;
    double scale;

    template <class C, class H>
    IirLocal(C xc, C yc, H xh, H yh, float inputScale)
        : b0(xc[0]), b1(xc[1]), a0(yc[0]), x0(xh[0]), x1(xh[1]), y0(yh[0]), y1(yh[1]),
          scale(static_cast<double>(inputScale))
    {
    }
    template <class H> void store(H xh, H yh) const
    {
        xh[0] = x0, xh[1] = x1;
        yh[0] = y0, yh[1] = y1;
    }
    float step(float in)
    {
        x0 = x1, x1 = scale * in;
        y0 = y1;
        double sum = 0.0;
        sum += b0 * x0;
        sum += b1 * x1;
        sum += kDenormalGuard;
        sum += a0 * y0;
        y1 = sum;
        return static_cast<float>(sum);
    }
    // Two samples at once, as in the two-pole form.
    void stepPair(float& first, float& second)
    {
        const double xa = scale * first;
        const double xb = scale * second;
        const double fa = b0 * x1 + b1 * xa + kDenormalGuard;
        const double fb = b0 * xa + b1 * xb + kDenormalGuard;
        x0 = xa, x1 = xb;
        const double newest = y1;
        const double ya = fa + a0 * newest;
        const double yb = (fb + a0 * fa) + pairA0 * newest;
        y0 = ya, y1 = yb;
        first = static_cast<float>(ya);
        second = static_cast<float>(yb);
    }
    double pairA0 = a0 * a0;
};

// Pairs through stepPair where the form has one, the rest one at a time.
template <int N> constexpr bool kHasPairStep = N <= 2;
} // namespace

template <int N> void IirFilter::processMono(float* buffer, int count)
{
    if (count <= 0)
        return;
    const TermView xc{mTaps.data(), &Tap::xCoeff}, yc{mTaps.data(), &Tap::yCoeff};
    IirLocal<N> f(xc, yc, TermView{mTaps.data(), &Tap::xHistory}, TermView{mTaps.data(), &Tap::yHistory},
                  mInputScale);
    int i = 0;
    if constexpr (kHasPairStep<N>)
        for (; i + 2 <= count; i += 2)
            f.stepPair(buffer[i], buffer[i + 1]);
    for (; i < count; ++i)
        buffer[i] = f.step(buffer[i]);
    f.store(TermView{mTaps.data(), &Tap::xHistory}, TermView{mTaps.data(), &Tap::yHistory});
    guard(buffer[0]);
}

template <int N> void IirFilter::processStereo(float* left, float* right, int count)
{
    if (count <= 0)
        return;
    // Both channels in one loop: two independent recurrences side by side.
    const TermView xh1{mTaps.data(), &Tap::xHistory}, yh1{mTaps.data(), &Tap::yHistory};
    const TermView xh2{mHistory2.data(), &History2::x}, yh2{mHistory2.data(), &History2::y};
    const TermView xc{mTaps.data(), &Tap::xCoeff}, yc{mTaps.data(), &Tap::yCoeff};
    IirLocal<N> l(xc, yc, xh1, yh1, mInputScale);
    IirLocal<N> r(xc, yc, xh2, yh2, mInputScale);
    int i = 0;
    if constexpr (kHasPairStep<N>)
        for (; i + 2 <= count; i += 2)
        {
            l.stepPair(left[i], left[i + 1]);
            r.stepPair(right[i], right[i + 1]);
        }
    for (; i < count; ++i)
    {
        left[i] = l.step(left[i]);
        right[i] = r.step(right[i]);
    }
    l.store(xh1, yh1);
    r.store(xh2, yh2);
    guard(left[0]);
}

void IirFilter::processMono1(float* buffer, int count)
{
    processMono<1>(buffer, count);
}
void IirFilter::processMono2(float* buffer, int count)
{
    processMono<2>(buffer, count);
}
void IirFilter::processMono4(float* buffer, int count)
{
    processMono<4>(buffer, count);
}
void IirFilter::processMono8(float* buffer, int count)
{
    processMono<8>(buffer, count);
}
void IirFilter::processStereo1(float* left, float* right, int count)
{
    processStereo<1>(left, right, count);
}
void IirFilter::processStereo2(float* left, float* right, int count)
{
    processStereo<2>(left, right, count);
}
void IirFilter::processStereo4(float* left, float* right, int count)
{
    processStereo<4>(left, right, count);
}
void IirFilter::processStereo8(float* left, float* right, int count)
{
    processStereo<8>(left, right, count);
}

void IirFilter::processSample2(float* sample)
{
    *sample =
        step<2>(*sample, TermView{mTaps.data(), &Tap::xHistory}, TermView{mTaps.data(), &Tap::yHistory});
}

void IirFilter::splitSample1(float* sample, float* rest)
{
    const float x = *sample;
    const float y =
        step<1>(x, TermView{mTaps.data(), &Tap::xHistory}, TermView{mTaps.data(), &Tap::yHistory});
    *sample = y;
    *rest = x - y;
}

void IirFilter::splitPair1(float* first, float* firstRest, float* second, float* secondRest)
{
    splitSample1(first, firstRest);
    const float x = *second;
    const float y =
        step<1>(x, TermView{mHistory2.data(), &History2::x}, TermView{mHistory2.data(), &History2::y});
    *second = y;
    *secondRest = x - y;
}
