/*
 * Base of the analyser windows. The constructor builds a 1 x 1 key-taking child, the panel canvas
 * and a timer on ID_ANALYSER_TIMER. Show and ShowProbe set or clear the probe mark, show or hide
 * the dialog, then start or stop the timer to match. Each timer event runs the subclass's tick and
 * then idles the canvas frame, but only while the window shows. Closing hides the window. Keys
 * from both the char hook and the child go to OnKey.
 */
#include "workbench/shell/AnalyserDialog.h"

#include "workbench/shell/KitPanelCanvas.h"

#include <wx/toolbar.h>

namespace
{
constexpr int kPlacementMargin = 5;
constexpr long kAnalyserStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP | wxCLIP_CHILDREN;
} // namespace

// ---------------------------------------------------------------- AnalyserDialog

AnalyserDialog::AnalyserDialog(wxWindow* parent, const wxString& title, int intervalMs, HintId hint,
                               int probeMark)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxSize(400, 400), kAnalyserStyle),
      mIntervalMs(intervalMs), mHint(hint), mProbeMark(probeMark)
{
    mKeyWindow = new KeyHandlingScope(this);
    mTimer = std::make_unique<wxTimer>(this, ID_ANALYSER_TIMER); // started when the window shows
    mCanvas = new KitPanelCanvas(this, wxSize(100, 100));
    Bind(wxEVT_TIMER, &AnalyserDialog::OnTimer, this, ID_ANALYSER_TIMER);
    Bind(wxEVT_CLOSE_WINDOW, &AnalyserDialog::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &AnalyserDialog::OnKey, this);
}

AnalyserDialog::~AnalyserDialog()
{
    mTimer->Stop();
}

void AnalyserDialog::finishLayout(int width, int height)
{
    mCanvas->SetSize(0, 0, width, height);
    // The canvas's frame is sized too, not only the canvas window.
    mCanvas->getFrame()->setSize(width, height);
    SetClientSize(width, height);
    PlaceTopRight(0, 0);
}

void AnalyserDialog::mark(bool on)
{
    // Without a marker nothing is marked, and showing still works.
    if (mProbeMarker)
        mProbeMarker(mProbeMark, on);
}

bool AnalyserDialog::Show(bool show)
{
    if (show)
        showHint(mHint);
    mark(show);
    const bool changed = wxDialog::Show(show);
    // Runs after wxDialog::Show, so IsShown already gives the new state.
    followShown();
    return changed;
}

void AnalyserDialog::ShowProbe()
{
    mark(true);
    // Calls the base Show directly, so no hint is shown.
    wxDialog::Show(true);
    followShown();
}

void AnalyserDialog::followShown()
{
    // Touches the timer only when its state differs from the window's.
    if (IsShown() && !mTimer->IsRunning())
        mTimer->Start(mIntervalMs, wxTIMER_CONTINUOUS);
    else if (!IsShown() && mTimer->IsRunning())
        mTimer->Stop();
}

void AnalyserDialog::PlaceTopRight(int dx, int dy)
{
    // The top right of the main frame's client area (below its toolbar).
    wxWindow* main = GetParent();
    if (!main)
        return;
    const wxPoint origin = main->ClientToScreen(wxPoint(0, 0));
    const int clientWidth = main->GetClientSize().GetWidth();
    // Example: client origin x=100, client width 800, window width 400, dx 0 gives x =
    // 100+800-400-0-5 = 495.
    Move(origin.x + clientWidth - GetSize().GetWidth() - dx - kPlacementMargin,
         origin.y + dy + kPlacementMargin);
}

void AnalyserDialog::OnKey(wxKeyEvent& event)
{
    // Escape closes the window as its close box does; the menus' keys go
    // to the main frame.
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE)
        Close();
    else if (mKeyForwarder)
        mKeyForwarder(event);
    else
        event.Skip();
}

void AnalyserDialog::runTick()
{
    // A timer event that arrives after hiding does nothing.
    if (!IsShown())
        return;
    tick();
    mCanvas->getFrame()->idle();
}

void AnalyserDialog::OnTimer(wxTimerEvent&)
{
    runTick();
}

void AnalyserDialog::OnClose(wxCloseEvent&)
{
    // Closing only hides: the window lives as long as the main frame.
    Show(false);
}

// ---------------------------------------------------------------- KeyHandlingScope

KeyHandlingScope::KeyHandlingScope(AnalyserDialog* owner)
    : wxWindow(owner, wxID_ANY, wxDefaultPosition, wxSize(1, 1), 0, "PluginWindow"), mOwner(owner)
{
    Bind(wxEVT_KEY_DOWN, &KeyHandlingScope::OnKey, this);
}

void KeyHandlingScope::OnKey(wxKeyEvent& event)
{
    // Keys reaching the child get the same Escape and forwarding handling as the dialog's own.
    mOwner->OnKey(event);
}
