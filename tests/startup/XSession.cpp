/*
 * Drives an X server the way a user would, for tests of a program. The constructor opens the
 * display and loads the XTest and DAMAGE client libraries at run time, taking their functions by
 * dlsym; the other methods call those functions without checking them, so callers need ok() to be
 * true first. Top-level windows are listed from the root's children, looked at through a window
 * manager's frames when one runs, and found by title prefix. settle() ties input to output: a ping
 * that the program answers in turn, then a one-pixel repaint watched through DAMAGE events. Screen
 * pictures come from XGetImage of the root and are compared pixel by pixel.
 */
#include "XSession.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <dlfcn.h>

#include "support/WaitUntil.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace smoke
{

namespace
{

// Tries the UTF-8 _NET_WM_NAME first, reading up to 1024 32-bit units of it. If that is missing,
// of another type or empty, it falls back to WM_NAME through XFetchName. Returns empty when
// neither is set.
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
        // For a format-8 property the item count is a byte count, so the title is taken by that
        // length.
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

// The DAMAGE extension's report of a drawing, as its client library lays it
// out (declared here: the library is loaded when the tests run, its headers
// are not needed to build them).
struct DamageNotify
{
    // Holds the event base the server gave the extension; settle compares it with mDamageEvent.
    int type;
    unsigned long serial;
    Bool sendEvent;
    Display* display;
    Drawable drawable;
    unsigned long damage;
    int level;
    Bool more;
    Time timestamp;
    // The drawn rectangle in the drawable's own coordinates; settle tests the asked pixel against
    // it.
    XRectangle area;
    XRectangle geometry;
};
// settle reads an XEvent as this record, so the record must fit inside one.
static_assert(sizeof(DamageNotify) <= sizeof(XEvent));
// With raw rectangles, each drawing is reported with its own area, so settle can check one pixel
// against each report.
constexpr int kDamageReportRawRectangles = 0;

// A window that went between a look and a request is no fault here: the
// request does nothing, and the next look finds the window gone.
int ignoreErrors(Display*, XErrorEvent*)
{
    // Returning 0 reports nothing, so Xlib's default handler, which ends the process, is never
    // reached while this one is installed.
    return 0;
}

// True when the atom-list property holds any of the names. Reads up to 64 atoms and interns each
// name again for every listed atom. False when the property is missing or its data does not come
// back.
bool hasAtom(Display* d, Window w, const char* property, const std::vector<std::string>& names)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) != Success ||
        !data)
        return false;
    bool found = false;
    for (unsigned long i = 0; i < count && !found; ++i)
        for (const std::string& name : names)
            found = found || reinterpret_cast<Atom*>(data)[i] == XInternAtom(d, name.c_str(), False);
    XFree(data);
    return found;
}

} // namespace

// Copies the pixels into a cairo RGB24 surface row by row, since the surface's stride may be wider
// than width times 4. RGB24 ignores the top byte, so the 0x00RRGGBB values go in unchanged. False
// when the PNG write fails.
bool Picture::save(const std::string& pngPath) const
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    unsigned char* rows = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            reinterpret_cast<uint32_t*>(rows + size_t(y) * size_t(stride))[x] = at(x, y);
    // Cairo has to be told about writes made straight into its data before it reads the surface.
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, pngPath.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

