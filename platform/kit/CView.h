// The base of everything on a panel: a rectangle that draws itself and may
// take the mouse.
//
// Mouse handling is event-driven: a view that answers kMouseEventHandled to
// onMouseDown captures the mouse and receives onMouseMoved and onMouseUp until
// the button is released; nothing ever waits in a loop for the mouse.
// Coordinates: a view's rectangle and the points it receives are in the
// coordinates of the container it sits in.
//
// Threads: everything here is for the GUI thread, except setDirty(true),
// which any thread may call to ask for a redraw at the next idle.
#pragma once

#include "platform/kit/CBitmap.h"
#include "platform/kit/KitGeometry.h"

#include <atomic>
#include <memory>

class CDrawContext;
class CFrame;
class CViewContainer;

// Mouse buttons and modifier keys of a mouse event, or-ed together.
enum CButton : int
{
    kLButton = 1 << 0,
    kMButton = 1 << 1,
    kRButton = 1 << 2,
    kShift = 1 << 3,
    kControl = 1 << 4,
    kAlt = 1 << 5,
    kApple = 1 << 6,
    kDoubleClick = 1 << 7,
};

enum CMouseEventResult
{
    kMouseEventNotImplemented = 0,
    // Handled; after a mouse-down, the view captures the mouse until it is released.
    kMouseEventHandled,
    kMouseEventNotHandled,
    // Handled; no moved or up events are wanted (a click, a toggle).
    kMouseDownEventHandledButDontNeedMovedOrUpEvents,
};

class CView
{
  public:
    explicit CView(const CRect& size);
    virtual ~CView();
    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;

    // Draws the view into its rectangle; the kit clears the dirty state after.
    virtual void draw(CDrawContext* context);
    // Called by the container just before it decides whether and where the
    // view is drawn: a view that sizes itself to its text (a label centred
    // on an anchor) lays itself out here, with the context to measure text.
    virtual void beforeDraw(CDrawContext* /*context*/) {}

    // Whether a mouse event at the point is meant for this view: visible,
    // mouse-enabled, and inside the mouse area.
    virtual bool hitTest(const CPoint& where, int buttons);
    virtual CMouseEventResult onMouseDown(CPoint& where, int buttons);
    virtual CMouseEventResult onMouseMoved(CPoint& where, int buttons);
    virtual CMouseEventResult onMouseUp(CPoint& where, int buttons);

    // The frame gives and takes the keyboard focus (CFrame::setFocusView).
    virtual void takeFocus() {}
    virtual void looseFocus() {}

    // Dirty: to be drawn again at the next idle. Any thread may set it.
    virtual void setDirty(bool dirty = true) { mDirty.store(dirty, std::memory_order_relaxed); }
    virtual bool isDirty() const { return mDirty.load(std::memory_order_relaxed); }
    // Asks the host to repaint the view's area now (GUI thread).
    void invalid();
    // Marks the view dirty and asks for a repaint (GUI thread).
    void redraw();

    // The rectangle; invalidate repaints the old and the new area.
    virtual void setViewSize(const CRect& size, bool invalidate = true);
    const CRect& getViewSize() const { return mSize; }
    int getWidth() const { return mSize.width(); }
    int getHeight() const { return mSize.height(); }
    void setMouseableArea(const CRect& area) { mMouseableArea = area; }
    const CRect& getMouseableArea() const { return mMouseableArea; }
    void setMouseEnabled(bool enabled) { mMouseEnabled = enabled; }
    bool getMouseEnabled() const { return mMouseEnabled; }
    void setVisible(bool visible);
    bool isVisible() const { return mVisible; }
    // Transparent: drawn over what lies behind without filling its rectangle.
    void setTransparency(bool transparent) { mTransparent = transparent; }
    bool getTransparency() const { return mTransparent; }

    // The background bitmap (shared with whoever else draws it).
    virtual void setBackground(std::shared_ptr<CBitmap> background);
    CBitmap* getBackground() const { return mBackground.get(); }
    const std::shared_ptr<CBitmap>& getBackgroundShared() const { return mBackground; }

    CViewContainer* getParentView() const { return mParent; }
    CFrame* getFrame() const { return mFrame; }
    virtual bool isContainer() const { return false; }

    // A point of this view's coordinates (its container's) in the frame's.
    CPoint localToFrame(CPoint p) const;
    // The view's rectangle in the frame's coordinates.
    CRect getFrameRect() const;

    // Called by the container when the view is added to it (and again when the
    // container itself moves to another frame), and when it is taken off.
    virtual void attached(CViewContainer* parent);
    virtual void removed(CViewContainer* parent);

    // Lives exactly as long as the view: callbacks that may arrive later
    // (a pop-up menu's answer) check it before touching the view.
    std::weak_ptr<int> lifeToken() const { return mLife; }

  protected:
    CRect mSize;
    CRect mMouseableArea;
    std::shared_ptr<CBitmap> mBackground;
    bool mMouseEnabled = true;
    bool mVisible = true;
    bool mTransparent = false;
    CViewContainer* mParent = nullptr;
    CFrame* mFrame = nullptr;

  private:
    std::atomic<bool> mDirty{true};
    std::shared_ptr<int> mLife = std::make_shared<int>(0);
};
