// The menus' keys pressed in the real sonadrix program's main window at once
// after a floating window opened or gave the keyboard back (the effect's
// plug-in window as the effect opens, Presets, the analysers, Parameter
// Properties), driven through the X server only: each key runs its command,
// also while the menus may still show what they showed before the effect
// opened (they catch up about once a second). workbench_menu_keys_wm_test
// runs it again under openbox.
#include "WorkbenchProcess.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using smoke::TopWindow;

// A key pressed in the main window and the floating window it shows or closes.
struct MenuKey
{
    const char* key;
    const char* window; // the beginning of its title
    bool shows;         // else it closes
};

// What brings a floating window up (or sends one away), and the keys
// pressed in the main window at once after it.
struct Step
{
    const char* what;
    std::function<bool()> happen; // false: it did not
    std::vector<MenuKey> keys;
};

} // namespace

TEST(MenuKeys, AMenuKeyInTheMainWindowRunsAtOnceAfterAFloatingWindowOpened)
{
    smoke::skipWithoutDisplay();
    smoke::XSession x;
    ASSERT_EQ(smoke::sessionProblem(x), "");

    smoke::WorkbenchProcess workbench(SDX_SONADRIX_PATH);
    const fs::path effect = workbench.folder() / "home" / "Slapback.pub";
    fs::copy_file(fs::path(SDX_DATA_STAGE_DIR) / "Factory Effects" / "Delays" / "Slapback.pub", effect);
    ASSERT_TRUE(workbench.start()) << workbench.trouble();
    ASSERT_TRUE(workbench.settleFirstStart(x)) << workbench.trouble();
    const auto main = smoke::mainWindow(x);
    ASSERT_TRUE(main);

    // The effect opens with its plug-in window, which takes the keyboard.
    const auto open = [&]
    { return workbench.choose(x, effect) && smoke::awaitWindow(x, workbench, "Plug-in").has_value(); };
    // A menu opened shows what runs now: with no effect open it greys the
    // effect's commands, and the menus show them greyed until they catch up
    // after the effect opened.
    const auto lookAtTheViewMenu = [&]
    {
        x.keys(*main, "alt+v");
        if (!sdxtest::waitUntil([&] { return x.menuShown(); }, [] {}))
            return false;
        x.keys("Escape");
        return sdxtest::waitUntil([&] { return !x.menuShown(); }, [] {});
    };
    const Step steps[] = {
        {"the View menu looked at before an effect opened", lookAtTheViewMenu, {}},
        {"the effect opened", open, {{"F7", "Oscilloscope", true}, {"F8", "Spectrum Analyser", true}}},
        {"Parameter Properties opened",
         [&]
         {
             const auto time =
                 smoke::onCanvas(x.shootSettled(*main), main->area, smoke::kSlapTimeX, smoke::kSlapTimeY);
             if (!time)
                 return false;
             x.doubleClick(time->first, time->second);
             return smoke::awaitWindow(x, workbench, "Parameter Properties").has_value();
         },
         {{"F5", "Presets", true}}},
        {"Parameter Properties closed by Escape",
         [&]
         {
             const auto param = x.find("Parameter Properties");
             if (!param)
                 return false;
             x.keys(*param, "Escape");
             return x.waitUntilGone(param->id, sdxtest::kPatience);
         },
         {{"F5", "Presets", false}}},
        {"the effect closed by Ctrl+W",
         [&]
         {
             x.keys(*main, "ctrl+w");
             return x.waitUntilGone("Plug-in", sdxtest::kPatience) &&
                    x.waitUntilGone("Oscilloscope", sdxtest::kPatience) &&
                    x.waitUntilGone("Spectrum Analyser", sdxtest::kPatience);
         },
         {}},
        {"the View menu looked at with the effect closed", lookAtTheViewMenu, {}},
        {"the effect opened again",
         open,
         {{"F5", "Presets", true}, {"F7", "Oscilloscope", true}, {"F8", "Spectrum Analyser", true}}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(step.happen()) << "it did not happen; " << workbench.trouble();
        for (const MenuKey& k : step.keys)
        {
            SCOPED_TRACE(k.key);
            x.keys(*main, k.key);
            if (k.shows)
            {
                EXPECT_TRUE(smoke::awaitWindow(x, workbench, k.window)) << k.window << " did not show";
            }
            else
            {
                EXPECT_TRUE(x.waitUntilGone(k.window, sdxtest::kPatience)) << k.window << " stayed";
            }
        }
    }

    // Nothing was changed: Alt+X ends the program without a question.
    x.keys(*main, "alt+x");
    EXPECT_EQ(workbench.waitForExit(static_cast<int>(sdxtest::kPatience.count() / 1000)), 0)
        << workbench.trouble();
}
