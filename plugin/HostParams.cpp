#include "plugin/HostParams.h"

#include "engine/CompoundModule.h"
#include "plugin/MyPlug.h"

#include <charconv>
#include <cmath>

Param::Param(float min_, float max_, float value_, std::string name_, std::string label_)
    : min(min_), max(max_), value(value_), name(std::move(name_)), label(std::move(label_))
{
    if (!(value >= 0.0f))
        value = 0.0f;
    if (value > 1.0f)
        value = 1.0f;
}

std::string Param::getDisplay() const
{
    const double d = getDspValue();
    const int decimals = (d < 10.0) ? 2 : (d < 100.0) ? 1 : 0;
    char text[64];
    // Locale-independent: a host may have set a locale with a decimal comma.
    const auto result = std::to_chars(text, text + sizeof text, d, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return "---";
    return std::string(text, result.ptr);
}

void Param::setValue(float v, bool apply)
{
    if (!(v >= 0.0f))
        v = 0.0f;
    else if (v > 1.0f)
        v = 1.0f;
    const bool changed = v != value;
    value = v;
    if (apply && (firstApply || changed))
    {
        toDsp();
        firstApply = false;
    }
}

float Param::normalise(float x) const
{
    const float width = max - min;
    if (!(width != 0.0f) || !std::isfinite(width))
        return 0.0f;
    return (x - min) / width;
}

void Param::setDspValue(float x, bool apply)
{
    const float lo = min < max ? min : max;
    const float hi = min < max ? max : min;
    if (!(x >= lo))
        x = lo;
    else if (x > hi)
        x = hi;
    setValue(normalise(x), apply);
}

void MyPlugProgram::setName(const std::string& text)
{
    name = text.substr(0, kProgramNameLength);
}

std::string MyPlugProgram::displayName(int index) const
{
    if (name == "Init")
        return name + " " + std::to_string(index + 1);
    return name;
}

// ---------------------------------------------------------------- SdxParam

SdxParam::SdxParam(MyPlug* plugin_, int index_, CompoundModule* effect_, ADspParam* dspParam_)
    : Param(dspParam_->getMin(), dspParam_->getMax(), dspParam_->getNormalised(0), dspParam_->getName(),
            dspParam_->getName()),
      effect(effect_), dspParam(dspParam_), index(index_), plugin(plugin_)
{
}

void SdxParam::toDsp()
{
    // The host may call from its audio or automation thread while its GUI
    // thread applies a preset or attaches the editor's views: the value is
    // stored without a lock and without walking the parameter's observers
    // (the smoothing takes it at the next block); the panel's views see the
    // new change count at the editor's next idle.
    dspParam->storeValue(getDspValue());
}

void SdxParam::fromDsp()
{
    // The effect's parameter holds the value already: the host hears of it,
    // and nothing is applied back (a round trip through the normalised
    // value would move it by a rounding step and notify it twice).
    setDspValue(dspParam->getTargetValue(), false);
    firstApply = false;
    plugin->reportAutomation(index, value);
}
