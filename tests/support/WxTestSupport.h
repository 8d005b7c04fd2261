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
// Runs a real event loop for a while, pumped before and after: the toolkit
// paints on its frame clock, only inside a running loop.
void runEventLoop(int milliseconds);

// The modal dialogs' end code when a driver had to close one left open.
constexpr int kStillOpen = -999;

// Runs an action on the first modal dialog that shows, from inside its modal
// loop; ends the dialog (with a failure) when the action left it open.
class WhenShown : public wxTimer
{
  public:
    explicit WhenShown(std::function<void(wxDialog&)> action);
    void Notify() override;

  private:
    std::function<void(wxDialog&)> mAction;
    wxDialog* mDialog = nullptr;
    int mTicks = 0;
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
