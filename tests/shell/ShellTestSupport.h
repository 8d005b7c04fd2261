// The shell tests' world: a wx application under Xvfb, an ALSA device of the
// test's own (so the audio host never meets real hardware), settings in a
// fresh folder per test, and a workbench started with scripted prompts.
#pragma once

#include "services/Preferences.h"
#include "support/RecordingMessages.h"
#include "support/WxTestSupport.h"
#include "workbench/shell/MainFrame.h"
#include "workbench/shell/ShellPrompts.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <wx/app.h>

namespace shelltest
{

extern const bool& gGuiReady; // the toolkit is running (false: no display)

// The file the ALSA test device writes its playback to (raw float32 frames).
std::string alsaOutputPath();

// A fresh folder removed at the end.
class TempFolder
{
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return mPath; }
    std::string file(const std::string& name) const { return mPath + "/" + name; }

  private:
    std::string mPath;
};

// Runs queued events and idle work (deferred window destruction included).
using wxtest::pump;

// What the scripted prompts were asked and will answer.
struct ScriptedPrompts
{
    std::vector<SaveAnswer> saveAnswers; // the save question (Cancel when the script runs out)
    int saveQuestions = 0;
    std::string saveQuestionText, saveQuestionTitle;
    int effectType = 1; // the start dialog's answer (-1 = Cancel)
    std::vector<std::string> startChoices;
    int startPreselect = -1;
    std::string openPath; // the Open chooser's answer ("" = cancelled)
    std::string savePath; // the Save As chooser's answer ("" = cancelled)
    int preferencesRuns = 0;
    size_t messagesBeforePreferences = 0;
    std::vector<std::string> opened; // targets handed to the desktop
    bool openerFound = true;         // false: the desktop has no opener
};

// A started workbench in a fresh settings folder; closed (answering No) at the end.
class Workbench
{
  public:
    Workbench();
    ~Workbench();
    // Starts the workbench (the first-run order plays into the recorder).
    void start();
    // Closes the main frame as the close box does; true when it went.
    bool close(bool force = false);
    void command(int id);
    void ticks(int n);

    CMainFrame* frame() const { return gMainFrame; }
    RecordingMessages messages;
    ScriptedPrompts script;
    TempFolder config;
};

} // namespace shelltest
