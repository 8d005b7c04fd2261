// What every GUI test program shares: the toolkit started once per program
// (assertions reported as test failures, never as a dialog), a driver for
// modal dialogs, and helpers that work controls the way a click does.
//
//   // in one source file of the program:
//   [[maybe_unused]] auto* const gGui = wxtest::addGuiEnvironment("my_test");
//   ...
//   if (!wxtest::guiReady()) GTEST_SKIP() << "no display";
//   wxtest::WhenShown driver([](wxDialog& d) { wxtest::click(d, wxID_OK); });
//   dialog.ShowModal();
#pragma once

#include "support/WaitUntil.h"

#include <chrono>
#include <functional>
#include <string>
#include <wx/timer.h>

class wxDialog;
class wxWindow;

namespace testing
{
class Environment;
}

namespace wxtest
{

// Registers the toolkit's start-up and shut-down with GoogleTest. `prepare`
// runs before the toolkit starts (devices and folders that must be chosen
// first), `finish` after it has stopped. With no display at all the program
// ends at once with exit code 77 (skipped); with a display the toolkit cannot
// start on, every test fails.
::testing::Environment* addGuiEnvironment(const char* program, std::function<void()> prepare = {},
                                          std::function<void()> finish = {});

// The toolkit is running (false: it failed to start, the run fails; tests skip).
bool guiReady();
const bool& guiReadyFlag();

// Lets the toolkit delete the windows whose destruction it deferred.
void deletePendingWindows();
// Runs queued events and idle work (deferred window destruction included).
void pump();
// Runs a real event loop until `done` holds (false when the limit passed
// first), pumped before and after: the toolkit paints on its frame clock and
// hears from the X server only inside a running loop. Tests wait for the
// condition they need this way, never for a time: a busy machine only makes
// the wait longer. Where a test checks that something does not happen, it
// waits for a sign that what would have made it happen was handled.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = sdxtest::kPatience);
// Waits for the X server to have handled everything asked of it so far (its
// answer comes after every event it sent before) and then handles those
// events: focus changes and clicks made through the server are seen.
void syncWithServer();
// Asks every shown top-level window to paint again and waits until one of
// them has (the toolkit has run its frame clock since): what is on screen
// then is what the windows draw now.
bool waitForPaint();

// The modal dialogs' end code when a driver had to close one left open.
constexpr int kStillOpen = -999;

// Runs an action on the first modal dialog that shows, from inside its modal
// loop; ends the dialog (with a failure) when the action left it open for
// the whole patience limit.
class WhenShown : public wxTimer
{
  public:
    explicit WhenShown(std::function<void(wxDialog&)> action);
    void Notify() override;

  private:
    std::function<void(wxDialog&)> mAction;
    wxDialog* mDialog = nullptr;
    std::chrono::steady_clock::time_point mSince = std::chrono::steady_clock::now();
};

// Presses a button as a click does (it must be enabled and shown).
void click(wxWindow& root, int id);
// Ticks or unticks a check box and sends its click event.
void tick(wxWindow& root, int id, bool ticked);
// Selects a radio button and sends its click event.
void chooseRadio(wxWindow& root, int id);
// Selects an entry of a choice list / a combo box and sends its event.
void choose(wxWindow& root, int id, int selection);
void chooseItem(wxWindow& root, int id, int index);
// Moves a slider and sends its event.
void slide(wxWindow& root, int id, int value);
// Types a text into a text field (sends the text event).
void type(wxWindow& root, int id, const std::string& text);
std::string textOf(wxWindow& root, int id);
bool isEnabled(wxWindow& root, int id);
// True while a top-level window with this id exists (not yet deleted).
bool windowExists(int id);

} // namespace wxtest
