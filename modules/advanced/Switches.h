// Switches: route signals by a "State" choice. The 2-way switch passes its
// "On" or its "Off" input; the N-to-1 switch passes one of N inputs; the
// 1-to-N switch sends its input to one of N outputs and crossfades between
// the old and the new output when the choice changes. The N-pin switches
// name their choices after their pins and follow renames on the canvas.
#pragma once

#include "engine/DspModule.h"
#include "engine/Observable.h"

#include <array>
#include <atomic>
#include <string>
#include <vector>

class CompoundModule;

// Most pins an N-pin switch has.
inline constexpr int kMaxSwitchPins = 8;

// ---------------------------------------------------------------- Switch2
// "2-Way Switch": "On" passes while "State" is "ON", "Off" while it is "OFF".
class Switch2 : public ADspModule
{
  public:
    Switch2(int typeId, std::string name, double sampleRate, int stereo, CompoundModule* owner);

    // State flag = "State" is not its first choice. Audio thread.
    void paramClockTick(int frames) override;
    void reset() override {}

    bool isOn() const { return mOn; }

  private:
    int receiveOnM(const float* in, int frames, int latency);
    int receiveOffM(const float* in, int frames, int latency);
    int receiveOnS(const float* left, const float* right, int frames, int latency);
    int receiveOffS(const float* left, const float* right, int frames, int latency);
    int passM(const float* in, int frames, int latency);
    int passS(const float* left, const float* right, int frames, int latency);

    EnumParam* mState = nullptr;
    OutputPinM* mOutM = nullptr;
    OutputPinS* mOutS = nullptr;
    bool mOn = false;
};

// ---------------------------------------------------------------- SwitchN1
// "Switch" with N inputs and one output: a hard switch, no fade.
class SwitchN1 : public ADspModule, public Observer
{
  public:
    SwitchN1(int typeId, std::string name, double sampleRate, int stereo, CompoundModule* owner, int count);
    ~SwitchN1() override;

    // Selected index = "State" choice index. Audio thread.
    void paramClockTick(int frames) override;
    void reset() override {}
    // One of the inputs changed (a rename): the choices take the pins' names.
    // GUI thread.
    void update(Observable* subject, int event) override;

    int getSelectedIndex() const { return mSelected; }
    int getCount() const { return mCount; }
    EnumParam* getStateParam() const { return mState; }

  private:
    // The receive routine of input k carries k in its slot.
    struct Slot
    {
        SwitchN1* self;
        int index;
    };
    int passM(int index, const float* in, int frames, int latency);
    int passS(int index, const float* left, const float* right, int frames, int latency);

    std::array<Slot, kMaxSwitchPins> mSlots;
    std::vector<InputPinM*> mInputsM;
    std::vector<InputPinS*> mInputsS;
    OutputPinM* mOutM = nullptr;
    OutputPinS* mOutS = nullptr;
    EnumParam* mState = nullptr;
    int mSelected = 0;
    int mCount;
    bool mStereo;
};

// ---------------------------------------------------------------- Switch1N
// "Switch" with one input and N outputs ("Out 0" .. "Out N-1"): a change
// of "State" fades the old output out and the new one in over "Smooth".
class Switch1N : public ADspModule, public Observer
{
  public:
    Switch1N(int typeId, std::string name, double sampleRate, int stereo, CompoundModule* owner, int count);
    ~Switch1N() override;

    // Fade length from "Smooth"; a new choice starts a fresh fade; a pending
    // reset ends any fade. Audio thread.
    void paramClockTick(int frames) override;
    // Ends any fade at the next parameter update. (A latency probe leaves a
    // fade alone: a host may ask for the latency while the effect runs.)
    void reset() override;
    // One of the outputs changed (a rename): the choices take the pins' names.
    void update(Observable* subject, int event) override;

    int getCurrentOutput() const { return mCurrent; }
    int getPreviousOutput() const { return mPrevious; }
    int getFadeLength() const { return mFadeLength; }
    int getFadeSamplesLeft() const { return mFadeLeft; }
    int getCount() const { return mCount; }
    EnumParam* getStateParam() const { return mState; }

  private:
    int receiveM(const float* in, int frames, int latency);
    int receiveS(const float* left, const float* right, int frames, int latency);

    std::vector<OutputPinM*> mOutputsM;
    std::vector<OutputPinS*> mOutputsS;
    EnumParam* mState = nullptr;
    TimeParam* mSmooth = nullptr;
    int mCurrent = -1;
    int mPrevious = -1;
    int mCount;
    bool mStereo;
    int mFadeLeft = 0;
    float mGainPrevious = 1.0f;
    float mGainCurrent = 1.0f;
    float mFadeStep = 1.0f;
    int mFadeLength = 0;
    std::atomic<bool> mResetPending{false}; // set by reset (any thread), taken by the update
};
