// MIDI modules: sources that turn incoming MIDI into control signals.
// "MIDI Controller" follows one continuous controller and outputs a smoothed
// value between "Min" and "Max"; "MIDI Notes" follows notes and pitch bend
// and outputs a gate level and a note frequency with glide and smoothed bend.
// Both register with the top-level effect, whose handleMidi hands them the
// messages (MIDI thread, under the effect's edit lock); they produce their
// blocks in generate (audio thread). Nothing here allocates after
// construction.
#pragma once

#include "engine/DspModule.h"
#include "engine/MidiReceiver.h"

#include <atomic>
#include <string>

class CompoundModule;

// The coefficient of a one-pole smoother of T milliseconds: exp(-1000 / (T x
// rate)) as a float; T = 0 gives 0 (no smoothing).
float smoothingCoefficient(float milliseconds, double sampleRate);
// One smoothing step of v toward t: t when c is 0, else v c + (1 - c) t +
// 1e-20, each product and sum in single precision.
float smoothingStep(float v, float t, float c);
// The frequency of a MIDI note: 13.75 Hz x 2^((note - 9) / 12) (69 is 440 Hz).
float midiNoteFrequency(int note);

// ---------------------------------------------------------------- MidiController
class MidiController : public ADspModule, public MidiReceiver
{
  public:
    MidiController(int typeId, std::string name, double sampleRate, CompoundModule* owner);
    ~MidiController() override;

    bool isSource() override { return true; }
    void generate(int frames) override;
    void paramClockTick(int frames) override;
    // Forgets the smoothing time its coefficient was worked out for, so the
    // next update works it out again at the current rate.
    void reset() override;
    // The value is kept through resets, so the sample generated for the
    // latency measurement that follows (never heard) leaves it alone: the
    // measurements a host asks for at each rate it passes through would
    // otherwise each add a smoothing step at their own rate's coefficient.
    void prepareLatencyProbe() override { mProbing = true; }

    bool acceptsNotes() override { return false; }
    bool acceptsControllers() override { return true; }
    // A control change of its controller on its channel sets the target.
    bool receiveMidi(int status, int data1, int data2, bool steal) override;

    float getValue() const { return mValue; }
    float getTarget() const { return mTarget.load(std::memory_order_relaxed); }

  private:
    EffectContext* mContext; // the top-level effect's, which dispatches the messages
    EnumParam* mChannel = nullptr;
    IntegerParam* mController = nullptr;
    ADspParam* mMin = nullptr;
    ADspParam* mMax = nullptr;
    ADspParam* mSmooth = nullptr;
    OutputPinM* mOut = nullptr;
    float mValue = 0.0f;
    std::atomic<float> mTarget{0.0f};
    float mSmoothCoef = 1.0f;
    float mLastSmooth = -1.0f;
    bool mProbing = false;
};

// ---------------------------------------------------------------- MidiNote
// One voice with last-note priority: a new note takes a sounding module only
// when the effect offers it again with the steal flag; the gate closes when
// the count of held notes falls to 0.
class MidiNote : public ADspModule, public MidiReceiver
{
  public:
    MidiNote(int typeId, std::string name, double sampleRate, CompoundModule* owner);
    ~MidiNote() override;

    bool isSource() override { return true; }
    void generate(int frames) override;
    void paramClockTick(int frames) override;
    // Forgets held notes and the bend now applied (targets and gate stay),
    // and the times its coefficients were worked out for, so the next update
    // works them out again at the current rate.
    void reset() override;

    bool acceptsNotes() override { return true; }
    bool acceptsControllers() override { return false; }
    bool receiveMidi(int status, int data1, int data2, bool steal) override;

    float getGate() const { return mGate.load(std::memory_order_relaxed); }
    float getFrequency() const { return mFreq; }
    float getFrequencyTarget() const { return mFreqTarget.load(std::memory_order_relaxed); }
    float getBend() const { return mBend; }
    float getBendTarget() const { return mBendTarget.load(std::memory_order_relaxed); }
    int getHeldNotes() const { return mHeldNotes.load(std::memory_order_relaxed); }

  private:
    EffectContext* mContext; // the top-level effect's, which dispatches the messages
    EnumParam* mChannel = nullptr;
    ADspParam* mLegato = nullptr;
    IntegerParam* mPitchbend = nullptr;
    ADspParam* mSmooth = nullptr;
    OutputPinM* mGateOut = nullptr;
    OutputPinM* mFreqOut = nullptr;
    // Written by receiveMidi, read by generate; each is written whole.
    std::atomic<float> mGate{0.0f};
    std::atomic<float> mFreqTarget{440.0f};
    std::atomic<float> mBendTarget{1.0f};
    std::atomic<int> mHeldNotes{0};
    // Audio side.
    float mFreq = 440.0f;
    float mBend = 1.0f;
    float mGlideCoef = 1.0f;
    float mBendCoef = 1.0f;
    float mLastLegato = -1.0f;
    float mLastSmooth = -1.0f;
};
