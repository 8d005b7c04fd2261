// Oscillators: DspModulator, TempoModulator, DspModulator2.
#include "modules/basic/Oscillators.h"

#include "modules/basic/ModuleCommon.h"
#include "modules/basic/Registration.h"

#include <cmath>

using namespace basic;

namespace
{
// The waveform names every oscillator's "Type" offers, in the order waveformIndex receives them
// from the parameter; kTypeCount has to stay equal to the array's length.
constexpr const char* kTypeItems[] = {"Sine", "Square", "Triangle", "Saw Up", "Saw Dn"};
constexpr int kTypeCount = 5;
constexpr const char* kSyncItems[] = {"OFF", "ON"};
// The "Min" and "Max" range for DspModulator and DspModulator2; TempoModulator uses 0 .. kWideMax
// instead.
constexpr float kWideMin = -1000000.0f, kWideMax = 1000000.0f;
// What the engines are built with until the first block sets them.
constexpr double kEngineRate = 44100.0;
constexpr double kEngineFrequency = 2.0;

// One block of an engine scaled into min .. max, pushed to the output.
template <class Engine>
void generateBlock(Engine& engine, ADspParam* min, ADspParam* max, OutputPinM* out, int frames)
{
    // Sized kBlockSize, so frames must be at most kBlockSize.
    float block[kBlockSize];
    // Min and Max are read once per block, so a change takes effect at the next block boundary,
    // with no ramp.
    const double lo = min->getValue(0);
    const double hi = max->getValue(0);
    for (int i = 0; i < frames; ++i)
    {
        // The engine is advanced before each read, so a block's first sample is already one step
        // past the previous block's last.
        engine.advance();
        // The engine value maps linearly onto lo .. hi, for example Min 0.2, Max 0.8 and value
        // 0.25 give 0.2 + 0.6 * 0.25 = 0.35; a Min above Max turns the wave upside down.
        block[i] = static_cast<float>(lo + (hi - lo) * static_cast<double>(engine.value()));
    }
    // The block goes out with latency 0 because a source has no input latency to pass on.
    out->push(block, frames, 0);
}
} // namespace

// ---------------------------------------------------------------- DspModulator

DspModulator::DspModulator(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
    mMin = makeParam<ADspParam>("Min", kWideMin, kWideMax, 0.0f);
    mMax = makeParam<ADspParam>("Max", kWideMin, kWideMax, 1.0f);
    mSpeed = makeParam<FreqParam>("Speed", 0.01f, 20000.0f, 2.0f);
    mWidth = makeParam<PercentParam>("Width", 0.0f, 1.0f, 0.5f);
    mPhase = makeParam<PercentParam>("Phase", 0.0f, 1.0f, 0.0f);
    mType = makeParam<EnumParam>("Type", kTypeItems, kTypeCount);
    mOut = makeMonoOutput("Out");
    // Built at the fixed rate and frequency; the real rate follows at once, and the settings
    // arrive at the first paramClockTick.
    mEngine =
        std::make_unique<ModWaveTable>(kOffsetFromOne, kWaveSine, 1.0, kEngineRate, kEngineFrequency, 1.0);
    mEngine->setEdgeLength(1);
    // The engine counts its cycle at the module's rate, not a fixed 44100.
    mEngine->setSampleRate(static_cast<double>(mSampleRate));
    // Registering with the parameter clock is what makes paramClockTick run, so the engine only
    // hears of parameter changes at clock ticks.
    getParamClock()->addObserver(this);
}

void DspModulator::setSampleRate(unsigned rate)
{
    // The engine gets the new rate alongside the module, so a "Speed" in Hz keeps the same cycles
    // per second at any rate.
    mEngine->setSampleRate(static_cast<double>(rate));
    ADspModule::setSampleRate(rate);
}

void DspModulator::paramClockTick(int)
{
    // All five settings are read at index 0 and reach the engine once per tick.
    mEngine->setFrequency(mSpeed->getValue(0));
    mEngine->setWidth(mWidth->getValue(0));
    mEngine->setWaveform(waveformIndex(mType->getValue(0)));
    mEngine->setPhase(mPhase->getValue(0));
}

