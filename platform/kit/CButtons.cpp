// On/off and kick buttons, and the splash screen.
#include "platform/kit/CButtons.h"

#include "platform/kit/CDrawContext.h"
#include "platform/kit/CFrame.h"

// --- COnOffButton ---

COnOffButton::COnOffButton(const CRect& size, CControlListener* listener, int tag,
                           std::shared_ptr<CBitmap> background)
    : CControl(size, listener, tag, std::move(background))
{
}

void COnOffButton::draw(CDrawContext* context)
{
    if (!mBackground)
        return;
    // The two pictures are stacked, each as tall as the button. Any value other than min draws the
    // lower (on) one. Example: a 20-pixel-tall button draws from row 20 when on.
    CPoint src(0, mValue != mMin ? mSize.height() : 0);
    if (mTransparent)
        mBackground->drawTransparent(context, mSize, src);
    else
        mBackground->draw(context, mSize, src);
}

CMouseEventResult COnOffButton::onMouseDown(CPoint&, int buttons)
{
    if (!mMouseEnabled || (buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    // Any value other than min counts as on and becomes min; min becomes max.
    mValue = mValue != mMin ? mMin : mMax;
    // The change is reported to the listener between beginEdit and endEdit.
    beginEdit();
    redraw();
    valueChanged();
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// --- CKickButton ---

CKickButton::CKickButton(const CRect& size, CControlListener* listener, int tag, int heightOfOneImage,
                         std::shared_ptr<CBitmap> background, CPoint offset)
    : CControl(size, listener, tag, std::move(background)), mHeightOfOneImage(heightOfOneImage),
      mOffset(offset)
{
}

void CKickButton::draw(CDrawContext* context)
{
    if (!mBackground)
        return;
    // mOffset selects the pair within the bitmap. The on picture sits mHeightOfOneImage rows below
    // the off one.
    CPoint src(mOffset.x, mOffset.y + (mValue != mMin ? mHeightOfOneImage : 0));
    if (mTransparent)
        mBackground->drawTransparent(context, mSize, src);
    else
        mBackground->draw(context, mSize, src);
}

CMouseEventResult CKickButton::onMouseDown(CPoint& where, int buttons)
{
    if (!mMouseEnabled || (buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    // mPressed lets moved and up events act only after a press that began on this button.
    mPressed = true;
    beginEdit();
    // The first move check sets the value to max at once, since the press lies inside the button.
    return onMouseMoved(where, buttons);
}

CMouseEventResult CKickButton::onMouseMoved(CPoint& where, int)
{
    if (!mPressed)
        return kMouseEventNotHandled;
    // The value follows the pointer: max inside the button, min outside.
    float v = mSize.pointInside(where) ? mMax : mMin;
    if (v != mValue)
    {
        mValue = v;
        redraw();
    }
    return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseUp(CPoint& where, int buttons)
{
    if (!mPressed)
        return kMouseEventNotHandled;
    // The pointer's position at release decides the outcome. Released outside, the value is
    // already min and the listener hears nothing.
    onMouseMoved(where, buttons);
    mPressed = false;
    if (mValue != mMin)
    {
        valueChanged();
        mValue = mMin;
        redraw();
        // The listener hears max, then min, so the button never stays on.
        valueChanged();
    }
    // endEdit runs even after a release outside, pairing the beginEdit from the press.
    endEdit();
    return kMouseEventHandled;
}

// --- CSplashScreen ---

CSplashScreen::CSplashScreen(const CRect& size, CControlListener* listener, int tag,
                             std::shared_ptr<CBitmap> background, const CRect& toDisplay, CPoint offset)
    : CControl(size, listener, tag, std::move(background)), mToDisplay(toDisplay), mKeepSize(size),
      mOffset(offset)
{
}

void CSplashScreen::draw(CDrawContext* context)
{
    // A hidden splash draws nothing. A shown one draws into mToDisplay, not its own size.
    if (mValue == 0.f || !mBackground)
        return;
    if (mTransparent)
        mBackground->drawTransparent(context, mToDisplay, mOffset);
    else
        mBackground->draw(context, mToDisplay, mOffset);
}

void CSplashScreen::splash()
{
    mValue = 1.f;
    // If the frame refuses the modal view, the size stays as it is, but the value is still 1 and
    // the picture still draws.
    if (mFrame && mFrame->setModalView(this))
    {
        // The current size is kept so unSplash can restore it.
        mKeepSize = mSize;
        setViewSize(mToDisplay);
        setMouseableArea(mToDisplay);
    }
    redraw();
}

void CSplashScreen::unSplash()
{
    mValue = 0.f;
    // The modal view is released only if this splash holds it.
    if (mFrame && mFrame->getModalView() == this)
        mFrame->setModalView(nullptr);
    // The view is resized only if splash() actually enlarged it.
    if (!(mSize == mKeepSize))
    {
        setViewSize(mKeepSize);
        setMouseableArea(mKeepSize);
    }
    redraw();
}

CMouseEventResult CSplashScreen::onMouseDown(CPoint&, int buttons)
{
    if (!mMouseEnabled || (buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    if (mValue != 0.f)
        unSplash();
    else
        splash();
    // The listener hears the new value after each toggle.
    valueChanged();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}
