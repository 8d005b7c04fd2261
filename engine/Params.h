// Parameters: named, ranged module values that the user edits, presets
// recall, MIDI controllers drive and mono outputs modulate.
//
// A parameter is itself a mono input (an output wired to it replaces its
// value sample by sample) and glides toward new values on the parameter
// clock when its smoothing is on. Subclasses differ only in how values are
// shown and parsed. All number formatting is locale-independent.
//
// Threads: edits come from the GUI (and, in the plug-in, the host's MIDI
// thread); smoothing, modulation and reads run on the audio thread. Fields
// are single words written whole; the per-block buffers are fixed arrays,
// so neither smoothing nor modulation allocates.
#pragma once

#include "engine/ParamClock.h"
#include "engine/Pins.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

class CompoundModule;
class EffectContext;

// Taper: how a MIDI controller (and a panel knob) maps onto the range.
enum ParamTaper : int
{
    TaperLinear = 0,
    TaperLogarithmic = 1,
    TaperInverseLogarithmic = 2,
};

class ADspParam : public InputPinM, public ParamClockSmoothable
{
  public:
    static constexpr int kBlock = 32;

    // A parameter with range min..max (also the outer limit for later
    // narrowing) and value as its value and default. A smoothable parameter
    // joins the root effect's parameter clock, so the owner must already
    // have its parent effect.
    ADspParam(ADspModule* owner, std::string name, float min, float max, float value, bool hidden = false,
              bool smoothable = true);
    // Leaves the parameter clock and the effect's learned-controller list,
    // cancels a MIDI learn armed on it, sends EventDestroyed.
    ~ADspParam() override;

    // Modulation input.
    void connect(OutputPinM* source) override;
    void disconnect() override;
    // The tap routine: copies a block into the modulation buffer, sends
    // EventValueChanged, answers -1 (parameters never answer a probe).
    int receiveModulation(const float* samples, int frames, int latency);
    bool isModulated() const { return mModulated; }

    // Clamps, then stores (or, smoothing while the effect runs, glides);
    // always sends EventValueChanged.
    virtual void setValue(float value);
    // What setValue does, without the notification: for a thread that must
    // never wait (a host's parameter call may come from its audio or
    // automation thread while the GUI attaches and detaches observers).
    // Views learn of the new value through the change count. Never locks,
    // never allocates.
    virtual void storeValue(float value);
    virtual std::string getDisplayText(bool precise = false);
    // Reads text the user typed as a value of this parameter: a number
    // (with a decimal point, whatever the locale), then at most the class's
    // own unit, and nothing else. A text with anything left unread, or with
    // no number, is refused: nullopt, and why (when asked) says why in words
    // the user can act on. A refused text is never read in part.
    virtual std::optional<float> readTyped(const char* text, std::string* why = nullptr);
    // What typed text reads as; a refused text gives the value held.
    float textToValue(const char* text);
    // Typed text for a value between lo and hi (in either order): read as
    // readTyped reads it, and refused as well when the value lies outside
    // them, with why naming them as the parameter shows them. The limits
    // are named rounded: a value that shows as one of them, or lies between
    // one of them and what its shown text reads as, is that one, so a limit
    // typed back as the message names it is taken. Nothing else typed is
    // ever clamped into them.
    std::optional<float> readTypedWithin(const char* text, float lo, float hi, std::string* why = nullptr)
    {
        return readTypedChecked(text, mMin, mMax, lo, hi, why);
    }
    // Typed text for the value: within the range.
    std::optional<float> readTypedValue(const char* text, std::string* why = nullptr)
    {
        return readTypedWithin(text, mMin, mMax, why);
    }
    // Typed text for an end of the range: within the limits given at construction.
    std::optional<float> readTypedBound(const char* text, std::string* why = nullptr)
    {
        return readTypedWithin(text, mMinLimit, mMaxLimit, why);
    }
    // Typed text for the value the parameter is to take together with the
    // range min..max (in either order): read as the parameter reads it once
    // it has that range (a percentage is a share of that range) and refused
    // outside it, with why naming its ends as the parameter will show them.
    std::optional<float> readTypedValueFor(const char* text, float min, float max, std::string* why = nullptr)
    {
        return readTypedChecked(text, min, max, min, max, why);
    }
    virtual std::string valueToText(float value, bool precise = false);
    // (getValue(i) - min) / (max - min); 0 for a zero-width range.
    virtual float getNormalised(int sample);

