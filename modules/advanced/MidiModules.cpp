// MIDI modules: "MIDI Controller" and "MIDI Notes".
#include "modules/advanced/MidiModules.h"

#include "modules/advanced/ControlsCommon.h"
#include "modules/advanced/ControlsRegistration.h"

#include <algorithm>
#include <cmath>

namespace
{
// Index 0 accepts any channel; index n stands for MIDI channel n, which is why there are 17 items.
constexpr const char* kChannelItems[] = {"Any", "1",  "2",  "3",  "4",  "5",  "6",  "7", "8",
                                         "9",   "10", "11", "12", "13", "14", "15", "16"};
constexpr int kChannelItemCount = 17;
// ln(2) / (8192 x 12): one step of the 14-bit bend wheel per semitone of range.
constexpr double kBendStepLog = 7.051058e-06;
// One semitone as a fraction of an octave, as the note table has it.
constexpr double kSemitone = 0.0833333358168602;
// Added after every smoothing step so that no denormal numbers arise.
constexpr float kDenormalGuard = 1e-20f;

// "Channel" choice 0 takes every channel, choice n channel n (status & 0x0F = n - 1).
bool onChannel(EnumParam* channel, int status)
{
    const int i = channel->getIndex();
    // For example, status 0xB3 has low nibble 3, so it matches choice 4 (channel 4) or choice 0.
    return i == 0 || (status & 0x0F) + 1 == i;
}
} // namespace

// One-pole coefficient exp(-1000 / (ms x rate)): after the given milliseconds about 37% of a step
// remains. For 30 ms at 48000 Hz the exponent is -1/1440, so c is about 0.99931.
float smoothingCoefficient(float milliseconds, double sampleRate)
{
    // Zero milliseconds returns 0, which smoothingStep treats as a jump; it also keeps the
    // exponent from dividing by zero.
    if (milliseconds == 0.0f)
        return 0.0f;
    return static_cast<float>(std::exp(-1000.0 / (static_cast<double>(milliseconds) * sampleRate)));
}

float smoothingStep(float v, float t, float c)
{
    if (c == 0.0f)
        return t;
    // Each call moves v a fraction (1 - c) of the way to t; the added guard leaves the settled
    // value above t by kDenormalGuard / (1 - c), e.g. about 1e-17 for c = 0.999.
    const float kept = v * c;
    const float added = (1.0f - c) * t;
    return kept + added + kDenormalGuard;
}

float midiNoteFrequency(int note)
{
    // Note 9 maps to 13.75 Hz, and every 12 notes double it: note 69 is 60/12 = 5 octaves up, so
    // 13.75 x 32 = 440 Hz.
    const auto e = static_cast<float>((note - 9) * kSemitone);
    return static_cast<float>(13.75 * std::pow(2.0, static_cast<double>(e)));
}

// ---------------------------------------------------------------- MidiController

MidiController::MidiController(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true),
      mContext(getContext())
{
    mChannel = makeParam<EnumParam>("Channel", kChannelItems, kChannelItemCount);
    mController = makeParam<IntegerParam>("Controller", 0.0f, 127.0f, 0.0f);
    mMin = makeParam<ADspParam>("Min", -100000.0f, 100000.0f, 0.0f);
    mMax = makeParam<ADspParam>("Max", -100000.0f, 100000.0f, 1.0f);
    mSmooth = makeParam<ADspParam>("Smooth", 0.0f, 100.0f, 30.0f);
    mOut = makeMonoOutput("Out");
    mMin->setRange(0.0f, 20000.0f);
    mMax->setRange(0.0f, 20000.0f);
    getParamClock()->addObserver(this);
    setHelpKey("MidiController");
    mChannel->setHelpKey("MidiControllerA");
    mController->setHelpKey("MidiControllerB");
    mMin->setHelpKey("MidiControllerD");
    mMax->setHelpKey("MidiControllerD");
    mSmooth->setHelpKey("MidiControllerC");
    // Joins the receivers once complete, so no message finds it half made.
    if (mContext)
        mContext->addMidiReceiver(this);
}

