// Parameter classes: how each shows its value as text and reads it back.
// Formatting and parsing never depend on the process locale (a host may
// have set one with a decimal comma).
#include "engine/Params.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace
{

// "%.<decimals>f" in the C locale.
std::string fixed(double value, int decimals)
{
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc())
        return "0";
    return std::string(buf, res.ptr);
}

// A leading number as "%f" reads it (out of range: the infinity or zero it
// tends to), and where it ends: at text when it holds none (the number is 0).
template <class T> T readNumber(const char* text, const char** end)
{
    *end = text;
    if (!text)
        return T(0);
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    if (*p == '+' && p[1] != '-')
        ++p;
    T value = T(0);
    const char* last = p + std::strlen(p);
    auto res = std::from_chars(p, last, value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range)
    {
        double d = 0.0;
        res = std::from_chars(p, last, d, std::chars_format::general);
        *end = res.ptr;
        return static_cast<T>(d);
    }
    if (res.ec != std::errc())
        return T(0);
    *end = res.ptr;
    return value;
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

float ADspParam::parseNumber(const char* text)
{
    const char* end = nullptr;
    return readNumber<float>(text, &end);
}

// ---------------------------------------------------------------- TimeParam: milliseconds

TimeParam::TimeParam(ADspModule* owner, std::string name, float min, float max, float value, bool hidden,
                     bool smoothable)
    : ADspParam(owner, std::move(name), min, max, value, hidden, smoothable)
{
    setHelpKey("TimeParam");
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

float IntegerParam::textToValue(const char* text)
{
    return std::floor(parseNumber(text));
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

float PercentParam::textToValue(const char* text)
{
    const float p = parseNumber(text);
    return mMin + (mMax - mMin) * (p * 0.01f);
}

std::string PercentParam::valueToText(float x, bool)
{
    const float range = mMax - mMin;
    const float percent = range == 0.0f ? 0.0f : (x - mMin) * 100.0f / range;
    return format("%.1f %%", percent);
}

// ---------------------------------------------------------------- FreqParam: Hz and kHz

FreqParam::FreqParam(ADspModule* owner, std::string name, float min, float max, float value, bool hidden,
                     bool smoothable)
    : ADspParam(owner, std::move(name), min, max, value, hidden, smoothable)
{
    setHelpKey("FreqParam");
}

float FreqParam::textToValue(const char* text)
{
    // What the parameter shows reads back: "1.50 kHz" is 1500 Hz. "Hz" and
    // a plain number are hertz.
    if (!text)
        return 0.0f;
    const char* end = nullptr;
    const double number = readNumber<double>(text, &end);
    const char* unit = end;
    while (*unit == ' ' || *unit == '\t')
        ++unit;
    const bool kilo = std::tolower(static_cast<unsigned char>(unit[0])) == 'k' &&
                      std::tolower(static_cast<unsigned char>(unit[1])) == 'h' &&
                      std::tolower(static_cast<unsigned char>(unit[2])) == 'z';
    return kilo ? static_cast<float>(number * 1000.0) : parseNumber(text);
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

float RatioParam::textToValue(const char* text)
{
    const float r = parseNumber(text);
    return r < 1.0f ? 1.0f : 1.0f / r;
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

float EnumParam::textToValue(const char* text)
{
    for (int i = 0; text && i < getCount(); ++i)
        if (mItems[static_cast<size_t>(i)] == text)
            return indexToValue(i);
    return indexToValue(0);
}

std::string EnumParam::valueToText(float x, bool)
{
    return getItem(indexOf(x));
}
