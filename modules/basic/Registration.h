// Creators for the factory, one per constructor layout of the basic library:
// every constructor takes (type id, display name, sample rate, ...) and then
// the owner and the class's flag in an order of its own.
#pragma once

#include "engine/DspModuleFactory.h"

#include <memory>
#include <string>

namespace basic
{

// (type id, name, rate, owner)
template <class T> DspModuleFactory::Creator ownerOnly()
{
    return [](CompoundModule* o, ModuleTypeId id, std::string n, unsigned r) -> std::unique_ptr<ADspModule>
    { return std::make_unique<T>(id, std::move(n), static_cast<double>(r), o); };
}

// (type id, name, rate, flag, owner)
template <class T, int Flag> DspModuleFactory::Creator flagThenOwner()
{
    return [](CompoundModule* o, ModuleTypeId id, std::string n, unsigned r) -> std::unique_ptr<ADspModule>
    { return std::make_unique<T>(id, std::move(n), static_cast<double>(r), Flag, o); };
}

// (type id, name, rate, owner, flag)
template <class T, int Flag> DspModuleFactory::Creator ownerThenFlag()
{
    return [](CompoundModule* o, ModuleTypeId id, std::string n, unsigned r) -> std::unique_ptr<ADspModule>
    { return std::make_unique<T>(id, std::move(n), static_cast<double>(r), o, Flag); };
}

// (type id, name, rate, owner, flag, count)
template <class T, int Flag, int Count> DspModuleFactory::Creator ownerFlagCount()
{
    return [](CompoundModule* o, ModuleTypeId id, std::string n, unsigned r) -> std::unique_ptr<ADspModule>
    { return std::make_unique<T>(id, std::move(n), static_cast<double>(r), o, Flag, Count); };
}

} // namespace basic

// One register function per family file; registerBasicModules() calls them all.
void registerLevelModules();
void registerRoutingModules();
void registerPannerModules();
void registerMixerModules();
void registerCrossfaderModules();
void registerEnvelopeFollowerModules();
void registerAllpassCombModules();
void registerDelayModules();
void registerOscillatorModules();
void registerNoiseModules();
void registerUserControlModules();
