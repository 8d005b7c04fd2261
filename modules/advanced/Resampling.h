// Interpolate and decimate: change the number of samples flowing through a
// chain by a whole factor, so that the part of the graph between an
// "Interpolate" and a "Decimate" runs on Factor times as many samples.
// Neither filters: interpolation stuffs zeros, decimation keeps every
// Factor-th sample.
#pragma once

#include "engine/DspModule.h"

#include <array>
#include <string>

class CompoundModule;

// Largest resampling factor.
inline constexpr int kMaxResampleFactor = 8;

// Zero-stuffing: out[k x factor] = in[k], the factor - 1 samples after it 0;
// factor x frames samples in all.
void zeroStuff(const float* in, int frames, int factor, float* out);
// Picking: out[j] = in[j x factor] for every j x factor < count; returns the
// number of samples picked.
int pickEvery(const float* in, int count, int factor, float* out);

// ---------------------------------------------------------------- InterpolateModule
// Every block of n samples leaves as Factor blocks of n.
class InterpolateModule : public ADspModule
{
  public:
    InterpolateModule(int typeId, std::string name, float sampleRate, int stereo, CompoundModule* owner);

    void paramClockTick(int frames) override;
    void reset() override {}

    int getFactor() const { return mFactor; }

  private:
    int receiveM(const float* in, int frames, int latency);
    int receiveS(const float* left, const float* right, int frames, int latency);

    OutputPinM* mOutM = nullptr;
    OutputPinS* mOutS = nullptr;
    IntegerParam* mFactorParam = nullptr;
    int mFactor = 2;
};

// ---------------------------------------------------------------- DecimateModule
// Collects Factor blocks, then pushes one block of every Factor-th sample.
class DecimateModule : public ADspModule
{
  public:
    DecimateModule(int typeId, std::string name, float sampleRate, int stereo, CompoundModule* owner);

    // A new factor drops the group being collected.
    void paramClockTick(int frames) override;
    void reset() override {}

    int getFactor() const { return mFactor; }
    int getBlocksCollected() const { return mBlocks; }

  private:
    int receiveM(const float* in, int frames, int latency);
    int receiveS(const float* left, const float* right, int frames, int latency);
    // Appends a block; true when it completes a group.
    bool collect(const float* left, const float* right, int frames);

    OutputPinM* mOutM = nullptr;
    OutputPinS* mOutS = nullptr;
    IntegerParam* mFactorParam = nullptr;
    int mFactor = -1;
    // Room for the largest group, so that a new factor never allocates on
    // the audio thread.
    std::array<float, kMaxResampleFactor * kBlockSize> mLeft{};
    std::array<float, kMaxResampleFactor * kBlockSize> mRight{};
    int mBlocks = 0;
    int mWritePos = 0;
};
