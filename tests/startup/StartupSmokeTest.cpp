// The real sonadrix program, started as a user starts it for the first time
// (a fresh configuration), driven through the X server only: it answers its
// first start's windows, opens an effect, redraws the effect's canvas while
// the curvy-lines preference is tried (and back when it is cancelled), and
// ends with status 0 on Alt+X.
#include "WorkbenchProcess.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using smoke::Picture;
using smoke::Rect;
using smoke::TopWindow;

// Pictures of each step go to SDX_STARTUP_PICTURES when it names a folder.
void keepPicture(const Picture& p, const char* name)
{
    if (const char* folder = std::getenv("SDX_STARTUP_PICTURES"); folder && *folder)
        p.save((fs::path(folder) / name).string());
}

// The main window below its menus and tools, from the first row that is
// mostly the colour of the empty canvas (the middle of `opened`). The tools
// follow what the open effect allows on the program's own time, within a
// second; the test looks at the canvas.
Rect belowTheTools(const Picture& opened, const Rect& main)
{
    const uint32_t canvas = opened.at(main.x + main.width / 2, main.y + main.height / 2);
    for (int y = main.y; y < main.y + main.height; ++y)
    {
        int same = 0;
        for (int x = main.x; x < main.x + main.width; ++x)
            same += opened.at(x, y) == canvas ? 1 : 0;
        if (same * 2 > main.width)
            return {main.x, y, main.width, main.y + main.height - y};
    }
    return main;
}

// The screen once the canvas around the dialog differs from `from` and the
// main window has painted all it has to: the program redraws when it has
// handled the keys, which a busy machine does later. Only a fault makes it
// wait the whole limit.
Picture shootChangedFrom(smoke::XSession& x, const TopWindow& main, const Rect& canvas, const Picture& from,
                         const std::vector<Rect>& except)
{
    sdxtest::waitUntil([&] { return smoke::differingPixels(from, x.shoot(), canvas, except, 64) > 500; },
                       [] {});
    return x.shootSettled(main);
}

} // namespace

TEST(Startup, FirstStartOpensAnEffectRedrawsItsCanvasForPreferencesAndQuits)
{
    smoke::skipWithoutDisplay();
    smoke::XSession x;
    ASSERT_EQ(smoke::sessionProblem(x), "");

    smoke::WorkbenchProcess workbench(SDX_SONADRIX_PATH);
    // The default effect with Audio Out placed left of Audio In: the wire
    // between them runs back, above both, clear of the Preferences dialog,
    // and both the curvy-lines box and the line spacing change its course.
    const fs::path effect = workbench.folder() / "home" / "default.pub";
    {
        std::ifstream in(fs::path(SDX_DATA_STAGE_DIR) / "default.pub", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::pair<std::string, std::string> moves[] = {{"0|20|20|Audio In", "0|700|60|Audio In"},
                                                             {"1|500|300|Audio Out", "1|20|20|Audio Out"}};
        for (const auto& [from, to] : moves)
        {
            const size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        }
        std::ofstream(effect, std::ios::binary) << text;
    }
    ASSERT_TRUE(workbench.start()) << workbench.trouble();
    ASSERT_TRUE(workbench.settleFirstStart(x)) << workbench.trouble();
    auto main = smoke::mainWindow(x);
    ASSERT_TRUE(main);
    keepPicture(x.shootSettled(*main), "1-started.png");
    ASSERT_TRUE(workbench.open(x, effect)) << workbench.trouble();
    main = smoke::mainWindow(x);
    ASSERT_TRUE(main);
    const Picture opened = x.shootSettled(*main);
    keepPicture(opened, "2-opened.png");
    const Rect canvas = belowTheTools(opened, main->area);
    ASSERT_GT(canvas.height, main->area.height / 2) << "no canvas found below the tools";

    x.keys(*main, "alt+o"); // Options
    ASSERT_TRUE(sdxtest::waitUntil([&] { return x.menuShown(); }, [] {})) << "Alt+O opened no menu";
    x.keys("p"); // > Preferences
    auto prefs = x.waitFor("Preferences", sdxtest::kPatience, [&] { return !workbench.running(); });
    ASSERT_TRUE(prefs) << "Options > Preferences showed no dialog";
    // The fourth page, "Workbench": its third control is "Curvy lines".
    for (int page = 0; page < 3; ++page)
        x.keys(*prefs, "ctrl+Next");
    for (int control = 0; control < 3; ++control)
        x.keys(*prefs, "Tab");
    ASSERT_TRUE(x.settle(*prefs));
    const Picture curvy = x.shootSettled(*main);
    keepPicture(curvy, "3-preferences.png");
    const std::vector<Rect> dialog{prefs->area};
    x.keys(*prefs, "space");
    const Picture straight = shootChangedFrom(x, *main, canvas, curvy, dialog);
    keepPicture(straight, "4-straight.png");
    // The line spacing, two steps up.
    x.keys(*prefs, "Tab");
    x.keys(*prefs, "Right");
    x.keys(*prefs, "Right");
    ASSERT_TRUE(x.settle(*prefs));
    const Picture spaced = shootChangedFrom(x, *main, canvas, straight, dialog);
    keepPicture(spaced, "5-spaced.png");

    // What shows of the canvas around the dialog changed at once, each time.
    constexpr int kTolerance = 64;
    const long toStraight = smoke::differingPixels(curvy, straight, canvas, dialog, kTolerance);
    const long toSpaced = smoke::differingPixels(straight, spaced, canvas, dialog, kTolerance);
    EXPECT_GT(toStraight, 500) << "unticking Curvy lines left the canvas as it was";
    EXPECT_GT(toSpaced, 500) << "moving Line spacing left the canvas as it was";

    // Cancel: the canvas is drawn as it was before, not as it was tried.
    x.keys(*prefs, "Escape");
    ASSERT_TRUE(x.waitUntilGone(prefs->id, sdxtest::kPatience));
    const Picture cancelled = shootChangedFrom(x, *main, canvas, spaced, dialog);
    keepPicture(cancelled, "6-cancelled.png");
    const long fromOpened = smoke::differingPixels(opened, cancelled, canvas, {}, kTolerance);
    const long fromSpaced = smoke::differingPixels(spaced, cancelled, canvas, dialog, kTolerance);
    if (toSpaced > 500)
    {
        EXPECT_LT(fromOpened * 4, fromSpaced) << "after Cancel the canvas still shows the lines tried";
    }

    // Alt+X: the program ends, with nothing to ask and status 0.
    x.keys(*main, "alt+x");
    EXPECT_EQ(workbench.waitForExit(30), 0) << workbench.trouble();
}
