// Tempo, frequency and note controls.
#include "modules/advanced/TempoControls.h"

#include "modules/advanced/ControlsCommon.h"
#include "modules/advanced/ControlsRegistration.h"

#include <algorithm>
#include <cmath>

namespace
{
// Index 0 is C, so A is index 9, which noteFrequency subtracts so that A of octave 0 lands on
// kLowestA.
constexpr const char* kNoteItems[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr int kNoteCount = 12;
// The frequency of the lowest A the note controls know (four octaves below 220 Hz).
constexpr float kLowestA = 13.75f;
// One semitone as a fraction of an octave, as a float.
constexpr float kSemitone = 1.0f / 12.0f;

// Fills one block with the value and pushes it with no latency; the push's answer is not used.
void pushConstant(OutputPinM* out, float value, int frames)
{
    const int n = controls::blockFrames(frames);
    float block[kBlockSize];
    std::fill_n(block, n, value);
    out->push(block, n, 0);
}
} // namespace

float noteFrequency(int note, int octave)
{
    // The exponent is in octaves above kLowestA. A in octave 4 gives (9 + 48 - 9) / 12 = 4, and
    // 13.75 Hz × 16 = 220 Hz. C in octave 0 gives -0.75, about 8.18 Hz.
    const float e = static_cast<float>(note + 12 * octave - 9) * kSemitone;
    return kLowestA * static_cast<float>(std::pow(2.0, static_cast<double>(e)));
}

// ---------------------------------------------------------------- TempoControl

TempoControl::TempoControl(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
    mOut = makeMonoOutput("msec");
    // The knob's range of 30 .. 250 keeps the 60000 / tempo division finite whenever the knob's
    // own value is used.
    mTempo = makeParam<ADspParam>("Tempo", 30.0f, 250.0f, 120.0f);
    mUnit = makeParam<EnumParam>("Unit", basic::kUnitItems, basic::kUnitCount);
    mLength = makeParam<IntegerParam>("Length", 1.0f, 64.0f, 1.0f, false, false);
    mLength->setExtraValue(1.0f);
    getParamClock()->addObserver(this);
    setHelpKey("TempoControl");
    mTempo->setHelpKey("TempoControlA");
    mUnit->setHelpKey("TempoControlB");
    mLength->setHelpKey("TempoControlC");
}

void TempoControl::paramClockTick(int frames)
{
    float tempo = mTempo->getValue(0);
    if (EffectContext* fx = getContext(); fx && fx->hasHostTempo())
    {
        // The host's tempo rules; the knob shows it as far as its range goes.
        tempo = fx->getHostTempo();
        mTempo->setValue(tempo);
    }
    const int unit = mUnit->getIndex();
    // Length counts whole units; for example, 2.7 is read as 2.
    const float length = std::floor(mLength->getValue(0));
    // The output is recomputed only when tempo, unit or length changed; otherwise the stored value
    // is pushed again.
    if (tempo != mLastTempo || unit != mLastUnit || length != static_cast<float>(mLastLength))
    {
        mLastTempo = tempo;
        mLastUnit = unit;
        mLastLength = controls::truncToInt32(length);
        const auto beat = static_cast<float>(60000.0 / static_cast<double>(tempo));
        // One beat lasts 60000 / tempo ms: 500 ms at 120 BPM. For example, a length of 3 and a
        // divisor of 4 would give 500 × 3 / 4 = 375 ms.
        mOutput = beat * static_cast<float>(mLastLength) / static_cast<float>(basic::unitDivisor(unit));
    }
    // A constant block is pushed every tick, changed or not, so the output always carries the
    // current length.
    pushConstant(mOut, mOutput, frames);
}

// ---------------------------------------------------------------- FreqControl

FreqControl::FreqControl(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
    mOut = makeMonoOutput("msec");
    mFreq = makeParam<ADspParam>("Freq", 0.01f, 20000.0f, 10.0f);
    getParamClock()->addObserver(this);
    setHelpKey("FreqControl");
    mOut->setHelpKey("FreqControlB");
    mFreq->setHelpKey("FreqControlA");
}

void FreqControl::paramClockTick(int frames)
{
    mLastFreq = mFreq->getValue(0);
    // The period in ms is 1000 / Freq. For example, 10 Hz gives 100 ms, 20000 Hz gives 0.05 ms,
    // and the lowest 0.01 Hz gives 100000 ms.
    pushConstant(mOut, static_cast<float>(1000.0 / static_cast<double>(mLastFreq)), frames);
}

// ---------------------------------------------------------------- NoteControl

NoteControl::NoteControl(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
    mOutMs = makeMonoOutput("msec");
    mOutHz = makeMonoOutput("Hz");
    mNote = makeParam<EnumParam>("Note", kNoteItems, kNoteCount);
    mOctave = makeParam<IntegerParam>("Octave", 0.0f, 9.0f, 3.0f, false, false);
    getParamClock()->addObserver(this);
    setHelpKey("NoteControl");
    mOutMs->setHelpKey("NoteControlC");
    mOutHz->setHelpKey("NoteControlD");
    mNote->setHelpKey("NoteControlA");
    mOctave->setHelpKey("NoteControlB");
}

void NoteControl::paramClockTick(int frames)
{
    const int note = mNote->getIndex();
    // Octave is truncated to a whole number within 0 .. 9.
    const int octave = controls::truncToInt32(mOctave->getValue(0));
    if (note != mLastNote || octave != mLastOctave)
    {
        mLastNote = note;
        mLastOctave = octave;
        mFrequency = noteFrequency(note, octave);
    }
    // Both outputs are pushed each tick: the period on "msec" and the frequency on "Hz". For
    // example, A of octave 4 gives 1000 / 220, about 4.545 ms.
    pushConstant(mOutMs, static_cast<float>(1000.0 / static_cast<double>(mFrequency)), frames);
    pushConstant(mOutHz, mFrequency, frames);
}

// ---------------------------------------------------------------- factory

void registerTempoControlModules()
{
    // All three controls are registered with ownerOnly, under their own type ids.
    controls::joinFactory({
        {moduletype::kTempoControl, controls::ownerOnly<TempoControl>()},
        {moduletype::kFreqControl, controls::ownerOnly<FreqControl>()},
        {moduletype::kNoteControl, controls::ownerOnly<NoteControl>()},
    });
}
