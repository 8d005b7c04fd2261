// The canvas's geometry without a window: module sizes and row layout, hit
// tests, wire routes, snapping and value drags, with real modules from the
// factory as the oracle for pin and parameter counts.
#include "workbench/shell/CanvasGeometry.h"
#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "modules/ModuleLibraries.h"
#include "workbench/shell/CanvasViews.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using canvas::Point;

namespace
{

class CanvasGeometry : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { registerAllModules(); }
    CompoundModule fx{kCompoundTypeId, "Geometry", 44100u, nullptr};

    ModuleView& view(int typeId, int x, int y)
    {
        ADspModule* m = fx.addModule(typeId);
        EXPECT_NE(m, nullptr) << typeId;
        m->setPosition(x, y);
        views.push_back(std::make_unique<ModuleView>(nullptr, &fx, m));
        return *views.back();
    }
    std::vector<std::unique_ptr<ModuleView>> views;
};

} // namespace

TEST_F(CanvasGeometry, ModuleSizesFollowTheRowCounts)
{
    struct Case
    {
        int params, inputs, outputs, width, height;
    };
    for (const Case& c : {Case{0, 1, 1, 80, 42}, Case{3, 0, 2, 110, 101}, Case{0, 0, 0, 80, 21},
                          Case{1, 2, 1, 110, 21 + 20 + 34}, Case{2, 0, 0, 110, 21 + 33}})
    {
        SCOPED_TRACE(::testing::Message() << c.params << " " << c.inputs << " " << c.outputs);
        EXPECT_EQ(canvas::moduleWidth(c.params), c.width);
        EXPECT_EQ(canvas::moduleHeight(c.params, c.inputs, c.outputs), c.height);
    }
    EXPECT_EQ(canvas::firstPinRowY(0, 0), 28);
    EXPECT_EQ(canvas::firstPinRowY(0, 3), 74);
}

TEST_F(CanvasGeometry, ParameterRowsShareTheBoxWithoutWideningIt)
{
    // The value column follows the longest name alone.
    EXPECT_EQ(canvas::paramValueColumn(0), 66);
    EXPECT_EQ(canvas::paramValueColumn(50), 66);
    EXPECT_EQ(canvas::paramValueColumn(60), 76);

    struct Case
    {
        const char* what;
        int box, column, valueWidth, nameWidth;
        int valueLeft, valueRoom, nameRoom;
    };
    const Case cases[] = {
        {"a short value at the column", 110, 66, 30, 40, 66, 40, 50},
        {"a value that ends at the edge's gap", 110, 66, 40, 40, 66, 40, 50},
        {"a longer value moves left, the name gives way", 110, 66, 50, 40, 56, 50, 40},
        {"a column after a long name, the value fits", 110, 76, 20, 60, 76, 30, 60},
        {"a column after a long name, the value moves left", 110, 76, 40, 60, 66, 40, 50},
        {"a value as wide as the row: the name keeps a few letters", 110, 66, 95, 40, 46, 60, 30},
        {"a wider value is shortened to the same room", 110, 66, 300, 40, 46, 60, 30},
        {"a short name stays whole", 110, 66, 120, 18, 34, 72, 18},
        {"a row without a name gives the value all of it", 110, 66, 120, 0, 11, 95, 0},
        {"a wider box", 160, 66, 50, 40, 66, 90, 50},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const canvas::ParamRowPlaces at = canvas::paramRowPlaces(c.box, c.column, c.valueWidth, c.nameWidth);
        EXPECT_EQ(at, (canvas::ParamRowPlaces{c.valueLeft, c.valueRoom, c.nameRoom}));
        if (at.nameRoom > 0) // a name that fits its room ends a gap before the value
        {
            EXPECT_EQ(canvas::kParamNameLeft + at.nameRoom + canvas::kParamTextGap, at.valueLeft);
        }
        // The value, whole or shortened, ends inside the box.
        EXPECT_LE(at.valueLeft + at.valueRoom + canvas::kTextRightGap, c.box);
    }

    // The title ends 4 inside the box, or 2 before a nested effect's icon.
    EXPECT_EQ(canvas::titleRoom(110, true, false), 110 - 4 - 16);
    EXPECT_EQ(canvas::titleRoom(80, false, false), 80 - 4 - 6);
    EXPECT_EQ(canvas::titleRoom(80, true, true), 80 - 22 - 16);
}