MidiController::~MidiController()
{
    if (mContext)
        mContext->removeMidiReceiver(this);
}

void MidiController::paramClockTick(int)
{
    const float t = mSmooth->getValue(0);
    if (t != mLastSmooth)
    {
        mLastSmooth = t;
        mSmoothCoef = smoothingCoefficient(t, getSampleRate());
    }
}

void MidiController::reset()
{
    // -1 lies outside Smooth's 0..100 range, so the next tick recomputes the coefficient, for
    // instance at a new sample rate; the target and the current value are kept.
    mLastSmooth = -1.0f;
}

bool MidiController::receiveMidi(int status, int data1, int data2, bool)
{
    if (!onChannel(mChannel, status) || (status & 0xF0) != 0xB0)
        return false;
    // The Controller value is truncated to an integer before it is compared with the controller
    // number.
    if ((data1 & 0x7F) != controls::truncToInt32(mController->getValue(0)))
        return false;
    const float lo = mMin->getValue(0);
    const float hi = mMax->getValue(0);
    // Maps 0..127 linearly onto Min..Max: with Min 0 and Max 1, a value of 64 gives about 0.504. A
    // Min above Max inverts the mapping.
    mTarget.store(lo + (hi - lo) * static_cast<float>(data2 & 0x7F) / 127.0f, std::memory_order_relaxed);
    return true;
}

void MidiController::generate(int frames)
{
    const int n = controls::blockFrames(frames);
    // A measurement generates one sample after the probe is prepared; any
    // other block clears a preparation that no measurement followed.
    const bool probe = mProbing && frames == 1;
    mProbing = false;
    if (probe)
    {
        // The probe sample repeats the current value without a smoothing step, so a latency
        // measurement does not move the output.
        mOut->push(&mValue, 1, 0);
        return;
    }
    const float target = mTarget.load(std::memory_order_relaxed);
    float block[kBlockSize];
    float v = mValue;
    // The target is read once per block, so a message that lands during a block takes effect from
    // the next one.
    for (int i = 0; i < n; ++i)
        block[i] = v = smoothingStep(v, target, mSmoothCoef);
    mValue = v;
    mOut->push(block, n, 0);
}

// ---------------------------------------------------------------- MidiNote

MidiNote::MidiNote(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true),
      mContext(getContext())
{
    mChannel = makeParam<EnumParam>("Channel", kChannelItems, kChannelItemCount);
    mLegato = makeParam<ADspParam>("Legato", 0.0f, 1000.0f, 0.0f);
    mPitchbend = makeParam<IntegerParam>("Pitchbend", 0.0f, 12.0f, 2.0f);
    mSmooth = makeParam<ADspParam>("Smooth", 0.0f, 100.0f, 30.0f);
    mGateOut = makeMonoOutput("Gate");
    mFreqOut = makeMonoOutput("Freq");
    getParamClock()->addObserver(this);
    setHelpKey("MidiNote");
    mChannel->setHelpKey("MidiNoteA");
    mLegato->setHelpKey("MidiNoteF");
    mPitchbend->setHelpKey("MidiNoteD");
    mSmooth->setHelpKey("MidiNoteE");
    mGateOut->setHelpKey("MidiNoteB");
    mFreqOut->setHelpKey("MidiNoteC");
    if (mContext)
        mContext->addMidiReceiver(this);
}

MidiNote::~MidiNote()
{
    if (mContext)
        mContext->removeMidiReceiver(this);
}

void MidiNote::paramClockTick(int)
{
    const double rate = getSampleRate();
    const float smooth = mSmooth->getValue(0);
    if (smooth != mLastSmooth)
    {
        mLastSmooth = smooth;
        mBendCoef = smoothingCoefficient(smooth, rate);
    }
    const float legato = mLegato->getValue(0);
    if (legato != mLastLegato)
    {
        mLastLegato = legato;
        mGlideCoef = smoothingCoefficient(legato, rate);
    }
}

