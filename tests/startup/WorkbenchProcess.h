// The real workbench program started as a user starts it, in a fresh
// configuration of its own (a temporary XDG_CONFIG_HOME and HOME), and driven
// through the X server: the first start's hints and hardware choice answered,
// an effect file opened through File > Open.
#pragma once

#include "XSession.h"

#include <filesystem>
#include <string>
#include <sys/types.h>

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

} // namespace smoke
