// The module type table against the creators that the engine and both module
// libraries join to it: every id of the table has a class, and no class
// stands under an id the table lacks.
#include "engine/ModuleTypes.h"
#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "modules/ModuleLibraries.h"
#include "support/ModuleTypeIds.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <set>

namespace
{

// The lookup that the creator rows are checked with when they compile: a run
// of ids answers for each of its ids and no further, a gap answers nothing.
static_assert(moduleTypeRowIndex(moduletype::kStereoAudioIn) == 0);
static_assert(moduleTypeRowIndex(moduletype::kSwitch1NMono + moduletype::kSwitchPinCounts - 1) ==
              moduleTypeRowIndex(moduletype::kSwitch1NMono));
static_assert(moduleTypeRowIndex(moduletype::kSwitch1NMono + moduletype::kSwitchPinCounts) ==
              moduleTypeRowIndex(moduletype::kSwitch1NStereo));
static_assert(moduleTypeRowIndex(moduletype::kSwitchN1Stereo + moduletype::kSwitchPinCounts) ==
              moduleTypeRowIndex(moduletype::kBitCrusherMono));
static_assert(moduleTypeRowIndex(moduletype::kDitherModule - 1) == -1);
static_assert(moduleTypeRowIndex(moduletype::kCompoundModule + 1) == -1);
static_assert(moduleTypeRowIndex(-1) == -1);
static_assert(moduleTypeRowIndex(INT_MIN) == -1 && moduleTypeRowIndex(INT_MAX) == -1);
static_assert(TableTypeId(moduletype::kNoiseGenerator) == moduletype::kNoiseGenerator);

// Every id of the table, runs spelled out.
std::set<ModuleTypeId> tableIds()
{
    const std::vector<ModuleTypeId> ids = sdxtest::everyModuleTypeId();
    return std::set<ModuleTypeId>(ids.begin(), ids.end());
}

TEST(ModuleTypes, EveryIdOfTheTableHasItsClass)
{
    registerAllModules();
    DspModuleFactory& factory = DspModuleFactory::instance();
    auto fx = std::make_unique<CompoundModule>(kCompoundTypeId, "types", 44100u, nullptr, 0);
    for (ModuleTypeId id : tableIds())
    {
        SCOPED_TRACE(id);
        ASSERT_TRUE(factory.isKnownId(id));
        EXPECT_TRUE(factory.hasCreator(id));
        std::unique_ptr<ADspModule> m = factory.create(fx.get(), id, 44100);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->getTypeId(), id);
        EXPECT_EQ(m->getName(), factory.displayName(id));
    }
}

TEST(ModuleTypes, NoClassStandsUnderAnIdTheTableLacks)
{
    registerAllModules();
    DspModuleFactory& factory = DspModuleFactory::instance();
    const std::set<ModuleTypeId> ids = tableIds();
    int withCreator = 0;
    for (ModuleTypeId id = -5; id <= kCompoundTypeId + 10; ++id)
    {
        EXPECT_EQ(factory.isKnownId(id), ids.count(id) == 1) << id;
        if (factory.hasCreator(id))
        {
            ++withCreator;
            EXPECT_EQ(ids.count(id), 1u) << id;
        }
    }
    for (ModuleTypeId id : {INT_MIN, INT_MAX})
    {
        EXPECT_FALSE(factory.isKnownId(id));
        EXPECT_FALSE(factory.hasCreator(id));
    }
    EXPECT_EQ(withCreator, static_cast<int>(ids.size()));
}

} // namespace
