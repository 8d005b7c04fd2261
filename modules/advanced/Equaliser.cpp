// The shelving and peak equaliser.
#include "modules/advanced/Equaliser.h"

#include "modules/advanced/AnalysisRegistration.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr float kDenormalGuard = 1e-20f;
} // namespace

EqFilter::EqFilter(int typeId, std::string name, float sampleRate, bool stereo, int shape,
                   CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true), mShape(shape)
{
    // Zeroed so the first paramClockTick below finds every parameter changed and copies its value
    // in.
    mStoredFreq = mStoredGainDb = mStoredQ = 0.0f;
    const char* moduleKey = shape == kLowShelf    ? "EqFilter1"
                            : shape == kHighShelf ? "EqFilter2"
                                                  : "EqFilter3";
    if (stereo)
    {
        makeStereoInput("In",
                        StereoRoutine::bind<&EqFilter::receiveStereo, &EqFilter::receiveStereoInPlace>(this));
        setHelpKey(moduleKey);
        mStereoOut = makeStereoOutput("Out");
    }
    else
    {
        makeMonoInput("In", MonoRoutine::bind<&EqFilter::receiveMono, &EqFilter::receiveMonoInPlace>(this));
        setHelpKey(moduleKey);
        mMonoOut = makeMonoOutput("Out");
    }
    mFreq = makeParam<FreqParam>("Freq", 20.0f, 20000.0f, 1000.0f);
    mFreq->setHelpKey("EqFilterA");
    mGain = makeParam<VolParam>("Gain", -24.0f, 24.0f, 0.0f);
    mGain->setHelpKey("EqFilterB");
    // Shelves have no Q parameter; this 1 stays as their stored Q, and the shelf formulas never
    // read it.
    mStoredQ = 1.0f;
    if (shape == kPeak)
    {
        mQ = makeParam<ADspParam>("Q", 0.1f, 50.0f, 1.0f);
        mQ->setRange(0.1f, 10.0f);
        mQ->setHelpKey("EqFilterC");
    }
    // Takes the defaults (1000 Hz, 0 dB, Q 1) into the stored values; the histories are then
    // zeroed and the coefficients computed once more.
    paramClockTick(kBlockSize);
    mLeft = History{};
    mRight = History{};
    computeCoefficients();
    getParamClock()->addObserver(this);
}

void EqFilter::paramClockTick(int)
{
    bool changed = false;
    const float f = mFreq->getValue(0);
    // Each value is compared with its stored copy, so a tick with nothing changed skips the
    // trigonometry.
    if (f != mStoredFreq)
        mStoredFreq = f, changed = true;
    const float g = mGain->getValue(0);
    if (g != mStoredGainDb)
        mStoredGainDb = g, changed = true;
    if (mQ)
    {
        const float q = mQ->getValue(0);
        if (q != mStoredQ)
            mStoredQ = q, changed = true;
    }
    if (changed)
        computeCoefficients();
}

void EqFilter::reset()
{
    mLeft = History{};
    mRight = History{};
    computeCoefficients();
}

void EqFilter::computeCoefficients()
{
    // A = 10^(dB/40) is the square root of the linear gain: +6 dB gives A ≈ 1.413, and 0 dB gives
    // A = 1.
    const auto A = static_cast<float>(std::pow(10.0, static_cast<double>(mStoredGainDb) / 40.0));
    // Example: 1000 Hz at 48000 Hz gives w0 ≈ 0.1309 rad.
    const auto w0 =
        static_cast<float>(kTwoPi * static_cast<double>(mStoredFreq) / static_cast<double>(mSampleRate));
    const auto c = static_cast<float>(std::cos(static_cast<double>(w0)));
    const auto s = static_cast<float>(std::sin(static_cast<double>(w0)));
    if (mShape == kPeak)
    {
        // A larger Q gives a smaller alpha and a narrower bell. At 0 dB, alphaA equals alphaOverA,
        // so the numerator matches the denominator and the signal passes unchanged.
        const float alpha = s / (2.0f * mStoredQ);
        const float alphaA = alpha * A;
        const float alphaOverA = alpha / A;
        const float a0 = 1.0f + alphaOverA;
        const float inv = 1.0f / a0;
        mA1 = -2.0f * c * inv;
        mA2 = (1.0f - alphaOverA) * inv;
        mB0 = (1.0f + alphaA) * inv;
        // In the peak form, b1 and a1 are the same value, -2·cos(w0)/a0.
        mB1 = mA1;
        mB2 = (1.0f - alphaA) * inv;
        return;
    }
    const float ap1 = A + 1.0f;
    const float am1 = A - 1.0f;
    const float ap1c = ap1 * c;
    const float am1c = am1 * c;
    // 1 + A² − (A − 1)² simplifies to 2A, so bs = sin(w0)·√(2A), which is the cookbook's
    // 2·√A·alpha at shelf slope 1; A = 1 gives bs = sin(w0)·√2.
    const double beta = std::sqrt(1.0 + static_cast<double>(A) * A - static_cast<double>(am1) * am1);
    const float bs = s * static_cast<float>(beta);
    if (mShape == kLowShelf)
    {
        // All five coefficients are divided by a0, so the recursion runs with an implicit a0 of 1.
        // At A = 1 this gives b0 = (2 + bs)/(2 + bs) = 1, b1 = a1 = -4c/a0 and b2 = a2: a flat
        // response.
        const float a0 = ap1 + am1c + bs;
        const float inv = 1.0f / a0;
        mA1 = -2.0f * (am1 + ap1c) * inv;
        mA2 = (ap1 + am1c - bs) * inv;
        mB0 = A * (ap1 - am1c + bs) * inv;
        mB1 = 2.0f * A * (am1 - ap1c) * inv;
        mB2 = A * (ap1 - am1c - bs) * inv;
    }
    else
    {
        // The high shelf mirrors the low shelf, with the signs of the cos(w0) terms flipped.
        const float a0 = ap1 - am1c + bs;
        const float inv = 1.0f / a0;
        mA1 = 2.0f * (am1 - ap1c) * inv;
        mA2 = (ap1 - am1c - bs) * inv;
        mB0 = A * (ap1 + am1c + bs) * inv;
        mB1 = -2.0f * A * (am1 + ap1c) * inv;
        mB2 = A * (ap1 + am1c - bs) * inv;
    }
}

