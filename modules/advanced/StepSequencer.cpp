// Step sequencer.
#include "modules/advanced/StepSequencer.h"

#include "modules/advanced/ControlsCommon.h"
#include "modules/advanced/ControlsRegistration.h"
#include "services/GlobalClock.h"

#include <algorithm>
#include <cstdio>

// steps is clamped to 1 .. kMaxSteps, so only the first mSteps slots of mStepParams are filled,
// and the modulo in stepAt never divides by zero.
StepSeq::StepSeq(int typeId, std::string name, double sampleRate, CompoundModule* owner, int steps)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true),
      mSteps(std::clamp(steps, 1, kMaxSteps))
{
    mTrig = makeMonoInput("Trig", MonoRoutine::bind<&StepSeq::receiveTrig>(this));
    mOut = makeMonoOutput("Out");
    mTrigLvl = makeParam<ADspParam>("TrigLvl", 0.0f, 1.0f, 0.5f);
    mStepTime = makeParam<TimeParam>("StepTime", 0.1f, controls::kFloatMax, 100.0f);
    mStepTime->setRange(0.0f, 10000.0f);
    for (int k = 1; k <= mSteps; ++k)
    {
        // 16 characters hold the longest name, "Step 32".
        char stepName[16];
        std::snprintf(stepName, sizeof stepName, "Step %d", k);
        // Each step defaults to k - 1, so until it is edited the output steps through 0, 1, 2 and
        // so on.
        ADspParam* step = makeParam<ADspParam>(stepName, -controls::kFloatMax, controls::kFloatMax,
                                               static_cast<float>(k - 1));
        step->setRange(-1000.0f, 1000.0f);
        step->setHelpKey("StepSeqA");
        mStepParams[static_cast<size_t>(k - 1)] = step;
    }
    getParamClock()->addObserver(this);
    setHelpKey("StepSeq");
    mTrig->setHelpKey("StepSeqB");
    mOut->setHelpKey("StepSeqC");
    mTrigLvl->setHelpKey("StepSeqD");
    mStepTime->setHelpKey("StepSeqE");
}

void StepSeq::paramClockTick(int)
{
    // This converts milliseconds to samples: 100 ms at 48000 Hz gives 4800 samples per step.
    mStepLength = static_cast<float>(mStepTime->getValue(0) * static_cast<float>(mSampleRate) * 0.001);
}

void StepSeq::reset()
{
    mHigh = false;
    // The length stays zero until the next paramClockTick, which is the case stepAt saturates.
    mStepLength = 0.0f;
    mTriggerPos = 0.0;
}

int StepSeq::stepAt(uint32_t clockCount) const
{
    double pos = static_cast<double>(clockCount);
    // Counted from the last trigger, unless nothing can trigger or the
    // trigger lies ahead (the clock was reset since).
    if (mTrig->getSource() && pos >= mTriggerPos)
        pos -= mTriggerPos;
    // A step length of 0 (before the first update) or a huge count saturates
    // instead of overflowing.
    const int step = controls::truncToInt32(pos / static_cast<double>(mStepLength));
    // Example: a trigger at sample 10000, a clock of 14800 and a length of 4800 give pos = 4800,
    // so step 1 ("Step 2"). With 8 steps, a quotient of 9 wraps to 1.
    return step % mSteps;
}

void StepSeq::generate(int frames)
{
    // The step is chosen once, from the clock at the start of the block, and the whole block holds
    // that value.
    const int step = stepAt(GlobalClock::instance().getSamplePos());
    const float value = mStepParams[static_cast<size_t>(step)]->getValue(0);
    const int n = controls::blockFrames(frames);
    float block[kBlockSize];
    std::fill_n(block, n, value);
    mOut->push(block, n, 0);
}

int StepSeq::receiveTrig(const float* in, int frames, int latency)
{
    if (frames == 0)
        return latency;
    const int n = controls::blockFrames(frames);
    if (!mHigh)
    {
        for (int i = 0; i < n && !mHigh; ++i)
            if (in[i] > mTrigLvl->getValue(i))
            {
                mHigh = true;
                // The trigger is placed at the exact sample within the block, the clock plus i, so
                // step timing does not snap to block starts.
                mTriggerPos = static_cast<double>(GlobalClock::instance().getSamplePos()) + i;
            }
        return 0;
    }
    // High: a sample at or below the level re-arms, for the next block.
    for (int i = 0; i < n; ++i)
        if (in[i] <= mTrigLvl->getValue(i))
            mHigh = false;
    return 0;
}

// ---------------------------------------------------------------- factory

void registerStepSequencerModules()
{
    controls::joinFactory({
        {moduletype::kStepSeq8, controls::ownerThenCount<StepSeq, 8>()},
        {moduletype::kStepSeq16, controls::ownerThenCount<StepSeq, 16>()},
        {moduletype::kStepSeq32, controls::ownerThenCount<StepSeq, 32>()},
    });
}
