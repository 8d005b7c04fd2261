// Crossfaders: two inputs blended by one "Balance" (1 = "In 1" alone,
// 0 = "In 2" alone). Unlike a mixer a crossfader adds no delay: the blend
// goes out as soon as every connected input has delivered its block.
#pragma once

#include "engine/DspModule.h"

#include <string>

class CompoundModule;

// ---------------------------------------------------------------- CrossfaderM
class CrossfaderM : public ADspModule
{
  public:
    // Both inputs feed one shared accumulator, which is pushed when the arrival count reaches the
    // number of connected inputs.
    CrossfaderM(int typeId, std::string name, double sampleRate, CompoundModule* owner);
    void paramClockTick(int frames) override;
    void reset() override;
    void prepareLatencyProbe() override;
    void monoInputConnected(InputPinM* pin) override;
    void monoInputDisconnected(InputPinM* pin) override;

  private:
    int receive1(const float* in, int frames, int latency);
    int receive2(const float* in, int frames, int latency);
    int receive(int k, const float* in, int frames, int latency);

    OutputPinM* mOut;
    ADspParam* mBalance;
    // Index 0 scales In 1 and index 1 scales In 2; both start at 0.5 to match the Balance default.
    float mGains[2] = {0.5f, 0.5f};
    // Running weighted sum of the current block, emptied each time a block goes out.
    float mAcc[kBlockSize] = {};
    // Blocks received since the last output; compared against mConnected, which only the connect
    // and disconnect callbacks change.
    int mArrivals = 0;
    int mConnected = 0;
    // For each input, whether it has already forwarded a latency probe in this round.
    bool mProbed[2] = {false, false};
};

// ---------------------------------------------------------------- CrossfaderS
class CrossfaderS : public ADspModule
{
  public:
    // Works like CrossfaderM, with a left and a right accumulator sharing one arrival count.
    CrossfaderS(int typeId, std::string name, double sampleRate, CompoundModule* owner);
    void paramClockTick(int frames) override;
    void reset() override;
    void prepareLatencyProbe() override;
    void stereoInputConnected(InputPinS* pin) override;
    void stereoInputDisconnected(InputPinS* pin) override;

  private:
    int receive1(const float* left, const float* right, int frames, int latency);
    int receive2(const float* left, const float* right, int frames, int latency);
    int receive(int k, const float* left, const float* right, int frames, int latency);

    OutputPinS* mOut;
    ADspParam* mBalance;
    float mGains[2] = {0.5f, 0.5f};
    float mAccL[kBlockSize] = {};
    float mAccR[kBlockSize] = {};
    int mArrivals = 0;
    int mConnected = 0;
    bool mProbed[2] = {false, false};
};
