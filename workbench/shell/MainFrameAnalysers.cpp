// The main frame's oscilloscope and spectrum analyser windows: created
// hidden at start-up, bound to each effect the frame opens or creates,
// toggled by F7 and F8, the View menu and the toolbar.
#include "workbench/shell/AnalyserWindow.h"
#include "workbench/shell/CommandIds.h"
#include "workbench/shell/MainFrame.h"

void CMainFrame::CreateAnalyserWindows()
{
    mScopeWindow = new OscilloscopeMDIClient(this);
    mScopeWindow->Hide();
    mAnalyserWindow = new FFTMDIClient(this);
    mAnalyserWindow->Hide();
    // The analyser sits below the oscilloscope.
    mAnalyserWindow->PlaceTopRight(0, mScopeWindow->GetSize().GetHeight() + 5);
    Bind(wxEVT_MENU, &CMainFrame::OnToggleScope, this, ID_TOGGLE_SCOPE);
    Bind(wxEVT_MENU, &CMainFrame::OnToggleAnalyser, this, ID_TOGGLE_ANALYSER);
}

void CMainFrame::BindAnalyserWindows(CompoundModule* effect)
{
    for (AnalyserDialog* w : {static_cast<AnalyserDialog*>(mScopeWindow), static_cast<AnalyserDialog*>(mAnalyserWindow)})
        if (w && !effect && w->IsShown())
            w->Hide();
    if (mScopeWindow)
        mScopeWindow->SetEffect(effect);
    if (mAnalyserWindow)
        mAnalyserWindow->SetEffect(effect);
}

void CMainFrame::OnToggleScope(wxCommandEvent&)
{
    if (mScopeWindow)
        mScopeWindow->Show(!mScopeWindow->IsShown());
}

void CMainFrame::OnToggleAnalyser(wxCommandEvent&)
{
    if (mAnalyserWindow)
        mAnalyserWindow->Show(!mAnalyserWindow->IsShown());
}

void CMainFrame::HandleForwardedKey(wxKeyEvent& event)
{
    int command = 0;
    switch (event.GetKeyCode())
    {
    case WXK_F2:
        command = ID_TOGGLE_PLUGIN;
        break;
    case WXK_F7:
        command = mScopeWindow ? ID_TOGGLE_SCOPE : 0;
        break;
    case WXK_F8:
        command = mAnalyserWindow ? ID_TOGGLE_ANALYSER : 0;
        break;
    default:
        break;
    }
    if (command)
    {
        wxCommandEvent e(wxEVT_MENU, command);
        GetEventHandler()->ProcessEvent(e);
    }
}
