// The front panel's controls: filmstrip knob, parameter control with its five
// behaviours, name and value labels, context menu and learn overlay.
#include "panel/PanelControls.h"

#include "engine/CompoundModule.h"
#include "engine/Params.h"
#include "panel/PanelEditing.h"
#include "platform/kit/CDrawContext.h"
#include "platform/kit/CFrame.h"
#include "platform/kit/CViewContainer.h"
#include "services/FittedText.h"
#include "services/VisibleText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Every normalised value of the controls passes through here: below 0 and NaN give 0, above 1
// gives 1.
float clamp01(float v)
{
    if (!(v > 0.f)) // NaN too
        return 0.f;
    return v > 1.f ? 1.f : v;
}

// Tag of the parameter labels.
constexpr int kLabelTag = 1234;
// Height of a parameter label.
constexpr int kLabelHeight = 12;
// A name label is this much wider than its text.
constexpr int kNameMargin = 4;
// Colours of the value label.
constexpr CColor kValueTextColor{255, 255, 128, 255};
} // namespace

// Value to knob position; panelCurveValue is its inverse, so a position turned into a value and
// back lands where it started. A logarithmic taper puts value 0.125 at position 0.5 (its cube
// root); an inverse logarithmic one puts value 0.5 at about 0.125.
float panelCurvePosition(int curve, float value)
{
    value = clamp01(value);
    switch (curve)
    {
    case CurveCubeRoot:
        return static_cast<float>(std::cbrt(static_cast<double>(value)));
    case CurveCube:
        return value * value * value;
    default:
        return value;
    }
}

float panelCurveValue(int curve, float position)
{
    position = clamp01(position);
    switch (curve)
    {
    case CurveCubeRoot:
        return position * position * position;
    case CurveCube:
        return static_cast<float>(std::cbrt(static_cast<double>(position)));
    default:
        return position;
    }
}

// Any taper other than the two logarithmic ones is drawn linear.
int panelCurveForTaper(int taper)
{
    switch (taper)
    {
    case TaperLogarithmic:
        return CurveCubeRoot;
    case TaperInverseLogarithmic:
        return CurveCube;
    default:
        return CurveLinear;
    }
}

// ---------------------------------------------------------------- CAnimKnobH

CAnimKnobH::CAnimKnobH(const CRect& size, CControlListener* listener, int tag, int frameCount, int width,
                       std::shared_ptr<CBitmap> bitmap, CPoint offset)
    : CKnob(size, listener, tag, std::move(bitmap), {}, offset), frames(std::max(1, frameCount)),
      frameWidth(std::max(0, width))
{
    setTransparency(true);
}

// steps of -1 means continuous; an enum parameter sets it to its choice count. With 4 steps a
// value of 0.3 moves to the middle of its quarter, 0.25 + 0.125 = 0.375, while 1.0 would reach
// 1.125 and falls back to 0.875.
int CAnimKnobH::frameOffsetFor(float value) const
{
    float v = clamp01(value);
    if (steps != -1.0f && steps > 0.f)
    {
        // Each step is drawn at its middle, the last one inside the range.
        float s = 1.0f / steps;
        v = v - std::fmod(v, s) + s / 2.f;
        if (v > 1.f)
            v -= s;
    }
    v = panelCurvePosition(curve, v);
    if (frameWidth <= 0)
        return 0;
    // Pixel offset into the strip, rounded down to a whole frame: 60 frames of 40 pixels at 0.5
    // give 1200, frame 30. A value of 1 gives 2400, one frame past the end, and is clamped to the
    // last frame at 2360.
    long k = static_cast<long>(static_cast<double>(frameWidth) * v * frames);
    k -= k % frameWidth;
    long last = static_cast<long>(frames - 1) * frameWidth;
    return static_cast<int>(std::clamp(k, 0L, last));
}

// Dragging works in position space, so a drag sweeps the filmstrip evenly whatever the taper.
float CAnimKnobH::valueToDragPosition(float normalised) const
{
    return panelCurvePosition(curve, normalised);
}

float CAnimKnobH::dragPositionToValue(float position) const
{
    return panelCurveValue(curve, position);
}

