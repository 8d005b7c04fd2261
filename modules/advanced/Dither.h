// Dither: reduces a stereo signal to 16-bit resolution the way an export to
// 16-bit audio would: a small positive noise is added, the sum is clipped to
// full scale and rounded to a multiple of 1/32768. The noise is plain (flat)
// or shaped by a 19.5 kHz high-pass that moves most of it above the
// audible band.
#pragma once

#include "engine/DspModule.h"
#include "modules/dsp/IirFilter.h"

#include <string>

class CompoundModule;

// ---------------------------------------------------------------- core

class Dither
{
  public:
    // Dither types, as the module's "Type" choice numbers them.
    static constexpr int kOff = 0;
    static constexpr int kPlain = 1;
    static constexpr int kShaped = 2;
    // Corner and pass-band ripple of the noise shaper.
    static constexpr float kShaperCorner = 19500.0f;
    static constexpr float kShaperRipple = -0.1f;

    Dither(float sampleRate, int type);
    virtual ~Dither() = default;

    // A new rate redesigns the shapers and clears their history.
    void setSampleRate(float rate);
    void setType(int type) { mDitherType = type; }
    // Word length and quantisation step; the shapers follow the rate.
    void recompute();

    // One stereo sample (left first, each with its own random number).
    // Audio thread.
    void process(float left, float right, float* leftOut, float* rightOut);
    // The noise of one channel (0 left, 1 right) for the current type: the
    // thread's next random number widened to up to two 16-bit steps, and for
    // the shaped type run through that channel's shaper.
    float drawNoise(int channel);
    // Clips to full scale and rounds to the nearest multiple of the step,
    // halves away from zero.
    float quantise(float v) const;

    int type() const { return mDitherType; }
    int bits() const { return mBits; }
    float quantScale() const { return mQuantScale; }
    float quantStep() const { return mQuantStep; }
    float sampleRate() const { return mSampleRate; }
    const IirFilter& shaper(int channel) const { return channel == 0 ? mShaperLeft : mShaperRight; }

  private:
    int mBits = 16;
    float mQuantScale = 32768.0f;
    float mQuantStep = 1.0f / 32768.0f;
    int mNoiseShift = 2;
    IirFilter mShaperLeft;
    IirFilter mShaperRight;
    int mDitherType = kOff;
    float mSampleRate = 0.0f;
};

// ---------------------------------------------------------------- module

class DitherModule : public ADspModule
{
  public:
    DitherModule(int typeId, std::string name, float sampleRate, CompoundModule* owner);
    ~DitherModule() override;

    void paramClockTick(int frames) override;
    // The shapers keep their history: there is nothing else to clear.
    void reset() override {}
    void setSampleRate(unsigned rate) override;

    Dither& core() { return mDither; }

  private:
    int receiveStereo(const float* left, const float* right, int frames, int latency);

    OutputPinS* mOut = nullptr;
    EnumParam* mType = nullptr;
    Dither mDither;
};
