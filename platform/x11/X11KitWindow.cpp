/*
 * Hosts a kit frame in a child of a host's X11 window, on a display connection of its own, with
 * nothing running unless the host calls in. create makes and maps the window; idle then reads
 * every pending event, and handleEvent sends each to the open menu, the open text field or the
 * main window, by the event's window. Invalidated areas build up into one bounding rectangle that
 * paintPending draws through cairo. Pop-up menus and text fields are override-redirect windows on
 * the root that hold pointer and keyboard; opening either one first closes any that is open. Calls
 * that may touch a window the host already destroyed run inside an XErrorTrap, so an X error does
 * not end the host's process.
 */
#include "platform/x11/X11KitWindow.h"

#include "platform/kit/CDrawContext.h"
#include "platform/kit/CView.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <algorithm>
#include <vector>

namespace
{

// Two presses of one button closer than this are a double click.
constexpr unsigned long kDoubleClickMs = 400;

// X reports a protocol error through a process-wide handler whose default
// ends the process. While a window is made inside a host's window (which may
// already be gone) errors are caught here instead, then the host's handler
// is put back.
bool gXErrorSeen = false;
// Only records that an error arrived; returning, rather than exiting, lets the process go on.
int catchXError(Display*, XErrorEvent*)
{
    gXErrorSeen = true;
    return 0;
}

// The constructor syncs first, so errors of earlier requests still reach the previous handler,
// then clears the flag and installs the catcher. The destructor syncs again, so errors of requests
// made inside the trap are caught before the previous handler returns. Traps can nest (paint's
// trap around forgetWindow's): the inner one saves the catcher as its previous handler and puts it
// back. The flag is shared by all traps, and an inner trap clears it.
class XErrorTrap
{
  public:
    explicit XErrorTrap(Display* display) : mDisplay(display)
    {
        XSync(mDisplay, False);
        gXErrorSeen = false;
        mPrevious = XSetErrorHandler(&catchXError);
    }
    ~XErrorTrap()
    {
        XSync(mDisplay, False);
        XSetErrorHandler(mPrevious);
    }
    // Syncing waits for the server to answer every request sent so far, so an error they caused is
    // already recorded when the flag is read.
    bool failed()
    {
        XSync(mDisplay, False);
        return gXErrorSeen;
    }

  private:
    Display* mDisplay;
    int (*mPrevious)(Display*, XErrorEvent*) = nullptr;
};

// Bounding box of both rectangles, gap included: (0,0,10,10) and (20,5,30,15) give (0,0,30,15).
CRect unite(const CRect& a, const CRect& b)
{
    return CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
}

} // namespace

// Sizes are clamped to 1..16384, so 0 becomes 1 and 20000 becomes 16384. Once w exists, every
// failure path returns with w destroyed, and its destructor closes the display and takes down
// whatever was made.
std::unique_ptr<X11KitWindow> X11KitWindow::create(unsigned long parent, int width, int height,
                                                   std::string* error)
{
    auto fail = [error](const char* why) -> std::unique_ptr<X11KitWindow>
    {
        if (error)
            *error = why;
        return nullptr;
    };
    if (parent == 0)
        return fail("no parent window");
    width = std::clamp(width, 1, 16384);
    height = std::clamp(height, 1, 16384);

    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return fail("no X display");

    // Built with new because the constructor is private.
    std::unique_ptr<X11KitWindow> w(new X11KitWindow);
    w->mDisplay = display;
    w->mWidth = width;
    w->mHeight = height;
    Visual* visual = nullptr;
    {
        XErrorTrap trap(display);
        XWindowAttributes parentAttributes{};
        if (!XGetWindowAttributes(display, parent, &parentAttributes) || trap.failed())
            return fail("the host's window does not exist");
        // Our window shares the parent's visual (CopyFromParent), so cairo draws with it too.
        visual = parentAttributes.visual;

        // The black background matches the black each paint starts from. StructureNotifyMask
        // brings the DestroyNotify and ConfigureNotify events that handleEvent watches.
        XSetWindowAttributes attributes{};
        attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                KeyPressMask | KeyReleaseMask | StructureNotifyMask;
        w->mWindow = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWBackPixel | CWEventMask, &attributes);
        if (trap.failed() || w->mWindow == 0)
        {
            // Cleared so the destructor does not destroy a window id that was never made.
            w->mWindow = 0;
            return fail("the editor's window could not be made");
        }
        XMapWindow(display, w->mWindow);
        if (trap.failed())
            return fail("the editor's window could not be shown");
    }
    w->mSurface = cairo_xlib_surface_create(display, w->mWindow, visual, width, height);
    if (cairo_surface_status(w->mSurface) != CAIRO_STATUS_SUCCESS)
        return fail("no cairo surface for the editor's window");
    // Sends the create and map requests now, so the window appears without waiting for the first
    // idle.
    XFlush(display);
    return w;
}

