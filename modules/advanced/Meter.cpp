// The "Meter" module and its level parameter.
#include "modules/advanced/Meter.h"

#include "modules/advanced/AnalysisRegistration.h"

#include <algorithm>
#include <cmath>

namespace
{
// The quietest level the meter converts to dB (-480 dB).
constexpr float kFloorLevel = 1e-24f;
// Magnitudes above this are measured as this: the detector squares them,
// and an infinite square would poison its running sum.
constexpr float kLargestMagnitude = 1e18f;

const char* const kDirectionItems[] = {"Up", "Down"};

float levelToDb(float level)
{
    return static_cast<float>(20.0 * std::log10(static_cast<double>(std::max(level, kFloorLevel))));
}
} // namespace

// ---------------------------------------------------------------- VuParam

VuParam::VuParam(ADspModule* owner, std::string name, float min, float max, float value, bool hidden)
    : VolParam(owner, std::move(name), min, max, value, hidden, false), mSensor(std::make_unique<Sensor>())
{
    mSensor->clear();
    if (owner)
        mOwnerRate.store(static_cast<float>(owner->getSampleRate()), std::memory_order_relaxed);
    mSensor->clear();
}

void VuParam::link(ADspParam* decay, ADspParam* hold, EnumParam* direction, ADspParam* inertia)
{
    mDecay = decay;
    mHold = hold;
    mDirection = direction;
    mInertia = inertia;
}

int32_t VuParam::windowFromInertia() const
{
    if (!mInertia)
        return mSensor->getWindowLength();
    // The module's current rate, so the window is the same time at every rate.
    const double w = static_cast<double>(mInertia->getValue(0)) *
                     static_cast<double>(mOwnerRate.load(std::memory_order_relaxed)) / 1000.0;
    if (!(w >= 1.0))
        return 1; // the shortest window: the magnitude of the latest sample
    return w >= static_cast<double>(Sensor::kMaxWindow) ? Sensor::kMaxWindow : static_cast<int32_t>(w);
}

void VuParam::applyWindowNow()
{
    mSensor->setWindowLength(windowFromInertia());
    mWindow.store(mSensor->getWindowLength(), std::memory_order_relaxed);
    mWantedWindow.store(0, std::memory_order_relaxed);
}

void VuParam::setRate(unsigned rate)
{
    mOwnerRate.store(static_cast<float>(rate), std::memory_order_relaxed);
}

void VuParam::restartModulation()
{
    if (mModulated)
        mModulation.fill(0.0f);
}

void VuParam::restart(bool down)
{
    const float level = down ? 0.0f : 1.0f;
    mPeak.store(level, std::memory_order_relaxed);
    mCurrent.store(level, std::memory_order_relaxed);
    mSensor->clear();
    restartModulation();
}

