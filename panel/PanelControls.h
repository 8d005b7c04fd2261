// The controls a front panel is made of: the filmstrip knob and its
// parameter-bound form with the five control behaviours, the name and value
// labels of a parameter, the panel's context menu and the MIDI-learn overlay.
// The analyser windows reuse the filmstrip control and the value label.
//
// GUI thread only, except where a member says otherwise: the values drawn are
// read from the parameters without a lock while the audio thread writes them.
#pragma once

#include "engine/ParamTweaks.h"
#include "panel/PanelBitmaps.h"
#include "platform/kit/CButtons.h"
#include "platform/kit/CKnob.h"
#include "platform/kit/COptionMenu.h"
#include "platform/kit/CParamDisplay.h"

#include <atomic>
#include <memory>
#include <string>

class ADspParam;
class PanelEditing;
class PanelLayoutMode;

// Response curves: how a value maps onto the drawn position.
enum PanelCurve : int
{
    CurveLinear = 0,
    CurveCubeRoot = 1, // Logarithmic taper: drawn at the cube root of the value
    CurveCube = 2,     // Inverse logarithmic taper: drawn at the cube of the value
};

// The drawn position (0..1) of a value under a curve, and back.
float panelCurvePosition(int curve, float value);
float panelCurveValue(int curve, float position);
// The curve a parameter's taper gives.
int panelCurveForTaper(int taper);

// ---------------------------------------------------------------- CAnimKnobH
// A knob drawn from a filmstrip whose frames lie side by side, left to right.
// Dragging works on the drawn position, so a knob with a curve turns evenly.
class CAnimKnobH : public CKnob
{
  public:
    CAnimKnobH(const CRect& size, CControlListener* listener, int tag, int frames, int frameWidth,
               std::shared_ptr<CBitmap> bitmap, CPoint offset = {});

    void draw(CDrawContext* context) override;

    // The left offset of the frame a normalised value shows (a multiple of
    // the frame width), with the steps and the curve applied.
    int frameOffsetFor(float value) const;

    int frames;
    int frameWidth;
    float steps = -1.0f; // -1: continuous; n: n steps, each drawn at its middle
    int curve = CurveLinear;

  protected:
    float valueToDragPosition(float normalised) const override;
    float dragPositionToValue(float position) const override;
    // Draws the filmstrip frame for the value.
    void drawFilmstrip(CDrawContext* context, float value);
};

// ---------------------------------------------------------------- CAnimKnobHParam
// The filmstrip control of one parameter on a panel (or in an analyser
// window). It draws the parameter's current value, and a click or drag acts
// as the control's behaviour says.
class CAnimKnobHParam : public CAnimKnobH
{
  public:
    // The panel form: behaviour from the effect's panel record, curve from the
    // taper, steps from a choice parameter; value = the parameter's.
    CAnimKnobHParam(ADspParam* param, const CRect& size, CControlListener* listener, int tag, int frames,
                    int frameWidth, std::shared_ptr<CBitmap> bitmap, CPoint offset,
                    std::shared_ptr<CBitmap> panelBackground, int x, int y, PanelEditing* controller);
    // The stand-alone form of the analyser windows: no parameter yet, no
    // controller, behaviour 1 (drags as a knob outside a panel).
    CAnimKnobHParam(const CRect& size, CControlListener* listener, int tag, int frames, int frameWidth,
                    std::shared_ptr<CBitmap> bitmap, CPoint offset = {});

    // Binds a parameter (or none): curve and steps as above.
    void setParam(ADspParam* param);
    ADspParam* getParam() const { return mParam; }
    void setBehaviour(int behaviour) { mBehaviour = behaviour; }
    int getBehaviour() const { return mBehaviour; }
    // Bar meter drawing with a two-frame bitmap: rising with the value.
    void setBarUp()
    {
        barUp = true;
        barDown = false;
    }
    void setBarDown()
    {
        barDown = true;
        barUp = false;
    }
    void setHighlighted(bool on) { highlighted = on; }
    PanelEditing* getController() const { return mController; }

