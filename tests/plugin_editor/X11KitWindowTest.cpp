// The kit's X11 window on its own: what reaches the frame from the server's
// events, the timers that the host's idle drives, painting, and the menus
// and text fields it declines.
#include "platform/x11/X11KitWindow.h"
#include "platform/kit/CDrawContext.h"
#include "platform/kit/CFrame.h"

// Google Test before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace
{

struct MouseCall
{
    char kind; // 'd' down, 'm' moved, 'u' up
    CPoint where;
    int buttons;
};

// A view filled with one colour that records the mouse.
class RecordingView : public CView
{
  public:
    // Keeps the colour it is given; the test may change `colour` later, and the view paints the
    // new colour only after `invalid()` and an idle.
    RecordingView(const CRect& r, CColor c) : CView(r), colour(c) {}
    // Fills the whole view with `colour` and then clears the dirty flag. Without a fresh
    // invalidation, the next idle therefore finds nothing to paint, which the paint test's count
    // relies on.
    void draw(CDrawContext* context) override
    {
        context->setFillColor(colour);
        context->fillRect(getViewSize());
        setDirty(false);
    }
    // Each mouse handler appends one record with the point and flags as received, and reports the
    // event handled.
    CMouseEventResult onMouseDown(CPoint& where, int buttons) override
    {
        calls.push_back({'d', where, buttons});
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseMoved(CPoint& where, int buttons) override
    {
        calls.push_back({'m', where, buttons});
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseUp(CPoint& where, int buttons) override
    {
        calls.push_back({'u', where, buttons});
        return kMouseEventHandled;
    }
    // Public, so a test can recolour the view between paints.
    CColor colour;
    std::vector<MouseCall> calls;
};

// Maps a 200x100 parent window and creates the kit window inside it. A frame of the same size
// holds one red recording view at (20,10)-(120,60), and the frame is handed to the window. Every
// test here therefore starts with a view lying directly on the frame.
class X11Window : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        // Without an X server, each test of this fixture is skipped rather than failed.
        if (!display)
            GTEST_SKIP() << "no display";
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);
        std::string error;
        // `create` reports failure by returning null and writing a reason into `error`, which the
        // assertion prints.
        window = X11KitWindow::create(parent, 200, 100, &error);
        ASSERT_TRUE(window) << error;
        frame = std::make_unique<CFrame>(CRect(0, 0, 200, 100), window.get());
        // The frame owns the view; this raw pointer stays valid only as long as `frame` lives.
        view = frame->add(std::make_unique<RecordingView>(CRect(20, 10, 120, 60), kRedCColor));
        window->setFrame(frame.get());
    }
    void TearDown() override
    {
        // The frame is detached before it is destroyed, so the window no longer refers to it. Then
        // the window goes, before its parent X window and the display it uses.
        if (window)
            window->setFrame(nullptr);
        frame.reset();
        window.reset();
        if (display)
        {
            XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
    }

    // Builds a synthetic button event addressed to the kit window, with every other field zero.
    // Tests hand it straight to `handleEvent` instead of sending it through the server, so `time`
    // is whatever the step says.
    XEvent button(int type, unsigned int b, int x, int y, unsigned int state, Time time)
    {
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.window = window->window();
        e.xbutton.button = b;
        e.xbutton.x = x;
        e.xbutton.y = y;
        e.xbutton.state = state;
        e.xbutton.time = time;
        return e;
    }

    Display* display = nullptr;
    Window parent = 0;
    std::unique_ptr<X11KitWindow> window;
    std::unique_ptr<CFrame> frame;
    RecordingView* view = nullptr;
};

} // namespace

// Checks the mapping from an X button number plus a modifier-state mask to the kit's flag word.
TEST(X11Buttons, ButtonsAndModifiersBecomeTheKitsFlags)
{
    struct Case
    {
        unsigned int button, state;
        int expected;
    };
    // A button of 0 stands for a motion event, whose buttons come only from the held-button masks
    // in `state`. `LockMask` adds nothing, `Mod1Mask` becomes `kAlt`, and `Mod4Mask` becomes
    // `kApple`.
    const Case cases[] = {
        {Button1, 0, kLButton},
        {Button2, 0, kMButton},
        {Button3, ShiftMask | ControlMask, kRButton | kShift | kControl},
        {Button1, Mod1Mask, kLButton | kAlt},
        {Button1, Mod4Mask | LockMask, kLButton | kApple}, // Caps Lock is no modifier
        {0, Button1Mask | ShiftMask, kLButton | kShift},   // motion: the held buttons
        {0, Button3Mask | Button2Mask, kRButton | kMButton},
        {0, 0, 0},
    };
    // On failure, the case's button and state are printed.
    for (const Case& c : cases)
        EXPECT_EQ(X11KitWindow::buttonsFromX(c.button, c.state), c.expected) << c.button << " " << c.state;
}

