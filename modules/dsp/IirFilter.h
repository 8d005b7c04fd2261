// The designed recursive (IIR) filter behind the filter modules, the crossover
// and the dither's noise shaping: Bessel, Butterworth or Chebyshev prototype,
// low pass, high pass, band pass or band stop, designed by the classic
// pole-zero method (prototype poles, band transform, bilinear transform with
// prewarped corners, expansion into polynomials, gain normalisation) and run
// as a direct-form difference equation on single-precision samples.
//
// Coefficients and histories are kept in double precision: a narrow band at
// low frequencies (a 50 Hz hum notch, say) puts its poles so close to z = 1
// that single-precision coefficients or histories turn the filter unstable.
//
// An IirFilter is a plain value: its whole record lives inside the object, so
// an owner can keep one as a member, or replace one by assignment on the audio
// thread without allocating. Not synchronised: its owner calls every operation
// from one thread (the audio thread, inside the module's parameter update and
// receive routines).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

// A complex number of the design arithmetic (double precision).
struct Complex
{
    double re = 0.0;
    double im = 0.0;
};

Complex expj(double theta);
Complex complexMultiply(Complex a, Complex b);
// No scaling and no check of the divisor.
Complex complexDivide(Complex a, Complex b);
// Principal square root; round-off never gives a NaN.
Complex complexSqrt(Complex x);
// Horner's rule over c[0..n] (c[i] multiplies z^i).
Complex evaluatePolynomial(const Complex* c, int n, Complex z);
Complex evaluateRatio(const Complex* top, int nTop, const Complex* bottom, int nBottom, Complex z);

// Prototype selectors of IirFilter::IirFilter (any other value gives Butterworth).
inline constexpr int kIirBessel = 0;
inline constexpr int kIirButterworth = 1;
inline constexpr int kIirChebyshev = 2;
// Band selectors (any other value gives band stop).
inline constexpr int kIirLowPass = 0;
inline constexpr int kIirHighPass = 1;
inline constexpr int kIirBandPass = 2;
inline constexpr int kIirBandStop = 3;

// Most poles (and zeros) a design holds in either domain.
inline constexpr int kIirMaxPoles = 16;
// Highest Bessel order of the pole table.
inline constexpr int kIirMaxBesselOrder = 10;
// Lowest corner a design uses (Hz), and how far below the Nyquist frequency
// an upper band corner above it is placed (Hz).
inline constexpr float kIirMinCorner = 20.0f;
inline constexpr float kIirUpperCornerMargin = 100.0f;

class IirFilter
{
  public:
    // Makes the filter record: corners 30 Hz and 300 Hz, ripple -20 dB, zero
    // coefficients and histories. Nothing is designed yet: the filter outputs
    // 1e-20 until a setter changes a value. Orders beyond the record's limits
    // are brought inside them (low/high pass 1..16, band pass/stop 1..8, Bessel 1..10).
    IirFilter(int prototype, int band, int order, float sampleRate);

    // The same, on the heap, for owners that keep a pointer.
    static std::unique_ptr<IirFilter> create(int prototype, int band, int order, float sampleRate);

    // Recomputes the coefficients from the current fields. Corners are clamped
    // (corner1 to 20 Hz .. Nyquist, corner2 to 20 Hz .. Nyquist - 100 Hz) and
    // written back. A design that cannot be made (invalid sample rate, equal band
    // corners) keeps the coefficients it had.
    void design();

    // Both corners to f and redesign, when f differs from corner1.
    void setFrequency(float f);
    // Both corners and redesign, when either differs.
    void setFrequencies(float f1, float f2);
    // New rate and redesign, when it differs (the corners stay in Hz: the
    // design starts again from the corners last set, before the limits of
    // any earlier rate cut them). Rates that are not a positive number are
    // ignored.
    void setSampleRate(float rate);
    // Chebyshev pass-band ripple in dB (negative); 0 and above are ignored.
    void setRipple(float dB);
    // Zeroes the histories of both channels; the design stays.
    void clear();