void DspModulator::reset()
{
    // Only the engine's cycle restarts; the parameters and the last settings it received stay.
    mEngine->reset();
}

void DspModulator::generate(int frames)
{
    generateBlock(*mEngine, mMin, mMax, mOut, frames);
}

// ---------------------------------------------------------------- TempoModulator

TempoModulator::TempoModulator(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
    mMin = makeParam<ADspParam>("Min", 0.0f, kWideMax, 0.0f, false, false);
    mMax = makeParam<ADspParam>("Max", 0.0f, kWideMax, 1.0f, false, false);
    mWidth = makeParam<PercentParam>("Width", 0.0f, 1.0f, 0.5f);
    // The tempo is in beats per minute, from 30 to 250.
    mTempo = makeParam<ADspParam>("Tempo", 30.0f, 250.0f, 120.0f, false, false);
    mUnit = makeParam<EnumParam>("Unit", kUnitItems, kUnitCount);
    // The period counts units, from 1 to 32.
    mPeriod = makeParam<IntegerParam>("Period", 1.0f, 32.0f, 1.0f, false, false);
    mType = makeParam<EnumParam>("Type", kTypeItems, kTypeCount);
    mOut = makeMonoOutput("Out");
    mEngine =
        std::make_unique<ModWaveTable>(kOffsetFromOne, kWaveSine, 1.0, kEngineRate, kEngineFrequency, 1.0);
    mEngine->setEdgeLength(1);
    getParamClock()->addObserver(this);
}

void TempoModulator::paramClockTick(int)
{
    // Width and waveform are cheap to set and reach the engine on every tick; only the period is
    // cached.
    mEngine->setWidth(mWidth->getValue(0));
    mEngine->setWaveform(waveformIndex(mType->getValue(0)));
    const float t = mTempo->getValue(0);
    const auto u = static_cast<float>(mUnit->getIndex());
    const float p = mPeriod->getValue(0);
    // mCachedRate starts at 0, so the first tick at any real rate always works out the period;
    // after that, only a change in tempo, unit, period or rate does.
    if (t == mCachedTempo && u == mCachedUnit && p == mCachedPeriod && mSampleRate == mCachedRate)
        return;
    mCachedTempo = t;
    mCachedUnit = u;
    mCachedPeriod = p;
    mCachedRate = mSampleRate;
    // The beat's length in samples is truncated to a whole number: 44100 * 60 / 120 = 22050, and
    // 44100 * 60 / 130 = 20353.85, which becomes 20353.
    const double beat = std::trunc(static_cast<double>(mSampleRate) * 60.0 / static_cast<double>(t));
    // Example: a 22050-sample beat, Period 3 and a unit divisor of 2 give 22050 * 3 / 2 = 33075
    // samples, not truncated.
    const double period = beat * static_cast<double>(p) / unitDivisor(static_cast<int>(u));
    // A new rate, tempo, unit or period makes a new period in samples. A
    // table shortened for an earlier, shorter period would be stretched to a
    // longer one, coarser than a new oscillator's: it is first laid out as a
    // new engine's is, so that the period shortens it exactly as it would
    // one built with these values at this rate. (A shorter period shortens
    // any table alike.)
    if (period >= mEngine->length() && mEngine->length() < kWaveTableLength)
        mEngine->relayout();
    mEngine->setPeriod(period);
}

void TempoModulator::generate(int frames)
{
    // A measurement generates one sample after the probe is prepared; any
    // other block clears a preparation that no measurement followed.
    const bool probe = mProbing && frames == 1;
    // The flag is cleared on every call, so a preparation covers at most the one generate call
    // that follows it.
    mProbing = false;
    if (!probe)
    {
        generateBlock(*mEngine, mMin, mMax, mOut, frames);
        return;
    }
    // The probe sample is the engine's current value scaled into Min .. Max, without advance(), so
    // the cycle's place does not move.
    const double lo = mMin->getValue(0);
    const double hi = mMax->getValue(0);
    const float held = static_cast<float>(lo + (hi - lo) * mEngine->value());
    mOut->push(&held, 1, 0);
}

// ---------------------------------------------------------------- DspModulator2

