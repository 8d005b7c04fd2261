// The kit's control base.
#include "platform/kit/CControl.h"

CControl::CControl(const CRect& size, CControlListener* listener, int tag,
                   std::shared_ptr<CBitmap> background)
    : CView(size), mTag(tag), mListener(listener)
{
    mBackground = std::move(background);
}

void CControl::bounceValue()
{
    if (mValue > mMax)
        mValue = mMax;
    if (mValue < mMin)
        mValue = mMin;
}

void CControl::valueChanged()
{
    if (mListener)
        mListener->valueChanged(this);
}

void CControl::beginEdit()
{
    // mEditing counts nested gestures, and only the outermost beginEdit tells the listener. For
    // example, a Control-click during a drag takes the count from 1 to 2, and no second
    // controlBeginEdit is sent.
    if (mEditing++ == 0 && mListener)
        mListener->controlBeginEdit(this);
}

void CControl::endEdit()
{
    // An endEdit without a matching beginEdit is ignored, so the count never goes below zero and
    // controlEndEdit is never sent twice.
    if (mEditing == 0)
        return;
    if (--mEditing == 0 && mListener)
        mListener->controlEndEdit(this);
}

bool CControl::checkDefaultValue(int buttons)
{
    if ((buttons & kLButton) == 0 || (buttons & kControl) == 0)
        return false;
    float old = mValue;
    mValue = mDefault;
    bounceValue();
    // The listener hears of it only when the clamped default differs from the old value, but the
    // click counts as taken either way.
    if (mValue != old)
    {
        beginEdit();
        redraw();
        valueChanged();
        endEdit();
    }
    return true;
}

bool CControl::isDirty() const
{
    // mOldValue starts at 1 and mValue at 0, so a new control counts as dirty until the first
    // setDirty(false) records the drawn value.
    return CView::isDirty() || mValue != mOldValue;
}

void CControl::setDirty(bool dirty)
{
    // Only the GUI thread clears (it draws); any thread may set.
    if (!dirty)
        mOldValue = mValue;
    CView::setDirty(dirty);
}
