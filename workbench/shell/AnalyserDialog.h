// AnalyserDialog: what the oscilloscope and spectrum analyser windows share:
// the panel canvas, the timer, the placement at the main frame's top right,
// the keys passed on to the main frame, the hint shown with the window and
// the mark (a PinMark) on the probed pin of the canvas. The main frame that
// creates the windows gives them where the marks and the keys go.
#pragma once

#include "workbench/shell/Hints.h"
#include "workbench/shell/PinMarks.h"

#include <functional>
#include <memory>
#include <wx/dialog.h>
#include <wx/timer.h>

class KitPanelCanvas;

// The id of the analyser windows' timers.
constexpr int ID_ANALYSER_TIMER = 12010;
class AnalyserDialog : public wxDialog
{
  public:
    // Sets or clears the window's mark on the pin its tap is connected to,
    // and refreshes the canvas (set by whoever binds the algorithm frame).
    using ProbeMarker = std::function<void(int mark, bool on)>;
    // Takes the keys the window passes on (set by the main frame).
    using KeyForwarder = std::function<void(wxKeyEvent& event)>;

    AnalyserDialog(wxWindow* parent, const wxString& title, int intervalMs, HintId hint, int probeMark);
    ~AnalyserDialog() override;

    // Showing first shows the window's hint; the probed pin gets the mark
    // while the window shows and loses it when it hides.
    bool Show(bool show = true) override;
    // Shows the window for a probe just connected: the mark, no hint.
    void ShowProbe();
    // Moves the window to the main frame's top right, dx from the right and
    // dy below the top of its client area, with a margin of 5 pixels.
    void PlaceTopRight(int dx, int dy);
    void setProbeMarker(ProbeMarker marker) { mProbeMarker = std::move(marker); }
    void setKeyForwarder(KeyForwarder forwarder) { mKeyForwarder = std::move(forwarder); }
    // F2, F7 and F8 are passed on (to the main frame, which then takes the
    // focus); without a forwarder they do nothing.
    void OnKey(wxKeyEvent& event);

    KitPanelCanvas* getCanvas() const { return mCanvas; }
    // One tick of the timer's work (also run by tests).
    void runTick();

  protected:
    // Sizes the client area to the panel and places the window.
    void finishLayout(int width, int height);
    // The window's own work of a tick (done only while shown).
    virtual void tick() = 0;

  private:
    void OnTimer(wxTimerEvent& event);
    void OnClose(wxCloseEvent& event);
    void mark(bool on);
    // The timer runs only while the window shows: a hidden window has no
    // work, and an idle workbench wakes for none.
    void followShown();

    KitPanelCanvas* mCanvas = nullptr;
    wxWindow* mKeyWindow = nullptr;
    std::unique_ptr<wxTimer> mTimer;
    int mIntervalMs;
    HintId mHint;
    int mProbeMark;
    ProbeMarker mProbeMarker;
    KeyForwarder mKeyForwarder;
};

// The 1 x 1 child that takes the keys while the window has the focus.
class KeyHandlingScope : public wxWindow
{
  public:
    explicit KeyHandlingScope(AnalyserDialog* owner);

  private:
    void OnKey(wxKeyEvent& event);
    AnalyserDialog* mOwner;
};
using KeyHandlingFFT = KeyHandlingScope;
