// The lookahead limiter: delays the signal by the lookahead time, measures
// each 16-sample block as it enters the delay and plans the gain in 16-sample
// steps so that it has come down by the time that block leaves; the gain then
// recovers with the release time. Nothing leaves it above the threshold
// (times the automatic gain, which lifts the limited level to full scale).
#pragma once

#include "engine/DspModule.h"

#include <string>
#include <vector>

class CompoundModule;

// ---------------------------------------------------------------- core

class Limiter
{
  public:
    // Samples per analysis block and per step of the gain plan.
    static constexpr int kBlock = 16;
    // Longest lookahead the rings are sized for (seconds).
    static constexpr double kMaxLookahead = 0.010;

    // Times in seconds. Allocates the rings (not on the audio thread).
    Limiter(double sampleRate, double thresholdDb, double ceiling, double release, double lookahead,
            bool autoGain);
    virtual ~Limiter() = default;

    Limiter(const Limiter&) = delete;
    Limiter& operator=(const Limiter&) = delete;

    // Settings; each recomputes. Parameter update (audio thread): they never
    // allocate.
    void setThresholdDb(double dB);
    void setRelease(double seconds);
    void setLookahead(double seconds);
    void setAutoGain(bool on);
    // A new rate re-times release and lookahead; a rate above the one the
    // rings were made for makes them again. GUI thread (may allocate).
    void setSampleRate(double rate);

    // Makeup, release step, lookahead in samples and the ring offsets; makes
    // the rings when there are none or the rate outgrew them.
    void recompute();
    // Delay ring to silence, every plan step back to 1.0; the gain, the
    // positions and the block countdown carry on.
    void clearRings();
    // Back to where a new core starts: the rings cleared, the gain at 1.0,
    // the positions at the start and the next sample opening a block; the
    // settings and the rings' size stay. Audio thread: allocates nothing.
    void reset();

    // One sample or frame; gain receives the gain applied (without makeup).
    float processMono(float in, float& gain);
    void processStereo(float& left, float& right, float& gain);

    // The lookahead in samples for a time and rate: truncated, then raised to
    // a whole number of 16-sample blocks (never less than one block).
    static int lookaheadSamplesFor(double seconds, double rate);

    double gain() const { return mGain; }
    double makeup() const { return mMakeup; }
    double threshold() const { return mThreshold; }
    double thresholdDb() const { return mThresholdDb; }
    double release() const { return mRelease; }
    double lookahead() const { return mLookahead; }
    double sampleRate() const { return mSampleRate; }
    bool autoGain() const { return mAutoGain; }
    int releaseSamples() const { return mReleaseSamples; }
    int lookaheadSamples() const { return mLookaheadSamples; }
    int lookaheadBlocks() const { return mLookaheadBlocks; }
    int ringSize() const { return mRingSize; }
    int allocatedRate() const { return mAllocatedRate; }

  private:
    // Plans the gain for a block of the given peak that leaves the delay
    // lookaheadBlocks steps from now.
    void planFor(double peak);
    // Adds the current plan step to the gain (steps 3 and 5 of a sample).
    void advanceGain(float& gainOut);
    void finishSample();
    int wrap(int index) const { return index >= mRingSize ? index - mRingSize : index; }
    float limit(double x) const;

    double mGain = 1.0;
    double mMakeup = 1.0;
    double mThreshold = 1.0;
    double mThresholdDb = 0.0;
    double mReleaseStep = 1.0;
    double mRelease;
    double mLookahead;
    double mCeiling;
    int mReleaseSamples = 1;
    int mWriteIndex = 0;
    int mReadIndex = 0;
    int mPlanIndex = 0;
    std::vector<float> mDelayRing;
    std::vector<double> mGainPlan;
    int mRingSize = 0;
    int mAllocatedRate = 0;
    double mSampleRate;
    int mLookaheadSamples = kBlock;
    int mLookaheadBlocks = 1;
    bool mAutoGain;
    int mBlockCountdown = 0;
    int mMonoOffset = 2 * kBlock;
    int mStereoOffset = 4 * kBlock;
};

// ---------------------------------------------------------------- module

class LimiterModule : public ADspModule
{
  public:
    LimiterModule(int typeId, std::string name, double sampleRate, bool stereo, CompoundModule* owner);
    ~LimiterModule() override;

    void paramClockTick(int frames) override;
    // Starts as a new limiter would (see Limiter::reset).
    void reset() override;
    void setSampleRate(unsigned rate) override;

    Limiter& core() { return *mLimiter; }

  private:
    int receiveMono(const float* in, int frames, int latency);
    int receiveStereo(const float* left, const float* right, int frames, int latency);
    // The latency a probe gains here: the lookahead plus one analysis block.
    int ownLatency() const;

    OutputPinM* mOutM = nullptr;
    OutputPinS* mOutS = nullptr;
    OutputPinM* mGainOut = nullptr;
    VolParam* mThresh = nullptr;
    TimeParam* mRelease = nullptr;
    TimeParam* mLookahead = nullptr;
    EnumParam* mAutoGain = nullptr;
    std::unique_ptr<Limiter> mLimiter;
};
