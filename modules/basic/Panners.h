// Panners: place a mono signal between left and right (Panner), or weight
// the two sides of a stereo signal (PannerS), with a linear law whose two
// gains always add up to 1. Position changes ramp over 20 samples.
#pragma once

#include "engine/DspModule.h"
#include "modules/basic/ModuleCommon.h"

#include <string>

class CompoundModule;

// The position update and gains both panners share.
class APannerBase : public ADspModule
{
  public:
    void paramClockTick(int frames) override;
    // A position ramp in progress is dropped: the next block has the target gains.
    void reset() override;

  protected:
    APannerBase(int typeId, std::string name, double sampleRate, CompoundModule* owner);
    // Creates "Position", runs the update once, joins the clock, sets help keys.
    void finishConstruction(const char* helpKey, const char* positionKey);

    ADspParam* mPosition = nullptr;
    float mLastPosition = basic::kEmptySentinel;
    basic::GainRamp mLeftGain; // target: the steady left gain
};

// ---------------------------------------------------------------- Panner
class Panner : public APannerBase
{
  public:
    Panner(int typeId, std::string name, double sampleRate, CompoundModule* owner);

  private:
    int receiveIn(const float* in, int frames, int latency);
    OutputPinS* mOut;
};

// ---------------------------------------------------------------- PannerS
class PannerS : public APannerBase
{
  public:
    PannerS(int typeId, std::string name, double sampleRate, CompoundModule* owner);

  private:
    int receiveIn(const float* left, const float* right, int frames, int latency);
    OutputPinS* mOut;
};
