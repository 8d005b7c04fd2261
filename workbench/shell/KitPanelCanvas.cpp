#include "workbench/shell/KitPanelCanvas.h"

#include "platform/kit/CDrawContext.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>

KitPanelCanvas::KitPanelCanvas(wxWindow* parent, const wxSize& size)
    : wxWindow(parent, wxID_ANY, wxPoint(0, 0), size, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      mFrame(std::make_unique<CFrame>(CRect(0, 0, size.GetWidth(), size.GetHeight()), this))
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &KitPanelCanvas::OnPaint, this);
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP,
                      wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, wxEVT_MOTION})
        Bind(type, &KitPanelCanvas::OnMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &KitPanelCanvas::OnCaptureLost, this);
}

KitPanelCanvas::~KitPanelCanvas()
{
    if (HasCapture())
        ReleaseMouse();
    mFrame->setHost(nullptr);
}

void KitPanelCanvas::renderTo(COffscreenContext& context)
{
    mFrame->drawRect(&context, mFrame->getViewSize());
}

void KitPanelCanvas::invalidate(const CRect& area)
{
    RefreshRect(wxRect(area.left, area.top, area.width(), area.height()), false);
}

void KitPanelCanvas::frameSizeChanged(int width, int height)
{
    SetSize(wxSize(width, height));
}

void KitPanelCanvas::popupMenu(const PopupMenuRequest&, std::function<void(int)> done)
{
    done(-1);
}

void KitPanelCanvas::editText(const TextEntryRequest& request, std::function<void(bool, const std::string&)> done)
{
    done(false, request.text);
}

int KitPanelCanvas::startTimer(int, std::function<void()>)
{
    return 0;
}

void KitPanelCanvas::stopTimer(int) {}

void KitPanelCanvas::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (!cr)
        return;
    CDrawContext context(cr);
    const wxRect box = GetUpdateRegion().GetBox();
    mFrame->drawRect(&context, CRect(box.x, box.y, box.x + box.width, box.y + box.height));
}

int kitButtons(const wxMouseEvent& event)
{
    int buttons = 0;
    if (event.LeftIsDown() || event.LeftDown() || event.LeftDClick())
        buttons |= kLButton;
    if (event.MiddleIsDown() || event.MiddleDown())
        buttons |= kMButton;
    if (event.RightIsDown() || event.RightDown())
        buttons |= kRButton;
    if (event.ShiftDown())
        buttons |= kShift;
    if (event.ControlDown())
        buttons |= kControl;
    if (event.AltDown())
        buttons |= kAlt;
    if (event.LeftDClick())
        buttons |= kDoubleClick;
    return buttons;
}

void KitPanelCanvas::OnMouse(wxMouseEvent& event)
{
    CPoint where(event.GetX(), event.GetY());
    const int buttons = kitButtons(event);
    if (event.ButtonDown() || event.ButtonDClick())
    {
        if (!HasCapture())
            CaptureMouse();
        mFrame->onMouseDown(where, buttons);
    }
    else if (event.ButtonUp())
    {
        if (HasCapture())
            ReleaseMouse();
        mFrame->onMouseUp(where, buttons);
    }
    else if (event.Dragging() || event.Moving())
        mFrame->onMouseMoved(where, buttons);
    event.Skip();
}

void KitPanelCanvas::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    CPoint nowhere(-1, -1);
    mFrame->onMouseUp(nowhere, 0);
}
