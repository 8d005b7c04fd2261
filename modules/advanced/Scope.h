// The oscilloscope tap: the audio-side half of the workbench's oscilloscope.
// The workbench puts one, hidden, into every effect it shows and wires the
// signal to be watched to it. The signal passes through unchanged; on the
// way the tap cuts it into screens that start at a rising crossing of the
// trigger level (or run free when none comes) and hands each finished
// screen to the oscilloscope window, which polls it every 100 ms.
#pragma once

#include "engine/DspModule.h"
#include "modules/advanced/TapCommon.h"
#include "modules/advanced/TapExchange.h"

#include <atomic>
#include <memory>
#include <string>

class CompoundModule;

class OscilloscopeModule : public ADspModule
{
  public:
    // Samples each capture and display buffer holds (one second at 44.1 kHz).
    static constexpr int kBufferLength = 44100;

    // The last two values are what the factory passes; they are not used.
    OscilloscopeModule(int typeId, std::string name, double sampleRate, CompoundModule* owner,
                       float unused1 = 0.005f, int unused2 = 200);

    // Capture length and Y gain from the X Scale and Y Scale choices.
    void paramClockTick(int frames) override;
    // Nothing: the capture and the last screens survive a reset.
    void reset() override {}
    // Only one input carries signal: connecting one drops the other.
    void monoInputConnected(InputPinM* pin) override;
    void monoInputDisconnected(InputPinM* pin) override;
    void stereoInputConnected(InputPinS* pin) override;
    void stereoInputDisconnected(InputPinS* pin) override;

    // --- For the oscilloscope window (GUI thread) -----------------------------
    // Samples per screen.
    int getCaptureLength() const { return mCaptureLength.load(std::memory_order_relaxed); }
    // Copies n samples of the last left and right screens (the left one
    // twice while the mono input is active), scaled by the Y gain; answers
    // the capture length. n is kept within 0 .. 44100.
    int copyTraces(float* left, float* right, int n);
    bool isStereo() const { return mInputs.isStereo(); }
    // The active input has a connection.
    bool hasInput() const { return mInputs.hasInput(); }
    // The Channel Mode choice as of the last parameter update (0 Left,
    // 1 Overlaid, 2 Right).
    int getChannelModeIndex() const { return mChannelMode.load(std::memory_order_relaxed); }
    float getYGain() const { return mYGain.load(std::memory_order_relaxed); }

    EnumParam* getXScaleParam() const { return mXScale; }
    ADspParam* getTriggerValueParam() const { return mTriggerValue; }
    EnumParam* getTriggerStatusParam() const { return mTriggerStatus; }
    EnumParam* getChannelModeParam() const { return mChannelModeParam; }
    EnumParam* getYScaleParam() const { return mYScale; }
    ADspParam* getYPosParam() const { return mYPos; }

  private:
    // The capture state of one channel (the left one serves the mono input).
    struct Channel
    {
        Channel();
        std::unique_ptr<float[]> triggeredBuffer;
        std::unique_ptr<float[]> freeRunBuffer;
        TapDisplay display;
        bool triggered = false;
        int triggeredIndex = 0;
        int freeRunIndex = 0;
        int screenCount = 0;
    };

    int receiveStereo(const float* left, const float* right, int frames, int latency);
    int receiveMono(const float* samples, int frames, int latency);
    void capture(Channel& channel, const float* x, int n);
    // The first rising crossing x[i] <= T < x[i + 1] with i from start, or -1.
    int findCrossing(const float* x, int n, int start) const;
    void updateScales();

    InputPinS* mStereoIn;
    OutputPinS* mStereoOut;
    InputPinM* mMonoIn;
    OutputPinM* mMonoOut;
    EnumParam* mXScale;
    ADspParam* mTriggerValue;
    EnumParam* mTriggerStatus;
    EnumParam* mChannelModeParam;
    EnumParam* mYScale;
    ADspParam* mYPos;

    std::atomic<int> mCaptureLength{44};
    std::atomic<float> mYGain{1.0f};
    std::atomic<int> mChannelMode{1};
    int mXScaleIndex = 4;
    int mYScaleIndex = 7;
    advanced::TapInputs mInputs;
    std::atomic<bool> mBusy{false};
    Channel mLeft;
    Channel mRight;
};
