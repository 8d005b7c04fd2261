#include "support/RealKeys.h"

#include "support/WxTestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>
#include <wx/app.h>
#include <wx/settings.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace wxtest
{

namespace
{

// Our own connection to the server, and the XTest and GTK calls looked up
// in the libraries the toolkit already loaded.
class XKeyboard
{
  public:
    static XKeyboard& get()
    {
        static XKeyboard keyboard;
        return keyboard;
    }

    bool usable() const { return mDisplay && mKey && mWidgetWindow && mXid; }
    bool canClick() const { return mDisplay && mMotion && mButton; }

    void click(int x, int y)
    {
        mMotion(mDisplay, -1, x, y, CurrentTime);
        mButton(mDisplay, 1, True, CurrentTime);
        mButton(mDisplay, 1, False, CurrentTime);
        XSync(mDisplay, False);
        // No earlier than the press: when it may no longer be paired.
        mBefore = mLast;
        mLast = Press{x, y, serverTime()};
    }

    // The server's time from which a press at the point is a press of its
    // own to the toolkit: it pairs a press with the last one in its window
    // near it, made within the double-click time of it (a double click,
    // whose first press it then drops), and with the one before that within
    // twice that time (a triple click). Its window may be a new one the
    // toolkit takes for a destroyed one clicked there (a window made where
    // another was freed), so every earlier click near the point counts.
    std::optional<Time> singleFrom(int x, int y) const
    {
        // Where the toolkit does not say, GTK's own defaults, doubled.
        const auto metric = [](wxSystemMetric which, int otherwise)
        {
            const int value = wxSystemSettings::GetMetric(which);
            return value > 0 ? value : otherwise;
        };
        const long time = metric(wxSYS_DCLICK_MSEC, 800);
        const int nearX = metric(wxSYS_DCLICK_X, 10);
        const int nearY = metric(wxSYS_DCLICK_Y, 10);
        std::optional<Time> from;
        const auto after = [&](const std::optional<Press>& press, long span)
        {
            if (!press || std::abs(press->x - x) > nearX || std::abs(press->y - y) > nearY)
                return;
            const Time at = press->at + static_cast<Time>(span);
            if (!from || later(at, *from))
                from = at;
        };
        after(mLast, time);
        after(mBefore, 2 * time);
        return from;
    }

    // The server's time now, as the stamp of a property changed on a
    // window of our own.
    Time serverTime()
    {
        if (!mClock)
        {
            XSetWindowAttributes attributes{};
            attributes.event_mask = PropertyChangeMask;
            mClock = XCreateWindow(mDisplay, DefaultRootWindow(mDisplay), -10, -10, 1, 1, 0, 0, InputOnly,
                                   CopyFromParent, CWEventMask, &attributes);
            mClockAtom = XInternAtom(mDisplay, "SDX_TEST_CLOCK", False);
        }
        XChangeProperty(mDisplay, mClock, mClockAtom, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        XIfEvent(
            mDisplay, &event,
            [](Display*, XEvent* e, XPointer clock) {
                return Bool(e->type == PropertyNotify &&
                            e->xproperty.window == *reinterpret_cast<Window*>(clock));
            },
            reinterpret_cast<XPointer>(&mClock));
        return event.xproperty.time;
    }

    // The server's times run round every 49 days.
    static bool later(Time a, Time b) { return static_cast<std::int32_t>(a - b) > 0; }

    bool focus(wxWindow& window)
    {
        if (!usable() || !window.GetHandle())
            return false;
        void* gdkWindow = mWidgetWindow(window.GetHandle());
        if (!gdkWindow)
            return false;
        XSetInputFocus(mDisplay, mXid(gdkWindow), RevertToPointerRoot, CurrentTime);
        XSync(mDisplay, False);
        return true;
    }

    bool key(const std::string& name, bool down)
    {
        const KeySym sym = XStringToKeysym(name.c_str());
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(mDisplay, sym);
        if (!code)
            return false;
        mKey(mDisplay, code, down ? True : False, CurrentTime);
        XSync(mDisplay, False);
        return true;
    }

    ~XKeyboard()
    {
        if (mDisplay && mClock)
            XDestroyWindow(mDisplay, mClock);
        if (mDisplay)
            XCloseDisplay(mDisplay);
    }
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

  private:
    XKeyboard()
        : mDisplay(XOpenDisplay(nullptr)),
          mKey(reinterpret_cast<KeyFn>(dlsym(RTLD_DEFAULT, "XTestFakeKeyEvent"))),
          mMotion(reinterpret_cast<MotionFn>(dlsym(RTLD_DEFAULT, "XTestFakeMotionEvent"))),
          mButton(reinterpret_cast<KeyFn>(dlsym(RTLD_DEFAULT, "XTestFakeButtonEvent"))),
          mWidgetWindow(reinterpret_cast<WidgetWindowFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"))),
          mXid(reinterpret_cast<XidFn>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid")))
    {
    }

    using KeyFn = int (*)(Display*, unsigned int, Bool, unsigned long);
    using MotionFn = int (*)(Display*, int, int, int, unsigned long);
    using WidgetWindowFn = void* (*)(void*);
    using XidFn = Window (*)(void*);
    Display* mDisplay;
    KeyFn mKey;
    MotionFn mMotion;
    KeyFn mButton;
    WidgetWindowFn mWidgetWindow;
    XidFn mXid;
    // The last two clicks, where and (no earlier than) when they were pressed.
    struct Press
    {
        int x, y;
        Time at;
    };
    std::optional<Press> mLast, mBefore;
    Window mClock = 0; // a window never shown whose property changes tell the time
    Atom mClockAtom = 0;
};

std::string xName(const std::string& part)
{
    if (part == "ctrl")
        return "Control_L";
    if (part == "shift")
        return "Shift_L";
    if (part == "alt")
        return "Alt_L";
    return part;
}

} // namespace

bool focusWindow(wxWindow& window)
{
    wxWindow* top = wxGetTopLevelParent(&window);
    auto* tlw = dynamic_cast<wxTopLevelWindow*>(top);
    if (!tlw || !XKeyboard::get().usable())
        return false;
    // A window just shown is mapped a little later; the focus is asked for
    // again until the toolkit has seen it.
    if (!runUntil([tlw] { return tlw->IsShownOnScreen(); }))
        return false;
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        if (!XKeyboard::get().focus(*tlw))
            return false;
        // The window may count as active already (it had the focus, or the
        // pointer lies in it while the focus is on the root window): the
        // focus events the request brings, a passing loss of the focus among
        // them, are handled before anything is clicked or typed, as they
        // would be long before a hand gets there. A field opened by a click
        // handled before them loses the keys and closes.
        syncWithServer();
        const auto handled = std::make_shared<bool>(false);
        tlw->CallAfter([handled] { *handled = true; });
        if (!runUntil([handled] { return *handled; }))
            return false;
        if (runUntil([tlw] { return tlw->IsActive(); }, 2000))
            return true;
    }
    return false;
}

bool pressKeys(const std::string& combination)
{
    XKeyboard& keyboard = XKeyboard::get();
    if (!keyboard.usable())
        return false;
    std::vector<std::string> parts;
    std::stringstream in(combination);
    for (std::string part; std::getline(in, part, '+');)
        parts.push_back(xName(part));
    size_t down = 0;
    bool ok = true;
    for (; down < parts.size() && ok; ++down)
        ok = keyboard.key(parts[down], true);
    if (!ok)
        --down; // that key never went down
    while (down > 0)
        keyboard.key(parts[--down], false);
    return ok;
}

bool clickAt(int x, int y)
{
    XKeyboard& pointer = XKeyboard::get();
    if (!pointer.canClick())
        return false;
    // A click a moment after another near the same point (the last one of
    // the case before, where the same window stands again) would be taken
    // for the second press of a double click: the toolkit drops such a
    // press and hands on the double click alone. The toolkit judges by the
    // server's times of the presses, so that clock is waited for.
    if (const std::optional<Time> from = pointer.singleFrom(x, y))
        if (!runUntil([&] { return !XKeyboard::later(*from, pointer.serverTime()); }))
            return false;
    pointer.click(x, y);
    return true;
}

bool runUntil(const std::function<bool()>& condition, int limitMs)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        // Yield runs what the server sent, inside a modal loop as well.
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace wxtest