    // How a front panel shows the parameter: a meter's level is polled by a
    // timer, rising with the level or (Direction "Down") falling, instead of
    // following value notifications.
    enum class MeterTrait
    {
        None,
        Rising,
        Falling
    };
    virtual MeterTrait meterTrait() const { return MeterTrait::None; }

    // The value seen by sample i of the current block: modulation, else the
    // glide, else the static value, clamped. Audio thread; inline, as every
    // module reads its parameters once or more per block.
    float getValue(int sample) const
    {
        const auto i = static_cast<size_t>(sample < 0 ? 0 : (sample > kBlock - 1 ? kBlock - 1 : sample));
        float v;
        if (mModulated)
            v = mModulation[i];
        else if (mSmoothing && !mRampDone && rootRunning())
            v = mRamp[i];
        else
            v = mValue;
        return clamp(v);
    }
    // What files and presets store: the glide target, else the value.
    float getTargetValue() const { return mSmoothing ? mTarget : mValue; }
    float getNormalisedValue() const { return toNormalised(getTargetValue()); }
    float toNormalised(float x) const;
    void setNormalised(float v) { setValue(fromNormalised(v)); }
    // min + (max - min) x v, clamped to the range (never overflowing).
    float fromNormalised(float v) const;
    float getDefaultValue() const { return mDefault; }

    float getMin() const { return mMin; }
    float getMax() const { return mMax; }
    float getMinLimit() const { return mMinLimit; }
    float getMaxLimit() const { return mMaxLimit; }
    void setMin(float x); // kept within the construction limits; re-clamps the value
    void setMax(float x);
    void setRange(float min, float max) { setMin(min), setMax(max); }
    void setExtraValue(float v) { mExtraValue = v; }
    float getExtraValue() const { return mExtraValue; }

    std::string formatValue(bool precise = false) { return valueToText(mValue, precise); }
    std::string formatMin(bool precise = false) { return valueToText(mMin, precise); }
    std::string formatMax(bool precise = false) { return valueToText(mMax, precise); }
    // Sets the value typed (readTypedValue); a refused text changes nothing
    // and answers false.
    bool setValueFromText(const char* text, std::string* why = nullptr);
    bool setValueFromText(const std::string& text, std::string* why = nullptr)
    {
        return setValueFromText(text.c_str(), why);
    }

    bool isChaosEnabled() const { return mChaos; }
    void setChaosEnabled(bool on) { mChaos = on; }
    bool isSmoothable() const { return mSmoothable; }
    bool isSmoothing() const { return mSmoothing; }
    void setSmoothing(bool on); // switched off mid-glide, lands on the target
    // A glide under way lands on its target (the effect is reset: no sound
    // runs on that it could smooth, and processing starts from the value set).
    void landGlide();
    // The effect is reset: a wired parameter's buffer holds what a new wire
    // gives it (its value) until the next block arrives, not a block from
    // before the reset, nor the sample a latency measurement made.
    virtual void restartModulation();
    float getSmoothingRate() const { return mRate; }
    void setSmoothingRate(float rate); // kept within 0.001 .. 1.0
    int getTaper() const { return mTaper; }
    void setTaper(int taper) { mTaper = taper; } // no check, no event
    bool isRampDone() const { return mRampDone; }
    // Smoothing is on and a glide is under way: smooth() has work to do.
    bool isGliding() const { return mSmoothing && !mRampDone; }
    const std::array<float, kBlock>& getRamp() const { return mRamp; }
    const std::array<float, kBlock>& getModulationBuffer() const { return mModulation; }

