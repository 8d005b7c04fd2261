// Every module type id of the table, its runs of ids spelled out one by one:
// for the tests that try something on every type.
#pragma once

#include "engine/ModuleTypes.h"

#include <vector>

namespace sdxtest
{

inline std::vector<ModuleTypeId> everyModuleTypeId()
{
    std::vector<ModuleTypeId> ids;
    for (const ModuleTypeRow& row : kModuleTypeTable)
        for (int k = 0; k < row.idCount; ++k)
            ids.push_back(row.firstId + k);
    return ids;
}

} // namespace sdxtest
