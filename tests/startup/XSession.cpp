#include "XSession.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace smoke
{

namespace
{

std::string windowTitle(Display* d, Window w)
{
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data)
    {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        if (!title.empty())
            return title;
    }
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name)
    {
        title = name;
        XFree(name);
    }
    return title;
}

// The program closes its windows while the session lists or focuses them:
// a request about a window that has just gone is no failure of the test
// (the default handler would end the test program).
XErrorHandler gDefaultErrors = nullptr;

int toleratingGoneWindows(Display* d, XErrorEvent* e)
{
    if (e->error_code == BadWindow || e->error_code == BadDrawable || e->error_code == BadMatch)
        return 0;
    return gDefaultErrors ? gDefaultErrors(d, e) : 0;
}

} // namespace

bool Picture::save(const std::string& pngPath) const
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    unsigned char* rows = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            reinterpret_cast<uint32_t*>(rows + size_t(y) * size_t(stride))[x] = at(x, y);
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, pngPath.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

XSession::XSession()
{
    if (!gDefaultErrors)
        gDefaultErrors = XSetErrorHandler(&toleratingGoneWindows);
    mDisplay = XOpenDisplay(nullptr);
    mXTest = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!mDisplay || !mXTest)
        return;
    mKey = reinterpret_cast<decltype(mKey)>(dlsym(mXTest, "XTestFakeKeyEvent"));
    mButton = reinterpret_cast<decltype(mButton)>(dlsym(mXTest, "XTestFakeButtonEvent"));
    mMotion = reinterpret_cast<decltype(mMotion)>(dlsym(mXTest, "XTestFakeMotionEvent"));
    if (!mButton || !mMotion)
        mKey = nullptr;
}

XSession::~XSession()
{
    if (mDisplay)
        XCloseDisplay(mDisplay);
    if (mXTest)
        dlclose(mXTest);
}

std::vector<TopWindow> XSession::windows()
{
    std::vector<TopWindow> found;
    Window root = DefaultRootWindow(mDisplay), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(mDisplay, root, &root, &parent, &children, &count))
        return found;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes a;
        if (!XGetWindowAttributes(mDisplay, children[i], &a) || a.map_state != IsViewable ||
            a.override_redirect)
            continue;
        TopWindow w;
        w.id = children[i];
        w.title = windowTitle(mDisplay, children[i]);
        w.area = {a.x, a.y, a.width, a.height};
        found.push_back(w);
    }
    if (children)
        XFree(children);
    return found;
}

std::optional<TopWindow> XSession::find(const std::string& title)
{
    std::optional<TopWindow> last;
    for (const TopWindow& w : windows())
        if (w.title.rfind(title, 0) == 0)
            last = w;
    return last;
}

std::optional<TopWindow> XSession::waitFor(const std::string& title, std::chrono::milliseconds timeout,
                                           const std::function<bool()>& gone)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end)
    {
        if (auto w = find(title))
        {
            settle();
            return find(title);
        }
        if (gone && gone())
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

bool XSession::waitUntilGone(const std::string& title, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end)
    {
        if (!find(title))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void XSession::settle()
{
    XSync(mDisplay, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
}

void XSession::focus(const TopWindow& to)
{
    // The pointer rests on the window's lower left corner, away from the
    // controls, and the window takes the keyboard.
    mMotion(mDisplay, -1, to.area.x + 4, to.area.y + to.area.height - 4, CurrentTime);
    XSetInputFocus(mDisplay, to.id, RevertToPointerRoot, CurrentTime);
    settle();
}

void XSession::key(const std::string& name, bool down)
{
    KeySym sym = XStringToKeysym(name.c_str());
    if (sym == NoSymbol && name.size() == 1)
        sym = static_cast<unsigned char>(name[0]);
    const KeyCode code = XKeysymToKeycode(mDisplay, sym);
    mKey(mDisplay, code, down ? True : False, CurrentTime);
    XFlush(mDisplay);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

void XSession::keys(const TopWindow& to, const std::string& combination)
{
    focus(to);
    keys(combination);
}

void XSession::keys(const std::string& combination)
{
    std::vector<std::string> parts;
    std::stringstream in(combination);
    for (std::string part; std::getline(in, part, '+');)
        parts.push_back(part == "ctrl"    ? "Control_L"
                        : part == "alt"   ? "Alt_L"
                        : part == "shift" ? "Shift_L"
                                          : part);
    for (const std::string& p : parts)
        key(p, true);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        key(*it, false);
    settle();
}

void XSession::type(const TopWindow& to, const std::string& text)
{
    focus(to);
    for (char c : text)
    {
        const KeySym sym = static_cast<unsigned char>(c); // printable ASCII: the key symbol is the code
        const KeyCode code = XKeysymToKeycode(mDisplay, sym);
        const bool shifted = XkbKeycodeToKeysym(mDisplay, code, 0, 0) != sym;
        if (shifted)
            key("Shift_L", true);
        mKey(mDisplay, code, True, CurrentTime);
        mKey(mDisplay, code, False, CurrentTime);
        XFlush(mDisplay);
        if (shifted)
            key("Shift_L", false);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    settle();
}

void XSession::click(int x, int y)
{
    mMotion(mDisplay, -1, x, y, CurrentTime);
    XFlush(mDisplay);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    mButton(mDisplay, 1, True, CurrentTime);
    XFlush(mDisplay);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    mButton(mDisplay, 1, False, CurrentTime);
    settle();
}

Picture XSession::shoot()
{
    XSync(mDisplay, False);
    Picture p;
    const int screen = DefaultScreen(mDisplay);
    p.width = DisplayWidth(mDisplay, screen);
    p.height = DisplayHeight(mDisplay, screen);
    XImage* image = XGetImage(mDisplay, RootWindow(mDisplay, screen), 0, 0, unsigned(p.width),
                              unsigned(p.height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    p.pixels.resize(size_t(p.width) * size_t(p.height));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.pixels[size_t(y) * size_t(p.width) + size_t(x)] = uint32_t(XGetPixel(image, x, y)) & 0xffffffu;
    XDestroyImage(image);
    return p;
}

Picture XSession::shootSettled()
{
    Picture last = shoot();
    for (int i = 0; i < 40; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        Picture next = shoot();
        if (next.pixels == last.pixels)
            return next;
        last = std::move(next);
    }
    return last;
}

long differingPixels(const Picture& a, const Picture& b, const Rect& within, const std::vector<Rect>& except,
                     int tolerance)
{
    auto differs = [tolerance](uint32_t p, uint32_t q)
    {
        for (int shift : {0, 8, 16})
            if (std::abs(int((p >> shift) & 0xffu) - int((q >> shift) & 0xffu)) > tolerance)
                return true;
        return false;
    };
    if (a.width != b.width || a.height != b.height)
        return -1;
    long n = 0;
    for (int y = std::max(0, within.y); y < std::min(a.height, within.y + within.height); ++y)
        for (int x = std::max(0, within.x); x < std::min(a.width, within.x + within.width); ++x)
        {
            bool excluded = false;
            for (const Rect& r : except)
                excluded = excluded || r.contains(x, y);
            if (!excluded && differs(a.at(x, y), b.at(x, y)))
                ++n;
        }
    return n;
}

Rect differingArea(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height)
        return {};
    int left = a.width, top = a.height, right = -1, bottom = -1;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.at(x, y) != b.at(x, y))
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? Rect{} : Rect{left, top, right - left + 1, bottom - top + 1};
}

} // namespace smoke