void CAnimKnobH::drawFilmstrip(CDrawContext* context, float value)
{
    // Nothing is drawn without a bitmap; otherwise the frame is picked by moving the source point
    // right along the strip by the frame offset.
    if (!mBackground)
        return;
    CPoint source(mOffset.x + frameOffsetFor(value), mOffset.y);
    mBackground->drawTransparent(context, mSize, source);
}

void CAnimKnobH::draw(CDrawContext* context)
{
    drawFilmstrip(context, normalisedValue());
}

// ---------------------------------------------------------------- CAnimKnobHParam

CAnimKnobHParam::CAnimKnobHParam(ADspParam* param, const CRect& size, CControlListener* listener, int tag,
                                 int frameCount, int width, std::shared_ptr<CBitmap> bitmap, CPoint offset,
                                 std::shared_ptr<CBitmap> background, int px, int py,
                                 PanelEditing* controller)
    : CAnimKnobH(size, listener, tag, frameCount, width, std::move(bitmap), offset), x(px), y(py),
      panelBackground(std::move(background)), mController(controller)
{
    // The behaviour comes from the compound module holding the parameter's owner; without a
    // parameter, an owner or a parent the control stays a knob.
    mBehaviour = PanelKnob;
    if (param && param->getOwner())
        if (CompoundModule* owner = param->getOwner()->getParent())
            mBehaviour = owner->getControlBehaviour(param);
    setParam(param);
}

CAnimKnobHParam::CAnimKnobHParam(const CRect& size, CControlListener* listener, int tag, int frameCount,
                                 int width, std::shared_ptr<CBitmap> bitmap, CPoint offset)
    : CAnimKnobH(size, listener, tag, frameCount, width, std::move(bitmap), offset), x(size.left), y(size.top)
{
    mBehaviour = PanelVerticalSlider;
}

void CAnimKnobHParam::setParam(ADspParam* param)
{
    mParam = param;
    // Curve and steps are reset before the null check, so clearing the parameter leaves a linear,
    // continuous control.
    curve = CurveLinear;
    steps = -1.0f;
    if (!param)
        return;
    curve = panelCurveForTaper(param->getTaper());
    if (auto* e = dynamic_cast<EnumParam*>(param))
        steps = static_cast<float>(e->getCount());
    mDefault = clamp01(param->toNormalised(param->getDefaultValue()));
    syncFromParam();
}

float CAnimKnobHParam::readParamValue() const
{
    // With a parameter the level is read fresh at each draw, so a control redrawn by a timer shows
    // the present value; without one the control's own value is used.
    return mParam ? clamp01(mParam->getNormalised(0)) : normalisedValue();
}

void CAnimKnobHParam::syncFromParam()
{
    if (mParam)
        mValue = clamp01(mParam->getNormalisedValue());
}

void CAnimKnobHParam::draw(CDrawContext* context)
{
    float v = readParamValue();
    if (mParam)
        mValue = v;
    mDrawn.store(v, std::memory_order_relaxed);
    // A two-frame strip with a bar direction set is drawn as a bar meter: frame 0 is the empty
    // bar, frame 1 the lit one.
    if ((barUp || barDown) && frames == 2 && mBackground)
    {
        // A bar meter: the empty picture, then the lit one over the part the
        // level reaches.
        mBackground->drawTransparent(context, mSize, mOffset);
        // b is the part not reached: 100 pixels at level 0.3 give 70. Rising, the lit frame's
        // bottom 30 rows are copied over the same rows; falling, its top 70 rows are.
        int b = static_cast<int>(mSize.height() * (1.f - v));
        if (barUp)
            mBackground->drawTransparent(context, CRect(mSize.left, mSize.top + b, mSize.right, mSize.bottom),
                                         CPoint(mOffset.x + frameWidth, mOffset.y + b));
        else
            mBackground->drawTransparent(context, CRect(mSize.left, mSize.top, mSize.right, mSize.top + b),
                                         CPoint(mOffset.x + frameWidth, mOffset.y));
    }
    else
        drawFilmstrip(context, v);
    if (highlighted)
    {
        context->setFrameColor(kWhiteCColor);
        context->drawRect(mSize);
    }
}

void CAnimKnobHParam::showPopup(CDrawContext* /*context*/, CPoint where)
{
    // Opens the context menu at the click point in frame coordinates; does nothing without a
    // controller or a parameter.
    if (mController && mParam)
        mController->openContextMenu(mParam, localToFrame(where));
}