// Timers are cleared first so none runs during teardown; abandonMenu drops the menu's and the text
// field's callbacks without calling them. Without a display nothing else was made.
X11KitWindow::~X11KitWindow()
{
    mTimers.clear();
    abandonMenu();
    if (!mDisplay)
        return;
    {
        // The host may have destroyed its window (and ours with it) first.
        XErrorTrap trap(mDisplay);
        if (mSurface)
        {
            cairo_surface_finish(mSurface);
            cairo_surface_destroy(mSurface);
        }
        if (mWindow)
            XDestroyWindow(mDisplay, mWindow);
    }
    XCloseDisplay(mDisplay);
}

// A different frame (or none) abandons an open menu or text field, whose callbacks belong to the
// old frame's views. Any frame that is set gets the whole window invalidated, so the next
// paintPending draws all of it.
void X11KitWindow::setFrame(CFrame* frame)
{
    if (frame != mFrame)
        abandonMenu();
    mFrame = frame;
    if (mFrame)
        invalidate(CRect(0, 0, mWidth, mHeight));
}

// With a button number (press or release), only that button is reported, whatever the state holds;
// with 0 (motion), the held buttons are read from the state. A press of button 1 while button 3 is
// held gives kLButton and the modifiers.
int X11KitWindow::buttonsFromX(unsigned int button, unsigned int state)
{
    int buttons = 0;
    if (button == Button1 || (button == 0 && (state & Button1Mask)))
        buttons |= kLButton;
    if (button == Button2 || (button == 0 && (state & Button2Mask)))
        buttons |= kMButton;
    if (button == Button3 || (button == 0 && (state & Button3Mask)))
        buttons |= kRButton;
    if (state & ShiftMask)
        buttons |= kShift;
    if (state & ControlMask)
        buttons |= kControl;
    if (state & Mod1Mask)
        buttons |= kAlt;
    if (state & Mod4Mask)
        buttons |= kApple;
    return buttons;
}

