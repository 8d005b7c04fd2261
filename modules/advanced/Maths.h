// Maths modules: sample-by-sample arithmetic on mono signals, used to scale,
// offset or invert control signals before they drive parameters, and to
// combine two signals. "1-Op Math" combines its input with a constant,
// "2-Op Math" combines two inputs.
#pragma once

#include "engine/DspModule.h"

#include <array>
#include <string>

class CompoundModule;

// The six operations, by "Operation" choice index: a+b, a-b, b-a, a*b,
// a/b, b/a (no guard against a zero divisor). Any other index leaves out = a.
void applyMathOperation(int operation, const float* a, const float* b, float* out, int frames);
// The same with a constant b.
void applyMathOperation(int operation, const float* a, float b, float* out, int frames);

// ---------------------------------------------------------------- MathModule1
class MathModule1 : public ADspModule
{
  public:
    MathModule1(int typeId, std::string name, float sampleRate, CompoundModule* owner);

    // Operation index and value (of "Val" at sample 0). Audio thread.
    void paramClockTick(int frames) override;
    void reset() override {}

    int getOperation() const { return mOperation; }
    float getValue() const { return mValue; }

  private:
    int receiveA(const float* in, int frames, int latency);

    OutputPinM* mOut = nullptr;
    EnumParam* mOperationParam = nullptr;
    ADspParam* mVal = nullptr;
    int mOperation = 0;
    float mValue = 1.0f;
};

// ---------------------------------------------------------------- MathModule2
// An output block is made each time both inputs have delivered a block
// since the last one, by whichever input arrives second.
class MathModule2 : public ADspModule
{
  public:
    MathModule2(int typeId, std::string name, float sampleRate, CompoundModule* owner);

    void paramClockTick(int frames) override;
    // Forgets a block waiting for the other input.
    void reset() override;

    int getOperation() const { return mOperation; }

  private:
    int receiveA(const float* in, int frames, int latency);
    int receiveB(const float* in, int frames, int latency);
    int arrive(int input, const float* in, int frames, int latency);

    OutputPinM* mOut = nullptr;
    EnumParam* mOperationParam = nullptr;
    int mOperation = 0;
    std::array<bool, 2> mArrived{false, false};
    std::array<std::array<float, kBlockSize>, 2> mBlocks{};
};
