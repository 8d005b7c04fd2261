// The real workbench program started as a user starts it, in a fresh
// configuration of its own (a temporary XDG_CONFIG_HOME and HOME), and driven
// through the X server: the first start's hints and hardware choice answered,
// an effect file opened through File > Open.
#pragma once

#include "XSession.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>

namespace smoke
{

class WorkbenchProcess
{
  public:
    // Makes the temporary folders (removed again when this goes).
    explicit WorkbenchProcess(std::string program);
    ~WorkbenchProcess();
    WorkbenchProcess(const WorkbenchProcess&) = delete;
    WorkbenchProcess& operator=(const WorkbenchProcess&) = delete;

    const std::filesystem::path& folder() const { return mFolder; }
    pid_t pid() const { return mPid; }

    // Starts the program; false when it could not be started.
    bool start();
    // Answers the first start's windows (hints, the hardware help page and
    // Preferences) until only the main window is left; false when another
    // window showed, the main window never did or the program ended.
    bool settleFirstStart(XSession& x);
    // File > Open on the effect file: true once its frame shows the effect.
    bool open(XSession& x, const std::filesystem::path& effect);
    // File > Open's chooser answered with the effect file: true once the
    // chooser has gone (the effect opens then, on the program's own time).
    bool choose(XSession& x, const std::filesystem::path& effect);
    // True while the program runs.
    bool running();
    // Waits for the program to end: its exit status, or -1 when it did not
    // end in time (it is killed then) or ended by a signal (trouble() names it).
    int waitForExit(int seconds);
    // The last thing that went wrong, for a failure message.
    const std::string& trouble() const { return mTrouble; }

  private:
    std::string mProgram;
    std::filesystem::path mFolder;
    pid_t mPid = -1;
    int mStatus = -1;
    std::string mTrouble;
};

// The program's main window ("Sonadrix", or with its CPU load in the title).
std::optional<TopWindow> mainWindow(XSession& x);

// Waits for a window whose title begins with `title` to show and paint,
// answering the hints the workbench may show first (the analysers show one
// on their first start); none when it did not show or the program ended.
std::optional<TopWindow> awaitWindow(XSession& x, WorkbenchProcess& workbench, const std::string& title);

// Where the canvas's point (cx, cy) lies on the screen, found in a picture
// of the main window showing an effect. The canvas's top left corner is
// where the empty canvas's colour begins, leftward from the middle of the
// main window and then upward along its left edge (the effect's modules
// must lie right of and above the middle, clear of that edge).
std::optional<std::pair<int, int>> onCanvas(const Picture& p, const Rect& main, int cx, int cy);

// The factory Slapback's Slap sits at (170, 137) on its canvas. Its first
// parameter row, Time, is drawn from 22 pixels below the module's top and
// answers clicks from 28 to 41 below it: 32 below lies in both. A
// double-click there opens Parameter Properties.
constexpr int kSlapTimeX = 170 + 40;
constexpr int kSlapTimeY = 137 + 32;
// Tone sits at (320, 137): a click on its title bar, 8 pixels below its
// top, selects it; its first parameter row, Freq, lies as Slap's Time does.
constexpr int kToneTitleX = 320 + 40;
constexpr int kToneTitleY = 137 + 8;
constexpr int kToneFreqX = 320 + 40;
constexpr int kToneFreqY = 137 + 32;
// Slapback's plug-in window shows its panel from the window's top left
// corner, the Mix knob's 36 pixels square at (180, 60).
constexpr int kPluginMixX = 180 + 18;
constexpr int kPluginMixY = 60 + 18;

} // namespace smoke
