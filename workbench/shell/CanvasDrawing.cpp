// How the canvas paints: an area at a time, background, then the wires,
// then the module boxes on top, each only where it reaches into the area;
// how the window copies a module it painted before instead of drawing it
// again, while neither the module nor what lies under it changed; and how it
// finds the areas whose picture changed (the module views whose counters
// changed or that moved, the wires whose route changed, the rubber band or
// wire being drawn).
#include "engine/CompoundModule.h"
#include "modules/basic/UserControls.h"
#include "panel/PanelFlags.h"
#include "services/FittedText.h"
#include "services/Installation.h"
#include "services/Preferences.h"
#include "services/VisibleText.h"
#include "workbench/shell/DspCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <tuple>
#include <unordered_map>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/graphics.h>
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

namespace
{

// The extent of a text in the canvas font, measured once: every rebuild of
// the views measures the same names and values again. A value dragged
// through its range leaves many texts behind, so the memory is bounded.
wxSize canvasTextExtent(const std::string& text)
{
    static std::unordered_map<std::string, wxSize> known;
    if (const auto it = known.find(text); it != known.end())
        return it->second;
    if (known.size() >= 4096)
        known.clear();
    wxMemoryDC dc;
    dc.SetFont(canvasFont());
    // Measured as it is drawn: a shown text passes visibleUtf8 as it is, and
    // a byte that is not UTF-8 still in it (the toolkit would take the text
    // for none at all) is measured written out.
    const wxSize extent = dc.GetTextExtent(wxString::FromUTF8(visibleUtf8(text)));
    known.emplace(text, extent);
    return extent;
}

} // namespace

int canvasTextWidth(const std::string& text)
{
    return canvasTextExtent(text).GetWidth();
}

int canvasNameWidth(const std::string& name)
{
    return canvasTextWidth(visibleName(name));
}

std::string canvasValueText(ADspParam& p)
{
    return p.isModulated() ? "[" + p.getDisplayText() + "]" : p.formatValue();
}

std::string canvasFittedText(const std::string& text, int room)
{
    return fittedText(visibleName(text), room, canvasTextWidth);
}

namespace
{

// A label in the DC's font and text colour. Straight to the DC's graphics
// context where it has one: the DC's own DrawText lays the text out a second
// time to measure it for a bounding box the canvas never asks for.
void drawText(wxDC& dc, const wxString& text, int x, int y)
{
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    if (gc && !text.empty() && text.find('\n') == wxString::npos &&
        gc->GetCompositionMode() == wxCOMPOSITION_OVER && dc.GetBackgroundMode() == wxBRUSHSTYLE_TRANSPARENT)
        gc->DrawText(text, x, y);
    else
        dc.DrawText(text, x, y);
}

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
        // Clipped to each quarter within the area being painted.
        wxRect area;
        const bool clipped = dc.GetClippingBox(area);
        for (const wxRect& quarter : {wxRect(cx, cy, 50, 50), wxRect(cx - 50, cy - 50, 50, 50)})
        {
            dc.SetClippingRegion(quarter);
            dc.DrawCircle(cx, cy, r + 3);
            dc.DestroyClippingRegion();
            if (clipped)
                dc.SetClippingRegion(area);
        }
    }
    else
        drawConnector(dc, x, y, r, colour(view.stereo ? kStereoColour : kMonoColour), view.stereo);
}

// How far past its points a wire's pen reaches: half its width and the
// edge's smoothing (a curve stays inside its points' hull).
constexpr int kWireReach = 4;
// How far past the box a module's paint reaches on the left (input and
// parameter connectors, probe marks), the right (output marks), top and bottom
// (the box's second outline, smoothing).
constexpr int kReachLeft = 12, kReachRight = 13, kReachTop = 3, kReachBottom = 4;

// Along the line that the geometry gives (canvas::wirePath), which is what
// tells where a wire passes.
void drawWire(wxDC& dc, const CanvasWire& wire)
{
    dc.SetPen(wxPen(colour(wire.colour), 2, wxPENSTYLE_SOLID));
    dc.SetLogicalFunction(wxCOPY);
    if (wxGraphicsContext* gc = dc.GetGraphicsContext())
    {
        std::vector<wxPoint2DDouble> points;
        points.reserve(wire.path.size());
        for (const canvas::PointF& p : wire.path)
            points.emplace_back(p.x, p.y);
        gc->SetPen(dc.GetPen());
        gc->StrokeLines(points.size(), points.data());
        return;
    }
    std::vector<wxPoint> points;
    points.reserve(wire.path.size());
    for (const canvas::PointF& p : wire.path)
        points.emplace_back(int(std::lround(p.x)), int(std::lround(p.y)));
    dc.DrawLines(int(points.size()), points.data());
}