    // MIDI learn: the controller number, -1 for none.
    int getMidiController() const { return mMidiController; }
    // Stores cc and moves the parameter to the end of the root's learned list.
    void setMidiController(int cc);
    // Leaves the learned list and stores -1.
    void forgetMidiController();
    // A control change: when it is this parameter's controller, sets the
    // value through the taper and answers true.
    bool midiControlChange(int controller, int value);

    // One smoothing step over a block of frames (parameter clock).
    void smooth(int frames) override;

    // The modulation tap record an output keeps for this parameter.
    const PinConnection& getTap() const { return mTap; }
    // The effect at the top (null for a module without an effect).
    CompoundModule* getRootEffect() const;

    // A unit typed after a number (matched in any case) and what it multiplies by.
    struct TypedUnit
    {
        const char* name;
        double scale;
    };
    // The typed reading every numeric class shares, and the workbench's
    // other typed numbers: a number, blanks, at most one of units (the
    // first that matches), blanks. Refused text: nullopt, and why built
    // from hint ("Type a time in milliseconds ...").
    static std::optional<double> readTypedNumber(const char* text, std::initializer_list<TypedUnit> units,
                                                 const char* hint, std::string* why);

  protected:
    // What getValue answers may have changed: counted for views, and the
    // owner's next update due.
    void changed();
    // Only the owner's next update due (a range or a modulation source).
    void tellOwner();
    // Into the range, in either order; a value that is no number takes the
    // minimum, so nothing downstream ever computes with NaN.
    float clamp(float x) const
    {
        if (std::isnan(x))
            return mMin;
        if (mMin < mMax)
        {
            if (x > mMax)
                x = mMax;
            if (x < mMin)
                x = mMin;
        }
        else
        {
            if (x > mMin)
                x = mMin;
            if (x < mMax)
                x = mMax;
        }
        return x;
    }
    // Into the construction limits; NaN gives fallback.
    float withinLimits(float x, float fallback) const;
    // Shared number formatting ("%.2f" and friends, C locale).
    static std::string format(const char* fmt, double value);
    // A typed number as a float: beyond the float range it saturates.
    static float toFloat(double x);
    // What typed text reads as, and how a value shows, with the range
    // min..max. Only a class that shows its value as a share of the range
    // reads and shows differently from readTyped and valueToText.
    virtual std::optional<float> readTypedIn(const char* text, float min, float max, std::string* why);
    virtual std::string valueToTextIn(float value, float min, float max);

    float mValue;
    float mTarget;
    float mDefault;
    float mMin, mMax;
    float mMinLimit, mMaxLimit;
    float mExtraValue = 0.0f;
    float mRate = 1.0f;
    float mThreshold;
    int mTaper = TaperLinear;
    signed char mMidiController = -1;
    bool mModulated = false;
    bool mChaos = true;
    bool mSmoothable;
    bool mSmoothing = false;
    bool mRampDone = true;
    std::array<float, kBlock> mModulation;
    std::array<float, kBlock> mRamp;
    PinConnection mTap;
    // The root effect, as far as a parameter needs it.
    EffectContext* mContext;
    ParamClock* mClock;

  private:
    // Typed text read with the range min..max and refused outside lo..hi.
    std::optional<float> readTypedChecked(const char* text, float min, float max, float lo, float hi,
                                          std::string* why);
    // The root effect runs (a glide is heard only then).
    bool rootRunning() const;
    void updateThreshold();
    bool effectRunningUnbypassed() const;
};

// Milliseconds: "%.2f ms" below 10, "%.1f ms" below 100, else "%.0f ms".
class TimeParam : public ADspParam
{
  public:
    TimeParam(ADspModule* owner, std::string name, float min, float max, float value, bool hidden = false,
              bool smoothable = true);
    std::optional<float> readTyped(const char* text, std::string* why = nullptr) override;
    std::string valueToText(float value, bool precise = false) override;
};

