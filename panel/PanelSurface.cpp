// The panel surface: clicks for controls and vertical sliders when locked;
// selection, rubber band and dragging when unlocked.
#include "panel/PanelSurface.h"

#include "engine/Params.h"
#include "panel/PanelControls.h"
#include "panel/PanelViews.h"
#include "platform/kit/CDrawContext.h"
#include "platform/kit/CFrame.h"
#include "services/Preferences.h"

#include <algorithm>

namespace
{
// The area around the rubber band that is repainted while it changes.
constexpr int kBandMargin = 50;
} // namespace

// Corrects the bottom-right corner first and the top-left corner last, so an object larger than
// the bounds ends up with its top-left corner inside. For example, with bounds (0, 0, 400, 300), a
// 40 x 40 object at (380, 280) has its corner at (420, 330) and becomes (360, 250); one at (-5, 3)
// becomes (0, 10).
void clampPanelPosition(int& x, int& y, int w, int h, const CRect& bounds)
{
    // The bottom-right corner (value label included) first, then the top-left
    // corner (name label included): an object never leaves the window on
    // either side, also when it is pushed into a corner.
    if (!bounds.pointInside(CPoint(x + w, y + h + kPanelLabelRoom)))
    {
        if (x + w > bounds.right)
            x = bounds.right - w;
        if (y + h + kPanelLabelRoom > bounds.bottom)
            y = bounds.bottom - h - kPanelLabelRoom;
    }
    if (!bounds.pointInside(CPoint(x, y - kPanelLabelRoom)))
    {
        x = std::max(x, bounds.left);
        if (y - kPanelLabelRoom < bounds.top)
            y = bounds.top + kPanelLabelRoom;
    }
}

// Integer division truncates toward zero, so 23 gives 20, 47 gives 45 and -7 gives -5.
int snapToPanelGrid(int v)
{
    return v / kPanelGrid * kPanelGrid;
}

CMyViewContainer::CMyViewContainer(const CRect& size, CFrame* frame, std::shared_ptr<CBitmap> background)
    : PanelViewSurface(size, frame, std::move(background))
{
}

CMyViewContainer::~CMyViewContainer()
{
    mViews.clear();
}

// The search runs over all the children. A hit on a control that no parameter view mapped still
// returns true, with the view set to null, so callers must check the view as well as the result.
bool CMyViewContainer::findObjectView(const CPoint& where, CControl** control, PluginParamView** view) const
{
    for (int i = 0; i < getNbViews(); ++i)
    {
        auto* c = dynamic_cast<CControl*>(getView(i));
        if (!c || !c->hitTest(where, kLButton))
            continue;
        if (control)
            *control = c;
        if (view)
        {
            auto it = mViews.find(c);
            *view = it == mViews.end() ? nullptr : it->second;
        }
        return true;
    }
    if (control)
        *control = nullptr;
    if (view)
        *view = nullptr;
    return false;
}

void CMyViewContainer::deselectAll()
{
    for (auto& [control, view] : mViews)
        view->setSelected(false);
}

void CMyViewContainer::removeAll()
{
    // Resets the gesture, so later move and up events of a drag that was under way do nothing.
    mViews.clear();
    mGesture = Gesture::None;
    CViewContainer::removeAll();
}