// X event times are in milliseconds. The press at 1200 comes 200 after the one at 1000 and is
// expected to carry `kDoubleClick`; the press at 5000 comes 3800 after that and is a single click
// again. A release's flags come from its `Button1Mask` state, so Shift held at the press is absent
// from the release.
TEST_F(X11Window, MouseEventsReachTheViewWithModifiersAndDoubleClicks)
{
    struct Step
    {
        XEvent event;
        bool delivered;
        MouseCall call;
    };
    const Step steps[] = {
        {button(ButtonPress, Button1, 30, 20, ShiftMask, 1000), true, {'d', {30, 20}, kLButton | kShift}},
        {button(ButtonRelease, Button1, 30, 20, Button1Mask, 1050), true, {'u', {30, 20}, kLButton}},
        // A second press soon after: a double click.
        {button(ButtonPress, Button1, 31, 20, 0, 1200), true, {'d', {31, 20}, kLButton | kDoubleClick}},
        {button(ButtonRelease, Button1, 31, 20, Button1Mask, 1250), true, {'u', {31, 20}, kLButton}},
        // Long after: a single click again.
        {button(ButtonPress, Button1, 31, 20, ControlMask, 5000), true, {'d', {31, 20}, kLButton | kControl}},
        {button(ButtonRelease, Button1, 31, 20, Button1Mask, 5050), true, {'u', {31, 20}, kLButton}},
        // Wheel steps move nothing.
        {button(ButtonPress, Button4, 31, 20, 0, 6000), false, {}},
        {button(ButtonRelease, Button5, 31, 20, 0, 6001), false, {}},
    };
    for (const Step& s : steps)
    {
        // Each step is judged by the change in the view's record count: exactly one new call when
        // delivered, none otherwise.
        const size_t before = view->calls.size();
        XEvent e = s.event;
        window->handleEvent(e);
        if (!s.delivered)
        {
            EXPECT_EQ(view->calls.size(), before);
            continue;
        }
        // This is an ASSERT so that `back()` below is never read when no call was recorded.
        ASSERT_EQ(view->calls.size(), before + 1);
        const MouseCall& got = view->calls.back();
        EXPECT_EQ(got.kind, s.call.kind);
        // The frame's coordinates: the view lies directly on the frame.
        EXPECT_EQ(got.where.x, s.call.where.x);
        EXPECT_EQ(got.where.y, s.call.where.y);
        EXPECT_EQ(got.buttons, s.call.buttons);
    }
    // Events of another window are not ours.
    XEvent other = button(ButtonPress, Button1, 30, 20, 0, 9000);
    // The same press aimed at the parent window must not reach the view.
    other.xbutton.window = parent;
    const size_t before = view->calls.size();
    window->handleEvent(other);
    EXPECT_EQ(view->calls.size(), before);
}