void X11KitWindow::handleEvent(XEvent& event)
{
    // Menu and text field windows come first; events of any window other than these three are
    // ignored.
    if (mMenu.window && event.xany.window == mMenu.window)
    {
        handleMenuEvent(event);
        return;
    }
    if (mText.window && event.xany.window == mText.window)
    {
        handleTextEvent(event);
        return;
    }
    if (event.xany.window != mWindow)
        return;
    switch (event.type)
    {
    case Expose:
    {
        const XExposeEvent& e = event.xexpose;
        invalidate(CRect(e.x, e.y, e.x + e.width, e.y + e.height));
        // A count of 0 marks the last Expose of a series, so the whole series is painted once, as
        // the union of its areas.
        if (e.count == 0)
            paintPending();
        break;
    }
    case ButtonPress:
    {
        const XButtonEvent& e = event.xbutton;
        // Wheel steps (buttons 4 to 7) move nothing on the panel.
        if (!mFrame || e.button > Button3)
            break;
        int buttons = buttonsFromX(e.button, e.state);
        // A double click needs the same button, a time not earlier than the last press and at most
        // 400 ms between them. Presses at 1000, 1300 and 1500 ms: the second is a double click and
        // clears the record, so the third starts a new pair.
        if (mLastPressValid && e.button == mLastButton && e.time >= mLastPressTime &&
            e.time - mLastPressTime <= kDoubleClickMs)
        {
            buttons |= kDoubleClick;
            mLastPressValid = false;
        }
        else
        {
            mLastPressValid = true;
            mLastButton = e.button;
            mLastPressTime = e.time;
        }
        CPoint where(e.x, e.y);
        mFrame->onMouseDown(where, buttons);
        break;
    }
    case MotionNotify:
    {
        if (!mFrame)
            break;
        const XMotionEvent& e = event.xmotion;
        CPoint where(e.x, e.y);
        mFrame->onMouseMoved(where, buttonsFromX(0, e.state));
        break;
    }
    case ButtonRelease:
    {
        const XButtonEvent& e = event.xbutton;
        if (!mFrame || e.button > Button3)
            break;
        CPoint where(e.x, e.y);
        mFrame->onMouseUp(where, buttonsFromX(e.button, e.state));
        break;
    }
    // Checked against the destroyed window itself, since the event may also describe another
    // window.
    case DestroyNotify:
        // The host destroyed its window (and ours with it) before closing
        // the editor: nothing may be drawn on it any more.
        if (event.xdestroywindow.window == mWindow)
            forgetWindow();
        break;
    case ConfigureNotify:
    {
        const XConfigureEvent& e = event.xconfigure;
        // Only a size change matters; moves are ignored. The surface is resized so cairo's idea of
        // the drawable matches the window.
        if (e.width != mWidth || e.height != mHeight)
        {
            mWidth = std::max(1, e.width);
            mHeight = std::max(1, e.height);
            if (mSurface)
                cairo_xlib_surface_set_size(mSurface, mWidth, mHeight);
            invalidate(CRect(0, 0, mWidth, mHeight));
        }
        break;
    }
    default:
        // Keys: the panel takes no keyboard input of its own.
        break;
    }
}

// Order: events, then due timers, then the frame's idle, then one paint of everything invalidated
// by any of them.
void X11KitWindow::idle()
{
    if (!mDisplay)
        return;
    while (XPending(mDisplay) > 0)
    {
        XEvent event;
        XNextEvent(mDisplay, &event);
        handleEvent(event);
    }
    mTimers.runDue();
    if (mFrame)
        mFrame->idle();
    paintPending();
}

void X11KitWindow::invalidate(const CRect& area)
{
    // Normalized, then clipped to the window; nothing is recorded when nothing is left. In a
    // 100x100 window (-5,-5,10,10) becomes (0,0,10,10).
    CRect r = area;
    r.normalize();
    r.bound(CRect(0, 0, mWidth, mHeight));
    if (r.isEmpty())
        return;
    mDirty = mHasDirty ? unite(mDirty, r) : r;
    mHasDirty = true;
}

void X11KitWindow::paintPending()
{
    if (!mHasDirty)
        return;
    const CRect area = mDirty;
    // Cleared before drawing, so areas invalidated while the frame draws stay for the next paint.
    mHasDirty = false;
    paint(area);
}

// The window itself is not destroyed, being gone already. With mWindow at 0, paint,
// frameSizeChanged, popupMenu and editText do nothing, and the dirty area is dropped.
void X11KitWindow::forgetWindow()
{
    if (mSurface)
    {
        // Letting go of the drawing resources of a window that is gone fails
        // on the server; that must not end the host's process either.
        XErrorTrap trap(mDisplay);
        cairo_surface_finish(mSurface);
        cairo_surface_destroy(mSurface);
        mSurface = nullptr;
    }
    mWindow = 0;
    mHasDirty = false;
}

