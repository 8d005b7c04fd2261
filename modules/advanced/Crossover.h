// The 3-way crossover: splits a signal into low, mid and high bands with
// first-order (6 dB per octave) filters whose three outputs always add up
// to the input, whatever the two corners are.
#pragma once

#include "engine/DspModule.h"
#include "modules/dsp/IirFilter.h"

#include <string>

class CompoundModule;

class Crossover3Module : public ADspModule
{
  public:
    Crossover3Module(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner);

    // Follows F1 and F2 (each filter is redesigned only when its corner changed).
    void paramClockTick(int frames) override;
    // Corners and sample rate brought up to date, histories cleared.
    void reset() override;
    void updateCorners();

    const IirFilter& getLowFilter() const { return mLow; }
    const IirFilter& getHighFilter() const { return mHigh; }

  private:
    int receiveMono(const float* samples, int frames, int latency);
    int receiveStereo(const float* left, const float* right, int frames, int latency);

    OutputPinM* mOutL = nullptr;
    OutputPinM* mOutM = nullptr;
    OutputPinM* mOutH = nullptr;
    OutputPinS* mOutLS = nullptr;
    OutputPinS* mOutMS = nullptr;
    OutputPinS* mOutHS = nullptr;
    FreqParam* mF1;
    FreqParam* mF2;
    // A: first-order low pass at F1; B: first-order high pass at F2.
    IirFilter mLow;
    IirFilter mHigh;
};
