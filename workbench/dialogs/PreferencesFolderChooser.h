// Asking the designer for a folder (the VST folder of the preferences).
//
// The wx directory chooser sits behind one replaceable function, so that
// tests can answer it from a script instead of a window. GUI thread only.
#pragma once

#include <functional>
#include <string>

class wxWindow;

// Asks for a folder with the prompt; true with the chosen folder, false when
// the designer cancelled.
using FolderChooser = std::function<bool(wxWindow* parent, const std::string& prompt, std::string& chosen)>;

// Installs a chooser; an empty one brings back the toolkit's directory dialog.
void setFolderChooser(FolderChooser chooser);

// The toolkit's directory dialog (default style with its new-folder button,
// no initial folder), or the installed chooser.
bool chooseFolder(wxWindow* parent, const std::string& prompt, std::string& chosen);
