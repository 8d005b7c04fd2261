// The dynamics modules on the compressor core: the compressor, the
// sidechain compressor (keyed by another signal), the expander (a gate with
// a ratio) and the sidechain expander with its floor. Each comes mono or
// stereo; all but the plain expander send the gain they apply on "Gain".
#pragma once

#include "engine/DspModule.h"
#include "modules/advanced/CompressorCore.h"

#include <array>
#include <memory>
#include <string>

class CompoundModule;

// Each module's core works at the module's current sample rate: a rate
// change re-times attack, release, hold and the detector window.

// ---------------------------------------------------------------- Compressor

// Downward compression above "Thresh" with a soft knee and optional makeup.
class CompressorModule : public ADspModule
{
  public:
    CompressorModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner);
    ~CompressorModule() override;

    void paramClockTick(int frames) override;
    void reset() override;
    void setSampleRate(unsigned rate) override;

    Compressor& core() { return *mCore; }

  private:
    int receiveMono(const float* in, int frames, int latency);
    int receiveStereo(const float* left, const float* right, int frames, int latency);

    OutputPinM* mOutM = nullptr;
    OutputPinS* mOutS = nullptr;
    OutputPinM* mGainOut = nullptr;
    VolParam* mThresh = nullptr;
    RatioParam* mRatio = nullptr;
    TimeParam* mAttack = nullptr;
    TimeParam* mRelease = nullptr;
    ADspParam* mKnee = nullptr;
    EnumParam* mAutoGain = nullptr;
    TimeParam* mRmsTime = nullptr;
    std::unique_ptr<Compressor> mCore;
};

// ---------------------------------------------------------------- S/C Compressor

// The compressor with its level taken from the "Sidechain" input.
class CompressorScModule : public ADspModule
{
  public:
    CompressorScModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner);
    ~CompressorScModule() override;

    void paramClockTick(int frames) override;
    void reset() override;
    void setSampleRate(unsigned rate) override;

    Compressor& core() { return *mCore; }

  private:
    int receiveMono(const float* in, int frames, int latency);
    int receiveStereo(const float* left, const float* right, int frames, int latency);
    int receiveSidechainMono(const float* in, int frames, int latency);
    int receiveSidechainStereo(const float* left, const float* right, int frames, int latency);

    OutputPinM* mOutM = nullptr;
    OutputPinS* mOutS = nullptr;
    OutputPinM* mGainOut = nullptr;
    VolParam* mThresh = nullptr;
    RatioParam* mRatio = nullptr;
    TimeParam* mAttack = nullptr;
    TimeParam* mRelease = nullptr;
    ADspParam* mKnee = nullptr;
    EnumParam* mAutoGain = nullptr;
    std::unique_ptr<Compressor> mCore;
    // The last block received on "Sidechain" (left or mono, and right).
    std::array<float, kBlockSize> mSideLeft{};
    std::array<float, kBlockSize> mSideRight{};
};

// ---------------------------------------------------------------- Expander

// Downward expansion below "Thresh", with a hold before the gain falls.
class GateModule : public ADspModule
{
  public:
    GateModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner);
    ~GateModule() override;

    void paramClockTick(int frames) override;
    void reset() override;
    void setSampleRate(unsigned rate) override;

    Compressor& core() { return *mCore; }

  private:
    int receiveMono(const float* in, int frames, int latency);
    int receiveStereo(const float* left, const float* right, int frames, int latency);

    OutputPinM* mOutM = nullptr;
    OutputPinS* mOutS = nullptr;
    VolParam* mThresh = nullptr;
    RatioParam* mRatio = nullptr;
    TimeParam* mAttack = nullptr;
    TimeParam* mRelease = nullptr;
    TimeParam* mHold = nullptr;
    std::unique_ptr<Compressor> mCore;
};

// ---------------------------------------------------------------- S/C Expander

// The expander keyed by "Sidechain"; the gain never falls below "Floor".
class GateScModule : public ADspModule
{
  public:
    GateScModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner);
    ~GateScModule() override;

    void paramClockTick(int frames) override;
    void reset() override;
    void setSampleRate(unsigned rate) override;

    Compressor& core() { return *mCore; }
    // The floor as a linear gain.
    float floorGain() const { return mFloor; }

  private:
    int receiveMono(const float* in, int frames, int latency);
    int receiveStereo(const float* left, const float* right, int frames, int latency);
    int receiveSidechainMono(const float* in, int frames, int latency);
    int receiveSidechainStereo(const float* left, const float* right, int frames, int latency);

    OutputPinM* mOutM = nullptr;
    OutputPinS* mOutS = nullptr;
    OutputPinM* mGainOut = nullptr;
    VolParam* mThresh = nullptr;
    RatioParam* mRatio = nullptr;
    TimeParam* mAttack = nullptr;
    TimeParam* mRelease = nullptr;
    TimeParam* mHold = nullptr;
    VolParam* mFloorParam = nullptr;
    std::unique_ptr<Compressor> mCore;
    float mFloor = 0.0f;
    std::array<float, kBlockSize> mSideLeft{};
    std::array<float, kBlockSize> mSideRight{};
};
