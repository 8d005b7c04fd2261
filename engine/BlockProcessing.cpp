// Block processing: bypass and loading pass-through, the deferred reset,
// the output sink and latency probing; the blocks themselves are run by the
// effect's BlockRunner.
#include "engine/BlockRunner.h"
#include "engine/CompoundModule.h"

#include "services/GlobalClock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

void passThrough(const float* in, float* out, int n)
{
    if (out && in && out != in)
        std::memmove(out, in, sizeof(float) * static_cast<size_t>(n));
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
    const BlockRunner::Graph graph{*this,
                                   *mParamClock,
                                   mMonoIn && mMonoOut ? mMonoIn : nullptr,
                                   mSinkMono.get(),
                                   mStereoIn && mStereoOut ? mStereoIn : nullptr,
                                   mSinkStereo.get()};
    // Samples the output stage silenced are counted, and every module
    // starts afresh before the next block, so that one that holds a state
    // that is not finite recovers.
    if (const uint64_t replaced = mRunner->run(graph, inL, inR, outL, outR, frames, accumulate, prime))
    {
        mNonFiniteOutputs.fetch_add(replaced, std::memory_order_relaxed);
        mResetPending = true;
    }
    lock->endProcessing();
    return true;
}

int CompoundModule::getLatency(bool tick)
{
    if (isLoading() || !isTopLevel())
        return 0;
    EditLock::Guard guard(getEditLock());
    refreshTerminals();
    // A running effect is measured as it stands: its parameters were
    // updated for the last block and the probe's modules answer from them,
    // so neither the parameter clock nor a source moves on (no reset
    // follows that would set them back, and the sound would be a sample on
    // against an effect that was not measured).
    tick = tick && !isRunning();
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
