// DspModuleFactory: creates every module of an effect from its type id.
//
// The type id is what an effect file stores for each module, so the table of
// ids and display names (engine/ModuleTypes.h) fixes the meaning of every
// module line of every effect file. The engine joins the terminals and nested
// effects to it; each module library joins it by registering a creator for
// the ids its classes serve (modules/ModuleLibraries.h). An id that is
// outside the table, or whose class has no creator registered, gives no module.
#pragma once

#include "engine/DspModule.h"
#include "engine/ModuleTypes.h"

#include <memory>
#include <string>

class CompoundModule;

class DspModuleFactory
{
  public:
    // Builds one module: owner, type id, the table's display name and the
    // owner's sample rate (as the unsigned integer the caller passes). The
    // creator converts the rate to what the class's constructor takes and
    // adds the class's own arguments (stereo flag, mode, count).
    using Creator = std::unique_ptr<ADspModule> (*)(CompoundModule* owner, ModuleTypeId typeId,
                                                    std::string displayName, unsigned sampleRate);

    virtual ~DspModuleFactory() = default;

    // The process-wide factory, created on first use, never deleted.
    static DspModuleFactory& instance();

    // A new module, or null for an id outside the table or without a creator.
    // The caller owns it.
    std::unique_ptr<ADspModule> create(CompoundModule* owner, ModuleTypeId typeId, unsigned sampleRate);

    // The display name of an id of the table ("" outside it).
    std::string displayName(ModuleTypeId typeId) const;
    // The id is in the table (whether or not its class is registered yet).
    bool isKnownId(ModuleTypeId typeId) const;

    // Joins a creator to an id of the table (replacing an earlier one).
    // Returns false for an id outside the table. GUI thread, at start-up.
    bool registerCreator(ModuleTypeId typeId, Creator creator);
    bool hasCreator(ModuleTypeId typeId) const;

  protected:
    DspModuleFactory() = default;
};
