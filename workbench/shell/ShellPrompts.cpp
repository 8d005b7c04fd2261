/*
 * Supplies the toolkit versions of the shell's prompts and holds the one prompt set that the rest
 * of the shell calls through. wxPrompts fills every slot except the preferences and plug-in
 * manager ones, which stay empty until filled in elsewhere. Desktop opening first searches $PATH
 * for the opener named by desktopOpenCommand, then starts it directly with an argument vector.
 */
#include "workbench/shell/ShellPrompts.h"

#include "workbench/shell/CommandIds.h"
#include "workbench/shell/StartDialog.h"

#include "services/HtmlPage.h"
#include "services/Messages.h"

#include <cstdlib>
#include <unistd.h>

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

namespace
{

SaveAnswer wxAskYesNoCancel(wxWindow* parent, const std::string& text, const std::string& title)
{
    // wxNO_DEFAULT makes No the button that Enter presses.
    wxMessageDialog dlg(parent, wxString::FromUTF8(text), wxString::FromUTF8(title),
                        wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_INFORMATION);
    switch (dlg.ShowModal())
    {
    case wxID_YES:
        return SaveAnswer::Yes;
    case wxID_NO:
        return SaveAnswer::No;
    // Any other result, such as closing the dialog without pressing a button, counts as Cancel.
    default:
        return SaveAnswer::Cancel;
    }
}

int wxChooseEffectType(wxWindow* parent, const std::vector<std::string>& choices, int preselect)
{
    wxArrayString items;
    for (const auto& c : choices)
        items.Add(wxString::FromUTF8(c));
    StartDialog dlg(parent, items, ID_START_DIALOG, "New (blank) effect", wxDefaultPosition, wxSize(400, 300),
                    wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    // An out-of-range preselect leaves the radio box's own first choice selected.
    dlg.SetSelection(preselect);
    if (dlg.ShowModal() != wxID_OK)
        return -1;
    return dlg.GetSelection();
}

bool wxChooseOpenFile(wxWindow* parent, const std::string& message, const std::string& folder,
                      const std::string& wildcard, std::string& path)
{
    wxFileDialog dlg(parent, wxString::FromUTF8(message), wxString::FromUTF8(folder), wxEmptyString,
                     wxString::FromUTF8(wildcard), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    path = dlg.GetPath().utf8_string();
    return true;
}

bool wxChooseSaveFile(wxWindow* parent, const std::string& message, const std::string& folder,
                      const std::string& proposedName, const std::string& wildcard, std::string& path)
{
    wxFileDialog dlg(parent, wxString::FromUTF8(message), wxString::FromUTF8(folder),
                     wxString::FromUTF8(proposedName), wxString::FromUTF8(wildcard),
                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    path = dlg.GetPath().utf8_string();
    return true;
}

// True when name is an executable file in one of $PATH's folders.
bool onPath(const std::string& name)
{
    const char* list = std::getenv("PATH");
    const std::string paths = list ? list : "";
    // Using <= also checks the empty entry after a trailing colon. With PATH "a:", the second pass
    // finds start 2 equal to the size and tests ".".
    for (size_t start = 0; start <= paths.size();)
    {
        size_t end = paths.find(':', start);
        if (end == std::string::npos)
            end = paths.size();
        // An empty entry stands for the current folder. With "/usr/bin::/bin" the middle entry
        // becomes ".". An unset or empty PATH makes a single pass over ".".
        const std::string folder = end > start ? paths.substr(start, end - start) : ".";
        if (::access((folder + "/" + name).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool wxOpenWithDesktop(const std::string& target)
{
    const std::vector<std::string> args = desktopOpenCommand(target);
    // Failing here returns false without trying to start anything, so openOnDesktopOrSay can
    // report the missing opener.
    if (!onPath(args.front()))
        return false;
    std::vector<const char*> argv;
    for (const auto& a : args)
        argv.push_back(a.c_str());
    // wxExecute expects a null-terminated vector. The strings stay alive in args until the call
    // returns.
    argv.push_back(nullptr);
    // In async mode wxExecute returns the child's process id, or 0 when the process could not be
    // started.
    return wxExecute(argv.data(), wxEXEC_ASYNC) != 0; // what the opener then does is its own affair
}

ShellPrompts wxPrompts()
{
    ShellPrompts p;
    p.askYesNoCancel = wxAskYesNoCancel;
    p.chooseEffectType = wxChooseEffectType;
    p.chooseOpenFile = wxChooseOpenFile;
    p.chooseSaveFile = wxChooseSaveFile;
    p.openWithDesktop = wxOpenWithDesktop;
    p.runModal = [](wxDialog& dialog) { return dialog.ShowModal(); };
    return p;
}

} // namespace

ShellPrompts& shellPrompts()
{
    // Built on first use. Callers hold references to this one object, and tests replace its
    // members in place.
    static ShellPrompts prompts = wxPrompts();
    return prompts;
}

void resetShellPrompts()
{
    // Assigns a whole new set, so runPreferences and runPluginManager become empty again.
    shellPrompts() = wxPrompts();
}

std::vector<std::string> desktopOpenCommand(const std::string& target)
{
    // Targets are an absolute path or a fixed address, so none starts with "-".
    return {"xdg-open", target};
}

void openOnDesktopOrSay(const std::string& target)
{
    // Covers both an empty openWithDesktop and an opener that could not be started. The target is
    // escaped before it goes into the message.
    if (!shellPrompts().openWithDesktop || !shellPrompts().openWithDesktop(target))
        showMessage("Could not open " + escapeHtml(target) + "\n\nNo program to open it (" +
                        desktopOpenCommand(target).front() +
                        ") was found. Please install one, or open it by hand.",
                    "Sonadrix");
}
