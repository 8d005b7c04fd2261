// The workbench's floating windows as the X server stacks them: a window
// that one of the others opens or raises shows on top of every window of
// the workbench, with the keyboard. The order is the one a window manager
// keeps: windows that ask to stay above (_NET_WM_STATE_ABOVE) lie over the
// others whatever the server's own order, and within each layer the
// server's order holds (under Xvfb, with no window manager, the server's
// order alone is what the screen shows). Under a window manager (the
// program runs a second time under openbox, SDX_WINDOW_MANAGER) each window
// lies in the frame the manager put it in, and the frames' order is the one
// the screen shows. Modal windows (Preferences, the file choosers, the
// progress window of a sound file, a message) open over all of them with
// the keyboard and give it back when they close; whichever window then
// holds the keyboard hears the workbench's keys.
#include "PluginWindowTestSupport.h"

#include "audio/AudioHandler.h"
#include "engine/CompoundModule.h"
#include "engine/ModuleTypes.h"
#include "modules/advanced/SamplePlayer.h"
#include "services/Messages.h"
#include "services/Preferences.h"
#include "services/wx/WxMessageService.h"
#include "support/RealKeys.h"
#include "support/WaitUntil.h"
#include "workbench/dialogs/DialogIds.h"
#include "workbench/dialogs/ParamDialog.h"
#include "workbench/dialogs/PluginManagerDialog.h"
#include "workbench/dialogs/PreferencesDialog.h"
#include "workbench/dialogs/PreferencesFolderChooser.h"
#include "workbench/dialogs/PresetDialog.h"
#include "workbench/shell/AnalyserWindow.h"
#include "workbench/shell/ChildFrame.h"
#include "workbench/shell/CommandIds.h"
#include "workbench/shell/DspCanvas.h"
#include "workbench/shell/PluginWindow.h"
#include "workbench/shell/ScopeWindow.h"
#include "workbench/shell/SoundLoadWindow.h"

#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/progdlg.h>
#include <wx/sashwin.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace pwtest;

