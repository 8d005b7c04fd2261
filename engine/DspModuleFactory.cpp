// The module factory: the creators that the engine (terminals, nested
// effects) and the module libraries join to the type table's ids.
#include "engine/DspModuleFactory.h"

#include "engine/CompoundModule.h"
#include "engine/Terminators.h"

#include <map>

namespace
{

// ---------------------------------------------------------------- the engine's own classes

std::unique_ptr<ADspModule> createStereoTerminal(CompoundModule* owner, ModuleTypeId id, std::string name,
                                                 unsigned rate)
{
    return std::make_unique<TerminatorS>(id, std::move(name), static_cast<double>(rate),
                                         id == kStereoAudioInTypeId ? 1 : 0, owner);
}

std::unique_ptr<ADspModule> createMonoTerminal(CompoundModule* owner, ModuleTypeId id, std::string name,
                                               unsigned rate)
{
    return std::make_unique<Terminator>(id, std::move(name), static_cast<double>(rate),
                                        id == kMonoAudioInTypeId ? 1 : 0, owner);
}

// An empty nested effect: the caller reads its section or file into it.
std::unique_ptr<ADspModule> createNestedEffect(CompoundModule* owner, ModuleTypeId id, std::string name,
                                               unsigned rate)
{
    return std::make_unique<CompoundModule>(id, std::move(name), rate, owner, 0);
}

class ModuleFactory final : public DspModuleFactory
{
  public:
    ModuleFactory()
    {
        registerCreator(kStereoAudioInTypeId, &createStereoTerminal);
        registerCreator(kStereoAudioOutTypeId, &createStereoTerminal);
        registerCreator(kMonoAudioInTypeId, &createMonoTerminal);
        registerCreator(kMonoAudioOutTypeId, &createMonoTerminal);
        registerCreator(kCompoundTypeId, &createNestedEffect);
    }
};

// The creators joined so far, by id.
std::map<ModuleTypeId, DspModuleFactory::Creator>& creators()
{
    static std::map<ModuleTypeId, DspModuleFactory::Creator> table;
    return table;
}

} // namespace

DspModuleFactory& DspModuleFactory::instance()
{
    // Made on first use and kept for the life of the process.
    static ModuleFactory factory;
    return factory;
}

std::unique_ptr<ADspModule> DspModuleFactory::create(CompoundModule* owner, ModuleTypeId typeId,
                                                     unsigned sampleRate)
{
    const ModuleTypeRow* entry = findModuleType(typeId);
    if (!entry)
        return nullptr;
    auto it = creators().find(typeId);
    if (it == creators().end() || !it->second)
        return nullptr;
    return it->second(owner, typeId, entry->displayName, sampleRate);
}

std::string DspModuleFactory::displayName(ModuleTypeId typeId) const
{
    const ModuleTypeRow* entry = findModuleType(typeId);
    return entry ? entry->displayName : "";
}

bool DspModuleFactory::isKnownId(ModuleTypeId typeId) const
{
    return findModuleType(typeId) != nullptr;
}

bool DspModuleFactory::registerCreator(ModuleTypeId typeId, Creator creator)
{
    if (!findModuleType(typeId))
        return false;
    creators()[typeId] = creator;
    return true;
}

bool DspModuleFactory::hasCreator(ModuleTypeId typeId) const
{
    auto it = creators().find(typeId);
    return it != creators().end() && it->second != nullptr;
}
