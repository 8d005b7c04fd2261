/*
 * Owns a panel-kit frame sized to the window and sets it as the window's frame; renderTo draws the
 * whole frame into an offscreen context.
 */
#include "workbench/shell/KitPanelCanvas.h"

#include "platform/kit/CDrawContext.h"

KitPanelCanvas::KitPanelCanvas(wxWindow* parent, const wxSize& size)
    : WxKitWindow(parent, wxID_ANY, wxPoint(0, 0), size, "KitPanelCanvas"),
      mOwnFrame(std::make_unique<CFrame>(CRect(0, 0, size.GetWidth(), size.GetHeight()), this))
{
    setFrame(mOwnFrame.get());
}

KitPanelCanvas::~KitPanelCanvas()
{
    // The window and the frame are unhooked from each other here, before the unique_ptr frees the
    // frame after this body.
    setFrame(nullptr);
    mOwnFrame->setHost(nullptr);
}

void KitPanelCanvas::renderTo(COffscreenContext& context)
{
    mOwnFrame->drawRect(&context, mOwnFrame->getViewSize());
}
