// Parameter classes: how each shows its value as text and reads it back.
// Formatting and parsing never depend on the process locale (a host may
// have set one with a decimal comma).
#include "engine/Params.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

// "%.<decimals>f" in the C locale, except that a number shown as nothing but
// zeros carries no minus sign ("-0.00" is "0.00": a value typed as "-0.5"
// into a whole-number parameter is 0).
std::string fixed(double value, int decimals)
{
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc())
        return "0";
    std::string text(buf, res.ptr);
    if (!text.empty() && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos)
        text.erase(0, 1);
    return text;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

const char* skipBlanks(const char* p)
{
    while (isBlank(*p))
        ++p;
    return p;
}

// The unit's letters at p, in any case: where they end, or null.
const char* afterUnit(const char* p, const char* unit)
{
    for (; *unit; ++unit, ++p)
        if (std::tolower(static_cast<unsigned char>(*p)) != std::tolower(static_cast<unsigned char>(*unit)))
            return nullptr;
    return p;
}

// A decimal number at p as a person types it: an optional sign, digits with
// an optional point, an optional exponent. Spelled-out infinities and
// "nan" are no numbers to type. Null when none, else where it ends.
const char* readDecimal(const char* p, double& out)
{
    const char* digits = p;
    if (*digits == '+' || *digits == '-')
        ++digits;
    if (!(std::isdigit(static_cast<unsigned char>(*digits)) ||
          (*digits == '.' && std::isdigit(static_cast<unsigned char>(digits[1])))))
        return nullptr;
    // from_chars takes no leading "+".
    const char* first = *p == '+' ? p + 1 : p;
    const auto res = std::from_chars(first, first + std::strlen(first), out, std::chars_format::general);
    if (res.ec != std::errc() || !std::isfinite(out))
        return nullptr;
    return res.ptr;
}

} // namespace

std::string ADspParam::format(const char* fmt, double value)
{
    // The formats used here are "%.<n>f" followed by a fixed suffix.
    int decimals = 2;
    const char* rest = fmt;
    if (fmt[0] == '%' && fmt[1] == '.' && fmt[2] >= '0' && fmt[2] <= '9' && fmt[3] == 'f')
    {
        decimals = fmt[2] - '0';
        rest = fmt + 4;
    }
    std::string text = fixed(value, decimals);
    for (; *rest; ++rest)
    {
        if (rest[0] == '%' && rest[1] == '%')
            ++rest;
        text += *rest;
    }
    return text;
}

std::optional<double> ADspParam::readTypedNumber(const char* text, std::initializer_list<TypedUnit> units,
                                                 const char* hint, std::string* why)
{
    const std::string typed = text ? text : "";
    const char* p = skipBlanks(typed.c_str());
    double number = 0.0;
    const char* end = readDecimal(p, number);
    if (end)
    {
        const char* rest = skipBlanks(end);
        for (const TypedUnit& unit : units)
            if (const char* after = afterUnit(rest, unit.name))
            {
                number *= unit.scale;
                rest = skipBlanks(after);
                break;
            }
        if (!*rest)
            return number;
    }
    if (why)
    {
        if (!*p)
            *why = std::string("Nothing was typed. ") + hint;
        else if (end && *end == ',' && std::isdigit(static_cast<unsigned char>(end[1])))
            *why = "\"" + typed + "\" cannot be read: decimals follow a point, not a comma. " + hint;
        else
            *why = "\"" + typed + "\" cannot be read. " + hint;
    }
    return std::nullopt;
}

float ADspParam::toFloat(double x)
{
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(x, -kMax, kMax));
}

// ---------------------------------------------------------------- TimeParam: milliseconds

TimeParam::TimeParam(ADspModule* owner, std::string name, float min, float max, float value, bool hidden,
                     bool smoothable)
    : ADspParam(owner, std::move(name), min, max, value, hidden, smoothable)
{
    setHelpKey("TimeParam");
}

std::optional<float> TimeParam::readTyped(const char* text, std::string* why)
{
    const std::optional<double> x =
        readTypedNumber(text, {{"ms", 1.0}}, "Type a time in milliseconds (for example 250 or 250 ms).", why);
    if (!x)
        return std::nullopt;
    return toFloat(*x);
}

std::string TimeParam::valueToText(float x, bool)
{
    if (x < 10.0f)
        return format("%.2f ms", x);
    if (x < 100.0f)
        return format("%.1f ms", x);
    return format("%.0f ms", x);
}

