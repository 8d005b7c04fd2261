// Buttons drawn from a bitmap of two pictures stacked top (off) over bottom
// (on): a latching on/off button and a kick button that is on while held.
#pragma once

#include "platform/kit/CControl.h"

// Each left click flips the value between min and max and tells the listener.
class COnOffButton : public CControl
{
  public:
    COnOffButton(const CRect& size, CControlListener* listener, int tag, std::shared_ptr<CBitmap> background);
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
};

// On (max) while the left button is held over it. At the release over the
// button the listener hears the value max, then min; a release elsewhere
// changes nothing.
class CKickButton : public CControl
{
  public:
    CKickButton(const CRect& size, CControlListener* listener, int tag, int heightOfOneImage,
                std::shared_ptr<CBitmap> background, CPoint offset = {});
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, int buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, int buttons) override;

  private:
    int mHeightOfOneImage;
    CPoint mOffset;
    bool mPressed = false;
};

// A picture shown over the panel (in its display rectangle) once its value is
// set; while shown it is the frame's modal view and takes every click.
// A left click on the hidden splash shows it, one on the shown splash hides it.
class CSplashScreen : public CControl
{
  public:
    CSplashScreen(const CRect& size, CControlListener* listener, int tag, std::shared_ptr<CBitmap> background,
                  const CRect& toDisplay, CPoint offset = {});
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
    // Shows the picture: value 1, modal, the view covers the display rectangle.
    virtual void splash();
    // Hides the picture: value 0, no longer modal, the view back to its size.
    virtual void unSplash();
    const CRect& getDisplayRect() const { return mToDisplay; }

  protected:
    CRect mToDisplay;
    CRect mKeepSize;
    CPoint mOffset;
};
