/*
 * Runs the MDI child windows that each show one effect on a canvas, and keeps globals for every
 * open frame, the root frame with the top-level effect, and the active frame. Giving a frame a
 * top-level effect makes it root and active, and routes MIDI and audio to that effect. Adding a
 * module or an effect resets the canvas's algorithm so it rebuilds its views. Release and the
 * destructor take the frame out of the shared lists, while closing the root frame goes through the
 * main frame's close of all effects. The free functions at the end walk every open frame to
 * rebuild, redraw or find one.
 */
#include "workbench/shell/ChildFrame.h"

#include "audio/AudioHandler.h"
#include "audio/MidiHandler.h"
#include "engine/CompoundModule.h"
#include "services/Messages.h"
#include "services/VisibleText.h"
#include "services/wx/WindowFront.h"
#include "workbench/dialogs/ParamDialog.h"
#include "workbench/shell/AnalyserWindow.h"
#include "workbench/shell/DspCanvas.h"
#include "workbench/shell/MainFrame.h"
#include "workbench/shell/WindowIcon.h"

#include <algorithm>

CChildFrame* gRootAlgorithmFrame = nullptr;
CChildFrame* gActiveAlgorithmFrame = nullptr;
std::vector<CChildFrame*> gAlgorithmFrames;
// Optional hook; while it is null, no front panel is rebuilt when a top-level effect is set or
// refreshed.
void (*gRebuildFrontPanel)(CompoundModule* effect) = nullptr;

namespace
{
bool gInFrameSize = false; // shared by every frame: a resize inside a resize does nothing

// Takes the frame out of the lists; the active frame falls back on the root
// frame, else on the last frame left.
void unregisterFrame(CChildFrame* frame)
{
    // Release and then the destructor both call this, so a frame already gone from the list is
    // tolerated and the second call changes nothing.
    auto it = std::find(gAlgorithmFrames.begin(), gAlgorithmFrames.end(), frame);
    if (it != gAlgorithmFrames.end())
        gAlgorithmFrames.erase(it);
    if (gRootAlgorithmFrame == frame)
        gRootAlgorithmFrame = nullptr;
    // For example, closing an active nested frame makes the root active. If the root itself goes,
    // the last frame in the list becomes active, or null when no frames remain.
    if (gActiveAlgorithmFrame == frame)
        gActiveAlgorithmFrame = gRootAlgorithmFrame        ? gRootAlgorithmFrame
                                : gAlgorithmFrames.empty() ? nullptr
                                                           : gAlgorithmFrames.back();
}
} // namespace

CChildFrame::CChildFrame(wxMDIParentFrame* parent)
    : wxMDIChildFrame(parent, wxID_ANY, _("Algorithm")), mMainFrame(dynamic_cast<CMainFrame*>(parent))
{
    // The frame passes itself by reference, and the canvas calls back into it through the
    // functions under "What the canvas asks".
    mCanvas = new CDspSW(this, *this, wxDefaultPosition, wxSize(500, 400));
    Bind(wxEVT_SIZE, &CChildFrame::OnSize, this);
    Bind(wxEVT_SET_FOCUS, &CChildFrame::OnSetFocus, this);
    Bind(wxEVT_ACTIVATE, &CChildFrame::OnActivate, this);
    Bind(wxEVT_CLOSE_WINDOW, &CChildFrame::OnCloseWindow, this);
}

CChildFrame::~CChildFrame()
{
    // Runs again after Retire, where unregisterFrame finds nothing left to remove.
    unregisterFrame(this);
    if (mCanvas)
        mCanvas->Detach();
}

void CChildFrame::Release()
{
    // The frame leaves the lists first, so the active-frame fallback chooses among the remaining
    // frames. Only then is the main frame told, the canvas detached, and mAlgorithm cleared, after
    // which AddModule and AddEffectAt return null.
    unregisterFrame(this);
    if (mMainFrame)
        mMainFrame->AlgorithmFrameGone(this);
    mCanvas->Detach();
    mAlgorithm = nullptr;
}

void CChildFrame::Retire()
{
    Release();
    // Destroy lets the toolkit delete the window later; the destructor that follows repeats the
    // unregistering harmlessly.
    Destroy();
}

void CChildFrame::SetAlgorithm(CompoundModule* algorithm)
{
    // A null algorithm never counts as top level, so only the canvas and mAlgorithm change for it.
    const bool top = algorithm && algorithm->isTopLevel();
    if (top)
        gRootAlgorithmFrame = gActiveAlgorithmFrame = this;
    mCanvas->SetAlgorithm(algorithm, -1, -1);
    mAlgorithm = algorithm;
    if (top)
    {
        // Only a top-level effect takes over MIDI and audio; a nested frame leaves both pointing
        // at the root effect.
        MidiHandler::instance()->setReceiver(algorithm);
        AudioHandler::instance()->setEffect(algorithm);
        if (gRebuildFrontPanel)
            gRebuildFrontPanel(algorithm);
    }
}

