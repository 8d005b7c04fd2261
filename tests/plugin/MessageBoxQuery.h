// The plug-in's message boxes as the X server sees them: top-level windows
// found by their title (WM_NAME), the plain text the box carries, and keys
// and close requests sent to a box as a window manager or the user would.
#pragma once

#include "tests/support/WaitUntil.h"
#include "tests/support/X11HostWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace boxquery
{

// Windows of other clients come and go while they are looked at: a request
// about one that is gone answers an error, which must not end the test.
inline int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// A connection to the display named by DISPLAY that survives such errors
// (null when there is none).
inline Display* openServer()
{
    Display* display = XOpenDisplay(nullptr);
    if (display)
        XSetErrorHandler(&ignoreXError);
    return display;
}

// The top-level windows (children of the root) titled title.
inline std::vector<Window> windowsTitled(Display* display, const std::string& title)
{
    std::vector<Window> found;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return found;
    for (unsigned int i = 0; i < count; ++i)
    {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name)
        {
            if (title == name)
                found.push_back(children[i]);
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

// A UTF-8 text property of the window ("" when it has none).
inline std::string textProperty(Display* display, Window window, const char* property)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 1 << 20, False,
                           AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
        data)
    {
        if (format == 8)
            text.assign(reinterpret_cast<const char*>(data), items);
        XFree(data);
    }
    return text;
}

// A key press and release delivered to the window.
inline void sendKey(Display* display, Window window, KeySym key)
{
    XEvent event{};
    event.xkey.display = display;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.same_screen = True;
    event.xkey.keycode = XKeysymToKeycode(display, key);
    event.xkey.time = CurrentTime;
    event.type = KeyPress;
    XSendEvent(display, window, True, KeyPressMask, &event);
    event.type = KeyRelease;
    XSendEvent(display, window, True, KeyReleaseMask, &event);
    XFlush(display);
}

// A left click at (x, y) of the window.
inline void sendClick(Display* display, Window window, int x, int y)
{
    x11test::sendButtonEvent(display, window, ButtonPress, Button1, x, y, 0, CurrentTime, true);
    x11test::sendButtonEvent(display, window, ButtonRelease, Button1, x, y, Button1Mask, CurrentTime, true);
    XFlush(display);
}

// The close box: the window manager's WM_DELETE_WINDOW request.
inline void sendClose(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// Waits (up to a generous bound, never a measured time) until done answers true.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds bound = std::chrono::seconds(30))
{
    return sdxtest::waitUntil(
        done, [] {}, bound, std::chrono::milliseconds(20));
}

// The number of boxes titled title once it is count (or what it is at the bound).
inline size_t waitForCount(Display* display, const std::string& title, size_t count)
{
    size_t now = 0;
    waitUntil(
        [&]
        {
            now = windowsTitled(display, title).size();
            return now == count;
        });
    return now;
}

} // namespace boxquery
