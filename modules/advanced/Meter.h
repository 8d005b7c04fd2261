// The "Meter" module: a level display for the front panel. The designer
// wires any mono output to the meter's "Level" parameter; front-panel meter
// views poll that parameter and draw a rising (or falling) bar with the
// meter's inertia, hold and decay.
#pragma once

#include "engine/DspModule.h"
#include "modules/basic/Sensor.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class CompoundModule;

// ---------------------------------------------------------------- VuParam
// The meter's level parameter. The audio thread measures the RMS level of
// the blocks that reach it (measureBlock) and keeps a peak (Direction Up) or
// a trough (Down); every poll from a meter view (getNormalised) returns the
// held level in dB mapped onto the range and then takes one hold/decay
// step, so the bar falls back per poll and holds for a time in samples.
//
// Threads: measureBlock runs on the audio thread, getNormalised on the GUI
// (panel timer) thread. The shared fields are single atomic words; the level
// detector itself is touched by the audio thread only: a poll that asks for a
// new detector window leaves the request, and the next measured block takes it.
class VuParam : public VolParam
{
  public:
    VuParam(ADspModule* owner, std::string name, float min, float max, float value, bool hidden = false);

    // Links to the meter's other parameters (set by the VuMeter constructor).
    void link(ADspParam* decay, ADspParam* hold, EnumParam* direction, ADspParam* inertia);

    // Measures the first frames samples of the modulation buffer. Audio thread.
    void measureBlock(int frames);
    // The held level, normalised 0..1, then one hold/decay step. Any thread
    // that polls (the panel timer); the sample index is ignored.
    float getNormalised(int sample) override;
    // The held peak in dB, in the decibel format.
    std::string getDisplayText(bool precise = false) override;
    // The Direction choice is "Down" (the bar falls instead of rising).
    bool isDirectionDown() const { return mDirection && mDirection->getIndex() != 0; }
    // A meter to the front panel: falling when the Direction is "Down".
    MeterTrait meterTrait() const override
    {
        return isDirectionDown() ? MeterTrait::Falling : MeterTrait::Rising;
    }

    // The effect is reset: a wired meter's buffer holds silence until the
    // first block arrives (never its stored level, which is no sound fed to
    // the meter, nor a block fed before the reset).
    void restartModulation() override;

    // Back to full scale (Up) or zero (Down), detector cleared, a wired
    // meter's buffer silenced; the hold flag and sample count stay. Audio
    // thread or while audio is stopped.
    void restart(bool down);
    // No peak held any more (the hold time starts again with the next peak).
    void releaseHold();
    // The detector window from Inertia at the given rate, and the rate that
    // counts the hold time (the owner's current rate).
    void setRate(unsigned rate);
    // Sets the detector window now (construction, reset: audio not running).
    void applyWindowNow();

    float getPeakLevel() const { return mPeak.load(std::memory_order_relaxed); }
    float getCurrentLevel() const { return mCurrent.load(std::memory_order_relaxed); }
    bool isHolding() const { return mHolding.load(std::memory_order_relaxed); }
    uint32_t getSamplesSincePeak() const
    {
        return mMeasured.load(std::memory_order_relaxed) - mPeakMark.load(std::memory_order_relaxed);
    }
    // The detector window in use (samples).
    int32_t getWindowLength() const { return mWindow.load(std::memory_order_relaxed); }

  private:
    int32_t windowFromInertia() const;

    std::atomic<float> mPeak{1.0f};
    std::atomic<float> mCurrent{1.0f};
    std::atomic<float> mOwnerRate{44100.0f};
    // Samples measured so far (written by the measuring thread alone, so a
    // block adds to it without a locked instruction), and that count when
    // the held peak was last taken or let go: the samples since the peak are
    // their difference (both wrap together).
    std::atomic<uint32_t> mMeasured{0};
    std::atomic<uint32_t> mPeakMark{0};
    std::atomic<bool> mHolding{false};
    std::atomic<int32_t> mWantedWindow{0}; // asked for by a poll; 0: none
    std::atomic<int32_t> mWindow{10};      // the detector's window in use
    ADspParam* mDecay = nullptr;
    ADspParam* mHold = nullptr;
    EnumParam* mDirection = nullptr;
    ADspParam* mInertia = nullptr;
    std::unique_ptr<Sensor> mSensor;
};

// ---------------------------------------------------------------- VuMeter
// The module itself: no pins, five parameters, one measurement per block.
class VuMeter : public ADspModule
{
  public:
    VuMeter(int typeId, std::string name, float sampleRate, CompoundModule* owner);

    // Measures the block that reached the Level parameter; the one-sample
    // update of a latency measurement is not measured.
    void paramClockTick(int frames) override;
    // The measurement that follows updates the parameters for one sample,
    // which no one hears: the meter leaves it out, so that measurements (a
    // host asks for one at each rate and on each suspend and resume) never
    // arm a hold or move the reading.
    void prepareLatencyProbe() override { mProbing = true; }
    // Full scale (Up) or zero (Down), detector cleared.
    void reset() override;
    // A hold counted in samples of the old rate is let go: the meter then
    // holds as one made at the new rate.
    void setSampleRate(unsigned rate) override;

    VuParam* getLevelParam() const { return mLevel; }
    EnumParam* getDirectionParam() const { return mDirection; }
    ADspParam* getDecayParam() const { return mDecay; }
    ADspParam* getHoldParam() const { return mHold; }
    ADspParam* getInertiaParam() const { return mInertia; }

  private:
    VuParam* mLevel;
    EnumParam* mDirection;
    ADspParam* mDecay;
    ADspParam* mHold;
    ADspParam* mInertia;
    bool mProbing = false;
};
