// The effect graph: children, exports, panel records, terminals, flags.
#include "engine/CompoundModule.h"

#include "engine/BlockRunner.h"
#include "services/GlobalClock.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{

// Removes only the first element equal to value and reports whether one was found, so callers that
// may hold duplicates must call it again until it answers false, as forgetParam does.
template <class V, class T> bool eraseFirst(V& list, const T& value)
{
    auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

} // namespace

// Only a parentless effect builds its own edit lock, parameter clock and runner; a nested one
// leaves them null and its getters below defer to ADspModule instead. The trailing int is ignored.
CompoundModule::CompoundModule(int typeId, std::string name, unsigned sampleRate, CompoundModule* parent, int)
    : ADspModule(typeId, std::move(name), sampleRate, parent, false, true)
{
    if (!parent)
    {
        mEditLock = std::make_unique<EditLock>();
        // The clock is handed the lock's pointer, so the lock has to be made first or the clock
        // would receive null.
        mParamClock = std::make_unique<ParamClock>(44100.0, mEditLock.get());
        // Everything processing needs exists before the first block: the
        // audio thread never allocates.
        mRunner = std::make_unique<BlockRunner>();
    }
}

EffectContext* CompoundModule::getContext()
{
    // A top-level effect answers with itself as the context; a nested one answers with whatever
    // ADspModule gives.
    return isTopLevel() ? this : ADspModule::getContext();
}

ParamClock* CompoundModule::getParamClock()
{
    return isTopLevel() ? mParamClock.get() : ADspModule::getParamClock();
}

EditLock* CompoundModule::getEditLock()
{
    return isTopLevel() ? mEditLock.get() : ADspModule::getEditLock();
}

CompoundModule::~CompoundModule()
{
    {
        // Teardown runs under the effect's own lock. The terminal pointers referred into the
        // children just deleted, so they are nulled under the same guard.
        EditLock::Guard guard(getEditLock());
        deleteAllModules();
        clearPinLists();
        mExportedPins.clear();
        mTweaks.clear();
        mSinkMono.reset();
        mSinkStereo.reset();
        mMonoIn = nullptr, mMonoOut = nullptr, mStereoIn = nullptr, mStereoOut = nullptr;
    }
    // The clock and the MIDI lists go after the guard is released; the lock object itself lives on
    // in mEditLock until member destruction.
    mParamClock.reset();
    mLearnedParams.clear();
    mMidiReceivers.clear();
}

// ---------------------------------------------------------------- module overrides

void CompoundModule::setSampleRate(unsigned rate)
{
    EditLock::Guard guard(getEditLock());
    mSampleRate = rate;
    // A nested effect among the children recurses through this same override, so one call reaches
    // every module in the tree.
    for (auto& child : mChildren)
        child->setSampleRate(rate);
}

void CompoundModule::generate(int frames)
{
    // While a read is under way no source runs at all, so no half-built graph generates.
    if (isLoading())
        return;
    // Sources generate in the order they were adopted, since mSources is appended to by
    // adoptModule.
    for (size_t i = 0; i < mSources.size(); ++i)
        mSources[i]->generate(frames);
}

void CompoundModule::reset()
{
    for (auto& child : mChildren)
    {
        // A value set while the effect ran (a host's automation or program
        // before it suspends and changes its rate) is where processing
        // starts again, as in an effect given that value while stopped; a
        // wired one starts as a new wire does.
        for (ADspParam* p : child->getParams())
        {
            p->landGlide();
            p->restartModulation();
        }
        child->reset();
        child->paramChanged(); // what the update derives may have been cleared
    }
}

void CompoundModule::prepareLatencyProbe()
{
    for (auto& child : mChildren)
        child->prepareLatencyProbe();
}

void CompoundModule::update(Observable*, int event)
{
    notify(event);
    markChanged();
    if (event == EventExportedChanged)
        rebuildExports();
}

// ---------------------------------------------------------------- children

ADspModule* CompoundModule::adoptModule(std::unique_ptr<ADspModule> module)
{
    // A null module changes nothing: the effect is not marked modified and nothing is rebuilt.
    if (!module)
        return nullptr;
    EditLock::Guard guard(getEditLock());
    mModified = true;
    ADspModule* m = module.get();
    mChildren.push_back(std::move(module));
    // mSources holds a non-owning pointer beside the owning one in mChildren; detachModule removes
    // both.
    if (m->isSource())
        mSources.push_back(m);
    // Gives a record to each parameter that lacks one; parameters that already have a record keep
    // it.
    createParamTweaks(m);
    // Reading a file adopts module after module: rebuilding the exports
    // (which walks every child) after each would make a read quadratic.
    if (CompoundModule* reading = loadingEffect())
        reading->mExportsDeferred = true;
    else
        rebuildExports();
    return m;
}

