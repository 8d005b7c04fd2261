// The reverberation building blocks: an allpass diffuser, a bank of
// allpasses in series, a feedback comb with a damping low-pass in its loop,
// and a bank of combs in parallel. Lengths count samples (1..2000), so they
// do not follow the sample rate. Mono or stereo (one set of parameters,
// separate delay lines per side); all can be bypassed.
//
// Every delay line holds the longest length, 2000 samples, from
// construction on: a length change only moves the wrap point, so nothing is
// ever allocated on the audio thread.
#pragma once

#include "engine/DspModule.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CompoundModule;

// One delay line per side, the longest length long.
struct DelayLinePair
{
    static constexpr int kMaxLength = 2000;
    std::array<float, kMaxLength> left{};
    std::array<float, kMaxLength> right{};
};

// Common pins and bypass path of the four filters.
class AFilterBlock : public ADspModule
{
  protected:
    AFilterBlock(int typeId, std::string name, double sampleRate, CompoundModule* owner, int stereo);
    // Creates "In" and "Out" of the variant, bound to process().
    void createPins();
    // Runs the filter on one channel's block (channel 0 left / mono, 1 right).
    virtual void processBlock(int channel, const float* in, float* out, int frames) = 0;
    // Advances positions after both channels ran (one position per stage).
    virtual void finishBlock(int frames) = 0;

    bool mStereo;

  private:
    int receiveMono(const float* in, int frames, int latency);
    int receiveStereo(const float* left, const float* right, int frames, int latency);

    OutputPinM* mOutM = nullptr;
    OutputPinS* mOutS = nullptr;
};

// ---------------------------------------------------------------- AllPass
class AllPass : public AFilterBlock
{
  public:
    AllPass(int typeId, std::string name, double sampleRate, CompoundModule* owner, int stereo);
    void paramClockTick(int frames) override;
    void reset() override;

  private:
    void processBlock(int channel, const float* in, float* out, int frames) override;
    void finishBlock(int frames) override;

    ADspParam* mLength;
    ADspParam* mFeedback;
    std::unique_ptr<DelayLinePair> mLines;
    float mFeedbackValue = 0.0f;
    uint32_t mPosition = 0;
    uint32_t mCurrentLength = 0; // 0 until the first update
    uint32_t mNextPosition = 0;
};

// ---------------------------------------------------------------- AllPassBank
class AllPassBank : public AFilterBlock
{
  public:
    static constexpr int kMaxStages = 16;

    AllPassBank(int typeId, std::string name, double sampleRate, CompoundModule* owner, int stereo,
                int stages);
    void paramClockTick(int frames) override;
    void reset() override;

  private:
    void processBlock(int channel, const float* in, float* out, int frames) override;
    void finishBlock(int frames) override;

    int mStages;
    std::array<ADspParam*, kMaxStages> mLengths{};
    ADspParam* mFeedback;
    float mFeedbackValue = 0.0f;
    std::vector<std::unique_ptr<DelayLinePair>> mLines;
    std::array<uint32_t, kMaxStages> mPositions{};
    std::array<uint32_t, kMaxStages> mNextPositions{};
    std::array<uint32_t, kMaxStages> mCurrentLengths{};
};

// ---------------------------------------------------------------- Comb
class Comb : public AFilterBlock
{
  public:
    Comb(int typeId, std::string name, double sampleRate, CompoundModule* owner, int stereo);
    void paramClockTick(int frames) override;
    void reset() override;

  private:
    void processBlock(int channel, const float* in, float* out, int frames) override;
    void finishBlock(int frames) override;

    ADspParam* mLength;
    ADspParam* mFeedback;
    ADspParam* mDamp;
    std::unique_ptr<DelayLinePair> mLines;
    float mFeedbackValue = 0.0f;
    float mDampValue = 0.0f;
    float mUndamped = 1.0f;
    float mState[2] = {0.0f, 0.0f};
    uint32_t mPosition = 0;
    uint32_t mNextPosition = 0;
    uint32_t mCurrentLength = 0;
};

// ---------------------------------------------------------------- CombBank
class CombBank : public AFilterBlock
{
  public:
    static constexpr int kMaxStages = 16;

    CombBank(int typeId, std::string name, double sampleRate, CompoundModule* owner, int stereo, int stages);
    void paramClockTick(int frames) override;
    void reset() override;

  private:
    void processBlock(int channel, const float* in, float* out, int frames) override;
    void finishBlock(int frames) override;

    int mStages;
    std::array<ADspParam*, kMaxStages> mLengths{};
    ADspParam* mFeedback;
    ADspParam* mDamp;
    float mFeedbackValue = 0.0f;
    float mDampValue = 0.0f;
    float mUndamped = 1.0f;
    std::vector<std::unique_ptr<DelayLinePair>> mLines;
    std::array<std::array<float, 2>, kMaxStages> mStates{};
    std::array<uint32_t, kMaxStages> mPositions{};
    std::array<uint32_t, kMaxStages> mNextPositions{};
    std::array<uint32_t, kMaxStages> mCurrentLengths{};
};
