// Value displays, labels and text fields.
#include "platform/kit/CParamDisplay.h"

#include "platform/kit/CFrame.h"
#include "platform/kit/CViewContainer.h"

#include <cstdio>

// --- CParamDisplay ---

CParamDisplay::CParamDisplay(const CRect& size, std::shared_ptr<CBitmap> background, int style)
    : CControl(size, nullptr, 0, std::move(background)), mStyle(style)
{
}

// A bitmap background honours transparency; without one, only an opaque view is filled with the
// back colour.
void CParamDisplay::drawBack(CDrawContext* context)
{
    if (mBackground)
    {
        if (mTransparent)
            mBackground->drawTransparent(context, mSize, mBackOffset);
        else
            mBackground->draw(context, mSize, mBackOffset);
    }
    else if (!mTransparent)
    {
        context->setFillColor(mBackColor);
        context->fillRect(mSize);
    }
    // The 3D styles replace the plain frame: k3DIn puts the dark colour on the top and left edges
    // and the light one on the bottom and right, so the field looks sunken, and k3DOut swaps them
    // to look raised.
    if (mStyle & (k3DIn | k3DOut))
    {
        // An alpha of 160 lets the background show through the border.
        CColor light{255, 255, 255, 160};
        CColor dark{0, 0, 0, 160};
        CColor topLeft = (mStyle & k3DIn) ? dark : light;
        CColor bottomRight = (mStyle & k3DIn) ? light : dark;
        context->setFrameColor(topLeft);
        context->drawLine({mSize.left, mSize.bottom - 1}, {mSize.left, mSize.top});
        context->drawLine({mSize.left, mSize.top}, {mSize.right - 1, mSize.top});
        context->setFrameColor(bottomRight);
        // Right and bottom edges are drawn one pixel in, starting one pixel past the top-left
        // corner so the two colours do not overlap there.
        context->drawLine({mSize.right - 1, mSize.top + 1}, {mSize.right - 1, mSize.bottom - 1});
        context->drawLine({mSize.right - 1, mSize.bottom - 1}, {mSize.left + 1, mSize.bottom - 1});
    }
    else if (!(mStyle & kNoFrame))
    {
        context->setFrameColor(mFrameColor);
        context->drawRect(mSize);
    }
}

void CParamDisplay::drawText(CDrawContext* context, const std::string& text)
{
    // An empty text draws nothing, not even a shadow.
    if ((mStyle & kNoTextStyle) || text.empty())
        return;
    context->setFont(mFont);
    if (mStyle & kShadowText)
    {
        // The shadow is drawn first, one pixel right and down, so the real text lands on top of
        // it.
        CRect shadow = mSize;
        shadow.offset(1, 1);
        context->setFontColor(mShadowColor);
        context->drawString(text, shadow, mHoriAlign);
    }
    context->setFontColor(mFontColor);
    context->drawString(text, mSize, mHoriAlign);
}

void CParamDisplay::draw(CDrawContext* context)
{
    if (mStyle & kNoDrawStyle)
        return;
    drawBack(context);
    std::string text;
    // A converter set with setValueToString replaces the default format entirely.
    if (mConvert)
        text = mConvert(mValue);
    else
    {
        char buf[64];
        // Without a converter the value is shown with two decimals, e.g. 0.5 shows as "0.50";
        // longer results are cut at the buffer's 64 bytes.
        std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(mValue));
        text = buf;
    }
    drawText(context, text);
}

// --- CTextLabel ---

CTextLabel::CTextLabel(const CRect& size, const std::string& text, std::shared_ptr<CBitmap> background,
                       int style)
    : CParamDisplay(size, std::move(background), style), mText(text)
{
}

void CTextLabel::setText(const std::string& text)
{
    // Setting the same text again does not mark the label dirty.
    if (text == mText)
        return;
    mText = text;
    setDirty(true);
}

void CTextLabel::draw(CDrawContext* context)
{
    if (mStyle & kNoDrawStyle)
        return;
    drawBack(context);
    drawText(context, mText);
}

