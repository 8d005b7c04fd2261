// The parameter clock.
#include "engine/ParamClock.h"

#include "engine/DspModule.h"
#include "engine/EditLock.h"
#include "engine/Params.h"

#include <algorithm>
#include <iterator>

namespace
{
// Searched from the end: an effect being emptied takes its modules (and
// their parameters) away from the last one back, each then found at once
// and erased without moving the others.
template <class T> void eraseLast(std::vector<T*>& list, T* item)
{
    auto found = std::find(list.rbegin(), list.rend(), item);
    if (found != list.rend())
        list.erase(std::prev(found.base()));
}
} // namespace

ParamClock::ParamClock(double, EditLock* lock) : mLock(lock) {}

void ParamClock::addObserver(ADspModule* module)
{
    EditLock::Guard guard(mLock);
    mModules.push_back(module);
    if (!module->ticksOnParamChange())
        mEveryBlock.push_back(module);
    // A module joins with its first update due.
    module->joinClock(this);
    updateRequested();
}

void ParamClock::removeObserver(ADspModule* module)
{
    EditLock::Guard guard(mLock);
    eraseLast(mModules, static_cast<ParamClockObserver*>(module));
    eraseLast(mEveryBlock, static_cast<ParamClockObserver*>(module));
    // The module keeps the clock: a request it makes later (it is on its
    // way out) costs one full walk and changes nothing.
}

void ParamClock::addSmoothable(ADspParam* param)
{
    EditLock::Guard guard(mLock);
    mSmoothables.push_back(param);
}

void ParamClock::removeSmoothable(ADspParam* param)
{
    EditLock::Guard guard(mLock);
    eraseLast(mSmoothables, static_cast<ParamClockSmoothable*>(param));
}

void ParamClock::tick(int frames)
{
    // Only parameters gliding right now take a step; the rest (nearly all,
    // nearly always) are passed over here without a call, and all of them
    // without a look while no parameter has smoothing on.
    const size_t smoothables = mSmoothingOn.load(std::memory_order_acquire) > 0 ? mSmoothables.size() : 0;
    for (size_t i = 0; i < smoothables; ++i)
    {
        // Every smoothable joined through addSmoothable: a parameter.
        auto* param = static_cast<ADspParam*>(mSmoothables[i]);
        if (param->isGliding())
            param->smooth(frames); // tells its module
    }
    // Every observer joined through addObserver: a module. Called as one, the
    // update goes straight to the module's own routine; a module updated on
    // change only is passed over while nothing it reads has changed. Every
    // such change also raises the clock's flag, so without it the modules
    // updated every block are all there is to visit (a module that took the
    // on-change mark after joining is still asked here).
    const bool requested =
        mUpdateDue.load(std::memory_order_relaxed) && mUpdateDue.exchange(false, std::memory_order_acq_rel);
    const std::vector<ParamClockObserver*>& visit = requested ? mModules : mEveryBlock;
    for (size_t i = 0; i < visit.size(); ++i)
    {
        auto* module = static_cast<ADspModule*>(visit[i]);
        if (module->ticksOnParamChange() && !module->takeTickDue())
            continue;
        module->paramClockTick(frames);
    }
}
