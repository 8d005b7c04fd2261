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

// What the four modules share: the core, "In" and "Out" (and, keyed, a
// "Sidechain" input), the parameters of their kind and the per-block updates
// of the core from them.
class CompressorCoreModule : public ADspModule
{
  public:
    enum class Kind
    {
        Compressor,      // with "Gain" and "RMS Time"
        KeyedCompressor, // with "Sidechain" and "Gain"
        Expander,        // with "Hold"
        KeyedExpander,   // with "Sidechain", "Gain", "Hold" and "Floor"
    };

    ~CompressorCoreModule() override;

    void paramClockTick(int frames) override;
    void reset() override;
    void setSampleRate(unsigned rate) override;

    Compressor& core() { return *mCore; }

  protected:
    CompressorCoreModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner,
                         Kind kind);

    ADspConnectable* mIn = nullptr;
    ADspConnectable* mSide = nullptr; // keyed kinds only
    ADspConnectable* mOut = nullptr;
    OutputPinM* mGainOut = nullptr; // all but the plain expander
    VolParam* mThresh = nullptr;
    RatioParam* mRatio = nullptr;
    TimeParam* mAttack = nullptr;
    TimeParam* mRelease = nullptr;
    ADspParam* mKnee = nullptr;      // compressors
    EnumParam* mAutoGain = nullptr;  // compressors
    TimeParam* mRmsTime = nullptr;   // the plain compressor
    TimeParam* mHold = nullptr;      // expanders
    VolParam* mFloorParam = nullptr; // the keyed expander
    // The floor as a linear gain (0 without a "Floor").
    float mFloor = 0.0f;

  private:
    int receiveMono(const float* in, int frames, int latency);
    int receiveStereo(const float* left, const float* right, int frames, int latency);
    int receiveSidechainMono(const float* in, int frames, int latency);
    int receiveSidechainStereo(const float* left, const float* right, int frames, int latency);

    const bool mKeyed;
    OutputPinM* mOutM = nullptr;
    OutputPinS* mOutS = nullptr;
    std::unique_ptr<Compressor> mCore;
    // The last block received on "Sidechain" (left or mono, and right).
    std::array<float, kBlockSize> mSideLeft{};
    std::array<float, kBlockSize> mSideRight{};
};

// ---------------------------------------------------------------- Compressor

// Downward compression above "Thresh" with a soft knee and optional makeup.
class CompressorModule : public CompressorCoreModule
{
  public:
    CompressorModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner);
};

// ---------------------------------------------------------------- S/C Compressor

// The compressor with its level taken from the "Sidechain" input.
class CompressorScModule : public CompressorCoreModule
{
  public:
    CompressorScModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner);
};

// ---------------------------------------------------------------- Expander

// Downward expansion below "Thresh", with a hold before the gain falls.
class GateModule : public CompressorCoreModule
{
  public:
    GateModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner);
};

// ---------------------------------------------------------------- S/C Expander

// The expander keyed by "Sidechain"; the gain never falls below "Floor".
class GateScModule : public CompressorCoreModule
{
  public:
    GateScModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner);

    // The floor as a linear gain.
    float floorGain() const { return mFloor; }
};