void MidiNote::reset()
{
    mHeldNotes.store(0, std::memory_order_relaxed);
    mBend = 1.0f;
    // The -1 markers force the next tick to recompute both coefficients; mGate, mFreq and the
    // targets are not touched.
    mLastLegato = -1.0f;
    mLastSmooth = -1.0f;
}

bool MidiNote::receiveMidi(int status, int data1, int data2, bool steal)
{
    if (!onChannel(mChannel, status))
        return false;
    const int kind = status & 0xF0;
    if (kind == 0xE0)
    {
        // A 14-bit bend centred on 0: data2 gives the high 7 bits and data1 the low 7. The centre
        // (64, 0) gives 0; full up (127, 127) gives 8191, and with a range of 2 the factor is
        // exp(2 x 7.051058e-6 x 8191), about 1.1224, two semitones up.
        const int b = ((data2 & 0x7F) - 64) * 128 + (data1 & 0x7F);
        const double range = mPitchbend->getValue(0);
        const auto bend = static_cast<float>(std::exp(range * kBendStepLog * b));
        // The factor is held between half and double, one octave either way.
        mBendTarget.store(std::clamp(bend, 0.5f, 2.0f), std::memory_order_relaxed);
        return true;
    }
    if (kind != 0x90 && kind != 0x80)
        return false;

    const int note = data1 & 0x7F;
    int velocity = data2 & 0x7F;
    // The count moves on every offer, taken or not.
    int held = mHeldNotes.load(std::memory_order_relaxed);
    // A note-off counts as velocity 0, exactly like a note-on with zero velocity.
    if (kind == 0x80)
        velocity = 0;
    // With two keys down, held is 2; releasing one leaves 1 and the gate open, and releasing the
    // other reaches 0 and lets the release through. The count never falls below 0.
    held = velocity > 0 ? held + 1 : std::max(held - 1, 0);
    mHeldNotes.store(held, std::memory_order_relaxed);

    if (velocity == 0)
    {
        if (held > 0)
            return false; // other notes still hold the gate open
    }
    else if (mGate.load(std::memory_order_relaxed) > 0.0f && !steal)
        return false; // busy: only the stealing pass takes it

    // Gate carries velocity / 127, and 0 on the last release; a release leaves the frequency
    // target alone, so Freq keeps the last note's pitch.
    mGate.store(static_cast<float>(velocity) / 127.0f, std::memory_order_relaxed);
    if (velocity > 0)
        mFreqTarget.store(midiNoteFrequency(note), std::memory_order_relaxed);
    return true;
}

void MidiNote::generate(int frames)
{
    const int n = controls::blockFrames(frames);
    float block[kBlockSize] = {};
    std::fill_n(block, n, mGate.load(std::memory_order_relaxed));
    mGateOut->push(block, n, 0);

    const float freqTarget = mFreqTarget.load(std::memory_order_relaxed);
    const float bendTarget = mBendTarget.load(std::memory_order_relaxed);
    float freq = mFreq;
    float bend = mBend;
    // Frequency glides with the Legato coefficient and bend with the Smooth coefficient; the
    // output is their product, e.g. 440 Hz bent by 1.1224 gives about 494 Hz.
    for (int i = 0; i < n; ++i)
    {
        freq = smoothingStep(freq, freqTarget, mGlideCoef);
        bend = smoothingStep(bend, bendTarget, mBendCoef);
        block[i] = freq * bend;
    }
    mFreq = freq;
    mBend = bend;
    mFreqOut->push(block, n, 0);
}

// ---------------------------------------------------------------- factory

void registerMidiModules()
{
    controls::joinFactory({
        {moduletype::kMidiController, controls::ownerOnly<MidiController>()},
        {moduletype::kMidiNote, controls::ownerOnly<MidiNote>()},
    });
}
