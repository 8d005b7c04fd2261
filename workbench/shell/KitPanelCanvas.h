// A child window that shows a panel-kit frame of its own in the workbench:
// the kit's wx window (painting through cairo, the mouse with its buttons
// and modifier keys, repaints of what the frame invalidates) owning the
// frame it shows. The analyser windows host their panels in one; their
// timers are the windows' own.
#pragma once

#include "platform/wxkit/WxKitWindow.h"

#include <memory>

class COffscreenContext;

class KitPanelCanvas : public WxKitWindow
{
  public:
    KitPanelCanvas(wxWindow* parent, const wxSize& size);
    ~KitPanelCanvas() override;

    // Draws the frame into an image of its size (what the window shows).
    void renderTo(COffscreenContext& context);

  private:
    std::unique_ptr<CFrame> mOwnFrame;
};
