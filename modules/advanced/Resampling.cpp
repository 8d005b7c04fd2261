// Interpolate and decimate.
#include "modules/advanced/Resampling.h"

#include "modules/advanced/ControlsCommon.h"
#include "modules/advanced/ControlsRegistration.h"

#include <algorithm>

namespace
{
// Truncates the "Factor" value and clamps it to 2 .. kMaxResampleFactor, so the scratch buffers
// sized for kMaxResampleFactor blocks are never overrun; for example 9.7 truncates to 9 and clamps
// to 8.
int factorOf(IntegerParam* p)
{
    return std::clamp(controls::truncToInt32(p->getValue(0)), 2, kMaxResampleFactor);
}
} // namespace

// The caller's out must hold frames x factor samples. Example: in {a, b} with factor 3 gives {a,
// 0, 0, b, 0, 0}.
void zeroStuff(const float* in, int frames, int factor, float* out)
{
    for (int k = 0; k < frames; ++k)
    {
        out[k * factor] = in[k];
        std::fill_n(out + k * factor + 1, factor - 1, 0.0f);
    }
}

// The caller's out must hold one sample per multiple of factor below count. Example: count 10,
// factor 4 picks in[0], in[4] and in[8], and returns 3.
int pickEvery(const float* in, int count, int factor, float* out)
{
    int j = 0;
    for (; j * factor < count; ++j)
        out[j] = in[j * factor];
    return j;
}

// ---------------------------------------------------------------- InterpolateModule

InterpolateModule::InterpolateModule(int typeId, std::string name, float sampleRate, int stereo,
                                     CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
    if (stereo)
    {
        makeStereoInput("In", StereoRoutine::bind<&InterpolateModule::receiveS>(this));
        mOutS = makeStereoOutput("Out");
    }
    else
    {
        makeMonoInput("In", MonoRoutine::bind<&InterpolateModule::receiveM>(this));
        mOutM = makeMonoOutput("Out");
    }
    mFactorParam = makeParam<IntegerParam>("Factor", 2.0f, 8.0f, 2.0f, false, false);
    // Sets mFactor from the parameter before the first block arrives, then keeps it current
    // through the parameter clock.
    paramClockTick(kBlockSize);
    getParamClock()->addObserver(this);
}

void InterpolateModule::paramClockTick(int)
{
    mFactor = factorOf(mFactorParam);
}

int InterpolateModule::receiveM(const float* in, int frames, int latency)
{
    const int n = controls::blockFrames(frames);
    // Holds mFactor x n samples, which fits while n stays within kBlockSize because mFactor is at
    // most kMaxResampleFactor.
    float stuffed[kMaxResampleFactor * kBlockSize];
    zeroStuff(in, n, mFactor, stuffed);
    int answer = -1;
    // The stuffed samples leave as mFactor consecutive blocks of n. For example, n = 64 and factor
    // 3 push three blocks of 64 (192 samples), and only the last push's result is returned.
    for (int k = 0; k < mFactor; ++k)
        answer = mOutM->push(stuffed + k * n, n, latency);
    return answer;
}

int InterpolateModule::receiveS(const float* left, const float* right, int frames, int latency)
{
    const int n = controls::blockFrames(frames);
    float l[kMaxResampleFactor * kBlockSize];
    float r[kMaxResampleFactor * kBlockSize];
    zeroStuff(left, n, mFactor, l);
    zeroStuff(right, n, mFactor, r);
    int answer = -1;
    for (int k = 0; k < mFactor; ++k)
        answer = mOutS->push(l + k * n, r + k * n, n, latency);
    return answer;
}

// ---------------------------------------------------------------- DecimateModule

DecimateModule::DecimateModule(int typeId, std::string name, float sampleRate, int stereo,
                               CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
    if (stereo)
    {
        makeStereoInput("In", StereoRoutine::bind<&DecimateModule::receiveS>(this));
        mOutS = makeStereoOutput("Out");
    }
    else
    {
        makeMonoInput("In", MonoRoutine::bind<&DecimateModule::receiveM>(this));
        mOutM = makeMonoOutput("Out");
    }
    mFactorParam = makeParam<IntegerParam>("Factor", 2.0f, 8.0f, 2.0f, false, false);
    // mFactor starts at -1, so this first tick always sees a change and also clears the group.
    paramClockTick(kBlockSize);
    getParamClock()->addObserver(this);
}

void DecimateModule::paramClockTick(int)
{
    const int f = factorOf(mFactorParam);
    // The group is cleared only when the factor really changes. Example: after 3 of 4 blocks, a
    // switch to 2 drops those 3 blocks, and the next output comes after 2 fresh blocks.
    if (f != mFactor)
    {
        mFactor = f;
        mBlocks = 0;
        mWritePos = 0;
    }
}

bool DecimateModule::collect(const float* left, const float* right, int frames)
{
    // Never past the group's room, whatever the block lengths.
    const int n = std::min(controls::blockFrames(frames), mFactor * kBlockSize - mWritePos);
    std::copy_n(left, n, mLeft.begin() + mWritePos);
    if (right)
        std::copy_n(right, n, mRight.begin() + mWritePos);
    // mWritePos adds only the samples actually copied, while mBlocks counts every call. A group
    // therefore completes after mFactor blocks even when short blocks leave it partly filled.
    mWritePos += n;
    ++mBlocks;
    return mBlocks >= mFactor;
}

int DecimateModule::receiveM(const float* in, int frames, int latency)
{
    // A latency probe is not a block of the group: it passes straight on.
    if (frames == 0)
        return mOutM->push(controls::kSilentBlock, 0, latency);
    // While the group is incomplete, nothing is pushed downstream.
    if (!collect(in, nullptr, frames))
        return frames;
    float out[kBlockSize];
    // mWritePos is at most mFactor x kBlockSize, so at most kBlockSize samples are picked.
    // Example: four blocks of 64 at factor 4 give 256 samples, from which 64 are picked.
    const int picked = pickEvery(mLeft.data(), mWritePos, mFactor, out);
    // The group is cleared before pushing, so the next block starts a new group.
    mBlocks = 0;
    mWritePos = 0;
    return mOutM->pushScratch(out, picked, latency);
}

int DecimateModule::receiveS(const float* left, const float* right, int frames, int latency)
{
    if (frames == 0)
        return mOutS->push(controls::kSilentBlock, controls::kSilentBlock, 0, latency);
    if (!collect(left, right, frames))
        return frames;
    float outL[kBlockSize];
    float outR[kBlockSize];
    const int picked = pickEvery(mLeft.data(), mWritePos, mFactor, outL);
    // Both channels share mWritePos, so the right channel picks the same count as the left.
    pickEvery(mRight.data(), mWritePos, mFactor, outR);
    mBlocks = 0;
    mWritePos = 0;
    return mOutS->pushScratch(outL, outR, picked, latency);
}

// ---------------------------------------------------------------- factory

void registerResamplingModules()
{
    controls::joinFactory({
        {moduletype::kInterpolateModuleMono, controls::flagThenOwner<InterpolateModule, 0, float>()},
        {moduletype::kInterpolateModuleStereo, controls::flagThenOwner<InterpolateModule, 1, float>()},
        {moduletype::kDecimateModuleMono, controls::flagThenOwner<DecimateModule, 0, float>()},
        {moduletype::kDecimateModuleStereo, controls::flagThenOwner<DecimateModule, 1, float>()},
    });
}
