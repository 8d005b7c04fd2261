// Stereo and mono routing: StereoMono, MonoStereo, StereoSplitter,
// MonoCombiner, MSEncoder, MSDecoder.
#include "modules/basic/Routing.h"

#include "modules/basic/ModuleCommon.h"
#include "modules/basic/Registration.h"

#include <algorithm>

using namespace basic;

// ---------------------------------------------------------------- StereoMono

StereoMono::StereoMono(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
    makeStereoInput("In", StereoRoutine::bind<&StereoMono::receiveIn>(this));
    mOut = makeMonoOutput("Out");
    setHelpKey("StereoMono");
    mOut->setHelpKey("StereoMonoA");
}

int StereoMono::receiveIn(const float* left, const float* right, int frames, int latency)
{
    float out[kBlockSize];
    for (int i = 0; i < frames; ++i)
        out[i] = 0.5f * left[i] + 0.5f * right[i];
    return mOut->pushScratch(out, frames, latency);
}

// ---------------------------------------------------------------- MonoStereo

MonoStereo::MonoStereo(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
    makeMonoInput("In", MonoRoutine::bind<&MonoStereo::receiveIn>(this));
    mOut = makeStereoOutput("Out");
    setHelpKey("MonoStereo");
    mOut->setHelpKey("MonoStereoA");
}

int MonoStereo::receiveIn(const float* in, int frames, int latency)
{
    // The one input buffer goes out as both sides, with nothing copied.
    return mOut->push(in, in, frames, latency);
}

// ---------------------------------------------------------------- StereoSplitter

StereoSplitter::StereoSplitter(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
    makeStereoInput("In", StereoRoutine::bind<&StereoSplitter::receiveIn>(this));
    mOutL = makeMonoOutput("Out L");
    mOutR = makeMonoOutput("Out R");
    setHelpKey("StereoSplitter");
}

int StereoSplitter::receiveIn(const float* left, const float* right, int frames, int latency)
{
    // Both outputs get the same latency, and their two answers are merged into one by
    // combineLatencyAnswers.
    const int a = mOutL->push(left, frames, latency);
    const int b = mOutR->push(right, frames, latency);
    return combineLatencyAnswers({a, b});
}

// ---------------------------------------------------------------- MonoCombiner

MonoCombiner::MonoCombiner(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
    makeMonoInput("In L", MonoRoutine::bind<&MonoCombiner::receiveLeft>(this));
    makeMonoInput("In R", MonoRoutine::bind<&MonoCombiner::receiveRight>(this));
    mOut = makeStereoOutput("Out");
    setHelpKey("MonoCombiner");
}

void MonoCombiner::reset()
{
    std::fill(std::begin(mLeft), std::end(mLeft), 0.0f);
    std::fill(std::begin(mRight), std::end(mRight), 0.0f);
}

int MonoCombiner::receiveLeft(const float* in, int frames, int latency)
{
    // A zero-frame call goes straight to the output with the latency it was given and answers what
    // the output answers; the arrival flags stay as they are.
    if (frames == 0)
        return mOut->push(mLeft, mRight, 0, latency);
    // The block is copied because the other side may arrive in a later call; the output carries
    // the frames and latency of whichever side completes the pair.
    std::copy(in, in + frames, mLeft);
    mHasLeft = true;
    if (mHasRight)
    {
        // Flags first: a block that comes back round a loop starts a new pair.
        mHasLeft = mHasRight = false;
        // The output's answer is not passed back; this input answers the latency it was given.
        mOut->push(mLeft, mRight, frames, latency);
    }
    return latency;
}

int MonoCombiner::receiveRight(const float* in, int frames, int latency)
{
    // The same as receiveLeft, with the sides swapped.
    if (frames == 0)
        return mOut->push(mLeft, mRight, 0, latency);
    std::copy(in, in + frames, mRight);
    mHasRight = true;
    if (mHasLeft)
    {
        mHasLeft = mHasRight = false;
        mOut->push(mLeft, mRight, frames, latency);
    }
    return latency;
}

// ---------------------------------------------------------------- MSEncoder

