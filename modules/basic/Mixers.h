// Mixers: 2 to 8 inputs summed into one output, mono or stereo, with or
// without a level per input. The inputs arrive one after another, each as
// its own push, so a mixer collects them in a ring and sends their sum one
// block later: every mixer delays by 32 samples and adds 32 to a latency
// probe. That one-block delay is also what makes feedback through a mixer
// possible.
#pragma once

#include "engine/DspModule.h"

#include <cstdint>
#include <string>

class CompoundModule;

// The mixing ring and its bookkeeping, shared by the mono and stereo bases.
struct MixerRing
{
    static constexpr int kRingSize = 64; // a power of two: positions wrap by masking
    static constexpr int kMaxInputs = 8;

    float ring[2][kRingSize] = {};
    int readPos = 0;
    int writePos[kMaxInputs] = {};
    uint8_t allInputs = 0; // bit k - 1 for every input k of the mixer
    uint8_t arrivals = 0;  // inputs that delivered since the last output
    uint8_t probes = 0;    // inputs that may still pass a latency probe on
    uint32_t lastArrivalClock = 0;

    void reset();
    // An input's block arrives: true when the previous block's sum is due
    // out first (its input already delivered since the last output, or the
    // global clock shows a new block while others delivered).
    bool isOutputDue(int input, uint32_t now);
    // Takes frames samples of the sum out of channels 0 .. channels-1.
    void takeSum(int channels, int frames, float* out0, float* out1);
    // Takes frames samples of the sum where they lie in the ring, when they
    // do not wrap: answers their position (-1, and nothing taken, when they
    // wrap). They stay untouched by the adds of the next block (at most 32
    // behind them in a ring of 64) until the caller clears them.
    int takeInPlace(int frames);
    // Clears what takeInPlace answered once it is out.
    void clearTaken(int channels, int at, int frames);
    // Adds a block into a channel at the input's write position.
    void add(int channel, int input, const float* x, int frames, float gain, bool withGain);
};

// ---------------------------------------------------------------- AMixer
// The mono mixer base: every mono mixer class only fixes its input count
// and whether it has levels.
class AMixer : public ADspModule
{
  public:
    void paramClockTick(int frames) override;
    void reset() override;
    void prepareLatencyProbe() override;

  protected:
    AMixer(int typeId, std::string name, double sampleRate, int inputs, CompoundModule* owner,
           bool withLevels);
    // Creates "In 1" .. "In n", each bound to its own routine.
    void createInputs();

  private:
    template <int K> int receiveIn(const float* in, int frames, int latency);
    int receive(int k, const float* in, int frames, int latency);

    MixerRing mMix;
    int mInputCount;
    bool mWithLevels;
    float mGains[MixerRing::kMaxInputs] = {};
    float mLastLevels[MixerRing::kMaxInputs] = {};
    VolParam* mLevels[MixerRing::kMaxInputs] = {};
    OutputPinM* mOut;
};

// ---------------------------------------------------------------- AMixerS
// The stereo mixer base: two rings sharing the positions.
class AMixerS : public ADspModule
{
  public:
    void paramClockTick(int frames) override;
    void reset() override;
    void prepareLatencyProbe() override;

  protected:
    AMixerS(int typeId, std::string name, double sampleRate, int inputs, CompoundModule* owner,
            bool withLevels);
    void createInputs();

  private:
    template <int K> int receiveIn(const float* left, const float* right, int frames, int latency);
    int receive(int k, const float* left, const float* right, int frames, int latency);

    MixerRing mMix;
    int mInputCount;
    bool mWithLevels;
    float mGains[MixerRing::kMaxInputs] = {};
    float mLastLevels[MixerRing::kMaxInputs] = {};
    VolParam* mLevels[MixerRing::kMaxInputs] = {};
    OutputPinS* mOut;
};

// A concrete mixer: its base with its input count and level option.
template <int N, bool Levels> class MixerM : public AMixer
{
  public:
    MixerM(int typeId, std::string name, double sampleRate, CompoundModule* owner)
        : AMixer(typeId, std::move(name), sampleRate, N, owner, Levels)
    {
        createInputs();
    }
};

template <int N, bool Levels> class MixerS : public AMixerS
{
  public:
    MixerS(int typeId, std::string name, double sampleRate, CompoundModule* owner)
        : AMixerS(typeId, std::move(name), sampleRate, N, owner, Levels)
    {
        createInputs();
    }
};

// The 24 mixer classes (type ids in the factory registration).
class Mixer2 final : public MixerM<2, false>
{
  public:
    using MixerM::MixerM;
};
class Mixer3 final : public MixerM<3, false>
{
  public:
    using MixerM::MixerM;
};
class Mixer4 final : public MixerM<4, false>
{
  public:
    using MixerM::MixerM;
};
class Mixer5 final : public MixerM<5, false>
{
  public:
    using MixerM::MixerM;
};
class Mixer6 final : public MixerM<6, false>
{
  public:
    using MixerM::MixerM;
};
class Mixer8 final : public MixerM<8, false>
{
  public:
    using MixerM::MixerM;
};
class Mixer2V final : public MixerM<2, true>
{
  public:
    using MixerM::MixerM;
};
class Mixer3V final : public MixerM<3, true>
{
  public:
    using MixerM::MixerM;
};
class Mixer4V final : public MixerM<4, true>
{
  public:
    using MixerM::MixerM;
};
class Mixer5V final : public MixerM<5, true>
{
  public:
    using MixerM::MixerM;
};
class Mixer6V final : public MixerM<6, true>
{
  public:
    using MixerM::MixerM;
};
class Mixer8V final : public MixerM<8, true>
{
  public:
    using MixerM::MixerM;
};
class Mixer2S final : public MixerS<2, false>
{
  public:
    using MixerS::MixerS;
};
class Mixer3S final : public MixerS<3, false>
{
  public:
    using MixerS::MixerS;
};
class Mixer4S final : public MixerS<4, false>
{
  public:
    using MixerS::MixerS;
};
class Mixer5S final : public MixerS<5, false>
{
  public:
    using MixerS::MixerS;
};
class Mixer6S final : public MixerS<6, false>
{
  public:
    using MixerS::MixerS;
};
class Mixer8S final : public MixerS<8, false>
{
  public:
    using MixerS::MixerS;
};
class Mixer2SV final : public MixerS<2, true>
{
  public:
    using MixerS::MixerS;
};
class Mixer3SV final : public MixerS<3, true>
{
  public:
    using MixerS::MixerS;
};
class Mixer4SV final : public MixerS<4, true>
{
  public:
    using MixerS::MixerS;
};
class Mixer5SV final : public MixerS<5, true>
{
  public:
    using MixerS::MixerS;
};
class Mixer6SV final : public MixerS<6, true>
{
  public:
    using MixerS::MixerS;
};
class Mixer8SV final : public MixerS<8, true>
{
  public:
    using MixerS::MixerS;
};
