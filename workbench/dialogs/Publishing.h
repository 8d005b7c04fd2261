// Publishing effects as VST plug-ins: what the plug-in manager does to one
// effect file when the designer installs, uninstalls or deletes it.
//
// Publishing records the effect in the published-effect registry (its file
// and a VST unique ID for good) and copies the plug-in library into the VST
// folder as "<VST folder>/Sonadrix 2/<relative folder>/<effect name>.so":
// the relative folder is the effect's folder below "Factory Effects" (empty
// directly in it) or "/User Effects" followed by its folder below the user
// effects. A host then loads that copy, which finds its effect by its own
// file name. Uninstalling deletes the copy only; deleting also removes a user
// effect's file and the registry record that points at it.
//
// An effect may be kept plain ("Echo.pub") and encrypted ("Echo.enc", which
// File > Encrypt writes beside it): each file is an item of its own, and
// either can be published. Both would publish to the same plug-in file, so
// that file belongs to the one the registry record points at.
//
// GUI thread only (file copies and folder creation block it).
#pragma once

#include <string>

// One effect file (or folder) as the plug-in manager lists it. The dialog
// hangs one on every tree item.
struct CPluginManagerData
{
    std::string fileName;    // the effect file's name with its extension
    std::string name;        // fileName without ".enc", then without ".pub": the effect name
    std::string folderPath;  // the folder holding the file, no trailing "/"
    int isFolder = 0;        // non-zero: a folder item, which stands for no effect
    bool installed = false;  // its plug-in file exists in the VST folder
    bool userEffect = false; // below the user-effects folder: may be deleted

    // The encrypted copy of an effect: the file name ends in ".enc".
    bool encrypted() const;
    // The effect file's full path.
    std::string filePath() const { return folderPath + "/" + fileName; }

    // An effect item for fileName in folderPath (name worked out from fileName).
    static CPluginManagerData forEffect(const std::string& fileName, const std::string& folderPath,
                                        bool userEffect);
};

// The effect name of an effect file: the first ".enc" removed, then the
// first ".pub" ("Echo.pub" -> "Echo", "Echo.pub.bak" -> "Echo.bak").
std::string effectNameOfFile(const std::string& fileName);

// The published plug-in library's file name extension.
constexpr const char* kPluginFileExtension = ".so";
// The library every published effect is a copy of, in the installation folder.
constexpr const char* kPluginLibraryName = "plugcase.so";

// fileExists of the VST folder setting (an empty setting does not exist); the
// default VST folder counts as existing, since installing makes it.
bool vstFolderExists();

// The effect's folder below "<VST folder>/Sonadrix 2" ("" or "/Delays" for
// factory effects, "/User Effects..." for user effects); false when the
// effect lies in neither effects folder.
bool publishedRelativeFolder(const CPluginManagerData& item, std::string& relative);

// Where the effect's plug-in file is (or would be) published; next to the
// effect file itself when it lies in neither effects folder.
std::string publishedLibraryPath(const CPluginManagerData& item);

// Sets item.installed from the presence of its published file (only when
// the VST folder exists), when that file is this item's: the registry record
// points at this item's file, or at no file beside it (then the plain file
// of a pair owns it).
void updateInstalledState(CPluginManagerData& item);

// Creates "<VST folder>/Sonadrix 2" and the effect's relative folder below
// it, level by level. relative receives "/Sonadrix 2" + the relative folder.
// On a folder that cannot be made: "Could not create folder ..." ("Error").
bool createTargetFolders(const CPluginManagerData& item, std::string& relative);

// Install: the registry record first (even when the copy fails later), then
// the folders, then the copy of the plug-in library through a temporary file
// renamed over the target (a host with the old copy loaded keeps running).
// True only when the library was copied; then item.installed is set.
bool installEffect(CPluginManagerData& item);

// Deletes the published file; true only when a file was deleted (then
// item.installed is cleared). Shows nothing.
bool uninstallEffect(CPluginManagerData& item);

// Deletes a user effect's file (false when it is missing) and nothing else:
// the other file of a plain and encrypted pair stays. A factory effect
// is refused: "Attention : <name> is a Factory Effect. You can not delete
// this effect." ("Plugin Manager Info").
bool deleteEffectFile(const CPluginManagerData& item);

// What the Delete command did to one chosen effect.
struct DeleteOutcome
{
    bool confirmed = false;   // the designer ticked the box and pressed OK
    bool uninstalled = false; // its published file was deleted
    bool deleted = false;     // its effect file was deleted (the tree item goes)
};

// The Delete command for one chosen effect item: the warning with its
// check box, naming the files that go, then uninstall (installed effects),
// deleting the file and the registry record that points at it. A folder
// item does nothing.
DeleteOutcome deleteEffect(CPluginManagerData& item);
