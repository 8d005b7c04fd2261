// Small helpers of the library tests: finding tree items by label and
// writing a small effect file to use as a nested effect.
#pragma once

#include "engine/CompoundModule.h"

#include <string>
#include <wx/treectrl.h>

namespace librarytest
{

// The first item below from (depth first) with that label; not ok when none.
inline wxTreeItemId findItem(wxTreeCtrl* tree, const wxTreeItemId& from, const std::string& label)
{
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(from, cookie); c.IsOk(); c = tree->GetNextChild(from, cookie))
    {
        if (tree->GetItemText(c).utf8_string() == label)
            return c;
        if (wxTreeItemId inner = findItem(tree, c, label); inner.IsOk())
            return inner;
    }
    return {};
}

// A stereo effect that passes its input, saved at path; true when written.
inline bool writeInnerEffect(const std::string& path)
{
    CompoundModule inner(kCompoundTypeId, "Inner", 44100u, nullptr);
    inner.addModule(moduletype::kStereoAudioIn)->setPosition(20, 20);
    inner.addModule(moduletype::kStereoAudioOut)->setPosition(300, 20);
    return inner.saveToFile(path, false);
}

} // namespace librarytest
