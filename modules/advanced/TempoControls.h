// Tempo, frequency and note controls: source modules that turn musical
// settings into constant control signals for parameter inputs. "Tempo
// Control" gives a note length in ms (following the host's tempo when there
// is one), "Freq Control" the period in ms of a frequency, "Note Control"
// the frequency of a note and its period. Each pushes one block per
// parameter-clock tick.
#pragma once

#include "engine/DspModule.h"

#include <string>

class CompoundModule;

// The frequency of a note (0 "C" .. 11 "B") in an octave: 13.75 Hz x
// 2^((note + 12 x octave - 9) / 12), so "A" in octave 3 is 110 Hz.
float noteFrequency(int note, int octave);

// ---------------------------------------------------------------- TempoControl
class TempoControl : public ADspModule
{
  public:
    TempoControl(int typeId, std::string name, double sampleRate, CompoundModule* owner);

    bool isSource() override { return true; }
    void reset() override {}
    // Computes the note length and pushes it on "msec". Audio thread.
    void paramClockTick(int frames) override;

    float getOutputValue() const { return mOutput; }

  private:
    OutputPinM* mOut = nullptr;
    ADspParam* mTempo = nullptr;
    EnumParam* mUnit = nullptr;
    IntegerParam* mLength = nullptr;
    float mLastTempo = 0.0f;
    int mLastUnit = 0;
    int mLastLength = 0;
    float mOutput = 0.0f;
};

// ---------------------------------------------------------------- FreqControl
class FreqControl : public ADspModule
{
  public:
    FreqControl(int typeId, std::string name, double sampleRate, CompoundModule* owner);

    bool isSource() override { return true; }
    void reset() override {}
    void paramClockTick(int frames) override;

  private:
    OutputPinM* mOut = nullptr;
    ADspParam* mFreq = nullptr;
    float mLastFreq = 0.0f;
};

// ---------------------------------------------------------------- NoteControl
class NoteControl : public ADspModule
{
  public:
    NoteControl(int typeId, std::string name, double sampleRate, CompoundModule* owner);

    bool isSource() override { return true; }
    void reset() override {}
    void paramClockTick(int frames) override;

    float getFrequency() const { return mFrequency; }

  private:
    OutputPinM* mOutMs = nullptr;
    OutputPinM* mOutHz = nullptr;
    EnumParam* mNote = nullptr;
    IntegerParam* mOctave = nullptr;
    float mFrequency = 0.0f;
    int mLastNote = -1;
    int mLastOctave = -1;
};