namespace
{
// Rebuilds nested effects before the effects that contain them, so that a
// parent reads its children's fresh lists.
void rebuildTree(CompoundModule* fx)
{
    for (auto& child : fx->getChildren())
        if (auto* nested = dynamic_cast<CompoundModule*>(child.get()))
            rebuildTree(nested);
    fx->rebuildExports();
}
} // namespace

CompoundModule* CompoundModule::loadingEffect()
{
    // Walks from this effect up through its parents. For example, when nested effect B inside A
    // adopts a module while only A is being read, A's flag is set, and A's setLoading(false) later
    // rebuilds B before A.
    for (ADspModule* m = this; m; m = m->getParent())
        if (auto* c = dynamic_cast<CompoundModule*>(m); c && c->isLoading())
            return c;
    return nullptr;
}

void CompoundModule::setLoading(bool loading)
{
    // The release store pairs with the acquire load in isLoading, which the audio side reads.
    mLoading.store(loading, std::memory_order_release);
    if (!loading && mExportsDeferred)
    {
        // The deferred flag is cleared before the rebuild, and rebuildTree also covers nested
        // effects whose adoptions were deferred onto this one.
        mExportsDeferred = false;
        EditLock::Guard guard(getEditLock());
        rebuildTree(this);
    }
}

void CompoundModule::detachModule(ADspModule* module)
{
    // Searched from the end: emptying an effect detaches its modules from the
    // last one back, each then found at once and erased without moving the
    // others.
    auto found =
        std::find_if(mChildren.rbegin(), mChildren.rend(), [&](auto& c) { return c.get() == module; });
    if (found == mChildren.rend())
        return;
    // base() of a reverse iterator points one past its element, so prev gives the forward iterator
    // to the same child.
    auto owned = std::prev(found.base());
    mModified = true;
    // A copy taken while the module is still alive serves both passes below.
    const std::vector<ADspParam*> params = module->getParams();
    for (ADspParam* p : params)
        if (isParamExported(p)) // the others have nothing to undo
            setParamExported(p, false);
    // Records are dropped only after unexporting, because setParamExported looks up the record and
    // returns early when there is none.
    for (ADspParam* p : params)
        mTweaks.erase(p);
    // Its pins, and for a nested effect the pins of everything inside it,
    // leave the exported list (a freed pin's address can come back).
    std::erase_if(mExportedPins,
                  [module](ADspConnectable* pin)
                  {
                      // Climbs from the pin's owner through its parents, so a pin deep inside a
                      // nested effect matches when the chain reaches the module being removed.
                      for (ADspModule* m = pin->getOwner(); m; m = m->getParent())
                          if (m == module)
                              return true;
                      return false;
                  });
    // The cast is taken while the module is alive; after the reset the pointer is only compared
    // against the root's list.
    auto* receiver = dynamic_cast<MidiReceiver*>(module);
    eraseFirst(mSources, module);
    // The module leaves mChildren before it is destroyed, so while its destructor runs the effect
    // no longer lists it.
    std::unique_ptr<ADspModule> doomed = std::move(*owned);
    mChildren.erase(owned);
    doomed.reset();
    if (receiver)
        if (CompoundModule* root = getRoot())
            root->removeMidiReceiver(receiver);
}

void CompoundModule::deleteModule(ADspModule* module)
{
    if (!module)
        return;
    EditLock::Guard guard(getEditLock());
    // A module that is not a direct child of this effect is ignored.
    if (std::none_of(mChildren.begin(), mChildren.end(), [&](auto& c) { return c.get() == module; }))
        return;
    detachModule(module);
    // This effect's lists go first, then the whole tree from the root, children before parents, so
    // every enclosing effect drops the removed pins.
    rebuildExports();
    if (CompoundModule* root = getRoot())
        rebuildTree(root);
}

void CompoundModule::deleteAllModules()
{
    EditLock::Guard guard(getEditLock());
    mModified = true;
    std::vector<ADspModule*> all;
    // The pointers are collected first because detachModule erases from mChildren while the loop
    // runs.
    for (auto& c : mChildren)
        all.push_back(c.get());
    // One module after another, the exports made once at the end: rebuilding
    // them after each module would make emptying a big effect quadratic.
    for (auto m = all.rbegin(); m != all.rend(); ++m)
        detachModule(*m);
    mChildren.clear();
    // An effect that was already empty triggers no rebuild.
    if (!all.empty())
    {
        rebuildExports();
        if (CompoundModule* root = getRoot())
            rebuildTree(root);
    }
}

