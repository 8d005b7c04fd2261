// The "FFT" module: passes its input through unchanged while it analyses
// each channel in blocks of the chosen "Sample Size" (optionally Hann
// windowed) into bin magnitudes. Nothing else in the system reads the
// analysis; the module exists so that effects naming it keep loading.
#pragma once

#include "engine/DspModule.h"

#include <memory>
#include <string>

class CompoundModule;

class FFTModule : public ADspModule
{
  public:
    static constexpr int kMaxSampleSize = 8192;

    FFTModule(int typeId, std::string name, double sampleRate, bool stereo, CompoundModule* owner);

    // Takes the Sample Size, Window and Channel Mode choices.
    void paramClockTick(int frames) override;
    // Restarts the collection of each channel.
    void reset() override;

    // The magnitudes of the last analysed block of a channel (size bins).
    const float* getMagnitudes(bool right) const;
    int getAnalysedSize() const { return mAnalysedSize; }
    int getSampleSize() const { return mSize; }
    int getBlocksAnalysed() const { return mBlocksAnalysed; }

  private:
    struct Channel
    {
        Channel();
        std::unique_ptr<float[]> collection;
        std::unique_ptr<float[]> magnitudes;
        int fill = 0;
    };

    int receiveMono(const float* samples, int frames, int latency);
    int receiveStereo(const float* left, const float* right, int frames, int latency);
    void analyse(Channel& c, const float* x, int n);

    bool mStereo;
    OutputPinM* mMonoOut = nullptr;
    OutputPinS* mStereoOut = nullptr;
    EnumParam* mSampleSizeParam;
    EnumParam* mWindowParam;
    EnumParam* mChannelModeParam;
    int mSize = kMaxSampleSize;
    bool mHann = false;
    int mChannelMode = 0;
    int mWindowSize = 0; // the size the window points were made for
    int mAnalysedSize = 0;
    int mBlocksAnalysed = 0;
    std::unique_ptr<double[]> mRe;
    std::unique_ptr<double[]> mIm;
    std::unique_ptr<double[]> mWindow; // size + 2 points
    Channel mLeft;
    Channel mRight;
};
