// Step sequencer: a source that steps through 8, 16 or 32 values, one per
// "StepTime", timed by the global sample clock so that every sequencer of a
// running effect steps in lockstep. A rise of "Trig" above "TrigLvl"
// restarts the sequence from its first step at that sample.
#pragma once

#include "engine/DspModule.h"

#include <array>
#include <string>

class CompoundModule;

// Most steps a sequencer has.
inline constexpr int kMaxSteps = 32;

class StepSeq : public ADspModule
{
  public:
    StepSeq(int typeId, std::string name, double sampleRate, CompoundModule* owner, int steps);

    bool isSource() override { return true; }
    // Pushes the value of the step the global clock is in. Audio thread.
    void generate(int frames) override;
    // Step length in samples from "StepTime". Audio thread.
    void paramClockTick(int frames) override;
    // Idle, and back on the absolute clock until the next trigger.
    void reset() override;

    // The step (0-based) that a block starting at this clock count plays.
    int stepAt(uint32_t clockCount) const;
    int getStepCount() const { return mSteps; }
    float getStepLength() const { return mStepLength; }
    double getTriggerPosition() const { return mTriggerPos; }
    bool isHigh() const { return mHigh; }
    ADspParam* getStepParam(int i) const { return mStepParams[static_cast<size_t>(i)]; }

  private:
    int receiveTrig(const float* in, int frames, int latency);

    InputPinM* mTrig = nullptr;
    OutputPinM* mOut = nullptr;
    std::array<ADspParam*, kMaxSteps> mStepParams{};
    ADspParam* mTrigLvl = nullptr;
    TimeParam* mStepTime = nullptr;
    int mSteps;
    float mStepLength = 0.0f;
    bool mHigh = false;
    double mTriggerPos = 0.0;
};
