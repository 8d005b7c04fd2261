// The canvas paints only what changed: after drags of modules, wires, values
// and the rubber band, painted step by step in the real window, the window
// must show exactly what a paint of the whole window shows. A wire left
// behind, a module not drawn again or a band edge not wiped shows as pixels
// that differ.
#include "CanvasTestSupport.h"

#include "services/Preferences.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

using namespace canvastest;

namespace shelltest
{
bool screenPixels(int x, int y, int width, int height, std::vector<unsigned char>& rgb);
}

namespace
{

class CanvasPaintTest : public CanvasTest
{
  protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        if (IsSkipped())
            return;
        // On screen, as the designer sees it.
        wb->frame()->SetSize(wxRect(0, 0, 1000, 800));
        wb->frame()->Show();
        gRootAlgorithmFrame->Activate();
        settle();
    }
    // Every queued event and paint handled.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
        {
            shelltest::pump();
            wxTheApp->Yield(true);
            canvas()->Update();
        }
    }
    // What the window shows, read back from the X server.
    wxImage onScreen()
    {
        settle();
        const wxSize size = canvas()->GetClientSize();
        const wxPoint at = canvas()->ClientToScreen(wxPoint(0, 0));
        std::vector<unsigned char> rgb;
        if (!shelltest::screenPixels(at.x, at.y, size.GetWidth(), size.GetHeight(), rgb))
            ADD_FAILURE() << "the screen could not be read";
        wxImage image(size);
        if (rgb.size() == size_t(size.GetWidth()) * size_t(size.GetHeight()) * 3)
            std::copy(rgb.begin(), rgb.end(), image.GetData());
        return image;
    }
    // What the window shows now, against what it shows once painted whole.
    void expectAsPaintedWhole(const char* what)
    {
        const wxImage shown = onScreen();
        canvas()->RefreshView(true);
        expectSame(shown, onScreen(), what);
    }
    // What the window shows against the whole canvas drawn afresh (Render
    // draws every module, copies none), at the window's scroll position.
    void expectAsDrawn(const char* what)
    {
        const wxImage shown = onScreen();
        const wxPoint origin = canvas()->CalcUnscrolledPosition(wxPoint(0, 0));
        // Only the window's part of the drawing becomes an image: the whole
        // canvas converted for each look made this case the program's longest.
        const wxImage drawn =
            canvas()->Render().GetSubBitmap(wxRect(origin, shown.GetSize())).ConvertToImage();
        expectSame(shown, drawn, what);
    }
    // Pointer moves with the paint each asks for in between; before the
    // release (which sets the scrolled area and may repaint the window) the
    // window must show what a whole paint shows.
    void stroke(wxPoint from, const std::vector<wxPoint>& through, const char* what, int mods = kNone)
    {
        mouse(wxEVT_LEFT_DOWN, from, mods);
        settle();
        for (const wxPoint& p : through)
        {
            mouse(wxEVT_MOTION, p, mods);
            settle();
        }
        expectAsPaintedWhole(what);
        mouse(wxEVT_LEFT_UP, through.empty() ? from : through.back(), mods);
    }
    // The pixels that differ, with the first of them named.
    static void expectSame(const wxImage& shown, const wxImage& whole, const char* what)
    {
        ASSERT_EQ(shown.GetSize(), whole.GetSize());
        // Both are packed RGB rows: alike byte for byte, no pixel differs.
        const size_t bytes = size_t(shown.GetWidth()) * size_t(shown.GetHeight()) * 3;
        if (std::memcmp(shown.GetData(), whole.GetData(), bytes) == 0)
            return;
        int differing = 0;
        wxPoint first(-1, -1);
        for (int y = 0; y < shown.GetHeight(); ++y)
            for (int x = 0; x < shown.GetWidth(); ++x)
                if (shown.GetRed(x, y) != whole.GetRed(x, y) ||
                    shown.GetGreen(x, y) != whole.GetGreen(x, y) ||
                    shown.GetBlue(x, y) != whole.GetBlue(x, y))
                {
                    if (differing++ == 0)
                        first = wxPoint(x, y);
                }
        EXPECT_EQ(differing, 0) << what << ": first at (" << first.x << ", " << first.y << ")";
    }
};

