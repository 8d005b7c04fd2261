// Parameters: values, ranges, smoothing, modulation and MIDI control.
#include "engine/Params.h"

#include "engine/DspModule.h"
#include "engine/EditLock.h"
#include "engine/EffectContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

ADspParam::ADspParam(ADspModule* owner, std::string name, float min, float max, float value, bool hidden,
                     bool smoothable)
    : InputPinM(owner, std::move(name), MonoRoutine{}, hidden), mValue(value), mTarget(value),
      mDefault(value), mMin(min), mMax(max), mMinLimit(min), mMaxLimit(max),
      mSmoothable(smoothable), mTap{MonoRoutine::bind<&ADspParam::receiveModulation>(this), this},
      mContext(owner ? owner->getContext() : nullptr), mClock(owner ? owner->getParamClock() : nullptr)
{
    mIsParam = true;
    mModulation.fill(1.0f);
    mRamp.fill(1.0f);
    updateThreshold();
    setHelpKey("nohelp");
    if (mSmoothable && mClock)
        mClock->addSmoothable(this);
}

ADspParam::~ADspParam()
{
    if (mSmoothable && mClock)
    {
        if (mSmoothing)
            mClock->smoothingSwitched(false);
        mClock->removeSmoothable(this);
    }
    // No learned-controller entry or armed learn may outlive the parameter.
    if (mContext)
        mContext->forgetParam(this);
    notify(EventDestroyed);
}

void ADspParam::updateThreshold()
{
    mThreshold = std::fabs(mMax - mMin) * 0.001f;
}

CompoundModule* ADspParam::getRootEffect() const
{
    return getOwner() ? getOwner()->getRoot() : nullptr;
}

bool ADspParam::rootRunning() const
{
    return mContext && mContext->isRunning();
}

float ADspParam::withinLimits(float x, float fallback) const
{
    if (std::isnan(x))
        return fallback;
    return mMinLimit < mMaxLimit ? std::clamp(x, mMinLimit, mMaxLimit) : std::clamp(x, mMaxLimit, mMinLimit);
}

float ADspParam::fromNormalised(float v) const
{
    // In double: the widest ranges (the whole float range) overflow in float.
    const double x = mMin + (static_cast<double>(mMax) - mMin) * v;
    return clamp(static_cast<float>(std::clamp(x, -static_cast<double>(std::numeric_limits<float>::max()),
                                               static_cast<double>(std::numeric_limits<float>::max()))));
}

bool ADspParam::effectRunningUnbypassed() const
{
    return mContext && mContext->isRunning() && !mContext->isBypassed();
}

void ADspParam::tellOwner()
{
    if (ADspModule* owner = getOwner())
        owner->paramChanged();
}

void ADspParam::changed()
{
    markChanged();
    tellOwner();
}

void ADspParam::setValue(float x)
{
    storeValue(x);
    notify(EventValueChanged);
}

void ADspParam::storeValue(float x)
{
    x = clamp(x);
    if (mSmoothing)
    {
        if (x != mTarget)
        {
            mTarget = x;
            if (mThreshold > std::fabs(x - mValue))
                mValue = x;
            else if (effectRunningUnbypassed())
                mRampDone = false;
            else
                mValue = x;
            changed();
        }
        return;
    }
    // Keep the target with the value, so that switching smoothing on later
    // neither saves nor glides to a stale target.
    mTarget = x;
    if (x != mValue)
    {
        mValue = x;
        changed();
    }
}

float ADspParam::toNormalised(float x) const
{
    const double range = static_cast<double>(mMax) - mMin;
    return range == 0.0 ? 0.0f : static_cast<float>((x - static_cast<double>(mMin)) / range);
}

float ADspParam::getNormalised(int sample)
{
    return toNormalised(getValue(sample));
}

void ADspParam::setMin(float x)
{
    // The range narrows inside the class's own limits, never past them on
    // either side (a minimum above the maximum limit would turn the range
    // into values the module was never built for).
    mMin = withinLimits(x, mMinLimit);
    setValue(getTargetValue());
    updateThreshold();
    tellOwner(); // a modulated value is clamped to the new range
}

void ADspParam::setMax(float x)
{
    mMax = withinLimits(x, mMaxLimit);
    setValue(getTargetValue());
    updateThreshold();
    tellOwner();
}

void ADspParam::setSmoothingRate(float rate)
{
    if (std::isnan(rate) || rate > 1.0f)
        rate = 1.0f;
    else if (rate < 0.001f)
        rate = 0.001f;
    mRate = rate;
}

void ADspParam::landGlide()
{
    if (mSmoothing && !mRampDone)
    {
        mValue = mTarget;
        mRampDone = true;
        changed();
    }
}

void ADspParam::restartModulation()
{
    if (mModulated)
        mModulation.fill(mValue);
}

void ADspParam::setSmoothing(bool on)
{
    // Switched off mid-glide, the parameter lands on its target rather than
    // staying at a value nobody chose.
    if (!on && mSmoothing && !mRampDone)
    {
        mValue = mTarget;
        mRampDone = true;
        changed();
    }
    if (on != mSmoothing && mSmoothable && mClock)
    {
        // Switched on: on before it is counted, so that a tick that sees the
        // count sees the parameter's switch too.
        if (on)
            mSmoothing = true;
        mClock->smoothingSwitched(on);
    }
    mSmoothing = on;
}

