// The main frame's oscilloscope and spectrum analyser windows: created
// hidden at start-up, bound to each effect the frame opens or creates (and
// to the frame whose canvas probes it), toggled by F7 and F8, the View menu
// and the toolbar, shown by the canvas's probes.
#include "services/wx/WindowFront.h"
#include "workbench/shell/AnalyserWindow.h"
#include "workbench/shell/CanvasViews.h"
#include "workbench/shell/ChildFrame.h"
#include "workbench/shell/CommandIds.h"
#include "workbench/shell/DspCanvas.h"
#include "workbench/shell/MainFrame.h"
#include "workbench/shell/WindowIcon.h"

#include <wx/weakref.h>

namespace
{

// Sets or clears a window's mark on the pin its tap is connected to in the frame's canvas.
AnalyserDialog::ProbeMarker markerFor(CChildFrame* frame)
{
    if (!frame)
        return {};
    return [frame](int bit, bool on)
    {
        CDspSW* canvas = frame->GetCanvas();
        if (!canvas)
            return;
        if (on)
            canvas->SetProbeMark(bit == kMarkScope ? canvas->GetScopePinView() : canvas->GetAnalyserPinView(),
                                 bit);
        else
            canvas->ClearProbeMarks(bit);
    };
}

} // namespace

void CMainFrame::CreateAnalyserWindows()
{
    mScopeWindow = new OscilloscopeMDIClient(this);
    mScopeWindow->Hide();
    mScopeWindow->SetIcons(windowSDXIcon());
    mAnalyserWindow = new FFTMDIClient(this);
    mAnalyserWindow->Hide();
    mAnalyserWindow->SetIcons(windowSDXIcon());
    // The analyser sits below the oscilloscope.
    mAnalyserWindow->PlaceTopRight(0, mScopeWindow->GetSize().GetHeight() + 5);
    for (AnalyserDialog* w :
         {static_cast<AnalyserDialog*>(mScopeWindow), static_cast<AnalyserDialog*>(mAnalyserWindow)})
        w->setKeyForwarder(
            [frame = wxWeakRef<CMainFrame>(this), w](wxKeyEvent& event)
            {
                if (frame && frame->RunMenuKey(event, w))
                    frame->SetFocus();
                else
                    event.Skip();
            });
    Bind(wxEVT_MENU, &CMainFrame::OnToggleScope, this, ID_TOGGLE_SCOPE);
    Bind(wxEVT_MENU, &CMainFrame::OnToggleAnalyser, this, ID_TOGGLE_ANALYSER);
}

void CMainFrame::BindAnalyserWindows(CChildFrame* frame, CompoundModule* effect)
{
    for (AnalyserDialog* w :
         {static_cast<AnalyserDialog*>(mScopeWindow), static_cast<AnalyserDialog*>(mAnalyserWindow)})
    {
        if (!w)
            continue;
        if (!effect && w->IsShown())
            w->Hide();
        w->setProbeMarker(markerFor(effect ? frame : nullptr));
    }
    mAnalyserFrame = effect ? frame : nullptr;
    if (mScopeWindow)
        mScopeWindow->SetEffect(effect);
    if (mAnalyserWindow)
        mAnalyserWindow->SetEffect(effect);
}

void CMainFrame::ShowProbeWindow(CChildFrame* frame, bool scope, bool probe)
{
    if (frame && frame != mAnalyserFrame && frame->GetAlgorithm())
        BindAnalyserWindows(frame, frame->GetAlgorithm());
    AnalyserDialog* w = scope ? static_cast<AnalyserDialog*>(mScopeWindow) : mAnalyserWindow;
    if (!w)
        return;
    if (probe)
        w->ShowProbe();
    else
        w->Show(true);
}

void CMainFrame::AlgorithmFrameGone(CChildFrame* frame)
{
    if (!frame || frame != mAnalyserFrame)
        return;
    CChildFrame* root = gRootAlgorithmFrame != frame ? gRootAlgorithmFrame : nullptr;
    BindAnalyserWindows(root, root ? root->GetAlgorithm() : nullptr);
}

void CMainFrame::OnToggleScope(wxCommandEvent&)
{
    if (mScopeWindow && mScopeWindow->IsShown())
        mScopeWindow->Hide();
    else if (mScopeWindow)
        showInFront(*mScopeWindow);
}

void CMainFrame::OnToggleAnalyser(wxCommandEvent&)
{
    if (mAnalyserWindow && mAnalyserWindow->IsShown())
        mAnalyserWindow->Hide();
    else if (mAnalyserWindow)
        showInFront(*mAnalyserWindow);
}