TEST_F(CanvasPaintTest, StepByStepPaintsShowWhatAWholePaintShows)
{
    ADspModule* in = ofType(moduletype::kStereoAudioIn);
    ADspModule* stereo = add(moduletype::kVolumeSt, 250, 40);
    ADspModule* a = add(moduletype::kVolume, 60, 220);
    ADspModule* b = add(moduletype::kVolume, 260, 240);
    ADspModule* c = add(moduletype::kVolume, 460, 220);
    ADspModule* d = add(moduletype::kVolume, 300, 400);
    in->getStereoOutput(0)->connect(stereo->getStereoInput(0));
    a->getMonoOutput(0)->connect(b->getMonoInput(0));
    b->getMonoOutput(0)->connectParam(c->getParams().front()); // modulation
    c->getMonoOutput(0)->connect(a->getMonoInput(0));          // a backward wire, around both
    d->getMonoOutput(0)->connect(d->getMonoInput(0));          // into itself
    canvas()->SetAlgorithm(effect(), -1, -1);
    ModuleView* vb = viewOf(b);
    ModuleView* vd = viewOf(d);
    // The screen shows the canvas (not a window that never painted).
    const wxImage first = onScreen();
    EXPECT_TRUE(pixelIs(first, 700, 150, kCanvasBackground));
    EXPECT_TRUE(pixelIs(first, vd->x + 60, vd->y + 12, kTitleColour));

    for (int curvy : {1, 0})
    {
        SCOPED_TRACE(curvy ? "curved wires" : "straight wires");
        gAlgoCurvyPref = curvy; // as the preferences dialog sets it
        canvas()->RefreshView(true);
        expectAsPaintedWhole("at rest");

        // A module dragged across wires and over another module, and back.
        const wxPoint grab = title(*vb);
        stroke(grab,
               {grab + wxPoint(30, 10), grab + wxPoint(150, -40), grab + wxPoint(220, -10),
                grab + wxPoint(40, 160), grab + wxPoint(-20, 5)},
               "a module drag");
        expectAsPaintedWhole("after a module drag");

        // A wire drawn from an output over inputs and a parameter, dropped on nothing.
        const APinView& out = *vd->monoOutViews.front();
        const wxPoint from(out.x + out.width / 2, out.y + 4);
        stroke(from,
               {centre(*viewOf(a)->monoInViews.front()), centre(*viewOf(c)->paramViews.front()),
                from + wxPoint(-250, -300), wxPoint(700, 40), wxPoint(780, 600)},
               "a wire drag");
        expectAsPaintedWhole("after a wire drag");

        // A rubber band opened over modules and closed again.
        stroke(wxPoint(20, 180), {wxPoint(400, 330), wxPoint(700, 650), wxPoint(120, 200)}, "a band");
        expectAsPaintedWhole("after a band");

        // A value dragged (its text changes width), and a move by the keys.
        const wxPoint row = centre(*viewOf(c)->paramViews.front());
        stroke(row, {row - wxPoint(0, 40), row - wxPoint(0, 90), row + wxPoint(0, 60)}, "a value drag");
        click(title(*vd));
        key(WXK_LEFT, kShift);
        key(WXK_UP);
        expectAsPaintedWhole("after a value drag and keys");
    }
    gAlgoCurvyPref = 1;
}

