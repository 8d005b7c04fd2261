// Knob dragging and drawing.
#include "platform/kit/CKnob.h"

#include "platform/kit/CDrawContext.h"
#include "platform/kit/CFrame.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kPi = 3.14159265358979f;

float clamp01(float v)
{
    return std::clamp(v, 0.f, 1.f);
}
} // namespace

CKnob::CKnob(const CRect& size, CControlListener* listener, int tag, std::shared_ptr<CBitmap> background,
             std::shared_ptr<CBitmap> handle, CPoint offset)
    : CControl(size, listener, tag, std::move(background)), mHandle(std::move(handle)), mOffset(offset)
{
}

float CKnob::normalisedValue() const
{
    float range = getRange();
    // A zero range gives 0 instead of dividing by zero. The clamp draws values outside min..max at
    // the ends.
    if (range == 0.f)
        return 0.f;
    return clamp01((mValue - mMin) / range);
}

void CKnob::setFromPosition(float position)
{
    // The position is clamped, mapped through dragPositionToValue, clamped again and scaled onto
    // min..max. For example, with min 0, max 10 and a mapped 0.25, the value is 2.5. The listener
    // hears only of a real change.
    float v = mMin + clamp01(dragPositionToValue(clamp01(position))) * getRange();
    float old = mValue;
    mValue = v;
    bounceValue();
    if (mValue != old)
    {
        redraw();
        valueChanged();
    }
}

float CKnob::positionFromPoint(const CPoint& where) const
{
    float cx = mSize.left + mSize.width() / 2.f;
    float cy = mSize.top + mSize.height() / 2.f;
    float dx = where.x - cx;
    // The y axis is flipped so that angles grow counter-clockwise, as atan2 expects.
    float dy = cy - where.y;
    // At the exact centre no angle exists, so the knob stays where it is.
    if (dx == 0.f && dy == 0.f)
        return currentPosition();
    float angle = std::atan2(dy, dx) * 180.f / kPi;
    // d is how far clockwise the pointer lies from the start angle. For example, with start 225
    // and range 270, a pointer straight up (90) gives d = 135 and position 0.5.
    float d = std::fmod(mStartAngle - angle, 360.f);
    if (d < 0.f)
        d += 360.f;
    if (mRangeAngle <= 0.f)
        return 0.f;
    if (d <= mRangeAngle)
        return d / mRangeAngle;
    // In the gap between maximum and minimum: the nearer end.
    return (d - mRangeAngle) < (360.f - mRangeAngle) / 2.f ? 1.f : 0.f;
}

