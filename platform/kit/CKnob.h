// Knobs: a control turned by dragging, straight (linear) or around its
// centre (circular), and a knob drawn from a filmstrip of pictures.
#pragma once

#include "platform/kit/CControl.h"

class CKnob : public CControl
{
  public:
    // A knob drawn as its background bitmap with a pointer line (or the handle
    // bitmap) on top; offset is where the background is read from.
    CKnob(const CRect& size, CControlListener* listener, int tag, std::shared_ptr<CBitmap> background,
          std::shared_ptr<CBitmap> handle = {}, CPoint offset = {});

    void draw(CDrawContext* context) override;
    // Left button: Control sets the default value; otherwise a drag starts in
    // the frame's knob mode (Alt swaps linear and circular).
    CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, int buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, int buttons) override;

    // The pointer's angle at the minimum, in degrees anticlockwise from
    // "3 o'clock" (225 = lower left), and the angle it turns clockwise to the
    // maximum (270).
    void setStartAngle(float degrees) { mStartAngle = degrees; }
    float getStartAngle() const { return mStartAngle; }
    void setRangeAngle(float degrees) { mRangeAngle = degrees; }
    float getRangeAngle() const { return mRangeAngle; }
    // Shift divides the linear drag's speed by this factor (fine tuning).
    void setZoomFactor(float f) { mZoomFactor = f > 0.f ? f : 1.f; }
    float getZoomFactor() const { return mZoomFactor; }
    void setHandleColor(CColor c) { mHandleColor = c; }

    // Pixels of linear movement for the whole range without Shift.
    static constexpr float kLinearPixels = 200.f;

  protected:
    // The drawn position (0..1) of a normalised value and back: a knob with a
    // response curve drags on the position it shows.
    virtual float valueToDragPosition(float normalised) const { return normalised; }
    virtual float dragPositionToValue(float position) const { return position; }

    // The position (0..1) the pointer would show at the point (container
    // coordinates); points in the gap below the knob go to the nearer end.
    float positionFromPoint(const CPoint& where) const;
    float normalisedValue() const;
    float currentPosition() const { return valueToDragPosition(normalisedValue()); }
    // Sets the value from a drawn position; tells the listener when it changed.
    void setFromPosition(float position);

    std::shared_ptr<CBitmap> mHandle;
    CPoint mOffset;
    float mStartAngle = 225.f;
    float mRangeAngle = 270.f;
    float mZoomFactor = 10.f;
    CColor mHandleColor = kWhiteCColor;

  private:
    enum class Drag
    {
        None,
        Linear,
        Circular,
        RelativeCircular,
    };
    Drag mDrag = Drag::None;
    CPoint mStartPoint;
    float mStartPosition = 0.f;
    bool mFine = false;
};

// A knob drawn from a filmstrip of pictures stacked top to bottom, one per
// position.
class CAnimKnob : public CKnob
{
  public:
    CAnimKnob(const CRect& size, CControlListener* listener, int tag, int subPixmaps, int heightOfOneImage,
              std::shared_ptr<CBitmap> background, CPoint offset = {});
    void draw(CDrawContext* context) override;
    int getNumSubPixmaps() const { return mSubPixmaps; }

  private:
    int mSubPixmaps;
    int mHeightOfOneImage;
};
