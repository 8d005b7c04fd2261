// How the canvas paints: an off-screen image, redrawn incrementally (only
// the module views whose counters changed) unless a full redraw was asked
// for; wires first, module boxes on top.
#include "engine/CompoundModule.h"
#include "modules/basic/UserControls.h"
#include "panel/PanelFlags.h"
#include "services/Installation.h"
#include "services/Preferences.h"
#include "workbench/shell/DspCanvas.h"

#include <algorithm>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

namespace
{

wxColour colour(CanvasColour c)
{
    return wxColour(c.r, c.g, c.b);
}

// The four canvas pictures, loaded once per process (empty when missing).
struct CanvasPictures
{
    wxBitmap menu, menuSel, bypassOff, bypassOn;
};

const CanvasPictures& pictures()
{
    static const CanvasPictures loaded = []
    {
        auto load = [](const char* name)
        {
            const std::string file = findGraphicFile(name);
            wxImage image;
            if (!file.empty() && image.LoadFile(wxString::FromUTF8(file), wxBITMAP_TYPE_PNG))
                return wxBitmap(image);
            return wxBitmap();
        };
        return CanvasPictures{load("System/menu.png"), load("System/menuSel.png"),
                              load("System/modBypassOff.png"), load("System/modBypassOn.png")};
    }();
    return loaded;
}

const wxFont& canvasFont()
{
    static const wxFont font(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_LIGHT, false);
    return font;
}

} // namespace

int canvasTextWidth(const std::string& text)
{
    wxMemoryDC dc;
    dc.SetFont(canvasFont());
    return dc.GetTextExtent(wxString::FromUTF8(text)).GetWidth();
}

namespace
{

void drawBox(wxDC& dc, int x1, int y1, int x2, int y2, const wxColour& fill)
{
    dc.SetBrush(wxBrush(fill));
    dc.SetPen(wxPen(wxColour(68, 68, 68), 1));
    dc.DrawRoundedRectangle(x1, y1, x2 - x1, y2 - y1, 5);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(wxColour(221, 221, 221), 1));
    dc.DrawRoundedRectangle(x1 + 1, y1 + 1, x2 - x1, y2 - y1, 5);
}

void drawConnector(wxDC& dc, int x, int y, int r, const wxColour& fill, bool stereo)
{
    const int cx = x + 4, cy = y + 4;
    dc.SetPen(wxPen(wxColour(51, 51, 51), 1));
    dc.SetBrush(wxBrush(fill));
    if (!stereo)
    {
        dc.DrawCircle(cx, cy, r);
        return;
    }
    const int o = 6 * r / 10;
    dc.DrawCircle(cx + o / 2, cy, r);
    dc.DrawCircle(cx + o / 2 - o, cy, r);
}

void drawPinMarker(wxDC& dc, int x, int y, int r, const APinView& view)
{
    const int cx = x + 4, cy = y + 4;
    const int marks = view.marks | kMarkBase;
    if (marks == (kMarkBase | kMarkAnalyser) || marks == (kMarkBase | kMarkScope))
    {
        dc.SetPen(wxPen(wxColour(51, 51, 51), 1));
        dc.SetBrush(wxBrush(colour(marks & kMarkScope ? kScopeMarkColour : kAnalyserMarkColour)));
        dc.DrawCircle(cx, cy, r + 3);
    }
    else if (marks == (kMarkBase | kMarkAnalyser | kMarkScope))
    {
        dc.SetPen(wxPen(wxColour(51, 51, 51), 1));
        dc.SetBrush(wxBrush(colour(kAnalyserMarkColour)));
        dc.DrawCircle(cx, cy, r + 3);
        dc.SetBrush(wxBrush(colour(kScopeMarkColour)));
        for (const wxRect& quarter : {wxRect(cx, cy, 50, 50), wxRect(cx - 50, cy - 50, 50, 50)})
        {
            dc.SetClippingRegion(quarter);
            dc.DrawCircle(cx, cy, r + 3);
            dc.DestroyClippingRegion();
        }
    }
    else
        drawConnector(dc, x, y, r, colour(view.stereo ? kStereoColour : kMonoColour), view.stereo);
}

