#include "workbench/shell/MainFrame.h"

#include "audio/AudioHandler.h"
#include "audio/MidiHandler.h"
#include "engine/CompoundModule.h"
#include "services/ConfigStore.h"
#include "services/Messages.h"
#include "services/Preferences.h"
#include "services/wx/SdxHelpWindow.h"
#include "services/wx/WindowFront.h"
#include "workbench/dialogs/PresetDialog.h"
#include "workbench/shell/AnalyserWindow.h"
#include "workbench/shell/ChildFrame.h"
#include "workbench/shell/CommandIds.h"
#include "workbench/shell/DspCanvas.h"
#include "workbench/shell/Hints.h"
#include "workbench/shell/LibraryPanel.h"
#include "workbench/shell/PluginWindow.h"
#include "workbench/shell/ShellPrompts.h"
#include "workbench/shell/WindowIcon.h"

#include <algorithm>
#include <array>
#include <wx/anybutton.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/fileconf.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/sashwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textentry.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

CMainFrame* gMainFrame = nullptr;
SdxHelpWindow* gContextHelpWindow = nullptr;
std::string gLastEffectPath;
std::string gLastEffectFolder;

const char* const CMainFrame::kWebsite = "https://www.orbenic.com/";

namespace
{

constexpr float kPaneWidthShare = 0.2f;
// The main timer's tick, and its period while nothing sounds.
constexpr int kTimerMs = 50;
constexpr int kQuietTimerMs = 200;
constexpr float kLibraryHeightShare = 0.7f;

int scaled(int v, float share)
{
    return static_cast<int>(static_cast<double>(v) * static_cast<double>(share));
}

bool shown(const wxWindow* w)
{
    return w && w->IsShown();
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

// clang-format off
wxBEGIN_EVENT_TABLE(CMainFrame, wxMDIParentFrame)
    EVT_MENU(ID_NEW, CMainFrame::OnNew)
    EVT_MENU(ID_OPEN, CMainFrame::OnOpen)
    EVT_MENU(ID_SAVE, CMainFrame::OnSave)
    EVT_MENU(ID_SAVE_AS, CMainFrame::OnSaveAs)
    EVT_MENU(ID_ENCRYPT, CMainFrame::OnEncrypt)
    EVT_MENU(ID_EXIT, CMainFrame::OnExit)
    EVT_MENU_RANGE(ID_RECENT_FIRST, ID_RECENT_LAST, CMainFrame::OnRecentEffect)
    EVT_MENU(ID_UNDO, CMainFrame::OnUndo)
    EVT_MENU(ID_DELETE, CMainFrame::OnDelete)
    EVT_MENU(ID_BYPASS_MODULE, CMainFrame::OnBypassModule)
    EVT_MENU(ID_DISCONNECT_MODULE, CMainFrame::OnDisconnectModule)
    EVT_MENU(wxID_CLOSE, CMainFrame::OnCloseEffectWindow)
    EVT_MENU(ID_SNAP_TO_GRID, CMainFrame::OnSnapToGrid)
    EVT_MENU(ID_TOGGLE_LIBRARY, CMainFrame::OnToggleLibrary)
    EVT_MENU(ID_TOGGLE_HELP, CMainFrame::OnToggleHelp)
    EVT_MENU(ID_TOGGLE_PLUGIN, CMainFrame::OnTogglePlugin)
    EVT_MENU(ID_LOCK_PLUGIN, CMainFrame::OnToggleLock)
    EVT_MENU(ID_TOGGLE_PRESETS, CMainFrame::OnTogglePresets)
    EVT_MENU(ID_DESCRIPTION, CMainFrame::OnDescription)
    EVT_MENU(ID_OPEN_AUDIO, CMainFrame::OnOpenAudio)
    EVT_MENU(ID_PLAY, CMainFrame::OnPlay)
    EVT_MENU(ID_LIVE, CMainFrame::OnLive)
    EVT_MENU(ID_PREFERENCES, CMainFrame::OnPreferences)
    EVT_MENU(ID_MANAGE_PLUGINS, CMainFrame::OnManagePlugins)
    EVT_MENU(ID_ABOUT, CMainFrame::OnAbout)
    EVT_MENU(ID_MANUAL, CMainFrame::OnManual)
    EVT_MENU(ID_WEBSITE, CMainFrame::OnWebsite)
    EVT_MENU(ID_SHORTCUTS, CMainFrame::OnShortcuts)
    EVT_CLOSE(CMainFrame::OnClose)
    EVT_SIZE(CMainFrame::OnSize)
    EVT_TIMER(ID_MAIN_TIMER, CMainFrame::OnTimer)
    EVT_SASH_DRAGGED(ID_SASH_LIBRARY, CMainFrame::OnLibrarySashDragged)
    EVT_SASH_DRAGGED(ID_SASH_HELP, CMainFrame::OnHelpSashDragged)
wxEND_EVENT_TABLE()
    // clang-format on

    CMainFrame::CMainFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                           const wxSize& size, long style)
    : wxMDIParentFrame(parent, id, title, pos, size, style)
{
    gMainFrame = this;
    SetIcons(windowSDXIcon());
    mCpuLoad = [] { return AudioHandler::instance()->getCpuLoad(); };

    // Menus, in the order of the command table.
    mFileMenu = new wxMenu;
    mFileMenu->Append(ID_NEW, _("&New\tCtrl-N"), _("Create a new effect"));
    mFileMenu->Append(ID_OPEN, _("&Open...\tCtrl-O"), _("Open an existing effect"));
    mFileMenu->Append(ID_SAVE, _("&Save\tCtrl-S"), _("Save the current effect"));
    mFileMenu->Append(ID_SAVE_AS, _("Save &As"), _("Save the current effect with a new name"));
    mFileMenu->Append(
        ID_ENCRYPT, _("Encrypt..."),
        _("Save the current effect in an unreadable file (hides your algorithm for public distribution)"));
    mFileMenu->Append(ID_MANAGE_PLUGINS, _("&Manage VST plugins..."),
                      _("Publish your SDX effects as VST plugins"));
    mFileMenu->AppendSeparator();
    mRecentMenu = new wxMenu;
    mFileMenu->Append(ID_RECENT_EFFECTS, _("Recent effects"), mRecentMenu);
    mFileMenu->AppendSeparator();
    mFileMenu->Append(ID_EXIT, _("&Exit\tAlt-X"), _("Quit the program"));

    mEditMenu = new wxMenu;
    mEditMenu->Append(ID_UNDO, _("&Undo\tCtrl-Z"), _("Undo the last action"));
    mEditMenu->AppendSeparator();
    mEditMenu->Append(ID_BYPASS_MODULE, _("&Bypass module"));
    mEditMenu->Append(ID_DISCONNECT_MODULE, _("&Disconnect module"));
    mEditMenu->Append(ID_DELETE, _("D&elete\tDEL"));
    mEditMenu->AppendSeparator();
    mEditMenu->AppendCheckItem(ID_SNAP_TO_GRID, _("&Snap to grid"));

    mViewMenu = new wxMenu;
    mViewMenu->AppendCheckItem(ID_TOGGLE_HELP, _("&Help\tF4"));
    mViewMenu->AppendCheckItem(ID_TOGGLE_LIBRARY, _("&Library\tF3"));
    mViewMenu->AppendCheckItem(ID_TOGGLE_PLUGIN, _("&Plugin\tF2"));
    mViewMenu->AppendCheckItem(ID_TOGGLE_PRESETS, _("P&resets\tF5"));
    mViewMenu->Append(ID_DESCRIPTION, _("&Description\tF6"));
    mViewMenu->AppendCheckItem(ID_TOGGLE_SCOPE, _("&Oscilloscope\tF7"));
    mViewMenu->AppendCheckItem(ID_TOGGLE_ANALYSER, _("&Spectrum Analyser\tF8"));

    mAudioMenu = new wxMenu;
    mAudioMenu->Append(ID_OPEN_AUDIO, _("&Open audio file...\tCtrl-Shift-A"));
    mAudioMenu->AppendCheckItem(ID_PLAY, _("&Play audio file\tSPACE"));
    mAudioMenu->AppendCheckItem(ID_LIVE, _("&Live input\tCtrl-Shift-L"));

    auto* optionsMenu = new wxMenu;
    optionsMenu->Append(ID_PREFERENCES, _("&Preferences"));

    mHelpMenu = new wxMenu;
    mHelpMenu->Append(ID_ABOUT, _("&About\tF1"));
    mHelpMenu->Append(ID_MANUAL, _("&Sonadrix Manual..."));
    mHelpMenu->Append(ID_SHORTCUTS, _("&Keyboard Shortcuts..."));
    mHelpMenu->AppendSeparator();
    mHelpMenu->Append(ID_WEBSITE, _("&Visit orbenic website..."));

    auto* bar = new wxMenuBar;
    bar->Append(mFileMenu, _("&File"));
    bar->Append(mEditMenu, _("&Edit"));
    bar->Append(mViewMenu, _("&View"));
    bar->Append(mAudioMenu, _("&Audio"));
    bar->Append(optionsMenu, _("&Options"));
    bar->Append(mHelpMenu, _("&Help"));
    SetMenuBar(bar);

    CreateStatusBar(1);

    // Ctrl+W and Ctrl+F4 close the active algorithm frame, as its close box does.
    wxAcceleratorEntry keys[] = {wxAcceleratorEntry(wxACCEL_CTRL, 'W', wxID_CLOSE),
                                 wxAcceleratorEntry(wxACCEL_CTRL, WXK_F4, wxID_CLOSE)};
    SetAcceleratorTable(wxAcceleratorTable(2, keys));

    // The recent effects: "file1".."file9" at the root of the configuration store.
    mFileHistory = std::make_unique<wxFileHistory>(9, ID_RECENT_FIRST);
    {
        wxFileConfig& store = configStore();
        mFileHistory->Load(store);
    }
    // Every entry shows its whole path (the toolkit's default shortens those
    // in the newest entry's folder to their names).
    mFileHistory->SetMenuPathStyle(wxFH_PATH_SHOW_ALWAYS);
    mFileHistory->UseMenu(mRecentMenu);
    mFileHistory->AddFilesToMenu(mRecentMenu);

    BuildToolBar();

    // The two panes on the left: the module library above, the context help below.
    const wxSize client = GetClientSize();
    const int paneWidth = scaled(wxDisplay(0u).GetGeometry().GetWidth(), kPaneWidthShare);
    const int libraryHeight = scaled(client.GetHeight(), kLibraryHeightShare);
    mLibraryPane = new wxSashWindow(this, ID_SASH_LIBRARY, wxPoint(0, 0), wxSize(paneWidth, libraryHeight),
                                    wxSW_3D | wxCLIP_CHILDREN, "sashWindow");
    mLibraryPane->SetSashVisible(wxSASH_RIGHT, true);
    mLibraryPane->SetMinimumSizeX(50);
    mLibraryPanel = new CLibraryPanel(mLibraryPane, *this);

    mHelpPane = new wxSashWindow(this, ID_SASH_HELP, wxPoint(0, libraryHeight),
                                 wxSize(paneWidth, client.GetHeight() - libraryHeight),
                                 wxSW_3D | wxCLIP_CHILDREN, "sashWindow");
    mHelpPane->SetSashVisible(wxSASH_RIGHT, true);
    mHelpPane->SetSashVisible(wxSASH_TOP, true);
    mHelpPane->SetMinimumSizeX(50);
    mHelpWindow = new SdxHelpWindow(mHelpPane);
    gContextHelpWindow = mHelpWindow;
    mHelpWindow->ShowTitledText(
        _("Context Help"), _("Click on any object in the algorithm window or the library tree for help..."));

    SetMinSize(wxSize(400, 300));
    // Without a window manager maximising does nothing: start at the screen's size then.
    SetSize(wxDisplay(0u).GetClientArea());
    Maximize(true);
    Show(true);
    LayoutPanes();

    showHint(HINT_WELCOME);
    showHint(HINT_VOLUME_WARNING);

    if (gChooseHardware)
    {
        showHelp("Messages/soundcardsetup.html", "Please choose your hardware!");
        if (shellPrompts().runPreferences)
            shellPrompts().runPreferences(this);
    }

    CreateAnalyserWindows();
    // The parameter properties, the presets, the plug-in window and the
    // analysers stay over the main frame when it takes the keyboard back.
    keepFloatingWindowsOver(*this);

    // The menus' keys run their commands from the frame's key hook, before
    // the focused control and the menus' own accelerators see them, as in
    // the floating windows: the states are brought up to date first, so a
    // key runs whenever its command is there, also when the last update
    // came before the effect opened (GTK's accelerator would drop it while
    // the item still shows greyed). Space plays wherever the focus is (but
    // in a text field): its bare-key accelerator never reaches the command
    // under GTK, the focused control takes the key first.
    Bind(wxEVT_CHAR_HOOK,
         [this](wxKeyEvent& event)
         {
             if (!RunMenuKey(event))
                 event.Skip();
         });
    // Where no control of the frame has the keyboard (none focused yet, or
    // the pointer held by a drag) a key reaches the menus' accelerators
    // alone: the toolkit asks for the items' states just before it runs
    // one, and they are brought up to date then.
    Bind(wxEVT_UPDATE_UI,
         [this](wxUpdateUIEvent& event)
         {
             UpdateCommandStates();
             event.Skip();
         });

    // A menu opens showing what runs, whatever flipped a tick since the last
    // update.
    Bind(wxEVT_MENU_OPEN,
         [this](wxMenuEvent& event)
         {
             UpdateCommandStates();
             event.Skip();
         });

    // A click on a menu item or a tool may flip its own tick: the states are
    // set in full at the next update after any command. Once the quit is
    // past its question no command runs: a key that reaches the frame as it
    // goes (its menus' accelerators) opened a refusal, or a new effect, on a
    // frame being destroyed.
    Bind(wxEVT_MENU,
         [this](wxCommandEvent& event)
         {
             mShownStates.reset();
             if (!mQuitting)
                 event.Skip();
         });

    mTimer = std::make_unique<wxTimer>(this, ID_MAIN_TIMER);
    mTimer->Start(kTimerMs, wxTIMER_CONTINUOUS);
}

CMainFrame::~CMainFrame()
{
    if (mTimer)
        mTimer->Stop();
    mTimer.reset();
    BindAnalyserWindows(nullptr, nullptr);
    // The frames' views let go of the effect before it goes.
    for (CChildFrame* f : std::vector<CChildFrame*>(gAlgorithmFrames))
        f->Release();
    if (mEffect)
    {
        // Closed without CloseAlgorithms: the audio host and MIDI input let go first.
        AudioHandler::instance()->setEffect(nullptr);
        MidiHandler::instance()->setReceiver(nullptr);
        mEffect.reset();
    }
    if (gContextHelpWindow == mHelpWindow)
        gContextHelpWindow = nullptr;
    mHelpWindow = nullptr; // the frames' canvases, destroyed after this, find no help pane
    if (gMainFrame == this)
        gMainFrame = nullptr;
}

// ---------------------------------------------------------------------------
// The menus' keys in the other windows

namespace
{

// The menu item whose shortcut the key is, searched through the submenus.
const wxMenuItem* itemOfKey(const wxMenu& menu, int code, int flags)
{
    for (const wxMenuItem* item : menu.GetMenuItems())
    {
        if (const wxMenu* sub = item->GetSubMenu())
        {
            if (const wxMenuItem* found = itemOfKey(*sub, code, flags))
                return found;
            continue;
        }
        const std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        if (accel && accel->GetKeyCode() == code && accel->GetFlags() == flags)
            return item;
    }
    return nullptr;
}

bool isFunctionKey(int code)
{
    return code >= WXK_F1 && code <= WXK_F24;
}

// What the focused control does with keys of its own.
enum class FocusedControl
{
    Other,     // a canvas, a panel, a list: the menus' keys pass on
    Pressable, // a button, a check box, a radio button, a drop-down list: Space presses it
    TextField, // typing and the editing keys
};

FocusedControl kindOf(const wxWindow* focus)
{
    if (!focus)
        return FocusedControl::Other;
    if (const auto* combo = dynamic_cast<const wxComboBox*>(focus))
        return combo->HasFlag(wxCB_READONLY) ? FocusedControl::Pressable : FocusedControl::TextField;
    if (dynamic_cast<const wxTextEntry*>(focus))
        return FocusedControl::TextField;
    if (dynamic_cast<const wxAnyButton*>(focus) || dynamic_cast<const wxCheckBox*>(focus) ||
        dynamic_cast<const wxRadioButton*>(focus) || dynamic_cast<const wxChoice*>(focus))
        return FocusedControl::Pressable;
    return FocusedControl::Other;
}

// A key that the focused control uses belongs to it: Space on what it
// presses; in a text field everything typed without Ctrl or Alt (Space,
// Delete, Home, End; the function keys are never typed) and the editing
// keys Ctrl+Z, Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+V.
bool controlKeepsKey(FocusedControl control, int code, bool ctrl, bool alt, bool shift)
{
    switch (control)
    {
    case FocusedControl::Other:
        return false;
    case FocusedControl::Pressable:
        return code == WXK_SPACE && !ctrl && !alt && !shift;
    case FocusedControl::TextField:
        if (!ctrl && !alt)
            return !isFunctionKey(code);
        return ctrl && !alt && !shift &&
               (code == 'Z' || code == 'A' || code == 'C' || code == 'X' || code == 'V');
    }
    return false;
}

} // namespace

int CMainFrame::MenuCommandOfKey(const wxKeyEvent& event) const
{
    int code = event.GetKeyCode();
    if (code >= 'a' && code <= 'z')
        code += 'A' - 'a';
    const int flags = (event.ControlDown() ? wxACCEL_CTRL : 0) | (event.AltDown() ? wxACCEL_ALT : 0) |
                      (event.ShiftDown() ? wxACCEL_SHIFT : 0);
    // The frame's own keys for closing the effect window (as in the frame's
    // accelerator table) and Space, which the frame takes before its controls.
    if (flags == wxACCEL_CTRL && (code == 'W' || code == WXK_F4))
        return wxID_CLOSE;
    if (flags == 0 && code == WXK_SPACE)
        return ID_PLAY;
    if (const wxMenuBar* bar = GetMenuBar())
        for (size_t i = 0; i < bar->GetMenuCount(); ++i)
            if (const wxMenuItem* item = itemOfKey(*bar->GetMenu(i), code, flags))
                return item->GetId();
    return 0;
}

bool CMainFrame::RunMenuKey(const wxKeyEvent& event, wxTopLevelWindow* window)
{
    // Once the quit is past its question the menus' commands are over: a
    // key in a window that has not gone yet is that window's own.
    if (mQuitting)
        return false;
    const int command = MenuCommandOfKey(event);
    if (!command)
        return false;
    int code = event.GetKeyCode();
    if (code >= 'a' && code <= 'z')
        code += 'A' - 'a';
    if (controlKeepsKey(kindOf(wxWindow::FindFocus()), code, event.ControlDown(), event.AltDown(),
                        event.ShiftDown()))
        return false;
    // Delete removes what is selected on the canvas only while the keys are
    // in this frame or its effect windows. Typed in another window (a preset
    // picked in the list, a control selected on the unlocked panel, an
    // option of the parameter properties) it is that window's own: the
    // canvas behind is often hidden, and a module deleted there unseen
    // would go into the saved file.
    if (command == ID_DELETE && !KeysInThisFrame(event, window))
        return false;
    // Ctrl+W in another window closes that window, not the effect behind it.
    if (command == wxID_CLOSE && window && window != this)
    {
        window->Close();
        return true;
    }
    UpdateCommandStates(); // the menus may be a tick behind (a sound file just loaded)
    // A greyed command's key does nothing, and goes nowhere else either: GTK
    // would still flip a greyed check item's tick through the menu's own
    // accelerator (Space showed Play ticked with nothing playing).
    if (const wxMenuBar* bar = GetMenuBar())
        if (const wxMenuItem* item = bar->FindItem(command); item && !item->IsEnabled())
            return true;
    wxCommandEvent run(wxEVT_MENU, command);
    run.SetEventObject(this);
    ProcessWindowEvent(run);
    // The ticks show at once what the command changed, as a click in the
    // menu shows it.
    if (!mQuitting)
        UpdateCommandStates();
    return true;
}

bool CMainFrame::KeysInThisFrame(const wxKeyEvent& event, const wxTopLevelWindow* window) const
{
    if (window && window != this)
        return false;
    // The plug-in window, a frame made for this one, passes a key it skips
    // on up to this frame's own key hook: where it was typed decides.
    auto* typedIn = dynamic_cast<wxWindow*>(event.GetEventObject());
    return !typedIn || wxGetTopLevelParent(typedIn) == this;
}

void CMainFrame::RouteMenuKeys(wxTopLevelWindow* window)
{
    if (!window || window == this)
        return;
    // The window may outlive the frame (Parameter Properties has no parent):
    // its keys reach the frame only while the frame stands.
    window->Bind(wxEVT_CHAR_HOOK,
                 [frame = wxWeakRef<CMainFrame>(this), window](wxKeyEvent& event)
                 {
                     if (!frame || !frame->RunMenuKey(event, window))
                         event.Skip();
                 });
}

// ---------------------------------------------------------------------------
// Toolbar

namespace
{

struct ToolSpec
{
    int id;
    const char* label;
    const char* tooltip;
    bool toggle;
    const char* image;
};

const ToolSpec kTools[] = {
    {ID_NEW, "New", "Create a new effect", false, "new"},
    {ID_OPEN, "Open", "Open an existing effect", false, "open"},
    {ID_SAVE, "Save", "Save the current effect", false, "save"},
    {0, nullptr, nullptr, false, nullptr},
    {ID_TOGGLE_HELP, "Help", "Show/hide the context help window", true, "help"},
    {ID_TOGGLE_LIBRARY, "Library", "Show/hide the module library", true, "library"},
    {ID_TOGGLE_PRESETS, "Presets", "Show/hide the presets window", true, "presets"},
    {ID_DESCRIPTION, "Describe", "Edit the effect description", false, "description"},
    {0, nullptr, nullptr, false, nullptr},
    {ID_TOGGLE_PLUGIN, "Plugin", "Show/hide the plugin window", true, "plugin"},
    {ID_LOCK_PLUGIN, "Lock", "Edit/lock the plugin graphical layout", true, "locked"},
    {0, nullptr, nullptr, false, nullptr},
    {ID_OPEN_AUDIO, "Audio", "Load an audio file", false, "audio"},
    {ID_PLAY, "Play", "Play audio file", true, "play"},
    {ID_LIVE, "Live", "Listen to the live input", true, "live"},
    {0, nullptr, nullptr, false, nullptr},
    {ID_TOGGLE_SCOPE, "Scope", "Open the oscilloscope window", true, "scope"},
    {ID_TOGGLE_ANALYSER, "Analyser", "Open the spectrum analyser window", true, "fft"},
};

// The tool's picture from the Graphics folder; drawn here when the file is
// not installed (a tile with the label's first letter).
wxBitmap toolImage(const ToolSpec& tool, bool small)
{
    const int side = small ? 24 : 32;
    const std::string file =
        findGraphicFile(std::string("System/Toolbar/") + tool.image + (small ? "-s.png" : ".png"));
    if (!file.empty())
    {
        wxImage image;
        if (image.LoadFile(wxString::FromUTF8(file), wxBITMAP_TYPE_PNG))
            return wxBitmap(image);
    }
    wxBitmap bitmap(side, side, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetBrush(wxBrush(tool.toggle ? wxColour(70, 110, 160) : wxColour(80, 140, 90)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRoundedRectangle(1, 1, side - 2, side - 2, 4);
    wxFont font = *wxNORMAL_FONT;
    font.SetPixelSize(wxSize(0, side / 2));
    font.MakeBold();
    dc.SetFont(font);
    dc.SetTextForeground(*wxWHITE);
    const wxString letter = wxString::FromUTF8(tool.label).Left(1);
    const wxSize extent = dc.GetTextExtent(letter);
    dc.DrawText(letter, (side - extent.GetWidth()) / 2, (side - extent.GetHeight()) / 2);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

} // namespace

void CMainFrame::BuildToolBar()
{
    if (mToolBar)
    {
        SetToolBar(nullptr);
        mToolBar->Destroy();
        mToolBar = nullptr;
    }
    long style = wxTB_HORIZONTAL | wxTB_FLAT;
    if (gToolbarText)
        style |= wxTB_TEXT;
    mToolBar = CreateToolBar(style, wxID_ANY);
    const bool small = gToolbarSmall != 0;
    mToolBar->SetToolBitmapSize(small ? wxSize(24, 24) : wxSize(32, 32));
    for (const ToolSpec& t : kTools)
    {
        if (!t.label)
        {
            mToolBar->AddSeparator();
            continue;
        }
        mToolBar->AddTool(t.id, _(t.label), toolImage(t, small), _(t.tooltip),
                          t.toggle ? wxITEM_CHECK : wxITEM_NORMAL);
    }
    mToolBar->Realize();
    mShownStates.reset(); // the new tools show their own states until the next update
}

// ---------------------------------------------------------------------------
// Command states and pane layout

CommandStates CMainFrame::CurrentCommandStates() const
{
    AudioHandler* audio = AudioHandler::instance();
    CommandStates s;
    s.open = gRootAlgorithmFrame != nullptr;
    s.playing = audio->isPlaying();
    s.monitoring = audio->isMonitoring();
    s.soundFile = audio->hasSoundFile();
    s.snap = gSnapToGrid == 1;
    s.help = shown(mHelpPane);
    s.library = shown(mLibraryPane);
    s.plugin = gPluginEditorFrame != nullptr;
    s.locked = gPluginEditorFrame && gPluginEditorFrame->IsLocked();
    s.presets = gPresetDlg != nullptr;
    s.scope = shown(mScopeWindow);
    s.analyser = shown(mAnalyserWindow);
    return s;
}

namespace
{
// The menus' check items, with the state each shows.
std::array<std::pair<int, bool>, 9> menuTicks(const CommandStates& s)
{
    return {{{ID_SNAP_TO_GRID, s.snap},
             {ID_TOGGLE_HELP, s.help},
             {ID_TOGGLE_LIBRARY, s.library},
             {ID_TOGGLE_PLUGIN, s.plugin},
             {ID_TOGGLE_PRESETS, s.presets},
             {ID_TOGGLE_SCOPE, s.scope},
             {ID_TOGGLE_ANALYSER, s.analyser},
             {ID_PLAY, s.playing},
             {ID_LIVE, s.monitoring}}};
}

// GTK flips a greyed check item's tick through the menu's own accelerator
// when no control of the frame has the keyboard, and the toolkit, which
// keeps a tick of its own, never hears of it: a tick is compared with what
// the menu shows, and set again past the toolkit's copy where they differ.
bool ticksShown(const wxMenuBar& bar, const CommandStates& s)
{
    for (const auto& [id, ticked] : menuTicks(s))
        if (const wxMenuItem* item = bar.FindItem(id); item && item->IsChecked() != ticked)
            return false;
    return true;
}

void showTick(wxMenuBar& bar, int id, bool ticked)
{
    wxMenuItem* item = bar.FindItem(id);
    if (!item)
        return;
    item->Check(ticked);
    if (item->IsChecked() != ticked)
    {
        item->Check(!ticked);
        item->Check(ticked);
    }
}
} // namespace

void CMainFrame::UpdateCommandStates()
{
    // Set only when something differs from what the menus and the toolbar
    // show: an idle workbench asks the toolkit for nothing.
    const CommandStates s = CurrentCommandStates();
    if (mShownStates && *mShownStates == s && ticksShown(*GetMenuBar(), s))
        return;
    mShownStates = s;
    const bool open = s.open;
    wxMenuBar* bar = GetMenuBar();

    for (int id : {ID_SAVE, ID_SAVE_AS, ID_ENCRYPT, ID_UNDO, ID_BYPASS_MODULE, ID_DISCONNECT_MODULE,
                   ID_DELETE, ID_SNAP_TO_GRID, ID_TOGGLE_PLUGIN, ID_TOGGLE_PRESETS, ID_DESCRIPTION,
                   ID_TOGGLE_SCOPE, ID_TOGGLE_ANALYSER})
        bar->Enable(id, open);
    bar->Enable(ID_PLAY, s.soundFile);
    for (const auto& [id, ticked] : menuTicks(s))
        showTick(*bar, id, ticked);

    if (mToolBar)
    {
        for (int id : {ID_SAVE, ID_TOGGLE_PRESETS, ID_DESCRIPTION, ID_TOGGLE_PLUGIN, ID_TOGGLE_SCOPE,
                       ID_TOGGLE_ANALYSER})
            mToolBar->EnableTool(id, open);
        mToolBar->EnableTool(ID_LOCK_PLUGIN, s.plugin);
        mToolBar->EnableTool(ID_PLAY, s.soundFile);
        mToolBar->ToggleTool(ID_TOGGLE_HELP, s.help);
        mToolBar->ToggleTool(ID_TOGGLE_LIBRARY, s.library);
        mToolBar->ToggleTool(ID_TOGGLE_PRESETS, s.presets);
        mToolBar->ToggleTool(ID_TOGGLE_PLUGIN, s.plugin);
        mToolBar->ToggleTool(ID_LOCK_PLUGIN, s.locked);
        mToolBar->ToggleTool(ID_PLAY, s.playing);
        mToolBar->ToggleTool(ID_LIVE, s.monitoring);
        mToolBar->ToggleTool(ID_TOGGLE_SCOPE, s.scope);
        mToolBar->ToggleTool(ID_TOGGLE_ANALYSER, s.analyser);
    }
}

void CMainFrame::LayoutPanes()
{
    const wxSize size = GetClientSize();
    const int w = size.GetWidth();
    const int h = size.GetHeight();
    const int l = scaled(w, kPaneWidthShare);
    const int t = scaled(h, kLibraryHeightShare);
    const bool library = shown(mLibraryPane);
    const bool help = shown(mHelpPane);
    if (library && help)
    {
        mLibraryPane->SetSize(0, 0, l, t);
        mHelpPane->SetSize(0, t, l, h - t);
    }
    else if (library)
        mLibraryPane->SetSize(0, 0, l, h);
    else if (help)
        mHelpPane->SetSize(0, 0, l, h);
    if (wxWindow* clientArea = GetClientWindow())
    {
        if (library || help)
            clientArea->SetSize(l, 0, w - l, h);
        else
            clientArea->SetSize(0, 0, w, h);
    }
}

void CMainFrame::OnSize(wxSizeEvent&)
{
    LayoutPanes(); // laid out here; the event is not passed on
}

void CMainFrame::OnLibrarySashDragged(wxSashEvent& event)
{
    const int d = event.GetDragRect().GetWidth();
    if (event.GetEdge() != wxSASH_RIGHT || !mLibraryPane || !mHelpPane)
        return;
    const wxSize size = GetClientSize();
    const int libraryHeight = mLibraryPane->GetSize().GetHeight();
    mLibraryPane->SetSize(0, 0, d, libraryHeight);
    mHelpPane->SetSize(0, libraryHeight, d, size.GetHeight() - libraryHeight);
    if (wxWindow* clientArea = GetClientWindow())
        clientArea->SetSize(d, 0, size.GetWidth() - d, size.GetHeight());
}

void CMainFrame::OnHelpSashDragged(wxSashEvent& event)
{
    if (!mLibraryPane || !mHelpPane)
        return;
    const wxSize size = GetClientSize();
    const int h = size.GetHeight();
    if (event.GetEdge() == wxSASH_RIGHT)
    {
        const int d = event.GetDragRect().GetWidth();
        const int helpHeight = mHelpPane->GetSize().GetHeight();
        mLibraryPane->SetSize(0, 0, d, h - helpHeight);
        mHelpPane->SetSize(0, h - helpHeight, d, helpHeight);
        if (wxWindow* clientArea = GetClientWindow())
            clientArea->SetSize(d, 0, size.GetWidth() - d, h);
    }
    else if (event.GetEdge() == wxSASH_TOP)
    {
        const int d = event.GetDragRect().GetHeight();
        const int width = mHelpPane->GetSize().GetWidth();
        mLibraryPane->SetSize(0, 0, width, h - d);
        mHelpPane->SetSize(0, h - d, width, d);
    }
}

void CMainFrame::TogglePane(wxSashWindow* pane)
{
    if (!pane)
        return;
    pane->Show(!pane->IsShown());
    LayoutPanes();
    Layout();
    Refresh(true);
}

void CMainFrame::OnToggleLibrary(wxCommandEvent&)
{
    TogglePane(mLibraryPane);
}

void CMainFrame::OnToggleHelp(wxCommandEvent&)
{
    TogglePane(mHelpPane);
}

// ---------------------------------------------------------------------------
// Main timer

void CMainFrame::OnTimer(wxTimerEvent& event)
{
    // While nothing sounds and no MIDI input is open the timer runs at a
    // quarter of the rate (an idle workbench wakes five times a second, not
    // twenty: meters stand still, edits draw at once); each of its events
    // then counts as the ticks it stands for.
    const int steps = std::max(1, event.GetInterval() / kTimerMs);
    auto dueIn = [steps](auto&& due)
    {
        bool any = false;
        for (int i = 0; i < steps; ++i)
            any = due() || any;
        return any;
    };
    if (dueIn([&] { return mTimerState.autoSaveDue(gAutoSaveTime); }) && gRootAlgorithmFrame &&
        GetFilePath().exists())
    {
        // Auto-save: unscrambled, no backup, no message; only a file saved before.
        if (SaveEffect(false))
            ClearModified();
    }
    if (dueIn([&] { return mTimerState.stateUpdateDue(); }))
        UpdateCommandStates();
    if (mPanelTick)
        mPanelTick();
    if (dueIn([&] { return mTimerState.canvasTickDue(); }))
        for (CChildFrame* f : std::vector<CChildFrame*>(gAlgorithmFrames))
            if (CDspSW* canvas = f->GetCanvas())
                canvas->Tick();
    MidiHandler::instance()->poll();
    if (dueIn([&] { return mTimerState.cpuReadingDue(); }))
    {
        // The title changes only with the figure it shows.
        const double percent = mTimerState.addCpuReading(mCpuLoad ? mCpuLoad() : 0.0);
        if (mTimerState.cpuFigureChanged(percent))
            SetTitle(wxString::FromUTF8(cpuLoadTitle(percent)));
    }
    AudioHandler* audio = AudioHandler::instance();
    const bool quiet =
        !audio->isPlaying() && !audio->isMonitoring() && !MidiHandler::instance()->isInputOpen();
    const int interval = quiet ? kQuietTimerMs : kTimerMs;
    if (mTimer && mTimer->IsRunning() && mTimer->GetInterval() != interval)
        mTimer->Start(interval, wxTIMER_CONTINUOUS);
}

// ---------------------------------------------------------------------------
// Closing

void CMainFrame::OnExit(wxCommandEvent&)
{
    Close(true);
}

void CMainFrame::OnClose(wxCloseEvent& event)
{
    // Leaving the workbench silences it before the save question; a
    // cancelled exit leaves the audio stopped.
    AudioHandler::instance()->abort();
    if (CloseAlgorithms() == wxID_CANCEL)
    {
        if (event.CanVeto())
            event.Veto();
        return; // the frame stays open, the audio stays stopped
    }
    mQuitting = true;
    CloseOwnWindows();
    AudioHandler::instance()->abort();
    if (mTimer)
        mTimer->Stop();
    if (mFileHistory)
        mFileHistory->RemoveMenu(mRecentMenu);
    mFileHistory.reset(); // nothing is stored at exit
    Destroy();
    MidiHandler::destroyInstance();
    AudioHandler::destroyInstance();
}
