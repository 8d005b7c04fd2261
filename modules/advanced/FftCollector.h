// The FFT collector tap: the audio-side half of the workbench's spectrum
// analyser. The workbench puts one, hidden, into every effect it shows and
// wires the signal to be analysed to it. The signal passes through
// unchanged; on the way the tap collects it into blocks of the chosen
// "Sample Size" and hands each finished block to the analyser window, which
// polls every 200 ms, transforms the block itself and writes the 31 band
// levels it finds back into the tap's "Band %d" parameters.
#pragma once

#include "engine/DspModule.h"
#include "modules/advanced/TapCommon.h"
#include "modules/advanced/TapExchange.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>

class CompoundModule;

class FFTCollector : public ADspModule
{
  public:
    // Samples each collection and display buffer holds (twice the largest size).
    static constexpr int kBufferLength = 16384;
    static constexpr int kBandCount = 31;

    FFTCollector(int typeId, std::string name, double sampleRate, CompoundModule* owner);

    // Takes the Sample Size choice.
    void paramClockTick(int frames) override;
    // Nothing: the collection and the last blocks survive a reset.
    void reset() override {}
    // Only one input carries signal: connecting one drops the other.
    void monoInputConnected(InputPinM* pin) override;
    void monoInputDisconnected(InputPinM* pin) override;
    void stereoInputConnected(InputPinS* pin) override;
    void stereoInputDisconnected(InputPinS* pin) override;

    // --- For the spectrum analyser window (GUI thread) -------------------------
    // The block length of the Sample Size taken by the last parameter update
    // (32 .. 8192).
    int getSampleSize() const;
    // Copies n samples of the last complete left and right blocks (the left
    // one twice while the mono input is active). n is kept within 0 .. 16384.
    void copyBlocks(float* left, float* right, int n);
    bool isStereo() const { return mInputs.isStereo(); }
    bool hasInput() const { return mInputs.hasInput(); }
    EnumParam* getSampleSizeParam() const { return mSampleSize; }
    EnumParam* getChannelModeParam() const { return mChannelMode; }
    EnumParam* getZoomParam() const { return mZoom; }
    // Band i + 1 (i = 0 .. 30); null outside.
    ADspParam* getBandParam(int i) const;
    // Samples collected so far into the block in progress (tests, display).
    int getFill() const { return mFill; }

  private:
    int receiveStereo(const float* left, const float* right, int frames, int latency);
    int receiveMono(const float* samples, int frames, int latency);
    // Collects n frames (a null right side: the mono input) and hands a
    // complete block to the window, both sides at once.
    void collect(const float* left, const float* right, int n);

    InputPinS* mStereoIn;
    OutputPinS* mStereoOut;
    InputPinM* mMonoIn;
    OutputPinM* mMonoOut;
    EnumParam* mSampleSize;
    EnumParam* mChannelMode;
    EnumParam* mZoom;
    std::array<ADspParam*, kBandCount> mBands{};

    std::atomic<int> mSampleSizeIndex{8};
    advanced::TapInputs mInputs;
    std::atomic<bool> mBusy{false};
    std::unique_ptr<float[]> mCollectLeft;
    std::unique_ptr<float[]> mCollectRight;
    int mFill = 0;
    TapDisplay mDisplay;
};
