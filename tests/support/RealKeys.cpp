#include "support/RealKeys.h"

#include "support/WxTestSupport.h"

#include <X11/Xlib.h>
#include <chrono>
#include <dlfcn.h>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>
#include <wx/app.h>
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
    }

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