void CAnimKnobHParam::setParamValue(float value)
{
    if (!mParam)
        return;
    // The control's value is read back from the parameter after setting it, so what is drawn is
    // whatever value the parameter kept; the notification runs between beginEdit and endEdit.
    mParam->setValue(value);
    mValue = clamp01(mParam->getNormalisedValue());
    beginEdit();
    redraw();
    valueChanged();
    endEdit();
}

CMouseEventResult CAnimKnobHParam::onMouseDown(CPoint& where, int buttons)
{
    if (!mParam)
        return kMouseEventNotHandled;
    // The right button opens the menu even when the mouse is disabled; every other action needs
    // the left button and an enabled control.
    if ((buttons & kRButton) && mController)
    {
        showPopup(nullptr, where);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (!mMouseEnabled || (buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    switch (mBehaviour)
    {
    case PanelSwitch:
        // A switch toggles: any target above the minimum goes to the minimum, otherwise to the
        // maximum.
        setParamValue(mParam->getTargetValue() > mParam->getMin() ? mParam->getMin() : mParam->getMax());
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    case PanelNonLatchingSwitch:
        // Held at the maximum until the button is released; onMouseUp then sets the minimum.
        setParamValue(mParam->getMax());
        mGesture = Gesture::Momentary;
        return kMouseEventHandled;
    case PanelSelector:
    {
        float w = static_cast<float>(mSize.width());
        // The click's horizontal place picks the value: 25 pixels into a 100-pixel control gives
        // 0.25. A zero width gives 0.
        mValue = w > 0.f ? clamp01((where.x - mSize.left) / w) : 0.f;
        beginEdit();
        redraw();
        valueChanged();
        endEdit();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    default:
    {
        // Read from the parameter first so the drag starts from its present value; the press point
        // lets onMouseUp tell a click from a drag.
        syncFromParam();
        mPressPoint = where;
        CMouseEventResult r = CAnimKnobH::onMouseDown(where, buttons);
        if (r == kMouseEventHandled)
            mGesture = Gesture::Knob;
        return r;
    }
    }
}

CMouseEventResult CAnimKnobHParam::onMouseMoved(CPoint& where, int buttons)
{
    // Only a knob drag is passed on; a momentary press swallows moves, and with no gesture moves
    // are not handled.
    switch (mGesture)
    {
    case Gesture::Knob:
        return CAnimKnobH::onMouseMoved(where, buttons);
    case Gesture::Momentary:
        return kMouseEventHandled;
    default:
        return kMouseEventNotHandled;
    }
}

CMouseEventResult CAnimKnobHParam::onMouseUp(CPoint& where, int buttons)
{
    // Cleared before anything else, so every return leaves the control with no gesture.
    Gesture gesture = mGesture;
    mGesture = Gesture::None;
    if (gesture == Gesture::Momentary)
    {
        setParamValue(mParam ? mParam->getMin() : 0.f);
        return kMouseEventHandled;
    }
    if (gesture != Gesture::Knob)
        return kMouseEventNotHandled;
    CMouseEventResult r = CAnimKnobH::onMouseUp(where, buttons);
    // A click without movement on a choice steps to the next choice.
    auto* e = dynamic_cast<EnumParam*>(mParam);
    if (e && where == mPressPoint && e->getCount() > 0)
    {
        // With 3 choices index 2 wraps to 0; this runs after the base class's mouse-up, and the
        // count check keeps the modulo off zero.
        e->setIndex((e->getIndex() + 1) % e->getCount());
        mValue = clamp01(e->getNormalisedValue());
        redraw();
        valueChanged();
    }
    return r;
}

// ---------------------------------------------------------------- CLabelExParamName

CLabelExParamName::CLabelExParamName(const CRect& size, CControlListener* listener,
                                     PanelLayoutMode* container, ADspParam* param,
                                     std::shared_ptr<CBitmap> panelBackground, int cx, int bottom)
    : CTextEdit(size, listener, kLabelTag, "", std::move(panelBackground), kShadowText), centreX(cx),
      bottomY(bottom), mParam(param), mContainer(container)
{
    setHoriAlign(kCenterText);
    setFont(kNormalFontVerySmall);
    setFontColor(kWhiteCColor);
    setShadowColor(kBlackCColor);
    setBackOffset(size.topLeft());
}

// Example: on a 200-pixel parent the frame does not cut, a label centred at 30 gets 60 pixels,
// twice the distance to the nearer edge. Without a parent the room is unlimited.
int CLabelExParamName::room() const
{
    // As wide as the label may grow centred over its control without
    // passing an edge of the panel: of the surface it lies on, and of the
    // frame, which shows the panel's width of a wider background.
    if (!mParent)
        return std::numeric_limits<int>::max();
    int left = 0;
    int right = mParent->getWidth();
    if (mFrame)
    {
        const CPoint origin = localToFrame(CPoint(0, 0));
        left = std::max(left, -origin.x);
        right = std::min(right, mFrame->getWidth() - origin.x);
    }
    return 2 * std::max(0, std::min(centreX - left, right - centreX));
}

void CLabelExParamName::beforeDraw(CDrawContext* context)
{
    // While typing the text box owns the label, so no layout is done.
    if (!mParam || mTyping)
        return;
    std::string name = mParam->getName();
    const int within = room();
    // Skipped only while the name matches both the label's text and the last laid-out name, the
    // room is unchanged and no typing has ended since.
    if (name == mText && name == mLaidOut && within == mRoom && !edited)
        return;
    edited = false;
    context->setFont(mFont);
    const auto width = [context](const std::string& text) { return context->getStringWidth(text); };
    // A name too long for its room is cut with "…" (the label keeps the
    // whole name: it is what the user edits). A name from an effect file
    // written in another encoding shows its bytes that are not UTF-8
    // written out ("Tim\xE9"), as messages and titles show it.
    mShown = fittedText(visibleName(name), within - kNameMargin, width);
    // The label is the cut text's width plus the margin, centred on centreX with its bottom on
    // bottomY: text 36 pixels wide gives a 40-pixel label starting at centreX - 20.
    int w = width(mShown) + kNameMargin;
    CRect r(centreX - w / 2, bottomY - kLabelHeight, centreX - w / 2 + w, bottomY);
    mText = name;
    mLaidOut = name;
    mRoom = within;
    // View, mouse area and background offset move together so the panel picture behind the label
    // stays aligned.
    if (!(r == mSize))
    {
        setViewSize(r);
        setMouseableArea(r);
        setBackOffset(r.topLeft());
    }
    setDirty(true);
}

void CLabelExParamName::draw(CDrawContext* context)
{
    // While typing, or with drawing turned off, the text box draws itself; otherwise the cut name
    // is drawn, not the full text.
    if (mTyping || (mStyle & kNoDrawStyle))
    {
        CTextEdit::draw(context);
        return;
    }
    drawBack(context);
    drawText(context, mShown);
}

CMouseEventResult CLabelExParamName::onMouseDown(CPoint& where, int buttons)
{
    // Name labels react to the mouse and take focus only while the panel layout is being edited.
    if (!mContainer || !mContainer->isEditingLayout())
        return kMouseEventNotHandled;
    return CTextEdit::onMouseDown(where, buttons);
}

void CLabelExParamName::takeFocus()
{
    if (mContainer && mContainer->isEditingLayout())
        CTextEdit::takeFocus();
}

void CLabelExParamName::looseFocus()
{
    CTextEdit::looseFocus();
    // Forces the next beforeDraw to lay out again after typing, even when name and room look
    // unchanged.
    edited = true;
}

void CLabelExParamName::moveAnchor(int dx, int dy)
{
    // Anchor and rectangle move by the same amount, so the next layout centres on the new place.
    centreX += dx;
    bottomY += dy;
    CRect r = mSize;
    r.offset(dx, dy);
    setViewSize(r);
    setMouseableArea(r);
    setBackOffset(r.topLeft());
}

// ---------------------------------------------------------------- CLabelExParamVal

CLabelExParamVal::CLabelExParamVal(const CRect& size, ADspParam* param, CControlListener* listener,
                                   std::shared_ptr<CBitmap> panelBackground, int cx, int top)
    : CTextEdit(size, listener, kLabelTag, "", std::move(panelBackground), kShadowText), centreX(cx),
      topY(top), mParam(param)
{
    setHoriAlign(kCenterText);
    setFont(kNormalFontVerySmall);
    setFontColor(kValueTextColor);
    setBackColor(kGreyCColor);
    setFrameColor(kGreyCColor);
    setShadowColor(kBlackCColor);
    setBackOffset(size.topLeft());
}

// With no parameter the anchor is the rectangle's top centre, and draw shows nothing.
CLabelExParamVal::CLabelExParamVal(const CRect& size, CControlListener* listener)
    : CLabelExParamVal(size, nullptr, listener, {}, size.left + size.width() / 2, size.top)
{
}

CRect CLabelExParamVal::layoutRect() const
{
    return CRect(centreX - width / 2, topY, centreX + width / 2, topY + kLabelHeight);
}

void CLabelExParamVal::beforeDraw(CDrawContext* context)
{
    if (!mParam || mTyping)
        return;
    std::string text = mParam->getDisplayText() + mUnit;
    if (text == mText)
        return;
    context->setFont(mFont);
    // The label only grows: a shorter value keeps the widest width seen so far, two pixels wider
    // than its text.
    width = std::max(width, context->getStringWidth(text) + 2);
    mText = text;
    CRect r = layoutRect();
    if (!(r == mSize))
    {
        setViewSize(r);
        setMouseableArea(r);
        setBackOffset(r.topLeft());
    }
    setDirty(true);
}

void CLabelExParamVal::draw(CDrawContext* context)
{
    if (!mParam)
        return;
    CTextEdit::draw(context);
}

void CLabelExParamVal::takeFocus()
{
    if (mEditable)
        CTextEdit::takeFocus();
}

// ---------------------------------------------------------------- CMyOptionMenu

namespace
{
// Pop-up style: opens at the point given, draws nothing, entries can be ticked.
constexpr int kContextMenuStyle = kNoTextStyle | kPopupStyle | kCheckStyle;
} // namespace

CMyOptionMenu::CMyOptionMenu(const CRect& size, CControlListener* listener, int tag)
    : COptionMenu(size, listener, tag, {}, {}, kContextMenuStyle)
{
    setFont(kNormalFont);
}

void CMyOptionMenu::setEntryEnabled(int index, bool enabled)
{
    // Out-of-range indexes are ignored. The grey prefix is added or removed only when the entry is
    // not already in the asked state, so repeated calls don't stack prefixes.
    if (index < 0 || index >= getNbEntries())
        return;
    std::string text = getEntry(index);
    bool greyed = text.rfind(kGreyPrefix, 0) == 0;
    if (enabled && greyed)
        setEntry(index, text.substr(2));
    else if (!enabled && !greyed)
        setEntry(index, kGreyPrefix + text);
}

// ---------------------------------------------------------------- LearnSplash

LearnSplash::LearnSplash(const CRect& size, CControlListener* listener, int tag,
                         std::shared_ptr<CBitmap> bitmap, const CRect& toDisplay, CPoint offset)
    : CSplashScreen(size, listener, tag, std::move(bitmap), toDisplay, offset)
{
}

void LearnSplash::show()
{
    // mValue 1 marks the overlay as shown. It grows to its display rectangle only when the frame
    // accepts it as modal view, keeping the old size in mKeepSize.
    mValue = 1.f;
    if (mFrame && mFrame->setModalView(this))
    {
        mKeepSize = mSize;
        setViewSize(mToDisplay);
        setMouseableArea(mToDisplay);
    }
    redraw();
}

bool LearnSplash::hitTest(const CPoint& where, int buttons)
{
    // Hits only while shown, with the left button, inside the mouse area.
    return mValue != 0.f && (buttons & kLButton) && mMouseableArea.pointInside(where);
}

CMouseEventResult LearnSplash::onMouseDown(CPoint&, int buttons)
{
    if (!mMouseEnabled || (buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    mValue = 0.f;
    setViewSize(mToDisplay);
    setMouseableArea(mToDisplay);
    // Read before valueChanged so the redraw and the modal release afterwards reach the frame the
    // overlay was shown in; the modal view is cleared only if it is still this overlay.
    CFrame* frame = mFrame;
    valueChanged();
    if (frame)
    {
        frame->redraw();
        if (frame->getModalView() == this)
            frame->setModalView(nullptr);
    }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}
