// Saturation: a memoryless waveshaper with two curves that bend a signal
// towards full scale while full-scale peaks stay where they are.
#pragma once

#include "engine/DspModule.h"

#include <string>

class CompoundModule;

class Saturate : public ADspModule
{
  public:
    Saturate(int typeId, std::string name, double sampleRate, bool stereo, CompoundModule* owner);
    ~Saturate() override;

    // Recomputes the drive when "Amount" or "Type" changed.
    void paramClockTick(int frames) override;
    void reset() override {}

    // The curves for a drive a. "A" lifts small signals by 1 + a and flattens
    // towards +-(1 + a)/a; "B" leaves small signals at unity gain and pulls
    // large ones towards +-1. Both map +-1 to +-1.
    static float shapeA(float x, float a);
    static float shapeB(float x, float a);

    float drive() const { return mDrive; }

  private:
    int receiveMono(const float* in, int frames, int latency);
    int receiveStereo(const float* left, const float* right, int frames, int latency);
    int receiveMonoInPlace(float* block, int frames, int latency);
    int receiveStereoInPlace(float* left, float* right, int frames, int latency);
    // The curve of "Type" at the current drive, from in to out (which may be
    // the same block).
    void shape(const float* in, float* out, int n) const;

    // What a block reads first.
    OutputPinM* mOutM = nullptr;
    OutputPinS* mOutS = nullptr;
    float mDrive = 0.0f;
    EnumParam* mType = nullptr;
    ADspParam* mAmount = nullptr;
    // What the drive was computed from; an Amount of -1 (out of its range)
    // makes the first update compute.
    float mLastAmount = -1.0f;
    int mLastType = 0;
};
