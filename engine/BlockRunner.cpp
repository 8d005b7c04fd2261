// The block runner of a top-level effect.
#include "engine/BlockRunner.h"

#include "engine/CompoundModule.h"
#include "services/GlobalClock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr size_t kStageSize = BlockRunner::kMaxSlice + 2 * kBlockSize;

void copyOrZero(float* dest, const float* src, int n)
{
    if (src)
        std::memmove(dest, src, sizeof(float) * static_cast<size_t>(n));
    else
        std::fill(dest, dest + n, 0.0f);
}

// True when some sample is a NaN or an infinity (all exponent bits set).
// Branch-free over the bits, so the compiler runs it in vector lanes.
bool anyNonFinite(const float* samples, int n)
{
    constexpr uint32_t kExponent = 0x7f800000u;
    uint32_t found = 0;
    for (int i = 0; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        found |= static_cast<uint32_t>((bits & kExponent) == kExponent);
    }
    return found != 0;
}

// Replaces every sample that is not finite with silence; answers how many.
int silenceNonFinite(float* samples, int n)
{
    // Nearly every block is finite throughout: one cheap pass says so.
    if (!anyNonFinite(samples, n))
        return 0;
    int replaced = 0;
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(samples[i]))
        {
            samples[i] = 0.0f;
            ++replaced;
        }
    return replaced;
}
} // namespace

BlockRunner::BlockRunner(CompoundModule& effect)
    : mEffect(effect), mInStageL(kStageSize, 0.0f), mInStageR(kStageSize, 0.0f), mOutStageL(kStageSize, 0.0f),
      mOutStageR(kStageSize, 0.0f)
{
}

void BlockRunner::run(const float* inL, const float* inR, float* outL, float* outR, int frames, bool accumulate,
                      bool prime)
{
    int done = 0;
    do
    {
        const int n = std::min(frames - done, kMaxSlice);
        runSlice(inL ? inL + done : nullptr, inR ? inR + done : nullptr, outL ? outL + done : nullptr,
                 outR ? outR + done : nullptr, n, accumulate, prime && done == 0);
        done += n;
    } while (done < frames);
}

void BlockRunner::runSlice(const float* inL, const float* inR, float* outL, float* outR, int frames,
                           bool accumulate, bool prime)
{
    float* sL = mInStageL.data();
    float* sR = mInStageR.data();
    float* oL = mOutStageL.data();
    float* oR = mOutStageR.data();

    // Stage the input behind the carried samples (or 32 zeros on a fresh start).
    int base;
    if (prime)
    {
        std::fill(sL, sL + kBlockSize, 0.0f);
        std::fill(sR, sR + kBlockSize, 0.0f);
        base = kBlockSize;
        mOutCarryCount = 0;
    }
    else
    {
        base = mInCarryCount;
        std::copy(mInCarryL.begin(), mInCarryL.begin() + base, sL);
        std::copy(mInCarryR.begin(), mInCarryR.begin() + base, sR);
    }
    copyOrZero(sL + base, inL, frames);
    copyOrZero(sR + base, inR, frames);
    const int staged = base + frames;

    // Stage the output behind the processed samples still owed.
    const int writeBase = mOutCarryCount;
    std::copy(mOutCarryL.begin(), mOutCarryL.begin() + writeBase, oL);
    std::copy(mOutCarryR.begin(), mOutCarryR.begin() + writeBase, oR);

    // Blocks are taken while more than 32 samples would stay staged.
    const int blocks = staged > kBlockSize ? (staged - (kBlockSize + 1)) / kBlockSize + 1 : 0;
    // A graph that delivers nothing for a block leaves silence, never old memory.
    std::fill(oL + writeBase, oL + writeBase + blocks * kBlockSize, 0.0f);
    std::fill(oR + writeBase, oR + writeBase + blocks * kBlockSize, 0.0f);

    if (mEffect.mMonoIn && mEffect.mMonoOut)
        runBlocks(blocks, false);
    if (mEffect.mStereoIn && mEffect.mStereoOut)
        runBlocks(blocks, true);

    // The output stage: whatever a module did, a host never gets NaN or an
    // infinity. The event is counted, and every module starts afresh before
    // the next block, so that one that holds a non-finite state recovers.
    const int made = blocks * kBlockSize;
    if (const int replaced = silenceNonFinite(oL + writeBase, made) + silenceNonFinite(oR + writeBase, made))
    {
        mEffect.mNonFiniteOutputs.fetch_add(static_cast<uint64_t>(replaced), std::memory_order_relaxed);
        mEffect.mResetPending = true;
    }

    // Carry the unprocessed input.
    const int rest = staged - blocks * kBlockSize;
    std::copy(sL + blocks * kBlockSize, sL + staged, mInCarryL.begin());
    std::copy(sR + blocks * kBlockSize, sR + staged, mInCarryR.begin());
    mInCarryCount = rest;

    // Hand out, then keep what is owed to the next call.
    if (accumulate)
    {
        for (int i = 0; outL && i < frames; ++i)
            outL[i] += oL[i];
        for (int i = 0; outR && i < frames; ++i)
            outR[i] += oR[i];
    }
    else
    {
        if (outL)
            std::copy(oL, oL + frames, outL);
        if (outR)
            std::copy(oR, oR + frames, outR);
    }
    const int owed = writeBase + blocks * kBlockSize - frames;
    if (owed >= 0)
    {
        std::copy(oL + frames, oL + frames + owed, mOutCarryL.begin());
        std::copy(oR + frames, oR + frames + owed, mOutCarryR.begin());
        mOutCarryCount = owed;
    }
}

void BlockRunner::runBlocks(int blocks, bool stereo)
{
    const float* sL = mInStageL.data();
    const float* sR = mInStageR.data();
    float* oL = mOutStageL.data() + mOutCarryCount;
    float* oR = mOutStageR.data() + mOutCarryCount;
    DestBus* sink = mEffect.getDestBus(stereo);
    ParamClock& paramClock = *mEffect.mParamClock;
    InputPinM* monoIn = mEffect.mMonoIn;
    InputPinS* stereoIn = mEffect.mStereoIn;
    GlobalClock& clock = GlobalClock::instance();
    for (int k = 0; k < blocks; ++k)
    {
        const int at = k * kBlockSize;
        // Both passes of an effect with a mono and a stereo pair are heard:
        // the sink adds onto the silence staged for the block.
        sink->setOutputBuffers(oL + at, oR + at, kBlockSize, true);
        paramClock.tick(kBlockSize);
        mEffect.generate(kBlockSize);
        if (stereo)
            stereoIn->receive(sL + at, sR + at, kBlockSize);
        else
            monoIn->receive(sL + at, kBlockSize);
        clock.advance(kBlockSize);
    }
}
