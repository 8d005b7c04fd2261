// User controls: UserControl, UserControlFloat, UserControlInt, UserControlDb.
#include "modules/basic/UserControls.h"

#include "modules/basic/ModuleCommon.h"
#include "modules/basic/Registration.h"

#include <algorithm>
#include <limits>

using namespace basic;

namespace
{
// The widest limits a float allows, used as the parameter limits of the real-valued and decibel
// controls.
constexpr float kLargest = std::numeric_limits<float>::max();
// -2^31 and 2^31 (the float nearest 2147483647).
constexpr float kIntMin = -2147483648.0f, kIntMax = 2147483648.0f;
} // namespace

AUserControlBase::AUserControlBase(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
}

// Every constructor below calls this after making its parameter, because paramClockTick reads
// mValue without a null check. Registering with the parameter clock is what makes paramClockTick
// run at all.
void AUserControlBase::finishConstruction(ADspParam* value)
{
    mValue = value;
    mOut = makeMonoOutput("Out");
    getParamClock()->addObserver(this);
}

void AUserControlBase::paramClockTick(int frames)
{
    // block is a fixed stack array of kBlockSize floats, so a larger frame count would write past
    // its end; a negative one fills and pushes nothing.
    frames = std::clamp(frames, 0, kBlockSize);
    float block[kBlockSize];
    // The parameter is read once per tick and converted once through the subclass's outputValue,
    // so every sample of the block is the same value.
    std::fill(block, block + frames, outputValue(mValue->getValue(0)));
    mOut->push(block, frames, 0);
}

UserControl::UserControl(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : AUserControlBase(typeId, std::move(name), sampleRate, owner)
{
    // UserControl and UserControlFloat both pass the value through unchanged and differ only in
    // parameter name, default and the range set here.
    ADspParam* v = makeParam<ADspParam>("Val", -kLargest, kLargest, 2.0f);
    v->setRange(-1000.0f, 1000.0f);
    finishConstruction(v);
}

UserControlFloat::UserControlFloat(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : AUserControlBase(typeId, std::move(name), sampleRate, owner)
{
    ADspParam* v = makeParam<ADspParam>("Value", -kLargest, kLargest, 0.0f);
    v->setRange(0.0f, 20000.0f);
    finishConstruction(v);
    setHelpKey("UserControlFloat");
    v->setHelpKey("UserControlFloatA");
}

UserControlInt::UserControlInt(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : AUserControlBase(typeId, std::move(name), sampleRate, owner)
{
    // The limits are -2^31 and 2^31 as floats, and outputValue converts the value to a 32-bit
    // integer before it is sent.
    ADspParam* v = makeParam<IntegerParam>("Value", kIntMin, kIntMax, 0.0f);
    finishConstruction(v);
    setHelpKey("UserControlInt");
    v->setHelpKey("UserControlIntA");
}

float UserControlInt::outputValue(float value) const
{
    // Saturating: the top of the range, 2^31, must not wrap to -2^31.
    return static_cast<float>(truncToInt32(value));
}

UserControlDb::UserControlDb(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : AUserControlBase(typeId, std::move(name), sampleRate, owner)
{
    // The parameter holds a level in dB, with default 1; outputValue turns it into a gain with
    // dbToGain before it is sent.
    ADspParam* v = makeParam<VolParam>("Value", -kLargest, kLargest, 1.0f);
    v->setRange(-30.0f, 30.0f);
    finishConstruction(v);
}

float UserControlDb::outputValue(float value) const
{
    return dbToGain(value);
}

// ---------------------------------------------------------------- factory

void registerUserControlModules()
{
    // One entry per control class, each keyed by its module type id.
    joinFactory({
        {moduletype::kUserControl, ownerOnly<UserControl>()},
        {moduletype::kUserControlFloat, ownerOnly<UserControlFloat>()},
        {moduletype::kUserControlInt, ownerOnly<UserControlInt>()},
        {moduletype::kUserControlDb, ownerOnly<UserControlDb>()},
    });
}
