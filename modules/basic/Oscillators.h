// Low-frequency oscillators, all shown as "Oscillator": DspModulator (speed
// in Hz), TempoModulator (period in note values at a tempo) and
// DspModulator2 (period in milliseconds, pulse width, retrigger input and
// synchronisation to the global sample clock). They are sources: the effect
// asks each for one block per engine block, and their output, scaled into
// "Min" .. "Max", usually modulates a parameter.
#pragma once

#include "engine/DspModule.h"
#include "modules/dsp/WaveTable.h"

#include <memory>
#include <string>

class CompoundModule;

// ---------------------------------------------------------------- DspModulator
class DspModulator : public ADspModule
{
  public:
    DspModulator(int typeId, std::string name, double sampleRate, CompoundModule* owner);
    // The engine follows the rate, so "Speed" stays exact in Hz.
    void setSampleRate(unsigned rate) override;
    void generate(int frames) override;
    bool isSource() override { return true; }
    void paramClockTick(int frames) override;
    // Back to the "Phase" point.
    void reset() override;
    const ModWaveTable& engine() const { return *mEngine; }

  private:
    ADspParam* mMin;
    ADspParam* mMax;
    FreqParam* mSpeed;
    PercentParam* mWidth;
    PercentParam* mPhase;
    EnumParam* mType;
    OutputPinM* mOut;
    std::unique_ptr<ModWaveTable> mEngine;
};

// ---------------------------------------------------------------- TempoModulator
class TempoModulator : public ADspModule
{
  public:
    TempoModulator(int typeId, std::string name, double sampleRate, CompoundModule* owner);
    // A block played moves the cycle on; the one sample a latency
    // measurement generates does not (see prepareLatencyProbe).
    void generate(int frames) override;
    bool isSource() override { return true; }
    void paramClockTick(int frames) override;
    // Keeps running through resets.
    void reset() override {}
    // The sample generated for the measurement that follows is never heard:
    // the cycle's place stays where the played samples left it, so that the
    // measurements a host asks for at each rate it passes through (and on
    // each suspend and resume) never shift the oscillator against one that
    // was measured fewer times.
    void prepareLatencyProbe() override { mProbing = true; }
    const ModWaveTable& engine() const { return *mEngine; }

  private:
    ADspParam* mMin;
    ADspParam* mMax;
    PercentParam* mWidth;
    ADspParam* mTempo;
    EnumParam* mUnit;
    IntegerParam* mPeriod;
    EnumParam* mType;
    OutputPinM* mOut;
    std::unique_ptr<ModWaveTable> mEngine;
    float mCachedTempo = 1.0f;
    float mCachedUnit = 1.0f;
    float mCachedPeriod = 1.0f;
    unsigned mCachedRate = 0;
    bool mProbing = false;
};

// ---------------------------------------------------------------- DspModulator2
class DspModulator2 : public ADspModule
{
  public:
    DspModulator2(int typeId, std::string name, double sampleRate, CompoundModule* owner);
    void generate(int frames) override;
    bool isSource() override { return true; }
    void paramClockTick(int frames) override;
    // Takes the module's rate and re-synchronises to the global clock.
    void reset() override;
    const ModWaveTable2& engine() const { return *mEngine; }

  private:
    int receiveTrig(const float* in, int frames, int latency);

    ADspParam* mMin;
    ADspParam* mMax;
    TimeParam* mPeriod;
    PercentParam* mWidth;
    PercentParam* mPhase;
    EnumParam* mType;
    PercentParam* mPulseWidth;
    EnumParam* mSync;
    OutputPinM* mOut;
    std::unique_ptr<ModWaveTable2> mEngine;
    float mLastTrig = 0.0f;
};