CMouseEventResult CKnob::onMouseDown(CPoint& where, int buttons)
{
    if (!mMouseEnabled || (buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    if (checkDefaultValue(buttons))
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;

    // Without a frame the drag is linear. Alt swaps between linear and the frame's circular mode.
    int mode = mFrame ? mFrame->getKnobMode() : kLinearMode;
    bool linear = mode == kLinearMode;
    if (buttons & kAlt)
        linear = !linear;
    mDrag = linear ? Drag::Linear : (mode == kRelativCircularMode ? Drag::RelativeCircular : Drag::Circular);
    mStartPoint = where;
    mStartPosition = currentPosition();
    mFine = (buttons & kShift) != 0;
    beginEdit();
    // A circular drag puts the knob at the pointer on the press itself.
    if (mDrag == Drag::Circular)
        onMouseMoved(where, buttons);
    return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseMoved(CPoint& where, int buttons)
{
    if (mDrag == Drag::None)
        return kMouseEventNotHandled;
    float now = currentPosition();
    switch (mDrag)
    {
    case Drag::Linear:
    {
        bool fine = (buttons & kShift) != 0;
        if (fine != mFine)
        {
            // Shift pressed or released: carry on from here without a jump.
            mFine = fine;
            mStartPoint = where;
            mStartPosition = now;
        }
        // One full range takes kLinearPixels pixels, or that many times the zoom factor with
        // Shift. Right and up both count as increase, so 3 right and 2 up give a delta of 5.
        float perPixel = 1.f / (mFine ? kLinearPixels * mZoomFactor : kLinearPixels);
        int delta = (where.x - mStartPoint.x) - (where.y - mStartPoint.y);
        setFromPosition(mStartPosition + delta * perPixel);
        break;
    }
    case Drag::Circular:
    {
        float p = positionFromPoint(where);
        // A jump across the gap would flip the knob end to end: stay at the
        // end nearer to where it is.
        if (std::fabs(p - now) > 0.5f)
            p = now < 0.5f ? 0.f : 1.f;
        setFromPosition(p);
        break;
    }
    case Drag::RelativeCircular:
    {
        // The change in angle since the press is added to the start position, so pressing never
        // makes the knob jump.
        float p = mStartPosition + positionFromPoint(where) - positionFromPoint(mStartPoint);
        setFromPosition(p);
        break;
    }
    case Drag::None:
        break;
    }
    return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseUp(CPoint& where, int buttons)
{
    if (mDrag == Drag::None)
        return kMouseEventNotHandled;
    // The release point is applied as a last move. endEdit then closes the gesture that
    // onMouseDown opened.
    onMouseMoved(where, buttons);
    mDrag = Drag::None;
    endEdit();
    return kMouseEventHandled;
}

void CKnob::draw(CDrawContext* context)
{
    if (mBackground)
    {
        if (mTransparent)
            mBackground->drawTransparent(context, mSize, mOffset);
        else
            mBackground->draw(context, mSize, mOffset);
    }
    // Position 0 points at the start angle and turns clockwise through the range. The tip lies 2
    // pixels inside the smaller half-side.
    float angle = (mStartAngle - currentPosition() * mRangeAngle) * kPi / 180.f;
    float cx = mSize.left + mSize.width() / 2.f;
    float cy = mSize.top + mSize.height() / 2.f;
    float r = std::min(mSize.width(), mSize.height()) / 2.f - 2.f;
    CPoint tip(static_cast<int>(std::lround(cx + std::cos(angle) * r)),
               static_cast<int>(std::lround(cy - std::sin(angle) * r)));
    if (mHandle)
    {
        // The handle bitmap is centred on the tip.
        CRect h(CPoint(tip.x - mHandle->getWidth() / 2, tip.y - mHandle->getHeight() / 2),
                mHandle->getWidth(), mHandle->getHeight());
        mHandle->drawTransparent(context, h);
    }
    else
    {
        context->setFrameColor(mHandleColor);
        context->drawLine(CPoint(static_cast<int>(cx), static_cast<int>(cy)), tip);
    }
}

// --- CAnimKnob ---

CAnimKnob::CAnimKnob(const CRect& size, CControlListener* listener, int tag, int subPixmaps,
                     int heightOfOneImage, std::shared_ptr<CBitmap> background, CPoint offset)
    : CKnob(size, listener, tag, std::move(background), {}, offset), mSubPixmaps(std::max(1, subPixmaps)),
      mHeightOfOneImage(std::max(0, heightOfOneImage))
{
}

void CAnimKnob::draw(CDrawContext* context)
{
    if (!mBackground)
        return;
    // mSubPixmaps is at least 1, so the clamp range is never empty. For example, 31 images at
    // position 0.52 give 15.6 + 0.5, which is image 16, read mHeightOfOneImage pixels per image
    // further down the background.
    int frame = static_cast<int>(currentPosition() * (mSubPixmaps - 1) + 0.5f);
    frame = std::clamp(frame, 0, mSubPixmaps - 1);
    CPoint src(mOffset.x, mOffset.y + frame * mHeightOfOneImage);
    if (mTransparent)
        mBackground->drawTransparent(context, mSize, src);
    else
        mBackground->draw(context, mSize, src);
}
