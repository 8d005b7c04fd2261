// The toolkit's file-open and Yes/No dialogs behind the replaceable service.
#include "workbench/dialogs/DialogPrompts.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

namespace
{

// Backs both questions with the toolkit's own dialogs. It is the service in use whenever none is
// installed.
class WxDialogPrompts final : public DialogPrompts
{
  public:
    bool chooseFileToOpen(wxWindow* parent, const std::string& message, const std::string& folder,
                          const std::string& wildcard, std::string& chosenPath) override
    {
        wxFileDialog dialog(parent, wxString::FromUTF8(message), wxString::FromUTF8(folder), wxEmptyString,
                            wxString::FromUTF8(wildcard), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        // Hands the path back as UTF-8, the same encoding the message, folder and wildcard arrive
        // in.
        chosenPath = dialog.GetPath().utf8_string();
        return true;
    }

    bool askYesNo(wxWindow* parent, const std::string& text, const std::string& title) override
    {
        wxMessageDialog dialog(parent, wxString::FromUTF8(text), wxString::FromUTF8(title),
                               wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
        // Only an explicit Yes gives true; No, or closing the dialog in any other way, gives
        // false.
        return dialog.ShowModal() == wxID_YES;
    }
};

WxDialogPrompts gToolkitPrompts;
DialogPrompts* gPrompts = nullptr;

} // namespace

DialogPrompts& dialogPrompts()
{
    // An installed service takes precedence. With none installed, this falls back to the static
    // toolkit instance, so the call always yields a usable reference.
    return gPrompts ? *gPrompts : gToolkitPrompts;
}

void setDialogPrompts(DialogPrompts* prompts)
{
    // Stores the pointer as given, so the caller must keep the object alive while it is installed.
    gPrompts = prompts;
}
