// Delete pressed in the real sonadrix program with a module selected on the
// canvas, driven through the X server only: typed in a floating window (a
// preset picked in the presets list, a knob selected on the unlocked
// plug-in window, an option of Parameter Properties) it is that window's
// own and the effect keeps the module, its wires and its knob, as saving
// shows; typed in the main window it deletes the module.
// workbench_delete_key_wm_test runs it again under openbox.
#include "WorkbenchProcess.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using smoke::TopWindow;

std::string bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The effect file's count of modules: its third line.
std::string moduleCount(const std::string& file)
{
    size_t line = 0;
    for (int i = 0; i < 2; ++i)
    {
        const size_t end = file.find("\r\n", line);
        if (end == std::string::npos)
            return "?";
        line = end + 2;
    }
    const size_t end = file.find("\r\n", line);
    return end == std::string::npos ? "?" : file.substr(line, end - line);
}

constexpr const char* kToneModuleRow = "|320|137|Tone\r\n";

// The factory Slapback opened in a fresh start of the program, its Tone
// module selected on the canvas.
class DeleteKey : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        smoke::skipWithoutDisplay();
        ASSERT_EQ(smoke::sessionProblem(x), "");
        effect = workbench.folder() / "home" / "Slapback.pub";
        fs::copy_file(fs::path(SDX_DATA_STAGE_DIR) / "Factory Effects" / "Delays" / "Slapback.pub", effect);
        ASSERT_TRUE(workbench.start()) << workbench.trouble();
        ASSERT_TRUE(workbench.settleFirstStart(x)) << workbench.trouble();
        // The effect opens with its plug-in window.
        ASSERT_TRUE(workbench.choose(x, effect)) << workbench.trouble();
        ASSERT_TRUE(smoke::awaitWindow(x, workbench, "Plug-in")) << workbench.trouble();
        main = smoke::mainWindow(x);
        ASSERT_TRUE(main);
        const auto title =
            smoke::onCanvas(x.shootSettled(*main), main->area, smoke::kToneTitleX, smoke::kToneTitleY);
        ASSERT_TRUE(title) << "no canvas found in the main window";
        x.click(title->first, title->second);
        ASSERT_TRUE(x.settle(*main));
        const std::optional<std::string> before = saved();
        ASSERT_TRUE(before) << workbench.trouble();
        ASSERT_EQ(moduleCount(*before), "5");
        ASSERT_NE(before->find(kToneModuleRow), std::string::npos);
        original = *before;
    }

    // File > Save by its key in the main window, its "Save completed"
    // answered: what the effect file holds then.
    std::optional<std::string> saved()
    {
        x.keys(*main, "ctrl+s");
        const auto done = smoke::awaitWindow(x, workbench, "Info");
        if (!done)
            return std::nullopt;
        if (x.settle(*done))
            x.keys(*done, "Return");
        if (!x.waitUntilGone(done->id, sdxtest::kPatience))
            return std::nullopt;
        return bytesOf(effect);
    }

    // Presses the keys one after the other in the window.
    void press(const TopWindow& w, const std::vector<const char*>& keys)
    {
        for (const char* k : keys)
            x.keys(w, k);
    }

    smoke::XSession x;
    smoke::WorkbenchProcess workbench{SDX_SONADRIX_PATH};
    fs::path effect;
    std::optional<TopWindow> main;
    std::string original; // the file saved before Delete
};

// The floating windows Delete is tried in, each brought up with the keys
// on a control that is no text field.
enum class Floating
{
    Presets,       // a preset picked in the list
    UnlockedPanel, // the Mix knob selected on the unlocked plug-in window
    Parameter,     // the Logarithmic choice of Parameter Properties for Tone's Freq
};