void drawWire(wxDC& dc, canvas::Point target, int aboveT, int belowT, canvas::Point source, int aboveS,
              int belowS, const wxColour& c)
{
    const std::vector<canvas::Point> route =
        canvas::wireRoute(target, aboveT, belowT, source, aboveS, belowS, gAlgoSpacingPref);
    std::vector<wxPoint> points;
    for (const canvas::Point& p : route)
        points.emplace_back(p.x, p.y);
    dc.SetPen(wxPen(c, 2, wxPENSTYLE_SOLID));
    dc.SetLogicalFunction(wxCOPY);
    if (gAlgoCurvyPref)
        dc.DrawSpline(int(points.size()), points.data());
    else
        dc.DrawLines(int(points.size()), points.data());
}

wxColour rowColour(bool selected, bool exported, bool userControl)
{
    if (selected)
        return colour(kSelectedRowColour);
    if (exported)
        return colour(kExportedRowColour);
    return colour(userControl ? kUserControlRowColour : kRowColour);
}

} // namespace

// ---------------------------------------------------------------------------
// Rows

void ParamView::draw(wxDC& dc)
{
    ADspParam* p = param.load(std::memory_order_acquire);
    if (!p)
        return;
    const ADspModule* m = owner->getModule();
    const wxColour c = rowColour(selected, effect && effect->isParamExported(p),
                                 m && dynamic_cast<const UserControl*>(m) != nullptr);
    dc.SetBrush(wxBrush(c));
    dc.SetPen(wxPen(c));
    dc.DrawRectangle(x + 6, y - 4, 107, 13);
    drawConnector(dc, x, y, 5, colour(kParamColour), false);
    dc.DrawText(wxString::FromUTF8(p->getName()), x + 15, y - 4);
    const std::string value = p->isModulated() ? "[" + p->getDisplayText() + "]" : p->formatValue();
    dc.DrawText(wxString::FromUTF8(value), x + 70, y - 4);
    if (current)
    {
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(x + 6, y - 4, 107, 13);
    }
}

void AInputPinView::draw(wxDC& dc)
{
    const wxString label = wxString::FromUTF8(pin->getName());
    const int tw = dc.GetTextExtent(label).GetWidth();
    width = tw + 15;
    const wxColour c = rowColour(selected, owner->effect && owner->effect->isPinExported(pin), false);
    dc.SetBrush(wxBrush(c));
    dc.SetPen(wxPen(c));
    dc.DrawRectangle(x + 4, y - 4, tw + 15, 12);
    drawPinMarker(dc, x, y, 5, *this);
    dc.DrawText(label, x + 15, y - 4);
}

void AOutputPinView::draw(wxDC& dc)
{
    const wxString label = wxString::FromUTF8(pin->getName());
    const int tw = dc.GetTextExtent(label).GetWidth();
    width = tw + 15;
    x = owner->x + owner->width - tw - 8; // right-aligned
    const wxColour c = rowColour(selected, owner->effect && owner->effect->isPinExported(pin), false);
    dc.SetBrush(wxBrush(c));
    dc.SetPen(wxPen(c));
    dc.DrawRectangle(x - 4, y - 4, tw, 12);
    dc.DrawText(label, x - 4, y - 4);
    drawPinMarker(dc, x + tw + 5, y, 5, *this);
}

// ---------------------------------------------------------------------------
// Module boxes and wires

