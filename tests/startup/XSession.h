// A user at the X server, for driving a program of its own process: the
// top-level windows it shows (found by title), keys and clicks sent through
// the XTest extension, and pictures of the screen.
//
// Under the tests' Xvfb the keyboard goes where the focus is put, so each
// key goes to a window named by its title. A window manager may run there
// too (SDX_WINDOW_MANAGER): the windows are then found inside its frames.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace smoke
{

struct Rect
{
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

struct TopWindow
{
    unsigned long id = 0;
    std::string title;
    Rect area;               // on the screen
    unsigned long frame = 0; // the window manager's frame around it (the window itself without one)
};

// The screen's pixels (0x00RRGGBB), row by row.
struct Picture
{
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    bool save(const std::string& pngPath) const;
};

class XSession;

// Ends the whole test program as skipped (exit 77, which CTest counts so)
// where no display is set.
void skipWithoutDisplay();
// Empty once the server on DISPLAY answers with the extensions the tests
// drive it by and the window manager SDX_WINDOW_MANAGER names (if any) has
// taken the screen; else what is missing.
std::string sessionProblem(XSession& x);

class XSession
{
  public:
    // Connects to the server DISPLAY names; ok() is false without one, or
    // without the XTest or DAMAGE extension.
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;
    bool ok() const { return mDisplay != nullptr && mKey != nullptr && mDamageCreate != nullptr; }

    // A window manager runs on the server (it announces itself on the root).
    bool managed();
    // Waits until the window manager has handled every window a program
    // asked it to show so far (a window of our own, asked for after them,
    // has been taken in; it goes again at once): true at once without a
    // window manager, false when the manager never took the window in.
    bool managerCaughtUp();
    // The mapped top-level windows, bottom to top.
    std::vector<TopWindow> windows();
    std::optional<TopWindow> find(const std::string& title);
    // True while the window is mapped.
    bool shown(unsigned long window);
    // True while a menu of a menu bar or a pop-up menu is open.
    bool menuShown();
    // Waits until a window with this title is shown and has painted (or until
    // `gone` says so).
    std::optional<TopWindow> waitFor(const std::string& title, std::chrono::milliseconds timeout,
                                     const std::function<bool()>& gone = {});
    bool waitUntilGone(const std::string& title, std::chrono::milliseconds timeout);
    bool waitUntilGone(unsigned long window, std::chrono::milliseconds timeout);

    // Waits until the program showing the window has handled everything
    // sent to it so far and painted what that changed: it answers a ping
    // (in turn, after the input before it), then a repaint of one pixel
    // asked of it is seen on the server. False when the window went or no
    // answer or repaint came.
    bool settle(const TopWindow& w);

    // Gives the window the keyboard and sends a key combination such as
    // "ctrl+n", "alt+x", "Return", "Escape", "ctrl+Next" (X key names).
    void keys(const TopWindow& to, const std::string& combination);
    // The same, to whatever has the keyboard now (an open menu).
    void keys(const std::string& combination);
    // Types text into the window (printable ASCII).
    void type(const TopWindow& to, const std::string& text);
    // A click of the button (1 left, 3 right) at the point of the screen.
    void click(int x, int y, unsigned int button = 1);
    void doubleClick(int x, int y);
    // A left click on the window at the point of the screen whose button
    // goes up once the program has handled it going down, as a person's
    // does: under openbox the unlocked plug-in panel missed a release sent
    // at once and dragged the control clicked along with the pointer.
    // False when the program did not settle in between.
    bool clickSettled(const TopWindow& w, int x, int y);
    // What the window's close box does: under a window manager a click on
    // the close button at the right end of the frame's title bar, without
    // one the message the close box sends (WM_DELETE_WINDOW).
    void closeBox(const TopWindow& w);

    Picture shoot();
    // A picture once the program showing the window has painted all it has
    // to: taken after it settled, until two such pictures in a row are alike.
    Picture shootSettled(const TopWindow& w);

  private:
    // The window manager keeps its state on the window (it took it in).
    bool managedBy(unsigned long window);

    void focus(const TopWindow& to);
    void key(const std::string& name, bool down);
    // A point of the window (its own coordinates) that no window above it covers.
    bool visiblePoint(const TopWindow& w, int& x, int& y);

    ::_XDisplay* mDisplay = nullptr;
    void* mXTest = nullptr;
    void* mXDamage = nullptr;
    int (*mKey)(::_XDisplay*, unsigned int, int, unsigned long) = nullptr;
    int (*mButton)(::_XDisplay*, unsigned int, int, unsigned long) = nullptr;
    int (*mMotion)(::_XDisplay*, int, int, int, unsigned long) = nullptr;
    unsigned long (*mDamageCreate)(::_XDisplay*, unsigned long, int) = nullptr;
    void (*mDamageDestroy)(::_XDisplay*, unsigned long) = nullptr;
    int mDamageEvent = 0;
    long mPings = 0;
    int (*mPreviousErrorHandler)(::_XDisplay*, void*) = nullptr;
};

// Pixels that differ between two pictures of the same screen by more than
// `tolerance` in a colour channel, counted inside `within` but outside each
// of `except`. (A line drawn twice over itself only darkens its smoothed
// edges; a line moved shows full contrast.)
long differingPixels(const Picture& a, const Picture& b, const Rect& within, const std::vector<Rect>& except,
                     int tolerance = 0);
// The smallest rectangle holding every pixel that differs (empty when none).
Rect differingArea(const Picture& a, const Picture& b);

} // namespace smoke
