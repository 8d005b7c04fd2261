// The kit's view container.
#include "platform/kit/CViewContainer.h"

#include "platform/kit/CDrawContext.h"
#include "platform/kit/CFrame.h"

#include <algorithm>

namespace
{
// Gives every view below the container the container's frame.
void linkFrame(CViewContainer* container, CFrame* frame);
} // namespace

CViewContainer::CViewContainer(const CRect& size, CFrame* frame, std::shared_ptr<CBitmap> background)
    : CView(size)
{
    mFrame = frame;
    mBackground = std::move(background);
}

CViewContainer::~CViewContainer()
{
    // The captured view is forgotten before the children it points into are destroyed.
    mMouseDownView = nullptr;
    mChildren.clear();
}

CView* CViewContainer::addView(std::unique_ptr<CView> view)
{
    if (!view)
        return nullptr;
    CView* raw = view.get();
    mChildren.push_back(std::move(view));
    // The child is attached before the redraw so that it knows its frame and the repaint request
    // reaches it.
    raw->attached(this);
    raw->redraw();
    return raw;
}

std::unique_ptr<CView> CViewContainer::takeView(CView* view)
{
    // Only direct children are found; a view owned deeper down returns null.
    auto it =
        std::find_if(mChildren.begin(), mChildren.end(), [view](const auto& c) { return c.get() == view; });
    if (it == mChildren.end())
        return nullptr;
    // The area is invalidated while the view still knows its frame, so the space it leaves is
    // repainted.
    view->invalid();
    std::unique_ptr<CView> owned = std::move(*it);
    mChildren.erase(it);
    // Dropping the capture here stops later moved or up events from reaching a view no longer in
    // this container.
    if (mMouseDownView == view)
        mMouseDownView = nullptr;
    if (mFrame)
        mFrame->viewRemoved(view);
    // removed is called last, after the frame has been told, so the view clears its parent and
    // frame only once nothing else needs them.
    view->removed(this);
    return owned;
}

bool CViewContainer::removeView(CView* view)
{
    std::unique_ptr<CView> owned = takeView(view);
    if (!owned)
        return false;
    // With a frame, destruction is deferred through releaseLater; without one, the view is
    // destroyed when owned goes out of scope here.
    if (mFrame)
        mFrame->releaseLater(std::move(owned));
    return true;
}

void CViewContainer::removeAll()
{
    // Each pass removes the front child, so the loop ends when takeView has emptied the list.
    while (!mChildren.empty())
        removeView(mChildren.front().get());
}

bool CViewContainer::isChild(const CView* view) const
{
    return std::any_of(mChildren.begin(), mChildren.end(), [view](const auto& c) { return c.get() == view; });
}

CView* CViewContainer::getView(int index) const
{
    if (index < 0 || index >= getNbViews())
        return nullptr;
    return mChildren[static_cast<size_t>(index)].get();
}

CView* CViewContainer::getViewAt(const CPoint& local) const
{
    // Searching from the back finds the child drawn last, the one on top, first.
    for (auto it = mChildren.rbegin(); it != mChildren.rend(); ++it)
        if ((*it)->isVisible() && (*it)->getViewSize().pointInside(local))
            return it->get();
    return nullptr;
}

void CViewContainer::drawBackground(CDrawContext* context)
{
    // The context is already translated to the container's corner, so the background is filled
    // from (0, 0) in local coordinates.
    CRect all(0, 0, mSize.width(), mSize.height());
    if (!mTransparent)
    {
        context->setFillColor(mBackgroundColor);
        context->fillRect(all);
    }
    if (mBackground)
    {
        // The bitmap is drawn at its own size from mBackgroundOffset, not stretched to the
        // container.
        CRect dest(mBackgroundOffset, mBackground->getWidth(), mBackground->getHeight());
        if (mTransparent)
            mBackground->drawTransparent(context, dest);
        else
            mBackground->draw(context, dest);
    }
}

