// How the module libraries attach their classes to the factory's type table.
//
// Each family joins the table with one list of rows, an id by its constant
// (engine/ModuleTypes.h) and the creator of the class that serves it:
//
//   joinFactory({
//       {moduletype::kVolume, ownerOnly<Volume>()},
//       {moduletype::kBitCrusherStereo, creator<BitCrusher, 1, kRate, kOwner>()},
//   });
//
// A row for an id the table lacks does not compile.
//
// A creator builds one class from what the factory hands it (owner, type id,
// display name, sample rate). Every constructor starts with (type id, display
// name, ...) and then takes the rate, the owner and its own values in an
// order of its own; a creator names that order once, with kRate / kRateF
// standing for the rate (as double / float) and kOwner for the owner:
//
//   creator<BitCrusher, 1, kRate, kOwner>()     // (id, name, stereo, rate, owner)
//   ownerOnly<Volume>()                         // (id, name, rate, owner)
//   flagThenOwner<LpModule, 1, float>()         // (id, name, rate, stereo, owner)
#pragma once

#include "engine/DspModuleFactory.h"
#include "engine/ModuleTypes.h"

#include <initializer_list>
#include <memory>
#include <string>

namespace creators
{

struct OwnerArg
{
};
template <class Rate> struct RateArg
{
};
inline constexpr OwnerArg kOwner{};
inline constexpr RateArg<double> kRate{};
inline constexpr RateArg<float> kRateF{};

namespace detail
{
template <class Value> constexpr Value arg(Value value, CompoundModule*, unsigned)
{
    return value;
}
inline CompoundModule* arg(OwnerArg, CompoundModule* owner, unsigned)
{
    return owner;
}
template <class Rate> Rate arg(RateArg<Rate>, CompoundModule*, unsigned rate)
{
    return static_cast<Rate>(rate);
}
} // namespace detail

// (type id, name, then Args in the class's order)
template <class T, auto... Args> DspModuleFactory::Creator creator()
{
    return [](CompoundModule* o, ModuleTypeId id, std::string n, unsigned r) -> std::unique_ptr<ADspModule>
    { return std::make_unique<T>(id, std::move(n), detail::arg(Args, o, r)...); };
}

// The layouts most classes share.
// (type id, name, rate, owner)
template <class T, class Rate = double> DspModuleFactory::Creator ownerOnly()
{
    return creator<T, RateArg<Rate>{}, kOwner>();
}
// (type id, name, rate, flag, owner)
template <class T, int Flag, class Rate = double> DspModuleFactory::Creator flagThenOwner()
{
    return creator<T, RateArg<Rate>{}, Flag, kOwner>();
}
// (type id, name, rate, owner, flag)
template <class T, int Flag> DspModuleFactory::Creator ownerThenFlag()
{
    return creator<T, kRate, kOwner, Flag>();
}
// (type id, name, rate, owner, flag, count)
template <class T, int Flag, int Count> DspModuleFactory::Creator ownerFlagCount()
{
    return creator<T, kRate, kOwner, Flag, Count>();
}
// (type id, name, rate, flag, owner, count)
template <class T, int Flag, int Count> DspModuleFactory::Creator flagOwnerCount()
{
    return creator<T, kRate, Flag, kOwner, Count>();
}
// (type id, name, rate, owner, count)
template <class T, int Count> DspModuleFactory::Creator ownerThenCount()
{
    return creator<T, kRate, kOwner, Count>();
}

// One id of the type table and the creator of the class that serves it.
struct CreatorRow
{
    TableTypeId typeId;
    DspModuleFactory::Creator creator;
};

// Joins a family's rows to the factory, each creator under its id (replacing
// an earlier one). GUI thread, at start-up.
inline void joinFactory(std::initializer_list<CreatorRow> rows)
{
    DspModuleFactory& factory = DspModuleFactory::instance();
    for (const CreatorRow& row : rows)
        factory.registerCreator(row.typeId, row.creator);
}

} // namespace creators