XSession::XSession()
{
    mDisplay = XOpenDisplay(nullptr);
    mXTest = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    mXDamage = dlopen("libXdamage.so.1", RTLD_NOW | RTLD_LOCAL);
    // Any missing piece leaves the function pointers unset, so ok() is false; the destructor then
    // closes only what was opened.
    if (!mDisplay || !mXTest || !mXDamage)
        return;
    // The error handler is process-wide; the previous one is kept so the destructor can put it
    // back.
    mPreviousErrorHandler = reinterpret_cast<decltype(mPreviousErrorHandler)>(XSetErrorHandler(ignoreErrors));
    mKey = reinterpret_cast<decltype(mKey)>(dlsym(mXTest, "XTestFakeKeyEvent"));
    mButton = reinterpret_cast<decltype(mButton)>(dlsym(mXTest, "XTestFakeButtonEvent"));
    mMotion = reinterpret_cast<decltype(mMotion)>(dlsym(mXTest, "XTestFakeMotionEvent"));
    // Keys, buttons and motion come as a set. ok() checks mKey alone, so clearing mKey when either
    // of the others is missing makes ok() false.
    if (!mButton || !mMotion)
        mKey = nullptr;
    using QueryExtension = Bool (*)(Display*, int*, int*);
    using QueryVersion = Status (*)(Display*, int*, int*);
    auto queryExtension = reinterpret_cast<QueryExtension>(dlsym(mXDamage, "XDamageQueryExtension"));
    auto queryVersion = reinterpret_cast<QueryVersion>(dlsym(mXDamage, "XDamageQueryVersion"));
    // major and minor start at the version this client asks for; the query writes back what the
    // server supports.
    int errorBase = 0, major = 1, minor = 1;
    // The toolkit answers a ping on the root window, to the window manager.
    XSelectInput(mDisplay, DefaultRootWindow(mDisplay), SubstructureNotifyMask);
    // mDamageEvent receives the extension's event base, which is the type damage notifications
    // arrive with.
    if (queryExtension && queryVersion && queryExtension(mDisplay, &mDamageEvent, &errorBase) &&
        queryVersion(mDisplay, &major, &minor))
    {
        mDamageCreate = reinterpret_cast<decltype(mDamageCreate)>(dlsym(mXDamage, "XDamageCreate"));
        mDamageDestroy = reinterpret_cast<decltype(mDamageDestroy)>(dlsym(mXDamage, "XDamageDestroy"));
        // Create and destroy are paired the same way as the XTest calls: ok() checks mDamageCreate
        // alone.
        if (!mDamageDestroy)
            mDamageCreate = nullptr;
    }
}

// Closes the display before restoring the previous handler and unloading the libraries. Each step
// happens only if its resource was opened.
XSession::~XSession()
{
    if (mDisplay)
    {
        XCloseDisplay(mDisplay);
        XSetErrorHandler(reinterpret_cast<XErrorHandler>(mPreviousErrorHandler));
    }
    if (mXTest)
        dlclose(mXTest);
    if (mXDamage)
        dlclose(mXDamage);
}

// Exits with status 77 at once, before any session is made. An empty DISPLAY counts as no display.
void skipWithoutDisplay()
{
    if (const char* display = std::getenv("DISPLAY"); display && *display)
        return;
    std::fprintf(stderr, "no display, skipping\n");
    std::exit(77);
}

// When a manager is named, waits through waitUntil, doing nothing between looks, until the manager
// announces itself on the root. An empty result means ready.
std::string sessionProblem(XSession& x)
{
    if (!x.ok())
        return std::string("no X server with XTest on DISPLAY ") + std::getenv("DISPLAY");
    const char* manager = std::getenv("SDX_WINDOW_MANAGER");
    if (manager && *manager && !sdxtest::waitUntil([&] { return x.managed(); }, [] {}))
        return std::string(manager) + " did not start";
    return {};
}

