// A kit frame's home inside a host's X11 window: a child window of the
// host's window on a display connection of our own, painted through
// cairo-xlib.
//
// Nothing here runs on a thread of its own: the host's idle calls (the VST
// editor idle) pump the connection, fire the kit's timers when they are due
// and paint what the kit invalidated. A host that never idles gets a still
// panel, never a call from another thread.
//
// Pop-up menus are small windows of our own, drawn with the kit's draw
// context (override-redirect, holding the pointer while open): a press on
// an item chooses it, a press elsewhere or Escape dismisses the menu.
// Inline text entry is the same kind of window over the field: typed keys
// edit the text, Return (or a press elsewhere) confirms, Escape abandons.
#pragma once

#include "platform/kit/CFrame.h"
#include "platform/kit/KitTimerTable.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct _XDisplay;
union _XEvent;
typedef struct _cairo_surface cairo_surface_t;

class X11KitWindow final : public KitHost
{
  public:
    // A child window of parent (an X window id) of the size, mapped. Null
    // when there is no display or the parent does not exist; *error says why.
    static std::unique_ptr<X11KitWindow> create(unsigned long parent, int width, int height,
                                                std::string* error = nullptr);
    ~X11KitWindow() override;
    X11KitWindow(const X11KitWindow&) = delete;
    X11KitWindow& operator=(const X11KitWindow&) = delete;

    // The frame that receives the events and is painted (not owned; null
    // detaches it: nothing is delivered or painted then).
    void setFrame(CFrame* frame);
    CFrame* getFrame() const { return mFrame; }

    // The host's idle: handles every pending event of the connection, runs
    // due timers, lets the frame repaint what changed, paints.
    void idle();
    // One event of this window (also the entry for tests that send none
    // through a server).
    void handleEvent(_XEvent& event);
    // Paints what was invalidated so far, now.
    void paintPending();

    unsigned long window() const { return mWindow; }
    _XDisplay* display() const { return mDisplay; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    // How often the window was painted (tests).
    int paintCount() const { return mPaints; }

    // --- KitHost ---
    void invalidate(const CRect& area) override;
    void frameSizeChanged(int width, int height) override;
    void popupMenu(const PopupMenuRequest& request, std::function<void(int)> done) override;
    void editText(const TextEntryRequest& request,
                  std::function<void(bool, const std::string&)> done) override;
    void endTextEntry() override { finishText(true); }
    void cancelTextEntry() override { abandonText(); }
    int startTimer(int intervalMs, std::function<void()> tick) override;
    void stopTimer(int id) override;

    // The open pop-up menu's window (0 when none) and an item's area in it.
    unsigned long menuWindow() const { return mMenu.window; }
    CRect menuItemRect(int index) const;
    // Closes an open menu as dismissed.
    void dismissMenu() { finishMenu(-1); }
    // Closes an open menu without telling anyone (its views are going).
    void abandonMenu()
    {
        mMenu.done = nullptr;
        finishMenu(-1);
        abandonText();
    }

    // The open text field's window (0 when none) and what it holds.
    unsigned long textWindow() const { return mText.window; }
    const std::string& typedText() const { return mText.text; }

    // The kit's buttons and modifiers for an X button number and state.
    static int buttonsFromX(unsigned int button, unsigned int state);

  private:
    X11KitWindow() = default;
    void paint(const CRect& area);
    void handleMenuEvent(_XEvent& event);
    void handleTextEvent(_XEvent& event);
    void paintText();
    void finishText(bool confirmed);
    void abandonText()
    {
        mText.done = nullptr;
        finishText(false);
    }
    void paintMenu();
    int menuItemAt(int x, int y) const;
    void finishMenu(int index);
    // The window is gone (destroyed by the host): drop the surface, paint no more.
    void forgetWindow();

    _XDisplay* mDisplay = nullptr;
    unsigned long mWindow = 0;
    cairo_surface_t* mSurface = nullptr;
    CFrame* mFrame = nullptr;
    int mWidth = 0;
    int mHeight = 0;
    CRect mDirty;
    bool mHasDirty = false;
    int mPaints = 0;

    // Double clicks: the last press's button and time (server milliseconds).
    unsigned int mLastButton = 0;
    unsigned long mLastPressTime = 0;
    bool mLastPressValid = false;

    struct Menu
    {
        unsigned long window = 0;
        std::vector<PopupMenuItem> items;
        std::vector<int> tops; // each item's top; one more entry: the bottom
        int width = 0;
        int hot = -1;
        std::function<void(int)> done;
    };
    Menu mMenu;

    struct TextField
    {
        unsigned long window = 0;
        std::string text, original;
        int width = 0, height = 0, font = 0;
        CColor fontColor, backColor;
        std::function<void(bool, const std::string&)> done;
    };
    TextField mText;

    KitTimerTable mTimers;
};