CMouseEventResult CMyViewContainer::onMouseDown(CPoint& where, int buttons)
{
    CPoint p = toLocal(where);
    mGesture = Gesture::None;
    // Passes the event on in the caller's coordinates. Only a handled event makes the gesture Kit,
    // so only then do the following moves and the release go to the controls.
    auto kit = [&]
    {
        CMouseEventResult r = CViewContainer::onMouseDown(where, buttons);
        if (r == kMouseEventHandled)
            mGesture = Gesture::Kit;
        return r;
    };

    // Right clicks always go to the controls, locked or unlocked.
    if (buttons & kRButton)
        return kit();

    if (!editMode)
    {
        CControl* control = nullptr;
        PluginParamView* view = nullptr;
        bool hit = findObjectView(p, &control, &view);
        // Locked: a hit on anything but a view with vertical-slider behaviour goes to the kit. A
        // vertical slider or the bare panel starts the slider gesture, which may start on empty
        // space.
        if (hit && !(view && view->getBehaviour() == PanelVerticalSlider))
            return kit();
        if ((buttons & kLButton) == 0)
            return kMouseEventNotHandled;
        // On a vertical slider or the bare panel: every vertical slider the
        // mouse passes over follows its height.
        mGesture = Gesture::Slider;
        sliderStep(p);
        return kMouseEventHandled;
    }

    if ((buttons & kLButton) == 0)
        return kMouseEventNotHandled;

    // Only filmstrip controls mapped to a view count as objects; labels and unmapped controls are
    // skipped here.
    PluginParamView* hitView = nullptr;
    for (int i = 0; i < getNbViews() && !hitView; ++i)
    {
        auto* c = dynamic_cast<CAnimKnobHParam*>(getView(i));
        if (!c || !c->hitTest(p, buttons))
            continue;
        auto it = mViews.find(c);
        if (it != mViews.end())
            hitView = it->second;
    }
    // Clicking an object that is already selected keeps the selection, so the whole group drags.
    // Shift also keeps it, and any other click clears it first.
    if (!(hitView && hitView->isSelected()) && !(buttons & kShift))
        deselectAll();

    // The selection is already settled here. Because no moved or up events are wanted, the gesture
    // stays None.
    if (buttons & kDoubleClick)
    {
        if (mController)
            mController->editObjectsAt(p);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }

    if (!hitView)
    {
        // A click on a name label renames the parameter in place.
        for (int i = 0; i < getNbViews(); ++i)
            if (auto* label = dynamic_cast<CLabelExParamName*>(getView(i));
                label && label->hitTest(p, buttons))
                return kit();
        // Starts a zero-sized band at the press point.
        mStart = mLast = p;
        mGesture = Gesture::RubberBand;
        repaintBand();
        return kMouseEventHandled;
    }

    hitView->setSelected(true);
    mGesture = Gesture::Move;
    mLast = p;
    // A press without motion leaves mMoved false, so the release does not report a layout change.
    mMoved = false;
    return kMouseEventHandled;
}

CMouseEventResult CMyViewContainer::onMouseMoved(CPoint& where, int buttons)
{
    CPoint p = toLocal(where);
    switch (mGesture)
    {
    case Gesture::Kit:
        // Kit takes the caller's coordinates; the other gestures take surface coordinates.
        return CViewContainer::onMouseMoved(where, buttons);
    case Gesture::Slider:
        sliderStep(p);
        return kMouseEventHandled;
    case Gesture::RubberBand:
        bandStep(p);
        return kMouseEventHandled;
    case Gesture::Move:
        moveStep(p);
        return kMouseEventHandled;
    case Gesture::None:
        break;
    }
    return kMouseEventNotHandled;
}

CMouseEventResult CMyViewContainer::onMouseUp(CPoint& where, int buttons)
{
    CPoint p = toLocal(where);
    Gesture gesture = mGesture;
    // Cleared before dispatching, so the redraw in finishBand and the redraw at the end of a move
    // no longer paint a rubber band.
    mGesture = Gesture::None;
    switch (gesture)
    {
    case Gesture::Kit:
        return CViewContainer::onMouseUp(where, buttons);
    case Gesture::Slider:
        sliderStep(p);
        return kMouseEventHandled;
    case Gesture::RubberBand:
        bandStep(p);
        finishBand();
        return kMouseEventHandled;
    case Gesture::Move:
    {
        moveStep(p);
        // Snapping happens only on release, so dragging stays smooth. For example, (123, 47)
        // becomes (120, 45).
        if (gSnapToGrid)
            for (auto& [control, view] : mViews)
                if (view->isSelected())
                    view->setPosition(snapToPanelGrid(view->x), snapToPanelGrid(view->y));
        if (mMoved && mController)
            mController->layoutChanged();
        redraw();
        return kMouseEventHandled;
    }
    case Gesture::None:
        break;
    }
    return kMouseEventNotHandled;
}

