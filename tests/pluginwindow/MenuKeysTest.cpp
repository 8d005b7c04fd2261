// The menus' keys pressed on the keyboard (through the X server) while the
// workbench's other windows have the focus: the plug-in window, the presets
// window, the parameter properties and the analyser windows pass them on to
// the main frame; a closed effect tab hands the keys to the tab shown next.
#include "PluginWindowTestSupport.h"

#include "engine/CompoundModule.h"
#include "engine/ModuleTypes.h"
#include "support/RealKeys.h"
#include "workbench/dialogs/ParamDialog.h"
#include "workbench/dialogs/PresetDialog.h"
#include "workbench/shell/AnalyserWindow.h"
#include "workbench/shell/ChildFrame.h"
#include "workbench/shell/CommandIds.h"
#include "workbench/shell/DspCanvas.h"
#include "workbench/shell/PluginWindow.h"
#include "workbench/shell/ScopeWindow.h"

#include <gtest/gtest.h>

using namespace pwtest;

namespace
{

class MenuKeys : public PanelFixture
{
  protected:
    // Presses the keys with the window focused; false when the server takes no keys.
    bool press(wxWindow& window, const std::string& keys)
    {
        return wxtest::focusWindow(window) && wxtest::pressKeys(keys);
    }

    // Counts the Open chooser's runs (each answered "cancelled").
    int countOpens()
    {
        shellPrompts().chooseOpenFile =
            [this](wxWindow*, const std::string&, const std::string&, const std::string&, std::string& path)
        {
            ++opens;
            path.clear();
            return false;
        };
        return opens;
    }

    int opens = 0;
};

TEST_F(MenuKeys, TheMenusKeysWorkInTheWorkbenchsOtherWindows)
{
    wb.command(ID_TOGGLE_PLUGIN); // opened with the effect: closed first, F2 opens it again
    ASSERT_EQ(gPluginEditorFrame, nullptr);
    ASSERT_TRUE(press(*wb.frame(), "F2")) << "no XTest on this server";
    ASSERT_TRUE(wxtest::runUntil([] { return gPluginEditorFrame != nullptr; })) << "F2 in the main frame";

    ASSERT_TRUE(press(*gPluginEditorFrame, "F5"));
    EXPECT_TRUE(wxtest::runUntil([] { return gPresetDlg != nullptr; })) << "F5 in the plug-in window";
    ASSERT_NE(gPresetDlg, nullptr);

    countOpens();
    ASSERT_TRUE(press(*gPresetDlg, "ctrl+o"));
    EXPECT_TRUE(wxtest::runUntil([this] { return opens == 1; })) << "Ctrl+O in the presets window";

    // F5 again in the presets window closes it; F2 in the plug-in window closes that.
    ASSERT_TRUE(press(*gPresetDlg, "F5"));
    EXPECT_TRUE(wxtest::runUntil([] { return gPresetDlg == nullptr; })) << "F5 in the presets window";
    ASSERT_NE(gPluginEditorFrame, nullptr);
    ASSERT_TRUE(press(*gPluginEditorFrame, "F2"));
    EXPECT_TRUE(wxtest::runUntil([] { return gPluginEditorFrame == nullptr; })) << "F2 in the plug-in window";

    // The parameter properties: Ctrl+O reaches the menu, a plain letter stays in its fields.
    ADspParam* vol = nullptr;
    for (const auto& m : effect()->getChildren())
        for (ADspParam* p : m->getParams())
            if (p->getName() == "Vol")
                vol = p;
    ASSERT_NE(vol, nullptr);
    gRootAlgorithmFrame->ShowParamDialog(effect(), vol);
    ASSERT_NE(gParamDlg, nullptr);
    ASSERT_TRUE(press(*gParamDlg, "ctrl+o"));
    EXPECT_TRUE(wxtest::runUntil([this] { return opens == 2; })) << "Ctrl+O in the parameter properties";

    // The oscilloscope takes F7 (its own toggle) and the other menu keys alike.
    OscilloscopeMDIClient* scope = wb.frame()->GetScopeWindow();
    ASSERT_NE(scope, nullptr);
    wb.command(ID_TOGGLE_SCOPE);
    ASSERT_TRUE(scope->IsShown());
    ASSERT_TRUE(press(*scope, "ctrl+o"));
    EXPECT_TRUE(wxtest::runUntil([this] { return opens == 3; })) << "Ctrl+O in the oscilloscope";
    if (scope->IsShown())
    {
        ASSERT_TRUE(press(*scope, "F7"));
        EXPECT_TRUE(wxtest::runUntil([scope] { return !scope->IsShown(); })) << "F7 in the oscilloscope";
    }
}

TEST_F(MenuKeys, CtrlWClosesOneTabAfterAnother)
{
    const std::string inner = files.file("inner.pub");
    {
        CompoundModule fx(kCompoundTypeId, "Inner", 44100u, nullptr);
        fx.addModule(moduletype::kStereoAudioIn)->setPosition(20, 20);
        fx.addModule(moduletype::kStereoAudioOut)->setPosition(300, 20);
        ASSERT_TRUE(fx.saveToFile(inner, false));
    }
    CompoundModule* first = gRootAlgorithmFrame->AddEffectAt(inner, 200, 300);
    CompoundModule* second = gRootAlgorithmFrame->AddEffectAt(inner, 400, 300);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(wb.frame()->OpenSubAlgorithm(first), nullptr);
    ASSERT_NE(wb.frame()->OpenSubAlgorithm(second), nullptr);
    ASSERT_EQ(gAlgorithmFrames.size(), 3u);
    effect()->clearModified(); // the root's close asks nothing

    // The designer clicked into the nested effect shown last: each Ctrl+W
    // closes the tab shown and hands the keys to the one shown next, the
    // last Ctrl+W closes the effect.
    wb.script.saveAnswers = {SaveAnswer::No};
    ASSERT_NE(gActiveAlgorithmFrame, nullptr);
    gActiveAlgorithmFrame->GetCanvas()->SetFocus();
    for (int left = 2; left >= 0; --left)
    {
        SCOPED_TRACE(left);
        ASSERT_TRUE(press(*wb.frame(), "ctrl+w"));
        ASSERT_TRUE(wxtest::runUntil([left] { return gAlgorithmFrames.size() == size_t(left); }))
            << "Ctrl+W after a closed tab";
        if (left > 0)
        {
            ASSERT_NE(gActiveAlgorithmFrame, nullptr);
            EXPECT_EQ(wxWindow::FindFocus(), static_cast<wxWindow*>(gActiveAlgorithmFrame->GetCanvas()))
                << "the shown tab has the keys";
        }
    }
    EXPECT_EQ(wb.frame()->GetRootEffect(), nullptr);
}

} // namespace
