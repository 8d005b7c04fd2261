/*
 * Keeps one installed chooser in a function-local static, created on first use; chooseFolder hands
 * the request to it when it is set and otherwise asks through a modal wxDirDialog.
 */
#include "workbench/dialogs/PreferencesFolderChooser.h"

#include <wx/dirdlg.h>

namespace
{

FolderChooser& installedChooser()
{
    static FolderChooser chooser;
    return chooser;
}

} // namespace

void setFolderChooser(FolderChooser chooser)
{
    installedChooser() = std::move(chooser);
}

bool chooseFolder(wxWindow* parent, const std::string& prompt, std::string& chosen)
{
    if (installedChooser())
        return installedChooser()(parent, prompt, chosen);
    wxDirDialog dialog(parent, wxString::FromUTF8(prompt), wxEmptyString,
                       wxDD_DEFAULT_STYLE | wxDD_NEW_DIR_BUTTON);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    // Only an OK answer writes into chosen, converted to UTF-8 as the prompt was converted from
    // it; on cancel chosen keeps what the caller passed.
    chosen = dialog.GetPath().utf8_string();
    return true;
}