// Timers are polled: a tick can only happen inside `idle()`.
TEST_F(X11Window, TimersRunFromIdleWhenDueAndStopWhenStopped)
{
    int ticks = 0;
    // An interval of zero is refused with id 0.
    EXPECT_EQ(window->startTimer(0, [&] { ++ticks; }), 0);
    const auto started = std::chrono::steady_clock::now();
    // A nonzero id names the timer for `stopTimer`. `started` is taken before the call, so the
    // elapsed time measured below is never shorter than the timer's real age.
    const int id = window->startTimer(60, [&] { ++ticks; });
    ASSERT_NE(id, 0);
    window->idle();
    // A machine busy enough to hold this thread for the whole interval has
    // made the first tick due already; the counts below start from here.
    const int first = ticks;
    // "Not due" can only be checked when less than the 60 ms interval has passed since the timer
    // started.
    if (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(60))
    {
        EXPECT_EQ(first, 0) << "not due yet";
    }
    // 200 ms spans more than three 60 ms intervals, yet one idle must give exactly one tick.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    window->idle();
    EXPECT_EQ(ticks, first + 1) << "a late idle gives one tick, not the missed ones";
    // 80 ms exceeds the 60 ms interval, so exactly one more tick is due.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    window->idle();
    EXPECT_EQ(ticks, first + 2);
    // After `stopTimer`, a due interval passes without a tick.
    window->stopTimer(id);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    window->idle();
    EXPECT_EQ(ticks, first + 2);
    // A timer that stops itself while ticking.
    int self = 0;
    int selfId = 0;
    // The lambda captures `selfId` by reference, so it sees the id assigned once `startTimer`
    // returns. The callback stops its own timer from inside the idle that runs it, and the second
    // idle shows that no further tick follows.
    selfId = window->startTimer(1, [&] { ++self, window->stopTimer(selfId); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    window->idle();
    window->idle();
    EXPECT_EQ(self, 1);
}

TEST_F(X11Window, IdlePaintsWhatTheKitInvalidatedIntoTheWindow)
{
    // The first idle paints what the kit invalidated when the view was added.
    const int before = window->paintCount();
    window->idle();
    EXPECT_GT(window->paintCount(), before);
    // `XSync` makes the server finish the window's drawing before `XGetImage` reads it back.
    XSync(display, False);
    XImage* image = XGetImage(display, window->window(), 0, 0, 200, 100, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // Only the low 24 bits, the red, green and blue of a 24-bit pixel, are compared. (50,30) lies
    // inside the view and (150,80) outside it.
    EXPECT_EQ(XGetPixel(image, 50, 30) & 0xffffff, 0xff0000u);
    EXPECT_EQ(XGetPixel(image, 150, 80) & 0xffffff, 0x000000u);
    XDestroyImage(image);

    // Nothing invalidated: nothing painted.
    const int painted = window->paintCount();
    // The view cleared its dirty flag in `draw`, so this idle must not paint.
    window->idle();
    EXPECT_EQ(window->paintCount(), painted);
    // Recolouring alone changes nothing on screen; `invalid()` makes the next idle paint exactly
    // once.
    view->colour = CColor{0, 0, 255, 255};
    view->invalid();
    window->idle();
    EXPECT_EQ(window->paintCount(), painted + 1);
    XSync(display, False);
    // Reads back a single pixel inside the view.
    image = XGetImage(display, window->window(), 50, 30, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(XGetPixel(image, 0, 0) & 0xffffff, 0x0000ffu);
    XDestroyImage(image);
}

// The menu's answers go to `done`: the chosen item's index, or -1 when the menu is dismissed
// without a choice.
TEST_F(X11Window, AMenuOfItsOwnChoosesDismissesAndIsPainted)
{
    PopupMenuRequest request{{10, 10}, {}, 0};
    // Per the cases below, item 1 is disabled and item 2 is a separator.
    request.items = {{"One"}, {"Two", false}, {"", true, false, true}, {"Three", true, true}};
    std::vector<int> answers;
    auto done = [&](int i) { answers.push_back(i); };

    // Presses in the menu window's own coordinates, as the server would deliver them.
    auto press = [&](int x, int y)
    {
        XEvent e = button(ButtonPress, Button1, x, y, 0, 1);
        e.xbutton.window = window->menuWindow();
        window->handleEvent(e);
    };
    // Presses the centre of the item's rectangle, as the kit window lays it out.
    auto pressOnItem = [&](int index)
    {
        const CRect r = window->menuItemRect(index);
        press((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    auto escape = [&]
    {
        XEvent e{};
        e.xkey.type = KeyPress;
        e.xkey.display = display;
        e.xkey.window = window->menuWindow();
        // The keycode comes from the server's keyboard map, so Escape is found whatever the
        // keyboard layout.
        e.xkey.keycode = XKeysymToKeycode(display, XK_Escape);
        window->handleEvent(e);
    };

    struct Case
    {
        const char* name;
        std::function<void()> act;
        std::vector<int> answers;
    };
    // Presses on a disabled item or a separator answer nothing and leave the menu open, so only
    // the final press answers 3. Opening a second menu dismisses the first with -1 before the
    // second answers 0.
    const Case cases[] = {
        {"disabled item and separator, then an item",
         [&] { pressOnItem(1), pressOnItem(2), pressOnItem(3); },
         {3}},
        {"first item", [&] { pressOnItem(0); }, {0}},
        {"press outside", [&] { press(-5, -5); }, {-1}},
        {"escape", escape, {-1}},
        {"a second menu dismisses the first",
         [&] { window->popupMenu(request, done), pressOnItem(0); },
         {-1, 0}},
    };
    // Each case opens a fresh menu, expects no answer before it acts, and expects the menu window
    // gone afterwards.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        answers.clear();
        window->popupMenu(request, done);
        ASSERT_NE(window->menuWindow(), 0u);
        EXPECT_TRUE(answers.empty());
        c.act();
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(window->menuWindow(), 0u);
    }

    // Painted: the items' texts on the menu's background.
    window->popupMenu(request, done);
    XSync(display, False);
    window->idle();
    XSync(display, False);
    const CRect r = window->menuItemRect(0);
    XImage* image = XGetImage(display, window->menuWindow(), 0, r.top, static_cast<unsigned>(r.right),
                              static_cast<unsigned>(r.height()), AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    std::set<unsigned long> colours;
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.right; ++x)
            colours.insert(XGetPixel(image, x, y));
    XDestroyImage(image);
    EXPECT_GT(colours.size(), 2u);

    // A frame that goes abandons the menu without an answer.
    answers.clear();
    // Removing the frame closes the menu without calling `done`.
    window->setFrame(nullptr);
    EXPECT_EQ(window->menuWindow(), 0u);
    EXPECT_TRUE(answers.empty());
    // No items: dismissed at once.
    window->popupMenu(PopupMenuRequest{}, done);
    EXPECT_EQ(answers, std::vector<int>{-1});
}

// The text field starts with "ab". Its answer is a confirmed flag with either the typed text or,
// when abandoned, the original.
TEST_F(X11Window, ATextFieldOfItsOwnTakesKeysAndConfirmsOrAbandons)
{
    struct Answer
    {
        bool confirmed;
        std::string text;
        bool operator==(const Answer&) const = default;
    };
    std::vector<Answer> answers;
    TextEntryRequest request;
    request.area = CRect(20, 10, 120, 30);
    request.text = "ab";
    // Each call of `open` shows a new field over `request.area`. The callback records what it
    // answered.
    auto open = [&] {
        window->editText(request, [&](bool ok, const std::string& t) { answers.push_back({ok, t}); });
    };
    auto key = [&](KeySym sym)
    {
        XEvent e{};
        e.xkey.type = KeyPress;
        e.xkey.display = display;
        // Key presses go to the text field's own window.
        e.xkey.window = window->textWindow();
        e.xkey.keycode = XKeysymToKeycode(display, sym);
        window->handleEvent(e);
    };
    auto press = [&](int x, int y)
    {
        XEvent e = button(ButtonPress, Button1, x, y, 0, 1);
        e.xbutton.window = window->textWindow();
        window->handleEvent(e);
    };
    auto typeCBackBackXY = [&]
    {
        // Worked through: "ab" plus c gives "abc", two Backspaces give "a", and x and y give
        // "axy".
        for (KeySym k :
             {KeySym(XK_c), KeySym(XK_BackSpace), KeySym(XK_BackSpace), KeySym(XK_x), KeySym(XK_y)})
            key(k);
        EXPECT_EQ(window->typedText(), "axy");
    };

    struct Case
    {
        const char* name;
        std::function<void()> act;
        std::vector<Answer> answers;
    };
    // Escape abandons with the original "ab". A press inside the field keeps it open for the
    // Return that follows, while a press outside confirms. `cancelTextEntry` closes it without any
    // answer, and opening a menu confirms it.
    const Case cases[] = {
        {"return", [&] { typeCBackBackXY(), key(XK_Return); }, {{true, "axy"}}},
        {"escape", [&] { typeCBackBackXY(), key(XK_Escape); }, {{false, "ab"}}},
        {"a press inside keeps typing",
         [&] { typeCBackBackXY(), press(5, 5), key(XK_Return); },
         {{true, "axy"}}},
        {"a press outside confirms", [&] { typeCBackBackXY(), press(-5, 50); }, {{true, "axy"}}},
        {"the kit ends it", [&] { typeCBackBackXY(), window->endTextEntry(); }, {{true, "axy"}}},
        {"the kit cancels it", [&] { typeCBackBackXY(), window->cancelTextEntry(); }, {}},
        {"a menu ends it",
         [&] { typeCBackBackXY(), window->popupMenu(PopupMenuRequest{}, [](int) {}); },
         {{true, "axy"}}},
    };
    // Each case opens a fresh field and expects it closed afterwards, with exactly the listed
    // answers.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        answers.clear();
        open();
        ASSERT_NE(window->textWindow(), 0u);
        EXPECT_TRUE(answers.empty());
        c.act();
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(window->textWindow(), 0u);
    }
    // An empty area: abandoned at once.
    answers.clear();
    // An empty area abandons the field at once, answering with the original text.
    request.area = CRect();
    open();
    EXPECT_EQ(answers, (std::vector<Answer>{{false, "ab"}}));
}

TEST_F(X11Window, AParentThatIsGoneIsRefusedWithAReason)
{
    // The `XSync` makes sure the server has destroyed the window, so its id names no window when
    // `create` is called.
    Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display, gone);
    XSync(display, False);
    std::string error;
    EXPECT_EQ(X11KitWindow::create(gone, 10, 10, &error), nullptr);
    EXPECT_FALSE(error.empty());
    // A window id of 0 is refused the same way, with a reason.
    EXPECT_EQ(X11KitWindow::create(0, 10, 10, &error), nullptr);
    EXPECT_FALSE(error.empty());
}
