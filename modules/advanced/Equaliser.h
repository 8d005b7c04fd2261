// The equaliser: one second-order section shaped as a low shelf, a high
// shelf or a peak (bell) filter, set by a frequency, a gain in dB and, for
// the peak, a Q. The coefficients follow the audio EQ cookbook formulas for
// shelving (slope 1) and peaking filters.
#pragma once

#include "engine/DspModule.h"

#include <array>
#include <string>

class CompoundModule;

class EqFilter : public ADspModule
{
  public:
    // The shapes the factory passes.
    static constexpr int kLowShelf = 4;
    static constexpr int kHighShelf = 5;
    static constexpr int kPeak = 6;

    EqFilter(int typeId, std::string name, float sampleRate, bool stereo, int shape, CompoundModule* owner);

    // Recomputes the coefficients when Freq, Gain (or Q) changed.
    void paramClockTick(int frames) override;
    // Histories zeroed, coefficients for the current sample rate.
    void reset() override;

    int getShape() const { return mShape; }
    // The coefficients in use (normalised by a0), for tests and displays.
    struct Coefficients
    {
        float a1, a2, b0, b1, b2;
    };
    Coefficients getCoefficients() const;

  private:
    struct History
    {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };
    void computeCoefficients();
    float step(History& h, float x) const;
    int receiveMono(const float* samples, int frames, int latency);
    int receiveStereo(const float* left, const float* right, int frames, int latency);
    int receiveMonoInPlace(float* block, int frames, int latency);
    int receiveStereoInPlace(float* left, float* right, int frames, int latency);

    int mShape;
    OutputPinM* mMonoOut = nullptr;
    OutputPinS* mStereoOut = nullptr;
    FreqParam* mFreq;
    VolParam* mGain;
    ADspParam* mQ = nullptr;
    float mStoredFreq = 0.0f;
    float mStoredGainDb = 0.0f;
    float mStoredQ = 0.0f;
    float mA1 = 0.0f, mA2 = 0.0f, mB0 = 1.0f, mB1 = 0.0f, mB2 = 0.0f;
    History mLeft;
    History mRight;
};