void ModuleView::draw(wxDC& dc, bool force)
{
    ADspModule* m = getModule();
    if (!m)
        return;
    bool changed = force;
    if (!changed && m->getChangeCount() != lastChangeCount)
    {
        lastChangeCount = m->getChangeCount();
        changed = true;
    }
    if (!changed)
    {
        for (auto& p : paramViews)
            if (ADspParam* param = p->param.load(); param && param->getChangeCount() != p->lastChangeCount)
            {
                p->lastChangeCount = param->getChangeCount();
                changed = true;
                break;
            }
    }
    if (!changed)
        for (APinView* p : pinViews())
            if (p->pin->getChangeCount() != p->lastChangeCount)
            {
                p->lastChangeCount = p->pin->getChangeCount();
                changed = true;
                break;
            }
    if (!changed)
        return;
    if (force)
        lastChangeCount = m->getChangeCount();

    const int params = paramCount();
    width = boxWidth();
    dc.SetFont(canvasFont());
    dc.SetTextForeground(m->isBypassed() ? wxColour(136, 136, 136) : *wxBLACK);
    drawBox(dc, x, y, x + width, y + 22, colour(selected ? kSelectedTitleColour : kTitleColour));
    const CanvasPictures& pics = pictures();
    if (m->canBypass())
    {
        dc.DrawText(wxString::FromUTF8(m->getName()), x + 16, y + 4);
        const wxBitmap& button = m->isBypassed() ? pics.bypassOn : pics.bypassOff;
        if (button.IsOk())
            dc.DrawBitmap(button, x + 4, y + 7, true);
    }
    else
        dc.DrawText(wxString::FromUTF8(m->getName()), x + 6, y + 4);
    if (dynamic_cast<CompoundModule*>(m))
    {
        const wxBitmap& icon = selected ? pics.menuSel : pics.menu;
        if (icon.IsOk())
            dc.DrawBitmap(icon, x + width - 20, y + 5, true);
    }
    dc.SetTextForeground(*wxBLACK);
    int b = y + 21;
    if (params > 0)
    {
        drawBox(dc, x, b, x + width, b + 13 * params + 8, colour(kRowColour));
        for (auto& p : paramViews)
            p->draw(dc);
        b += 13 * params + 8 - 1;
    }
    const int rows =
        int(std::max(monoInViews.size() + stereoInViews.size(), monoOutViews.size() + stereoOutViews.size()));
    height = b - y;
    if (rows > 0)
    {
        drawBox(dc, x, b, x + width, b + 13 * rows + 8, colour(kRowColour));
        height = b + 13 * rows + 8 - y;
        for (APinView* p : pinViews())
            p->draw(dc);
    }
}

bool ModuleView::hasChanges() const
{
    const ADspModule* m = getModule();
    if (!m)
        return false;
    if (m->getChangeCount() != lastChangeCount)
        return true;
    for (const auto& p : paramViews)
        if (const ADspParam* param = p->param.load(); param && param->getChangeCount() != p->lastChangeCount)
            return true;
    for (const APinView* p : pinViews())
        if (p->pin->getChangeCount() != p->lastChangeCount)
            return true;
    return false;
}

void ModuleView::drawWires(wxDC& dc, bool force)
{
    if (!force && !wiresDirty)
        return;
    wiresDirty = false;
    if (!getModule() || !canvas)
        return;
    const auto& views = canvas->GetViews();
    auto visible = [](const ModuleView& v)
    {
        const ADspModule* m = v.getModule();
        return m && m->isVisible();
    };
    for (auto& out : monoOutViews)
    {
        const canvas::Point s{out->getAnchorX(), out->getAnchorY()};
        for (InputPinM* target : static_cast<OutputPinM*>(out->pin)->getConnections())
        {
            const APinView* in = nullptr;
            const ParamView* param = nullptr;
            const ModuleView* owner = nullptr;
            for (const auto& v : views)
            {
                if (!visible(*v))
                    continue;
                for (auto& p : v->monoInViews)
                    if (p->pin == target)
                    {
                        in = p.get();
                        owner = v.get();
                        break;
                    }
                if (in)
                    break;
            }
            if (!in)
                for (const auto& v : views)
                {
                    for (auto& p : v->paramViews)
                        if (static_cast<InputPinM*>(p->param.load()) == target && target)
                        {
                            param = p.get();
                            owner = v.get();
                            break;
                        }
                    if (param)
                        break;
                }
            if (!owner)
                continue;
            const canvas::Point t = in ? canvas::Point{in->getAnchorX(), in->getAnchorY()}
                                       : canvas::Point{param->x + 2, param->y + 2};
            drawWire(dc, t, t.y - owner->y, owner->y + owner->height - t.y, s, s.y - y, y + height - s.y,
                     colour(in ? kMonoColour : kParamColour));
        }
    }
    for (auto& out : stereoOutViews)
    {
        const canvas::Point s{out->getAnchorX(), out->getAnchorY()};
        for (InputPinS* target : static_cast<OutputPinS*>(out->pin)->getConnections())
            for (const auto& v : views)
            {
                if (!visible(*v))
                    continue;
                auto it = std::find_if(v->stereoInViews.begin(), v->stereoInViews.end(),
                                       [&](const auto& p) { return p->pin == target; });
                if (it == v->stereoInViews.end())
                    continue;
                const canvas::Point t{(*it)->getAnchorX(), (*it)->getAnchorY()};
                drawWire(dc, t, t.y - v->y, v->y + v->height - t.y, s, s.y - y, y + height - s.y,
                         colour(kStereoColour));
                break;
            }
    }
}

