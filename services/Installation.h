// The installation folder and the small file helpers shared by the system.
//
// Everything the system ships lies below the folder named by the "InstallDir"
// setting (gInstallDir): factory effects, the user's effects, panel graphics,
// help pages and the default effect. A missing part is fatal: the workbench
// shows a "Fatal Error" box and ends; the plug-in stops loading its effect
// (see ProcessRole.h). Paths use "/"; names read from old files may still
// hold "\\", which normalizeSlashes turns into "/".
#pragma once

#include <string>

// gInstallDir, checked to exist.
std::string getInstallDir();
// The user-effects folder, created when missing.
std::string getUserEffectsDir();
// The factory-effects, graphics and help folders and the default effect, each checked to exist.
std::string getFactoryEffectsDir();
std::string getGraphicsDir();
std::string getHelpDir();
std::string getDefaultEffectPath();

// The full path of a panel graphic named relative to the Graphics folder
// ("knob-060.bmp", "System/bypass.bmp"): the file at that place, else the
// first file of exactly that name (letter case counts) in the folder tree;
// empty when there is none. Names that would leave the Graphics folder
// (absolute, or with a ".." part) find nothing.
std::string findGraphicFile(const std::string& name);
// Depth-first search of folder's tree for a file named name; empty when none.
// Entries starting with "." are skipped; a folder is never the answer.
std::string findFileRecursive(const std::string& folder, const std::string& name);

// True when a file or folder exists at path (an empty path does not).
bool fileExists(const std::string& path);
// Every "\\" becomes "/".
void normalizeSlashes(std::string& path);
// The decimal integer at the start of text after leading white space; 0 when
// there is none. Beyond the int range it saturates.
int stringToInt(const std::string& text);

// The path of an effect file, as an algorithm window keeps it.
class FilePath
{
  public:
    FilePath() = default;

    const std::string& path() const { return mPath; }
    void set(const std::string& path) { mPath = path; }
    // True when something exists at the path (an empty path does not).
    bool exists() const { return fileExists(mPath); }
    // The part after the last "/" or "\\", without its extension unless
    // withExtension; empty when nothing exists at the path or it has no folder part.
    std::string fileName(bool withExtension) const;

  private:
    std::string mPath;
};
