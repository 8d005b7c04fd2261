// The kit's frame: events from the host, repaint requests, deferred release.
#include "platform/kit/CFrame.h"

#include "platform/kit/CDrawContext.h"

namespace
{
// True when view is root or lies somewhere below it.
bool isWithin(const CView* view, const CView* root)
{
    // The walk starts at view itself, so a view counts as within itself.
    for (const CView* v = view; v; v = v->getParentView())
        if (v == root)
            return true;
    return false;
}
} // namespace

// Counts nested events; the outermost one releases what was removed meanwhile.
struct CFrame::EventScope
{
    explicit EventScope(CFrame* f) : frame(f) { ++frame->mEventDepth; }
    ~EventScope()
    {
        // Only the outermost scope releases. A runEvent inside a mouse handler leaves the removed
        // views alive until the handler's own scope ends.
        if (--frame->mEventDepth == 0)
            frame->flushReleased();
    }
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;
    CFrame* frame;
};

CFrame::CFrame(const CRect& size, KitHost* host) : CViewContainer(size, this), mHost(host)
{
    mFrame = this;
}

CFrame::~CFrame()
{
    // These pointers are cleared before the children are destroyed, so they never point at a
    // destroyed view.
    mModalView = nullptr;
    mFocusView = nullptr;
    mMouseDownView = nullptr;
    // Children go while the frame is still whole.
    mChildren.clear();
    mReleased.clear();
}

void CFrame::setSize(int width, int height)
{
    // The old area is invalidated before the size changes, so a shrinking frame still repaints
    // what it used to cover.
    invalidRect(mSize);
    mSize = CRect(mSize.left, mSize.top, mSize.left + width, mSize.top + height);
    mMouseableArea = mSize;
    if (mHost)
        mHost->frameSizeChanged(width, height);
    redraw();
}

CMouseEventResult CFrame::onMouseDown(CPoint& where, int buttons)
{
    EventScope scope(this);
    if (mModalView)
    {
        // The point is made local to the modal view. For example, with the view at frame (40,30),
        // a click at (50,35) becomes (10,5).
        CPoint origin = mModalView->localToFrame({0, 0});
        CPoint p(where.x - origin.x, where.y - origin.y);
        CMouseEventResult r = kMouseEventNotHandled;
        if (mModalView->hitTest(p, buttons))
            r = mModalView->onMouseDown(p, buttons);
        // The capture is kept only if the click was handled and the view is still modal, since the
        // handler may have cleared the modal view.
        mModalCaptured = r == kMouseEventHandled && mModalView;
        return r;
    }
    // A click elsewhere ends typing in a text field.
    if (mFocusView && !mFocusView->getFrameRect().pointInside(where))
        setFocusView(nullptr);
    return CViewContainer::onMouseDown(where, buttons);
}

CMouseEventResult CFrame::onMouseMoved(CPoint& where, int buttons)
{
    EventScope scope(this);
    if (mModalView)
    {
        // Moves and releases without a captured press are dropped while a view is modal.
        if (!mModalCaptured)
            return kMouseEventNotHandled;
        CPoint origin = mModalView->localToFrame({0, 0});
        CPoint p(where.x - origin.x, where.y - origin.y);
        return mModalView->onMouseMoved(p, buttons);
    }
    return CViewContainer::onMouseMoved(where, buttons);
}

CMouseEventResult CFrame::onMouseUp(CPoint& where, int buttons)
{
    EventScope scope(this);
    if (mModalView)
    {
        if (!mModalCaptured)
            return kMouseEventNotHandled;
        mModalCaptured = false;
        CPoint origin = mModalView->localToFrame({0, 0});
        CPoint p(where.x - origin.x, where.y - origin.y);
        return mModalView->onMouseUp(p, buttons);
    }
    return CViewContainer::onMouseUp(where, buttons);
}

bool CFrame::setModalView(CView* view)
{
    // Only a different view is refused. Setting the same view again, or null, succeeds and resets
    // the capture.
    if (view && mModalView && mModalView != view)
        return false;
    mModalView = view;
    mModalCaptured = false;
    return true;
}

void CFrame::setFocusView(CView* view)
{
    if (view == mFocusView)
        return;
    CView* old = mFocusView;
    mFocusView = view;
    // mFocusView changes before looseFocus runs. The check below skips takeFocus if looseFocus
    // moved the focus elsewhere.
    if (old)
        old->looseFocus();
    if (view && mFocusView == view)
        view->takeFocus();
}

void CFrame::idle()
{
    EventScope scope(this);
    // A dirty frame repaints whole. Otherwise the search below asks only for dirty views.
    if (isDirty())
    {
        invalidRect(mSize);
        return;
    }
    invalidateDirty(this);
}

void CFrame::invalidateDirty(CViewContainer* container)
{
    for (int i = 0; i < container->getNbViews(); ++i)
    {
        CView* v = container->getView(i);
        if (!v->isVisible())
            continue;
        // A dirty view is repainted whole and its children are not searched. Clean visible
        // containers are searched further.
        if (v->isDirty())
            v->invalid();
        else if (v->isContainer())
            invalidateDirty(static_cast<CViewContainer*>(v));
    }
}

void CFrame::drawRect(CDrawContext* context, const CRect& updateRect)
{
    // Drawing runs as an event, so views removed while drawing are destroyed only after it ends.
    EventScope scope(this);
    CViewContainer::drawRect(context, updateRect);
}

void CFrame::invalidRect(const CRect& area)
{
    CRect r = area;
    r.normalize();
    // The area is cut to the frame. Empty areas, and frames without a host, send nothing.
    r.bound(mSize);
    if (mHost && !r.isEmpty())
        mHost->invalidate(r);
}

void CFrame::runEvent(const std::function<void()>& fn)
{
    EventScope scope(this);
    if (fn)
        fn();
}

void CFrame::viewRemoved(CView* view)
{
    if (mMouseDownView == view)
        mMouseDownView = nullptr;
    // The modal view is dropped when it is the removed view or lies below it.
    if (mModalView && isWithin(mModalView, view))
    {
        mModalView = nullptr;
        mModalCaptured = false;
    }
    // A view that leaves drops the focus without confirming anything (it
    // cancels its own text entry when it is taken off).
    if (mFocusView && isWithin(mFocusView, view))
        mFocusView = nullptr;
}

void CFrame::releaseLater(std::unique_ptr<CView> view)
{
    if (mEventDepth > 0)
        mReleased.push_back(std::move(view));
    // Otherwise it goes now, as view leaves this function.
}

void CFrame::flushReleased()
{
    // Destroying a view may release others; keep going until none is left.
    while (!mReleased.empty())
    {
        std::vector<std::unique_ptr<CView>> batch;
        // The list is swapped out before clearing. Destructors that release more views then add
        // them to a fresh mReleased, which the loop takes next.
        batch.swap(mReleased);
        batch.clear();
    }
}

// --- KitTimer ---

KitTimer::KitTimer(CFrame& frame, int intervalMs, std::function<void()> tick)
    : mFrame(frame), mHost(frame.getHost()), mInterval(intervalMs), mTick(std::move(tick))
{
}

KitTimer::~KitTimer()
{
    stop();
}

bool KitTimer::start()
{
    // A running timer is not started again. The lambda captures this, which is why the destructor
    // stops the timer.
    if (mId == 0 && mHost)
        mId = mHost->startTimer(mInterval, [this] { mFrame.runEvent(mTick); });
    return mId != 0;
}

void KitTimer::stop()
{
    if (mId != 0 && mHost)
        mHost->stopTimer(mId);
    // The id is cleared even without a host, so isRunning turns false.
    mId = 0;
}