void CViewContainer::drawChildren(CDrawContext* context, const CRect& localArea)
{
    // Index loop: a child's drawing never adds or removes views, but stay safe.
    for (size_t i = 0; i < mChildren.size(); ++i)
    {
        CView* child = mChildren[i].get();
        // beforeDraw runs before the overlap test because a view that lays itself out there may
        // change the rectangle being tested.
        if (child->isVisible())
            child->beforeDraw(context);
        if (!child->isVisible() || !child->getViewSize().rectOverlap(localArea))
            continue;
        context->saveState();
        // Clipping to the child's rectangle keeps its drawing from spilling onto its neighbours.
        context->clipRect(child->getViewSize());
        child->draw(context);
        context->restoreState();
        // Only children actually drawn are cleared; skipped ones stay dirty.
        child->setDirty(false);
    }
}

void CViewContainer::draw(CDrawContext* context)
{
    drawRect(context, mSize);
}

void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect)
{
    CRect area = updateRect;
    // The update area is cut to the container; nothing overlapping means nothing is drawn.
    area.bound(mSize);
    if (area.isEmpty())
        return;
    context->saveState();
    context->translate(mSize.left, mSize.top);
    CRect local = area;
    // Children are in container coordinates, so the area is shifted too: a container at (100, 50)
    // updating (120, 60, 140, 80) works on (20, 10, 40, 30).
    local.offset(-mSize.left, -mSize.top);
    context->clipRect(local);
    drawBackground(context);
    drawChildren(context, local);
    context->restoreState();
    setDirty(false);
}

bool CViewContainer::hitTest(const CPoint& where, int buttons)
{
    return CView::hitTest(where, buttons);
}

CMouseEventResult CViewContainer::onMouseDown(CPoint& where, int buttons)
{
    CPoint local = toLocal(where);
    // Children are tried from the last one, which is on top, down to the first; the first that
    // handles the click wins.
    for (int i = getNbViews() - 1; i >= 0; --i)
    {
        // A child's handler may have removed views, so an index past the new end is skipped.
        if (i >= getNbViews())
            continue;
        CView* child = mChildren[static_cast<size_t>(i)].get();
        if (!child->hitTest(local, buttons))
            continue;
        CPoint p = local;
        CMouseEventResult result = child->onMouseDown(p, buttons);
        if (result == kMouseEventNotImplemented || result == kMouseEventNotHandled)
            continue;
        // The child may have been taken off while it handled the click.
        if (result == kMouseEventHandled && isChild(child))
            mMouseDownView = child;
        return result;
    }
    return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, int buttons)
{
    if (!mMouseDownView)
        return kMouseEventNotHandled;
    CPoint local = toLocal(where);
    // Moves go only to the child that captured the mouse, whatever lies under the pointer.
    return mMouseDownView->onMouseMoved(local, buttons);
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, int buttons)
{
    CView* view = mMouseDownView;
    // The capture is released before the child is called, so its up handler may remove views
    // without leaving a stale pointer here.
    mMouseDownView = nullptr;
    if (!view)
        return kMouseEventNotHandled;
    CPoint local = toLocal(where);
    view->onMouseUp(local, buttons);
    return kMouseEventHandled;
}

void CViewContainer::forgetView(const CView* view)
{
    if (mMouseDownView == view)
        mMouseDownView = nullptr;
}

void CViewContainer::attached(CViewContainer* parent)
{
    CView::attached(parent);
    // Re-attaching the children hands them the frame this container now has, and containers among
    // them pass it further down.
    linkFrame(this, mFrame);
}

void CViewContainer::removed(CViewContainer* parent)
{
    CView::removed(parent);
    mMouseDownView = nullptr;
    // Called after the base has cleared mFrame, so every child below is re-attached with no frame.
    linkFrame(this, nullptr);
}

namespace
{
// Re-links the children to the container, which gives them (and everything
// below them) the container's frame, or none.
void linkFrame(CViewContainer* container, CFrame* /*frame*/)
{
    // Re-attaching each child makes it read the container's frame again; nested containers repeat
    // this for their own children.
    for (int i = 0; i < container->getNbViews(); ++i)
        container->getView(i)->attached(container);
}
} // namespace
