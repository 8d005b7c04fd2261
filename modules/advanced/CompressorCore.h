// The gain computer behind the compressor and expander modules: an RMS level
// detector, a static curve precomputed into a table of 10000 gains, and a
// one-pole glide of the applied gain with separate attack and release steps
// (and, for the expander, a hold time). Not a module: each dynamics module
// owns one and feeds it sample by sample from its receive routine.
#pragma once

#include "modules/basic/Sensor.h"

#include <array>
#include <memory>

class Compressor
{
  public:
    // Gains in the curve table; entry i belongs to a detector level of about
    // i x kTableStep, so the table spans 0 to just under 2.0 (+6 dBFS).
    static constexpr int kTableSize = 10000;
    static constexpr float kTableStep = 0.0002f;

    // Builds the detector and the table. threshold is linear (1.0 = full
    // scale), ratio the slope factor (0.5 = 2:1 in compressor mode; in
    // expander mode the level below the threshold falls 1/ratio dB per dB),
    // attack and release in ms, knee in dB.
    Compressor(float sampleRate, float threshold, float ratio, float attackMs, float releaseMs, float kneeDb,
               bool autoGain, bool expander);
    virtual ~Compressor();

    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    // Settings. Each stores its value and rebuilds every derived value (the
    // table included); the owner calls them only for values that changed.
    // Parameter update (audio thread): none of them allocates.
    void setThresholdDb(float dB); // also sets the linear threshold
    void setRatio(float ratio);
    void setKnee(float dB);
    void setAttackTime(float ms);
    void setReleaseTime(float ms);
    void setHoldTime(float ms);
    void setAutoGain(bool on);
    void setRmsWindow(float ms);
    // Times, hold and detector window follow a new sample rate of the owner.
    void setSampleRate(float rate);

    // Brings every derived value up to date: detector window, hold samples,
    // makeup, attack and release steps, then the gain table.
    void recompute();

    // One sample or frame, in place; answers the gain applied (without the
    // makeup). The sidechain forms take the level from the sidechain and keep
    // the gain at or above floor. Audio thread.
    float processMono(float& sample);
    float processStereo(float& left, float& right);
    float processMonoSidechain(float& sample, float side, float floor);
    float processStereoSidechain(float& left, float& right, float sideLeft, float sideRight, float floor);

    // Back to where a new core starts: the detector empty, the gain at 1.0
    // and no hold pending; the settings stay. Audio thread: allocates
    // nothing.
    void reset();

    // The detector.
    Sensor& sensor() { return *mSensor; }
    const Sensor& sensor() const { return *mSensor; }

    // What the core holds (for the owner's compare-and-set and for tests).
    float sampleRate() const { return mSampleRate; }
    float knee() const { return mKnee; }
    float threshold() const { return mThreshold; }
    float thresholdDb() const { return mThresholdDb; }
    float ratio() const { return mRatio; }
    float makeup() const { return mMakeup; }
    float attack() const { return mAttack; }
    float release() const { return mRelease; }
    float hold() const { return mHold; }
    float rmsWindow() const { return mRmsWindow; }
    bool autoGain() const { return mAutoGain; }
    bool isExpander() const { return mExpander; }
    int holdSamples() const { return mHoldSamples; }
    int holdCounter() const { return mHoldCounter; }
    float gain() const { return mGain; }
    int fallingSteps() const { return mFallingSteps; }
    float fallingCoefficient() const { return mFallingCoeff; }
    int risingSteps() const { return mRisingSteps; }
    float risingCoefficient() const { return mRisingCoeff; }
    float tableEntry(int i) const { return (*mTable)[static_cast<size_t>(i)]; }
    // The detector level of table entry i (the table's own running sum).
    float tableLevel(int i) const;
    // The table entry a detector level selects.
    static int tableIndex(float level);

  private:
    using Table = std::array<float, kTableSize>;

    // A time in ms as a step length in samples (truncated) and the per-sample
    // coefficient 1/N (1 for a step shorter than one sample).
    int timeToSamples(float ms) const;
    static float stepCoefficient(int steps);
    // The attack and release steps: attack drives the falling gain of a
    // compressor and the rising gain of an expander, release the other one.
    void setAttack();
    void setRelease();
    void buildGainTable();
    // The glide towards the table gain for a detector level (steps 2 to 7).
    float follow(float detector, float floor, bool sidechain);

    float mSampleRate;
    float mKnee;
    float mThreshold;
    float mThresholdDb;
    float mRatio;
    float mMakeup = 1.0f;
    float mAttack;
    float mRelease;
    float mHold = 0.0f;
    int mHoldSamples = 0;
    int mHoldCounter = 0;
    float mGain = 1.0f;
    std::unique_ptr<Sensor> mSensor;
    std::unique_ptr<Table> mTable;
    bool mAutoGain;
    bool mExpander;
    int mFallingSteps = 0;
    float mFallingCoeff = 1.0f;
    int mRisingSteps = 0;
    float mRisingCoeff = 1.0f;
    float mRmsWindow = 1.0f;
};