canvas::Rect unite(const canvas::Rect& a, const canvas::Rect& b)
{
    if (a.width <= 0 || a.height <= 0)
        return b;
    if (b.width <= 0 || b.height <= 0)
        return a;
    const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width),
              bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

bool overlaps(const canvas::Rect& a, const canvas::Rect& b)
{
    return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 && a.x < b.x + b.width &&
           b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool contains(const canvas::Rect& outer, const canvas::Rect& inner)
{
    return outer.x <= inner.x && outer.y <= inner.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

bool sameRect(const canvas::Rect& a, const canvas::Rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

canvas::Rect routeBounds(const std::vector<canvas::Point>& route, int reach)
{
    canvas::Rect r;
    for (const canvas::Point& p : route)
        r = unite(r, {p.x - reach, p.y - reach, 2 * reach + 1, 2 * reach + 1});
    return r;
}

// Strict weak order of painted wires, to find the ones that differ.
bool wireBefore(const CanvasWire* a, const CanvasWire* b)
{
    auto key = [](const CanvasWire& w) { return std::tie(w.colour.r, w.colour.g, w.colour.b, w.curvy); };
    if (key(*a) != key(*b))
        return key(*a) < key(*b);
    return std::lexicographical_compare(a->route.begin(), a->route.end(), b->route.begin(), b->route.end(),
                                        [](const canvas::Point& p, const canvas::Point& q)
                                        { return std::tie(p.x, p.y) < std::tie(q.x, q.y); });
}

// Keys of what a picture was painted from, built by appending.
void put(std::string& key, int v)
{
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void put(std::string& key, const std::string& text)
{
    put(key, int(text.size()));
    key += text;
}

void put(std::string& key, const canvas::Rect& r)
{
    for (int v : {r.x, r.y, r.width, r.height})
        put(key, v);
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
    // The row spans the box but for its outlines (107 in a box of 110);
    // the row starts 4 left of the box.
    const int rowWidth = owner->width - 3;
    const int box = x + 4;
    dc.SetBrush(wxBrush(c));
    dc.SetPen(wxPen(c));
    dc.DrawRectangle(x + 6, y - 4, rowWidth, 13);
    drawConnector(dc, x, y, 5, colour(kParamColour), false);
    const ModuleView::ParamRowText text = owner->paramRowText(*p);
    drawText(dc, wxString::FromUTF8(text.name), box + text.nameLeft, y - 4);
    drawText(dc, wxString::FromUTF8(text.value), box + text.valueLeft, y - 4);
    if (current)
    {
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(x + 6, y - 4, rowWidth, 13);
    }
}

void AInputPinView::draw(wxDC& dc)
{
    const wxString label = wxString::FromUTF8(owner->pinText(*this));
    const int tw = width - 15; // the label's width, measured with the module (ModuleView::measure)
    const wxColour c = rowColour(selected, owner->effect && owner->effect->isPinExported(pin), false);
    dc.SetBrush(wxBrush(c));
    dc.SetPen(wxPen(c));
    dc.DrawRectangle(x + 4, y - 4, tw + 15, 12);
    drawPinMarker(dc, x, y, 5, *this);
    drawText(dc, label, x + 15, y - 4);
}

void AOutputPinView::draw(wxDC& dc)
{
    const wxString label = wxString::FromUTF8(owner->pinText(*this));
    const int tw = width - 15;
    x = owner->x + owner->width - tw - 8; // right-aligned
    const wxColour c = rowColour(selected, owner->effect && owner->effect->isPinExported(pin), false);
    dc.SetBrush(wxBrush(c));
    dc.SetPen(wxPen(c));
    dc.DrawRectangle(x - 4, y - 4, tw, 12);
    drawText(dc, label, x - 4, y - 4);
    drawPinMarker(dc, x + tw + 5, y, 5, *this);
}

// ---------------------------------------------------------------------------
// Module boxes

bool ModuleView::takeChanges()
{
    ADspModule* m = getModule();
    if (!m)
        return false;
    bool changed = false;
    if (m->getChangeCount() != lastChangeCount)
    {
        lastChangeCount = m->getChangeCount();
        changed = true;
    }
    for (auto& p : paramViews)
        if (ADspParam* param = p->param.load(); param && param->getChangeCount() != p->lastChangeCount)
        {
            p->lastChangeCount = param->getChangeCount();
            changed = true;
        }
    forEachPinView(
        [&](APinView* p)
        {
            if (p->pin->getChangeCount() != p->lastChangeCount)
            {
                p->lastChangeCount = p->pin->getChangeCount();
                changed = true;
            }
        });
    return changed;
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
    bool changed = false;
    forEachPinView([&](const APinView* p)
                   { changed = changed || p->pin->getChangeCount() != p->lastChangeCount; });
    return changed;
}

void ModuleView::measure()
{
    ADspModule* m = getModule();
    if (!m)
        return;
    const int params = paramCount();
    measureBox();
    width = boxWidth();
    for (auto& p : paramViews) // a row is hit across the whole box
        p->width = width + canvas::kParamRowWidth - canvas::moduleWidth(1);
    height = canvas::moduleHeight(params, int(monoInViews.size() + stereoInViews.size()),
                                  int(monoOutViews.size() + stereoOutViews.size()));
    canvas::Rect area{x - kReachLeft, y - kReachTop, width + kReachLeft + kReachRight,
                      height + kReachTop + kReachBottom};
    auto cover = [&](int rx, int ry, int rw, int rh) {
        area = unite(area, {rx - 1, ry - 1, rw + 2, rh + 2});
    };
    auto text = [](const std::string& s) { return canvasTextExtent(s); };
    auto picture = [&](const wxBitmap& b, int bx, int by)
    {
        if (b.IsOk())
            cover(bx, by, b.GetWidth(), b.GetHeight());
    };
    const CanvasPictures& pics = pictures();
    const wxSize title = text(titleText());
    const canvas::Point titleAt = canvas::titleOrigin(x, y, m->canBypass());
    cover(titleAt.x, titleAt.y, title.GetWidth(), title.GetHeight());
    const canvas::Rect button = canvas::bypassButton(x, y);
    picture(m->isBypassed() ? pics.bypassOn : pics.bypassOff, button.x, button.y);
    picture(selected ? pics.menuSel : pics.menu, x + width - 20, y + 5);
    for (auto& p : paramViews)
        if (ADspParam* param = p->param.load())
        {
            const ParamRowText row = paramRowText(*param);
            const wxSize name = text(row.name), value = text(row.value);
            cover(x + row.nameLeft, p->y - 4, name.GetWidth(), name.GetHeight());
            cover(x + row.valueLeft, p->y - 4, value.GetWidth(), value.GetHeight());
        }
    for (APinView* p : pinViews())
    {
        const wxSize label = text(pinText(*p));
        const int tw = label.GetWidth();
        p->width = tw + 15;
        if (p->output) // right-aligned: the label and its row end at the marker
            cover(x + width - tw - 12, p->y - 4, tw, std::max(12, label.GetHeight()));
        else
            cover(p->x + 4, p->y - 4, tw + 15, std::max(12, label.GetHeight()));
    }
    alignOutputs();
    reach = {area.x - x, area.y - y, area.width, area.height};
    measuredLabels = labels();
    measured = true;
}

void ModuleView::alignOutputs()
{
    for (auto* list : {&monoOutViews, &stereoOutViews})
        for (auto& p : *list)
            p->x = x + width - (p->width - 15) - 8;
}

canvas::Rect ModuleView::paintArea() const
{
    if (!measured)
        return {};
    return {x + reach.x, y + reach.y, reach.width, reach.height};
}

void ModuleView::draw(wxDC& dc)
{
    ADspModule* m = getModule();
    if (!m)
        return;
    const int params = paramCount();
    width = boxWidth();
    dc.SetFont(canvasFont());
    dc.SetTextForeground(m->isBypassed() ? wxColour(136, 136, 136) : *wxBLACK);
    const canvas::Band title = canvas::titleBand(y);
    drawBox(dc, x, title.top, x + width, title.bottom,
            colour(selected ? kSelectedTitleColour : kTitleColour));
    const CanvasPictures& pics = pictures();
    const canvas::Point titleAt = canvas::titleOrigin(x, y, m->canBypass());
    drawText(dc, wxString::FromUTF8(titleText()), titleAt.x, titleAt.y);
    if (m->canBypass())
    {
        const wxBitmap& button = m->isBypassed() ? pics.bypassOn : pics.bypassOff;
        const canvas::Rect at = canvas::bypassButton(x, y);
        if (button.IsOk())
            dc.DrawBitmap(button, at.x, at.y, true);
    }
    if (dynamic_cast<CompoundModule*>(m))
    {
        const wxBitmap& icon = selected ? pics.menuSel : pics.menu;
        if (icon.IsOk())
            dc.DrawBitmap(icon, x + width - 20, y + 5, true);
    }
    dc.SetTextForeground(*wxBLACK);
    if (params > 0)
    {
        const canvas::Band band = canvas::paramBand(y, params);
        drawBox(dc, x, band.top, x + width, band.bottom, colour(kRowColour));
        for (auto& p : paramViews)
            p->draw(dc);
    }
    const int inputs = int(monoInViews.size() + stereoInViews.size());
    const int outputs = int(monoOutViews.size() + stereoOutViews.size());
    height = canvas::moduleHeight(params, inputs, outputs);
    if (const int rows = std::max(inputs, outputs); rows > 0)
    {
        const canvas::Band band = canvas::pinBand(y, params, rows);
        drawBox(dc, x, band.top, x + width, band.bottom, colour(kRowColour));
        for (APinView* p : pinViews())
            p->draw(dc);
    }
}

std::string ModuleView::labels() const
{
    std::string key;
    ADspModule* m = getModule();
    if (!m)
        return key;
    put(key, m->getName());
    for (const auto& p : paramViews)
        if (ADspParam* param = p->param.load(std::memory_order_acquire))
        {
            put(key, param->getName());
            put(key, canvasValueText(*param));
        }
    for (const APinView* p : pinViews())
        put(key, p->pin->getName());
    return key;
}

std::string ModuleView::look() const
{
    std::string key = labels();
    const ADspModule* m = getModule();
    if (!m)
        return key;
    for (int v : {x, y, boxWidth(), int(selected), int(m->isBypassed()), int(m->canBypass()),
                  int(dynamic_cast<const CompoundModule*>(m) != nullptr),
                  int(dynamic_cast<const UserControl*>(m) != nullptr), paramCount(), int(monoInViews.size()),
                  int(stereoInViews.size()), int(monoOutViews.size()), int(stereoOutViews.size())})
        put(key, v);
    for (const auto& p : paramViews)
    {
        ADspParam* param = p->param.load(std::memory_order_acquire);
        put(key, int(param != nullptr));
        if (param)
            for (int v : {p->x, p->y, int(p->selected), int(p->current),
                          int(p->effect && p->effect->isParamExported(param))})
                put(key, v);
    }
    for (const APinView* p : pinViews())
    {
        // An output row's x follows from the box's and the row's widths.
        for (int v : {p->output ? 0 : p->x, p->y, p->width, int(p->selected), p->marks, int(p->stereo),
                      int(effect && effect->isPinExported(p->pin))})
            put(key, v);
    }
    return key;
}

// ---------------------------------------------------------------------------
// The canvas

std::vector<CanvasWire> CDspSW::collectWires() const
{
    // Where each input and parameter is shown: the first view in view order
    // (inputs only of shown modules).
    struct Place
    {
        const AGraphicObj* row;
        const ModuleView* owner;
    };
    std::unordered_map<const void*, Place> monoIns, stereoIns, params;
    for (const auto& v : mViews)
    {
        const ADspModule* m = v->getModule();
        if (m && m->isVisible())
        {
            for (auto& p : v->monoInViews)
                monoIns.try_emplace(p->pin, Place{p.get(), v.get()});
            for (auto& p : v->stereoInViews)
                stereoIns.try_emplace(p->pin, Place{p.get(), v.get()});
        }
        for (auto& p : v->paramViews)
            if (ADspParam* param = p->param.load())
                params.try_emplace(static_cast<InputPinM*>(param), Place{p.get(), v.get()});
    }
    std::vector<CanvasWire> wires;
    auto add = [&](const ModuleView& source, canvas::Point s, const ModuleView& owner, canvas::Point t,
                   CanvasColour c)
    {
        CanvasWire w{canvas::wireRoute(t, t.y - owner.y, owner.y + owner.height - t.y, s, s.y - source.y,
                                       source.y + source.height - s.y, gAlgoSpacingPref),
                     c,
                     gAlgoCurvyPref != 0,
                     {},
                     {}};
        w.bounds = routeBounds(w.route, kWireReach);
        w.path = canvas::wirePath(w.route, w.curvy);
        wires.push_back(std::move(w));
    };
    for (const auto& v : mViews)
    {
        if (!v->getModule())
            continue;
        for (auto& out : v->monoOutViews)
        {
            const canvas::Point s{out->getAnchorX(), out->getAnchorY()};
            for (InputPinM* target : static_cast<OutputPinM*>(out->pin)->getConnections())
            {
                if (auto in = monoIns.find(target); in != monoIns.end())
                {
                    const auto* row = static_cast<const APinView*>(in->second.row);
                    add(*v, s, *in->second.owner, {row->getAnchorX(), row->getAnchorY()}, kMonoColour);
                }
                else if (auto param = params.find(target); param != params.end())
                    add(*v, s, *param->second.owner, {param->second.row->x + 2, param->second.row->y + 2},
                        kParamColour);
            }
        }
        for (auto& out : v->stereoOutViews)
        {
            const canvas::Point s{out->getAnchorX(), out->getAnchorY()};
            for (InputPinS* target : static_cast<OutputPinS*>(out->pin)->getConnections())
                if (auto in = stereoIns.find(target); in != stereoIns.end())
                {
                    const auto* row = static_cast<const APinView*>(in->second.row);
                    add(*v, s, *in->second.owner, {row->getAnchorX(), row->getAnchorY()}, kStereoColour);
                }
        }
    }
    return wires;
}

std::pair<wxPoint, wxPoint> CDspSW::DrawnWireEnds() const
{
    // From the chosen output (or the pointer) to the target under the
    // pointer (or the pointer itself).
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
    return {start, end};
}

std::vector<canvas::Rect> CDspSW::overlayAreas() const
{
    std::vector<canvas::Rect> areas;
    if (mDragMode == kDragBand)
    {
        // The band's four edges.
        const wxRect band(mBandCorner1, mBandCorner2);
        const int l = band.GetLeft() - 2, t = band.GetTop() - 2, w = band.GetWidth() + 4,
                  h = band.GetHeight() + 4;
        areas = {{l, t, w, 5}, {l, t + h - 5, w, 5}, {l, t, 5, h}, {l + w - 5, t, 5, h}};
    }
    else if (mDragMode == kDragWire)
    {
        const auto [start, end] = DrawnWireEnds();
        // A long slanted line covers little of its bounding box: pieces of it.
        const int dx = end.x - start.x, dy = end.y - start.y;
        const int pieces = std::max(1, std::max(std::abs(dx), std::abs(dy)) / 32);
        for (int i = 0; i < pieces; ++i)
        {
            const canvas::Point a{start.x + dx * i / pieces, start.y + dy * i / pieces};
            const canvas::Point b{start.x + dx * (i + 1) / pieces, start.y + dy * (i + 1) / pieces};
            areas.push_back(routeBounds({a, b}, kWireReach));
        }
    }
    return areas;
}

void CDspSW::invalidate(const canvas::Rect& area)
{
    if (area.width <= 0 || area.height <= 0)
        return;
    const wxPoint at = CalcScrolledPosition(wxPoint(area.x, area.y));
    const wxRect client(wxPoint(0, 0), GetClientSize());
    const wxRect r = wxRect(at.x, at.y, area.width, area.height).Intersect(client);
    if (!r.IsEmpty())
        RefreshRect(r, false);
}

bool CDspSW::HasChanges() const
{
    if (mNeedsFullRedraw)
        return true;
    for (const auto& v : mViews)
        if (const ADspModule* m = v->getModule(); m && m->isVisible() && (!v->measured || v->hasChanges()))
            return true;
    return false;
}

void CDspSW::SyncPicture()
{
    if (mBusy || gDeletingModules)
        return;
    const bool full = mNeedsFullRedraw;
    mNeedsFullRedraw = false;
    // The wires are found again only when a view changed, moved or went:
    // a wire comes or goes with its pins' counters (the engine marks both
    // ends of a connection), and follows its rows only when their module
    // moved or was laid out anew.
    bool viewsChanged = full;
    std::vector<canvas::Rect> dirty;
    for (auto& v : mViews)
    {
        const ADspModule* m = v->getModule();
        if (!m || !m->isVisible())
        {
            if (v->shown.width > 0 || v->wiresDirty)
            {
                dirty.push_back(v->shown);
                v->shown = {};
                v->wiresDirty = false;
                viewsChanged = true;
            }
            continue;
        }
        const bool changed = v->takeChanges() || !v->measured;
        if (changed)
            v->measure();
        else if (v->wiresDirty)
            v->alignOutputs(); // a move laid the rows out anew
        viewsChanged = viewsChanged || changed || v->wiresDirty;
        v->wiresDirty = false;
        const canvas::Rect now = v->paintArea();
        if (changed || !sameRect(now, v->shown))
        {
            dirty.push_back(v->shown);
            dirty.push_back(now);
            v->shown = now;
            viewsChanged = true;
        }
    }

    if (viewsChanged)
    {
        std::vector<CanvasWire> wires = collectWires();
        std::vector<const CanvasWire*> before, after;
        for (const CanvasWire& w : mWires)
            before.push_back(&w);
        for (const CanvasWire& w : wires)
            after.push_back(&w);
        std::sort(before.begin(), before.end(), wireBefore);
        std::sort(after.begin(), after.end(), wireBefore);
        std::vector<const CanvasWire*> changedWires;
        std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(),
                                      std::back_inserter(changedWires), wireBefore);
        for (const CanvasWire* w : changedWires)
            dirty.push_back(w->bounds);
        mWires = std::move(wires);
    }

    std::vector<canvas::Rect> overlay = overlayAreas();
    const bool overlayMoved = overlay.size() != mOverlayAreas.size() ||
                              !std::equal(overlay.begin(), overlay.end(), mOverlayAreas.begin(), sameRect);
    if (overlayMoved)
    {
        dirty.insert(dirty.end(), mOverlayAreas.begin(), mOverlayAreas.end());
        dirty.insert(dirty.end(), overlay.begin(), overlay.end());
    }
    if (full)
        Refresh(false);
    else
        for (const canvas::Rect& r : dirty)
            invalidate(r);
    mOverlayAreas = std::move(overlay);
}

void CDspSW::PaintArea(wxDC& dc, const canvas::Rect& area)
{
    paint(dc, area, false);
}

void CDspSW::paint(wxDC& dc, const canvas::Rect& area, bool keptPictures)
{
    if (area.width <= 0 || area.height <= 0)
        return;
    const wxRect clip(area.x, area.y, area.width, area.height);
    dc.SetClippingRegion(clip);
    dc.SetLogicalFunction(wxCOPY);
    dc.SetBrush(wxBrush(colour(kCanvasBackground)));
    dc.SetPen(wxPen(colour(kCanvasBackground)));
    dc.DrawRectangle(clip);
    for (const CanvasWire& w : mWires)
        if (overlaps(w.bounds, area))
            drawWire(dc, w);
    for (size_t i = 0; i < mViews.size(); ++i)
    {
        ModuleView& v = *mViews[i];
        if (const ADspModule* m = v.getModule(); !m || !m->isVisible() || !overlaps(v.paintArea(), area))
            continue;
        if (!keptPictures)
        {
            v.draw(dc);
            continue;
        }
        // A module whose look and underlay are as at its last paint is copied
        // from the picture of that paint.
        ModulePicture& kept = mPictures[v.getModule()];
        const canvas::Rect at = v.paintArea();
        std::string look = v.look();
        std::string under = underlay(i, at);
        const bool same = sameRect(kept.area, at) && kept.look == look && kept.under == under;
        if (same && kept.image.IsOk())
        {
            dc.DrawBitmap(kept.image, at.x, at.y, false);
            continue;
        }
        v.draw(dc);
        // A look seen for the first time is only remembered: a module that
        // changes at every paint (dragged, its value moving) or is passed by
        // once (a scroll) costs no picture. Seen again, its area as just
        // painted is the picture, when all of it was painted away from the
        // clip's edge (where the smoothing differs from that of a whole
        // paint) and the module was measured for its texts (a module renamed
        // unseen may reach past its measured area).
        if (!same)
            kept = {std::move(look), std::move(under), at, wxNullBitmap};
        else if (contains(area, {at.x - 2, at.y - 2, at.width + 4, at.height + 4}) &&
                 v.labels() == v.measuredLabels)
        {
            const wxRect device(dc.LogicalToDeviceX(at.x), dc.LogicalToDeviceY(at.y), at.width, at.height);
            kept.image = dc.GetAsBitmap(&device);
        }
    }
    if (mDragMode == kDragBand)
    {
        dc.SetPen(wxPen(*wxBLACK, 1));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(wxRect(mBandCorner1, mBandCorner2));
    }
    else if (mDragMode == kDragWire && std::any_of(mOverlayAreas.begin(), mOverlayAreas.end(),
                                                   [&](const canvas::Rect& r) { return overlaps(r, area); }))
    {
        const auto [start, end] = DrawnWireEnds();
        dc.SetPen(wxPen(*wxBLACK, 2));
        dc.DrawLine(start, end);
    }
    dc.DestroyClippingRegion();
}

std::string CDspSW::underlay(size_t index, const canvas::Rect& area) const
{
    std::string key;
    for (const CanvasWire& w : mWires)
        if (overlaps(w.bounds, area))
        {
            for (int v :
                 {int(w.colour.r), int(w.colour.g), int(w.colour.b), int(w.curvy), int(w.route.size())})
                put(key, v);
            for (const canvas::Point& p : w.route)
            {
                put(key, p.x);
                put(key, p.y);
            }
        }
    for (size_t i = 0; i < index; ++i)
    {
        const ModuleView& v = *mViews[i];
        if (const ADspModule* m = v.getModule(); m && m->isVisible() && overlaps(v.paintArea(), area))
        {
            put(key, v.paintArea());
            put(key, v.look());
        }
    }
    return key;
}

const wxBitmap& CDspSW::Render()
{
    if (mBusy || gDeletingModules)
        return mBuffer;
    SyncPicture();
    const wxSize virt = GetVirtualSize();
    if (!mBuffer.IsOk())
    {
        const wxRect screen = wxDisplay(0u).GetGeometry();
        mBuffer = wxBitmap(std::max(1, screen.GetWidth()), std::max(1, screen.GetHeight()), 24);
    }
    if (virt.GetWidth() > mBuffer.GetWidth() || virt.GetHeight() > mBuffer.GetHeight())
        mBuffer = wxBitmap(virt.GetWidth() + 50, virt.GetHeight() + 50, 24);
    wxMemoryDC dc(mBuffer);
    PaintArea(dc, {0, 0, mBuffer.GetWidth(), mBuffer.GetHeight()});
    dc.SelectObject(wxNullBitmap);
    return mBuffer;
}

void CDspSW::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (mBusy || gDeletingModules)
        return;
    // After a rebuild the views are measured and the wires found first (the
    // whole window is being painted anyway).
    if (mNeedsFullRedraw)
        SyncPicture();
    const wxSize size = GetClientSize();
    if (size.GetWidth() <= 0 || size.GetHeight() <= 0)
        return;
    if (!mPaintBuffer.IsOk() || mPaintBuffer.GetWidth() < size.GetWidth() ||
        mPaintBuffer.GetHeight() < size.GetHeight())
        mPaintBuffer = wxBitmap(size.GetWidth(), size.GetHeight(), 24);
    const wxPoint origin = CalcUnscrolledPosition(wxPoint(0, 0));
    wxMemoryDC buffer(mPaintBuffer);
    std::vector<wxRect> areas;
    for (wxRegionIterator it(GetUpdateRegion()); it; ++it)
        areas.push_back(it.GetRect().Intersect(wxRect(wxPoint(0, 0), size)));
    for (const wxRect& r : areas)
    {
        if (r.IsEmpty())
            continue;
        // Painted a little wider than shown: the smoothing at the edge of
        // a clip differs from that of a whole paint, so it stays off screen.
        buffer.SetDeviceOrigin(-origin.x, -origin.y);
        paint(buffer, {r.x + origin.x - 2, r.y + origin.y - 2, r.width + 4, r.height + 4}, true);
        buffer.SetDeviceOrigin(0, 0);
        dc.Blit(r.x, r.y, r.width, r.height, &buffer, r.x, r.y);
    }
    // Pictures are kept for the modules in and around the window (half a
    // window each way), not for the whole of a large effect.
    const canvas::Rect near{origin.x - size.GetWidth() / 2, origin.y - size.GetHeight() / 2,
                            2 * size.GetWidth(), 2 * size.GetHeight()};
    std::erase_if(mPictures, [&](const auto& kept) { return !overlaps(kept.second.area, near); });
}
