// The workbench's main window: a multiple-document frame with the menus, the
// toolbar, the recent-effects list, the library and context-help panes on the
// left, the 50 ms main timer and the effect commands that need no canvas.
//
// Each open effect shows in an algorithm frame (CChildFrame: an MDI child, a
// tab on GTK) with its canvas; the top-level effect's is the root frame,
// nested effects opened from a canvas get frames of their own.
#pragma once
#include "services/Installation.h"
#include "workbench/shell/LibraryHost.h"
#include "workbench/shell/MainTimerState.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <wx/mdi.h>

class CLibraryPanel;
class CChildFrame;
class CompoundModule;
class FFTMDIClient;
class OscilloscopeMDIClient;
class SdxHelpWindow;
class wxFileHistory;
class wxSashEvent;
class wxSashWindow;
class wxTimer;
class wxTimerEvent;
class wxToolBar;
class wxTopLevelWindow;

// What the menus and the toolbar show enabled and ticked.
struct CommandStates
{
    bool open = false, playing = false, monitoring = false, soundFile = false, snap = false, help = false,
         library = false, plugin = false, locked = false, presets = false, scope = false, analyser = false;
    bool operator==(const CommandStates&) const = default;
};

class CMainFrame : public wxMDIParentFrame, public LibraryHost
{
  public:
    CMainFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
               long style);
    ~CMainFrame() override;

    // (Re)creates the toolbar from the "toolbarSmall" and "toolbarText" settings.
    void BuildToolBar();
    // Applies the enabled and ticked states to the menus and the toolbar
    // (nothing when they already show them).
    void UpdateCommandStates();
    CommandStates CurrentCommandStates() const;
    // Closes the open effect after the save question: wxID_CANCEL when the
    // user cancelled (or chose to save and nothing was saved), else wxID_YES.
    // A cancelled question changes nothing, the sound that plays included.
    int CloseAlgorithms();
    // Reads the file at path into a new effect, and only once the whole
    // effect is read closes the open effect and shows the new one. A file
    // that cannot be read leaves the open effect, its windows and the audio
    // as they were, with one message naming the file and what is wrong.
    // True when the effect was opened.
    bool LoadEffect(const std::string& path);
    // Creates the root frame for an effect read from the file at path.
    void OpenAlgorithmFrame(const std::string& path, std::unique_ptr<CompoundModule> effect);
    // Shows a nested effect in a frame of its own (the existing one when open).
    CChildFrame* OpenSubAlgorithm(CompoundModule* nested);
    // Adds the oscilloscope and spectrum taps the frame's effect lacks.
    void AddAnalyserModules(CChildFrame* frame, CompoundModule* effect);
    // The menu command a key stands for, 0 for none: the menus' shortcuts,
    // Ctrl+W and Ctrl+F4 (close the effect window) and Space (play).
    int MenuCommandOfKey(const wxKeyEvent& event) const;
    // Runs the menu command of a key pressed in the window (null: the main
    // frame) as the menu would, and answers whether the key was taken: false
    // for a key that is no menu key or that the focused control uses itself
    // (Space on a button or a check box; typing and the editing keys Ctrl+Z,
    // Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+V in a text field); a key whose command
    // is disabled is taken and does nothing. Ctrl+W and Ctrl+F4 in another
    // window close that window; Delete there is that window's own (false).
    bool RunMenuKey(const wxKeyEvent& event, wxTopLevelWindow* window = nullptr);
    // The window passes the menus' keys on to the main frame whichever of
    // its controls has the focus.
    void RouteMenuKeys(wxTopLevelWindow* window);
    // What the library panel asks (LibraryHost.h); the help pane is also the
    // algorithm frames' (null once the frame is being destroyed).
    bool AddToActiveEffect(int typeId, const std::string& name, int x, int y) override;
    SdxHelpWindow* ContextHelp() const override { return mHelpWindow; }
    // What Save As calls so that the library shows a newly saved effect.
    void SetLibraryRefresh(std::function<void()> refresh) { mLibraryRefresh = std::move(refresh); }

    // Commands.
    void OnNew(wxCommandEvent& event);
    void OnOpen(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);
    void OnSaveAs(wxCommandEvent& event);
    void OnRecentEffect(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnUndo(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnBypassModule(wxCommandEvent& event);
    void OnDisconnectModule(wxCommandEvent& event);
    void OnCloseEffectWindow(wxCommandEvent& event);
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
    void OnToggleScope(wxCommandEvent& event);
    void OnToggleAnalyser(wxCommandEvent& event);
    // A pin of the frame's canvas was just connected to a tap: the window of
    // that tap shows it (a probe click shows it at once, the "Connect to"
    // menu first shows the window's hint).
    void ShowProbeWindow(CChildFrame* frame, bool scope, bool probe);
    // A frame goes: windows bound to it bind to the root frame's effect.
    void AlgorithmFrameGone(CChildFrame* frame);

    void OnClose(wxCloseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLibrarySashDragged(wxSashEvent& event);
    void OnHelpSashDragged(wxSashEvent& event);
    void OnTimer(wxTimerEvent& event);

    // The open top-level effect and its frame (null when none), and the
    // root frame's file path (empty without one).
    CompoundModule* GetRootEffect() const { return mEffect.get(); }
    CChildFrame* GetRootFrame() const;
    const FilePath& GetFilePath() const;
    bool AnyModified() const;
    void ClearModified();

    // The oscilloscope and spectrum analyser windows (created hidden with the frame).
    OscilloscopeMDIClient* GetScopeWindow() const { return mScopeWindow; }
    FFTMDIClient* GetAnalyserWindow() const { return mAnalyserWindow; }
    CLibraryPanel* GetLibraryPanel() const { return mLibraryPanel; }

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
    // The key was typed in this frame or one of its effect windows, not in
    // the window given (null: the frame) nor in another top-level window.
    bool KeysInThisFrame(const wxKeyEvent& event, const wxTopLevelWindow* window) const;
    void TogglePane(wxSashWindow* pane);
    // The save question, asked when anything is unsaved: false when the
    // designer cancelled, or chose to save and nothing was saved.
    bool AskToSaveFirst();
    // Writes the effect to the file path; the engine's answer.
    bool SaveEffect(bool scramble);
    void AddToHistory(const std::string& path);
    // Scans the effect folders into the library tree again (after files were
    // written into them).
    void RebuildLibraryTree();
    // Creates the root frame and attaches a new empty top-level effect, or
    // the effect given.
    CChildFrame* CreateRootEffect(const std::string& name);
    CChildFrame* CreateRootEffect(std::unique_ptr<CompoundModule> effect);
    // The effect in the file at path, read off to the side of the open one;
    // null when it cannot be read, after one message naming the file and why.
    std::unique_ptr<CompoundModule> ReadEffectAside(const std::string& path);
    void RefuseWithoutAlgorithm();
    // The analyser windows, created hidden, and their binding to an effect
    // and the algorithm frame that shows its probes (none: unbound and
    // hidden, before the effect goes).
    void CreateAnalyserWindows();
    void BindAnalyserWindows(CChildFrame* frame, CompoundModule* effect);
    // The windows that show the top-level effect besides its frame (the
    // plug-in window, the presets dialog) follow a new effect, or let go of
    // the one that is about to close.
    void AttachEffectWindows();
    void CloseEffectWindows();
    // Quitting, once the save question is answered: every other window of
    // the workbench goes with the frame, Parameter Properties and Presets by
    // their own close, windows of no parent (messages left open or hidden)
    // at once; the frame's own (the analysers) go with it.
    void CloseOwnWindows();

    std::function<void()> mLibraryRefresh;
    wxSashWindow* mHelpPane = nullptr;
    wxSashWindow* mLibraryPane = nullptr;
    SdxHelpWindow* mHelpWindow = nullptr;
    CLibraryPanel* mLibraryPanel = nullptr;
    OscilloscopeMDIClient* mScopeWindow = nullptr;
    FFTMDIClient* mAnalyserWindow = nullptr;
    CChildFrame* mAnalyserFrame = nullptr; // the frame the analyser windows are bound to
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
    std::optional<CommandStates> mShownStates; // none: the menus and tools are not known to show them
    std::function<double()> mCpuLoad;
    std::function<void()> mPanelTick;
    bool mQuitting = false; // the quit is past its question: the frame is going

    // The open top-level effect (one at a time); its frames point into it.
    std::unique_ptr<CompoundModule> mEffect;

    wxDECLARE_EVENT_TABLE();
};

// The main frame once start-up created it (null before and after).
extern CMainFrame* gMainFrame;
// The context-help pane of the main frame (null before it exists).
extern SdxHelpWindow* gContextHelpWindow;
// The path last chosen in Open or Save As, and the folder Open starts in.
extern std::string gLastEffectPath;
extern std::string gLastEffectFolder;

// Anything unsaved in any algorithm frame; clearing every modified mark.
bool anyAlgorithmModified();
void clearAlgorithmModified();