// The window copies a module it painted before when neither the module nor
// what lies under it changed. Every kind of edit must show at the next whole
// paints, on the module itself and on a module drawn over an edited one.
TEST_F(CanvasPaintTest, CopiedModulesShowEveryEdit)
{
    ADspModule* in = ofType(moduletype::kStereoAudioIn);
    ADspModule* stereo = add(moduletype::kVolumeSt, 250, 40);
    ADspModule* a = add(moduletype::kVolume, 60, 220);
    ADspModule* b = add(moduletype::kVolume, 260, 240);
    ADspModule* c = add(moduletype::kVolume, 460, 220);
    ADspModule* below = add(moduletype::kVolume, 120, 420);
    ADspModule* above = add(moduletype::kVolume, 170, 450); // drawn over part of the one below
    add(moduletype::kVolume, 1500, 1300);                   // the window scrolls
    in->getStereoOutput(0)->connect(stereo->getStereoInput(0));
    a->getMonoOutput(0)->connect(b->getMonoInput(0));
    b->getMonoOutput(0)->connectParam(c->getParams().front());
    c->getMonoOutput(0)->connect(a->getMonoInput(0));
    below->getMonoOutput(0)->connect(above->getMonoInput(0));
    canvas()->SetAlgorithm(effect(), -1, -1);
    const int spacing = gAlgoSpacingPref;

    const struct
    {
        const char* what;
        std::function<void()> edit;
    } edits[] = {
        {"at rest", [] {}},
        {"the window scrolled",
         [&]
         {
             canvas()->Scroll(37, 23);
             EXPECT_EQ(canvas()->CalcUnscrolledPosition(wxPoint(0, 0)), wxPoint(37, 23));
         }},
        {"a module renamed", [&] { a->setName("Renamed"); }},
        {"the module under another renamed", [&] { below->setName("Lower"); }},
        {"a value changed", [&] { c->getParams().front()->setValue(0.25f); }},
        {"the value under another changed", [&] { below->getParams().front()->setValue(0.5f); }},
        {"a module bypassed", [&] { b->setBypassed(true); }},
        {"a parameter exported", [&] { effect()->setParamExported(b->getParams().front(), true); }},
        {"a pin exported", [&] { effect()->setPinExported(below->getMonoOutput(0), true); }},
        {"a probe mark", [&] { canvas()->SetProbeMark(viewOf(a)->monoOutViews.front().get(), kMarkScope); }},
        {"a module selected", [&] { click(title(*viewOf(below))); }},
        {"a module moved by the keys", [&] { key(WXK_RIGHT, kShift); }},
        {"straight wires", [] { gAlgoCurvyPref = 0; }},
        {"wider spacing", [&] { gAlgoSpacingPref = spacing + 15; }},
        {"a module disconnected", [&] { below->getMonoOutput(0)->disconnectAll(); }},
        // Structural edits build the views again; the pictures outlive them.
        {"the views built again", [&] { canvas()->SetAlgorithm(effect(), -1, -1); }},
        {"the module under another deleted",
         [&]
         {
             effect()->deleteModule(below);
             canvas()->SetAlgorithm(effect(), -1, -1);
         }},
        {"a module added where it was", [&] { add(moduletype::kVolume, 120, 420); }},
    };
    for (const auto& step : edits)
    {
        step.edit();
        // The first paint after an edit draws what changed, the second keeps
        // its pictures, the third copies them.
        for (int paint = 0; paint < 3; ++paint)
        {
            canvas()->RefreshView(true);
            expectAsDrawn(step.what);
        }
    }
    gAlgoCurvyPref = 1;
    gAlgoSpacingPref = spacing;
}

// An idle canvas looks at its views only when one heard of a change, and
// finds its wires again only when a view changed: every edit made in the
// engine alone (no rebuild, no repaint asked, a wire that tells no view)
// must still show within a second of the main timer's ticks.
TEST_F(CanvasPaintTest, TheMainTimerShowsEveryEditMadeInTheEngine)
{
    ADspModule* a = add(moduletype::kVolume, 60, 220);
    ADspModule* b = add(moduletype::kVolume, 300, 240);
    ADspModule* c = add(moduletype::kVolume, 520, 220);
    ADspModule* hidden = nullptr;
    for (const auto& m : effect()->getChildren())
        if (!m->isVisible())
            hidden = m.get();
    canvas()->SetAlgorithm(effect(), -1, -1);
    wb->ticks(2);
    expectAsPaintedWhole("at rest");

    const struct
    {
        const char* what;
        std::function<void()> edit;
    } edits[] = {
        {"a wire made", [&] { a->getMonoOutput(0)->connect(b->getMonoInput(0)); }},
        {"a wire to a parameter", [&] { b->getMonoOutput(0)->connectParam(c->getParams().front()); }},
        {"a second wire from one output", [&] { a->getMonoOutput(0)->connect(c->getMonoInput(0)); }},
        {"an input taken by another output", [&] { b->getMonoOutput(0)->connect(c->getMonoInput(0)); }},
        {"a parameter's wire gone", [&] { c->getParams().front()->disconnect(); }},
        {"an input's wire gone", [&] { b->getMonoInput(0)->disconnect(); }},
        {"a wire to a hidden tap and back",
         [&]
         {
             if (hidden && !hidden->getMonoInputs().empty())
                 c->getMonoOutput(0)->connect(hidden->getMonoInputs().front());
         }},
        {"every wire of an output gone", [&] { a->getMonoOutput(0)->disconnectAll(); }},
        {"a value changed", [&] { a->getParams().front()->setValue(0.3f); }},
    };
    for (const auto& step : edits)
    {
        step.edit();
        wb->ticks(20);
        expectAsPaintedWhole(step.what);
    }
}

} // namespace