std::vector<ADspModule*> CompoundModule::getVisibleModules() const
{
    std::vector<ADspModule*> visible;
    for (auto& c : mChildren)
        if (c->isVisible())
            visible.push_back(c.get());
    return visible;
}

void CompoundModule::collectCompounds(std::vector<CompoundModule*>& list)
{
    // An effect is skipped when another listed effect bears its name. Its nested effects are still
    // visited: with two nested effects named "Delay", the second is not listed, but its own
    // children are.
    const bool taken = std::any_of(list.begin(), list.end(),
                                   [&](CompoundModule* c) { return c != this && c->getName() == getName(); });
    if (!taken && std::find(list.begin(), list.end(), this) == list.end())
        list.push_back(this);
    for (auto& child : mChildren)
        if (auto* nested = dynamic_cast<CompoundModule*>(child.get()))
            nested->collectCompounds(list);
}

bool CompoundModule::hasNameClash(ADspModule* module, const std::vector<CompoundModule*>& list)
{
    // The module's own entry never counts as a clash; any other listed effect with the same name
    // does.
    return std::any_of(list.begin(), list.end(),
                       [&](CompoundModule* c) {
                           return static_cast<ADspModule*>(c) != module && c->getName() == module->getName();
                       });
}

InputPinM* CompoundModule::findMonoAudioIn() const
{
    // Returns the first input terminal found in child order; later terminals of the same class are
    // not considered.
    for (auto& c : mChildren)
        if (auto* t = dynamic_cast<Terminator*>(c.get()); t && t->isInput())
            return t->getInputPin();
    return nullptr;
}

InputPinS* CompoundModule::findStereoAudioIn() const
{
    for (auto& c : mChildren)
        if (auto* t = dynamic_cast<TerminatorS*>(c.get()); t && t->isInput())
            return t->getInputPin();
    return nullptr;
}

OutputPinM* CompoundModule::findMonoAudioOut() const
{
    for (auto& c : mChildren)
        if (auto* t = dynamic_cast<Terminator*>(c.get()); t && !t->isInput())
            return t->getOutputPin();
    return nullptr;
}

OutputPinS* CompoundModule::findStereoAudioOut() const
{
    for (auto& c : mChildren)
        if (auto* t = dynamic_cast<TerminatorS*>(c.get()); t && !t->isInput())
            return t->getOutputPin();
    return nullptr;
}

// ---------------------------------------------------------------- exports

void CompoundModule::setPinExported(ADspConnectable* pin, bool exported)
{
    EditLock::Guard guard(getEditLock());
    if (exported)
    {
        // The membership check keeps each pin listed at most once, so removal by eraseFirst takes
        // out its only entry.
        if (!isPinExported(pin))
            mExportedPins.push_back(pin);
    }
    else
    {
        eraseFirst(mExportedPins, pin);
    }
}

bool CompoundModule::isPinExported(const ADspConnectable* pin) const
{
    return std::find(mExportedPins.begin(), mExportedPins.end(), pin) != mExportedPins.end();
}

void CompoundModule::setParamExported(ADspParam* param, bool exported)
{
    ParamTweaks* record = getParamTweaks(param);
    // A parameter without a panel record cannot be exported, and the call does nothing.
    if (!record)
        return;
    EditLock::Guard guard(getEditLock());
    // One event after the rebuild, however many steps the change takes.
    record->setHold(true);
    record->setExported(exported);
    rebuildExports();
    record->setHold(false);
}

bool CompoundModule::isParamExported(ADspParam* param) const
{
    ParamTweaks* record = getParamTweaks(param);
    return record && record->isExported();
}

std::string CompoundModule::takenExposedName(ADspParam* param, const std::string& name) const
{
    // A name the parameter already has where it is exposed stays, a twin
    // read from a file included.
    if (param && name == param->getName() && isParamExported(param))
        return {};
    // getParams here lists this effect's exposed parameters as rebuildExports gathered them, and
    // each is checked by name. Renaming "Gain" to "Gain" on an exposed parameter answers empty
    // through the check above.
    for (ADspParam* other : getParams())
        if (other != param && isParamExported(other) && other->getName() == name)
            return "There is already a parameter called [" + name +
                   "]\nPlease enter a different parameter name";
    return {};
}

