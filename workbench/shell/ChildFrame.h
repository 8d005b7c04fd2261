// CChildFrame: the window (an MDI child; a tab on GTK) that shows one effect
// on its canvas. The top-level effect has one, the root frame; each nested
// effect opened from a canvas gets one of its own. The frame owns its canvas
// and its file path; it only points at the effect, which the main frame
// deletes after closing every frame that shows a part of it. The frame is
// its canvas's host: it answers what the canvas asks of the windows around
// it, through the main frame it belongs to (none when it sits in another
// parent frame: then those calls do nothing).
//
// GUI thread only.
#pragma once

#include "services/Installation.h"
#include "workbench/shell/CanvasHost.h"

#include <string>
#include <vector>
#include <wx/mdi.h>

class ADspModule;
class CDspSW;
class CMainFrame;
class CompoundModule;

class CChildFrame : public wxMDIChildFrame, public CanvasHost
{
  public:
    explicit CChildFrame(wxMDIParentFrame* parent);
    ~CChildFrame() override;

    // Attaches the effect: a top-level one becomes the root and active frame
    // and receives the audio and MIDI.
    void SetAlgorithm(CompoundModule* algorithm);
    CompoundModule* GetAlgorithm() const { return mAlgorithm; }
    // Adds a module of a factory type with its top-left corner at (x, y) and
    // rebuilds the canvas; null for a library folder or an unknown type.
    ADspModule* AddModule(int typeId, int x, int y) override;
    // Adds an effect file as a nested effect at (x, y); null when it cannot be read.
    CompoundModule* AddEffectAt(const std::string& path, int x, int y) override;
    // Shows the frame's effect as read from the file at path: its modules,
    // the file's name as the title, the frame fitted to the canvas.
    void ShowEffectFile(const std::string& path);
    // Writes the effect to the file path; the engine's answer.
    bool SaveEffect(bool scrambled);
    // Sets the path record (the title follows at the next load or save).
    void SetFilePath(const std::string& path);
    FilePath* GetFilePath() { return &mFilePath; }
    CDspSW* GetCanvas() const { return mCanvas; }
    // The main frame the frame belongs to (null in another parent frame).
    CMainFrame* GetMainFrame() const { return mMainFrame; }
    void DeleteSelection();
    // Sizes the frame to its canvas's content.
    void FitToCanvas();
    // Shows the file's base name as the title (unchanged without a file name).
    void ShowFileNameAsTitle();
    // Leaves the frame lists and lets go of the effect at once.
    void Release();
    // Release, then destroy the window (which the toolkit finishes later).
    void Retire();

    void OnSize(wxSizeEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    // What the canvas asks (CanvasHost.h).
    CompoundModule* TopLevelEffect() const override;
    void RefreshAllViews() override;
    void CloseFramesInside(const ADspModule* module) override;
    void OpenNestedEffect(CompoundModule* nested) override;
    void ShowParamDialog(CompoundModule* effect, ADspParam* param) override;
    AnalyserDialog* AnalyserWindow(bool scope) const override;
    void ShowProbeWindow(bool scope, bool probe) override;
    void AddAnalyserTaps(CompoundModule* effect) override;
    SdxHelpWindow* ContextHelp() const override;

  private:
    CMainFrame* mMainFrame;
    CDspSW* mCanvas = nullptr;
    int mDecorationWidth = 0;
    int mDecorationHeight = 0;
    CompoundModule* mAlgorithm = nullptr;
    FilePath mFilePath;
};

// The root frame (the top-level effect's), the frame last active, and every
// open frame in creation order. The active frame never points at a closed one.
extern CChildFrame* gRootAlgorithmFrame;
extern CChildFrame* gActiveAlgorithmFrame;
extern std::vector<CChildFrame*> gAlgorithmFrames;

// Rebuilds every open canvas (and the front panel through the hook below).
void refreshAllAlgorithmViews();
// Repaints every open canvas in full, at once (a drawing setting changed).
void redrawAllCanvases();
// Set by the plug-in window while it exists: rebuilds the front panel for a
// top-level effect after a structural change.
extern void (*gRebuildFrontPanel)(CompoundModule* effect);
// The frame showing that effect, or null.
CChildFrame* findAlgorithmFrame(const CompoundModule* effect);
