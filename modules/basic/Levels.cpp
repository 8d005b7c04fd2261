// Levels and polarity: Volume, VolumeSt, BitCrusher, InvertPhase.
#include "modules/basic/Levels.h"

#include "modules/basic/Registration.h"

#include <cstdint>

using namespace basic;

namespace
{
// Range of "Vol" and the part of it the knob covers.
constexpr float kVolMin = -100.0f, kVolMax = 100.0f;
constexpr float kVolKnobMin = -30.0f, kVolKnobMax = 30.0f;

// The level update shared by both volume modules: a changed level becomes a
// new target gain, reached through the 20-sample ramp.
void updateLevel(VolParam* vol, float& lastLevel, GainRamp& ramp)
{
    const float v = vol->getValue(0);
    if (v == lastLevel)
        return;
    lastLevel = v;
    ramp.setTarget(dbToGain(v));
}
} // namespace

// ---------------------------------------------------------------- Volume

Volume::Volume(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true)
{
    mIn = makeMonoInput("In", MonoRoutine::bind<&Volume::receiveIn, &Volume::receiveInPlace>(this));
    mOut = makeMonoOutput("Out");
    mVol = makeParam<VolParam>("Vol", kVolMin, kVolMax, 0.0f);
    mVol->setRange(kVolKnobMin, kVolKnobMax);
    paramClockTick(kBlockSize);
    tickOnParamChange();
    getParamClock()->addObserver(this);
    setHelpKey("Volume");
    mVol->setHelpKey("VolumeA");
}

void Volume::paramClockTick(int)
{
    updateLevel(mVol, mLastLevel, mRamp);
}

void Volume::applyGain(const float* in, float* out, int frames)
{
    if (!mRamp.ramping())
    {
        const float g = mRamp.target;
        for (int i = 0; i < frames; ++i)
            out[i] = in[i] * g;
    }
    else
    {
        for (int i = 0; i < frames; ++i)
            out[i] = in[i] * mRamp.next();
    }
}

int Volume::receiveIn(const float* in, int frames, int latency)
{
    if (isBypassed())
        return mOut->push(in, frames, latency);
    float out[kBlockSize];
    applyGain(in, out, frames);
    return mOut->pushScratch(out, frames, latency);
}

int Volume::receiveInPlace(float* block, int frames, int latency)
{
    if (!isBypassed())
        applyGain(block, block, frames);
    return mOut->pushScratch(block, frames, latency);
}

// ---------------------------------------------------------------- VolumeSt

VolumeSt::VolumeSt(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true)
{
    mIn = makeStereoInput("In", StereoRoutine::bind<&VolumeSt::receiveIn>(this));
    mOut = makeStereoOutput("Out");
    mVol = makeParam<VolParam>("Vol", kVolMin, kVolMax, 0.0f);
    mVol->setRange(kVolKnobMin, kVolKnobMax);
    // No update here: the first clock tick sets the gain, without a ramp.
    tickOnParamChange();
    getParamClock()->addObserver(this);
    setHelpKey("Volume");
    mVol->setHelpKey("VolumeA");
}

void VolumeSt::paramClockTick(int)
{
    updateLevel(mVol, mLastLevel, mRamp);
}

void VolumeSt::reset()
{
    mRamp.stepsLeft = 0;
}

int VolumeSt::receiveIn(const float* left, const float* right, int frames, int latency)
{
    if (isBypassed())
        return mOut->push(left, right, frames, latency);
    float outL[kBlockSize];
    float outR[kBlockSize];
    if (!mRamp.ramping())
    {
        const float g = mRamp.target;
        for (int i = 0; i < frames; ++i)
        {
            outL[i] = left[i] * g;
            outR[i] = right[i] * g;
        }
    }
    else
    {
        for (int i = 0; i < frames; ++i)
        {
            const float g = mRamp.next();
            outL[i] = left[i] * g;
            outR[i] = right[i] * g;
        }
    }
    return mOut->push(outL, outR, frames, latency);
}

// ---------------------------------------------------------------- BitCrusher

BitCrusher::BitCrusher(int typeId, std::string name, int stereo, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true), mStereo(stereo != 0)
{
    if (mStereo)
    {
        makeStereoInput("In", StereoRoutine::bind<&BitCrusher::receiveStereo>(this));
        mOutS = makeStereoOutput("Out");
    }
    else
    {
        makeMonoInput("In", MonoRoutine::bind<&BitCrusher::receiveMono>(this));
        mOutM = makeMonoOutput("Out");
    }
    mBits = makeParam<IntegerParam>("Bits", 1.0f, 16.0f, 8.0f);
    paramClockTick(kBlockSize);
    tickOnParamChange();
    getParamClock()->addObserver(this);
    setHelpKey("BitCrusher");
    mBits->setHelpKey("BitCrusherA");
}

