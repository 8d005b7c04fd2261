// The 16-bit dither.
#include "modules/advanced/Dither.h"

#include "modules/advanced/DynamicsRegistration.h"
#include "modules/dsp/Random.h"

#include <algorithm>

namespace
{
// Labels of the "Type" choice, in the order of Dither::kOff, kPlain and kShaped, so the chosen
// index can be used directly as the dither type.
constexpr const char* kTypeItems[] = {"OFF", "NORMAL", "SHAPED"};
constexpr int kTypeCount = 3;
// Bits of the random generator; the noise is widened to 17 bits, which puts
// it between 0 and two 16-bit steps once scaled by 2^-31.
constexpr int kRandomBits = 15;
constexpr int kNoiseBits = 17;
constexpr double kTwoToMinus31 = 4.656612873077393e-10;
// Weights of the shaped part and of the plain noise in shaped dither.
constexpr float kShapedWeight = 3.2f;
constexpr float kPlainWeight = 0.2f;
constexpr int kShaperOrder = 2;
} // namespace

// ---------------------------------------------------------------- core

Dither::Dither(float sampleRate, int type)
    : mShaperLeft(kIirChebyshev, kIirHighPass, kShaperOrder, sampleRate),
      mShaperRight(kIirChebyshev, kIirHighPass, kShaperOrder, sampleRate)
{
    // Both shapers get the same corner and ripple, but each keeps its own history, so left and
    // right noise are filtered separately.
    for (IirFilter* shaper : {&mShaperLeft, &mShaperRight})
    {
        shaper->setFrequency(kShaperCorner);
        shaper->setRipple(kShaperRipple);
    }
    mDitherType = type;
    // mSampleRate starts at 0, so any non-zero rate passes setSampleRate's equality check here and
    // the shapers are set up and cleared.
    setSampleRate(sampleRate);
    recompute();
}

void Dither::setSampleRate(float rate)
{
    // An unchanged rate returns early, which keeps the shaper histories intact.
    if (rate == mSampleRate)
        return;
    mSampleRate = rate;
    mShaperLeft.setSampleRate(rate);
    mShaperRight.setSampleRate(rate);
    mShaperLeft.clear();
    mShaperRight.clear();
    recompute();
}

void Dither::recompute()
{
    mShaperLeft.setSampleRate(mSampleRate);
    mShaperRight.setSampleRate(mSampleRate);
    mBits = 16;
    // 1 << 15 = 32768 is the full-scale count of a signed 16-bit sample, and mQuantStep is its
    // inverse.
    mQuantScale = static_cast<float>(1 << (mBits - 1));
    mNoiseShift = kNoiseBits - kRandomBits;
    mQuantStep = 1.0f / mQuantScale;
}

float Dither::drawNoise(int channel)
{
    const int r = sdxRandom();
    // Example: r = 32767 shifts to 131068, and 131068 × 2^-31 ≈ 6.1e-5, just under 2/32768; r = 0
    // gives 0, so the plain noise is never negative.
    float noise = static_cast<float>(static_cast<double>(r << mNoiseShift) * kTwoToMinus31);
    if (mDitherType == kShaped)
    {
        float shaped = noise;
        (channel == 0 ? mShaperLeft : mShaperRight).processSample2(&shaped);
        // The high-passed copy carries most of the weight and the unfiltered noise adds a fifth of
        // itself.
        noise = kShapedWeight * shaped + kPlainWeight * noise;
    }
    return noise;
}

float Dither::quantise(float v) const
{
    // NaN is the only value that compares unequal to itself.
    if (!(v == v)) // not a number: silence rather than an undefined conversion
        v = 0.0f;
    v = std::clamp(v, -1.0f, 1.0f);
    // Twice the 16-bit scale, so that the bit below the step decides the
    // rounding: an odd count is a half step or more beyond an even one.
    const float t = v * mQuantScale * 2.0f;
    // The cast truncates toward zero. Example: v = 0.6/32768 gives t = 1.2, k = 1 (odd), so k
    // becomes 2 and the result is 1/32768; v = 0.3/32768 gives t = 0.6, k = 0 and the result 0.
    auto k = static_cast<int>(t);
    if (k % 2 != 0)
        k += v >= 0.0f ? 1 : -1;
    return static_cast<float>(k) * mQuantStep * 0.5f;
}

void Dither::process(float left, float right, float* leftOut, float* rightOut)
{
    // With dither off, no noise is drawn, so the random sequence and the shaper histories do not
    // advance.
    if (mDitherType == kOff)
    {
        *leftOut = left;
        *rightOut = right;
        return;
    }
    *leftOut = quantise(left + drawNoise(0));
    *rightOut = quantise(right + drawNoise(1));
}

// ---------------------------------------------------------------- module

DitherModule::DitherModule(int typeId, std::string name, float sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true),
      mDither(sampleRate, Dither::kOff)
{
    makeStereoInput("In", StereoRoutine::bind<&DitherModule::receiveStereo>(this));
    mOut = makeStereoOutput("Out");
    mType = makeParam<EnumParam>("Type", kTypeItems, kTypeCount);
    // Runs one tick by hand so the core holds the Type default before the clock's first real tick.
    paramClockTick(kBlockSize);
    getParamClock()->addObserver(this);
    setHelpKey("DitherModule");
    mType->setHelpKey("DitherModuleA");
}

DitherModule::~DitherModule()
{
    // Removes the observer so the clock never calls a destroyed module; a null clock is skipped.
    if (ParamClock* clock = getParamClock())
        clock->removeObserver(this);
}

void DitherModule::paramClockTick(int)
{
    // A negative index counts as OFF, and recompute runs only when the type really changes.
    const int type = std::max(mType->getIndex(), 0);
    if (type != mDither.type())
    {
        mDither.setType(type);
        mDither.recompute();
    }
}

void DitherModule::setSampleRate(unsigned rate)
{
    ADspModule::setSampleRate(rate);
    mDither.setSampleRate(static_cast<float>(rate));
}

int DitherModule::receiveStereo(const float* left, const float* right, int frames, int latency)
{
    // Bypassed: both sides pass on unquantised, with their frame count unchanged.
    if (isBypassed())
        return mOut->push(left, right, frames, latency);
    // The scratch arrays hold kBlockSize frames, so at most that many are dithered, and n is the
    // count pushed on.
    const int n = std::clamp(frames, 0, kBlockSize);
    float l[kBlockSize];
    float r[kBlockSize];
    for (int i = 0; i < n; ++i)
        mDither.process(left[i], right[i], &l[i], &r[i]);
    return mOut->pushScratch(l, r, n, latency);
}

// ---------------------------------------------------------------- factory

void registerDitherModules()
{
    creators::joinFactory({
        {moduletype::kDitherModule, creators::ownerOnly<DitherModule, float>()},
    });
}
