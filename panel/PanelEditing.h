// The narrow ways up a front panel: what its controls and its surface tell
// the editor view that owns them, and what a name label asks of the surface
// it stands on. The controls report; the editor view decides what follows.
#pragma once

#include "platform/kit/KitGeometry.h"

class ADspParam;

// What the panel's controls and surface tell the editor view
// (CPluginEditorView implements it). GUI thread.
class PanelEditing
{
  public:
    // A control's context menu is asked for at the point (frame coordinates).
    virtual void openContextMenu(ADspParam* param, CPoint frameWhere) = 0;
    // The unlocked panel was double clicked (surface coordinates).
    virtual void editObjectsAt(CPoint where) = 0;
    // Objects were moved on the unlocked panel.
    virtual void layoutChanged() = 0;

  protected:
    ~PanelEditing() = default;
};

// Whether the surface's layout is being edited (unlocked). GUI thread.
class PanelLayoutMode
{
  public:
    virtual bool isEditingLayout() const = 0;

  protected:
    ~PanelLayoutMode() = default;
};
