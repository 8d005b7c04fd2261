// The abstract DSP module.
#include "engine/DspModule.h"

#include "engine/CompoundModule.h"

#include <cmath>
#include <limits>

unsigned toSampleRateHz(double rate)
{
    // Written as a negated test so that NaN, for which every comparison is false, returns 0 along
    // with zero and negative rates.
    if (!(rate > 0.0))
        return 0;
    // Casting a double outside the unsigned range is undefined, so a rate like 1e12 saturates to
    // the maximum instead.
    if (rate >= static_cast<double>(std::numeric_limits<unsigned>::max()))
        return std::numeric_limits<unsigned>::max();
    // Truncates toward zero: 44100.9 gives 44100.
    return static_cast<unsigned>(rate);
}

ADspModule::ADspModule(int typeId, std::string name, unsigned sampleRate, CompoundModule* parent,
                       bool canBypass, bool visible)
    : mTypeId(typeId), mName(std::move(name)), mParent(parent), mVisible(visible), mCanBypass(canBypass),
      mSampleRate(sampleRate)
{
}

ADspModule::~ADspModule()
{
    // Observers are told before anything is torn down, while every pin and list is still in place.
    notify(EventDestroyed);
    EditLock::Guard guard(getEditLock());
    // Leaving the clock comes before the pins go, so the clock is no longer pointing at this
    // module while it is dismantled.
    if (ParamClock* clock = getParamClock())
        clock->removeObserver(this);
    disconnectAll();
    // The lists are emptied before mOwned frees the objects, so no list holds a pointer to a freed
    // pin or parameter.
    mParams.clear();
    mAllMonoInputs.clear();
    mMonoInputs.clear();
    mStereoInputs.clear();
    mMonoOutputs.clear();
    mStereoOutputs.clear();
    // Pins and parameters go while the lock is still held.
    mOwned.clear();
}

void ADspModule::setSampleRate(unsigned rate)
{
    mSampleRate = rate;
    // Marks an update as due, so a module that ticks only on change still recomputes its
    // rate-dependent values.
    paramChanged();
    reset();
}

void ADspModule::generate(int) {}
bool ADspModule::isSource()
{
    return false;
}
void ADspModule::monoInputConnected(InputPinM*) {}
void ADspModule::monoInputDisconnected(InputPinM*) {}
void ADspModule::stereoInputConnected(InputPinS*) {}
void ADspModule::stereoInputDisconnected(InputPinS*) {}
void ADspModule::prepareLatencyProbe() {}
void ADspModule::paramClockTick(int) {}

void ADspModule::addMonoInput(InputPinM* pin)
{
    mMonoInputs.push_back(pin);
    // A mono pin goes into both lists, while a parameter goes only into the all-inputs list. For
    // example, adding pin A, parameter P and pin B gives mMonoInputs [A, B] and mAllMonoInputs [A,
    // P, B].
    mAllMonoInputs.push_back(pin);
    markChanged();
}

void ADspModule::addParam(ADspParam* param)
{
    mParams.push_back(param);
    mAllMonoInputs.push_back(param);
    markChanged();
}

void ADspModule::addStereoInput(InputPinS* pin)
{
    mStereoInputs.push_back(pin);
    markChanged();
}

void ADspModule::addMonoOutput(OutputPinM* pin)
{
    mMonoOutputs.push_back(pin);
    markChanged();
}

void ADspModule::addStereoOutput(OutputPinS* pin)
{
    mStereoOutputs.push_back(pin);
    markChanged();
}

// Only the lists are emptied: mOwned keeps every object alive, so the same pins and parameters can
// be registered again.
void ADspModule::clearPinLists()
{
    mParams.clear();
    mAllMonoInputs.clear();
    mMonoInputs.clear();
    mStereoInputs.clear();
    mMonoOutputs.clear();
    mStereoOutputs.clear();
    markChanged();
}

InputPinM* ADspModule::makeMonoInput(std::string name, MonoRoutine routine, bool hidden)
{
    // The module keeps ownership. The returned pointer stays valid for the module's lifetime.
    auto* pin = own<InputPinM>(this, std::move(name), routine, hidden);
    addMonoInput(pin);
    return pin;
}

InputPinS* ADspModule::makeStereoInput(std::string name, StereoRoutine routine, bool hidden)
{
    auto* pin = own<InputPinS>(this, std::move(name), routine, hidden);
    addStereoInput(pin);
    return pin;
}

OutputPinM* ADspModule::makeMonoOutput(std::string name, bool hidden)
{
    auto* pin = own<OutputPinM>(this, std::move(name), hidden);
    addMonoOutput(pin);
    return pin;
}

OutputPinS* ADspModule::makeStereoOutput(std::string name, bool hidden)
{
    auto* pin = own<OutputPinS>(this, std::move(name), hidden);
    addStereoOutput(pin);
    return pin;
}

namespace
{
template <class T> T* at(const std::vector<T*>& list, int i)
{
    // Returns null for a negative or past-the-end index: with three entries, both -1 and 3 give
    // null.
    return i >= 0 && static_cast<size_t>(i) < list.size() ? list[static_cast<size_t>(i)] : nullptr;
}
} // namespace

ADspParam* ADspModule::getParam(int i) const
{
    return at(mParams, i);
}
InputPinM* ADspModule::getMonoInput(int i) const
{
    return at(mMonoInputs, i);
}
InputPinS* ADspModule::getStereoInput(int i) const
{
    return at(mStereoInputs, i);
}
OutputPinM* ADspModule::getMonoOutput(int i) const
{
    return at(mMonoOutputs, i);
}
OutputPinS* ADspModule::getStereoOutput(int i) const
{
    return at(mStereoOutputs, i);
}

void ADspModule::disconnectAll()
{
    EditLock::Guard guard(getEditLock());
    // Each loop walks a copy, so a list changed by a disconnect callback does not invalidate the
    // iteration.
    for (InputPinM* in : std::vector<InputPinM*>(mAllMonoInputs))
        in->disconnect(); // virtual: a parameter leaves its modulator
    for (InputPinS* in : std::vector<InputPinS*>(mStereoInputs))
        in->disconnect();
    for (OutputPinM* out : std::vector<OutputPinM*>(mMonoOutputs))
        out->disconnectAll();
    for (OutputPinS* out : std::vector<OutputPinS*>(mStereoOutputs))
        out->disconnectAll();
}

CompoundModule* ADspModule::getRoot()
{
    ADspModule* m = this;
    while (m->mParent)
        m = m->mParent;
    // Null when the topmost ancestor is not a CompoundModule.
    return dynamic_cast<CompoundModule*>(m);
}

EffectContext* ADspModule::getContext()
{
    // Each parent hands on its own context, so a lookup from any depth climbs to the top-level
    // effect.
    return mParent ? mParent->getContext() : nullptr;
}

const std::vector<ADspParam*>* ADspModule::getEffectParams() const
{
    return mParent ? &mParent->getParams() : nullptr;
}

ParamClock* ADspModule::getParamClock()
{
    EffectContext* context = getContext();
    return context ? context->getParamClock() : nullptr;
}

EditLock* ADspModule::getEditLock()
{
    EffectContext* context = getContext();
    return context ? context->getEditLock() : nullptr;
}
