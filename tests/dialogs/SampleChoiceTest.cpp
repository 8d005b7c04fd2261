// The sample player's file chosen in the parameter properties dialog: the
// player loads it, a damaged file is reported and the old sample keeps
// playing, and the choice comes back when the effect is saved and opened.
#include "DialogTestSupport.h"

#include "controls/ControlsTestSupport.h"
#include "modules/ModuleLibraries.h"
#include "modules/advanced/SamplePlayer.h"
#include "workbench/dialogs/DialogIds.h"
#include "workbench/dialogs/ParamDialog.h"

#include <gtest/gtest.h>

using namespace dialogtest;
using namespace controlstest;

namespace
{

SamplePlayer* addPlayer(CompoundModule& fx)
{
    return dynamic_cast<SamplePlayer*>(fx.addModule(moduletype::kSamplePlayerMono));
}

// Chooses the file with Browse and saves, as the designer does.
void chooseSample(CompoundModule& fx, SamplePlayer* player, ScriptedPrompts& prompts, const std::string& path)
{
    auto* dialog = new CEditParamDlg;
    gParamDlg = dialog;
    dialog->SetParam(&fx, player->getFileParam());
    prompts.files.push_back(path);
    press(*dialog, kParamBrowseId);
    press(*dialog, kParamSaveCloseId);
    EXPECT_EQ(gParamDlg, nullptr);
    deletePendingWindows();
}

TEST(SampleChoice, ThePlayerLoadsTheChosenFileAndKeepsItThroughSaveAndOpen)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    registerAllModules();
    TempFolder folder;
    WavSpec spec;
    spec.samples = countingSamples(500);
    const std::string good = folder.write("loop.wav", makeWav(spec));
    WavSpec broken = spec;
    broken.cutAt = 30;
    const std::string bad = folder.write("broken.wav", makeWav(broken));

    RecordingMessages messages;
    ScriptedPrompts prompts;
    CompoundModule fx(kCompoundTypeId, "Sampler", 44100, nullptr);
    SamplePlayer* player = addPlayer(fx);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->getSample(), nullptr);

    chooseSample(fx, player, prompts, good);
    ASSERT_NE(player->getSample(), nullptr);
    EXPECT_EQ(player->getSample()->frames, 500);
    EXPECT_EQ(player->getFileParam()->getFileName(), good);
    EXPECT_TRUE(messages.requests.empty());

    // A damaged file: the player says so and keeps the sample it has.
    chooseSample(fx, player, prompts, bad);
    EXPECT_EQ(messages.shown(),
              (std::vector<std::pair<std::string, std::string>>{{"Bad wave file", "Oops"}}));
    ASSERT_NE(player->getSample(), nullptr);
    EXPECT_EQ(player->getSample()->frames, 500);

    chooseSample(fx, player, prompts, good);
    std::string text;
    fx.serialize(text);
    CompoundModule reopened(kCompoundTypeId, "Sampler", 44100, nullptr);
    ASSERT_TRUE(reopened.loadFromText(text));
    auto* again = reopened.findScopeModule<SamplePlayer>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getFileParam()->getFileName(), good);
    ASSERT_NE(again->getSample(), nullptr);
    EXPECT_EQ(again->getSample()->frames, 500);
}

} // namespace
