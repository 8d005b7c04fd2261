// A plug-in host's side of the X server, for tests that open a plug-in's
// editor: a connection of its own, top-level windows to open editors in, the
// pixels and child windows the editor made, and mouse events sent as the
// server would deliver them.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

namespace x11test
{

// A button press or release at (x, y) of a window, as the server would
// deliver it; propagate lets it travel up to the window's parents.
inline void sendButtonEvent(Display* display, Window w, int type, unsigned int button, int x, int y,
                            unsigned int state, Time time, bool propagate)
{
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.display = display;
    e.xbutton.window = w;
    e.xbutton.root = DefaultRootWindow(display);
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.button = button;
    e.xbutton.state = state;
    e.xbutton.time = time;
    e.xbutton.same_screen = True;
    XSendEvent(display, w, propagate ? True : False,
               type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
}

// The host's side of the X server: its own connection and a top-level window
// per editor.
class HostWindows
{
  public:
    HostWindows() : mDisplay(XOpenDisplay(nullptr)) {}
    ~HostWindows()
    {
        if (mDisplay)
            XCloseDisplay(mDisplay);
    }
    HostWindows(const HostWindows&) = delete;
    HostWindows& operator=(const HostWindows&) = delete;

    Display* display() const { return mDisplay; }

    // A top-level window at x: windows side by side, since a covered
    // window's pixels cannot be read back.
    Window makeParent(int width, int height, int x = 0)
    {
        Window w = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), x, 0,
                                       static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0, 0);
        XMapWindow(mDisplay, w);
        XSync(mDisplay, False);
        return w;
    }
    void destroy(Window w)
    {
        XDestroyWindow(mDisplay, w);
        XSync(mDisplay, False);
    }

    // The windows the editor made inside the parent.
    std::vector<Window> children(Window parent)
    {
        XSync(mDisplay, False);
        Window root = 0, par = 0;
        Window* kids = nullptr;
        unsigned int n = 0;
        std::vector<Window> out;
        if (XQueryTree(mDisplay, parent, &root, &par, &kids, &n))
        {
            out.assign(kids, kids + n);
            if (kids)
                XFree(kids);
        }
        return out;
    }

    // The window's pixels as 0xRRGGBB values, row by row.
    std::vector<uint32_t> pixels(Window w, int width, int height)
    {
        XSync(mDisplay, False);
        std::vector<uint32_t> out;
        XImage* image = XGetImage(mDisplay, w, 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!image)
            return out;
        out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xffffff));
        XDestroyImage(image);
        return out;
    }

    // A mouse event as the server would deliver it to the editor's window.
    void sendButton(Window w, int type, unsigned int button, int x, int y, unsigned int state)
    {
        sendButtonEvent(mDisplay, w, type, button, x, y, state, ++mTime, false);
        XSync(mDisplay, False);
    }
    void sendMotion(Window w, int x, int y, unsigned int state)
    {
        XEvent e{};
        e.xmotion.type = MotionNotify;
        e.xmotion.display = mDisplay;
        e.xmotion.window = w;
        e.xmotion.root = DefaultRootWindow(mDisplay);
        e.xmotion.x = x;
        e.xmotion.y = y;
        e.xmotion.state = state;
        e.xmotion.time = ++mTime;
        e.xmotion.same_screen = True;
        XSendEvent(mDisplay, w, False, PointerMotionMask, &e);
        XSync(mDisplay, False);
    }

    // Mapped override-redirect windows on the root: open pop-up menus.
    std::vector<Window> menus()
    {
        std::vector<Window> out;
        for (Window w : children(DefaultRootWindow(mDisplay)))
        {
            XWindowAttributes a{};
            if (XGetWindowAttributes(mDisplay, w, &a) && a.override_redirect && a.map_state == IsViewable)
                out.push_back(w);
        }
        return out;
    }

  private:
    Display* mDisplay;
    Time mTime = 1000;
};

} // namespace x11test
