// The kit's view base.
#include "platform/kit/CView.h"

#include "platform/kit/CDrawContext.h"
#include "platform/kit/CFrame.h"

// The mouse area starts equal to the rectangle; setViewSize does not move it afterwards.
CView::CView(const CRect& size) : mSize(size), mMouseableArea(size) {}

CView::~CView() = default;

void CView::draw(CDrawContext* context)
{
    if (!mBackground)
        return;
    if (mTransparent)
        mBackground->drawTransparent(context, mSize);
    else
        mBackground->draw(context, mSize);
}

bool CView::hitTest(const CPoint& where, int /*buttons*/)
{
    // Hidden or mouse-disabled views never take a click even inside their area.
    return mVisible && mMouseEnabled && mMouseableArea.pointInside(where);
}

CMouseEventResult CView::onMouseDown(CPoint&, int)
{
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseMoved(CPoint&, int)
{
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseUp(CPoint&, int)
{
    return kMouseEventNotImplemented;
}

void CView::invalid()
{
    // A view not yet attached has no frame and asks for no repaint.
    if (mFrame)
        mFrame->invalidRect(getFrameRect());
}

void CView::redraw()
{
    setDirty(true);
    invalid();
}

void CView::setViewSize(const CRect& size, bool invalidate)
{
    // Invalidating before the change repaints the area left behind; the redraw after it repaints
    // the new one.
    if (invalidate)
        invalid();
    mSize = size;
    if (invalidate)
        redraw();
}

void CView::setVisible(bool visible)
{
    if (visible == mVisible)
        return;
    mVisible = visible;
    // Both showing and hiding redraw, so a hidden view's area is repainted without it.
    redraw();
}

void CView::setBackground(std::shared_ptr<CBitmap> background)
{
    mBackground = std::move(background);
    setDirty(true);
}

CPoint CView::localToFrame(CPoint p) const
{
    // Each container's top-left is added on the way up: a point at (10, 10) in a container at
    // (100, 50) whose own container sits at (0, 0) becomes (110, 60).
    for (const CViewContainer* c = mParent; c; c = c->getParentView())
        p.offset(c->getViewSize().left, c->getViewSize().top);
    return p;
}

CRect CView::getFrameRect() const
{
    CPoint o = localToFrame({mSize.left, mSize.top});
    return CRect(o, mSize.width(), mSize.height());
}

void CView::attached(CViewContainer* parent)
{
    mParent = parent;
    // A view takes its frame from its parent, so it has one only while attached below a framed
    // container.
    mFrame = parent ? parent->getFrame() : nullptr;
}

void CView::removed(CViewContainer* /*parent*/)
{
    mParent = nullptr;
    mFrame = nullptr;
}
