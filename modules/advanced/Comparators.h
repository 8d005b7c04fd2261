// Comparator, rectifier and chaos. The comparator turns a signal into a
// +1 / -1 square by comparing it with a threshold, optionally dividing the
// frequency; the rectifier folds the part of a signal below a threshold back
// above it; chaos moves every chaos-enabled parameter of its effect to a
// random value near its current one whenever its trigger rises.
#pragma once

#include "engine/DspModule.h"

#include <string>
#include <vector>

class CompoundModule;

// ---------------------------------------------------------------- Comparator
class Comparator : public ADspModule
{
  public:
    Comparator(int typeId, std::string name, double sampleRate, CompoundModule* owner);

    void paramClockTick(int frames) override;
    // Back to level +1, count 0, below the threshold.
    void reset() override;

  private:
    int receiveIn(const float* in, int frames, int latency);

    OutputPinM* mOut = nullptr;
    ADspParam* mThresholdParam = nullptr;
    IntegerParam* mDivideBy = nullptr;
    float mThreshold = 0.0f;
    int mDivisor = 0;
    int mCrossings = 0;
    float mLevel = 1.0f;
    bool mAbove = false;
};

// ---------------------------------------------------------------- Rectify
class Rectify : public ADspModule
{
  public:
    Rectify(int typeId, std::string name, double sampleRate, int stereo, CompoundModule* owner);

    void paramClockTick(int frames) override;
    void reset() override {}

    // x above the threshold stays, anything else is mirrored: 2 x t - x.
    static float fold(float x, float threshold) { return x > threshold ? x : 2.0f * threshold - x; }

  private:
    int receiveM(const float* in, int frames, int latency);
    int receiveS(const float* left, const float* right, int frames, int latency);

    OutputPinM* mOutM = nullptr;
    OutputPinS* mOutS = nullptr;
    ADspParam* mThresholdParam = nullptr;
    float mThreshold = 0.0f;
};

// ---------------------------------------------------------------- Chaos
class Chaos : public ADspModule
{
  public:
    Chaos(int typeId, std::string name, double sampleRate, CompoundModule* owner);

    void paramClockTick(int frames) override;
    // Waits for the trigger to fall to the level before the next trigger.
    void reset() override;

    // Moves every chaos-enabled parameter the effect exports to a random
    // value within "Amount" of its knob position (drawn from sdxRandom()).
    void perturb();
    bool isHigh() const { return mHigh; }

  private:
    int receiveTrig(const float* in, int frames, int latency);

    // The list its owning effect exports (a nested effect's own, not the
    // top-level one's), read again for every move.
    const std::vector<ADspParam*>* mEffectParams;
    PercentParam* mAmountParam = nullptr;
    ADspParam* mTrigLvl = nullptr;
    float mAmount = 1.0f;
    bool mHigh = true;
};
