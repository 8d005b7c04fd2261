// One entry of the module library tree: a module type, an effect file
// (kEffectFileTypeId, its full path as the name) or a folder (kNoModuleTypeId).
#pragma once

#include "engine/DspModule.h"

#include <string>

#include <wx/treebase.h>

// An effect file in the library is added as a nested effect; folders carry
// the engine's "no module" id.
inline constexpr int kEffectFileTypeId = kCompoundTypeId;

class CLibraryItemData : public wxTreeItemData
{
  public:
    // Names longer than the payload can carry are cut to kMaxNameLength characters.
    static constexpr std::size_t kMaxNameLength = 499;

    CLibraryItemData(const std::string& name, int typeId, const std::string& helpPage = {})
        : name(name.substr(0, kMaxNameLength)), typeId(typeId), helpPage(helpPage)
    {
    }

    std::string GetHelpPage() const { return helpPage; }

    std::string name;
    int typeId;
    std::string helpPage;
};
