// The canvas's geometry without a window: module sizes and row layout, hit
// tests, wire routes, snapping and value drags, with real modules from the
// factory as the oracle for pin and parameter counts.
#include "workbench/shell/CanvasGeometry.h"
#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "modules/ModuleLibraries.h"
#include "workbench/shell/CanvasViews.h"

#include <gtest/gtest.h>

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
        int box, column, valueWidth;
        int valueLeft, nameRoom;
    };
    const Case cases[] = {
        {"a short value at the column", 110, 66, 30, 66, 50},
        {"a value that ends at the edge's gap", 110, 66, 40, 66, 50},
        {"a longer value moves left, the name gives way", 110, 66, 50, 56, 40},
        {"a column after a long name, the value fits", 110, 76, 20, 76, 60},
        {"a column after a long name, the value moves left", 110, 76, 40, 66, 50},
        {"a value as wide as the row leaves no name", 110, 66, 95, 11, 0},
        {"a wider one still starts with the row", 110, 66, 120, 11, 0},
        {"a wider box", 160, 66, 50, 66, 50},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const canvas::ParamRowPlaces at = canvas::paramRowPlaces(c.box, c.column, c.valueWidth);
        EXPECT_EQ(at.valueLeft, c.valueLeft);
        EXPECT_EQ(at.nameRoom, c.nameRoom);
        if (at.nameRoom > 0) // a name that fits its room ends a gap before the value
        {
            EXPECT_EQ(canvas::kParamNameLeft + at.nameRoom + canvas::kParamTextGap, at.valueLeft);
        }
        if (at.valueLeft > canvas::kParamNameLeft) // and the value inside the box
        {
            EXPECT_LE(at.valueLeft + c.valueWidth + canvas::kTextRightGap, c.box);
        }
    }

    // The title ends 4 inside the box, or 2 before a nested effect's icon.
    EXPECT_EQ(canvas::titleRoom(110, true, false), 110 - 4 - 16);
    EXPECT_EQ(canvas::titleRoom(80, false, false), 80 - 4 - 6);
    EXPECT_EQ(canvas::titleRoom(80, true, true), 80 - 22 - 16);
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
