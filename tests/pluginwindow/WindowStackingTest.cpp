// The workbench's floating windows as the X server stacks them: a window
// that one of the others opens or raises shows on top of every window of
// the workbench, with the keyboard. The order is the one a window manager
// keeps: windows that ask to stay above (_NET_WM_STATE_ABOVE) lie over the
// others whatever the server's own order, and within each layer the
// server's order holds (under Xvfb, with no window manager, the server's
// order alone is what the screen shows).
#include "PluginWindowTestSupport.h"

#include "engine/CompoundModule.h"
#include "support/RealKeys.h"
#include "workbench/dialogs/ParamDialog.h"
#include "workbench/dialogs/PresetDialog.h"
#include "workbench/shell/AnalyserWindow.h"
#include "workbench/shell/ChildFrame.h"
#include "workbench/shell/CommandIds.h"
#include "workbench/shell/DspCanvas.h"
#include "workbench/shell/PluginWindow.h"
#include "workbench/shell/ScopeWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <wx/toplevel.h>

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
    // its place among the root's children, bottom first; -1 when not there.
    std::pair<int, int> place(Window window) const
    {
        XSync(mDisplay, False);
        Window root = DefaultRootWindow(mDisplay), parent = 0, *children = nullptr;
        unsigned int count = 0;
        int at = -1;
        if (XQueryTree(mDisplay, root, &root, &parent, &children, &count))
            for (unsigned int i = 0; i < count; ++i)
                if (children[i] == window)
                    at = static_cast<int>(i);
        if (children)
            XFree(children);
        return {staysAbove(window) ? 1 : 0, at};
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

    XStacking x;
};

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