void X11KitWindow::paint(const CRect& area)
{
    if (!mFrame || !mSurface || !mWindow)
        return;
    // A window destroyed by the host since the last events were read must
    // not end the host's process through X's default error handler.
    XErrorTrap trap(mDisplay);
    // Drawing is clipped to the area, so the frame only changes pixels inside it.
    cairo_t* cr = cairo_create(mSurface);
    cairo_rectangle(cr, area.left, area.top, area.width(), area.height());
    cairo_clip(cr);
    // Drawn aside and shown in one step, so the panel never flickers.
    cairo_push_group(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    {
        // Scoped so the draw context is done with cr before the group is popped.
        CDrawContext context(cr);
        mFrame->drawRect(&context, area);
    }
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Pushes cairo's pending drawing to the server. A failure seen by the trap forgets the window;
    // only paints without an error are counted.
    cairo_surface_flush(mSurface);
    if (trap.failed())
        forgetWindow();
    else
        ++mPaints;
}

void X11KitWindow::frameSizeChanged(int width, int height)
{
    // Requests for a non-positive size are ignored; sizes are capped at 16384 like create's. The
    // ConfigureNotify that follows then finds the size unchanged and invalidates nothing more.
    if (!mDisplay || !mWindow || width <= 0 || height <= 0)
        return;
    XErrorTrap trap(mDisplay);
    mWidth = std::min(width, 16384);
    mHeight = std::min(height, 16384);
    XResizeWindow(mDisplay, mWindow, static_cast<unsigned>(mWidth), static_cast<unsigned>(mHeight));
    cairo_xlib_surface_set_size(mSurface, mWidth, mHeight);
    invalidate(CRect(0, 0, mWidth, mHeight));
    if (trap.failed())
        forgetWindow();
}

namespace
{
// Row heights of an item and a separator; the left pad holds the check mark.
constexpr int kMenuItemHeight = 18;
constexpr int kMenuSeparatorHeight = 7;
constexpr int kMenuPad = 18; // left of the text: room for the check mark
} // namespace

// Any open menu is dismissed (its done gets -1) and any text field confirmed. With no window or no
// items, done gets -1 at once. Layout starts at y 1 below the border: items A, separator, B give
// tops 1, 19, 26 and the bottom 44, a height of 45. The width is the widest text (at least 60)
// plus pad and margin, capped at 2000; the height is capped at 4000. The highlighted item starts
// as request.current.
void X11KitWindow::popupMenu(const PopupMenuRequest& request, std::function<void(int)> done)
{
    finishMenu(-1);
    finishText(true);
    if (!mDisplay || !mWindow || request.items.empty())
    {
        if (done)
            done(-1);
        return;
    }
    Menu menu;
    menu.items = request.items;
    menu.done = std::move(done);
    menu.hot = request.current;
    int y = 1;
    int textWidth = 60;
    {
        // Measured with the same font paintMenu draws with, so the texts fit.
        COffscreenContext measure(1, 1);
        measure.setFont(kNormalFont);
        for (const PopupMenuItem& item : menu.items)
        {
            menu.tops.push_back(y);
            y += item.separator ? kMenuSeparatorHeight : kMenuItemHeight;
            if (!item.separator)
                textWidth = std::max(textWidth, measure.getStringWidth(item.text));
        }
    }
    menu.tops.push_back(y);
    menu.width = std::min(textWidth + kMenuPad + 12, 2000);
    const int height = std::min(y + 1, 4000);

    XErrorTrap trap(mDisplay);
    int rootX = 0, rootY = 0;
    Window child = 0;
    // The request's point is in the frame's window; the menu lives on the root window, so its
    // corner is placed at that point in root coordinates.
    XTranslateCoordinates(mDisplay, mWindow, DefaultRootWindow(mDisplay), request.where.x, request.where.y,
                          &rootX, &rootY, &child);
    XSetWindowAttributes attributes{};
    // Override-redirect keeps the window manager from placing or decorating the menu.
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(mDisplay, DefaultScreen(mDisplay));
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            KeyPressMask | StructureNotifyMask;
    menu.window =
        XCreateWindow(mDisplay, DefaultRootWindow(mDisplay), rootX, rootY, static_cast<unsigned>(menu.width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    if (trap.failed() || menu.window == 0)
    {
        if (menu.done)
            menu.done(-1);
        return;
    }
    XMapRaised(mDisplay, menu.window);
    // Presses anywhere come to the menu while it is open (outside: dismissed).
    XGrabPointer(mDisplay, menu.window, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                 GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    XGrabKeyboard(mDisplay, menu.window, True, GrabModeAsync, GrabModeAsync, CurrentTime);
    // Stored only once the window exists; from here on handleEvent sends the menu window's events
    // to handleMenuEvent.
    mMenu = std::move(menu);
    XFlush(mDisplay);
}

CRect X11KitWindow::menuItemRect(int index) const
{
    // An index outside the items gives an empty rectangle. The 1-pixel inset leaves the border:
    // item 0 above in a menu 100 wide is (1,1,99,19).
    if (index < 0 || static_cast<size_t>(index) + 1 >= mMenu.tops.size())
        return {};
    const size_t i = static_cast<size_t>(index);
    return CRect(1, mMenu.tops[i], mMenu.width - 1, mMenu.tops[i + 1]);
}

// A point on the top border (y 0), below the last item or outside the width hits nothing.
// Separators are returned like items; callers decide what they mean.
int X11KitWindow::menuItemAt(int x, int y) const
{
    if (x < 0 || x >= mMenu.width)
        return -1;
    for (size_t i = 0; i + 1 < mMenu.tops.size(); ++i)
        if (y >= mMenu.tops[i] && y < mMenu.tops[i + 1])
            return static_cast<int>(i);
    return -1;
}

void X11KitWindow::finishMenu(int index)
{
    if (!mMenu.window)
        return;
    // Taken out and reset before anything else, so done may open a new menu or text field without
    // it being overwritten. The trap guards against the window being gone already.
    Menu menu = std::move(mMenu);
    mMenu = Menu{};
    {
        XErrorTrap trap(mDisplay);
        XUngrabPointer(mDisplay, CurrentTime);
        XUngrabKeyboard(mDisplay, CurrentTime);
        XDestroyWindow(mDisplay, menu.window);
    }
    // Run through the frame's runEvent when a frame is set, else called directly.
    if (menu.done)
    {
        if (mFrame)
            mFrame->runEvent([&] { menu.done(index); });
        else
            menu.done(index);
    }
}

void X11KitWindow::handleMenuEvent(XEvent& event)
{
    switch (event.type)
    {
    case Expose:
        if (event.xexpose.count == 0)
            paintMenu();
        break;
    case MotionNotify:
    {
        // Repaints only when the highlighted item changes.
        const int hot = menuItemAt(event.xmotion.x, event.xmotion.y);
        if (hot != mMenu.hot)
        {
            mMenu.hot = hot;
            paintMenu();
        }
        break;
    }
    case ButtonPress:
    {
        // Wheel steps neither choose nor dismiss.
        if (event.xbutton.button > Button3)
            break;
        const int index = menuItemAt(event.xbutton.x, event.xbutton.y);
        if (index < 0)
        {
            finishMenu(-1);
            break;
        }
        const PopupMenuItem& item = mMenu.items[static_cast<size_t>(index)];
        // A press on a disabled item or a separator leaves the menu open.
        if (item.enabled && !item.separator)
            finishMenu(index);
        break;
    }
    case KeyPress:
        if (XLookupKeysym(&event.xkey, 0) == XK_Escape)
            finishMenu(-1);
        break;
    case DestroyNotify:
        if (event.xdestroywindow.window == mMenu.window)
        {
            mMenu.window = 0; // gone already
            finishMenu(-1);
        }
        break;
    default:
        break;
    }
}

// A surface is made for each paint and destroyed after it; the default visual is the root's, which
// the menu window copies. Only an enabled item is highlighted; a checked item shows an "x" in the
// pad.
void X11KitWindow::paintMenu()
{
    if (!mMenu.window)
        return;
    XErrorTrap trap(mDisplay);
    const int height = mMenu.tops.back() + 1;
    Visual* visual = DefaultVisual(mDisplay, DefaultScreen(mDisplay));
    cairo_surface_t* surface = cairo_xlib_surface_create(mDisplay, mMenu.window, visual, mMenu.width, height);
    cairo_t* cr = cairo_create(surface);
    {
        CDrawContext context(cr);
        context.setFillColor(CColor{240, 240, 240, 255});
        context.fillRect(CRect(0, 0, mMenu.width, height));
        context.setFrameColor(kGreyCColor);
        context.drawRect(CRect(0, 0, mMenu.width - 1, height - 1));
        context.setFont(kNormalFont);
        for (size_t i = 0; i < mMenu.items.size(); ++i)
        {
            const PopupMenuItem& item = mMenu.items[i];
            const CRect r = menuItemRect(static_cast<int>(i));
            if (item.separator)
            {
                // The line sits in the middle of the separator's row: top 19 and bottom 26 give y
                // 22.
                const int y = (r.top + r.bottom) / 2;
                context.drawLine(CPoint(r.left + 4, y), CPoint(r.right - 4, y));
                continue;
            }
            const bool hot = static_cast<int>(i) == mMenu.hot && item.enabled;
            if (hot)
            {
                context.setFillColor(CColor{50, 90, 160, 255});
                context.fillRect(r);
            }
            context.setFontColor(!item.enabled ? kGreyCColor : hot ? kWhiteCColor : kBlackCColor);
            if (item.checked)
                context.drawString("x", CRect(r.left, r.top, r.left + kMenuPad, r.bottom));
            context.drawString(item.text, CRect(r.left + kMenuPad, r.top, r.right - 4, r.bottom), kLeftText);
        }
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

void X11KitWindow::editText(const TextEntryRequest& request,
                            std::function<void(bool, const std::string&)> done)
{
    // Any open menu is dismissed and any open field confirmed first. An empty area or no window
    // answers done at once as abandoned, with the unchanged text.
    finishMenu(-1);
    finishText(true);
    CRect area = request.area;
    area.normalize();
    if (!mDisplay || !mWindow || area.isEmpty())
    {
        if (done)
            done(false, request.text);
        return;
    }
    TextField field;
    field.text = field.original = request.text;
    // The field is held to 20..2000 by 12..200 pixels: a 10x8 area gives a 20x12 field.
    field.width = std::min(std::max(area.width(), 20), 2000);
    field.height = std::min(std::max(area.height(), 12), 200);
    field.font = request.font;
    field.fontColor = request.fontColor;
    field.backColor = request.backColor;
    field.done = std::move(done);

    XErrorTrap trap(mDisplay);
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(mDisplay, mWindow, DefaultRootWindow(mDisplay), area.left, area.top, &rootX, &rootY,
                          &child);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(mDisplay, DefaultScreen(mDisplay));
    // Only presses, keys, exposure and structure: the field does no pointer tracking.
    attributes.event_mask = ExposureMask | ButtonPressMask | KeyPressMask | StructureNotifyMask;
    field.window =
        XCreateWindow(mDisplay, DefaultRootWindow(mDisplay), rootX, rootY, static_cast<unsigned>(field.width),
                      static_cast<unsigned>(field.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    if (trap.failed() || field.window == 0)
    {
        if (field.done)
            field.done(false, field.original);
        return;
    }
    XMapRaised(mDisplay, field.window);
    XGrabPointer(mDisplay, field.window, True, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                 CurrentTime);
    XGrabKeyboard(mDisplay, field.window, True, GrabModeAsync, GrabModeAsync, CurrentTime);
    mText = std::move(field);
    XFlush(mDisplay);
}

void X11KitWindow::finishText(bool confirmed)
{
    if (!mText.window)
        return;
    // Moved out and reset first, so done may open another field. A confirmed entry passes the
    // typed text, an abandoned one the original; text refers into field, which lives until the
    // call returns.
    TextField field = std::move(mText);
    mText = TextField{};
    {
        XErrorTrap trap(mDisplay);
        XUngrabPointer(mDisplay, CurrentTime);
        XUngrabKeyboard(mDisplay, CurrentTime);
        XDestroyWindow(mDisplay, field.window);
    }
    if (field.done)
    {
        const std::string& text = confirmed ? field.text : field.original;
        if (mFrame)
            mFrame->runEvent([&] { field.done(confirmed, text); });
        else
            field.done(confirmed, text);
    }
}

void X11KitWindow::handleTextEvent(XEvent& event)
{
    switch (event.type)
    {
    case Expose:
        if (event.xexpose.count == 0)
            paintText();
        break;
    case ButtonPress:
        // A press outside the field ends typing and keeps what was typed.
        if (event.xbutton.x < 0 || event.xbutton.y < 0 || event.xbutton.x >= mText.width ||
            event.xbutton.y >= mText.height)
            finishText(true);
        break;
    case KeyPress:
    {
        char buffer[32] = {};
        KeySym key = 0;
        // One byte short of the buffer, so what XLookupString writes is always followed by a zero
        // byte.
        const int n = XLookupString(&event.xkey, buffer, sizeof buffer - 1, &key, nullptr);
        if (key == XK_Return || key == XK_KP_Enter)
            finishText(true);
        else if (key == XK_Escape)
            finishText(false);
        else if (key == XK_BackSpace)
        {
            // One character back (a UTF-8 sequence as a whole).
            while (!mText.text.empty())
            {
                // Continuation bytes (10xxxxxx) are dropped until a lead byte goes too: "aé",
                // stored as 'a', 0xC3, 0xA9, pops 0xA9, then 0xC3, and stops at "a".
                const unsigned char c = static_cast<unsigned char>(mText.text.back());
                mText.text.pop_back();
                if ((c & 0xc0) != 0x80)
                    break;
            }
            paintText();
        }
        else if (n > 0 && mText.text.size() < 1024)
        {
            // New text is taken only while the text is under 1024 bytes; control bytes below 0x20
            // and DEL are dropped.
            for (int i = 0; i < n; ++i)
                if (static_cast<unsigned char>(buffer[i]) >= 0x20 && buffer[i] != 0x7f)
                    mText.text.push_back(buffer[i]);
            paintText();
        }
        break;
    }
    case DestroyNotify:
        if (event.xdestroywindow.window == mText.window)
        {
            // Gone already: nothing to take down, the entry is abandoned.
            TextField field = std::move(mText);
            mText = TextField{};
            if (field.done)
                field.done(false, field.original);
        }
        break;
    default:
        break;
    }
}

void X11KitWindow::paintText()
{
    if (!mText.window)
        return;
    XErrorTrap trap(mDisplay);
    Visual* visual = DefaultVisual(mDisplay, DefaultScreen(mDisplay));
    cairo_surface_t* surface =
        cairo_xlib_surface_create(mDisplay, mText.window, visual, mText.width, mText.height);
    cairo_t* cr = cairo_create(surface);
    {
        CDrawContext context(cr);
        context.setFillColor(mText.backColor);
        context.fillRect(CRect(0, 0, mText.width, mText.height));
        context.setFrameColor(kGreyCColor);
        context.drawRect(CRect(0, 0, mText.width - 1, mText.height - 1));
        context.setFont(mText.font);
        context.setFontColor(mText.fontColor);
        // The appended "|" stands for the caret, always at the end of the text.
        context.drawString(mText.text + "|", CRect(2, 0, mText.width - 2, mText.height), kLeftText);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

int X11KitWindow::startTimer(int intervalMs, std::function<void()> tick)
{
    // The table's due timers run from idle, so a tick never comes from another thread.
    return mTimers.start(intervalMs, std::move(tick));
}

void X11KitWindow::stopTimer(int id)
{
    mTimers.stop(id);
}
