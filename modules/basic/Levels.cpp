// Levels and polarity: Volume, VolumeSt, BitCrusher, InvertPhase.
#include "modules/basic/Levels.h"

#include "modules/basic/Registration.h"

#include <cstdint>

using namespace basic;

namespace
{
// Range of "Vol" and the part of it the knob covers.
constexpr float kVolMin = -100.0f, kVolMax = 100.0f;
// The knob spans only -30..30 dB of the full -100..100 dB range the value may take.
constexpr float kVolKnobMin = -30.0f, kVolKnobMax = 30.0f;

// The level update shared by both volume modules: a changed level becomes a
// new target gain, reached through the 20-sample ramp.
void updateLevel(VolParam* vol, float& lastLevel, GainRamp& ramp)
{
    const float v = vol->getValue(0);
    // The first call always passes, because mLastLevel starts at kEmptySentinel. After that, an
    // unchanged level leaves a ramp in progress undisturbed.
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
    // Volume takes its first gain here, at construction. VolumeSt waits for its first clock tick.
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

void Volume::reset()
{
    // Zeroing stepsLeft ends the ramp. applyGain then takes the constant path with the target
    // gain.
    mRamp.stepsLeft = 0;
}

void Volume::applyGain(const float* in, float* out, int frames)
{
    // Without a ramp the whole block is multiplied by one gain, and next() is not called.
    if (!mRamp.ramping())
    {
        const float g = mRamp.target;
        for (int i = 0; i < frames; ++i)
            out[i] = in[i] * g;
    }
    else
    {
        // Each next() call advances the ramp by one sample, so a ramp can span several blocks.
        for (int i = 0; i < frames; ++i)
            out[i] = in[i] * mRamp.next();
    }
}

int Volume::receiveIn(const float* in, int frames, int latency)
{
    if (isBypassed())
        return mOut->push(in, frames, latency);
    // The scratch buffer holds kBlockSize samples, so frames must not exceed kBlockSize.
    float out[kBlockSize];
    applyGain(in, out, frames);
    return mOut->pushScratch(out, frames, latency);
}

int Volume::receiveInPlace(float* block, int frames, int latency)
{
    // The in-place variant writes over the caller's block and passes that block on as scratch,
    // whether bypassed or not.
    if (!isBypassed())
        applyGain(block, block, frames);
    return mOut->pushScratch(block, frames, latency);
}

// ---------------------------------------------------------------- VolumeSt

VolumeSt::VolumeSt(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true)
{
    mIn = makeStereoInput("In", StereoRoutine::bind<&VolumeSt::receiveIn, &VolumeSt::receiveInPlace>(this));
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

void VolumeSt::applyGain(const float* left, const float* right, float* outL, float* outR, int frames)
{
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
            // One ramp step per frame is shared by both sides, so left and right always carry the
            // same gain.
            const float g = mRamp.next();
            outL[i] = left[i] * g;
            outR[i] = right[i] * g;
        }
    }
}

int VolumeSt::receiveIn(const float* left, const float* right, int frames, int latency)
{
    if (isBypassed())
        return mOut->push(left, right, frames, latency);
    float outL[kBlockSize];
    float outR[kBlockSize];
    applyGain(left, right, outL, outR, frames);
    return mOut->pushScratch(outL, outR, frames, latency);
}

int VolumeSt::receiveInPlace(float* left, float* right, int frames, int latency)
{
    if (!isBypassed())
        applyGain(left, right, left, right, frames);
    return mOut->pushScratch(left, right, frames, latency);
}

// ---------------------------------------------------------------- BitCrusher

BitCrusher::BitCrusher(int typeId, std::string name, int stereo, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true), mStereo(stereo != 0)
{
    // The stereo flag decides which pins exist. Only the matching output pointer is set, and the
    // other stays null.
    if (mStereo)
    {
        makeStereoInput(
            "In", StereoRoutine::bind<&BitCrusher::receiveStereo, &BitCrusher::receiveStereoInPlace>(this));
        mOutS = makeStereoOutput("Out");
    }
    else
    {
        makeMonoInput("In",
                      MonoRoutine::bind<&BitCrusher::receiveMono, &BitCrusher::receiveMonoInPlace>(this));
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
    // The scale is 2^(bits - 1). For example, 8 bits give 128 steps per unit and an inverse of
    // 1/128.
    mScale = static_cast<float>(std::pow(2.0, mBitCount - 1));
    mInverse = 1.0f / mScale;
}

float BitCrusher::crush(float x, float scale, float inverse)
{
    // The sample is measured in half steps, so an odd whole part marks a fraction of at least half
    // a step.
    const float q = 2.0f * scale * x;
    // Saturating: a loud sample clips at the largest step instead of
    // wrapping round to the most negative one.
    int64_t t = truncToInt32(q);
    // Odd means the remainder reached half a step, so t moves outward. At 8 bits, x = 0.3 gives q
    // = 76.8 and t = 76, which is 38 steps. x = 0.296 gives q = 75.776, t = 75, which is odd and
    // becomes 76, also 38 steps. An exact half, 38.5 steps, gives t = 77 and then 78, which is 39
    // steps, away from zero.
    if (t & 1)
        t += x >= 0.0f ? 1 : -1;
    // Halving t turns half steps back into whole steps, and the inverse maps them back to signal
    // units.
    return static_cast<float>(static_cast<float>(t) * inverse * 0.5f);
}

void BitCrusher::crushBlock(const float* in, float* out, int frames) const
{
    for (int i = 0; i < frames; ++i)
        out[i] = crush(in[i], mScale, mInverse);
}

int BitCrusher::receiveMono(const float* in, int frames, int latency)
{
    if (isBypassed())
        return mOutM->push(in, frames, latency);
    float out[kBlockSize];
    crushBlock(in, out, frames);
    return mOutM->pushScratch(out, frames, latency);
}

int BitCrusher::receiveMonoInPlace(float* block, int frames, int latency)
{
    if (!isBypassed())
        crushBlock(block, block, frames);
    return mOutM->pushScratch(block, frames, latency);
}

int BitCrusher::receiveStereo(const float* left, const float* right, int frames, int latency)
{
    if (isBypassed())
        return mOutS->push(left, right, frames, latency);
    float outL[kBlockSize];
    float outR[kBlockSize];
    crushBlock(left, outL, frames);
    crushBlock(right, outR, frames);
    return mOutS->pushScratch(outL, outR, frames, latency);
}

int BitCrusher::receiveStereoInPlace(float* left, float* right, int frames, int latency)
{
    if (!isBypassed())
    {
        crushBlock(left, left, frames);
        crushBlock(right, right, frames);
    }
    return mOutS->pushScratch(left, right, frames, latency);
}

// ---------------------------------------------------------------- InvertPhase

namespace
{
// Index 0 inverts only the left side, 1 only the right, and 2 both.
constexpr const char* kInvertItems[] = {"Left", "Right", "Both"};
}

InvertPhase::InvertPhase(int typeId, std::string name, double sampleRate, int stereo, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true), mStereo(stereo != 0)
{
    if (mStereo)
    {
        makeStereoInput(
            "In", StereoRoutine::bind<&InvertPhase::receiveStereo, &InvertPhase::receiveStereoInPlace>(this));
        mOutS = makeStereoOutput("Out");
        mInvert = makeParam<EnumParam>("Invert", kInvertItems, 3);
        // Only the stereo variant has a choice to follow. The mono variant never observes the
        // parameter clock, and its mInvert stays null.
        getParamClock()->addObserver(this);
        setHelpKey("InvertPhase");
        mInvert->setHelpKey("InvertPhaseA");
    }
    else
    {
        makeMonoInput("In",
                      MonoRoutine::bind<&InvertPhase::receiveMono, &InvertPhase::receiveMonoInPlace>(this));
        mOutM = makeMonoOutput("Out");
        setHelpKey("InvertPhaseB");
    }
}

void InvertPhase::paramClockTick(int)
{
    // mInvert is null in the mono variant, so mChoice keeps 0 there. The mono paths never read it.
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
    return mOutM->pushScratch(out, frames, latency);
}

int InvertPhase::receiveMonoInPlace(float* block, int frames, int latency)
{
    if (!isBypassed())
        for (int i = 0; i < frames; ++i)
            block[i] = 0.0f - block[i];
    return mOutM->pushScratch(block, frames, latency);
}

void InvertPhase::invertBlocks(const float* left, const float* right, float* outL, float* outR,
                               int frames) const
{
    // Choice 1 (Right) leaves the left side alone, and choice 0 (Left) leaves the right side
    // alone. Choice 2 (Both) fails both tests, so both sides are inverted.
    const bool invertLeft = mChoice != 1;
    const bool invertRight = mChoice != 0;
    for (int i = 0; i < frames; ++i)
    {
        outL[i] = invertLeft ? 0.0f - left[i] : left[i];
        outR[i] = invertRight ? 0.0f - right[i] : right[i];
    }
}

int InvertPhase::receiveStereo(const float* left, const float* right, int frames, int latency)
{
    if (isBypassed())
        return mOutS->push(left, right, frames, latency);
    float outL[kBlockSize];
    float outR[kBlockSize];
    invertBlocks(left, right, outL, outR, frames);
    return mOutS->pushScratch(outL, outR, frames, latency);
}

int InvertPhase::receiveStereoInPlace(float* left, float* right, int frames, int latency)
{
    if (!isBypassed())
        invertBlocks(left, right, left, right, frames);
    return mOutS->pushScratch(left, right, frames, latency);
}

// ---------------------------------------------------------------- factory

void registerLevelModules()
{
    // The mono and stereo variants of BitCrusher and InvertPhase are one class each. They are told
    // apart only by the fixed flag, 0 or 1, given to their creators.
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