void CMyViewContainer::sliderStep(const CPoint& local)
{
    CControl* control = nullptr;
    PluginParamView* view = nullptr;
    if (!findObjectView(local, &control, &view) || !view || view->getBehaviour() != PanelVerticalSlider)
        return;
    ADspParam* param = view->getParam();
    auto* knob = view->getControl();
    const CRect& r = control->getViewSize();
    if (!param || !knob || r.height() <= 0)
        return;
    // The top edge gives 1 and the bottom edge 0. For example, with top 100 and height 50, y = 110
    // gives 1 - 10/50 = 0.8, which the curve then maps from drawn position to value.
    float v = 1.f - static_cast<float>(local.y - r.top) / static_cast<float>(r.height());
    param->setNormalised(panelCurveValue(knob->curve, v));
    knob->redraw();
    view->redraw();
    // Tells the view's own observers, as a click on the control does.
    view->notify(EventValueChanged);
}

void CMyViewContainer::moveStep(const CPoint& local)
{
    int dx = local.x - mLast.x;
    int dy = local.y - mLast.y;
    // mLast follows the mouse and not the clamped objects, so each step applies only the new
    // motion.
    mLast = local;
    if (dx == 0 && dy == 0)
        return;
    // Without set bounds, the surface's own size at the origin is used. Each object is clamped on
    // its own, so objects at an edge may shift relative to one another.
    CRect bounds = mBounds.isEmpty() ? CRect(0, 0, mSize.width(), mSize.height()) : mBounds;
    for (auto& [control, view] : mViews)
    {
        if (!view->isSelected())
            continue;
        int nx = view->x + dx;
        int ny = view->y + dy;
        clampPanelPosition(nx, ny, view->width, view->height, bounds);
        view->setPosition(nx, ny);
        mMoved = true;
    }
    redraw();
}

CRect CMyViewContainer::getRubberBand() const
{
    if (mGesture != Gesture::RubberBand)
        return {};
    // Normalised so that a band dragged up or left is still a proper rectangle.
    return CRect(mStart.x, mStart.y, mLast.x, mLast.y).normalize();
}

CRect CMyViewContainer::bandArea() const
{
    CRect r = CRect(mStart.x, mStart.y, mLast.x, mLast.y).normalize();
    r.inset(-kBandMargin, -kBandMargin);
    // In the frame's coordinates.
    CRect f = getFrameRect();
    // invalidRect takes frame coordinates, so the surface's frame rectangle offsets the area.
    r.offset(f.left, f.top);
    return r;
}

void CMyViewContainer::repaintBand()
{
    if (mFrame)
        mFrame->invalidRect(bandArea());
}

void CMyViewContainer::bandStep(const CPoint& local)
{
    // Invalidates both the old and the new area, so the previous outline is erased as the new one
    // is drawn.
    repaintBand();
    mLast = local;
    repaintBand();
}

void CMyViewContainer::finishBand()
{
    CRect band = CRect(mStart.x, mStart.y, mLast.x, mLast.y).normalize();
    redraw();
    for (auto& [control, view] : mViews)
        view->setSelected(control->getViewSize().rectOverlap(band));
}

void CMyViewContainer::drawRect(CDrawContext* context, const CRect& updateRect)
{
    CViewContainer::drawRect(context, updateRect);
    if (mGesture != Gesture::RubberBand)
        return;
    CRect band = getRubberBand();
    context->saveState();
    // The band is in surface coordinates, so it is shifted by the surface's origin; it is drawn
    // after the children so it lies on top.
    context->translate(mSize.left, mSize.top);
    context->setFrameColor(kBlackCColor);
    context->drawRect(band);
    context->restoreState();
}