void ADspParam::smooth(int frames)
{
    if (mRampDone || !mSmoothing || frames <= 0)
        return;
    frames = std::min(frames, kBlock);
    const float d = mTarget - mValue;
    if (mThreshold > std::fabs(d))
    {
        mRampDone = true;
        mValue = mTarget;
        changed();
        return;
    }
    const float step = d * mRate / static_cast<float>(frames);
    float ramp = mValue;
    for (int i = 0; i < frames; ++i)
    {
        ramp += step;
        mRamp[static_cast<size_t>(i)] = ramp;
    }
    mValue = ramp;
    notify(EventValueChanged);
    changed();
}

void ADspParam::connect(OutputPinM* source)
{
    EditLock::Guard guard(getOwner() ? getOwner()->getEditLock() : nullptr);
    if (mSource)
        disconnect();
    if (!source)
        return;
    mSource = source;
    mModulation.fill(mValue);
    mModulated = true;
    changed(); // the row shows the wire and the modulated value
}

void ADspParam::disconnect()
{
    EditLock::Guard guard(getOwner() ? getOwner()->getEditLock() : nullptr);
    if (mSource)
    {
        mSource->removeInput(this);
        mSource = nullptr;
    }
    mModulation.fill(1.0f);
    mModulated = false;
    changed();
}

int ADspParam::receiveModulation(const float* samples, int frames, int)
{
    frames = std::clamp(frames, 0, kBlock);
    // A whole block as a copy of a size known here (a few vector moves
    // instead of a library call).
    if (samples && frames == kBlock)
        std::memcpy(mModulation.data(), samples, sizeof mModulation);
    else if (samples)
        std::copy(samples, samples + frames, mModulation.begin());
    notify(EventValueChanged);
    changed();
    return -1;
}

std::string ADspParam::getDisplayText(bool precise)
{
    return valueToText(getValue(0), precise);
}

std::optional<float> ADspParam::readTyped(const char* text, std::string* why)
{
    const std::optional<double> x = readTypedNumber(text, {}, "Type a number (for example 0.5 or -12).", why);
    if (!x)
        return std::nullopt;
    return toFloat(*x);
}

float ADspParam::textToValue(const char* text)
{
    return readTyped(text).value_or(getTargetValue());
}

std::optional<float> ADspParam::readTypedIn(const char* text, float, float, std::string* why)
{
    return readTyped(text, why);
}

std::string ADspParam::valueToTextIn(float value, float, float)
{
    return valueToText(value);
}

std::optional<float> ADspParam::readTypedChecked(const char* text, float min, float max, float lo, float hi,
                                                 std::string* why)
{
    const std::optional<float> x = readTypedIn(text, min, max, why);
    if (!x)
        return std::nullopt;
    const float low = std::min(lo, hi);
    const float high = std::max(lo, hi);
    if (*x >= low && *x <= high)
        return x;
    // The limits are named as the parameter shows them, rounded: what the
    // message names, typed back, is taken as the limit it names, whether
    // the rounding moved the shown number outward ("100.0 Hz" for 99.96 Hz)
    // or the value typed shows as the limit does.
    const float nearest = *x < low ? low : high;
    const std::string named = valueToTextIn(nearest, min, max);
    if (valueToTextIn(*x, min, max) == named)
        return nearest;
    if (const std::optional<float> shown = readTypedIn(named.c_str(), min, max, nullptr))
        if (*x >= std::min(nearest, *shown) && *x <= std::max(nearest, *shown))
            return nearest;
    if (why)
        *why = "\"" + std::string(text ? text : "") + "\" is out of range. Type a value from " +
               valueToTextIn(low, min, max) + " to " + valueToTextIn(high, min, max) + ".";
    return std::nullopt;
}

bool ADspParam::setValueFromText(const char* text, std::string* why)
{
    const std::optional<float> x = readTypedValue(text, why);
    if (!x)
        return false;
    setValue(*x);
    return true;
}

std::string ADspParam::valueToText(float value, bool)
{
    return format("%.2f", value);
}

void ADspParam::setMidiController(int cc)
{
    EditLock::Guard guard(mContext ? mContext->getEditLock() : nullptr);
    if (mContext)
        mContext->removeLearnedParam(this);
    // Only 0..127 name a controller; anything else means none.
    mMidiController = static_cast<signed char>(cc >= 0 && cc <= 127 ? cc : -1);
    if (mContext && mMidiController >= 0)
        mContext->addLearnedParam(this);
}

void ADspParam::forgetMidiController()
{
    EditLock::Guard guard(mContext ? mContext->getEditLock() : nullptr);
    if (mContext)
        mContext->removeLearnedParam(this);
    mMidiController = -1;
}

bool ADspParam::midiControlChange(int controller, int value)
{
    if (static_cast<signed char>(controller) != mMidiController)
        return false;
    const float d = static_cast<float>(value & 0x7F) / 127.0f;
    float t = d;
    if (mTaper == TaperLogarithmic)
        t = d * d * d;
    else if (mTaper == TaperInverseLogarithmic)
        t = d > 0.0f ? static_cast<float>(std::pow(10.0, std::log10(static_cast<double>(d)) / 3.0)) : 0.0f;
    setValue(fromNormalised(t));
    return true;
}
