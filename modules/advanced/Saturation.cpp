// The saturation waveshaper.
#include "modules/advanced/Saturation.h"

#include "modules/advanced/DynamicsRegistration.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// The names of the two curves; the selected index picks shapeB when it is 1 and shapeA otherwise.
constexpr const char* kTypeItems[] = {"A", "B"};
constexpr int kTypeCount = 2;
// Drive per unit of Amount / (1 - Amount) for each curve.
constexpr float kDriveA = 10.0f;
constexpr float kDriveB = 40.0f;
// Amount stops short of 1, so 1 - Amount never reaches zero.
constexpr float kMaxAmount = 0.999f;
} // namespace

Saturate::Saturate(int typeId, std::string name, double sampleRate, bool stereo, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true)
{
    if (stereo)
    {
        makeStereoInput("In",
                        StereoRoutine::bind<&Saturate::receiveStereo, &Saturate::receiveStereoInPlace>(this));
        mOutS = makeStereoOutput("Out");
    }
    else
    {
        makeMonoInput("In", MonoRoutine::bind<&Saturate::receiveMono, &Saturate::receiveMonoInPlace>(this));
        mOutM = makeMonoOutput("Out");
    }
    mAmount = makeParam<ADspParam>("Amount", 0.0f, kMaxAmount, 0.0f, false, true);
    mType = makeParam<EnumParam>("Type", kTypeItems, kTypeCount);
    tickOnParamChange();
    getParamClock()->addObserver(this);
    setHelpKey("Saturate");
    mAmount->setHelpKey("SaturateA");
    mType->setHelpKey("SaturateB");
}

Saturate::~Saturate()
{
    if (ParamClock* clock = getParamClock())
        clock->removeObserver(this);
}

// Drive is worked out again only when Amount or Type has changed since the last tick. Examples:
// Amount 0.5 gives 0.5 x 10 / 0.5 = 10 for A and 40 for B; Amount 0.999 on A gives about 9990.
void Saturate::paramClockTick(int)
{
    const float amount = mAmount->getValue(0);
    const int type = mType->getIndex();
    if (amount == mLastAmount && type == mLastType)
        return;
    mLastAmount = amount;
    mLastType = type;
    // Capping at kMaxAmount keeps the denominator at 0.001 or more.
    const float a = std::min(amount, kMaxAmount);
    mDrive = a * (type == 1 ? kDriveB : kDriveA) / (1.0f - a);
}

namespace
{
// Either curve at zero drive is x * 1 / (0 * |x| + 1): x itself, bit for
// bit, for every finite x (and a NaN stays a NaN); only an infinity differs,
// turning into a NaN (0 times infinity). A block without one passes as it is.
bool hasInfinity(const float* x, int n)
{
    // The mask clears the sign bit, so both +inf and -inf match. A NaN has mantissa bits set, so
    // it does not match. The flags are ORed over the whole block without stopping early.
    constexpr uint32_t kInfinity = 0x7f800000u;
    uint32_t found = 0;
    for (int i = 0; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, x + i, sizeof bits);
        found |= static_cast<uint32_t>((bits & 0x7fffffffu) == kInfinity);
    }
    return found != 0;
}
} // namespace

float Saturate::shapeA(float x, float a)
{
    // The slope at 0 is 1 + a, and for large |x| the output tends to ±(1 + a) / a. At |x| = 1 it
    // gives exactly ±1. Example: x = 0.5 and a = 10 give 5.5 / 6, about 0.917.
    return (1.0f + a) * x / (a * std::fabs(x) + 1.0f);
}

float Saturate::shapeB(float x, float a)
{
    // The result equals x (a|x| + 1) / (a x² + 1). The slope at 0 is 1, |x| = 1 maps to ±1, and
    // large |x| tends to ±1. Example: x = 0.5 and a = 40 give 0.5 x 21 / 11, about 0.955.
    const float m = std::fabs(x);
    const float t = a * m;
    return x * (t + 1.0f) / (m * t + 1.0f);
}

void Saturate::shape(const float* in, float* out, int n) const
{
    const float a = mDrive;
    // The curve is chosen from the Type index read at each block, while the drive a comes from the
    // last tick.
    if (mType->getIndex() == 1)
        std::transform(in, in + n, out, [a](float x) { return shapeB(x, a); });
    else
        std::transform(in, in + n, out, [a](float x) { return shapeA(x, a); });
}

int Saturate::receiveMono(const float* in, int frames, int latency)
{
    if (isBypassed())
        return mOutM->push(in, frames, latency);
    // The count is limited to the scratch size. The bypass path above passes frames as it came.
    const int n = std::clamp(frames, 0, kBlockSize);
    // At zero drive a finite block is unchanged, so it is forwarded without a copy.
    if (mDrive == 0.0f && !hasInfinity(in, n))
        return mOutM->push(in, n, latency);
    float out[kBlockSize];
    shape(in, out, n);
    return mOutM->pushScratch(out, n, latency);
}

int Saturate::receiveMonoInPlace(float* block, int frames, int latency)
{
    if (isBypassed())
        return mOutM->pushScratch(block, frames, latency);
    const int n = std::clamp(frames, 0, kBlockSize);
    // Shaping writes back into the caller's block, so no scratch buffer is needed.
    if (mDrive != 0.0f || hasInfinity(block, n))
        shape(block, block, n);
    return mOutM->pushScratch(block, n, latency);
}

int Saturate::receiveStereo(const float* left, const float* right, int frames, int latency)
{
    if (isBypassed())
        return mOutS->push(left, right, frames, latency);
    const int n = std::clamp(frames, 0, kBlockSize);
    // Both channels must be finite for the block to pass unshaped; otherwise both are shaped, even
    // if only one channel needs it.
    if (mDrive == 0.0f && !hasInfinity(left, n) && !hasInfinity(right, n))
        return mOutS->push(left, right, n, latency);
    float l[kBlockSize];
    float r[kBlockSize];
    shape(left, l, n);
    shape(right, r, n);
    return mOutS->pushScratch(l, r, n, latency);
}

int Saturate::receiveStereoInPlace(float* left, float* right, int frames, int latency)
{
    if (isBypassed())
        return mOutS->pushScratch(left, right, frames, latency);
    const int n = std::clamp(frames, 0, kBlockSize);
    if (mDrive != 0.0f || hasInfinity(left, n) || hasInfinity(right, n))
    {
        shape(left, left, n);
        shape(right, right, n);
    }
    return mOutS->pushScratch(left, right, n, latency);
}

// ---------------------------------------------------------------- factory

void registerSaturationModules()
{
    // Registers the mono and stereo forms, with the stereo flag 0 and 1 respectively.
    creators::joinFactory({
        {moduletype::kSaturateMono, creators::flagThenOwner<Saturate, 0>()},
        {moduletype::kSaturateStereo, creators::flagThenOwner<Saturate, 1>()},
    });
}
