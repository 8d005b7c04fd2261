// Levels and polarity: volume (mono and stereo, in dB with a 20-sample gain
// ramp), the bit crusher and the phase inverter. None adds delay; all can be
// bypassed.
#pragma once

#include "engine/DspModule.h"
#include "modules/basic/ModuleCommon.h"

#include <string>

class CompoundModule;

// ---------------------------------------------------------------- Volume
// "Vol Mono": a mono signal times a level in dB.
class Volume : public ADspModule
{
  public:
    Volume(int typeId, std::string name, double sampleRate, CompoundModule* owner);
    void paramClockTick(int frames) override;
    // A ramp in progress is dropped: the next block has the target gain.
    void reset() override;

  private:
    int receiveIn(const float* in, int frames, int latency);
    int receiveInPlace(float* block, int frames, int latency);
    void applyGain(const float* in, float* out, int frames);

    // What a block reads first.
    OutputPinM* mOut;
    basic::GainRamp mRamp;
    InputPinM* mIn;
    VolParam* mVol;
    float mLastLevel = basic::kEmptySentinel;
};

// ---------------------------------------------------------------- VolumeSt
// "Vol Stereo": both sides times one level; the first clock tick sets it.
class VolumeSt : public ADspModule
{
  public:
    VolumeSt(int typeId, std::string name, double sampleRate, CompoundModule* owner);
    void paramClockTick(int frames) override;
    // A ramp in progress is dropped: the next block has the target gain.
    void reset() override;

  private:
    int receiveIn(const float* left, const float* right, int frames, int latency);
    int receiveInPlace(float* left, float* right, int frames, int latency);
    void applyGain(const float* left, const float* right, float* outL, float* outR, int frames);

    OutputPinS* mOut;
    basic::GainRamp mRamp;
    InputPinS* mIn;
    VolParam* mVol;
    float mLastLevel = basic::kEmptySentinel;
};

// ---------------------------------------------------------------- BitCrusher
// "Bit Crusher": each sample rounded to "Bits" of resolution (halves away
// from zero), mono or stereo.
class BitCrusher : public ADspModule
{
  public:
    BitCrusher(int typeId, std::string name, int stereo, double sampleRate, CompoundModule* owner);
    void paramClockTick(int frames) override;
    void reset() override {}

    // One sample through the crusher at the given scale 2^(bits - 1).
    static float crush(float x, float scale, float inverse);

  private:
    int receiveMono(const float* in, int frames, int latency);
    int receiveStereo(const float* left, const float* right, int frames, int latency);
    int receiveMonoInPlace(float* block, int frames, int latency);
    int receiveStereoInPlace(float* left, float* right, int frames, int latency);
    void crushBlock(const float* in, float* out, int frames) const;

    bool mStereo;
    OutputPinM* mOutM = nullptr;
    OutputPinS* mOutS = nullptr;
    IntegerParam* mBits;
    int mBitCount = 0;
    float mScale = 1.0f;
    float mInverse = 1.0f;
};

// ---------------------------------------------------------------- InvertPhase
// "Phase Invert": the mono variant inverts its signal; the stereo one the
// side(s) its "Invert" choice names.
class InvertPhase : public ADspModule
{
  public:
    InvertPhase(int typeId, std::string name, double sampleRate, int stereo, CompoundModule* owner);
    void paramClockTick(int frames) override;
    void reset() override {}

  private:
    int receiveMono(const float* in, int frames, int latency);
    int receiveStereo(const float* left, const float* right, int frames, int latency);
    int receiveMonoInPlace(float* block, int frames, int latency);
    int receiveStereoInPlace(float* left, float* right, int frames, int latency);
    void invertBlocks(const float* left, const float* right, float* outL, float* outR, int frames) const;

    bool mStereo;
    OutputPinM* mOutM = nullptr;
    OutputPinS* mOutS = nullptr;
    EnumParam* mInvert = nullptr;
    int mChoice = 0;
};
