// A view with a value that the user changes, and the listener that hears of
// every change.
#pragma once

#include "platform/kit/CView.h"

class CControl;

// Receives the changes the user makes with controls (GUI thread).
class CControlListener
{
  public:
    virtual ~CControlListener() = default;
    // The control's value was changed by the user.
    virtual void valueChanged(CControl* control) = 0;
    // A click with a modifier the control does not use; non-zero = taken.
    virtual int controlModifierClicked(CControl* /*control*/, int /*buttons*/) { return 0; }
    // A gesture (drag, click) starts and ends: hosts group automation by them.
    virtual void controlBeginEdit(CControl* /*control*/) {}
    virtual void controlEndEdit(CControl* /*control*/) {}
};

class CControl : public CView
{
  public:
    CControl(const CRect& size, CControlListener* listener = nullptr, int tag = 0,
             std::shared_ptr<CBitmap> background = {});

    virtual void setValue(float value) { mValue = value; }
    virtual float getValue() const { return mValue; }
    void setMin(float v) { mMin = v; }
    float getMin() const { return mMin; }
    void setMax(float v) { mMax = v; }
    float getMax() const { return mMax; }
    float getRange() const { return mMax - mMin; }
    void setDefaultValue(float v) { mDefault = v; }
    float getDefaultValue() const { return mDefault; }
    void setTag(int tag) { mTag = tag; }
    int getTag() const { return mTag; }
    void setListener(CControlListener* listener) { mListener = listener; }
    CControlListener* getListener() const { return mListener; }

    // Keeps the value inside min..max.
    void bounceValue();
    // Tells the listener that the user changed the value.
    void valueChanged();
    void beginEdit();
    void endEdit();
    bool isEditing() const { return mEditing > 0; }

    // Control + left click: the value becomes the default value, and the
    // listener hears of it when it changed. True when the click was taken.
    bool checkDefaultValue(int buttons);

    // Dirty also when the value changed since the last drawing.
    bool isDirty() const override;
    void setDirty(bool dirty = true) override;

  protected:
    float mValue = 0.f;
    float mOldValue = 1.f;
    float mDefault = 0.5f;
    float mMin = 0.f;
    float mMax = 1.f;
    int mTag;
    int mEditing = 0;
    CControlListener* mListener;
};