ADspModule* CChildFrame::AddModule(int typeId, int x, int y)
{
    // Folder nodes carry kNoModuleTypeId, so a folder dropped on the canvas ends here with a
    // message and adds nothing.
    if (typeId == kNoModuleTypeId)
    {
        showMessage("Sorry, not implemented yet", "Uh-oh!", true);
        return nullptr;
    }
    if (!mAlgorithm)
        return nullptr;
    // One undo step, with the module where it was put.
    ADspModule* m = mAlgorithm->addModuleAt(typeId, x, y);
    if (!m)
        return nullptr;
    // After the structural change the canvas is given the algorithm again, which makes it throw
    // away its views and build them anew.
    mCanvas->SetAlgorithm(mAlgorithm, -1, -1);
    mAlgorithm->setModified();
    return m;
}

CompoundModule* CChildFrame::AddEffectAt(const std::string& path, int x, int y)
{
    if (!mAlgorithm)
        return nullptr;
    // The effect file path goes in as the last argument. A result that is not a CompoundModule is
    // returned as null and the canvas is not rebuilt.
    auto* nested =
        dynamic_cast<CompoundModule*>(mAlgorithm->addModuleAt(kCompoundTypeId, x, y, path.c_str()));
    if (!nested)
        return nullptr;
    mCanvas->SetAlgorithm(mAlgorithm, -1, -1);
    mAlgorithm->setModified();
    return nested;
}

void CChildFrame::ShowEffectFile(const std::string& path)
{
    // Rebuilds the views, records the path, titles the frame from the file name, then sizes the
    // frame to the canvas.
    mCanvas->SetAlgorithm(mAlgorithm, -1, -1);
    SetFilePath(path);
    ShowFileNameAsTitle();
    FitToCanvas();
}

bool CChildFrame::SaveEffect(bool scrambled)
{
    if (!mAlgorithm)
        return false;
    // Saves to the stored path and refreshes the title only when saving succeeds.
    const bool saved = mAlgorithm->saveToFile(mFilePath.path(), scrambled);
    if (saved)
        ShowFileNameAsTitle();
    return saved;
}

void CChildFrame::SetFilePath(const std::string& path)
{
    mFilePath.set(path);
}

void CChildFrame::ShowFileNameAsTitle()
{
    const std::string name = mFilePath.fileName(false);
    // An empty file name leaves the current title in place.
    if (!name.empty())
        SetTitle(wxString::FromUTF8(visibleName(name)));
}

void CChildFrame::DeleteSelection()
{
    mCanvas->DeleteSelection();
}

void CChildFrame::FitToCanvas()
{
    const wxSize outer = GetSize();
    const wxSize client = GetClientSize();
    // For example, an outer size of 520x460 with a 500x400 client gives 20x60 of decoration, so a
    // 640x480 canvas extent sizes the frame to 660x540.
    mDecorationWidth = outer.GetWidth() - client.GetWidth();
    mDecorationHeight = outer.GetHeight() - client.GetHeight();
    int w = 0, h = 0;
    mCanvas->GetExtent(&w, &h);
    SetSize(w + mDecorationWidth, h + mDecorationHeight);
}

void CChildFrame::OnSize(wxSizeEvent& event)
{
    if (gInFrameSize)
        return;
    // The flag is set before the canvas calls and cleared after them. A size event raised by those
    // calls returns at once, without Skip.
    gInFrameSize = true;
    if (mAlgorithm && mCanvas)
    {
        const wxSize client = GetClientSize();
        // Unlike the other rebuilds, which pass -1, -1, this one hands the canvas the new client
        // size.
        mCanvas->SetAlgorithm(mAlgorithm, client.GetWidth(), client.GetHeight());
        mCanvas->SetSize(client);
    }
    gInFrameSize = false;
    event.Skip();
}

void CChildFrame::OnSetFocus(wxFocusEvent& event)
{
    gActiveAlgorithmFrame = this;
    event.Skip();
}

void CChildFrame::OnActivate(wxActivateEvent& event)
{
    // Only frames still in the list can become active, so a released frame's late activate event
    // cannot make it active again.
    if (event.GetActive() &&
        std::find(gAlgorithmFrames.begin(), gAlgorithmFrames.end(), this) != gAlgorithmFrames.end())
        gActiveAlgorithmFrame = this;
    event.Skip();
}

