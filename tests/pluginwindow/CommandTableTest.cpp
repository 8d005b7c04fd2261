// The shell's commands around the open effect and the command table as a
// whole: every command acts (or is disabled, or refuses) as its row says;
// Presets and Description open from their keys and menu items; the toolbar
// shows the generator's pictures.
#include "PluginWindowTestSupport.h"

#include "audio/AudioHandler.h"
#include "engine/CompoundModule.h"
#include "panel/PluginEditorView.h"
#include "platform/kit/COptionMenu.h"
#include "services/Installation.h"
#include "workbench/dialogs/DescriptionDialog.h"
#include "workbench/dialogs/DialogIds.h"
#include "workbench/dialogs/PresetDialog.h"
#include "workbench/shell/AnalyserWindow.h"
#include "workbench/shell/CanvasViews.h"
#include "workbench/shell/ChildFrame.h"
#include "workbench/shell/CommandIds.h"
#include "workbench/shell/DspCanvas.h"
#include "workbench/shell/PluginWindow.h"
#include "workbench/shell/ScopeWindow.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/sashwin.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

namespace fs = std::filesystem;
using namespace pwtest;

namespace shelltest
{
// Writes a picture of the screen to `path` and tells whether it succeeded. It is called only when
// `SDX_SCREENSHOT` names a file.
bool saveScreenshot(const std::string& path);
}

namespace
{

// The whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Message text and title that an effect command shows when no effect is open.
const std::pair<std::string, std::string> kRefusal{"Please load an algorithm first!", "Oops"};

// Reads the menu bar's enabled state, not whether the handler would act.
bool menuEnabled(int id)
{
    return gMainFrame->GetMenuBar()->IsEnabled(id);
}

bool menuChecked(int id)
{
    return gMainFrame->GetMenuBar()->IsChecked(id);
}

wxToolBar* toolBar()
{
    return gMainFrame->GetToolBar();
}

// Runs with the panel fixture's workbench (`wb`), its open effect, its plug-in window and its
// scratch `files`.
class CommandTable : public PanelFixture
{
};

// For tests that start their own workbench with no effect open; skipped when no GUI could be
// started.
class Bare : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!gGuiReady)
            GTEST_SKIP() << "no display";
    }
};

} // namespace

// --- without an effect ------------------------------------------------------------

TEST_F(Bare, WithoutAnEffectTheEffectCommandsAreDisabledAndRefuse)
{
    Workbench wb;
    wb.start();
    // Messages from start-up are cleared so that only the commands below are judged.
    wb.messages.clear();
    wb.ticks(21);
    // Every effect command is greyed in the menu bar while nothing is open.
    for (int id : {ID_SAVE, ID_SAVE_AS, ID_ENCRYPT, ID_UNDO, ID_BYPASS_MODULE, ID_DISCONNECT_MODULE,
                   ID_DELETE, ID_SNAP_TO_GRID, ID_TOGGLE_PLUGIN, ID_TOGGLE_PRESETS, ID_DESCRIPTION,
                   ID_TOGGLE_SCOPE, ID_TOGGLE_ANALYSER, ID_PLAY})
    {
        SCOPED_TRACE(id);
        EXPECT_FALSE(menuEnabled(id));
    }
    // The toolbar greys its own subset, including Lock and Play.
    for (int id : {ID_SAVE, ID_TOGGLE_PRESETS, ID_DESCRIPTION, ID_TOGGLE_PLUGIN, ID_LOCK_PLUGIN, ID_PLAY})
    {
        SCOPED_TRACE(id);
        EXPECT_FALSE(toolBar()->GetToolEnabled(id));
    }
    // A stale menu still refuses: each handler checks for itself.
    for (int id : {ID_TOGGLE_PLUGIN, ID_TOGGLE_PRESETS, ID_DESCRIPTION})
    {
        SCOPED_TRACE(id);
        wb.messages.clear();
        wb.command(id);
        EXPECT_EQ(wb.messages.shown(), (std::vector<std::pair<std::string, std::string>>{kRefusal}));
    }
    EXPECT_EQ(gPluginEditorFrame, nullptr);
    EXPECT_EQ(gPresetDlg, nullptr);
    // Lock without a plug-in window and Encrypt without an effect do nothing.
    wb.messages.clear();
    // With an empty save path scripted, Lock must raise no request at all.
    wb.script.savePath = "";
    wb.command(ID_LOCK_PLUGIN);
    EXPECT_TRUE(wb.messages.requests.empty());
}