// A pin row's names share the box's width without widening it: names that
// fit stay whole; otherwise the narrower keeps its width up to half the room
// and the other is shortened to the rest.
TEST_F(CanvasGeometry, PinNamesShareTheirRowWithoutWideningTheBox)
{
    struct Case
    {
        const char* what;
        int box, input, output; // widths, -1: no such pin
        int inputRoom, outputRoom;
    };
    // Between an input's name (11 in) and an output's (12 in from the right),
    // 6 apart: 110 - 29 = 81 to share, 51 in a box of 80.
    const Case cases[] = {
        {"both fit", 110, 10, 19, 10, 19},
        {"both fit exactly", 110, 40, 41, 40, 41},
        {"a long output after a short input", 110, 10, 200, 10, 71},
        {"a long input before a short output", 110, 200, 19, 62, 19},
        {"both long: half each", 110, 200, 200, 40, 41},
        {"the narrower keeps half the room", 80, 24, 33, 24, 27},
        {"a lone output: back to the names' column", 110, -1, 200, 0, 87},
        {"a lone input: up to the edge's gap", 110, 200, -1, 95, 0},
        {"no pins", 110, -1, -1, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const canvas::PinNameRooms rooms = canvas::pinNameRooms(c.box, c.input, c.output);
        EXPECT_EQ(rooms, (canvas::PinNameRooms{c.inputRoom, c.outputRoom}));
        if (c.input >= 0 && c.output >= 0) // apart, and inside the box
        {
            EXPECT_LE(canvas::kPinInputNameLeft + rooms.input + canvas::kPinNameGap + rooms.output +
                          canvas::kPinOutputNameRight,
                      c.box);
        }
    }
}

TEST_F(CanvasGeometry, ViewsLayOutRowsFromTheModule)
{
    // Stereo volume: one parameter, one stereo input, one stereo output.
    ModuleView& v = view(3, 100, 50);
    EXPECT_EQ(v.width, 110);
    EXPECT_EQ(v.height, 21 + 13 + 7 + 13 + 8);
    ASSERT_EQ(v.paramViews.size(), 1u);
    EXPECT_EQ(v.paramViews[0]->x, 96);
    EXPECT_EQ(v.paramViews[0]->y, 78);
    EXPECT_EQ(v.paramViews[0]->width, 120);
    ASSERT_EQ(v.stereoInViews.size(), 1u);
    ASSERT_EQ(v.stereoOutViews.size(), 1u);
    EXPECT_EQ(v.stereoInViews[0]->x, 96);
    EXPECT_EQ(v.stereoInViews[0]->y, 50 + 35 + 13);
    EXPECT_EQ(v.stereoOutViews[0]->x, 100 + 110 - 100 + 5); // starts 100 wide
    EXPECT_EQ(v.stereoOutViews[0]->getAnchorX(), v.stereoOutViews[0]->x + v.stereoOutViews[0]->width);
    EXPECT_EQ(v.stereoInViews[0]->getAnchorX(), 96);
    EXPECT_EQ(v.stereoInViews[0]->getAnchorY(), v.stereoInViews[0]->y + 2);

    // Moving a view moves its rows and stores the place in the module.
    v.setPosition(10, 20);
    EXPECT_EQ(v.getModule()->getX(), 10);
    EXPECT_EQ(v.getModule()->getY(), 20);
    EXPECT_EQ(v.paramViews[0]->y, 48);
    EXPECT_TRUE(v.modified);

    // The analysis taps are moved off the canvas.
    ModuleView& tap = view(160, 100, 100);
    EXPECT_EQ(tap.getModule()->getX(), -400);
    EXPECT_EQ(tap.y, -400);
}

TEST_F(CanvasGeometry, BoxesAndTheBypassButtonSitInTheTitleAndRows)
{
    // The title bar, parameter rows and pin rows chain, each starting on the
    // last line of the one above, the pin rows ending at the module's height;
    // the rows' views lie inside their box.
    struct Case
    {
        int params, rows;
    };
    for (const Case& c : {Case{0, 0}, Case{0, 1}, Case{1, 1}, Case{3, 2}, Case{2, 0}})
    {
        SCOPED_TRACE(::testing::Message() << c.params << " " << c.rows);
        const int y = 50;
        const canvas::Band title = canvas::titleBand(y);
        EXPECT_EQ(title, (canvas::Band{50, 72}));
        int last = title.bottom;
        if (c.params > 0)
        {
            const canvas::Band params = canvas::paramBand(y, c.params);
            EXPECT_EQ(params.top, last - 1);
            EXPECT_LT(params.top, canvas::paramRowOrigin(0, y, 0).y);
            EXPECT_LT(canvas::paramRowOrigin(0, y, c.params - 1).y + canvas::kRowHeight, params.bottom);
            last = params.bottom;
        }
        if (c.rows > 0)
        {
            const canvas::Band pins = canvas::pinBand(y, c.params, c.rows);
            EXPECT_EQ(pins.top, last - 1);
            EXPECT_LT(pins.top, canvas::firstPinRowY(y, c.params));
            EXPECT_LT(canvas::inputRowOrigin(0, y, c.params, c.rows - 1).y + canvas::kPinRowHeight,
                      pins.bottom);
            EXPECT_EQ(pins.bottom - y, canvas::moduleHeight(c.params, c.rows, 0));
        }
    }

    // The bypass button: a 10-pixel square inside the title bar, left of the
    // name, which starts further in when there is a button.
    const canvas::Rect button = canvas::bypassButton(100, 50);
    EXPECT_TRUE(button.contains(104, 57));
    EXPECT_TRUE(button.contains(113, 66));
    EXPECT_FALSE(button.contains(103, 57));
    EXPECT_FALSE(button.contains(114, 66));
    EXPECT_FALSE(button.contains(104, 67));
    EXPECT_LT(button.y + button.height, canvas::titleBand(50).bottom);
    EXPECT_LT(button.x + button.width, canvas::titleOrigin(100, 50, true).x);
    EXPECT_EQ(canvas::titleOrigin(100, 50, true), (Point{116, 54}));
    EXPECT_EQ(canvas::titleOrigin(100, 50, false), (Point{106, 54}));
}

TEST_F(CanvasGeometry, HitTestsIncludeEdgesAndPreferOutputs)
{
    ModuleView& mono = view(2, 200, 200); // mono volume: 1 parameter, mono in and out
    const auto& in = *mono.monoInViews[0];
    const auto& out = *mono.monoOutViews[0];
    const auto& param = *mono.paramViews[0];
    struct Case
    {
        const char* what;
        int x, y;
        const void* expected;
    };
    const Case cases[] = {
        {"input's left edge", in.x, in.y + 5, &in},
        {"output's right edge", out.x + out.width, out.y + out.height, &out},
        // The 100-pixel rows overlap in the middle: the output is tested first.
        {"overlap", out.x + 2, out.y + 3, &out},
        {"parameter's bottom edge", param.x + 50, param.y + param.height, &param},
        {"title bar", mono.x + 50, mono.y + 3, &mono},
        {"module's bottom-right corner", mono.x + mono.width, mono.y + mono.height, &mono},
        {"just outside", mono.x + mono.width + 30, mono.y + mono.height + 1, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const CanvasHit hit = hitTestViews(views, c.x, c.y);
        const void* got = hit.monoOut  ? static_cast<const void*>(hit.monoOut)
                          : hit.monoIn ? static_cast<const void*>(hit.monoIn)
                          : hit.param  ? static_cast<const void*>(hit.param)
                                       : static_cast<const void*>(hit.module);
        EXPECT_EQ(got, c.expected);
    }
    // Overlapping title bars: the first module in the list wins.
    ModuleView& over = view(2, 210, 205);
    EXPECT_EQ(hitTestViews(views, 212, 206).module, &mono);
    EXPECT_EQ(hitTestViews(views, over.x + over.width, over.y + 3).module, &over);
}

TEST_F(CanvasGeometry, WireRoutes)
{
    const int s = 5;
    // Forward: four points a third of the way.
    EXPECT_EQ(canvas::wireRoute({300, 100}, 10, 20, {0, 40}, 5, 5, s),
              (std::vector<Point>{{0, 40}, {100, 40}, {200, 100}, {300, 100}}));
    struct Case
    {
        const char* what;
        Point target, source;
        int aboveT, belowT, aboveS, belowS, spacing;
        int y1, y2;
    };
    const Case cases[] = {
        // The target module lies wholly below the source module.
        {"below", {100, 300}, {200, 100}, 30, 20, 30, 20, s, 100 + s + 20, 300 - s - 30},
        // The source module lies wholly below the target module.
        {"above", {100, 100}, {200, 300}, 30, 20, 30, 20, s, 300 - s - 30, 100 + s + 20},
        // Side by side, target higher: over both.
        {"over",
         {100, 90},
         {200, 100},
         30,
         20,
         40,
         20,
         s,
         std::min(100 - s - 40, 90 - s - 30),
         std::min(100 - s - 40, 90 - s - 30)},
        // Side by side, target lower: under both.
        {"under",
         {100, 110},
         {200, 100},
         30,
         25,
         40,
         20,
         s,
         std::max(100 + s + 20, 110 + s + 25),
         std::max(100 + s + 20, 110 + s + 25)},
        {"spacing 0", {100, 110}, {200, 100}, 30, 25, 40, 20, 0, 135, 135},
        {"same x", {200, 110}, {200, 100}, 30, 25, 40, 20, s, 140, 140},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto route =
            canvas::wireRoute(c.target, c.aboveT, c.belowT, c.source, c.aboveS, c.belowS, c.spacing);
        const int sp = c.spacing;
        EXPECT_EQ(route, (std::vector<Point>{c.source,
                                             {c.source.x + sp, c.source.y},
                                             {c.source.x + sp, c.y1},
                                             {c.target.x - sp, c.y2},
                                             {c.target.x - sp, c.target.y},
                                             c.target}));
    }
}

// The painted line: straight through the route's points, or curved through
// the middles of its legs, in short pieces that stay inside the route's
// bounds, from the source's anchor to the target's.
TEST_F(CanvasGeometry, WirePathsFollowTheirRoutes)
{
    const std::vector<Point> forward = canvas::wireRoute({300, 160}, 10, 20, {0, 40}, 5, 5, 5);
    const std::vector<Point> backward = canvas::wireRoute({0, 100}, 30, 20, {200, 100}, 40, 10, 5);
    for (const auto* route : {&forward, &backward})
    {
        const std::vector<canvas::PointF> straight = canvas::wirePath(*route, false);
        ASSERT_EQ(straight.size(), route->size());
        for (size_t i = 0; i < route->size(); ++i)
        {
            EXPECT_EQ(straight[i].x, (*route)[i].x);
            EXPECT_EQ(straight[i].y, (*route)[i].y);
        }
        const std::vector<canvas::PointF> curved = canvas::wirePath(*route, true);
        ASSERT_GT(curved.size(), route->size());
        EXPECT_EQ(curved.front().x, route->front().x);
        EXPECT_EQ(curved.front().y, route->front().y);
        EXPECT_EQ(curved.back().x, route->back().x);
        EXPECT_EQ(curved.back().y, route->back().y);
        int left = route->front().x, right = left, top = route->front().y, bottom = top;
        for (const Point& p : *route)
        {
            left = std::min(left, p.x), right = std::max(right, p.x);
            top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        }
        for (size_t i = 0; i < curved.size(); ++i)
        {
            EXPECT_GE(curved[i].x, left);
            EXPECT_LE(curved[i].x, right);
            EXPECT_GE(curved[i].y, top);
            EXPECT_LE(curved[i].y, bottom);
            if (i > 1 &&
                i + 1 < curved.size()) // the curved pieces, not the legs' straight first and last halves
            {
                EXPECT_LE(std::hypot(curved[i].x - curved[i - 1].x, curved[i].y - curved[i - 1].y),
                          canvas::kWirePiece + 1e-9);
            }
        }
        // It passes the middle of every inner leg.
        for (size_t i = 1; i + 2 < route->size(); ++i)
        {
            const double mx = ((*route)[i].x + (*route)[i + 1].x) / 2.0,
                         my = ((*route)[i].y + (*route)[i + 1].y) / 2.0;
            EXPECT_TRUE(std::any_of(curved.begin(), curved.end(),
                                    [&](const canvas::PointF& p)
                                    { return std::hypot(p.x - mx, p.y - my) < 1e-9; }))
                << "leg " << i;
        }
    }
    // A forward wire between rows at one height is a straight line.
    for (const canvas::PointF& p :
         canvas::wirePath(canvas::wireRoute({300, 40}, 10, 20, {0, 40}, 5, 5, 5), true))
        EXPECT_NEAR(p.y, 40.0, 1e-9);
}

// Where wires attach, as the views place their rows once measured: inputs
// and parameter rows on the box's left edge, outputs 6 right of its right
// edge (a stereo one 7).
TEST_F(CanvasGeometry, AnchorsFollowTheRows)
{
    EXPECT_EQ(canvas::inputAnchor(100, 50, 0, 0), (Point{96, 80}));
    EXPECT_EQ(canvas::inputAnchor(100, 50, 2, 1), (Point{96, 50 + 35 + 26 + 13 + 2}));
    EXPECT_EQ(canvas::paramAnchor(100, 50, 1), (Point{98, 50 + 28 + 13 + 2}));
    EXPECT_EQ(canvas::outputAnchor(100, 50, 0, 0, 80, false), (Point{186, 80}));
    EXPECT_EQ(canvas::outputAnchor(100, 50, 1, 1, 110, true), (Point{217, 50 + 35 + 13 + 13 + 2}));
    // A measured output view: its row right-aligned to the box.
    ModuleView& v = view(3, 100, 50); // stereo volume
    auto& out = *v.stereoOutViews[0];
    out.width = 40 + 15;
    v.alignOutputs();
    EXPECT_EQ((Point{out.getAnchorX(), out.getAnchorY()}),
              canvas::outputAnchor(100, 50, 1, 0, v.width, true));
    const auto& in = *v.stereoInViews[0];
    EXPECT_EQ((Point{in.getAnchorX(), in.getAnchorY()}), canvas::inputAnchor(100, 50, 1, 0));
    const auto& param = *v.paramViews[0];
    EXPECT_EQ((Point{param.x + 2, param.y + 2}), canvas::paramAnchor(100, 50, 0));
}

TEST_F(CanvasGeometry, SnapDragsAndBands)
{
    EXPECT_EQ(canvas::snapToGrid(28), 25);
    EXPECT_EQ(canvas::snapToGrid(-3), 0);
    EXPECT_EQ(canvas::snapToGrid(-7), -5);
    EXPECT_EQ(canvas::draggedPosition({23, 40}, 4, 0, true), (Point{25, 40}));
    EXPECT_EQ(canvas::draggedPosition({23, 40}, -50, -60, false), (Point{0, 0}));
    EXPECT_FLOAT_EQ(canvas::draggedValue(0.2f, 0.0f, 1.0f, 100, false), 0.7f);
    EXPECT_FLOAT_EQ(canvas::draggedValue(0.2f, 0.0f, 1.0f, 100, true), 0.25f);
    EXPECT_FLOAT_EQ(canvas::draggedValue(0.0f, -100.0f, 100.0f, 200, false), 200.0f);
    const canvas::Rect r{10, 10, 20, 20};
    EXPECT_TRUE(canvas::insideBand(r, {40, 40}, {5, 5}));
    EXPECT_FALSE(canvas::insideBand(r, {5, 5}, {30, 40}));  // touching the right edge is not inside
    EXPECT_FALSE(canvas::insideBand(r, {15, 5}, {40, 40})); // partly covered
}
