// The workbench's main window: a multiple-document frame with the menus, the
// toolbar, the recent-effects list, the library and context-help panes on the
// left, the 50 ms main timer and the effect commands that need no canvas.
//
// The algorithm canvas and the module library are built elsewhere: until then
// the open effect shows in an effect window (an MDI child, a tab on GTK) with
// its name, and the library pane stays empty (GetLibraryPane()).
#pragma once
#include "services/Installation.h"
#include "workbench/shell/MainTimerState.h"

#include <functional>
#include <memory>
#include <string>
#include <wx/mdi.h>

class CompoundModule;
class SdxHelpWindow;
class wxFileHistory;
class wxSashEvent;
class wxSashWindow;
class wxTimer;
class wxTimerEvent;
class wxToolBar;

// The MDI child that shows the open effect until the algorithm canvas takes
// its place. Closing it closes the effect (with the save question).
class EffectWindow : public wxMDIChildFrame
{
  public:
    EffectWindow(wxMDIParentFrame* parent, const wxString& title);

  private:
    void OnCloseWindow(wxCloseEvent& event);
};

class CMainFrame : public wxMDIParentFrame
{
  public:
    CMainFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
               long style);
    ~CMainFrame() override;

    // (Re)creates the toolbar from the "toolbarSmall" and "toolbarText" settings.
    void BuildToolBar();
    // Applies the enabled and ticked states to the menus and the toolbar.
    void UpdateCommandStates();
    // Closes the open effect after the save question: wxID_CANCEL when the
    // user cancelled, else wxID_YES.
    int CloseAlgorithms();
    // Closes the open effect and opens the file at path.
    void LoadEffect(const std::string& path);
    // Creates the effect window and a new top-level effect and loads the file
    // into it; true when the file was read.
    bool OpenAlgorithmFrame(const std::string& path);

    // Commands.
    void OnNew(wxCommandEvent& event);
    void OnOpen(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);
    void OnSaveAs(wxCommandEvent& event);
    void OnRecentEffect(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnUndo(wxCommandEvent& event);
    void OnSnapToGrid(wxCommandEvent& event);
    void OnToggleLibrary(wxCommandEvent& event);
    void OnToggleHelp(wxCommandEvent& event);
    void OnTogglePlugin(wxCommandEvent& event);
    void OnToggleLock(wxCommandEvent& event);
    void OnTogglePresets(wxCommandEvent& event);
    void OnDescription(wxCommandEvent& event);
    void OnEncrypt(wxCommandEvent& event);
    void OnOpenAudio(wxCommandEvent& event);
    void OnPlay(wxCommandEvent& event);
    void OnLive(wxCommandEvent& event);
    void OnPreferences(wxCommandEvent& event);
    void OnManagePlugins(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnShortcuts(wxCommandEvent& event);
    void OnManual(wxCommandEvent& event);
    void OnWebsite(wxCommandEvent& event);

    void OnClose(wxCloseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLibrarySashDragged(wxSashEvent& event);
    void OnHelpSashDragged(wxSashEvent& event);
    void OnTimer(wxTimerEvent& event);

    // The open top-level effect and its window (null when none).
    CompoundModule* GetRootEffect() const { return mEffect.get(); }
    EffectWindow* GetRootFrame() const { return mRootFrame; }
    const FilePath& GetFilePath() const { return mFilePath; }
    bool AnyModified() const;
    void ClearModified();

    wxSashWindow* GetLibraryPane() const { return mLibraryPane; }
    wxSashWindow* GetHelpPane() const { return mHelpPane; }
    wxFileHistory* GetFileHistory() const { return mFileHistory.get(); }
    MainTimerState& GetTimerState() { return mTimerState; }

    // Where the CPU-load readings come from (the audio host's stream unless replaced).
    void SetCpuLoadSource(std::function<double()> source) { mCpuLoad = std::move(source); }
    // The front panel's idle work and meter refresh, run each tick while set
    // (the plug-in window sets it while it exists).
    void SetPanelTick(std::function<void()> tick) { mPanelTick = std::move(tick); }

    // The web address Help > "Visit orbenic website..." opens.
    static const char* const kWebsite;

  private:
    void LayoutPanes();
    void TogglePane(wxSashWindow* pane);
    // Writes the effect to the file path; the engine's answer.
    bool SaveEffect(bool scramble);
    void AddToHistory(const std::string& path);
    // Creates the effect window and attaches a new empty top-level effect.
    void CreateRootEffect(const std::string& name, const wxString& title);
    void RefuseWithoutAlgorithm();
    // The windows that show the top-level effect besides its frame (the
    // plug-in window, the presets dialog) follow a new effect, or let go of
    // the one that is about to close.
    void AttachEffectWindows();
    void CloseEffectWindows();

    wxSashWindow* mHelpPane = nullptr;
    wxSashWindow* mLibraryPane = nullptr;
    SdxHelpWindow* mHelpWindow = nullptr;
    std::unique_ptr<wxFileHistory> mFileHistory;
    wxToolBar* mToolBar = nullptr;
    wxMenu* mRecentMenu = nullptr;
    wxMenu* mFileMenu = nullptr;
    wxMenu* mEditMenu = nullptr;
    wxMenu* mViewMenu = nullptr;
    wxMenu* mAudioMenu = nullptr;
    wxMenu* mHelpMenu = nullptr;
    std::unique_ptr<wxTimer> mTimer;
    MainTimerState mTimerState;
    std::function<double()> mCpuLoad;
    std::function<void()> mPanelTick;

    // The open effect (one at a time) and the window that shows it.
    std::unique_ptr<CompoundModule> mEffect;
    EffectWindow* mRootFrame = nullptr;
    FilePath mFilePath;

    wxDECLARE_EVENT_TABLE();
};

// The main frame once start-up created it (null before and after).
extern CMainFrame* gMainFrame;
// The context-help pane of the main frame (null before it exists).
extern SdxHelpWindow* gContextHelpWindow;
// The path last chosen in Open or Save As, and the folder Open starts in.
extern std::string gLastEffectPath;
extern std::string gLastEffectFolder;

// Anything unsaved in the open effect; clearing every modified mark.
bool anyAlgorithmModified();
void clearAlgorithmModified();