MSEncoder::MSEncoder(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
    InputPinS* in = makeStereoInput("In", StereoRoutine::bind<&MSEncoder::receiveIn>(this));
    mMid = makeMonoOutput("Mid");
    mSide = makeMonoOutput("Side");
    setHelpKey("MSEncoder");
    in->setHelpKey("MSEncoderA");
    mMid->setHelpKey("MSEncoderB");
    mSide->setHelpKey("MSEncoderC");
}

int MSEncoder::receiveIn(const float* left, const float* right, int frames, int latency)
{
    float mid[kBlockSize];
    float side[kBlockSize];
    for (int i = 0; i < frames; ++i)
    {
        // Example: L = 1 and R = 0 give mid 0.5 and side 0.5, which MSDecoder turns back into 1
        // and 0.
        mid[i] = (left[i] + right[i]) * 0.5f;
        side[i] = (left[i] - right[i]) * 0.5f;
    }
    const int a = mMid->push(mid, frames, latency);
    const int b = mSide->push(side, frames, latency);
    // The two outputs' answers are merged, as in StereoSplitter.
    return combineLatencyAnswers({a, b});
}

// ---------------------------------------------------------------- MSDecoder

MSDecoder::MSDecoder(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
    InputPinM* mid = makeMonoInput("Mid", MonoRoutine::bind<&MSDecoder::receiveMid>(this));
    InputPinM* side = makeMonoInput("Side", MonoRoutine::bind<&MSDecoder::receiveSide>(this));
    mOut = makeStereoOutput("Out");
    setHelpKey("MSDecoder");
    mOut->setHelpKey("MSDecoderA");
    mid->setHelpKey("MSDecoderB");
    side->setHelpKey("MSDecoderC");
}

void MSDecoder::reset()
{
    std::fill(std::begin(mMidBuf), std::end(mMidBuf), 0.0f);
    std::fill(std::begin(mSideBuf), std::end(mSideBuf), 0.0f);
    std::fill(std::begin(mLeft), std::end(mLeft), 0.0f);
    std::fill(std::begin(mRight), std::end(mRight), 0.0f);
    // Unlike MonoCombiner, the arrival flags are cleared too, so a half pair left over from before
    // the reset is dropped.
    mHasMid = mHasSide = false;
}

// The result goes in member buffers because a zero-frame call pushes mLeft and mRight as they
// stand.
void MSDecoder::emit(int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        mLeft[i] = mMidBuf[i] + mSideBuf[i];
        mRight[i] = mMidBuf[i] - mSideBuf[i];
    }
    // The flags are cleared before the push, so a block that comes back round a loop starts a new
    // pair.
    mHasMid = mHasSide = false;
    // The block goes out with latency 0, not with the latency either input brought.
    mOut->push(mLeft, mRight, frames, 0);
}

int MSDecoder::receiveMid(const float* in, int frames, int latency)
{
    // A zero-frame call goes straight to the output with its latency, and the flags stay as they
    // are.
    if (frames == 0)
        return mOut->push(mLeft, mRight, 0, latency);
    // The block is copied so that it is still here when the side block arrives.
    std::copy(in, in + frames, mMidBuf);
    mHasMid = true;
    if (mHasSide)
        emit(frames);
    return latency;
}

int MSDecoder::receiveSide(const float* in, int frames, int latency)
{
    if (frames == 0)
        return mOut->push(mLeft, mRight, 0, latency);
    std::copy(in, in + frames, mSideBuf);
    mHasSide = true;
    // The second of the two inputs to arrive triggers the decode, whichever side it is.
    if (mHasMid)
        emit(frames);
    return latency;
}

// ---------------------------------------------------------------- factory

void registerRoutingModules()
{
    joinFactory({
        {moduletype::kStereoMono, ownerOnly<StereoMono>()},
        {moduletype::kMonoStereo, ownerOnly<MonoStereo>()},
        {moduletype::kStereoSplitter, ownerOnly<StereoSplitter>()},
        {moduletype::kMonoCombiner, ownerOnly<MonoCombiner>()},
        {moduletype::kMSEncoder, ownerOnly<MSEncoder>()},
        {moduletype::kMSDecoder, ownerOnly<MSDecoder>()},
    });
}