DspModulator2::DspModulator2(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
    mMin = makeParam<ADspParam>("Min", kWideMin, kWideMax, 0.0f);
    mMax = makeParam<ADspParam>("Max", kWideMin, kWideMax, 1.0f);
    // The period is in milliseconds, from 0.1 to 60000, and defaults to 100.
    mPeriod = makeParam<TimeParam>("Period", 0.1f, 60000.0f, 100.0f);
    mWidth = makeParam<PercentParam>("Width", 0.0f, 1.0f, 1.0f);
    mPhase = makeParam<PercentParam>("Phase", 0.0f, 1.0f, 0.0f);
    mType = makeParam<EnumParam>("Type", kTypeItems, kTypeCount);
    mPulseWidth = makeParam<PercentParam>("Pulsewidth", 0.0f, 1.0f, 0.5f);
    // Index 0 is "OFF" and index 1 is "ON", as tested in paramClockTick.
    mSync = makeParam<EnumParam>("Sync", kSyncItems, 2);
    // The pin is kept only in this local so that it can get its help key below.
    InputPinM* trig = makeMonoInput("Trig", MonoRoutine::bind<&DspModulator2::receiveTrig>(this));
    mOut = makeMonoOutput("Out");
    mEngine =
        std::make_unique<ModWaveTable2>(kOffsetFromOne, kWaveSine, 1.0f, static_cast<float>(kEngineRate),
                                        static_cast<float>(kEngineFrequency), 1.0f);
    getParamClock()->addObserver(this);
    setHelpKey("DspModulator2");
    mMin->setHelpKey("DspModulator2A");
    mMax->setHelpKey("DspModulator2B");
    mPeriod->setHelpKey("DspModulator2C");
    mWidth->setHelpKey("DspModulator2D");
    mPhase->setHelpKey("DspModulator2E");
    mType->setHelpKey("DspModulator2F");
    mPulseWidth->setHelpKey("DspModulator2G");
    mSync->setHelpKey("DspModulator2H");
    trig->setHelpKey("DspModulator2I");
}

void DspModulator2::paramClockTick(int)
{
    // With Sync "ON", the engine re-synchronises to the global clock on every tick, before this
    // tick's settings reach it.
    if (mSync->getIndex() == 1)
        mEngine->syncToClock();
    // Milliseconds to samples, worked out in double and then narrowed: 100 ms at 44100 Hz is 100 *
    // 44100 * 0.001 = 4410 samples.
    mEngine->setPeriod(static_cast<float>(static_cast<double>(mPeriod->getValue(0)) * mSampleRate * 0.001));
    mEngine->setWidth(mWidth->getValue(0));
    mEngine->setWaveform(waveformIndex(mType->getValue(0)));
    mEngine->setPhase(mPhase->getValue(0));
    mEngine->setPulseWidth(mPulseWidth->getValue(0));
}

void DspModulator2::reset()
{
    mEngine->setSampleRate(static_cast<float>(mSampleRate));
    mEngine->syncToClock();
}

void DspModulator2::generate(int frames)
{
    generateBlock(*mEngine, mMin, mMax, mOut, frames);
}

int DspModulator2::receiveTrig(const float* in, int frames, int latency)
{
    // A zero-frame call answers the latency it was given; a real block answers 0.
    if (frames == 0)
        return latency;
    for (int i = 0; i < frames; ++i)
    {
        const float x = in[i];
        // A rising crossing of 0.5 restarts the cycle, for example 0.0 then 1.0. A previous value
        // of exactly 0.5 does not count as low. mLastTrig survives between blocks, so an edge that
        // falls between two blocks is still caught.
        if (x > 0.5f && mLastTrig < 0.5f)
            mEngine->reset();
        mLastTrig = x;
    }
    return 0;
}

// ---------------------------------------------------------------- factory

void registerOscillatorModules()
{
    // Each type id is joined to a creator that builds the module with only its owner.
    joinFactory({
        {moduletype::kDspModulator, ownerOnly<DspModulator>()},
        {moduletype::kTempoModulator, ownerOnly<TempoModulator>()},
        {moduletype::kDspModulator2, ownerOnly<DspModulator2>()},
    });
}