// --- CTextEdit ---

CTextEdit::CTextEdit(const CRect& size, CControlListener* listener, int tag, const std::string& text,
                     std::shared_ptr<CBitmap> background, int style)
    : CParamDisplay(size, std::move(background), style), mText(text)
{
    mListener = listener;
    mTag = tag;
}

CTextEdit::~CTextEdit()
{
    // An open host text field is cancelled so it is not left showing for a view that no longer
    // exists.
    if (mTyping && mFrame && mFrame->getHost())
        mFrame->getHost()->cancelTextEntry();
}

void CTextEdit::setText(const std::string& text)
{
    if (text == mText)
        return;
    mText = text;
    setDirty(true);
}

void CTextEdit::draw(CDrawContext* context)
{
    if (mStyle & kNoDrawStyle)
        return;
    drawBack(context);
    drawText(context, mText);
}

CMouseEventResult CTextEdit::onMouseDown(CPoint&, int buttons)
{
    // A click only moves the focus; the frame's setFocusView then calls takeFocus, which opens the
    // host field.
    if (!mMouseEnabled || (buttons & kLButton) == 0 || !mFrame)
        return kMouseEventNotHandled;
    // Clicking a field that already has the focus does not reopen the entry.
    if (mFrame->getFocusView() != this)
        mFrame->setFocusView(this);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTextEdit::takeFocus()
{
    if (mTyping || !mFrame || !mFrame->getHost())
        return;
    // mTyping is set before asking the host so that an answer given during editText still passes
    // the callback's mTyping check.
    mTyping = true;
    TextEntryRequest request;
    request.area = getFrameRect();
    request.text = mText;
    request.font = mFont;
    request.fontColor = mFontColor;
    request.backColor = mBackColor;
    std::weak_ptr<int> life = lifeToken();
    CFrame* frame = mFrame;
    mFrame->getHost()->editText(request,
                                [this, life, frame](bool accepted, const std::string& text)
                                {
                                    // Answers arriving after the view died, after entry was
                                    // cancelled or ended, or after a move to another frame are
                                    // dropped.
                                    if (life.expired() || !mTyping || mFrame != frame)
                                        return;
                                    frame->runEvent([&] { finishEditing(accepted, text); });
                                });
}

void CTextEdit::finishEditing(bool accepted, const std::string& text)
{
    // mTyping is cleared first so that a looseFocus triggered by the focus reset below does not
    // ask the host to end entry a second time.
    mTyping = false;
    if (accepted)
    {
        // A cancelled entry leaves the text as it was and tells the listener nothing.
        setText(text);
        redraw();
        beginEdit();
        valueChanged();
        endEdit();
    }
    // The focus is given up only if this view still holds it.
    if (mFrame && mFrame->getFocusView() == this)
        mFrame->setFocusView(nullptr);
}

void CTextEdit::looseFocus()
{
    // Clicking elsewhere keeps what was typed: the host confirms it now.
    if (mTyping && mFrame && mFrame->getHost())
    {
        // A host that answers within endTextEntry still reaches finishEditing, because mTyping is
        // cleared only afterwards; later answers are ignored.
        mFrame->getHost()->endTextEntry();
        // A host that could not confirm leaves the field abandoned.
        mTyping = false;
    }
}

void CTextEdit::attached(CViewContainer* parent)
{
    // A container above us left the frame: the text field goes with it.
    if (mTyping && mFrame && (!parent || parent->getFrame() != mFrame))
    {
        if (mFrame->getHost())
            mFrame->getHost()->cancelTextEntry();
        mTyping = false;
    }
    CParamDisplay::attached(parent);
}

void CTextEdit::removed(CViewContainer* parent)
{
    // The host is told while mFrame is still known, since the base call below clears it.
    if (mTyping && mFrame && mFrame->getHost())
        mFrame->getHost()->cancelTextEntry();
    mTyping = false;
    CParamDisplay::removed(parent);
}
