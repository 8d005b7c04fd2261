// Block processing: any host buffer in exact 32-sample blocks, with the
// fixed 32-sample delay, bypass and loading pass-through, the deferred
// reset, the output sink and latency probing.
#include "engine/CompoundModule.h"

#include "services/GlobalClock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

void copyOrZero(float* dest, const float* src, int n)
{
    if (src)
        std::memmove(dest, src, sizeof(float) * static_cast<size_t>(n));
    else
        std::fill(dest, dest + n, 0.0f);
}

void passThrough(const float* in, float* out, int n)
{
    if (out && in && out != in)
        std::memmove(out, in, sizeof(float) * static_cast<size_t>(n));
}

// Replaces every sample that is not finite with silence; answers how many.
int silenceNonFinite(float* samples, int n)
{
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

void CompoundModule::ensureDestBus(bool stereo)
{
    std::unique_ptr<DestBus>& sink = stereo ? mSinkStereo : mSinkMono;
    if (!sink)
        sink = std::make_unique<DestBus>(0, std::string(), 0u, nullptr, stereo);
}

// GUI side, under the edit lock: finds the terminal pairs and wires the
// sinks, so that processing only reads what was prepared here.
void CompoundModule::refreshTerminals()
{
    mMonoIn = findMonoAudioIn();
    mMonoOut = findMonoAudioOut();
    mStereoIn = findStereoAudioIn();
    mStereoOut = findStereoAudioOut();
    if (mMonoIn && mMonoOut)
    {
        ensureDestBus(false);
        if (mSinkMono->getMonoInL()->getSource() != mMonoOut)
            mMonoOut->connect(mSinkMono->getMonoInL());
        if (mSinkMono->getMonoInR()->getSource() != mMonoOut)
            mMonoOut->connect(mSinkMono->getMonoInR());
    }
    else if (mSinkMono)
    {
        mSinkMono->disconnectAll();
    }
    if (mStereoIn && mStereoOut)
    {
        ensureDestBus(true);
        if (mSinkStereo->getStereoIn()->getSource() != mStereoOut)
            mStereoOut->connect(mSinkStereo->getStereoIn());
    }
    else if (mSinkStereo)
    {
        mSinkStereo->disconnectAll();
    }
}

bool CompoundModule::process(const float* inL, const float* inR, float* outL, float* outR, int frames,
                             bool accumulate)
{
    if (frames < 0)
        frames = 0;
    EditLock* lock = mEditLock.get();
    if (!lock)
        return false; // nested effects are run by their parent's graph
    const bool locked = lock->tryBeginProcessing();
    if (!locked || isBypassed() || isLoading())
    {
        // Bypassed, loading, or edited right now: the sound passes, the
        // clock keeps counting, and every module starts afresh afterwards.
        GlobalClock::instance().advance(static_cast<uint32_t>(frames));
        mResetPending = true;
        if (!accumulate)
        {
            passThrough(inL, outL, frames);
            passThrough(inR, outR, frames);
        }
        if (locked)
            lock->endProcessing();
        return true;
    }
    if (mResetPending)
    {
        mResetPending = false;
        reset();
    }
    if (!(mMonoIn && mMonoOut) && !(mStereoIn && mStereoOut))
    {
        lock->endProcessing();
        return false;
    }
    const bool prime = mPrime.exchange(false, std::memory_order_acq_rel);
    int done = 0;
    do
    {
        const int n = std::min(frames - done, kMaxSlice);
        processChunk(inL ? inL + done : nullptr, inR ? inR + done : nullptr, outL ? outL + done : nullptr,
                     outR ? outR + done : nullptr, n, accumulate, prime && done == 0);
        done += n;
    } while (done < frames);
    lock->endProcessing();
    return true;
}

void CompoundModule::processChunk(const float* inL, const float* inR, float* outL, float* outR, int frames,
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

    if (mMonoIn && mMonoOut)
        runBlocks(blocks, false);
    if (mStereoIn && mStereoOut)
        runBlocks(blocks, true);

    // The output stage: whatever a module did, a host never gets NaN or an
    // infinity. The event is counted, and every module starts afresh before
    // the next block, so that one that holds a non-finite state recovers.
    const int made = blocks * kBlockSize;
    if (const int replaced = silenceNonFinite(oL + writeBase, made) + silenceNonFinite(oR + writeBase, made))
    {
        mNonFiniteOutputs.fetch_add(static_cast<uint64_t>(replaced), std::memory_order_relaxed);
        mResetPending = true;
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

void CompoundModule::runBlocks(int blocks, bool stereo)
{
    const float* sL = mInStageL.data();
    const float* sR = mInStageR.data();
    float* oL = mOutStageL.data() + mOutCarryCount;
    float* oR = mOutStageR.data() + mOutCarryCount;
    DestBus* sink = stereo ? mSinkStereo.get() : mSinkMono.get();
    GlobalClock& clock = GlobalClock::instance();
    for (int k = 0; k < blocks; ++k)
    {
        const int at = k * kBlockSize;
        // Both passes of an effect with a mono and a stereo pair are heard:
        // the sink adds onto the silence staged for the block.
        sink->setOutputBuffers(oL + at, oR + at, kBlockSize, true);
        mParamClock->tick(kBlockSize);
        generate(kBlockSize);
        if (stereo)
            mStereoIn->receive(sL + at, sR + at, kBlockSize);
        else
            mMonoIn->receive(sL + at, kBlockSize);
        clock.advance(kBlockSize);
    }
}

int CompoundModule::getLatency(bool tick)
{
    if (isLoading() || !isTopLevel())
        return 0;
    EditLock::Guard guard(getEditLock());
    refreshTerminals();
    prepareLatencyProbe();
    static const float kSilence[kBlockSize] = {};
    float scratchL[kBlockSize] = {};
    float scratchR[kBlockSize] = {};
    int answer;
    if (mMonoIn && mMonoOut)
    {
        mSinkMono->setOutputBuffers(scratchL, scratchR, kBlockSize, false);
        if (tick)
        {
            mParamClock->tick(1);
            generate(1);
        }
        answer = mMonoIn->receive(kSilence, 0);
    }
    else if (mStereoIn && mStereoOut)
    {
        mSinkStereo->setOutputBuffers(scratchL, scratchR, kBlockSize, false);
        if (tick)
        {
            mParamClock->tick(1);
            generate(1);
        }
        answer = mStereoIn->receive(kSilence, kSilence, 0);
    }
    else
    {
        mLatency = 0;
        return 0;
    }
    // No path from input to output still leaves the staging delay.
    mLatency = (answer < 0 ? 0 : answer) + kBlockSize;
    if (mSinkMono)
        mSinkMono->setOutputBuffers(nullptr, nullptr, 0, false);
    if (mSinkStereo)
        mSinkStereo->setOutputBuffers(nullptr, nullptr, 0, false);
    return mLatency;
}
