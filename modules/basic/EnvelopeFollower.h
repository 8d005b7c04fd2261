// The envelope follower: the amplitude envelope of a signal (a one-pole
// follower on its magnitude, with separate attack and release times) times
// a gain. Its output usually drives a parameter.
#pragma once

#include "engine/DspModule.h"

#include <string>

class CompoundModule;

class EnvFollower : public ADspModule
{
  public:
    EnvFollower(int typeId, std::string name, double sampleRate, CompoundModule* owner);
    void paramClockTick(int frames) override;
    // Silence, and coefficients for the current sample rate.
    void reset() override;

  private:
    int receiveIn(const float* in, int frames, int latency);

    OutputPinM* mOut;
    TimeParam* mAttack;
    TimeParam* mRelease;
    ADspParam* mGain;
    float mAttackCoef = 0.0f;
    float mAttackTime = -1.0f; // -1: no time seen yet
    float mReleaseCoef = 0.0f;
    float mReleaseTime = -1.0f;
    float mGainValue = 1.0f;
    float mEnvelope = 0.0f;
};