// True when the root's _NET_SUPPORTING_WM_CHECK holds exactly one window. The window it names is
// not itself checked.
bool XSession::managed()
{
    const Atom check = XInternAtom(mDisplay, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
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

// WM_STATE of any type counts; a missing property comes back with type None. The value itself is
// not read.
bool XSession::managedBy(unsigned long window)
{
    const Atom wmState = XInternAtom(mDisplay, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const bool has = XGetWindowProperty(mDisplay, window, wmState, 0, 1, False, AnyPropertyType, &type,
                                        &format, &n, &after, &data) == Success &&
                     type != None;
    if (data)
        XFree(data);
    return has;
}

bool XSession::managerCaughtUp()
{
    if (!managed())
        return true;
    // A window of one pixel, mapped through the manager as a program's
    // window is, after those asked for before it; kept from the keyboard (it
    // takes no input and is shown at no user's action).
    const Window root = DefaultRootWindow(mDisplay);
    const Window probe = XCreateSimpleWindow(mDisplay, root, 0, 0, 1, 1, 0, 0, 0);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = False;
    XSetWMHints(mDisplay, probe, &hints);
    // A _NET_WM_USER_TIME of 0 asks the manager not to focus the window when it maps, so the probe
    // takes nothing from the program under test.
    const long never = 0;
    XChangeProperty(mDisplay, probe, XInternAtom(mDisplay, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&never), 1);
    XMapWindow(mDisplay, probe);
    // XSync makes the map reach the server before the first look at WM_STATE.
    XSync(mDisplay, False);
    const auto takenIn = [&] { return managedBy(probe); };
    // A manager may miss a window mapped as it starts up: it is asked again
    // for as long as the window is not shown.
    const bool caughtUp = sdxtest::waitUntil(takenIn,
                                             [&]
                                             {
                                                 if (!shown(probe))
                                                 {
                                                     XMapWindow(mDisplay, probe);
                                                     XSync(mDisplay, False);
                                                 }
                                             });
    // The probe goes whether or not it was taken in, and the sync makes sure it is gone before the
    // result returns.
    XDestroyWindow(mDisplay, probe);
    XSync(mDisplay, False);
    return caughtUp;
}

// Walks the root's children in XQueryTree's stacking order, bottom first, skipping unmapped and
// override-redirect ones. A child that carries WM_STATE itself is taken as it is. Otherwise a
// managed child inside it becomes the entry: the outer window is kept as frame, and the area is
// replaced by the client's screen position and size.
std::vector<TopWindow> XSession::windows()
{
    std::vector<TopWindow> found;
    Window root = DefaultRootWindow(mDisplay), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(mDisplay, root, &root, &parent, &children, &count))
        return found;
    // The program's window a window manager's frame holds (the frame's own
    // decorations lie around it), found by the state the manager keeps on it.
    const auto clientIn = [&](Window frame)
    {
        Window client = 0, r = 0, p = 0, *inner = nullptr;
        unsigned int n = 0;
        if (XQueryTree(mDisplay, frame, &r, &p, &inner, &n))
            for (unsigned int k = 0; k < n && !client; ++k)
                client = managedBy(inner[k]) ? inner[k] : 0;
        if (inner)
            XFree(inner);
        return client;
    };
    // Under a window manager an untitled frame that holds no window it
    // manages is its own, around a window it is still putting up or already
    // taking down (one left of a program that has ended, on a busy machine):
    // no program's window.
    const bool manager = managed();
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes a;
        if (!XGetWindowAttributes(mDisplay, children[i], &a) || a.map_state != IsViewable ||
            a.override_redirect)
            continue;
        TopWindow w;
        w.id = w.frame = children[i];
        if (!managedBy(children[i]))
        {
            const Window client = clientIn(children[i]);
            if (!client && manager && windowTitle(mDisplay, children[i]).empty())
                continue;
            // Without a client (no manager, or a titled window that holds none), the root child
            // stands as the window with its own attributes.
            if (client)
            {
                XWindowAttributes c;
                Window child = 0;
                int x = 0, y = 0;
                if (!XGetWindowAttributes(mDisplay, client, &c) || c.map_state != IsViewable ||
                    !XTranslateCoordinates(mDisplay, client, root, 0, 0, &x, &y, &child))
                    continue;
                w.id = client;
                // The client's origin in root coordinates replaces the frame's. For example, a
                // client 4 pixels in and 24 down inside a frame at (100,50) gets area x 104, y 74.
                a.x = x;
                a.y = y;
                a.width = c.width;
                a.height = c.height;
            }
        }
        w.title = windowTitle(mDisplay, w.id);
        // For a root child, the attributes' x and y are relative to the root, which means screen
        // coordinates.
        w.area = {a.x, a.y, a.width, a.height};
        found.push_back(w);
    }
    if (children)
        XFree(children);
    return found;
}

// rfind at position 0 matches only at the start, so this is a prefix match. windows() lists bottom
// to top, so the topmost match is the one kept.
std::optional<TopWindow> XSession::find(const std::string& title)
{
    std::optional<TopWindow> last;
    for (const TopWindow& w : windows())
        if (w.title.rfind(title, 0) == 0)
            last = w;
    return last;
}

// Also false once the window no longer exists: the call fails, and the ignoring handler swallows
// the error.
bool XSession::shown(unsigned long window)
{
    XWindowAttributes a;
    return XGetWindowAttributes(mDisplay, window, &a) && a.map_state == IsViewable;
}

// Only viewable, override-redirect root children are tested for a menu window type, since menus
// are put up without going through the manager.
bool XSession::menuShown()
{
    Window root = DefaultRootWindow(mDisplay), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(mDisplay, root, &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i)
    {
        XWindowAttributes a;
        found = XGetWindowAttributes(mDisplay, children[i], &a) && a.map_state == IsViewable &&
                a.override_redirect &&
                hasAtom(mDisplay, children[i], "_NET_WM_WINDOW_TYPE",
                        {"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                         "_NET_WM_WINDOW_TYPE_MENU"});
    }
    if (children)
        XFree(children);
    return found;
}

// The lambda stores each find result, so w holds the latest look. When gone ends the wait first, w
// is empty and nothing is returned. After settling, the window is looked up again so that the
// returned title and area are those after the paint.
std::optional<TopWindow> XSession::waitFor(const std::string& title, std::chrono::milliseconds timeout,
                                           const std::function<bool()>& gone)
{
    std::optional<TopWindow> w;
    const bool seen =
        sdxtest::waitUntil([&] { return (w = find(title)) || (gone && gone()); }, [] {}, timeout);
    if (!seen || !w || !settle(*w))
        return std::nullopt;
    return find(title);
}

bool XSession::waitUntilGone(const std::string& title, std::chrono::milliseconds timeout)
{
    // True once no window's title starts with the text.
    return sdxtest::waitUntil([&] { return !find(title); }, [] {}, timeout);
}

bool XSession::waitUntilGone(unsigned long window, std::chrono::milliseconds timeout)
{
    return sdxtest::waitUntil([&] { return !shown(window); }, [] {}, timeout);
}

// Collects the rectangles of viewable root children stacked above the window, then tries 65
// points: the middle, then the centres of an 8 by 8 grid, row by row. For a 160 by 80 window that
// is (80,40), then (10,5), (30,5) and so on up to (150,75). False when every point is covered.
bool XSession::visiblePoint(const TopWindow& w, int& x, int& y)
{
    std::vector<Rect> above;
    Window root = DefaultRootWindow(mDisplay), parent = 0, *children = nullptr;
    unsigned int count = 0;
    bool passed = false;
    if (XQueryTree(mDisplay, root, &root, &parent, &children, &count))
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes a;
            // Override-redirect windows count as well, so an open menu can cover a point.
            if (passed && XGetWindowAttributes(mDisplay, children[i], &a) && a.map_state == IsViewable)
                above.push_back({a.x, a.y, a.width, a.height});
            // passed turns true on the window's own entry (its frame when it has one), so only
            // later siblings, which stack above it, are collected.
            passed = passed || children[i] == (w.frame ? w.frame : w.id);
        }
    if (children)
        XFree(children);
    // Points spread over the window, the middle first.
    for (int k = -1; k < 64; ++k)
    {
        x = k < 0 ? w.area.width / 2 : w.area.width * (k % 8 * 2 + 1) / 16;
        y = k < 0 ? w.area.height / 2 : w.area.height * (k / 8 * 2 + 1) / 16;
        if (std::none_of(above.begin(), above.end(),
                         [&](const Rect& r) { return r.contains(w.area.x + x, w.area.y + y); }))
            return true;
    }
    return false;
}

bool XSession::settle(const TopWindow& w)
{
    // First a ping (the window manager's question whether a program still
    // answers, which the toolkit answers as it takes its events in turn): the
    // answer comes once the program has handled all sent before it. Drawing
    // reported until then may be older; a repaint asked for after it is
    // painted with all that the handled input changed. It is asked of one
    // pixel that no other window covers (a covered one is not painted on the
    // screen), and asked again elsewhere when a window comes over it.
    const unsigned long damage = mDamageCreate(mDisplay, w.id, kDamageReportRawRectangles);
    // Each call uses a new ping number, so an answer left over from an earlier call is not taken
    // for this one.
    const long ping = ++mPings;
    XEvent question{};
    question.xclient.type = ClientMessage;
    question.xclient.window = w.id;
    question.xclient.message_type = XInternAtom(mDisplay, "WM_PROTOCOLS", False);
    question.xclient.format = 32;
    question.xclient.data.l[0] = static_cast<long>(XInternAtom(mDisplay, "_NET_WM_PING", False));
    question.xclient.data.l[1] = ping;
    // The answer carries back both the number and this window, and both are checked.
    question.xclient.data.l[2] = static_cast<long>(w.id);
    // The program sends its answer to the root window. The constructor's SubstructureNotifyMask
    // selection on the root is what lets this connection receive it.
    XSendEvent(mDisplay, w.id, False, NoEventMask, &question);
    XSync(mDisplay, False);
    bool answered = false, asked = false, painted = false;
    int x = 0, y = 0;
    // Runs between looks. It drains pending events, and after the answer it asks for, or asks
    // again for, a repaint at an uncovered pixel. Damage reports before a pixel is asked are
    // dropped, since they may predate the handled input.
    const auto take = [&]
    {
        while (XPending(mDisplay) > 0)
        {
            XEvent e;
            XNextEvent(mDisplay, &e);
            if (e.type == ClientMessage && e.xclient.data.l[1] == ping &&
                static_cast<unsigned long>(e.xclient.data.l[2]) == w.id)
                answered = true;
            else if (e.type == mDamageEvent && asked)
            {
                const auto& n = reinterpret_cast<const DamageNotify&>(e);
                // A report counts only if its area covers the asked pixel. For example, with the
                // pixel asked at (80,40), an area at (0,30) sized 200 by 20 covers it, because 0 ≤
                // 80 < 200 and 30 ≤ 40 < 50.
                painted = painted || (n.drawable == w.id && n.area.x <= x && n.area.y <= y &&
                                      x < n.area.x + n.area.width && y < n.area.y + n.area.height);
            }
        }
        // There is nothing to ask before the answer or after the paint.
        if (!answered || painted)
            return;
        int nowX = x, nowY = y;
        // visiblePoint gives the first uncovered point in a fixed order, so the same point means
        // the request still stands. A different point means the asked pixel was covered, or an
        // earlier one was uncovered; either way a new pixel is asked. The copies keep x and y on
        // the asked point.
        if (asked && visiblePoint(w, nowX, nowY) && nowX == x && nowY == y)
            return; // asked, and still in sight
        asked = visiblePoint(w, x, y);
        if (!asked)
            return; // nothing in sight: look again
        XEvent expose{};
        expose.xexpose.type = Expose;
        expose.xexpose.window = w.id;
        expose.xexpose.x = x;
        expose.xexpose.y = y;
        expose.xexpose.width = 1;
        expose.xexpose.height = 1;
        // A synthetic 1 by 1 Expose at the point, sent with ExposureMask so it reaches the client
        // that selected exposures on the window. A flush is enough, since replies are read in this
        // same loop.
        XSendEvent(mDisplay, w.id, False, ExposureMask, &expose);
        XFlush(mDisplay);
    };
    // The wait also ends when the window is unmapped, but the result is then false because nothing
    // was painted.
    const bool done = sdxtest::waitUntil([&] { return painted || !shown(w.id); }, take);
    // The damage object goes before return, and the sync makes sure the server has dropped it.
    mDamageDestroy(mDisplay, damage);
    XSync(mDisplay, False);
    return done && painted;
}

void XSession::focus(const TopWindow& to)
{
    // The pointer rests on the window's lower left corner, away from the
    // controls, and the window takes the keyboard (again, should the program
    // have moved it elsewhere meanwhile). The server handles what follows in
    // order: the keys go to the window.
    mMotion(mDisplay, -1, to.area.x + 4, to.area.y + to.area.height - 4, CurrentTime);
    const auto focused = [&]
    {
        Window w = 0, root = 0, parent = 0, *children = nullptr;
        int revert = 0;
        unsigned int count = 0;
        XGetInputFocus(mDisplay, &w, &revert);
        // Climbs from the focus window through its parents, so focus on a child of the target
        // counts as the target's. It stops at a top-level window that is not the target.
        while (w != to.id && w != None && w != PointerRoot &&
               XQueryTree(mDisplay, w, &root, &parent, &children, &count))
        {
            if (children)
                XFree(children);
            w = parent == root ? None : parent;
        }
        // An unmapped window also ends the wait, since it cannot take the focus.
        return w == to.id || !shown(to.id);
    };
    sdxtest::waitUntil(focused,
                       [&]
                       {
                           // Set again on every look until it holds. RevertToPointerRoot hands the
                           // focus to the pointer's root if this window goes.
                           XSetInputFocus(mDisplay, to.id, RevertToPointerRoot, CurrentTime);
                           XSync(mDisplay, False);
                       });
}

void XSession::key(const std::string& name, bool down)
{
    // X key names go through XStringToKeysym. A single character without a name falls back to its
    // Latin-1 code, which equals its keysym: ";" gives 0x3b.
    KeySym sym = XStringToKeysym(name.c_str());
    if (sym == NoSymbol && name.size() == 1)
        sym = static_cast<unsigned char>(name[0]);
    const KeyCode code = XKeysymToKeycode(mDisplay, sym);
    mKey(mDisplay, code, down ? True : False, CurrentTime);
}

void XSession::keys(const TopWindow& to, const std::string& combination)
{
    focus(to);
    keys(combination);
}

// Splits on '+' and maps ctrl, alt and shift to the left modifier keys. Presses all the parts in
// order, then releases them in reverse: "ctrl+shift+Tab" goes down Control_L, Shift_L, Tab and up
// Tab, Shift_L, Control_L.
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
    // The sync makes sure the server has taken every faked key before return.
    XSync(mDisplay, False);
}

void XSession::type(const TopWindow& to, const std::string& text)
{
    focus(to);
    for (char c : text)
    {
        const KeySym sym = static_cast<unsigned char>(c); // printable ASCII: the key symbol is the code
        const KeyCode code = XKeysymToKeycode(mDisplay, sym);
        // Level 0 of the key's first group is its unshifted symbol. When it differs from the
        // wanted one (as with 'A', whose key gives 'a' at level 0), Shift is held around the
        // press.
        const bool shifted = XkbKeycodeToKeysym(mDisplay, code, 0, 0) != sym;
        if (shifted)
            key("Shift_L", true);
        mKey(mDisplay, code, True, CurrentTime);
        mKey(mDisplay, code, False, CurrentTime);
        if (shifted)
            key("Shift_L", false);
    }
    XSync(mDisplay, False);
}

void XSession::click(int x, int y, unsigned int button)
{
    // Screen -1 means the pointer's current screen. The move, press and release follow one another
    // without pause, and the sync makes sure the server has them all.
    mMotion(mDisplay, -1, x, y, CurrentTime);
    mButton(mDisplay, button, True, CurrentTime);
    mButton(mDisplay, button, False, CurrentTime);
    XSync(mDisplay, False);
}

bool XSession::clickSettled(const TopWindow& w, int x, int y)
{
    mMotion(mDisplay, -1, x, y, CurrentTime);
    mButton(mDisplay, 1, True, CurrentTime);
    XSync(mDisplay, False);
    // The press is synced first so the ping queues behind it; the release is sent only after the
    // program has settled.
    const bool handled = settle(w);
    mButton(mDisplay, 1, False, CurrentTime);
    XSync(mDisplay, False);
    return handled;
}

void XSession::doubleClick(int x, int y)
{
    mMotion(mDisplay, -1, x, y, CurrentTime);
    // Two press-release pairs at one point, with no wait between them and a single move before.
    for (int i = 0; i < 2; ++i)
    {
        mButton(mDisplay, 1, True, CurrentTime);
        mButton(mDisplay, 1, False, CurrentTime);
    }
    XSync(mDisplay, False);
}

void XSession::closeBox(const TopWindow& w)
{
    XWindowAttributes frame;
    // Only a window with a separate frame whose attributes can be read gets the click; any other
    // gets the protocol message.
    if (w.frame && w.frame != w.id && XGetWindowAttributes(mDisplay, w.frame, &frame))
    {
        // The title bar runs from the frame's top to the window's; its
        // square buttons end at the frame's right edge, the close button last.
        const int bar = w.area.y - frame.y;
        // For a frame at y 100 and a window top at 124, bar is 24, so the click lands at 14 pixels
        // in from the frame's right edge and at y 112.
        click(frame.x + frame.width - bar / 2 - 2, frame.y + bar / 2);
        return;
    }
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = w.id;
    close.xclient.message_type = XInternAtom(mDisplay, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(mDisplay, "WM_DELETE_WINDOW", False));
    // The message carries CurrentTime as its timestamp in data.l[1].
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(mDisplay, w.id, False, NoEventMask, &close);
    XSync(mDisplay, False);
}

Picture XSession::shoot()
{
    // The sync makes sure drawing already requested has reached the server before the read.
    XSync(mDisplay, False);
    Picture p;
    const int screen = DefaultScreen(mDisplay);
    p.width = DisplayWidth(mDisplay, screen);
    p.height = DisplayHeight(mDisplay, screen);
    XImage* image = XGetImage(mDisplay, RootWindow(mDisplay, screen), 0, 0, unsigned(p.width),
                              unsigned(p.height), AllPlanes, ZPixmap);
    // A failed read gives an empty picture with width and height 0.
    if (!image)
        return {};
    p.pixels.resize(size_t(p.width) * size_t(p.height));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.pixels[size_t(y) * size_t(p.width) + size_t(x)] = uint32_t(XGetPixel(image, x, y)) & 0xffffffu;
    XDestroyImage(image);
    return p;
}

// Each round settles the window, takes a picture, and stops when the picture equals the one
// before. The first round compares against an empty picture, so at least two rounds run unless the
// window goes. On a timeout of the wait, the last picture taken is returned.
Picture XSession::shootSettled(const TopWindow& w)
{
    // What the program does when it is otherwise idle (laying out, updating
    // its tools) may paint once more after a repaint it was asked for.
    Picture last;
    sdxtest::waitUntil(
        [&]
        {
            // When the window goes, last is whatever the previous round took, or empty on the
            // first round.
            if (!settle(w))
                return true; // the window went: what shows now is what it left
            Picture next = shoot();
            const bool same = next.pixels == last.pixels;
            last = std::move(next);
            return same;
        },
        [] {});
    return last;
}

// Returns -1 when the sizes differ. The scan covers within clipped to the picture, so within at x
// -10 and width 30 covers columns 0 to 19. A pixel counts when blue, green or red (shifts 0, 8,
// 16) differs by more than tolerance. With tolerance 8, 0x102030 against 0x10202A differs by 6 in
// blue and is not counted.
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

// Compares exactly, with no tolerance, and tracks the lowest and highest differing column and row.
// Differences only at (3,5) and (7,2) give Rect{3,2,5,4}. right stays -1 when nothing differs,
// which gives an empty Rect; different sizes give one too.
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