bool CompoundModule::renameExposedParam(ADspParam* param, const std::string& name, std::string* why)
{
    if (std::string taken = takenExposedName(param, name); !taken.empty())
    {
        if (why)
            *why = std::move(taken);
        return false;
    }
    // The old name is kept so the preset entries saved under it can be moved to the new one.
    const std::string oldName = param->getName();
    if (name == oldName)
        return true; // nothing to rename, and a twin's entries stay its own
    param->setName(name);
    renamePresetEntries(oldName, name);
    return true;
}

ParamTweaks* CompoundModule::getParamTweaks(ADspParam* param) const
{
    auto it = mTweaks.find(param);
    return it == mTweaks.end() ? nullptr : it->second.get();
}

void CompoundModule::createParamTweaks(ADspModule* module)
{
    if (!module)
        return;
    for (ADspParam* p : module->getParams())
    {
        // An existing record is kept, so its panel position and export flag survive.
        if (mTweaks.count(p))
            continue;
        auto record = std::make_unique<ParamTweaks>(p, false);
        // The effect observes each record, so a record's events arrive in update, which rebuilds
        // on EventExportedChanged.
        record->attach(this);
        mTweaks.emplace(p, std::move(record));
    }
}

namespace
{
template <class T> bool isOwnTerminal(const ADspModule* owner, const CompoundModule* fx, bool input)
{
    auto* t = dynamic_cast<const T*>(owner);
    // Only terminals whose parent is this very effect count; a nested effect's terminals reach
    // this list only by export.
    return t && t->getParent() == fx && t->isInput() == input;
}
} // namespace

void CompoundModule::rebuildExports()
{
    EditLock::Guard guard(getEditLock());
    // The lists are rebuilt from nothing, so a pin dropped from the exports or a deleted child
    // disappears from them.
    clearPinLists();
    for (auto& child : mChildren)
    {
        const bool nested = dynamic_cast<CompoundModule*>(child.get()) != nullptr;
        for (InputPinM* pin : child->getMonoInputs())
        {
            // This effect's own input terminals are always listed; any other pin needs its export
            // flag.
            if (isOwnTerminal<Terminator>(pin->getOwner(), this, true) || isPinExported(pin))
                addMonoInput(pin);
            // The pins of a nested effect are made visible whether or not this effect lists them.
            if (nested)
                pin->setHidden(false);
        }
        for (OutputPinM* pin : child->getMonoOutputs())
        {
            if (isOwnTerminal<Terminator>(pin->getOwner(), this, false) || isPinExported(pin))
                addMonoOutput(pin);
            if (nested)
                pin->setHidden(false);
        }
        for (InputPinS* pin : child->getStereoInputs())
        {
            if (isOwnTerminal<TerminatorS>(pin->getOwner(), this, true) || isPinExported(pin))
                addStereoInput(pin);
            if (nested)
                pin->setHidden(false);
        }
        for (OutputPinS* pin : child->getStereoOutputs())
        {
            if (isOwnTerminal<TerminatorS>(pin->getOwner(), this, false) || isPinExported(pin))
                addStereoOutput(pin);
            if (nested)
                pin->setHidden(false);
        }
        for (ADspParam* p : child->getParams())
            if (isParamExported(p))
                addParam(p);
    }
    markChanged();
    // Only a top-level effect refreshes its terminals, which processing reads.
    if (isTopLevel())
        refreshTerminals();
}

// ---------------------------------------------------------------- panel records

int CompoundModule::getControlX(ADspParam* p) const
{
    // Every panel getter falls back to a fixed default when the parameter has no record, and every
    // setter then does nothing.
    auto* r = getParamTweaks(p);
    return r ? r->x : 0;
}
void CompoundModule::setControlX(ADspParam* p, int x)
{
    if (auto* r = getParamTweaks(p))
        r->x = x;
}
int CompoundModule::getControlY(ADspParam* p) const
{
    auto* r = getParamTweaks(p);
    return r ? r->y : 0;
}
void CompoundModule::setControlY(ADspParam* p, int y)
{
    if (auto* r = getParamTweaks(p))
        r->y = y;
}
std::string CompoundModule::getControlGraphic(ADspParam* p) const
{
    auto* r = getParamTweaks(p);
    return r ? r->graphic : std::string();
}
void CompoundModule::setControlGraphic(ADspParam* p, const std::string& graphic)
{
    if (auto* r = getParamTweaks(p))
        r->graphic = graphic;
}
bool CompoundModule::getControlShowName(ADspParam* p) const
{
    auto* r = getParamTweaks(p);
    return r ? r->showName : false;
}
void CompoundModule::setControlShowName(ADspParam* p, bool show)
{
    if (auto* r = getParamTweaks(p))
        r->showName = show;
}
bool CompoundModule::getControlShowValue(ADspParam* p) const
{
    auto* r = getParamTweaks(p);
    return r ? r->showValue : false;
}
void CompoundModule::setControlShowValue(ADspParam* p, bool show)
{
    if (auto* r = getParamTweaks(p))
        r->showValue = show;
}
int CompoundModule::getControlBehaviour(ADspParam* p) const
{
    auto* r = getParamTweaks(p);
    return r ? r->behaviour : 0;
}
void CompoundModule::setControlBehaviour(ADspParam* p, int behaviour)
{
    if (auto* r = getParamTweaks(p))
        r->behaviour = behaviour;
}

