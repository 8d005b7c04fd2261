// The top of a panel: the container that lives in a host window, takes the
// host's mouse events and paint requests, and reaches the host's services
// (pop-up menus, inline text entry, timers) through a host adapter.
//
// Two adapters exist outside the kit (a wx window in the workbench, an X11
// child window in the plug-in editor); ScriptedKitHost serves tests and runs
// without a display.
#pragma once

#include "platform/kit/CViewContainer.h"

#include <functional>
#include <string>
#include <vector>

// One entry of a pop-up menu as the host shows it.
struct PopupMenuItem
{
    std::string text;
    bool enabled = true;
    bool checked = false;
    bool separator = false;
};

struct PopupMenuRequest
{
    CPoint where; // frame coordinates of the menu's top-left corner
    std::vector<PopupMenuItem> items;
    int current = -1; // the entry currently chosen, -1 for none
};

struct TextEntryRequest
{
    CRect area; // frame coordinates of the field to type in
    std::string text;
    int font = 0;
    CColor fontColor = kBlackCColor;
    CColor backColor = kWhiteCColor;
};

// What a host window provides to a kit frame. Every call comes from, and
// every answer must come on, the GUI thread.
class KitHost
{
  public:
    virtual ~KitHost() = default;

    // Asks for the area (frame coordinates) to be painted again soon: the host
    // then calls CFrame::drawRect with a draw context on the window.
    virtual void invalidate(const CRect& area) = 0;
    // The frame changed its size (the host may resize its window).
    virtual void frameSizeChanged(int /*width*/, int /*height*/) {}

    // Shows a pop-up menu; done(index) with the chosen item, or done(-1) when
    // it is dismissed. done may run before popupMenu returns or later.
    virtual void popupMenu(const PopupMenuRequest& request, std::function<void(int)> done) = 0;
    // Opens an inline text field over the area; done(true, text) when the
    // user confirms, done(false, original) when the entry is abandoned.
    virtual void editText(const TextEntryRequest& request,
                          std::function<void(bool, const std::string&)> done) = 0;
    // Closes an open text field, confirming what was typed: its done(true,
    // text) runs before this returns.
    virtual void endTextEntry() = 0;
    // Closes an open text field and drops what was typed (done is not called).
    virtual void cancelTextEntry() = 0;

    // A repeating timer; the answer is its id (0 when none could be made).
    virtual int startTimer(int intervalMs, std::function<void()> tick) = 0;
    virtual void stopTimer(int id) = 0;
};

// How knobs follow the mouse: angle around the centre, or straight movement.
enum CKnobMode
{
    kCircularMode = 0,
    kRelativCircularMode = 1,
    kLinearMode = 2,
};

class CFrame : public CViewContainer
{
  public:
    // A frame of the size in a host window (the host is not owned; null for a
    // frame that is only drawn offscreen).
    CFrame(const CRect& size, KitHost* host);
    ~CFrame() override;

    KitHost* getHost() const { return mHost; }
    void setHost(KitHost* host) { mHost = host; }

    // Resizes the frame (not the host window; the host is told).
    void setSize(int width, int height);

    // Mouse events from the host, in frame coordinates. While a modal view is
    // set, only it gets them.
    CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, int buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, int buttons) override;

    // A view that takes every mouse event (a splash screen); false when
    // another view is modal already. Null clears it.
    bool setModalView(CView* view);
    CView* getModalView() const { return mModalView; }
    // The view with the keyboard focus (a text field being typed in), or none.
    void setFocusView(CView* view);
    CView* getFocusView() const { return mFocusView; }

    // Periodic work from the host's timer: asks the host to repaint every
    // dirty view (values changed by another thread only mark views dirty).
    void idle();
    // The host's paint: draws what lies in the area (frame coordinates).
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    // Asks the host to repaint the area (frame coordinates).
    void invalidRect(const CRect& area);

    void setKnobMode(int mode) { mKnobMode = mode; }
    int getKnobMode() const { return mKnobMode; }

    // Runs fn as one event: views removed meanwhile are destroyed when the
    // outermost event ends. Host callbacks (menus, text, timers) go through it.
    void runEvent(const std::function<void()>& fn);
    // Called by containers for a view taken off below this frame.
    void viewRemoved(CView* view);
    // Keeps a removed view alive until the current event ends (or destroys
    // it now when no event is running).
    void releaseLater(std::unique_ptr<CView> view);

  private:
    struct EventScope;
    void invalidateDirty(CViewContainer* container);
    void flushReleased();

    KitHost* mHost;
    CView* mModalView = nullptr;
    CView* mFocusView = nullptr;
    bool mModalCaptured = false;
    int mKnobMode = kLinearMode;
    int mEventDepth = 0;
    std::vector<std::unique_ptr<CView>> mReleased;
};

// A repeating timer of the host that runs its work as a frame event; stops
// when destroyed.
class KitTimer
{
  public:
    KitTimer(CFrame& frame, int intervalMs, std::function<void()> tick);
    ~KitTimer();
    KitTimer(const KitTimer&) = delete;
    KitTimer& operator=(const KitTimer&) = delete;

    bool start();
    void stop();
    bool isRunning() const { return mId != 0; }

  private:
    CFrame& mFrame;
    KitHost* mHost;
    int mInterval;
    std::function<void()> mTick;
    int mId = 0;
};
