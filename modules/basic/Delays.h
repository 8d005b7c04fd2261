// Delays: TempoDel (a whole number of note values at the effect's tempo),
// and ModDelay / ModDelayS (milliseconds or samples, optionally read with
// linear interpolation so the delay can be modulated smoothly). Every ring
// holds ten seconds at the module's sample rate, allocated when the rate is
// set (construction, or a rate change on the editing side), never while
// processing.
#pragma once

#include "engine/DspModule.h"

#include <cstdint>
#include <string>
#include <vector>

class CompoundModule;

// A ring of ten seconds of samples. It has one slot more than its nominal
// length, so that even the longest delay, the full ten seconds, is heard as
// such: the input is written before the delayed sample is read.
class DelayRing
{
  public:
    // Ten seconds at the rate; an allocation that fails leaves a ring that
    // can only pass the signal through (length 0).
    void allocate(unsigned sampleRate);
    void clear();
    // The longest delay, in samples (the "ring length" of the delays).
    uint32_t length() const { return mLength; }
    // Slots in the ring (length + 1).
    uint32_t size() const { return static_cast<uint32_t>(mData.size()); }
    // The samples, for writing: the ring counts as holding signal from now on.
    float* data()
    {
        mSilent = false;
        return mData.data();
    }
    // The samples, for reading.
    const float* samples() const { return mData.data(); }

  private:
    std::vector<float> mData = std::vector<float>(1, 0.0f);
    uint32_t mLength = 0;
    // Nothing was written since the ring was made or cleared: a module that
    // is reset several times before its first block zeroes ten seconds once.
    bool mSilent = true;
};

// ---------------------------------------------------------------- TempoDel
class TempoDel : public ADspModule
{
  public:
    TempoDel(int typeId, std::string name, double sampleRate, int stereo, CompoundModule* owner);
    // New rings for the rate (editing side), then a reset.
    void setSampleRate(unsigned rate) override;
    void paramClockTick(int frames) override;
    void reset() override;

    uint32_t getDelayLeftSamples() const { return mDelayLeft; }
    uint32_t getDelayRightSamples() const { return mDelayRight; }
    uint32_t getRingLength() const { return mRingL.length(); }

  private:
    int receiveMono(const float* in, int frames, int latency);
    int receiveStereo(const float* left, const float* right, int frames, int latency);

    bool mStereo;
    OutputPinM* mOutM = nullptr;
    OutputPinS* mOutS = nullptr;
    ADspParam* mTempo;
    EnumParam* mUnit;
    IntegerParam* mDelayL;
    IntegerParam* mDelayR = nullptr;
    DelayRing mRingL;
    DelayRing mRingR;
    uint32_t mDelayLeft = 0;
    uint32_t mDelayRight = 0;
    uint32_t mReadPos = 0;
};

// ---------------------------------------------------------------- ModDelay
// Mono and stereo share this body; the stereo class adds the right ring.
class AModDelay : public ADspModule
{
  public:
    void setSampleRate(unsigned rate) override;
    uint32_t getRingLength() const { return mRings[0].length(); }

  protected:
    AModDelay(int typeId, std::string name, double sampleRate, int sampleMode, CompoundModule* owner,
              int channels);
    // Parameters and help keys (after the pins).
    void createParams();
    // Runs one block on every channel (bypass and probes handled by caller).
    int run(const float* const* in, float* const* out, int frames, int latency);
    // The plain path's block, when its output lies whole in the rings:
    // writes the input in and answers the output's position in every ring;
    // -1 (nothing done) otherwise, and run takes the block.
    int64_t runInRing(const float* const* in, int frames);
    // Delay of the plain path in whole samples, kept inside the ring.
    uint32_t plainDelay() const;
    // Delay of sample j of the interpolating path, kept inside the ring.
    float delayAt(int j) const;

    int mChannels;
    bool mSampleMode;
    IntegerParam* mSamples = nullptr;
    TimeParam* mDelay = nullptr;
    EnumParam* mInterpolate = nullptr;
    DelayRing mRings[2];
    uint32_t mWritePos = 0;
};

class ModDelay : public AModDelay
{
  public:
    ModDelay(int typeId, std::string name, double sampleRate, int sampleMode, CompoundModule* owner);
    // Silences the ring and restarts writing at its start.
    void reset() override;

  private:
    int receiveIn(const float* in, int frames, int latency);
    OutputPinM* mOut;
};

class ModDelayS : public AModDelay
{
  public:
    ModDelayS(int typeId, std::string name, double sampleRate, int sampleMode, CompoundModule* owner);
    // Silences both rings (writing goes on where it was).
    void reset() override;

  private:
    int receiveIn(const float* left, const float* right, int frames, int latency);
    OutputPinS* mOut;
};