// ---------------------------------------------------------------- settings and flags

std::string CompoundModule::getBackground() const
{
    return mBackground.empty() ? std::string("bg-standard-v2.bmp") : mBackground;
}

void CompoundModule::setBypassed(bool bypassed)
{
    // The modules are reset only when bypass turns on from off, under the lock, before the flag is
    // stored; turning bypass off resets nothing.
    if (bypassed && !isBypassed())
    {
        EditLock::Guard guard(getEditLock());
        reset();
    }
    mBypass.store(bypassed, std::memory_order_relaxed);
}

void CompoundModule::setRunning(bool running)
{
    mRunning.store(running, std::memory_order_relaxed);
    // Stopping or starting both set the prime flag, so the next processed call starts the
    // 32-sample delay afresh.
    mPrime.store(true, std::memory_order_release);
}

bool CompoundModule::isRunning()
{
    if (isTopLevel())
        return mRunning.load(std::memory_order_relaxed);
    // A nested effect reads the root context's flag and answers false when it has no context.
    EffectContext* root = getContext();
    return root && root->isRunning();
}

namespace
{
// The low 32 bits of a sample position truncated toward zero.
uint32_t lowBits32(double samples)
{
    // A NaN or infinite position yields 0.
    if (!std::isfinite(samples))
        return 0;
    double t = std::trunc(samples);
    // Positions wrap modulo 2^32: 2^32 + 5 gives 5, and -1.5 truncates to -1, which becomes
    // 4294967295.
    t = std::fmod(t, 4294967296.0);
    if (t < 0)
        t += 4294967296.0;
    // This check keeps the cast within the range of uint32_t.
    return t >= 4294967296.0 ? 0u : static_cast<uint32_t>(t);
}
} // namespace

void CompoundModule::setClockFromPpq(double ppq)
{
    const double tempo = getHostTempo();
    // Without a known tempo there is no position to derive.
    if (!(tempo > 0.0))
        return;
    // Quarter notes times samples per quarter: ppq 2 at 48000 Hz and 120 bpm gives 2 × 48000 / 2 =
    // 48000 samples.
    const double samples = ppq * getSampleRate() / (tempo / 60.0);
    // The global clock restarts from zero and is then advanced to the position, so the position
    // replaces the clock's previous count rather than adding to it.
    GlobalClock::instance().reset();
    GlobalClock::instance().advance(lowBits32(samples));
}

// ---------------------------------------------------------------- MIDI lists

void CompoundModule::addMidiReceiver(MidiReceiver* receiver)
{
    EditLock::Guard guard(getEditLock());
    // Duplicates are not checked, and removal takes out only one copy.
    mMidiReceivers.push_back(receiver);
}

void CompoundModule::removeMidiReceiver(MidiReceiver* receiver)
{
    EditLock::Guard guard(getEditLock());
    eraseFirst(mMidiReceivers, receiver);
}

void CompoundModule::addLearnedParam(ADspParam* param)
{
    EditLock::Guard guard(getEditLock());
    mLearnedParams.push_back(param);
}

void CompoundModule::removeLearnedParam(ADspParam* param)
{
    EditLock::Guard guard(getEditLock());
    eraseFirst(mLearnedParams, param);
}

void CompoundModule::startMidiLearn(ADspParam* param)
{
    EditLock::Guard guard(getEditLock());
    mLearnArmed = true;
    // Arming again replaces any parameter that was already waiting for a control change.
    mLearnParam = param;
}

void CompoundModule::cancelMidiLearn()
{
    EditLock::Guard guard(getEditLock());
    mLearnArmed = false;
    mLearnParam = nullptr;
}

void CompoundModule::forgetParam(ADspParam* param)
{
    EditLock::Guard guard(getEditLock());
    // The loop repeats until no copy is left, since addLearnedParam may have listed the parameter
    // more than once.
    while (eraseFirst(mLearnedParams, param))
    {
    }
    if (mLearnParam == param)
    {
        mLearnArmed = false;
        mLearnParam = nullptr;
    }
}