// ---------------------------------------------------------------- IntegerParam: whole numbers

IntegerParam::IntegerParam(ADspModule* owner, std::string name, float min, float max, float value,
                           bool hidden, bool smoothable)
    : ADspParam(owner, std::move(name), min, max, value, hidden, smoothable)
{
    setHelpKey("IntegerParam");
}

void IntegerParam::setValue(float x)
{
    ADspParam::setValue(x);
    mValue = std::trunc(mValue);
    notify(EventValueChanged);
}

void IntegerParam::storeValue(float x)
{
    // The target too is a whole number: a glide (smoothing on while the
    // effect runs) lands on the same value a stopped effect stores.
    ADspParam::storeValue(std::trunc(x));
    mValue = std::trunc(mValue);
}

std::optional<float> IntegerParam::readTyped(const char* text, std::string* why)
{
    const std::optional<double> x = readTypedNumber(text, {}, "Type a whole number (for example 4).", why);
    if (!x)
        return std::nullopt;
    // Truncated as a stored, set or knob value is (IntegerParam::storeValue).
    return toFloat(std::trunc(*x));
}

std::string IntegerParam::valueToText(float x, bool)
{
    return format("%.0f", x);
}

// ---------------------------------------------------------------- PercentParam: share of the range

PercentParam::PercentParam(ADspModule* owner, std::string name, float min, float max, float value,
                           bool hidden, bool smoothable)
    : ADspParam(owner, std::move(name), min, max, value, hidden, smoothable)
{
    setHelpKey("PercentParam");
}

std::optional<float> PercentParam::readTyped(const char* text, std::string* why)
{
    return readTypedIn(text, mMin, mMax, why);
}

std::string PercentParam::valueToText(float x, bool)
{
    return valueToTextIn(x, mMin, mMax);
}

std::optional<float> PercentParam::readTypedIn(const char* text, float min, float max, std::string* why)
{
    const std::optional<double> p =
        readTypedNumber(text, {{"%", 1.0}}, "Type a percentage (for example 50 or 50 %).", why);
    if (!p)
        return std::nullopt;
    return toFloat(double(min) + (double(max) - double(min)) * (*p * 0.01));
}

std::string PercentParam::valueToTextIn(float x, float min, float max)
{
    const float range = max - min;
    const float percent = range == 0.0f ? 0.0f : (x - min) * 100.0f / range;
    return format("%.1f %%", percent);
}

// ---------------------------------------------------------------- FreqParam: Hz and kHz

FreqParam::FreqParam(ADspModule* owner, std::string name, float min, float max, float value, bool hidden,
                     bool smoothable)
    : ADspParam(owner, std::move(name), min, max, value, hidden, smoothable)
{
    setHelpKey("FreqParam");
}

std::optional<float> FreqParam::readTyped(const char* text, std::string* why)
{
    // What the parameter shows reads back ("1.50 kHz" is 1500 Hz), and the
    // shorthand everyone types for kilohertz: "10k".
    const std::optional<double> x = readTypedNumber(text, {{"kHz", 1000.0}, {"Hz", 1.0}, {"k", 1000.0}},
                                                    "Type a frequency in hertz, or in kilohertz with k or "
                                                    "kHz (for example 440, 440 Hz, 2.5k or 2.5 kHz).",
                                                    why);
    if (!x)
        return std::nullopt;
    return toFloat(*x);
}

std::string FreqParam::valueToText(float x, bool precise)
{
    if (x < 10.0f || precise)
        return format("%.2f Hz", x);
    if (x < 100.0f)
        return format("%.1f Hz", x);
    if (x < 1000.0f)
        return format("%.0f Hz", x);
    if (x < 10000.0f)
        return format("%.2f kHz", x / 1000.0f);
    return format("%.1f kHz", x / 1000.0f);
}

// ---------------------------------------------------------------- VolParam: decibels

VolParam::VolParam(ADspModule* owner, std::string name, float min, float max, float value, bool hidden,
                   bool smoothable)
    : ADspParam(owner, std::move(name), min, max, value, hidden, smoothable)
{
    setHelpKey("VolParam");
}