EqFilter::Coefficients EqFilter::getCoefficients() const
{
    return {mA1, mA2, mB0, mB1, mB2};
}

float EqFilter::step(History& h, float x) const
{
    // Direct form I: each history holds two past inputs and two past outputs, and the sum is built
    // in double before being rounded once to float.
    const double acc = static_cast<double>(mB0) * x + static_cast<double>(mB1) * h.x1 +
                       static_cast<double>(mB2) * h.x2 - static_cast<double>(mA1) * h.y1 -
                       static_cast<double>(mA2) * h.y2;
    // The tiny offset keeps a decaying output, and with it y1 and y2, from sinking into denormal
    // floats once the input falls silent.
    const float y = static_cast<float>(acc) + kDenormalGuard;
    h.x2 = h.x1;
    h.x1 = x;
    h.y2 = h.y1;
    h.y1 = y;
    return y;
}

int EqFilter::receiveMono(const float* samples, int frames, int latency)
{
    // Bypassed: the block and the latency pass on as they came.
    if (isBypassed() || frames == 0)
        return mMonoOut->push(samples, frames, latency);
    float out[kBlockSize];
    // The scratch buffer holds kBlockSize frames, so at most that many are filtered, and n is the
    // count pushed on.
    const int n = std::min(frames, kBlockSize);
    // The mono path uses mLeft as its only history.
    for (int i = 0; i < n; ++i)
        out[i] = step(mLeft, samples[i]);
    return mMonoOut->pushScratch(out, n, latency);
}

int EqFilter::receiveStereo(const float* left, const float* right, int frames, int latency)
{
    if (isBypassed() || frames == 0)
        return mStereoOut->push(left, right, frames, latency);
    float l[kBlockSize], r[kBlockSize];
    const int n = std::min(frames, kBlockSize);
    for (int i = 0; i < n; ++i)
    {
        // Left and right each run through their own history, so the channels never share filter
        // state.
        l[i] = step(mLeft, left[i]);
        r[i] = step(mRight, right[i]);
    }
    return mStereoOut->pushScratch(l, r, n, latency);
}

int EqFilter::receiveMonoInPlace(float* block, int frames, int latency)
{
    // Bypassed or empty: the caller's block goes on untouched; otherwise the in-place forms
    // overwrite it with the filtered samples.
    if (isBypassed() || frames == 0)
        return mMonoOut->pushScratch(block, frames, latency);
    const int n = std::min(frames, kBlockSize);
    for (int i = 0; i < n; ++i)
        block[i] = step(mLeft, block[i]);
    return mMonoOut->pushScratch(block, n, latency);
}

int EqFilter::receiveStereoInPlace(float* left, float* right, int frames, int latency)
{
    if (isBypassed() || frames == 0)
        return mStereoOut->pushScratch(left, right, frames, latency);
    const int n = std::min(frames, kBlockSize);
    for (int i = 0; i < n; ++i)
    {
        left[i] = step(mLeft, left[i]);
        right[i] = step(mRight, right[i]);
    }
    return mStereoOut->pushScratch(left, right, n, latency);
}

// ---------------------------------------------------------------- factory

void registerEqualiserModules()
{
    using namespace creators;
    // Each of the three shapes is registered once as a mono type and once as a stereo type.
    joinFactory({
        {moduletype::kHighShelfMono, creator<EqFilter, kRateF, 0, EqFilter::kHighShelf, kOwner>()},
        {moduletype::kHighShelfStereo, creator<EqFilter, kRateF, 1, EqFilter::kHighShelf, kOwner>()},
        {moduletype::kLowShelfMono, creator<EqFilter, kRateF, 0, EqFilter::kLowShelf, kOwner>()},
        {moduletype::kLowShelfStereo, creator<EqFilter, kRateF, 1, EqFilter::kLowShelf, kOwner>()},
        {moduletype::kPeakFilterMono, creator<EqFilter, kRateF, 0, EqFilter::kPeak, kOwner>()},
        {moduletype::kPeakFilterStereo, creator<EqFilter, kRateF, 1, EqFilter::kPeak, kOwner>()},
    });
}