void CChildFrame::OnCloseWindow(wxCloseEvent& event)
{
    // The root frame's close is the effect's close, with the save question.
    if (this == gRootAlgorithmFrame && mMainFrame)
    {
        // A cancelled close is vetoed where possible; either way the root frame is not retired
        // here.
        if (mMainFrame->CloseAlgorithms() == wxID_CANCEL && event.CanVeto())
            event.Veto();
        return;
    }
    Retire();
    // The frame the effect windows fall back on is shown and takes the
    // keys: without it the focus went with the closed tab, and the next
    // Ctrl+W found no window.
    if (gActiveAlgorithmFrame)
    {
        gActiveAlgorithmFrame->Activate();
        gActiveAlgorithmFrame->GetCanvas()->SetFocus();
    }
}

// ---------------------------------------------------------------------------
// What the canvas asks

CompoundModule* CChildFrame::TopLevelEffect() const
{
    return gRootAlgorithmFrame ? gRootAlgorithmFrame->GetAlgorithm() : nullptr;
}

void CChildFrame::RefreshAllViews()
{
    refreshAllAlgorithmViews();
}

void CChildFrame::CloseFramesInside(const ADspModule* module)
{
    // Iterates a copy because Retire removes frames from gAlgorithmFrames. Walking each frame's
    // parent chain retires every frame showing the module or any effect nested inside it.
    const std::vector<CChildFrame*> frames = gAlgorithmFrames;
    for (CChildFrame* f : frames)
    {
        for (const ADspModule* m = f->GetAlgorithm(); m; m = m->getParent())
            if (m == module)
            {
                f->Retire();
                break;
            }
    }
}

void CChildFrame::OpenNestedEffect(CompoundModule* nested)
{
    if (mMainFrame)
        mMainFrame->OpenSubAlgorithm(nested);
}

void CChildFrame::ShowParamDialog(CompoundModule* effect, ADspParam* param)
{
    // Created on first use and shared by all frames through gParamDlg; later calls only retarget
    // it.
    if (!gParamDlg)
    {
        // Whichever frame opened it, the dialog's edits show in every canvas.
        gParamDlg = new CEditParamDlg([] { refreshAllAlgorithmViews(); });
        gParamDlg->SetIcons(windowSDXIcon());
        if (mMainFrame)
            mMainFrame->RouteMenuKeys(gParamDlg);
    }
    gParamDlg->SetParam(effect, param);
    // Asked for again, it comes in front of the windows opened since.
    showInFront(*gParamDlg);
}

AnalyserDialog* CChildFrame::AnalyserWindow(bool scope) const
{
    if (!mMainFrame)
        return nullptr;
    return scope ? static_cast<AnalyserDialog*>(mMainFrame->GetScopeWindow())
                 : static_cast<AnalyserDialog*>(mMainFrame->GetAnalyserWindow());
}

void CChildFrame::ShowProbeWindow(bool scope, bool probe)
{
    if (mMainFrame)
        mMainFrame->ShowProbeWindow(this, scope, probe);
}

void CChildFrame::AddAnalyserTaps(CompoundModule* effect)
{
    if (mMainFrame)
        mMainFrame->AddAnalyserModules(this, effect);
}

SdxHelpWindow* CChildFrame::ContextHelp() const
{
    return mMainFrame ? mMainFrame->ContextHelp() : nullptr;
}

// ---------------------------------------------------------------------------
// Every open frame

void refreshAllAlgorithmViews()
{
    // Iterates a copy, so changes to gAlgorithmFrames during a rebuild cannot disturb the walk.
    const std::vector<CChildFrame*> frames = gAlgorithmFrames;
    for (CChildFrame* f : frames)
    {
        f->GetCanvas()->SetAlgorithm(f->GetAlgorithm(), -1, -1);
        if (gRebuildFrontPanel && f->GetAlgorithm() && f->GetAlgorithm()->isTopLevel())
            gRebuildFrontPanel(f->GetAlgorithm());
    }
}

void redrawAllCanvases()
{
    for (CChildFrame* f : gAlgorithmFrames)
        if (CDspSW* canvas = f->GetCanvas())
        {
            // Update makes the toolkit paint the invalidated area now instead of at the next idle.
            canvas->RefreshView(true);
            canvas->Update();
        }
}

CChildFrame* findAlgorithmFrame(const CompoundModule* effect)
{
    // Returns the first frame showing the effect, or null when no frame shows it.
    for (CChildFrame* f : gAlgorithmFrames)
        if (f->GetAlgorithm() == effect)
            return f;
    return nullptr;
}