// --- with an effect -----------------------------------------------------------------

TEST_F(CommandTable, EveryCommandActsAsItsRowSays)
{
    // With an effect open, the same commands are enabled. The plug-in window starts shown and
    // locked, so the Lock and plug-in tools are pressed.
    wb.ticks(21);
    for (int id : {ID_SAVE, ID_SAVE_AS, ID_ENCRYPT, ID_UNDO, ID_BYPASS_MODULE, ID_DISCONNECT_MODULE,
                   ID_DELETE, ID_SNAP_TO_GRID, ID_TOGGLE_PLUGIN, ID_TOGGLE_PRESETS, ID_DESCRIPTION,
                   ID_TOGGLE_SCOPE, ID_TOGGLE_ANALYSER})
    {
        SCOPED_TRACE(id);
        EXPECT_TRUE(menuEnabled(id));
    }
    EXPECT_TRUE(menuChecked(ID_TOGGLE_PLUGIN));
    EXPECT_TRUE(toolBar()->GetToolEnabled(ID_LOCK_PLUGIN));
    EXPECT_TRUE(toolBar()->GetToolState(ID_LOCK_PLUGIN)) << "pressed while the panel is locked";
    EXPECT_TRUE(toolBar()->GetToolState(ID_TOGGLE_PLUGIN));

    std::vector<std::string> modal;
    // Every modal dialog is recorded by its title and cancelled at once, so no command blocks the
    // test.
    shellPrompts().runModal = [&](wxDialog& d)
    {
        modal.push_back(d.GetTitle().utf8_string());
        return kDialogResultCancel;
    };
    int pluginManagerRuns = 0;
    // The plug-in manager and the sound-file chooser are replaced by counters. The chooser
    // declines, and it is restored to null at the end.
    shellPrompts().runPluginManager = [&](wxWindow*) { ++pluginManagerRuns; };
    int audioChooser = 0;
    AudioHandler::setSoundFileChooser(
        [&](wxWindow*, const std::string&, const std::string&, const std::string&, std::string&)
        {
            ++audioChooser;
            return false;
        });
    // Both directions are pointed at the test device so that Live can start monitoring.
    ASSERT_TRUE(AudioHandler::instance()->selectOutputDevice("[ALSA] sdxtest"));
    ASSERT_TRUE(AudioHandler::instance()->selectInputDevice("[ALSA] sdxtest"));
    // Baselines taken before the rows run. Toggles are judged as changed from these, not as a
    // fixed state.
    const int preferencesRuns = wb.script.preferencesRuns;
    wb.messages.clear();

    using Check = std::function<void()>;
    // Each row arranges what its command needs (`act`, optional), issues the command, then checks
    // the outcome.
    struct Row
    {
        int id;
        Check act; // what to arrange before the command (may be empty)
        Check observe;
    };
    // Save As with the scripted path "Copy" is expected to write `Copy.pub`, and Encrypt
    // `Copy.enc`.
    const std::string savedAs = files.file("Copy.pub");
    const std::string sealed = files.file("Copy.enc");
    const bool libraryShown = gMainFrame->GetLibraryPane()->IsShown();
    const bool helpShown = gMainFrame->GetHelpPane()->IsShown();
    const int snap = gSnapToGrid;
    // The effect's first Volume module, or null when there is none.
    auto volumeModule = [&]() -> ADspModule*
    {
        for (const auto& m : effect()->getChildren())
            if (m->getTypeId() == moduletype::kVolume)
                return m.get();
        return nullptr;
    };
    // Selects the Volume module's view on the root canvas, so the module commands act on it. A
    // failed ASSERT here returns only from this lambda; the command row still runs.
    auto selectVolume = [&]
    {
        ASSERT_NE(volumeModule(), nullptr);
        ModuleView* view = gRootAlgorithmFrame->GetCanvas()->FindView(volumeModule());
        ASSERT_NE(view, nullptr);
        view->setSelected(true);
    };
    // The rows run in order and share state. Undo, Bypass, Disconnect and Delete all work on the
    // Volume module. Save As comes before Encrypt, whose file is compared with it, and
    // Recent-first reopens that saved file. Exit comes last.
    const std::vector<Row> rows = {
        {ID_SAVE, {}, [&] { EXPECT_EQ(wb.messages.shown().back().first, "Save completed"); }},
        {ID_UNDO, [&] { effect()->addModule(moduletype::kVolume); },
         [&]
         {
             // The row adds a second Volume module and then Undo; exactly one must remain.
             size_t volumes = 0;
             for (const auto& m : effect()->getChildren())
                 volumes += m->getTypeId() == moduletype::kVolume ? 1 : 0;
             EXPECT_EQ(volumes, 1u);
         }},
        // The canvas's selection, judged by the engine's sound and the front panel.
        {ID_BYPASS_MODULE, selectVolume, [&] { EXPECT_NEAR(outputLevel(*effect()), 0.5f, 1e-4f); }},
        {ID_DISCONNECT_MODULE, selectVolume, [&] { EXPECT_EQ(outputLevel(*effect()), 0.0f); }},
        {ID_DELETE, selectVolume,
         [&]
         {
             // After Delete, the module is gone and the panel keeps a single view.
             EXPECT_EQ(volumeModule(), nullptr);
             ASSERT_NE(gPluginEditorFrame, nullptr);
             EXPECT_EQ(gPluginEditorFrame->GetPanel()->getViews().size(), 1u) << "the panel lost the knob";
         }},
        {ID_TOGGLE_SCOPE, {}, [&] { EXPECT_TRUE(gMainFrame->GetScopeWindow()->IsShown()); }},
        {ID_TOGGLE_ANALYSER, {}, [&] { EXPECT_TRUE(gMainFrame->GetAnalyserWindow()->IsShown()); }},
        {ID_SAVE_AS, [&] { wb.script.savePath = files.file("Copy"); },
         [&] { EXPECT_TRUE(fs::exists(savedAs)); }},
        {ID_ENCRYPT, [&] { wb.script.savePath = files.file("Copy"); },
         [&]
         {
             EXPECT_TRUE(fs::exists(sealed));
             // The sealed file must differ byte for byte from the plain save of the same effect.
             EXPECT_NE(readBytes(sealed), readBytes(savedAs));
             // Encrypting writes a copy; the open effect keeps the path it was saved under.
             EXPECT_EQ(gMainFrame->GetFilePath().path(), savedAs) << "the effect keeps its own file";
         }},
        {ID_SNAP_TO_GRID, {}, [&] { EXPECT_NE(gSnapToGrid, snap); }},
        {ID_TOGGLE_HELP, {}, [&] { EXPECT_NE(gMainFrame->GetHelpPane()->IsShown(), helpShown); }},
        {ID_TOGGLE_LIBRARY, {}, [&] { EXPECT_NE(gMainFrame->GetLibraryPane()->IsShown(), libraryShown); }},
        {ID_LOCK_PLUGIN, {}, [&] { EXPECT_FALSE(gPluginEditorFrame->IsLocked()); }},
        {ID_TOGGLE_PLUGIN, {}, [&] { EXPECT_EQ(gPluginEditorFrame, nullptr); }},
        {ID_TOGGLE_PRESETS, {}, [&] { EXPECT_NE(gPresetDlg, nullptr); }},
        {ID_DESCRIPTION, {}, [&] { EXPECT_EQ(modal, (std::vector<std::string>{"Description"})); }},
        {ID_OPEN_AUDIO, {}, [&] { EXPECT_EQ(audioChooser, 1); }},
        {ID_LIVE, {}, [&] { EXPECT_TRUE(AudioHandler::instance()->isMonitoring()); }},
        {ID_MANAGE_PLUGINS, {}, [&] { EXPECT_EQ(pluginManagerRuns, 1); }},
        {ID_PREFERENCES, {}, [&] { EXPECT_EQ(wb.script.preferencesRuns, preferencesRuns + 1); }},
        {ID_ABOUT, {}, [&] { EXPECT_EQ(wb.messages.requests.back().text, "Messages/about.html"); }},
        {ID_SHORTCUTS,
         {},
         [&] { EXPECT_EQ(wb.messages.requests.back().text, "Messages/shortcuts_pc.html"); }},
        {ID_MANUAL,
         {},
         [&] { EXPECT_NE(wb.script.opened.back().find("sdx2_manual.pdf"), std::string::npos); }},
        {ID_WEBSITE, {}, [&] { EXPECT_EQ(wb.script.opened.back(), CMainFrame::kWebsite); }},
        {ID_RECENT_FIRST, [&] { wb.script.saveAnswers = {SaveAnswer::No}; },
         [&] { EXPECT_EQ(gMainFrame->GetFilePath().path(), savedAs); }},
        {ID_NEW, [&] { wb.script.saveAnswers = {SaveAnswer::No}; },
         [&]
         {
             ASSERT_NE(effect(), nullptr);
             EXPECT_EQ(effect()->getName(), "New Algorithm");
             EXPECT_EQ(gPluginEditorFrame, nullptr) << "a new effect has no panel to show yet";
         }},
        {ID_EXIT, [&] { wb.script.saveAnswers = {SaveAnswer::No}; },
         [&]
         {
             // The close completes only once pending events are processed, after which
             // `gMainFrame` is null.
             pump();
             EXPECT_EQ(gMainFrame, nullptr);
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.id);
        if (row.act)
            row.act();
        wb.command(row.id);
        row.observe();
        // Once the main frame is gone, no later row could run.
        if (!gMainFrame)
            break;
    }
    // Audio is stopped only while a main frame exists. The chooser and snap setting are reset so
    // later tests start clean.
    if (gMainFrame)
        AudioHandler::instance()->stop();
    AudioHandler::setSoundFileChooser(nullptr);
    gSnapToGrid = 0;
}

TEST_F(CommandTable, PresetsAndDescriptionOpenFromTheirKeysAndMenuItems)
{
    wxMenuBar* bar = gMainFrame->GetMenuBar();
    struct Key
    {
        int id;
        int code;
    };
    // F5, F6 and F2 are bound to their menu items without modifiers.
    for (const Key k :
         {Key{ID_TOGGLE_PRESETS, WXK_F5}, Key{ID_DESCRIPTION, WXK_F6}, Key{ID_TOGGLE_PLUGIN, WXK_F2}})
    {
        SCOPED_TRACE(k.id);
        wxMenuItem* item = bar->FindItem(k.id);
        ASSERT_NE(item, nullptr);
        // `GetAccel` returns a new entry that the caller owns, hence the `unique_ptr`.
        std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        ASSERT_TRUE(accel);
        EXPECT_EQ(accel->GetKeyCode(), k.code);
        EXPECT_EQ(accel->GetFlags(), wxACCEL_NORMAL);
    }

    // Presets: a modeless toggle over the top-level effect.
    wb.command(ID_TOGGLE_PRESETS);
    ASSERT_NE(gPresetDlg, nullptr);
    EXPECT_EQ(gPresetDlg->GetId(), ID_PRESETS_DIALOG);
    EXPECT_EQ(gPresetDlg->GetTitle(), "Presets");
    EXPECT_TRUE(gPresetDlg->IsShown());
    EXPECT_EQ(gPresetDlg->getEffect(), effect());
    gPresetDlg->nameControl()->SetValue("Loud");
    wxCommandEvent add(wxEVT_BUTTON, kPresetAddId);
    gPresetDlg->GetEventHandler()->ProcessEvent(add);
    ASSERT_EQ(effect()->getPresets().size(), 1u);
    wb.command(ID_TOGGLE_PRESETS);
    pump();
    EXPECT_EQ(gPresetDlg, nullptr);

    // Description: modal, over the top-level effect, stores the text on OK.
    shellPrompts().runModal = [&](wxDialog& d)
    {
        EXPECT_EQ(d.GetId(), ID_DESCRIPTION_DIALOG);
        EXPECT_EQ(d.GetTitle(), "Description");
        return runModalWith(d,
                            [](wxDialog& dialog)
                            {
                                auto& desc = static_cast<CDescDlg&>(dialog);
                                desc.textControl()->SetValue("A quiet room.\nThen a loud one.");
                                wxCommandEvent ok(wxEVT_BUTTON, kDescOkId);
                                dialog.GetEventHandler()->ProcessEvent(ok);
                            });
    };
    wb.command(ID_DESCRIPTION);
    EXPECT_EQ(effect()->getDescription(), "A quiet room.\nThen a loud one.");

    // Presets open while the effect closes: the dialog lets go of it.
    wb.command(ID_TOGGLE_PRESETS);
    ASSERT_NE(gPresetDlg, nullptr);
    wb.script.saveAnswers = {SaveAnswer::No};
    EXPECT_EQ(gMainFrame->CloseAlgorithms(), wxID_YES);
    EXPECT_EQ(gPresetDlg->getEffect(), nullptr);
    gPresetDlg->CloseDialog();
    pump();
}

// Both views of the presets (the Presets window and the front panel's preset
// menu) show the effect's presets as they are now, of the effect open now.
TEST_F(CommandTable, PresetViewsFollowThePresetsAndTheOpenEffect)
{
    // The names in the Presets dialog's list, top to bottom.
    auto listed = []
    {
        std::vector<std::string> names;
        for (unsigned i = 0; i < gPresetDlg->listControl()->GetCount(); ++i)
            names.push_back(gPresetDlg->listControl()->GetString(i).utf8_string());
        return names;
    };
    // The names in the open panel's preset menu; empty when there is no plug-in window or no
    // panel.
    auto inMenu = [this]
    {
        std::vector<std::string> names;
        COptionMenu* menu =
            window() && window()->GetPanel() ? window()->GetPanel()->getPresetMenu() : nullptr;
        if (menu)
            for (int i = 0; i < menu->getNbEntries(); ++i)
                names.push_back(menu->getEntry(i));
        return names;
    };
    // Presses a Presets dialog button and lets its updates run.
    auto press = [](int id)
    {
        wxCommandEvent click(wxEVT_BUTTON, id);
        gPresetDlg->GetEventHandler()->ProcessEvent(click);
        pump();
    };
    using Names = std::vector<std::string>;

    // A second effect with presets of its own, to open later.
    const std::string otherPath = files.file("Other.pub");
    {
        // A second effect, copied from the fixture's effect and given two presets of its own, is
        // saved for the Open step below.
        CompoundModule other(kCompoundTypeId, "Other", 44100u, nullptr);
        ASSERT_TRUE(other.loadFromFile(effectPath));
        for (const char* name : {"Soft", "Hard"})
        {
            CmPreset preset = other.captureCurrentPreset();
            preset.setName(name);
            other.appendPreset(preset);
        }
        ASSERT_TRUE(other.saveToFile(otherPath, false));
    }

    wb.command(ID_TOGGLE_PRESETS); // F5
    ASSERT_NE(gPresetDlg, nullptr);
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(inMenu(), Names{});
    for (const char* name : {"Loud", "Quiet"})
    {
        gPresetDlg->nameControl()->SetValue(name);
        press(kPresetAddId);
    }
    EXPECT_EQ(listed(), (Names{"Loud", "Quiet"}));
    EXPECT_EQ(inMenu(), (Names{"Loud", "Quiet"})) << "the open panel's menu follows an added preset";
    // Selecting index 1 ("Quiet") and moving it up gives {"Quiet", "Loud"}, with the selection
    // following it to 0.
    gPresetDlg->listControl()->SetSelection(1);
    wxCommandEvent chosen(wxEVT_LISTBOX, kPresetListId);
    chosen.SetInt(1);
    gPresetDlg->GetEventHandler()->ProcessEvent(chosen);
    press(kPresetMoveUpId);
    EXPECT_EQ(inMenu(), (Names{"Quiet", "Loud"})) << "and a moved one";
    EXPECT_EQ(gPresetDlg->selectedIndex(), 0) << "the moved preset stays selected";

    // Deleted and added elsewhere (another view of the effect works through
    // the effect itself): the open Presets window follows as the panel's
    // menu does, and what was selected there is no longer taken for another.
    effect()->deletePresetAt(0);
    pump();
    EXPECT_EQ(listed(), (Names{"Loud"})) << "the Presets window drops a preset deleted elsewhere";
    EXPECT_EQ(inMenu(), (Names{"Loud"}));
    EXPECT_EQ(gPresetDlg->selectedIndex(), -1);
    CmPreset again = effect()->captureCurrentPreset();
    again.setName("Quiet");
    effect()->appendPreset(again);
    pump();
    EXPECT_EQ(listed(), (Names{"Loud", "Quiet"})) << "and shows one added elsewhere";
    EXPECT_EQ(inMenu(), (Names{"Loud", "Quiet"}));

    // Ctrl+W closes the effect (not saved), Open brings the other one.
    wb.script.saveAnswers = {SaveAnswer::No};
    // After Close, the dialog stays open but lists nothing. Opening the other effect rebinds it to
    // that effect's two presets.
    wb.command(wxID_CLOSE);
    pump();
    ASSERT_NE(gPresetDlg, nullptr);
    EXPECT_EQ(listed(), Names{}) << "no effect, no presets";
    wb.script.openPath = otherPath;
    wb.command(ID_OPEN);
    settle();
    ASSERT_NE(effect(), nullptr);
    ASSERT_NE(gPresetDlg, nullptr);
    EXPECT_EQ(gPresetDlg->getEffect(), effect());
    EXPECT_EQ(listed(), (Names{"Soft", "Hard"})) << "the Presets window shows the effect opened now";
    EXPECT_EQ(inMenu(), (Names{"Soft", "Hard"}));
    EXPECT_EQ(gPresetDlg->selectedIndex(), -1);

    // A picture for people to look at (only when SDX_SCREENSHOT names a file).
    if (const char* shot = std::getenv("SDX_SCREENSHOT"); shot && *shot)
    {
        gPresetDlg->Raise();
        for (int i = 0; i < 5; ++i)
        {
            wb.ticks(5);
            settle();
        }
        EXPECT_TRUE(shelltest::saveScreenshot(shot));
    }

    // An add on the effect opened now reaches its own panel too.
    gPresetDlg->nameControl()->SetValue("Mid");
    press(kPresetAddId);
    EXPECT_EQ(inMenu(), (Names{"Soft", "Hard", "Mid"}));

    gPresetDlg->CloseDialog();
    pump();
}

TEST_F(CommandTable, TheToolbarShowsTheGeneratorsPicturesInTheChosenSize)
{
    // The toolbar is rebuilt at each size: 32-pixel pictures normally, 24 when small.
    for (const bool small : {false, true})
    {
        SCOPED_TRACE(small);
        gToolbarSmall = small ? 1 : 0;
        gMainFrame->BuildToolBar();
        const int side = small ? 24 : 32;
        for (int id : {ID_NEW, ID_OPEN, ID_SAVE, ID_TOGGLE_HELP, ID_TOGGLE_LIBRARY, ID_TOGGLE_PRESETS,
                       ID_DESCRIPTION, ID_TOGGLE_PLUGIN, ID_LOCK_PLUGIN, ID_OPEN_AUDIO, ID_PLAY, ID_LIVE,
                       ID_TOGGLE_SCOPE, ID_TOGGLE_ANALYSER})
        {
            SCOPED_TRACE(id);
            const wxBitmap picture = toolBar()->FindById(id)->GetNormalBitmap();
            ASSERT_TRUE(picture.IsOk());
            EXPECT_EQ(picture.GetWidth(), side);
            EXPECT_EQ(picture.GetHeight(), side);
            // A drawn picture: transparent around its shape.
            const wxImage image = picture.ConvertToImage();
            // A drawn picture has an alpha channel, with a fully transparent corner.
            ASSERT_TRUE(image.HasAlpha());
            EXPECT_EQ(image.GetAlpha(0, 0), 0);
        }
    }
    // Each picture name has both a `.png` and a `-s.png` file under `System/Toolbar`.
    for (const char* name : {"new", "open", "save", "library", "help", "presets", "description", "plugin",
                             "locked", "audio", "play", "live", "fft", "scope"})
        for (const char* ending : {".png", "-s.png"})
        {
            SCOPED_TRACE(std::string(name) + ending);
            EXPECT_FALSE(findGraphicFile(std::string("System/Toolbar/") + name + ending).empty());
        }
    // The default size is restored and the toolbar rebuilt for later tests.
    gToolbarSmall = 0;
    gMainFrame->BuildToolBar();
}

// A picture of the workbench with the plug-in window and the toolbar, for
// people to look at (saved only when SDX_SCREENSHOT names a file).
TEST_F(CommandTable, Screenshot)
{
    const char* file = std::getenv("SDX_SCREENSHOT");
    if (!file || !*file)
        GTEST_SKIP() << "SDX_SCREENSHOT not set";
    // The windows are raised and given a few rounds of ticks and settling so the picture shows
    // them drawn.
    gMainFrame->Raise();
    window()->Raise();
    for (int i = 0; i < 5; ++i)
    {
        wb.ticks(5);
        settle();
    }
    EXPECT_TRUE(shelltest::saveScreenshot(file));
}
