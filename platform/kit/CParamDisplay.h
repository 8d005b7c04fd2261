// Text on a panel: a display of a value, a fixed label, and a text field
// the user can type into (inline, through the host's text entry).
#pragma once

#include "platform/kit/CControl.h"
#include "platform/kit/CDrawContext.h"

#include <functional>
#include <string>

// Style bits of the text views and menus, or-ed together.
enum CViewStyle : int
{
    kCheckStyle = 0x001,  // menus: entries can carry a check mark
    kShadowText = 0x004,  // text drawn over a shadow one pixel right and down
    k3DIn = 0x008,        // a sunken border instead of the frame
    k3DOut = 0x010,       // a raised border instead of the frame
    kPopupStyle = 0x200,  // menus: open at the control's corner, not below it
    kNoTextStyle = 0x400, // no text is drawn
    kNoFrame = 0x800,     // no frame is drawn
    kNoDrawStyle = 0x1000 // nothing is drawn at all
};

// Shows the value as text ("%.2f" unless a converter is set).
class CParamDisplay : public CControl
{
  public:
    CParamDisplay(const CRect& size, std::shared_ptr<CBitmap> background = {}, int style = 0);

    void draw(CDrawContext* context) override;

    void setFont(int font) { mFont = font; }
    int getFont() const { return mFont; }
    void setFontColor(CColor c) { mFontColor = c; }
    CColor getFontColor() const { return mFontColor; }
    void setBackColor(CColor c) { mBackColor = c; }
    CColor getBackColor() const { return mBackColor; }
    void setFrameColor(CColor c) { mFrameColor = c; }
    CColor getFrameColor() const { return mFrameColor; }
    void setShadowColor(CColor c) { mShadowColor = c; }
    CColor getShadowColor() const { return mShadowColor; }
    void setHoriAlign(CHoriTxtAlign a) { mHoriAlign = a; }
    CHoriTxtAlign getHoriAlign() const { return mHoriAlign; }
    void setStyle(int style) { mStyle = style; }
    int getStyle() const { return mStyle; }
    // Where the background bitmap is read from: a label on a panel passes its
    // own position, so that it shows the piece of the panel behind it.
    void setBackOffset(CPoint p) { mBackOffset = p; }
    CPoint getBackOffset() const { return mBackOffset; }
    void setValueToString(std::function<std::string(float)> convert) { mConvert = std::move(convert); }

  protected:
    // Background (bitmap, or the back colour unless transparent), then the
    // frame or border as the style says.
    void drawBack(CDrawContext* context);
    // The text in the view's rectangle, with its shadow when the style asks.
    void drawText(CDrawContext* context, const std::string& text);

    int mFont = kNormalFontSmall;
    CColor mFontColor = kWhiteCColor;
    CColor mBackColor = kBlackCColor;
    CColor mFrameColor = kBlackCColor;
    CColor mShadowColor = kBlackCColor;
    CHoriTxtAlign mHoriAlign = kCenterText;
    int mStyle;
    CPoint mBackOffset;
    std::function<std::string(float)> mConvert;
};

// Shows a fixed text.
class CTextLabel : public CParamDisplay
{
  public:
    CTextLabel(const CRect& size, const std::string& text = "", std::shared_ptr<CBitmap> background = {},
               int style = 0);
    void draw(CDrawContext* context) override;
    virtual void setText(const std::string& text);
    const std::string& getText() const { return mText; }

  protected:
    std::string mText;
};

// A text the user can edit: a left click gives it the focus, which opens the
// host's text field over it; a confirmed entry becomes the text and the
// listener hears of it. Losing the focus confirms what was typed.
class CTextEdit : public CParamDisplay
{
  public:
    CTextEdit(const CRect& size, CControlListener* listener, int tag, const std::string& text = "",
              std::shared_ptr<CBitmap> background = {}, int style = 0);
    ~CTextEdit() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
    void takeFocus() override;
    void looseFocus() override;
    void attached(CViewContainer* parent) override;
    void removed(CViewContainer* parent) override;

    virtual void setText(const std::string& text);
    const std::string& getText() const { return mText; }
    // The host's text field is open for this view.
    bool isEditingText() const { return mTyping; }

  protected:
    // The host's answer: a confirmed text replaces ours and is announced.
    virtual void finishEditing(bool accepted, const std::string& text);

    std::string mText;
    bool mTyping = false;
};