std::optional<float> VolParam::readTyped(const char* text, std::string* why)
{
    const std::optional<double> x =
        readTypedNumber(text, {{"dB", 1.0}}, "Type a level in decibels (for example -6 or -6 dB).", why);
    if (!x)
        return std::nullopt;
    return toFloat(*x);
}

std::string VolParam::valueToText(float x, bool)
{
    if (x < -30.0f || x > 30.0f)
        return format("%.0f", x);
    if (x < -10.0f || x > 10.0f)
        return format("%.1f", x);
    return format("%.2f", x);
}

// ---------------------------------------------------------------- RatioParam: "4.0:1"

RatioParam::RatioParam(ADspModule* owner, std::string name, float min, float max, float value, bool hidden,
                       bool smoothable)
    : ADspParam(owner, std::move(name), min, max, value, hidden, smoothable)
{
}

std::optional<float> RatioParam::readTyped(const char* text, std::string* why)
{
    // "4", or "4:1" as the parameter shows it. A ratio below 1:1 reads as
    // what it is, so that a range check refuses it rather than a silent 1:1.
    const std::optional<double> r =
        readTypedNumber(text, {{":1", 1.0}}, "Type a ratio (for example 4 or 4:1).", why);
    if (!r)
        return std::nullopt;
    return toFloat(1.0 / *r);
}

std::string RatioParam::valueToText(float x, bool)
{
    return format("%.1f:1", 1.0f / x);
}

// ---------------------------------------------------------------- FilenameParam: a sample's file

FilenameParam::FilenameParam(ADspModule* owner, std::string name, bool hidden)
    : ADspParam(owner, std::move(name), 0.0f, 0.0f, 0.0f, hidden, false)
{
    setHelpKey("FilenameParam");
}

void FilenameParam::setFileName(const std::string& fileName)
{
    mFileName = fileName;
    changed();
    notify(EventValueChanged);
}

std::optional<float> FilenameParam::readTyped(const char*, std::string*)
{
    return getTargetValue();
}

std::string FilenameParam::valueToText(float, bool)
{
    // No file yet: nothing to show, and the parameter keeps its name.
    if (mFileName.empty())
        return {};
    // The name as a 260-character path buffer holds it, without its
    // extension (a name too short to have one stays whole), after the last
    // folder separator.
    std::string base = mFileName.substr(0, 259);
    if (base.size() >= 4)
        base.resize(base.size() - 4);
    const size_t slash = base.find_last_of("/\\");
    if (slash != std::string::npos)
        base = base.substr(slash + 1);
    setName(base);
    return base;
}

// ---------------------------------------------------------------- EnumParam: a list of choices

EnumParam::EnumParam(ADspModule* owner, std::string name, const char* const* items, int count, bool hidden)
    : ADspParam(owner, std::move(name), 0.0f, 1.0f, 0.0f, hidden, false)
{
    for (int i = 0; items && i < count; ++i)
        mItems.emplace_back(items[i] ? items[i] : "");
    setHelpKey("EnumParam");
}

std::string EnumParam::getItem(int i) const
{
    return i >= 0 && i < getCount() ? mItems[static_cast<size_t>(i)] : std::string();
}

float EnumParam::indexToValue(int i) const
{
    const int n = getCount();
    if (n == 0)
        return 0.0f;
    i = std::clamp(i, 0, n - 1);
    return (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
}

std::optional<float> EnumParam::readTyped(const char* text, std::string* why)
{
    const std::string typed = text ? text : "";
    // A choice's text as it is first, then without the blanks typed around it.
    const char* first = skipBlanks(typed.c_str());
    std::string trimmed = first;
    while (!trimmed.empty() && isBlank(trimmed.back()))
        trimmed.pop_back();
    const std::string* const tries[] = {&typed, &trimmed};
    for (const std::string* wanted : tries)
        for (int i = 0; i < getCount(); ++i)
            if (mItems[static_cast<size_t>(i)] == *wanted)
                return indexToValue(i);
    if (why)
    {
        std::string choices;
        for (const std::string& item : mItems)
            choices += (choices.empty() ? "" : ", ") + item;
        *why = trimmed.empty() ? std::string("Nothing was typed.")
                               : "\"" + typed + "\" is not one of the choices.";
        *why += choices.empty() ? " This parameter has no choices." : " Type one of " + choices + ".";
    }
    return std::nullopt;
}

std::string EnumParam::valueToText(float x, bool)
{
    return getItem(indexOf(x));
}
