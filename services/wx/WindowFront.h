// The workbench's floating windows in front of the main frame, and the modal
// windows in front of them: one brought forward when it opens or is asked
// for again takes the keyboard, the ones that ask to stay above stay over
// the main frame when the main frame takes the keyboard back, in the order
// the designer left them, and every modal window (a dialog, a file chooser,
// a progress window, a message) opens over all of them with the keyboard,
// which goes back where it was once the modal window closes. GUI thread only.
#pragma once

#include <memory>
#include <wx/string.h>

class wxGenericProgressDialog;
class wxTopLevelWindow;
class wxWindow;

// Shows the window and raises it over every window of the workbench, giving
// it the keyboard: at once (without a window manager nobody else raises it
// or gives it the focus) and once more when the toolkit's events next run (a
// window manager may map it only then). Windows that float over the main
// frame ask to stay above, so that one opened from another lies on top of it
// under a window manager too; such a window is tied to no parent window (a
// window manager keeps a window tied to a parent with that parent, under
// the others). Whenever the window is activated afterwards (a click in it,
// its title bar) it counts as the front one, and a control of it takes the
// keyboard if none has it, so that the workbench's keys work there.
void showInFront(wxTopLevelWindow& window);

// Whenever the main window is activated (a click in it gives it the
// keyboard, and without a window manager the toolkit raises it for that),
// the shown windows that ask to stay above are put back over it, in the
// order they were last brought forward or activated, without taking the
// keyboard: what a window manager does for them, done where none runs.
// Also starts keeping the modal windows in front (below).
void keepFloatingWindowsOver(wxTopLevelWindow& main);

// From now on, every modal window the toolkit shows opens over the floating
// windows: while one of them is shown it asks to stay above too and is tied
// to no window, as they are (set before it is mapped, so that the window
// manager, or the X server's own order where none runs, puts it on top),
// and it is given the keyboard once it is up. One made tied to no window
// opens over the middle of the main frame; none shows in a taskbar. While
// it is open, a window it lies over that is activated (a click in it: a
// window manager raises it and gives it the keyboard) brings the modal
// window back over it with the keyboard. When the modal window closes the
// keyboard goes back to the control that had it before, also when another
// modal window opens at once in its place (a refusal after a progress
// window), and the floating windows are left in their order. Calling it
// again does nothing. A window that is modal without the toolkit's modal
// loop takes part through wxModalDialogHook::CallEnter before it is
// created and CallExit once it is hidden, as ModalProgress does.
void keepModalWindowsInFront();

// A progress window modal to the whole workbench without the toolkit's
// modal loop (the work that shows it lets the events run at each Update),
// opened and closed as every modal window is (above). Closes when it goes.
class ModalProgress
{
  public:
    ModalProgress(const wxString& title, const wxString& message, int maximum, wxWindow* parent, int style);
    ~ModalProgress();
    ModalProgress(const ModalProgress&) = delete;
    ModalProgress& operator=(const ModalProgress&) = delete;

    wxGenericProgressDialog& window() const { return *mDialog; }

  private:
    std::unique_ptr<wxGenericProgressDialog> mDialog;
};

// Raises the window and gives it the keyboard as of now: a modal window
// that opens, or a window that gets the keys back, on the program's own
// account. (The toolkit's Raise stamps its request with the time of the
// last key or click the program saw, which the X server refuses when the
// keyboard has moved since, where no window manager runs.)
void presentNow(wxTopLevelWindow& window);

// The parent a modal window made now by hand is to have: none while a
// window that stays above is shown (see above), else the one wanted.
wxWindow* parentForModal(wxWindow* wanted);
