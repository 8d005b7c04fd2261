// Noise and sample-and-hold. The noise generator draws uniform white noise
// between "Min" and "Max" from one sequence that every noise module of the
// process shares; the sample-and-hold samples its input once per hold
// period, at instants aligned to the global sample clock, so that every
// sample-and-hold with the same period samples together.
#pragma once

#include "engine/DspModule.h"

#include <atomic>
#include <cstdint>
#include <string>

// The state of the shared noise sequence: 2222 at program start, never
// reseeded, so every start of the program replays the same noise.
extern std::atomic<uint32_t> gNoiseSeed;
inline constexpr uint32_t kNoiseSeedStart = 2222;

// The next count states of the shared sequence into states, drawn as one
// indivisible step (noise modules of effects on other threads draw from it
// too), so a block is one unbroken stretch of the sequence. Real-time safe.
void drawNoiseSeeds(uint32_t* states, int count);

class CompoundModule;

// ---------------------------------------------------------------- NoiseGenerator
class NoiseGenerator : public ADspModule
{
  public:
    NoiseGenerator(int typeId, std::string name, double sampleRate, CompoundModule* owner);
    void generate(int frames) override;
    bool isSource() override { return true; }
    void reset() override {}

  private:
    ADspParam* mMin;
    ADspParam* mMax;
    OutputPinM* mOut;
};

// ---------------------------------------------------------------- SampleAndHold
class SampleAndHold : public ADspModule
{
  public:
    SampleAndHold(int typeId, std::string name, double sampleRate, CompoundModule* owner);
    void paramClockTick(int frames) override;
    // Re-aligns to the clock; the held value stays.
    void reset() override;

    uint32_t getPeriod() const { return mPeriod; }

  private:
    int receiveIn(const float* in, int frames, int latency);
    // Counter from the global clock's position in the current period.
    void align();

    TimeParam* mHoldTime;
    PercentParam* mPhase;
    OutputPinM* mOut;
    uint32_t mCounter = 0;
    uint32_t mPhaseOffset = 0;
    uint32_t mPeriod = 1000;
    float mHeld = 0.0f;
};