void VuParam::releaseHold()
{
    mHolding.store(false, std::memory_order_relaxed);
    mPeakMark.store(mMeasured.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void VuParam::measureBlock(int frames)
{
    // A window asked for by a poll is taken here, on the thread that feeds
    // the detector.
    if (mWantedWindow.load(std::memory_order_relaxed) != 0)
    {
        const int32_t wanted = mWantedWindow.exchange(0, std::memory_order_acquire);
        if (wanted > 0)
        {
            mSensor->setWindowLength(wanted);
            mWindow.store(mSensor->getWindowLength(), std::memory_order_relaxed);
        }
    }

    frames = std::clamp(frames, 0, kBlock);
    const uint32_t measured = mMeasured.load(std::memory_order_relaxed) + static_cast<uint32_t>(frames);
    mMeasured.store(measured, std::memory_order_relaxed);
    const bool down = isDirectionDown();
    float peak = mPeak.load(std::memory_order_relaxed);
    float current = mCurrent.load(std::memory_order_relaxed);
    bool newPeak = false;
    if (frames > 0)
    {
        // A NaN or an infinity would stay in the detector's running sum for
        // good (the meter would never read again): measured as silence. The
        // level rises with the mean square: the block's peak is the level of
        // its largest (falling meter: smallest) mean.
        float extreme = 0.0f, last = 0.0f;
        mSensor->processSampleExtremes(mModulation.data(), frames, kLargestMagnitude, !down, extreme, last);
        const float c = Sensor::levelOf(extreme);
        if (down ? peak >= c : peak <= c)
        {
            peak = c;
            newPeak = true;
        }
        current = Sensor::levelOf(last);
    }
    mCurrent.store(current, std::memory_order_relaxed);
    if (newPeak)
    {
        mPeak.store(peak, std::memory_order_relaxed);
        mHolding.store(true, std::memory_order_relaxed);
        mPeakMark.store(measured, std::memory_order_relaxed);
    }
    // The value field carries the held level as a plain amplitude.
    mValue = mPeak.load(std::memory_order_relaxed);
}

float VuParam::getNormalised(int)
{
    if (!mDecay)
        return 0.0f;

    // The detector window follows Inertia; a changed one is taken by the
    // next measured block (and restarts the detector from silence there).
    const int32_t w = windowFromInertia();
    if (w != mWindow.load(std::memory_order_relaxed))
        mWantedWindow.store(w, std::memory_order_release);

    float peak = mPeak.load(std::memory_order_relaxed);
    const float v = levelToDb(peak);
    const float r = toNormalised(v);

    const bool holding = mHolding.load(std::memory_order_relaxed);
    const double holdSamples = static_cast<double>(mHold ? mHold->getValue(0) : 0.0f) *
                               static_cast<double>(mOwnerRate.load(std::memory_order_relaxed));
    if (!(holding && holdSamples > static_cast<double>(getSamplesSincePeak())))
    {
        const float d = peak - mCurrent.load(std::memory_order_relaxed);
        mHolding.store(false, std::memory_order_relaxed);
        mPeakMark.store(mMeasured.load(std::memory_order_relaxed), std::memory_order_relaxed);
        peak = peak - (1.0f - mDecay->getValue(0)) * d;
        mPeak.store(peak, std::memory_order_relaxed);
    }

    if (r > 1.0f)
        return 1.0f;
    if (r >= 0.0f)
        return r;
    return 0.0f; // below the range, and never NaN to a meter view
}

std::string VuParam::getDisplayText(bool precise)
{
    return valueToText(levelToDb(mPeak.load(std::memory_order_relaxed)), precise);
}

// ---------------------------------------------------------------- VuMeter

VuMeter::VuMeter(int typeId, std::string name, float sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
    mLevel = makeParam<VuParam>("Level", -144.0f, 60.0f, -144.0f, false);
    mDirection = makeParam<EnumParam>("Direction", kDirectionItems, 2, false);
    mDecay = makeParam<ADspParam>("Decay", 0.0f, 0.9f, 0.5f, false, false);
    mHold = makeParam<ADspParam>("Hold", 0.0f, 5.0f, 0.5f, false, false);
    mInertia = makeParam<ADspParam>("Inertia", 0.0f, 500.0f, 0.0f, false, false);

    mLevel->link(mDecay, mHold, mDirection, mInertia);
    mLevel->setRate(mSampleRate);
    mLevel->applyWindowNow();
    mLevel->setRange(-60.0f, 0.0f);
    getParamClock()->addObserver(this);
    reset();

    setHelpKey("VuMeter");
    mLevel->setHelpKey("VuMeterA");
    mDirection->setHelpKey("VuMeterB");
    mDecay->setHelpKey("VuMeterC");
    mHold->setHelpKey("VuMeterD");
    mInertia->setHelpKey("VuMeterE");
}

void VuMeter::paramClockTick(int frames)
{
    // A measurement updates the parameters for one sample after the probe
    // is prepared; any other block clears a preparation no measurement
    // followed.
    const bool probe = mProbing && frames == 1;
    mProbing = false;
    if (!probe)
        mLevel->measureBlock(frames);
}

void VuMeter::reset()
{
    // The hold time counts samples at the current rate.
    mLevel->setRate(mSampleRate);
    mLevel->restart(mDirection->getIndex() != 0);
}

void VuMeter::setSampleRate(unsigned rate)
{
    ADspModule::setSampleRate(rate);
    mLevel->releaseHold();
}

// ---------------------------------------------------------------- factory

void registerMeterModules()
{
    creators::joinFactory({
        {moduletype::kVuMeter, creators::ownerOnly<VuMeter, float>()},
    });
}