class DeleteKeyIn : public DeleteKey, public ::testing::WithParamInterface<Floating>
{
  protected:
    // The window brought up (its title may have changed on the way).
    std::optional<TopWindow> bringUp(Floating which)
    {
        switch (which)
        {
        case Floating::Presets:
        {
            x.keys(*main, "F5");
            const auto presets = smoke::awaitWindow(x, workbench, "Presets");
            // From the name field past the Add button into the list, and
            // down it onto a preset.
            if (presets)
                press(*presets, {"Tab", "Tab", "Down"});
            return presets;
        }
        case Floating::UnlockedPanel:
        {
            const auto plugin = x.find("Plug-in (locked)");
            if (!plugin || !x.settle(*plugin))
                return std::nullopt;
            const int mixX = plugin->area.x + smoke::kPluginMixX, mixY = plugin->area.y + smoke::kPluginMixY;
            // Unlocked through the knob's menu, its last item.
            x.click(mixX, mixY, 3);
            if (!sdxtest::waitUntil([&] { return x.menuShown(); }, [] {}))
                return std::nullopt;
            x.keys("Up");
            x.keys("Return");
            const auto unlocked = smoke::awaitWindow(x, workbench, "Plug-in (unlocked");
            if (!unlocked || !x.settle(*unlocked) || !x.clickSettled(*unlocked, mixX, mixY))
                return std::nullopt;
            return unlocked;
        }
        case Floating::Parameter:
        {
            const auto freq =
                smoke::onCanvas(x.shootSettled(*main), main->area, smoke::kToneFreqX, smoke::kToneFreqY);
            if (!freq)
                return std::nullopt;
            x.doubleClick(freq->first, freq->second);
            const auto param = smoke::awaitWindow(x, workbench, "Parameter Properties");
            // From the value past the range and Show in plugin (the other
            // options are greyed) onto the curve's choice, Linear, and one
            // on: Logarithmic.
            if (param)
                press(*param, {"Tab", "Tab", "Tab", "Tab", "Right"});
            return param;
        }
        }
        return std::nullopt;
    }
};

TEST_P(DeleteKeyIn, AFloatingWindowLeavesTheModuleSelectedOnTheCanvas)
{
    const std::optional<TopWindow> window = bringUp(GetParam());
    ASSERT_TRUE(window) << "the window did not come up; " << workbench.trouble();
    x.keys(*window, "Delete");
    // Handled once the program has answered after it.
    ASSERT_TRUE(x.settle(*window)) << "the window went";
    const std::optional<std::string> after = saved();
    ASSERT_TRUE(after) << workbench.trouble();
    EXPECT_EQ(moduleCount(*after), "5");
    EXPECT_NE(after->find(kToneModuleRow), std::string::npos) << "Tone was deleted";
    EXPECT_TRUE(*after == original) << "the saved effect changed";
}

INSTANTIATE_TEST_SUITE_P(Windows, DeleteKeyIn,
                         ::testing::Values(Floating::Presets, Floating::UnlockedPanel, Floating::Parameter),
                         [](const ::testing::TestParamInfo<Floating>& info)
                         {
                             switch (info.param)
                             {
                             case Floating::Presets:
                                 return "Presets";
                             case Floating::UnlockedPanel:
                                 return "UnlockedPanel";
                             case Floating::Parameter:
                                 return "ParameterProperties";
                             }
                             return "?";
                         });

TEST_F(DeleteKey, TheMainWindowDeletesTheSelectedModule)
{
    x.keys(*main, "Delete");
    ASSERT_TRUE(x.settle(*main));
    const std::optional<std::string> after = saved();
    ASSERT_TRUE(after) << workbench.trouble();
    EXPECT_EQ(moduleCount(*after), "4");
    EXPECT_EQ(after->find(kToneModuleRow), std::string::npos) << "Tone is still there";
    // Saved: the program ends without a question.
    x.keys(*main, "alt+x");
    EXPECT_EQ(workbench.waitForExit(static_cast<int>(sdxtest::kPatience.count() / 1000)), 0)
        << workbench.trouble();
}

} // namespace
