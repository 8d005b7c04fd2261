// CMyViewContainer: the surface of a front panel, the container of all its
// controls. Locked, it passes clicks to the controls and runs the vertical
// sliders (a drag sets every slider the mouse passes over). Unlocked (layout
// editing in the workbench) it selects objects by click or rubber band,
// drags the selection, and opens the object or background dialogs on a
// double click.
//
// GUI thread only.
#pragma once

#include "panel/PanelViews.h"

#include <map>

class CControl;
class CFrame;

// Keeps an object of size w x h at (x, y) inside the bounds, with room for
// its name label above and its value label below (10 pixels each).
void clampPanelPosition(int& x, int& y, int w, int h, const CRect& bounds);
// Truncates toward zero to a multiple of the grid (5 pixels).
int snapToPanelGrid(int v);
constexpr int kPanelGrid = 5;
constexpr int kPanelLabelRoom = 10;

class CMyViewContainer : public PanelViewSurface
{
  public:
    CMyViewContainer(const CRect& size, CFrame* frame, std::shared_ptr<CBitmap> background);
    ~CMyViewContainer() override;

    // The first control (in the surface's order) that accepts the point
    // (surface coordinates), and its panel view (none for a system control);
    // false when no control is there.
    bool findObjectView(const CPoint& where, CControl** control, PluginParamView** view) const;
    // Every view of the map unselected.
    void deselectAll();
    // Where selected objects may be moved to (surface coordinates).
    const CRect& getBounds() const { return mBounds; }
    void setBounds(const CRect& bounds) { mBounds = bounds; }

    // Layout editing (unlocked) or normal use (locked).
    bool editMode = false;
    bool isEditingLayout() const override { return editMode; }
    // The controller that double clicks and layout changes are reported to.
    void setController(PanelEditing* controller) { mController = controller; }

    // Filled by the parameter views: control -> its view.
    void mapView(CControl* control, PluginParamView* view) override { mViews[control] = view; }
    void unmapView(CControl* control) override { mViews.erase(control); }
    const std::map<CControl*, PluginParamView*>& getViewMap() const { return mViews; }

    // Empties the map, then takes every view off.
    void removeAll() override;

    CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, int buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, int buttons) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;

    // The rubber band being drawn (surface coordinates, normalised), or an
    // empty rectangle.
    CRect getRubberBand() const;

  private:
    enum class Gesture
    {
        None,
        Kit,        // the kit's handling: a control has the mouse
        Slider,     // locked: setting vertical sliders
        RubberBand, // unlocked: selecting by a band
        Move,       // unlocked: dragging the selection
    };
    void sliderStep(const CPoint& local);
    void moveStep(const CPoint& local);
    void bandStep(const CPoint& local);
    void finishBand();
    void repaintBand();
    // The rectangle the band covers with the 50 pixels around it (surface
    // coordinates), repainted while it changes.
    CRect bandArea() const;

    std::map<CControl*, PluginParamView*> mViews;
    CRect mBounds;
    PanelEditing* mController = nullptr;
    Gesture mGesture = Gesture::None;
    CPoint mStart;
    CPoint mLast;
    bool mMoved = false;
};
