// What the dialog tests share: the GUI toolkit started once per program
// (with assertions reported as test failures, never as a dialog), a small
// effect built in code, scripted file choosers and Yes/No answers, and
// helpers that press buttons and tick boxes the way a click does.
#pragma once

#include "engine/CompoundModule.h"
#include "engine/Params.h"
#include "support/RecordingMessages.h"
#include "support/WxTestSupport.h"
#include "workbench/dialogs/DialogPrompts.h"

#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class wxDialog;
class wxWindow;

namespace dialogtest
{

// A module with one parameter of each kind the dialogs treat differently,
// and a mono and a stereo input and output.
class TestModule : public ADspModule
{
  public:
    static constexpr int kTypeId = 30101;
    TestModule(CompoundModule* owner, const std::string& prefix);
    void reset() override {}

    ADspParam* gain = nullptr;       // 0..100, value 50, smoothable
    IntegerParam* steps = nullptr;   // -10..10, value 2, not smoothable
    EnumParam* mode = nullptr;       // "Soft", "Hard", "Fold"
    FilenameParam* sample = nullptr; // "Load File"
    InputPinM* inM = nullptr;
    InputPinS* inS = nullptr;
    OutputPinM* outM = nullptr;
    OutputPinS* outS = nullptr;

  private:
    int receiveM(const float*, int, int) { return -1; }
    int receiveS(const float*, const float*, int, int) { return -1; }
};

// A top-level effect with two test modules ("A " and "B " prefixes on the
// parameter names).
struct TestEffect
{
    TestEffect();
    std::unique_ptr<CompoundModule> fx;
    TestModule* a = nullptr;
    TestModule* b = nullptr;
};

// Answers file choosers and Yes/No questions from scripts and records them.
class ScriptedPrompts final : public DialogPrompts
{
  public:
    ScriptedPrompts() { setDialogPrompts(this); }
    ~ScriptedPrompts() override { setDialogPrompts(nullptr); }
    ScriptedPrompts(const ScriptedPrompts&) = delete;
    ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;

    bool chooseFileToOpen(wxWindow*, const std::string& message, const std::string& folder,
                          const std::string& wildcard, std::string& chosenPath) override;
    bool askYesNo(wxWindow*, const std::string& text, const std::string& title) override;

    struct Chooser
    {
        std::string message, folder, wildcard;
    };
    std::vector<Chooser> choosers;                              // every file chooser opened
    std::deque<std::string> files;                              // "" = cancelled; empty script = cancelled
    std::vector<std::pair<std::string, std::string>> questions; // (text, title)
    std::deque<bool> yesNo;                                     // empty script = No
};

// The GUI toolkit is running (false: no display; tests skip).
inline bool guiReady()
{
    return wxtest::guiReady();
}

// Runs the dialog modally; each step runs from inside the modal loop, one
// after the other. When the steps leave it open it is ended with
// kStillOpen. Answers what ShowModal answered.
using wxtest::kStillOpen;
int runModal(wxDialog& dialog, std::vector<std::function<void()>> steps);

// Presses Escape on the keyboard (through the X server) with the dialog
// focused, and runs the events until closed() holds; a test failure when
// it never does.
void pressEscape(wxWindow& dialog, const std::function<bool()>& closed);
// The same for a modal dialog: until its modal loop ends.
void pressEscape(wxDialog& dialog);

// Presses a button as a click does (it must be enabled and shown).
inline void press(wxWindow& dialog, int id)
{
    wxtest::click(dialog, id);
}
using wxtest::chooseItem;
using wxtest::chooseRadio;
using wxtest::deletePendingWindows;
using wxtest::isEnabled;
using wxtest::slide;
using wxtest::textOf;
using wxtest::tick;
using wxtest::type;
using wxtest::windowExists;

} // namespace dialogtest