// Whole numbers: typed, stored and set values alike are truncated toward zero.
class IntegerParam : public ADspParam
{
  public:
    IntegerParam(ADspModule* owner, std::string name, float min, float max, float value, bool hidden = false,
                 bool smoothable = true);
    void setValue(float value) override;
    void storeValue(float value) override;
    std::optional<float> readTyped(const char* text, std::string* why = nullptr) override;
    std::string valueToText(float value, bool precise = false) override;
};

// Shown as the percentage of the range.
class PercentParam : public ADspParam
{
  public:
    PercentParam(ADspModule* owner, std::string name, float min, float max, float value, bool hidden = false,
                 bool smoothable = true);
    std::optional<float> readTyped(const char* text, std::string* why = nullptr) override;
    std::string valueToText(float value, bool precise = false) override;

  protected:
    std::optional<float> readTypedIn(const char* text, float min, float max, std::string* why) override;
    std::string valueToTextIn(float value, float min, float max) override;
};

// Hertz and kilohertz; a number followed by "kHz" or a lone "k" (any case)
// reads as thousands of hertz, by "Hz" or nothing as hertz.
class FreqParam : public ADspParam
{
  public:
    FreqParam(ADspModule* owner, std::string name, float min, float max, float value, bool hidden = false,
              bool smoothable = true);
    std::optional<float> readTyped(const char* text, std::string* why = nullptr) override;
    std::string valueToText(float value, bool precise = false) override;
};

// Decibels (no unit shown; "dB" may be typed).
class VolParam : public ADspParam
{
  public:
    VolParam(ADspModule* owner, std::string name, float min, float max, float value, bool hidden = false,
             bool smoothable = true);
    std::optional<float> readTyped(const char* text, std::string* why = nullptr) override;
    std::string valueToText(float value, bool precise = false) override;
};

// A ratio x stored as its inverse: shown "%.1f:1" of 1 / x.
class RatioParam : public ADspParam
{
  public:
    RatioParam(ADspModule* owner, std::string name, float min, float max, float value, bool hidden = false,
               bool smoothable = true);
    std::optional<float> readTyped(const char* text, std::string* why = nullptr) override;
    std::string valueToText(float value, bool precise = false) override;
};

// A file name (the sample player's sample). Shows the file's base name and
// takes it as the parameter's name.
class FilenameParam : public ADspParam
{
  public:
    FilenameParam(ADspModule* owner, std::string name, bool hidden = false);
    const std::string& getFileName() const { return mFileName; }
    // Stores the name and notifies like a value change.
    void setFileName(const std::string& fileName);
    // No number to type: any text leaves the (empty) value as it is.
    std::optional<float> readTyped(const char* text, std::string* why = nullptr) override;
    std::string valueToText(float value, bool precise = false) override;

  private:
    std::string mFileName;
};

// A choice among texts; choice i of n is the value (i + 0.5) / n.
class EnumParam : public ADspParam
{
  public:
    EnumParam(ADspModule* owner, std::string name, const char* const* items, int count, bool hidden = false);

    const std::vector<std::string>& getItems() const { return mItems; }
    void setItems(std::vector<std::string> items) { mItems = std::move(items); }
    int getCount() const { return static_cast<int>(mItems.size()); }
    std::string getItem(int i) const; // "" outside the list
    // -1 without choices. Inline: modules read their choices every block.
    int getIndex() const { return indexOf(getValue(0)); }
    float indexToValue(int i) const; // 0 without choices
    void setIndex(int i) { setValue(indexToValue(i)); }

    // A choice's own text (blanks around it are no part of it); any other
    // text is refused.
    std::optional<float> readTyped(const char* text, std::string* why = nullptr) override;
    std::string valueToText(float value, bool precise = false) override;

  private:
    int indexOf(float x) const
    {
        const int n = getCount();
        if (n == 0)
            return -1;
        if (x >= 1.0f)
            return n - 1;
        if (!(x > 0.0f))
            return 0;
        return std::min(static_cast<int>(x * static_cast<float>(n)), n - 1);
    }
    std::vector<std::string> mItems;
};
