// The object views of a front panel: one per exposed parameter. A view puts
// the parameter's filmstrip control and its optional name and value labels on
// the panel surface, keeps them in step with the parameter, passes the user's
// changes on to it, and tells its own observers (the plug-in editor records
// them as host automation).
//
// A view never outlives what it shows: when its parameter is destroyed
// (EventDestroyed) it forgets it and its controls go still until the panel is
// rebuilt. Notifications may arrive on the audio thread; there the view only
// marks its controls dirty, and the GUI thread's idle repaints them.
#pragma once

#include "engine/Observable.h"
#include "panel/GraphicObj.h"
#include "panel/PanelBitmaps.h"
#include "panel/PanelEditing.h"
#include "platform/kit/CControl.h"
#include "platform/kit/CViewContainer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class ADspParam;
class CAnimKnobHParam;
class CLabelExParamName;
class CLabelExParamVal;
class PluginParamView;
class CompoundModule;
class EnumParam;

// The default control graphics.
constexpr const char* kDefaultKnobGraphic = "knob-060.bmp";
constexpr const char* kDefaultMeterGraphic = "m-meterLED1-037.bmp";

// ---------------------------------------------------------------- PanelViewSurface
// The surface as the views see it: the container of their controls, which
// maps each control back to its view (the panel surface implements it).
class PanelViewSurface : public CViewContainer, public PanelLayoutMode
{
  public:
    using CViewContainer::CViewContainer;
    virtual void mapView(CControl* control, PluginParamView* view) = 0;
    virtual void unmapView(CControl* control) = 0;
};

// ---------------------------------------------------------------- PluginObjView
class PluginObjView : public AGraphicObj, public Observable, public CControlListener
{
  public:
    PluginObjView(CompoundModule* effect, PanelViewSurface* container);
    ~PluginObjView() override;

    void setSelected(bool isSelected) override;
    void setPosition(int px, int py) override = 0;

    CompoundModule* getEffect() const { return mEffect; }
    // The effect is being destroyed: nothing of it may be touched again.
    virtual void forgetEffect() { mEffect = nullptr; }

  protected:
    CompoundModule* mEffect;
    PanelViewSurface* mContainer;
};

// ---------------------------------------------------------------- PluginParamView
class PluginParamView : public PluginObjView, public Observer
{
  public:
    PluginParamView(PanelViewSurface* container, CompoundModule* effect, ADspParam* param, int x, int y,
                    std::shared_ptr<CBitmap> panelBackground, PanelEditing* controller);
    // Detaches from the parameter and takes the control and labels off.
    ~PluginParamView() override;

    void setSelected(bool isSelected) override;
    // Moves the control and labels, and stores the place in the effect.
    void setPosition(int px, int py) override;
    // Flags the control and labels to be drawn again (any thread).
    virtual void redraw();
    // The panel's idle (GUI thread): redraws when the parameter's change
    // count moved since the last look. A host's automation stores values
    // without notifying anyone; this is how the panel catches up with them.
    // Meters are left to their own timer.
    void followParam();

    // CControlListener: the user changed the control or a label.
    void valueChanged(CControl* control) override;
    void controlBeginEdit(CControl* control) override;
    void controlEndEdit(CControl* control) override;
    // Observer: value changes redraw; destruction forgets the parameter.
    void update(Observable* subject, int event) override;
    // The parameter is being destroyed: the view lets go of it and its
    // controls go still (the controller forwards this for meters, which do
    // not observe their parameter).
    void forgetParam();

    // Null once the parameter was destroyed.
    ADspParam* getParam() const { return mParam; }
    CAnimKnobHParam* getControl() const { return mControl; }
    CLabelExParamName* getNameLabel() const { return mNameLabel; }
    CLabelExParamVal* getValueLabel() const { return mValueLabel; }
    const std::string& getGraphic() const { return mGraphic; }
    int getFrames() const { return mFrames; }
    // The control's behaviour (PanelControlBehaviour).
    int getBehaviour() const;

    // Editing gestures, for hosts that group automation (the plug-in).
    bool isEditing() const { return mEditing > 0; }

  protected:
    CLabelExParamVal* mValueLabel = nullptr;
    CAnimKnobHParam* mControl = nullptr;
    std::atomic<ADspParam*> mParam;
    std::string mGraphic;
    std::shared_ptr<CBitmapEx> mBitmap;
    CLabelExParamName* mNameLabel = nullptr;
    int mFrames = 0;
    int mEditing = 0;
    bool mObserving = false;
    // The parameter's change count when followParam last looked.
    uint32_t mSeenChange = 0;
};

// ---------------------------------------------------------------- PluginEnumParamView
class PluginEnumParamView : public PluginParamView
{
  public:
    PluginEnumParamView(PanelViewSurface* container, CompoundModule* effect, EnumParam* param, int x, int y,
                        std::shared_ptr<CBitmap> panelBackground, PanelEditing* controller);
    EnumParam* getEnumParam() const;
};

// ---------------------------------------------------------------- PluginVuMeterView
// A meter: drawn as a bar (two-frame graphic) or an LED filmstrip, and polled
// by the panel's meter timer instead of following notifications.
class PluginVuMeterView : public PluginParamView
{
  public:
    PluginVuMeterView(PanelViewSurface* container, CompoundModule* effect, ADspParam* vuParam, int x, int y,
                      std::shared_ptr<CBitmap> panelBackground, PanelEditing* controller, bool directionDown);
    // Polls the meter (which advances its hold and decay) and redraws the
    // control when the level changed. GUI thread.
    void redraw() override;
};