    // Block routines for a design of 1, 2, 4 or 8 z-domain poles (the caller
    // picks the one matching zPoleCount()). Mono runs on the first channel's
    // history, stereo on both. After the block, a first output (left for stereo)
    // beyond +-65536 or not a number clears both histories.
    void processMono1(float* buffer, int count);
    void processMono2(float* buffer, int count);
    void processMono4(float* buffer, int count);
    void processMono8(float* buffer, int count);
    void processStereo1(float* left, float* right, int count);
    void processStereo2(float* left, float* right, int count);
    void processStereo4(float* left, float* right, int count);
    void processStereo8(float* left, float* right, int count);
    // One sample in place through a 2-pole design, first history, no guard.
    void processSample2(float* sample);
    // One sample through a 1-pole design, first history: the sample becomes the
    // output y, rest receives the input minus y (what the filter took out).
    void splitSample1(float* sample, float* rest);
    // splitSample1 on the first pair with the first history, then on the second pair with the second.
    void splitPair1(float* first, float* firstRest, float* second, float* secondRest);

    // What the design holds (for owners that compare, and for tests).
    float corner1() const { return mCorner1; }
    float corner2() const { return mCorner2; }
    float ripple() const { return mRipple; }
    float sampleRate() const { return mSampleRate; }
    int order() const { return mOrder; }
    int sPoleCount() const { return mSPoleCount; }
    int sZeroCount() const { return mSZeroCount; }
    int zPoleCount() const { return mZPoleCount; }
    int zZeroCount() const { return mZZeroCount; }
    Complex zPole(int i) const { return mZPoles[i]; }
    Complex zZero(int i) const { return mZZeros[i]; }
    // Feed-forward coefficient i: multiplies the scaled input N - i samples back (i = N: the newest).
    double xCoeff(int i) const { return mTaps[i].xCoeff; }
    // Feedback coefficient i (multiplies the output N - i samples back), i < N.
    double yCoeff(int i) const { return mTaps[i].yCoeff; }
    // Gain applied to every input sample: 1 / |response at the normalisation point|.
    float inputScale() const { return mInputScale; }
    std::uint32_t options() const { return mOptions; }

  private:
    static constexpr int kHistory = kIirMaxPoles + 1;

    // Term k of the recurrence: its two coefficients and the first channel's
    // input and output k samples back. Kept side by side, so that a block
    // through a low-order filter reads two cache lines of the record, not
    // one per array: an effect of thousands of filters then stays in the
    // caches far longer.
    struct Tap
    {
        double xCoeff = 0.0;
        double yCoeff = 0.0;
        double xHistory = 0.0;
        double yHistory = 0.0;
    };
    // The second channel's input and output history, term by term.
    struct History2
    {
        double x = 0.0;
        double y = 0.0;
    };

    void offerPole(Complex z);
    void prototypePoles();
    void bandTransform();
    void bilinearTransform();
    void expandAndNormalise();

    template <int N, class H> float step(float x, H xh, H yh);
    template <int N> void processMono(float* buffer, int count);
    template <int N> void processStereo(float* left, float* right, int count);
    void guard(float firstOutput);

    // What every block reads, at the front.
    float mInputScale = 0.0f;
    std::uint32_t mOptions = 0;
    int mOrder = 1;
    std::array<Tap, kHistory> mTaps{};
    std::array<History2, kHistory> mHistory2{};

    std::array<Complex, kIirMaxPoles> mSPoles{};
    std::array<Complex, kIirMaxPoles> mSZeros{};
    int mSPoleCount = 0;
    int mSZeroCount = 0;
    std::array<Complex, kIirMaxPoles> mZPoles{};
    std::array<Complex, kIirMaxPoles> mZZeros{};
    int mZPoleCount = 0;
    int mZZeroCount = 0;
    float mInvOrder = 1.0f;
    float mRawAlpha1 = 0.0f;
    float mRawAlpha2 = 0.0f;
    float mCorner1 = 0.0f;
    float mCorner2 = 0.0f;
    // The corners as last set, before the design's limits.
    float mAskedCorner1 = 0.0f;
    float mAskedCorner2 = 0.0f;
    Complex mDcGain{};
    Complex mCentreGain{};
    Complex mHfGain{};
    float mWarpedAlpha1 = 0.0f;
    float mWarpedAlpha2 = 0.0f;
    float mRipple = 0.0f;
    std::uint32_t mPoleMask = 0;
    float mSampleRate = 0.0f;
    float mNyquist = 0.0f;
    float mInvSampleRate = 0.0f;
};
