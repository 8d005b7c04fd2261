// Quitting the real sonadrix program with every floating window shown, by
// the main window's close box and by Alt+X, driven through the X server
// only: a quit cancelled at the save question leaves every window as it
// was; a quit answered goes with every window, keys sent to each window
// while the main window closes do no harm, and the program ends with
// status 0. workbench_quit_wm_test runs it again under openbox.
#include "WorkbenchProcess.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

namespace fs = std::filesystem;
using smoke::TopWindow;

// How a floating window is brought up.
enum class Shows
{
    WithTheEffect,   // the effect has a front panel: its plug-in window opens with it
    DoubleClickTime, // a double-click on Slap > Time on the canvas
    MainWindowKey,   // its key in the main window
};

struct FloatingWindow
{
    const char* title; // the beginning of its title
    Shows shows;
    const char* key = nullptr;
};

const FloatingWindow kFloating[] = {
    {"Plug-in", Shows::WithTheEffect},
    {"Parameter Properties", Shows::DoubleClickTime},
    {"Presets", Shows::MainWindowKey, "F5"},
    {"Oscilloscope", Shows::MainWindowKey, "F7"},
    {"Spectrum Analyser", Shows::MainWindowKey, "F8"},
};

struct QuitWay
{
    const char* what;
    bool closeBox; // else Alt+X
};

const QuitWay kQuitWays[] = {{"the close box", true}, {"Alt+X", false}};

// The titles of the windows shown, for a failure message.
std::string shownTitles(smoke::XSession& x)
{
    std::string titles;
    for (const TopWindow& w : x.windows())
        titles += "\"" + w.title + "\" ";
    return titles;
}

void quit(smoke::XSession& x, const TopWindow& main, const QuitWay& way)
{
    if (way.closeBox)
        x.closeBox(main);
    else
        x.keys(main, "alt+x");
}

} // namespace

TEST(Quit, EveryWindowGoesWithTheMainWindowAndTheProgramEnds)
{
    smoke::skipWithoutDisplay();
    smoke::XSession x;
    ASSERT_EQ(smoke::sessionProblem(x), "");

    for (const QuitWay& way : kQuitWays)
    {
        SCOPED_TRACE(std::string("quit by ") + way.what);
        smoke::WorkbenchProcess workbench(SDX_SONADRIX_PATH);
        const fs::path effect = workbench.folder() / "home" / "Slapback.pub";
        fs::copy_file(fs::path(SDX_DATA_STAGE_DIR) / "Factory Effects" / "Delays" / "Slapback.pub", effect);
        ASSERT_TRUE(workbench.start()) << workbench.trouble();
        ASSERT_TRUE(workbench.settleFirstStart(x)) << workbench.trouble();
        ASSERT_TRUE(workbench.open(x, effect)) << workbench.trouble();
        auto main = smoke::mainWindow(x);
        ASSERT_TRUE(main);

        const auto time =
            smoke::onCanvas(x.shootSettled(*main), main->area, smoke::kSlapTimeX, smoke::kSlapTimeY);
        ASSERT_TRUE(time) << "no canvas found in the main window";
        for (const FloatingWindow& w : kFloating)
        {
            SCOPED_TRACE(w.title);
            switch (w.shows)
            {
            case Shows::WithTheEffect:
                break;
            case Shows::DoubleClickTime:
                x.doubleClick(time->first, time->second);
                break;
            case Shows::MainWindowKey:
                x.keys(*main, w.key);
                break;
            }
            ASSERT_TRUE(smoke::awaitWindow(x, workbench, w.title)) << "it did not show";
        }

        // An unsaved change to the effect (Time set to 120 ms, Save and
        // close), and the dialog opened again: the save question comes with
        // the quit.
        auto param = x.find("Parameter Properties");
        ASSERT_TRUE(param);
        x.keys(*param, "ctrl+a");
        x.type(*param, "120");
        x.keys(*param, "Return");
        ASSERT_TRUE(x.waitUntilGone(param->id, sdxtest::kPatience)) << "Save and close left the dialog";
        x.doubleClick(time->first, time->second);
        ASSERT_TRUE(smoke::awaitWindow(x, workbench, "Parameter Properties")) << "it did not show again";

        // Cancel: nothing closes.
        quit(x, *main, way);
        auto question = x.waitFor("Question", sdxtest::kPatience, [&] { return !workbench.running(); });
        ASSERT_TRUE(question) << "no save question; " << workbench.trouble();
        x.keys(*question, "Escape");
        ASSERT_TRUE(x.waitUntilGone(question->id, sdxtest::kPatience));
        ASSERT_TRUE(x.settle(*main)) << "a cancelled quit closed the main window";
        for (const FloatingWindow& w : kFloating)
            EXPECT_TRUE(x.find(w.title)) << "a cancelled quit closed " << w.title;
        ASSERT_TRUE(workbench.running());

        // No: everything goes. A menu key and Escape in each window while the
        // main window closes, and again once it has gone, change nothing.
        quit(x, *main, way);
        question = x.waitFor("Question", sdxtest::kPatience, [&] { return !workbench.running(); });
        ASSERT_TRUE(question) << "no save question; " << workbench.trouble();
        x.keys(*question, "Return"); // No, the default
        for (const FloatingWindow& w : kFloating)
            for (const char* key : {"F5", "Escape"})
                if (const auto shown = x.find(w.title))
                    x.keys(*shown, key);
        EXPECT_TRUE(x.waitUntilGone(main->id, sdxtest::kPatience)) << "the main window stayed";
        for (const FloatingWindow& w : kFloating)
            if (const auto shown = x.find(w.title))
            {
                ADD_FAILURE() << w.title << " stayed after the main window went";
                x.keys(*shown, "Escape");
            }
        const std::string left = shownTitles(x);
        EXPECT_EQ(workbench.waitForExit(static_cast<int>(sdxtest::kPatience.count() / 1000)), 0)
            << workbench.trouble() << "; windows shown: " << left;
    }
}