void BitCrusher::paramClockTick(int)
{
    // A value still gliding toward the next whole number counts as the one below.
    mBitCount = truncToInt32(mBits->getValue(0));
    mScale = static_cast<float>(std::pow(2.0, mBitCount - 1));
    mInverse = 1.0f / mScale;
}

float BitCrusher::crush(float x, float scale, float inverse)
{
    const float q = 2.0f * scale * x;
    // Saturating: a loud sample clips at the largest step instead of
    // wrapping round to the most negative one.
    int64_t t = truncToInt32(q);
    if (t & 1)
        t += x >= 0.0f ? 1 : -1;
    return static_cast<float>(static_cast<float>(t) * inverse * 0.5f);
}

int BitCrusher::receiveMono(const float* in, int frames, int latency)
{
    if (isBypassed())
        return mOutM->push(in, frames, latency);
    float out[kBlockSize];
    for (int i = 0; i < frames; ++i)
        out[i] = crush(in[i], mScale, mInverse);
    return mOutM->push(out, frames, latency);
}

int BitCrusher::receiveStereo(const float* left, const float* right, int frames, int latency)
{
    if (isBypassed())
        return mOutS->push(left, right, frames, latency);
    float outL[kBlockSize];
    float outR[kBlockSize];
    for (int i = 0; i < frames; ++i)
    {
        outL[i] = crush(left[i], mScale, mInverse);
        outR[i] = crush(right[i], mScale, mInverse);
    }
    return mOutS->push(outL, outR, frames, latency);
}

// ---------------------------------------------------------------- InvertPhase

namespace
{
constexpr const char* kInvertItems[] = {"Left", "Right", "Both"};
}

InvertPhase::InvertPhase(int typeId, std::string name, double sampleRate, int stereo, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true), mStereo(stereo != 0)
{
    if (mStereo)
    {
        makeStereoInput("In", StereoRoutine::bind<&InvertPhase::receiveStereo>(this));
        mOutS = makeStereoOutput("Out");
        mInvert = makeParam<EnumParam>("Invert", kInvertItems, 3);
        getParamClock()->addObserver(this);
        setHelpKey("InvertPhase");
        mInvert->setHelpKey("InvertPhaseA");
    }
    else
    {
        makeMonoInput("In", MonoRoutine::bind<&InvertPhase::receiveMono>(this));
        mOutM = makeMonoOutput("Out");
        setHelpKey("InvertPhaseB");
    }
}

void InvertPhase::paramClockTick(int)
{
    if (mInvert)
        mChoice = mInvert->getIndex();
}

int InvertPhase::receiveMono(const float* in, int frames, int latency)
{
    if (isBypassed())
        return mOutM->push(in, frames, latency);
    float out[kBlockSize];
    for (int i = 0; i < frames; ++i)
        out[i] = 0.0f - in[i];
    return mOutM->push(out, frames, latency);
}

int InvertPhase::receiveStereo(const float* left, const float* right, int frames, int latency)
{
    if (isBypassed())
        return mOutS->push(left, right, frames, latency);
    const bool invertLeft = mChoice != 1;
    const bool invertRight = mChoice != 0;
    float outL[kBlockSize];
    float outR[kBlockSize];
    for (int i = 0; i < frames; ++i)
    {
        outL[i] = invertLeft ? 0.0f - left[i] : left[i];
        outR[i] = invertRight ? 0.0f - right[i] : right[i];
    }
    return mOutS->push(outL, outR, frames, latency);
}

// ---------------------------------------------------------------- factory

void registerLevelModules()
{
    joinFactory({
        {moduletype::kVolume, ownerOnly<Volume>()},
        {moduletype::kVolumeSt, ownerOnly<VolumeSt>()},
        // The bit crusher alone takes its stereo flag before the sample rate.
        {moduletype::kBitCrusherMono, creator<BitCrusher, 0, kRate, kOwner>()},
        {moduletype::kBitCrusherStereo, creator<BitCrusher, 1, kRate, kOwner>()},
        {moduletype::kInvertPhaseMono, flagThenOwner<InvertPhase, 0>()},
        {moduletype::kInvertPhaseStereo, flagThenOwner<InvertPhase, 1>()},
    });
}
