/*
 * Gives each canvas test a started workbench with a new effect in its root frame, plus synthetic
 * mouse and key events for that frame's canvas. SetUp skips without a display, starts the
 * workbench, issues ID_NEW and draws the canvas once. TearDown destroys the workbench and then
 * pumps events. The mouse helpers turn canvas coordinates into scrolled window coordinates and
 * hand each event straight to the canvas's event handler. picture redraws the canvas into an
 * image, which pixelIs and anyPixel then check colour by colour.
 */
#include "CanvasTestSupport.h"

#include "services/Preferences.h"
#include "workbench/shell/CommandIds.h"

namespace canvastest
{

void CanvasTest::SetUp()
{
    if (!shelltest::gGuiReady)
        GTEST_SKIP() << "no display";
    wb = std::make_unique<shelltest::Workbench>();
    wb->start();
    // Set before ID_NEW, so the new effect is made with this type.
    wb->script.effectType = 1;
    wb->command(ID_NEW);
    ASSERT_NE(canvas(), nullptr);
    gSnapToGrid = 0;
    canvas()->Render();
}

void CanvasTest::TearDown()
{
    // The workbench is destroyed first, and the pump then runs what its destruction queued, before
    // the next test starts.
    wb.reset();
    shelltest::pump();
}

ADspModule* CanvasTest::add(int typeId, int x, int y)
{
    ADspModule* m = gRootAlgorithmFrame->AddModule(typeId, x, y);
    canvas()->Render();
    return m;
}

ADspModule* CanvasTest::ofType(int typeId) const
{
    for (const auto& m : effect()->getChildren())
        if (m->getTypeId() == typeId)
            return m.get();
    return nullptr;
}

void CanvasTest::mouse(wxEventType type, wxPoint at, int mods, CDspSW* target)
{
    CDspSW* c = target ? target : canvas();
    wxMouseEvent e(type);
    // Scrolled canvases get window coordinates: scrolled down 100 pixels, canvas point (10, 150)
    // is sent as (10, 50).
    const wxPoint p = c->CalcScrolledPosition(at);
    e.SetPosition(p);
    e.SetShiftDown((mods & kShift) != 0);
    e.SetAltDown((mods & kAlt) != 0);
    // The left button reads as held for every event but the release, so motion between down and up
    // counts as a drag.
    e.SetLeftDown(type != wxEVT_LEFT_UP);
    e.SetEventObject(c);
    c->GetEventHandler()->ProcessEvent(e);
}

void CanvasTest::click(wxPoint at, int mods)
{
    mouse(wxEVT_LEFT_DOWN, at, mods);
    mouse(wxEVT_LEFT_UP, at, mods);
}

void CanvasTest::drag(wxPoint from, wxPoint to, int mods)
{
    mouse(wxEVT_LEFT_DOWN, from, mods);
    // One motion at the integer midpoint: (10, 20) to (51, 60) passes through (30, 40).
    mouse(wxEVT_MOTION, wxPoint((from.x + to.x) / 2, (from.y + to.y) / 2), mods);
    mouse(wxEVT_MOTION, to, mods);
    mouse(wxEVT_LEFT_UP, to, mods);
}

void CanvasTest::doubleClick(wxPoint at)
{
    mouse(wxEVT_LEFT_DOWN, at);
    mouse(wxEVT_LEFT_UP, at);
    mouse(wxEVT_LEFT_DCLICK, at);
    mouse(wxEVT_LEFT_UP, at);
}

void CanvasTest::key(int code, int mods)
{
    wxKeyEvent e(wxEVT_KEY_DOWN);
    // Only kShift is carried over; kAlt in mods has no effect on keys.
    e.m_keyCode = code;
    e.SetShiftDown((mods & kShift) != 0);
    e.SetEventObject(canvas());
    canvas()->GetEventHandler()->ProcessEvent(e);
}

wxImage CanvasTest::picture()
{
    // Refreshes first, so the render shows the current state.
    canvas()->RefreshView(true);
    return canvas()->Render().ConvertToImage();
}

bool pixelIs(const wxImage& img, int x, int y, CanvasColour c)
{
    return img.GetRed(x, y) == c.r && img.GetGreen(x, y) == c.g && img.GetBlue(x, y) == c.b;
}

bool anyPixel(const wxImage& img, const wxRect& r, CanvasColour c)
{
    // The rectangle is clipped to the image: x = -5, width 10 checks columns 0 to 4. A rectangle
    // wholly outside the image gives false.
    for (int y = std::max(0, r.y); y < std::min(img.GetHeight(), r.y + r.height); ++y)
        for (int x = std::max(0, r.x); x < std::min(img.GetWidth(), r.x + r.width); ++x)
            if (pixelIs(img, x, y, c))
                return true;
    return false;
}

} // namespace canvastest