// ---------------------------------------------------------------------------
// The canvas

const wxBitmap& CDspSW::Render()
{
    RenderChanges();
    return mBuffer;
}

bool CDspSW::HasChanges() const
{
    for (const auto& v : mViews)
    {
        if (v->wiresDirty)
            return true;
        if (const ADspModule* m = v->getModule(); m && m->isVisible() && v->hasChanges())
            return true;
    }
    return false;
}

bool CDspSW::RenderChanges()
{
    if (mBusy || gDeletingModules)
        return false;
    const wxSize virt = GetVirtualSize();
    if (virt.GetWidth() > mBuffer.GetWidth() || virt.GetHeight() > mBuffer.GetHeight())
    {
        mBuffer = wxBitmap(virt.GetWidth() + 50, virt.GetHeight() + 50, 24);
        mNeedsFullRedraw = true;
    }
    const bool full = mNeedsFullRedraw;
    // A drag draws its band or wire over the picture on every pass.
    const bool dragOverlay = mDragMode == kDragBand || mDragMode == kDragWire;
    if (!full && !dragOverlay && !HasChanges())
        return false;
    wxMemoryDC dc(mBuffer);
    if (full)
    {
        dc.SetLogicalFunction(wxCOPY);
        dc.SetBrush(wxBrush(colour(kCanvasBackground)));
        dc.SetPen(wxPen(colour(kCanvasBackground)));
        dc.DrawRectangle(0, 0, mBuffer.GetWidth(), mBuffer.GetHeight());
    }
    for (auto& v : mViews)
        v->drawWires(dc, full);
    for (auto& v : mViews)
        if (const ADspModule* m = v->getModule(); m && m->isVisible())
            v->draw(dc, full);
    if (mDragMode == kDragBand)
    {
        dc.SetPen(wxPen(*wxBLACK, 1));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(wxRect(mBandCorner1, mBandCorner2));
    }
    else if (mDragMode == kDragWire)
    {
        wxPoint start = mMousePoint, end = mMousePoint;
        if (mWireSourceStereoView && mWireSourceStereoView->selected)
            start = wxPoint(mWireSourceStereoView->getAnchorX(), mWireSourceStereoView->getAnchorY());
        else if (mWireSourceMonoView && mWireSourceMonoView->selected)
            start = wxPoint(mWireSourceMonoView->getAnchorX(), mWireSourceMonoView->getAnchorY());
        if (mTargetParamView)
            end = wxPoint(mTargetParamView->x + 2, mTargetParamView->y + 2);
        else if (mTargetMonoInView)
            end = wxPoint(mTargetMonoInView->getAnchorX(), mTargetMonoInView->getAnchorY());
        else if (mTargetStereoInView)
            end = wxPoint(mTargetStereoInView->getAnchorX(), mTargetStereoInView->getAnchorY());
        dc.SetPen(wxPen(*wxBLACK, 2));
        dc.DrawLine(start, end);
    }
    mNeedsFullRedraw = false;
    dc.SelectObject(wxNullBitmap);
    return true;
}

void CDspSW::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (mBusy || gDeletingModules)
        return;
    Render();
    wxMemoryDC source(mBuffer);
    const wxPoint origin = CalcUnscrolledPosition(wxPoint(0, 0));
    const wxSize size = GetClientSize();
    dc.Blit(0, 0, size.GetWidth(), size.GetHeight(), &source, origin.x, origin.y);
}