namespace
{

// Our own connection to the server, and the toolkit's X window of a wx window.
class XStacking
{
  public:
    XStacking()
        : mDisplay(XOpenDisplay(nullptr)),
          mWidgetWindow(reinterpret_cast<WidgetWindowFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"))),
          mXid(reinterpret_cast<XidFn>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid")))
    {
    }
    ~XStacking()
    {
        if (mDisplay)
            XCloseDisplay(mDisplay);
    }
    XStacking(const XStacking&) = delete;
    XStacking& operator=(const XStacking&) = delete;

    bool usable() const { return mDisplay && mWidgetWindow && mXid; }

    Window xid(wxWindow& window) const
    {
        void* gdkWindow = window.GetHandle() ? mWidgetWindow(window.GetHandle()) : nullptr;
        return gdkWindow ? mXid(gdkWindow) : 0;
    }

    // Where the window lies: its layer (1 when it asks to stay above), then
    // the place among the root's children, bottom first, of the window or
    // of the frame a window manager put it in; -1 when not there.
    std::pair<int, int> place(Window window) const
    {
        XSync(mDisplay, False);
        const Window frame = frameOf(window);
        Window root = DefaultRootWindow(mDisplay), parent = 0, *children = nullptr;
        unsigned int count = 0;
        int at = -1;
        if (frame && XQueryTree(mDisplay, root, &root, &parent, &children, &count))
            for (unsigned int i = 0; i < count; ++i)
                if (children[i] == frame)
                    at = static_cast<int>(i);
        if (children)
            XFree(children);
        return {staysAbove(window) ? 1 : 0, at};
    }

    // A window manager runs on the server (it announces itself on the root).
    bool managed() const
    {
        const Atom check = XInternAtom(mDisplay, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(mDisplay, DefaultRootWindow(mDisplay), check, 0, 1, False,
                                              XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                           data && count == 1;
        if (data)
            XFree(data);
        return found;
    }

    // What a window manager keeps a window by, beside its layer: the window
    // it is tied to (0 for none), which it then never goes over, and whether
    // it says it is a dialog (the dialogs tied to no window lie over every
    // plain window of the program).
    Window tiedTo(Window window) const
    {
        Window parent = 0;
        return XGetTransientForHint(mDisplay, window, &parent) ? parent : 0;
    }
    bool saysDialog(Window window) const
    {
        return hasAtom(window, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG");
    }

    // The root's child that holds the window: the window itself, or the
    // frame a window manager put it in; 0 when there is none.
    Window frameOf(Window window) const
    {
        for (Window w = window; w;)
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(mDisplay, w, &root, &parent, &children, &count))
                return 0;
            if (children)
                XFree(children);
            if (parent == root)
                return w;
            w = parent;
        }
        return 0;
    }

    // The window (or a window inside it) has the keyboard.
    bool hasKeys(Window window) const
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(mDisplay, &focus, &revert);
        for (Window w = focus; w && w != PointerRoot;)
        {
            if (w == window)
                return true;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(mDisplay, w, &root, &parent, &children, &count))
                return false;
            if (children)
                XFree(children);
            if (parent == root)
                return false;
            w = parent;
        }
        return false;
    }

    // The window asks to be left out of a taskbar.
    bool outOfTaskbar(Window window) const
    {
        return hasAtom(window, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR");
    }

    // The window's own area on the screen (without a window manager's frame).
    wxRect area(Window window) const
    {
        XWindowAttributes a{};
        int x = 0, y = 0;
        Window child = 0;
        if (!window || !XGetWindowAttributes(mDisplay, window, &a) ||
            !XTranslateCoordinates(mDisplay, window, DefaultRootWindow(mDisplay), 0, 0, &x, &y, &child))
            return {};
        return {x, y, a.width, a.height};
    }

    // A point of the screen inside the window where no other window lies
    // over it: where a click lands in it. False when it shows nowhere.
    bool uncovered(Window window, wxPoint& at) const
    {
        XSync(mDisplay, False);
        const Window frame = frameOf(window);
        const wxRect inside = area(window);
        struct Shown
        {
            Window window;
            wxRect rect;
        };
        std::vector<Shown> shown; // the root's children shown, the top one first
        Window root = DefaultRootWindow(mDisplay), parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!frame || inside.IsEmpty() || !XQueryTree(mDisplay, root, &root, &parent, &children, &count))
            return false;
        for (unsigned int i = count; i-- > 0;)
        {
            XWindowAttributes a{};
            if (XGetWindowAttributes(mDisplay, children[i], &a) && a.map_state == IsViewable)
                shown.push_back({children[i], wxRect(a.x, a.y, a.width + 2 * a.border_width,
                                                     a.height + 2 * a.border_width)});
        }
        if (children)
            XFree(children);
        for (int y = inside.y + 4; y < inside.GetBottom() - 4; y += 8)
            for (int x = inside.x + 6; x < inside.GetRight() - 4; x += 8)
                for (const Shown& s : shown)
                    if (s.rect.Contains(x, y))
                    {
                        if (s.window == frame)
                        {
                            at = {x, y};
                            return true;
                        }
                        break;
                    }
        return false;
    }

    // Waits until the window manager has handled everything the server
    // sent it so far (a click, say): it answers a request for a window's
    // frame only once it has handled what came before. True at once where
    // none runs.
    bool managerCaughtUp() const
    {
        if (!managed())
            return true;
        const Window root = DefaultRootWindow(mDisplay);
        const Window probe = XCreateSimpleWindow(mDisplay, root, 0, 0, 1, 1, 0, 0, 0);
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = probe;
        request.xclient.message_type = XInternAtom(mDisplay, "_NET_REQUEST_FRAME_EXTENTS", False);
        request.xclient.format = 32;
        XSendEvent(mDisplay, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
        const Atom extents = XInternAtom(mDisplay, "_NET_FRAME_EXTENTS", False);
        const bool answered = sdxtest::waitUntil(
            [&]
            {
                Atom type = 0;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                XSync(mDisplay, False);
                const bool found = XGetWindowProperty(mDisplay, probe, extents, 0, 4, False, AnyPropertyType,
                                                      &type, &format, &count, &after, &data) == Success &&
                                   data && count == 4;
                if (data)
                    XFree(data);
                return found;
            },
            [] {});
        XDestroyWindow(mDisplay, probe);
        XSync(mDisplay, False);
        return answered;
    }

  private:
    bool staysAbove(Window window) const { return hasAtom(window, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"); }

    // The window's list property holds the atom.
    bool hasAtom(Window window, const char* property, const char* name) const
    {
        const Atom list = XInternAtom(mDisplay, property, False);
        const Atom wanted = XInternAtom(mDisplay, name, False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(mDisplay, window, list, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                               &data) == Success &&
            data && format == 32)
        {
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i)
                found = found || atoms[i] == wanted;
        }
        if (data)
            XFree(data);
        return found;
    }

    using WidgetWindowFn = void* (*)(void*);
    using XidFn = Window (*)(void*);
    Display* mDisplay;
    WidgetWindowFn mWidgetWindow;
    XidFn mXid;
};

// Runs the events, and the calls the workbench deferred until they ran
// (as its own event loop does when idle), until the condition holds.
bool waitFor(const std::function<bool()>& condition)
{
    return wxtest::runUntil(
        [&]
        {
            wxTheApp->ProcessPendingEvents();
            return condition();
        });
}

class WindowStacking : public PanelFixture
{
  protected:
    // Every window of the workbench on the screen now.
    std::vector<wxTopLevelWindow*> shownWindows() const
    {
        std::vector<wxTopLevelWindow*> all{wb.frame(),
                                           gParamDlg,
                                           gPresetDlg,
                                           gPluginEditorFrame,
                                           wb.frame()->GetScopeWindow(),
                                           wb.frame()->GetAnalyserWindow()};
        std::vector<wxTopLevelWindow*> shown;
        for (wxTopLevelWindow* w : all)
            if (w && w->IsShownOnScreen())
                shown.push_back(w);
        return shown;
    }

    // The window lies over every other window of the workbench and has the keyboard.
    bool inFront(wxTopLevelWindow& window) const
    {
        const Window id = x.xid(window);
        if (!id || !x.hasKeys(id))
            return false;
        const std::pair<int, int> front = x.place(id);
        for (wxTopLevelWindow* other : shownWindows())
            if (other != &window && x.place(x.xid(*other)) > front)
                return false;
        return true;
    }

    // Why not: who lies over it, and who has the keys.
    std::string why(wxTopLevelWindow& window) const
    {
        std::string text = "over it:";
        const std::pair<int, int> front = x.place(x.xid(window));
        for (wxTopLevelWindow* other : shownWindows())
            if (other != &window && x.place(x.xid(*other)) > front)
                text += " \"" + other->GetTitle().utf8_string() + "\"";
        text += x.hasKeys(x.xid(window)) ? "; it has the keyboard" : "; it has not the keyboard";
        for (wxTopLevelWindow* other : shownWindows())
            if (other != &window && x.hasKeys(x.xid(*other)))
                text += ", \"" + other->GetTitle().utf8_string() + "\" has it";
        return text;
    }

    // The main frame has the keyboard, and every floating window shown lies
    // over it in the server's own order, as the screen shows it without a
    // window manager.
    bool underTheFloatingWindows(wxTopLevelWindow& main) const
    {
        const Window id = x.xid(main);
        if (!id || !x.hasKeys(id))
            return false;
        const int at = x.place(id).second;
        for (wxTopLevelWindow* other : shownWindows())
            if (other != &main && x.place(x.xid(*other)).second < at)
                return false;
        return true;
    }

    std::string whyNotUnder(wxTopLevelWindow& main) const
    {
        std::string text = "under it:";
        const int at = x.place(x.xid(main)).second;
        for (wxTopLevelWindow* other : shownWindows())
            if (other != &main && x.place(x.xid(*other)).second < at)
                text += " \"" + other->GetTitle().utf8_string() + "\"";
        text += x.hasKeys(x.xid(main)) ? "; it has the keyboard" : "; it has not the keyboard";
        return text;
    }

    ADspParam* someParam(int index) const
    {
        int i = 0;
        for (const auto& m : effect()->getChildren())
            for (ADspParam* p : m->getParams())
                if (i++ == index)
                    return p;
        return nullptr;
    }

    void SetUp() override
    {
        PanelFixture::SetUp();
        if (IsSkipped() || HasFatalFailure() || !x.usable())
            return;
        // Run under a window manager: it announces itself once it runs.
        if (const char* manager = std::getenv("SDX_WINDOW_MANAGER"); manager && *manager)
        {
            ASSERT_TRUE(waitFor([this] { return x.managed(); })) << manager << " did not start";
        }
    }

    // The shown windows of the workbench as the screen stacks them, bottom first.
    std::vector<wxTopLevelWindow*> stackingOrder() const
    {
        std::vector<wxTopLevelWindow*> order = shownWindows();
        std::stable_sort(order.begin(), order.end(),
                         [this](wxTopLevelWindow* a, wxTopLevelWindow* b)
                         { return x.place(x.xid(*a)) < x.place(x.xid(*b)); });
        return order;
    }

    static std::string titles(const std::vector<wxTopLevelWindow*>& windows)
    {
        std::string text;
        for (const wxTopLevelWindow* w : windows)
            text += " \"" + w->GetTitle().utf8_string() + "\"";
        return text;
    }

    // Waits until the condition holds, and holds still once the window
    // manager has handled everything asked of the server so far and the
    // workbench has handled what that brought (where the keyboard went,
    // the deferred calls after it): a state the manager is about to leave,
    // a request of the workbench's or a closed window's taking down still
    // before it, is not taken for the one it leaves. On a busy machine the
    // manager comes to them late. Where none runs, the condition alone.
    bool waitForSettled(const std::function<bool()>& condition)
    {
        return waitFor(
            [&]
            {
                if (!condition())
                    return false;
                wxtest::syncWithServer();
                if (!x.managerCaughtUp())
                    return false;
                wxtest::syncWithServer();
                wxTheApp->ProcessPendingEvents();
                return condition();
            });
    }

    // Brings a window forward with the keyboard as a click in it does: a
    // floating window comes on top, the main frame takes the keys under the
    // floating windows. The click's time is the program's latest: a request
    // for the keyboard it makes later, stamped with it, is not refused as
    // older than the focus given here. The workbench has seen it come
    // forward once this returns, as it has when the next click or key comes.
    bool bringForward(wxTopLevelWindow& window)
    {
        const bool main = &window == wb.frame();
        if (main)
            gRootAlgorithmFrame->GetCanvas()->SetFocus(); // a click in the canvas
        // Raised and activated as a window manager does on a click. Where
        // none runs, the toolkit raises the main frame only as it takes the
        // keyboard: a click in it while it has them raises nothing.
        if (!main || x.managed() || !x.hasKeys(x.xid(window)))
            window.Raise();
        if (!wxtest::focusWindow(window) || !wxtest::pressKeys("shift"))
            return false;
        return waitForSettled(
            [&] { return (main ? underTheFloatingWindows(window) : inFront(window)) && window.IsActive(); });
    }

    // The workbench's keys work where the keyboard is: F3 shows or hides
    // the library pane, and F3 again puts it back.
    bool keysWork()
    {
        const wxWindow* pane = wb.frame()->GetLibraryPane();
        const bool shown = pane->IsShown();
        return wxtest::pressKeys("F3") && waitFor([&] { return pane->IsShown() != shown; }) &&
               wxtest::pressKeys("F3") && waitFor([&] { return pane->IsShown() == shown; });
    }

    // The floating windows around the effect: the parameter properties of a
    // parameter, Presets, and the plug-in window, which the effect opened.
    void openTheFloatingWindows()
    {
        gRootAlgorithmFrame->ShowParamDialog(effect(), someParam(0));
        wb.command(ID_TOGGLE_PRESETS);
        ASSERT_TRUE(waitFor(
            []
            {
                return gParamDlg && gParamDlg->IsShownOnScreen() && gPresetDlg &&
                       gPresetDlg->IsShownOnScreen() && gPluginEditorFrame &&
                       gPluginEditorFrame->IsShownOnScreen();
            }));
        settle();
    }

    XStacking x;
};

// While the checks of a modal window run and the window closes: the real
// message boxes, file choosers and Preferences in place of the scripted
// ones (the sound file chooser answers the script's path).
class RealModalWindows
{
  public:
    explicit RealModalWindows(Workbench& wb) : mWb(wb), mScripted(shellPrompts())
    {
        resetShellPrompts();
        const ShellPrompts real = shellPrompts();
        shellPrompts() = mScripted;
        shellPrompts().chooseOpenFile = real.chooseOpenFile;
        shellPrompts().chooseSaveFile = real.chooseSaveFile;
        shellPrompts().askYesNoCancel = real.askYesNoCancel;
        shellPrompts().runPreferences = [](wxWindow* parent)
        {
            CPreferencesDlg dialog(parent, _("Preferences"));
            dialog.ShowModal();
        };
        setMessageService(&mMessages);
    }
    ~RealModalWindows()
    {
        shellPrompts() = mScripted;
        setMessageService(&mWb.messages);
    }
    RealModalWindows(const RealModalWindows&) = delete;
    RealModalWindows& operator=(const RealModalWindows&) = delete;

    // The scripted prompts the workbench was started with.
    const ShellPrompts& scripted() const { return mScripted; }

  private:
    Workbench& mWb;
    ShellPrompts mScripted;
    WxMessageService mMessages;
};

// The first modal window opened from now on (a dialog in its modal loop, a
// file chooser, a progress window) is handed to `check` once it is on the
// screen, from inside its loop; the check presses the key that closes it
// and returns, and the window's loop takes the key, as it takes a hand's.
// The loop ends as the window goes: nothing of the workbench runs inside it
// after that, as in a designer's session (run there, the activation of the
// window that gets the keys as the modal window goes would put the modal
// window back on the screen for a moment). A window in
// the toolkit's modal loop that the key left open is closed once the
// patience limit has passed, and counts as left open.
class ModalWatch final : public wxTimer, public wxModalDialogHook
{
  public:
    explicit ModalWatch(std::function<void(wxTopLevelWindow&)> check) : mCheck(std::move(check))
    {
        Register();
        Start(20);
    }
    bool seen() const { return mSeen; }
    // The check's key did not close the window.
    bool leftOpen() const { return mLeftOpen; }

    // Looks now (a load holds the timer back while its window shows).
    void lookNow() { Notify(); }

    void Notify() override
    {
        if (mChecked)
        {
            // The patience limit passed with the window still open.
            if (!mClosed && mModal->IsModal())
            {
                mLeftOpen = true;
                mModal->EndModal(wxID_CANCEL);
            }
            return;
        }
        if (mSeen || !mModal || !onScreen(*mModal))
            return;
        mSeen = true;
        Stop();
        mCheck(*mModal);
        mChecked = true;
        if (!mClosed && mModal->IsModal())
            StartOnce(static_cast<int>(sdxtest::kPatience.count()));
    }

  protected:
    int Enter(wxDialog* dialog) override
    {
        if (!mModal)
            mModal = dialog;
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        if (dialog == mModal && !mClosed)
        {
            mClosed = true;
            Stop();
        }
    }

  private:
    // Shown by the toolkit's modal loop, or by a native message dialog's own
    // (which the toolkit never counts as shown).
    static bool onScreen(wxDialog& dialog)
    {
        using MappedFn = int (*)(void*);
        static const auto mapped = reinterpret_cast<MappedFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
        return dialog.IsShown() || (mapped && dialog.GetHandle() && mapped(dialog.GetHandle()));
    }

  private:
    std::function<void(wxTopLevelWindow&)> mCheck;
    wxDialog* mModal = nullptr;
    bool mSeen = false;
    bool mChecked = false;
    bool mClosed = false;
    bool mLeftOpen = false;
};

// A sound file's progress window, with the watch looking at each step.
class WatchedLoad final : public SoundLoadProgress
{
  public:
    WatchedLoad(std::unique_ptr<SoundLoadProgress> shown, ModalWatch& watch)
        : mShown(std::move(shown)), mWatch(watch)
    {
    }
    bool update(double done) override
    {
        const bool goOn = mShown->update(done);
        mWatch.lookNow();
        return goOn;
    }

  private:
    std::unique_ptr<SoundLoadProgress> mShown;
    ModalWatch& mWatch;
};

// Opens a modal window; when it is a sound file's load, its progress window
// shows at once and the watch looks at it at each step of the load.
void openWatched(const std::function<void()>& open, bool load, ModalWatch& watch)
{
    if (load)
        AudioHandler::instance()->setSoundLoadProgress(
            [&watch](wxWindow* parent, const std::string& path) -> std::unique_ptr<SoundLoadProgress>
            {
                return std::make_unique<WatchedLoad>(
                    soundLoadWindows(std::chrono::milliseconds(0))(parent, path), watch);
            });
    open();
    if (load)
        AudioHandler::instance()->setSoundLoadProgress(soundLoadWindows());
}

TEST_F(WindowStacking, AWindowOpenedOrRaisedFromAnotherShowsInFrontWithTheKeyboard)
{
    if (!x.usable())
        GTEST_SKIP() << "no display";
    OscilloscopeMDIClient* scope = wb.frame()->GetScopeWindow();
    ASSERT_NE(scope, nullptr);
    ASSERT_NE(someParam(1), nullptr);
    const auto closePresets = []
    {
        if (gPresetDlg)
            gPresetDlg->CloseDialog();
    };
    const auto closePlugin = [this]
    {
        if (gPluginEditorFrame)
            wb.command(ID_TOGGLE_PLUGIN);
    };
    const auto doubleClick = [this](int index)
    { return [this, index] { gRootAlgorithmFrame->ShowParamDialog(effect(), someParam(index)); }; };
    // What a click in the canvas does: the canvas takes the keys, which
    // raises the main frame when another window had them.
    const auto clickCanvas = [] { gRootAlgorithmFrame->GetCanvas()->SetFocus(); };
    using WindowOf = std::function<wxTopLevelWindow*()>;
    const WindowOf main = [this] { return wb.frame(); };
    const WindowOf params = [] { return gParamDlg; };
    const WindowOf presets = [] { return gPresetDlg; };
    const WindowOf plugin = [] { return gPluginEditorFrame; };
    const WindowOf oscilloscope = [scope] { return scope; };
    struct Step
    {
        const char* what;
        std::function<void()> before; // what is closed first (may be empty)
        WindowOf from;                // the window the keys are pressed in
        const char* keys;             // pressed there; null: act instead
        std::function<void()> act;
        WindowOf opened;
        bool floats = true; // false: the main frame, which stays under the floating windows
    };
    const Step steps[] = {
        {"the parameter properties opened by a double click", nullptr, nullptr, nullptr, doubleClick(0),
         params},
        {"Presets opened with F5 in the parameter properties", nullptr, params, "F5", nullptr, presets},
        {"the parameter properties raised by a double click over Presets", nullptr, nullptr, nullptr,
         doubleClick(1), params},
        {"Presets opened again with F5 in the parameter properties", closePresets, params, "F5", nullptr,
         presets},
        {"the plug-in window opened with F2 in Presets", closePlugin, presets, "F2", nullptr, plugin},
        {"Presets opened with F5 in the plug-in window", closePresets, plugin, "F5", nullptr, presets},
        {"the plug-in window opened with F2 in the parameter properties", closePlugin, params, "F2", nullptr,
         plugin},
        {"the oscilloscope opened with F7 in the parameter properties", nullptr, params, "F7", nullptr,
         oscilloscope},
        {"Presets opened with F5 in the main frame", closePresets, main, "F5", nullptr, presets},
        {"the parameter properties raised by a double click over the others", nullptr, nullptr, nullptr,
         doubleClick(0), params},
        {"a click in the canvas", nullptr, nullptr, nullptr, clickCanvas, main, false},
        {"Presets opened with F5 in the main frame after the click", closePresets, main, "F5", nullptr,
         presets},
        {"the parameter properties raised by a double click after the click", nullptr, nullptr, nullptr,
         doubleClick(1), params},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.what);
        if (s.before)
            s.before();
        settle();
        if (s.keys)
        {
            wxTopLevelWindow* from = s.from();
            ASSERT_NE(from, nullptr);
            ASSERT_TRUE(wxtest::focusWindow(*from) && wxtest::pressKeys(s.keys)) << "no XTest on this server";
        }
        else
            s.act();
        ASSERT_TRUE(wxtest::runUntil([&] { return s.opened() && s.opened()->IsShownOnScreen(); }));
        wxTopLevelWindow& opened = *s.opened();
        if (s.floats)
        {
            EXPECT_TRUE(wxtest::runUntil([&] { return inFront(opened); }, 3000)) << why(opened);
            // Under a window manager a window tied to the main frame, or a
            // plain window, stays under the dialogs tied to none.
            EXPECT_EQ(x.tiedTo(x.xid(opened)), 0u) << "tied to another window";
            EXPECT_TRUE(x.saysDialog(x.xid(opened))) << "a plain window";
        }
        else
            EXPECT_TRUE(wxtest::runUntil([&] { return underTheFloatingWindows(opened); }, 3000))
                << whyNotUnder(opened);
    }
}

} // namespace

namespace
{

// Closes the modal window a ModalWatch checks with Escape, as a hand on
// the keyboard does: the window's loop takes the key once the check has
// returned (a progress window's load sees it cancelled at its next step);
// whether the window went, the watch tells. False without XTest.
bool closeWithEscape()
{
    return wxtest::pressKeys("Escape");
}

} // namespace

// Every modal window (Preferences, a file chooser, a message, the progress
// window of a sound file) opens over the floating windows with the
// keyboard, whichever window had the keys; once it closes the keys are back
// in that window, the windows lie as they lay, and the workbench's keys
// work there.
TEST_F(WindowStacking, AModalWindowOpensOverTheFloatingWindowsAndGivesTheKeysBack)
{
    if (!x.usable())
        GTEST_SKIP() << "no display";
    ASSERT_NE(someParam(0), nullptr);
    openTheFloatingWindows();
    RealModalWindows real(wb);
    const std::string sound = files.file("long.wav");
    writeSine(sound, 10 * 44100); // read in many pieces: its window shows from the first
    // Audio > Open audio file, the chooser answering the script.
    const auto loadSound = [&]
    {
        const auto chooser = shellPrompts().chooseOpenFile;
        shellPrompts().chooseOpenFile = real.scripted().chooseOpenFile;
        wb.script.openPath = sound;
        wb.command(ID_OPEN_AUDIO);
        shellPrompts().chooseOpenFile = chooser;
    };

    using WindowOf = std::function<wxTopLevelWindow*()>;
    const WindowOf main = [this] { return wb.frame(); };
    const WindowOf params = [] { return gParamDlg; };
    const WindowOf presets = [] { return gPresetDlg; };
    const WindowOf plugin = [] { return gPluginEditorFrame; };
    struct Case
    {
        const char* what;
        WindowOf keysIn;            // the window that has the keys before
        std::function<void()> open; // opens the modal window; returns once it closed
        bool load = false;          // a sound file's load: its progress window
    };
    const Case cases[] = {
        {"Preferences, with the keys in the parameter properties", params,
         [this] { wb.command(ID_PREFERENCES); }},
        {"the Open chooser, with the keys in Presets", presets, [this] { wb.command(ID_OPEN); }},
        {"a message, with the keys in the plug-in window", plugin,
         [] { showMessage("A message over the floating windows", "Sonadrix"); }},
        {"the Save As chooser, with the keys in the main frame", main, [this] { wb.command(ID_SAVE_AS); }},
        {"the save question before Open, with the keys in Presets", presets,
         [this]
         {
             effect()->setModified(); // Escape answers Cancel: nothing is opened
             wb.command(ID_OPEN);
         }},
        {"the progress window of a sound file, with the keys in the plug-in window", plugin, loadSound, true},
        {"the progress window of a sound file, with the keys in the parameter properties", params, loadSound,
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        wxTopLevelWindow* keysIn = c.keysIn();
        ASSERT_NE(keysIn, nullptr);
        ASSERT_TRUE(bringForward(*keysIn))
            << "\"" << keysIn->GetTitle().utf8_string() << "\" " << why(*keysIn);
        const std::vector<wxTopLevelWindow*> before = stackingOrder();
        ModalWatch watch(
            [&](wxTopLevelWindow& modal)
            {
                EXPECT_TRUE(waitFor([&] { return inFront(modal); }))
                    << "\"" << modal.GetTitle().utf8_string() << "\" " << why(modal);
                EXPECT_TRUE(closeWithEscape()) << "no XTest on this server";
            });
        openWatched(c.open, c.load, watch);
        EXPECT_TRUE(watch.seen()) << "no modal window showed";
        EXPECT_FALSE(watch.leftOpen()) << "Escape did not close it: it had not the keys";
        EXPECT_TRUE(waitFor([&] { return x.hasKeys(x.xid(*keysIn)) && stackingOrder() == before; }))
            << "keys back in \"" << keysIn->GetTitle().utf8_string() << "\": " << x.hasKeys(x.xid(*keysIn))
            << "; bottom to top now" << titles(stackingOrder()) << ", before" << titles(before);
        EXPECT_TRUE(keysWork()) << "the workbench's keys in \"" << keysIn->GetTitle().utf8_string() << "\"";
    }
}

// A window that holds the keyboard hears the workbench's keys even when
// none of its controls had the keys: under a progress window every window
// is disabled and loses its control's focus, and a click on a window's
// title bar gives the window the keyboard and no control.
TEST_F(WindowStacking, AWindowGivenTheKeyboardHearsTheWorkbenchKeys)
{
    if (!x.usable())
        GTEST_SKIP() << "no display";
    ASSERT_NE(someParam(0), nullptr);
    openTheFloatingWindows();
    const std::string sound = files.file("long.wav");
    writeSine(sound, 4410);
    {
        // A load's window, shown at its first step, over a frame that had the keys.
        ASSERT_TRUE(bringForward(*wb.frame()));
        std::unique_ptr<SoundLoadProgress> progress =
            soundLoadWindows(std::chrono::milliseconds(0))(wb.frame(), sound);
        ASSERT_TRUE(progress->update(0.5));
    }
    using WindowOf = std::function<wxTopLevelWindow*()>;
    const std::pair<const char*, WindowOf> windows[] = {
        {"the plug-in window", [] { return gPluginEditorFrame; }},
        {"Presets", [] { return gPresetDlg; }},
        {"the parameter properties", [] { return gParamDlg; }},
        {"the main frame", [this] { return wb.frame(); }},
    };
    for (const auto& [what, windowOf] : windows)
    {
        SCOPED_TRACE(what);
        wxTopLevelWindow* window = windowOf();
        ASSERT_NE(window, nullptr);
        // What a click on its title bar does.
        ASSERT_TRUE(wxtest::focusWindow(*window)) << "no XTest on this server";
        EXPECT_TRUE(keysWork());
    }
}

// A value the parameter properties refuse: once the message is answered
// (Return, as OK is the default), the keys are back in the refused field
// with its text selected, to be typed again at once, and Escape closes the
// dialog from there.
TEST_F(WindowStacking, ARefusedFieldHasTheKeysBackWithItsTextSelected)
{
    if (!x.usable())
        GTEST_SKIP() << "no display";
    ADspParam* vol = paramOf("Vol");
    ASSERT_NE(vol, nullptr);
    // The sample player's file name is read by a check of its own.
    auto* player = dynamic_cast<SamplePlayer*>(effect()->addModule(moduletype::kSamplePlayerMono));
    ASSERT_NE(player, nullptr);
    RealModalWindows real(wb);
    const struct
    {
        ADspParam* param;
        int field;
        const char* typed;
        int saveWith; // the button the designer presses
    } refusals[] = {
        {vol, kParamValueId, "20 dB", kParamSaveId},       // outside the range
        {vol, kParamRangeHiId, "loud", kParamSaveCloseId}, // no number
        {vol, kParamNameId, "Vol|Left", kParamSaveId},     // a name the effect file cannot keep
        // A file name the effect file cannot keep.
        {player->getFileParam(), kParamValueId, "/samples/two\nlines.wav", kParamSaveCloseId},
    };
    for (const auto& r : refusals)
    {
        SCOPED_TRACE(r.typed);
        gRootAlgorithmFrame->ShowParamDialog(effect(), r.param);
        ASSERT_TRUE(waitFor([] { return gParamDlg && gParamDlg->IsShownOnScreen(); }));
        CEditParamDlg* dialog = gParamDlg;
        ASSERT_TRUE(bringForward(*dialog)) << why(*dialog);
        auto* field = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(r.field));
        wxWindow* save = dialog->FindWindow(r.saveWith);
        ASSERT_TRUE(field && save);
        wxtest::type(*dialog, r.field, r.typed);
        // The button pressed as a click leaves it: with the keys.
        save->SetFocus();
        ASSERT_TRUE(waitFor([save] { return wxWindow::FindFocus() == save; }));
        ModalWatch watch(
            [&](wxTopLevelWindow& message)
            {
                EXPECT_TRUE(waitFor([&] { return inFront(message); }))
                    << "\"" << message.GetTitle().utf8_string() << "\" " << why(message);
                EXPECT_TRUE(wxtest::pressKeys("Return")) << "no XTest on this server";
            });
        ASSERT_TRUE(wxtest::pressKeys("space"));
        ASSERT_TRUE(waitFor([&] { return watch.seen(); })) << "no message";
        EXPECT_FALSE(watch.leftOpen()) << "Return did not answer the message";
        EXPECT_TRUE(waitFor(
            [&]
            {
                long from = 0, to = 0;
                field->GetSelection(&from, &to);
                return x.hasKeys(x.xid(*dialog)) && wxWindow::FindFocus() == field && from == 0 &&
                       to == field->GetLastPosition() && to > 0;
            }))
            << "keys in the dialog: " << x.hasKeys(x.xid(*dialog))
            << "; in the field: " << (wxWindow::FindFocus() == field) << "; its text \""
            << field->GetValue().utf8_string() << "\" selected: \""
            << field->GetStringSelection().utf8_string() << "\"";
        ASSERT_TRUE(wxtest::pressKeys("Escape"));
        EXPECT_TRUE(waitFor([] { return gParamDlg == nullptr; })) << "Escape left the dialog open";
        if (gParamDlg)
            gParamDlg->CloseDialog();
        settle();
    }
}

// Activating the main frame (a click in it) puts the floating windows back
// over it in the order the designer left them, whichever that is.
TEST_F(WindowStacking, ActivatingTheMainFrameKeepsTheFloatingWindowsInTheirOrder)
{
    if (!x.usable())
        GTEST_SKIP() << "no display";
    ASSERT_NE(someParam(0), nullptr);
    openTheFloatingWindows();
    using WindowOf = std::function<wxTopLevelWindow*()>;
    const WindowOf params = [] { return gParamDlg; };
    const WindowOf presets = [] { return gPresetDlg; };
    const WindowOf plugin = [] { return gPluginEditorFrame; };
    const std::vector<std::vector<WindowOf>> orders = {
        {presets, params},         // back to the parameter properties from Presets
        {params, presets, plugin}, // the plug-in window on top
        {plugin, params, presets},
    };
    for (const auto& order : orders)
    {
        for (const WindowOf& w : order)
            ASSERT_TRUE(bringForward(*w())) << why(*w());
        std::vector<wxTopLevelWindow*> left = stackingOrder();
        SCOPED_TRACE("bottom to top:" + titles(left));
        ASSERT_TRUE(bringForward(*wb.frame())) << whyNotUnder(*wb.frame());
        left.erase(std::remove(left.begin(), left.end(), wb.frame()), left.end());
        left.insert(left.begin(), wb.frame());
        EXPECT_TRUE(waitFor([&] { return stackingOrder() == left; })) << "now" << titles(stackingOrder());
    }
}

// While a modal window is open, a real click on any other window of the
// workbench (each floating window, the main frame) leaves the modal window
// on top with the keyboard: a window manager raises the window clicked and
// gives it the keys, and the modal window comes back over it at once, so
// that what is typed goes to the window the designer sees. Every modal
// window opens over the middle of the main frame and stays out of a
// taskbar, and once it closes the keys are back where they were.
TEST_F(WindowStacking, AClickOnAnotherWindowLeavesTheModalWindowInFrontWithTheKeyboard)
{
    if (!x.usable())
        GTEST_SKIP() << "no display";
    ASSERT_NE(someParam(0), nullptr);
    // The main frame off the screen's middle (a window centred on the
    // screen is not centred on it), the floating windows around its edges,
    // where no modal window over its middle hides them.
    wb.frame()->SetSize(0, 0, 1180, 900);
    openTheFloatingWindows();
    wb.command(ID_TOGGLE_SCOPE);
    wb.command(ID_TOGGLE_ANALYSER);
    ASSERT_TRUE(waitFor(
        [this]
        {
            return wb.frame()->GetScopeWindow()->IsShownOnScreen() &&
                   wb.frame()->GetAnalyserWindow()->IsShownOnScreen();
        }));
    gParamDlg->Move(4, 40);
    gPresetDlg->Move(4, 560);
    wb.frame()->GetScopeWindow()->Move(1000, 40);
    wb.frame()->GetAnalyserWindow()->Move(1000, 560);
    gPluginEditorFrame->Move(500, 880);
    settle();
    RealModalWindows real(wb);
    const std::string sound = files.file("long.wav");
    writeSine(sound, 10 * 44100); // read in many pieces: its window shows from the first
    const auto loadSound = [&]
    {
        const auto chooser = shellPrompts().chooseOpenFile;
        shellPrompts().chooseOpenFile = real.scripted().chooseOpenFile;
        wb.script.openPath = sound;
        wb.command(ID_OPEN_AUDIO);
        shellPrompts().chooseOpenFile = chooser;
    };
    const std::string vstDir = gVstDir;
    gVstDir = files.path(); // the manager finds its folder: no message before it opens

    using WindowOf = std::function<wxTopLevelWindow*()>;
    const WindowOf main = [this] { return wb.frame(); };
    const WindowOf params = [] { return gParamDlg; };
    const WindowOf presets = [] { return gPresetDlg; };
    const WindowOf plugin = [] { return gPluginEditorFrame; };
    struct Case
    {
        const char* what;
        WindowOf keysIn;            // the window that has the keys before
        std::function<void()> open; // opens the modal window; returns once it closed
        bool load = false;          // a sound file's load: its progress window
        bool placed = true;         // false: the toolkit's file chooser, which places itself
    };
    const Case cases[] = {
        {"the save question", params,
         [this] {
             shellPrompts().askYesNoCancel(wb.frame(), "Do you want to save your changes first?", "Question");
         }},
        {"a refusal", params, [] { showMessage("Sorry, that value is out of range.", "Oops"); }},
        {"Preferences", presets, [this] { wb.command(ID_PREFERENCES); }},
        {"the Open chooser", main, [this] { wb.command(ID_OPEN); }, false, false},
        {"the folder chooser", plugin,
         [this]
         {
             std::string chosen;
             chooseFolder(wb.frame(), "Choose a folder", chosen);
         },
         false, false},
        {"the progress window of a sound file", params, loadSound, true},
        {"Plugin Manager", presets, [this] { CPluginDlg(wb.frame()).ShowModal(); }},
        {"the effect's description", main,
         [this, &real]
         {
             shellPrompts().runModal = [](wxDialog& d) { return d.ShowModal(); };
             wb.command(ID_DESCRIPTION);
             shellPrompts().runModal = real.scripted().runModal;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        wxTopLevelWindow* keysIn = c.keysIn();
        ASSERT_NE(keysIn, nullptr);
        // The floating windows over the main frame (a click on it under
        // the last modal window put it over them where no window manager
        // runs), then the keys where the case wants them.
        ASSERT_TRUE(bringForward(*wb.frame())) << whyNotUnder(*wb.frame());
        ASSERT_TRUE(keysIn == wb.frame() || bringForward(*keysIn))
            << "\"" << keysIn->GetTitle().utf8_string() << "\" " << why(*keysIn);
        // While a sound loads, only the screen's and the designer's events
        // run, as the load's progress window lets them through; no deferred
        // call does.
        const auto waitAsTheWorkGoes = [&](const std::function<bool()>& condition)
        {
            if (!c.load)
                return waitFor(condition);
            return sdxtest::waitUntil(
                condition, []
                { wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT); });
        };
        // Every window but the modal one clicked in turn, while it is open.
        const auto clickAround = [&](wxTopLevelWindow& modal)
        {
            const std::string title = "\"" + modal.GetTitle().utf8_string() + "\" ";
            if (!waitAsTheWorkGoes([&] { return inFront(modal); }))
                return ADD_FAILURE() << title << why(modal);
            const Window id = x.xid(modal);
            EXPECT_TRUE(x.outOfTaskbar(id)) << title << "shows in a taskbar";
            const wxPoint middle = x.area(id).GetPosition() + x.area(id).GetSize() / 2;
            const wxRect mainArea = x.area(x.xid(*wb.frame()));
            const wxPoint mainMiddle = mainArea.GetPosition() + mainArea.GetSize() / 2;
            // Within a window manager's title bar of the middle.
            if (c.placed)
            {
                EXPECT_LE(std::abs(middle.x - mainMiddle.x), 4) << title << "not centred on the main frame";
                EXPECT_LE(std::abs(middle.y - mainMiddle.y), 30) << title << "not centred on the main frame";
            }
            // The main frame last: without a window manager it comes over
            // the floating windows when clicked (under the modal window).
            std::vector<wxTopLevelWindow*> others = shownWindows();
            std::reverse(others.begin(), others.end());
            for (wxTopLevelWindow* other : others)
            {
                SCOPED_TRACE("clicked \"" + other->GetTitle().utf8_string() + "\"");
                wxPoint at;
                if (!x.uncovered(x.xid(*other), at))
                {
                    // Where no window manager runs, a click on one of them
                    // may have put the main frame over the others.
                    if (x.managed())
                        ADD_FAILURE() << "it shows nowhere";
                    continue;
                }
                if (!wxtest::clickAt(at.x, at.y))
                    return ADD_FAILURE() << "no XTest on this server";
                EXPECT_TRUE(x.managerCaughtUp()) << "the window manager did not answer";
                wxtest::syncWithServer();
                EXPECT_TRUE(waitAsTheWorkGoes([&] { return inFront(modal); })) << title << why(modal);
            }
        };
        ModalWatch watch(
            [&](wxTopLevelWindow& modal)
            {
                clickAround(modal);
                EXPECT_TRUE(closeWithEscape()) << "no XTest on this server";
            });
        openWatched(c.open, c.load, watch);
        EXPECT_TRUE(watch.seen()) << "no modal window showed";
        EXPECT_FALSE(watch.leftOpen()) << "Escape did not close it: it had not the keys";
        EXPECT_TRUE(waitForSettled([&] { return x.hasKeys(x.xid(*keysIn)); }))
            << "keys not back in \"" << keysIn->GetTitle().utf8_string() << "\"";
        EXPECT_TRUE(keysWork()) << "the workbench's keys in \"" << keysIn->GetTitle().utf8_string() << "\"";
    }
    gVstDir = vstDir;
}

// A modal window that opens as another closes, before the keyboard was
// given back (a sound file refused once its progress window showed: the
// window goes and the refusal opens at once): when the second closes the
// keys are back in the window and the control that had them before the
// first, and the workbench's keys work there.
TEST_F(WindowStacking, AModalWindowAfterAnotherGivesTheKeysBackWhereTheyWereBeforeTheFirst)
{
    if (!x.usable())
        GTEST_SKIP() << "no display";
    ASSERT_NE(someParam(0), nullptr);
    openTheFloatingWindows();
    RealModalWindows real(wb);
    const std::string sound = files.file("long.wav");
    writeSine(sound, 4410);
    using WindowOf = std::function<wxTopLevelWindow*()>;
    const std::pair<const char*, WindowOf> windows[] = {
        {"the parameter properties", [] { return gParamDlg; }},
        {"Presets", [] { return gPresetDlg; }},
        {"the plug-in window", [] { return gPluginEditorFrame; }},
        {"the main frame", [this] { return wb.frame(); }},
    };
    for (const auto& [what, windowOf] : windows)
    {
        SCOPED_TRACE(what);
        wxTopLevelWindow* keysIn = windowOf();
        ASSERT_NE(keysIn, nullptr);
        ASSERT_TRUE(bringForward(*keysIn)) << why(*keysIn);
        ASSERT_TRUE(waitFor([&] { return keysIn->IsDescendant(wxWindow::FindFocus()); }));
        wxWindow* control = wxWindow::FindFocus();
        {
            std::unique_ptr<SoundLoadProgress> progress =
                soundLoadWindows(std::chrono::milliseconds(0))(wb.frame(), sound);
            ASSERT_TRUE(progress->update(0.5));
        } // gone, and at once the refusal, as a load does
        ModalWatch watch(
            [&](wxTopLevelWindow& message)
            {
                EXPECT_TRUE(waitFor([&] { return inFront(message); }))
                    << "\"" << message.GetTitle().utf8_string() << "\" " << why(message);
                EXPECT_TRUE(closeWithEscape()) << "no XTest on this server";
            });
        showMessage("Couldn't load AudioFile [long.wav]:\nThat file is damaged.", "Error", true);
        EXPECT_TRUE(watch.seen()) << "no message showed";
        EXPECT_FALSE(watch.leftOpen()) << "Escape did not close it: it had not the keys";
        EXPECT_TRUE(
            waitForSettled([&] { return x.hasKeys(x.xid(*keysIn)) && wxWindow::FindFocus() == control; }))
            << "keys in the window: " << x.hasKeys(x.xid(*keysIn))
            << "; in its control: " << (wxWindow::FindFocus() == control);
        EXPECT_TRUE(keysWork());
    }
}
