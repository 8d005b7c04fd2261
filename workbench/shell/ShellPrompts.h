// The workbench shell's own modal interactions beyond the message service:
// the three-way save question, the start dialog, the effect file choosers,
// the preferences dialog and handing a file or address to the desktop.
// Each is a replaceable function, so tests script the answers and the
// preferences dialog can be plugged in where it is built. GUI thread only.
#pragma once
#include <functional>
#include <string>
#include <vector>

class wxDialog;
class wxWindow;

enum class SaveAnswer
{
    Yes,
    No,
    Cancel
};

struct ShellPrompts
{
    // "Do you want to save your changes first?": Yes / No / Cancel, No the default.
    std::function<SaveAnswer(wxWindow* parent, const std::string& text, const std::string& title)>
        askYesNoCancel;
    // The start dialog: the chosen index, or -1 when cancelled.
    std::function<int(wxWindow* parent, const std::vector<std::string>& choices, int preselect)>
        chooseEffectType;
    // An existing file to open: true with the chosen path.
    std::function<bool(wxWindow* parent, const std::string& message, const std::string& folder,
                       const std::string& wildcard, std::string& path)>
        chooseOpenFile;
    // A file to save to (the toolkit asks before overwriting): true with the chosen path.
    std::function<bool(wxWindow* parent, const std::string& message, const std::string& folder,
                       const std::string& proposedName, const std::string& wildcard, std::string& path)>
        chooseSaveFile;
    // The modal preferences dialog titled "Preferences". Empty until the dialog is plugged in.
    std::function<void(wxWindow* parent)> runPreferences;
    // The modal plug-in manager titled "Plugin Manager". Empty until plugged in.
    std::function<void(wxWindow* parent)> runPluginManager;
    // Hands a file or web address to the desktop's opener. The target travels
    // as one argument of an argument vector, never through a shell. False
    // when the opener could not be started (none installed).
    std::function<bool(const std::string& target)> openWithDesktop;
    // Shows a built dialog modally (description, graphic object properties):
    // what its modal loop ended with.
    std::function<int(wxDialog& dialog)> runModal;
};

// The prompts in use (the wx ones until replaced).
ShellPrompts& shellPrompts();
// Back to the wx prompts (and no preferences dialog).
void resetShellPrompts();

// The argument vector the desktop opener is started with for a target.
std::vector<std::string> desktopOpenCommand(const std::string& target);

// Hands the target to the desktop; when no opener could be started, says so
// in a message naming the target.
void openOnDesktopOrSay(const std::string& target);