    // Fills and opens the controller's context menu at the point
    // (container coordinates) for this control's parameter.
    void showPopup(CDrawContext* context, CPoint where);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, int buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, int buttons) override;

    // The normalised value the control last drew; any thread may read it
    // (a notification compares it with the parameter's).
    float getDrawnValue() const { return mDrawn.load(std::memory_order_relaxed); }
    // The parameter's value as the control shows it (a meter's poll).
    float readParamValue() const;

    int x;
    int y;
    bool highlighted = false;
    bool barUp = false;
    bool barDown = false;
    std::shared_ptr<CBitmap> panelBackground;

  private:
    enum class Gesture
    {
        None,
        Knob,      // behaviours 0 and 1
        Momentary, // behaviour 3, held down
    };
    // Sets the parameter (its own range) and tells the listener, so that the
    // change reaches whoever records automation.
    void setParamValue(float value);
    void syncFromParam();

    ADspParam* mParam = nullptr;
    PanelEditing* mController = nullptr;
    int mBehaviour = PanelVerticalSlider;
    Gesture mGesture = Gesture::None;
    CPoint mPressPoint;
    std::atomic<float> mDrawn{0.0f};
};

// ---------------------------------------------------------------- CLabelExParamName
// The parameter's name above its control, centred on the control. While the
// panel is unlocked for layout editing a click lets the designer rename the
// parameter in place.
class CLabelExParamName : public CTextEdit
{
  public:
    CLabelExParamName(const CRect& size, CControlListener* listener, PanelLayoutMode* container,
                      ADspParam* param, std::shared_ptr<CBitmap> panelBackground, int centreX, int bottomY);

    void beforeDraw(CDrawContext* context) override;
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
    void takeFocus() override;
    void looseFocus() override;

    void setParam(ADspParam* param) { mParam = param; }
    ADspParam* getParam() const { return mParam; }
    // Moves the anchor (the label re-centres on it when drawn next).
    void moveAnchor(int dx, int dy);
    // The name as drawn: its bytes that are not UTF-8 written out, cut
    // with "…" when whole it would pass an edge of the panel (getText is
    // the whole name as the parameter has it).
    const std::string& shownText() const { return mShown; }

    int centreX;
    int bottomY;
    bool edited = false;

  private:
    // The widest the label may be, centred on centreX, within the panel.
    int room() const;

    ADspParam* mParam;
    PanelLayoutMode* mContainer;
    // The name and the room the label was last laid out for.
    std::string mShown;
    std::string mLaidOut;
    int mRoom = -1;
};

// ---------------------------------------------------------------- CLabelExParamVal
// The parameter's value below its control, as the parameter formats it. It
// only ever grows, so that a changing value does not make it flicker. A
// click lets the user type a value (not into a meter's value).
class CLabelExParamVal : public CTextEdit
{
  public:
    // Panel form.
    CLabelExParamVal(const CRect& size, ADspParam* param, CControlListener* listener,
                     std::shared_ptr<CBitmap> panelBackground, int centreX, int topY);
    // Stand-alone form (analyser windows): bound later with setParam.
    CLabelExParamVal(const CRect& size, CControlListener* listener);

    void setParam(ADspParam* param) { mParam = param; }
    ADspParam* getParam() const { return mParam; }
    void setEditable(bool editable) { mEditable = editable; }
    bool isEditable() const { return mEditable; }
    // Shown after the value, following a blank ("ms/div" -> "0.1 ms/div").
    void setUnit(const std::string& unit) { mUnit = " " + unit; }
    const std::string& getUnit() const { return mUnit; }
    void setAnchor(int cx, int top)
    {
        centreX = cx;
        topY = top;
    }

    void beforeDraw(CDrawContext* context) override;
    void draw(CDrawContext* context) override;
    void takeFocus() override;

    int centreX = 0;
    int topY = 0;
    int width = 0;

  private:
    // The label's rectangle for the current width and anchor.
    CRect layoutRect() const;

    ADspParam* mParam = nullptr;
    std::string mUnit;
    bool mEditable = true;
};

// ---------------------------------------------------------------- CMyOptionMenu
// The panel's context menu: invisible, filled by the controller before each
// opening.
class CMyOptionMenu : public COptionMenu
{
  public:
    CMyOptionMenu(const CRect& size, CControlListener* listener, int tag);
    // A disabled entry is greyed (its text carries the kit's grey prefix).
    void setEntryEnabled(int index, bool enabled);
};

// ---------------------------------------------------------------- LearnSplash
// The "move a controller now" picture shown over the panel while MIDI learn
// is armed. A click on it takes it away (and the controller cancels the
// learn); a completed learn hides it through unSplash.
class LearnSplash : public CSplashScreen
{
  public:
    LearnSplash(const CRect& size, CControlListener* listener, int tag, std::shared_ptr<CBitmap> bitmap,
                const CRect& toDisplay, CPoint offset = {});

    void show();
    bool isShown() const { return mValue != 0.f; }
    bool hitTest(const CPoint& where, int buttons) override;
    CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
};
