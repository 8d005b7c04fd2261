// ParamTweaks: an effect's front-panel record of one of its parameters.
#pragma once

#include "engine/Observable.h"

#include <string>

class ADspParam;

// The panel's control behaviours.
enum PanelControlBehaviour : int
{
    PanelKnob = 0,              // Knob/slider
    PanelVerticalSlider = 1,    // Vertical slider
    PanelSelector = 2,          // horizontal selector set by the click position
    PanelNonLatchingSwitch = 3, // Non-latching switch
    PanelSwitch = 4,            // Switch
};

// Panel positions are kept within +-kMaxPanelCoordinate: far beyond any
// screen, yet a position plus any control's size still fits an int.
constexpr int kMaxPanelCoordinate = 1 << 20;

class ParamTweaks : public Observable
{
  public:
    explicit ParamTweaks(ADspParam* param, bool exported = false) : mParam(param), mExported(exported) {}
    // When exported, clears the flag and sends EventExportedChanged first.
    ~ParamTweaks() override;

    ADspParam* getParam() const { return mParam; }
    // "Show in plugin": on the front panel and a host parameter.
    bool isExported() const { return mExported; }
    // Changes the flag; sends EventExportedChanged when it changed.
    void setExported(bool exported);

    int x = -1, y = -1;        // panel position; -1, -1 = not placed
    std::string graphic;       // the control's bitmap; empty = default
    bool showName = true;      // "Show control name above graphic"
    bool showValue = true;     // "Show control value below graphic"
    int behaviour = PanelKnob; // PanelControlBehaviour

    const std::string& getGraphic() const { return graphic; }

  private:
    ADspParam* mParam;
    bool mExported;
};
