// The workbench shell started as the program starts it, with the message
// boxes recorded and the prompts scripted.
#include "ShellTestSupport.h"

#include "audio/AudioTestSupport.h"

#include "audio/AudioHandler.h"
#include "engine/CompoundModule.h"
#include "engine/EffectFile.h"
#include "services/ConfigStore.h"
#include "services/Installation.h"
#include "services/wx/SdxDialogs.h"
#include "support/RealKeys.h"
#include "workbench/dialogs/ParamDialog.h"
#include "workbench/dialogs/PresetDialog.h"
#include "workbench/shell/AnalyserWindow.h"
#include "workbench/shell/ChildFrame.h"
#include "workbench/shell/CommandIds.h"
#include "workbench/shell/Hints.h"
#include "workbench/shell/PluginWindow.h"
#include "workbench/shell/ScopeWindow.h"
#include "workbench/shell/SoundLoadWindow.h"

#include <chrono>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>
#include <wx/fileconf.h>
#include <wx/filehistory.h>
#include <wx/menu.h>
#include <wx/progdlg.h>
#include <wx/sashwin.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

using namespace shelltest;

namespace shelltest
{
bool saveScreenshot(const std::string& path);
}

namespace
{

class ShellTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!gGuiReady)
            GTEST_SKIP() << "no display";
    }
};

// The module of this type in the effect, or null.
ADspModule* moduleOfType(const CompoundModule& fx, int typeId)
{
    for (const auto& m : fx.getChildren())
        if (m->getTypeId() == typeId)
            return m.get();
    return nullptr;
}

// An effect file with a stereo pass-through, written by the engine.
void writeEffect(const std::string& path)
{
    CompoundModule fx(kCompoundTypeId, "Saved", 44100u, nullptr);
    fx.addModule(moduletype::kStereoAudioIn)->setPosition(20, 20);
    fx.addModule(moduletype::kStereoAudioOut)->setPosition(500, 300);
    ASSERT_TRUE(fx.saveToFile(path, false));
}

std::string storedRecent(int n)
{
    wxString value;
    configStore().Read(wxString::Format("/file%d", n), &value);
    return value.utf8_string();
}

} // namespace

// --- Start-up -------------------------------------------------------------------

TEST_F(ShellTest, FirstStartShowsHintsThenHardwarePageThenPreferencesAndALaterStartNothing)
{
    Workbench wb;
    wb.messages.defaultAnswer = true; // every hint ticked "Don't show this hint again"
    wb.start();
    ASSERT_NE(wb.frame(), nullptr);
    ASSERT_EQ(wb.messages.requests.size(), 3u);
    const auto& r = wb.messages.requests;
    EXPECT_EQ(r[0].kind, MessageKind::Checkbox);
    EXPECT_EQ(r[0].text, hintText(HINT_WELCOME));
    EXPECT_EQ(r[0].title, "Sonadrix Hint");
    EXPECT_EQ(r[0].checkboxLabel, "Don't show this hint again");
    EXPECT_TRUE(r[0].hintMode);
    EXPECT_EQ(r[1].text, hintText(HINT_VOLUME_WARNING));
    EXPECT_EQ(r[2].kind, MessageKind::Help);
    EXPECT_EQ(r[2].text, "Messages/soundcardsetup.html");
    EXPECT_EQ(r[2].title, "Please choose your hardware!");
    EXPECT_EQ(wb.script.preferencesRuns, 1);
    EXPECT_EQ(wb.script.messagesBeforePreferences, 3u); // after the hardware page
    EXPECT_TRUE(isHintSuppressed(HINT_WELCOME));
    EXPECT_TRUE(isHintSuppressed(HINT_VOLUME_WARNING));
    EXPECT_EQ(wb.frame()->GetTitle(), "Sonadrix");
    EXPECT_EQ(wb.frame()->GetRootEffect(), nullptr); // no effect after start-up

    // A later start in the same settings: no hint, no hardware page, no dialog.
    ASSERT_TRUE(wb.close());
    wb.messages.clear();
    setInitialPreferences();
    wb.start();
    EXPECT_TRUE(wb.messages.requests.empty());
    EXPECT_EQ(wb.script.preferencesRuns, 1);
}

TEST_F(ShellTest, AHintClosedWithoutTheTickComesBack)
{
    Workbench wb;
    wb.messages.defaultAnswer = false;
    wb.start();
    EXPECT_FALSE(isHintSuppressed(HINT_WELCOME));
    ASSERT_TRUE(wb.close());
    wb.messages.clear();
    setInitialPreferences();
    wb.start();
    ASSERT_GE(wb.messages.requests.size(), 2u);
    EXPECT_EQ(wb.messages.requests[0].text, hintText(HINT_WELCOME));
}

// --- Menus and toolbar -------------------------------------------------------------

TEST_F(ShellTest, MenusHoldTheCommandTable)
{
    Workbench wb;
    wb.start();
    wxMenuBar* bar = wb.frame()->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    const std::vector<std::string> titles = {"&File", "&Edit", "&View", "&Audio", "&Options", "&Help"};
    ASSERT_EQ(bar->GetMenuCount(), titles.size());
    for (size_t i = 0; i < titles.size(); ++i)
        EXPECT_EQ(bar->GetMenuLabel(i), titles[i]);

    struct Row
    {
        int id;
        const char* text;
        const char* help;
        wxItemKind kind;
    };
    const Row rows[] = {
        {ID_NEW, "&New\tCtrl-N", "Create a new effect", wxITEM_NORMAL},
        {ID_OPEN, "&Open...\tCtrl-O", "Open an existing effect", wxITEM_NORMAL},
        {ID_SAVE, "&Save\tCtrl-S", "Save the current effect", wxITEM_NORMAL},
        {ID_SAVE_AS, "Save &As", "Save the current effect with a new name", wxITEM_NORMAL},
        {ID_ENCRYPT, "Encrypt...",
         "Save the current effect in an unreadable file (hides your algorithm for public distribution)",
         wxITEM_NORMAL},
        {ID_MANAGE_PLUGINS, "&Manage VST plugins...", "Publish your SDX effects as VST plugins",
         wxITEM_NORMAL},
        {ID_EXIT, "&Exit\tAlt-X", "Quit the program", wxITEM_NORMAL},
        {ID_UNDO, "&Undo\tCtrl-Z", "Undo the last action", wxITEM_NORMAL},
        {ID_BYPASS_MODULE, "&Bypass module", "", wxITEM_NORMAL},
        {ID_DISCONNECT_MODULE, "&Disconnect module", "", wxITEM_NORMAL},
        {ID_DELETE, "D&elete\tDEL", "", wxITEM_NORMAL},
        {ID_SNAP_TO_GRID, "&Snap to grid", "", wxITEM_CHECK},
        {ID_TOGGLE_HELP, "&Help\tF4", "", wxITEM_CHECK},
        {ID_TOGGLE_LIBRARY, "&Library\tF3", "", wxITEM_CHECK},
        {ID_TOGGLE_PLUGIN, "&Plugin\tF2", "", wxITEM_CHECK},
        {ID_TOGGLE_PRESETS, "P&resets\tF5", "", wxITEM_CHECK},
        {ID_DESCRIPTION, "&Description\tF6", "", wxITEM_NORMAL},
        {ID_TOGGLE_SCOPE, "&Oscilloscope\tF7", "", wxITEM_CHECK},
        {ID_TOGGLE_ANALYSER, "&Spectrum Analyser\tF8", "", wxITEM_CHECK},
        {ID_OPEN_AUDIO, "&Open audio file...\tCtrl-Shift-A", "", wxITEM_NORMAL},
        {ID_PLAY, "&Play audio file\tSPACE", "", wxITEM_CHECK},
        {ID_LIVE, "&Live input\tCtrl-Shift-L", "", wxITEM_CHECK},
        {ID_PREFERENCES, "&Preferences", "", wxITEM_NORMAL},
        {ID_ABOUT, "&About\tF1", "", wxITEM_NORMAL},
        {ID_MANUAL, "&Sonadrix Manual...", "", wxITEM_NORMAL},
        {ID_SHORTCUTS, "&Keyboard Shortcuts...", "", wxITEM_NORMAL},
        {ID_WEBSITE, "&Visit orbenic website...", "", wxITEM_NORMAL},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.id);
        wxMenuItem* item = bar->FindItem(row.id);
        ASSERT_NE(item, nullptr);
        // wx writes accelerators its own way; the label part and the key must match.
        const wxString text = wxString::FromUTF8(row.text);
        EXPECT_EQ(item->GetItemLabel().BeforeFirst('\t'), text.BeforeFirst('\t'));
        EXPECT_EQ(item->GetItemLabel().Contains('\t'), text.Contains('\t'));
        EXPECT_EQ(item->GetHelp(), row.help);
        EXPECT_EQ(item->GetKind(), row.kind);
    }
    wxMenuItem* recent = bar->FindItem(ID_RECENT_EFFECTS);
    ASSERT_NE(recent, nullptr);
    EXPECT_NE(recent->GetSubMenu(), nullptr);
    EXPECT_EQ(wb.frame()->GetFileHistory()->GetBaseId(), ID_RECENT_FIRST);
    EXPECT_EQ(wb.frame()->GetFileHistory()->GetMaxFiles(), 9u);
}

TEST_F(ShellTest, ToolbarHoldsFourteenToolsInFiveGroups)
{
    Workbench wb;
    wb.start();
    wxToolBar* tb = wb.frame()->GetToolBar();
    ASSERT_NE(tb, nullptr);
    const int ids[] = {ID_NEW,
                       ID_OPEN,
                       ID_SAVE,
                       -1,
                       ID_TOGGLE_HELP,
                       ID_TOGGLE_LIBRARY,
                       ID_TOGGLE_PRESETS,
                       ID_DESCRIPTION,
                       -1,
                       ID_TOGGLE_PLUGIN,
                       ID_LOCK_PLUGIN,
                       -1,
                       ID_OPEN_AUDIO,
                       ID_PLAY,
                       ID_LIVE,
                       -1,
                       ID_TOGGLE_SCOPE,
                       ID_TOGGLE_ANALYSER};
    ASSERT_EQ(tb->GetToolsCount(), std::size(ids));
    for (size_t i = 0; i < std::size(ids); ++i)
    {
        const wxToolBarToolBase* tool = tb->GetToolByPos(static_cast<int>(i));
        if (ids[i] < 0)
            EXPECT_TRUE(tool->IsSeparator()) << i;
        else
            EXPECT_EQ(tool->GetId(), ids[i]) << i;
    }
    EXPECT_EQ(tb->FindById(ID_TOGGLE_ANALYSER)->GetShortHelp(), "Open the spectrum analyser window");
    EXPECT_EQ(tb->FindById(ID_TOGGLE_SCOPE)->GetKind(), wxITEM_CHECK);
    EXPECT_EQ(tb->FindById(ID_NEW)->GetKind(), wxITEM_NORMAL);
    EXPECT_EQ(tb->GetToolBitmapSize(), wxSize(24, 24)); // first run: small icons

    // The preferences rebuild it: large icons with labels.
    gToolbarSmall = 0;
    gToolbarText = 1;
    wb.frame()->BuildToolBar();
    tb = wb.frame()->GetToolBar();
    EXPECT_EQ(tb->GetToolBitmapSize(), wxSize(32, 32));
    EXPECT_TRUE(tb->HasFlag(wxTB_TEXT));
    EXPECT_EQ(tb->GetToolsCount(), std::size(ids));
}

TEST_F(ShellTest, WindowsCarryTheWorkbenchIconInEverySize)
{
    Workbench wb;
    wb.start();
    wb.command(ID_NEW);
    wb.command(ID_TOGGLE_PLUGIN);
    ASSERT_NE(gPluginEditorFrame, nullptr);
    const std::pair<const char*, wxTopLevelWindow*> windows[] = {
        {"main frame", wb.frame()},
        {"oscilloscope", wb.frame()->GetScopeWindow()},
        {"spectrum analyser", wb.frame()->GetAnalyserWindow()},
        {"plug-in window", gPluginEditorFrame},
    };
    for (const auto& [what, window] : windows)
    {
        SCOPED_TRACE(what);
        ASSERT_NE(window, nullptr);
        const wxIconBundle& icons = window->GetIcons();
        ASSERT_EQ(icons.GetIconCount(), 4u);
        for (const int size : {16, 32, 48, 64})
            EXPECT_EQ(icons.GetIconOfExactSize(wxSize(size, size)).GetWidth(), size);
    }
}

TEST_F(ShellTest, CommandsNeedingAnEffectAreEnabledWithinASecondOfOpening)
{
    Workbench wb;
    wb.start();
    wb.ticks(21);
    wxMenuBar* bar = wb.frame()->GetMenuBar();
    for (int id : {ID_SAVE, ID_UNDO, ID_DELETE, ID_SNAP_TO_GRID, ID_TOGGLE_PLUGIN, ID_TOGGLE_SCOPE})
        EXPECT_FALSE(bar->IsEnabled(id)) << id;
    EXPECT_TRUE(bar->IsEnabled(ID_NEW));
    EXPECT_FALSE(bar->IsEnabled(ID_PLAY)); // no sound file
    EXPECT_TRUE(bar->IsChecked(ID_TOGGLE_HELP));
    wb.command(ID_NEW);
    wb.ticks(20);
    EXPECT_FALSE(bar->IsEnabled(ID_SAVE)); // not yet: the states are refreshed every 21st tick
    wb.ticks(1);
    for (int id : {ID_SAVE, ID_UNDO, ID_DELETE, ID_SNAP_TO_GRID, ID_TOGGLE_PLUGIN, ID_TOGGLE_SCOPE})
        EXPECT_TRUE(bar->IsEnabled(id)) << id;
    EXPECT_TRUE(wb.frame()->GetToolBar()->GetToolEnabled(ID_SAVE));
}

// --- Main timer ---------------------------------------------------------------------

TEST_F(ShellTest, TimerShowsTheMeanCpuLoadInTheTitleEvery11thTick)
{
    Workbench wb;
    wb.start();
    double load = 0.5;
    wb.frame()->SetCpuLoadSource([&] { return load; });
    wb.ticks(10);
    EXPECT_EQ(wb.frame()->GetTitle(), "Sonadrix");
    wb.ticks(1);
    EXPECT_EQ(wb.frame()->GetTitle(), "Sonadrix [CPU load 12.50]"); // one slot of four filled
    wb.ticks(11 * 3);
    EXPECT_EQ(wb.frame()->GetTitle(), "Sonadrix [CPU load 50.00]");
    // Without a stream the audio host reads 0.
    wb.frame()->SetCpuLoadSource([] { return AudioHandler::instance()->getCpuLoad(); });
    wb.ticks(11 * 4);
    EXPECT_EQ(wb.frame()->GetTitle(), "Sonadrix [CPU load 0.00]");
}

TEST_F(ShellTest, AutoSaveRewritesASavedEffectAndLeavesANeverSavedOneAlone)
{
    TempFolder files;
    const std::string path = files.file("auto.pub");
    writeEffect(path);
    Workbench wb;
    wb.start();
    gAutoSaveTime = 1;
    wb.script.openPath = path;
    wb.command(ID_OPEN);
    ASSERT_NE(wb.frame()->GetRootEffect(), nullptr);
    wb.frame()->GetTimerState().autoSaveTicks = 0;
    std::filesystem::remove(path);
    std::ofstream(path) << "stale";
    wb.frame()->GetRootEffect()->setModified();
    // The file must exist for an auto-save; it does, so tick 1201 rewrites it.
    wb.ticks(1200);
    EXPECT_TRUE(wb.frame()->GetRootEffect()->isModified());
    wb.ticks(1);
    EXPECT_FALSE(wb.frame()->GetRootEffect()->isModified());
    std::ifstream in(path);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first.rfind("V|8", 0), 0u) << first;

    // A new effect that was never saved: nothing written, marks kept.
    wb.script.saveAnswers = {SaveAnswer::No};
    wb.command(ID_NEW);
    wb.frame()->GetRootEffect()->setModified();
    wb.ticks(1201);
    EXPECT_TRUE(wb.frame()->GetRootEffect()->isModified());
}

// --- New, Open and the recent effects ---------------------------------------------------

TEST_F(ShellTest, NewCreatesTheChosenTerminatorsAndTheAnalysisTaps)
{
    struct Case
    {
        const char* what;
        int choice;
        int in, out;
    };
    for (const Case& c : {Case{"Mono", 0, 25, 26}, Case{"Stereo", 1, 0, 1}})
    {
        SCOPED_TRACE(c.what);
        Workbench wb;
        wb.start();
        gSampleRate = 48000;
        wb.script.effectType = c.choice;
        wb.command(ID_NEW);
        EXPECT_EQ(wb.script.startChoices, (std::vector<std::string>{"Mono", "Stereo"}));
        EXPECT_EQ(wb.script.startPreselect, 1);
        CompoundModule* fx = wb.frame()->GetRootEffect();
        ASSERT_NE(fx, nullptr);
        EXPECT_EQ(fx->getName(), "New Algorithm");
        EXPECT_EQ(fx->getSampleRateHz(), 48000u); // the stream's rate, not a fixed 44100
        const struct
        {
            int type, x, y;
        } expected[] = {{c.in, 20, 20}, {c.out, 500, 300}, {160, -400, -400}, {161, -400, -400}};
        // The taps are placed at (100, 100) and (250, 100); the canvas, which
        // never shows them, moves them off to (-400, -400).
        for (const auto& e : expected)
        {
            ADspModule* m = moduleOfType(*fx, e.type);
            ASSERT_NE(m, nullptr) << e.type;
            EXPECT_EQ(m->getX(), e.x) << e.type;
            EXPECT_EQ(m->getY(), e.y) << e.type;
        }
        EXPECT_FALSE(anyAlgorithmModified());
        EXPECT_EQ(fx->getUndoSnapshots().size(), 1u);
        EXPECT_EQ(AudioHandler::instance()->getEffect(), fx);
    }
}

TEST_F(ShellTest, NewCancelledInTheStartDialogOrTheSaveQuestionKeepsTheOpenEffect)
{
    Workbench wb;
    wb.start();
    wb.command(ID_NEW);
    CompoundModule* first = wb.frame()->GetRootEffect();
    ASSERT_NE(first, nullptr);
    wb.script.effectType = -1;
    wb.command(ID_NEW);
    EXPECT_EQ(wb.frame()->GetRootEffect(), first);
    EXPECT_EQ(wb.script.saveQuestions, 0);

    first->setModified();
    wb.script.effectType = 1;
    wb.script.saveAnswers = {SaveAnswer::Cancel};
    wb.command(ID_NEW);
    EXPECT_EQ(wb.script.saveQuestions, 1);
    EXPECT_EQ(wb.frame()->GetRootEffect(), first);
    EXPECT_FALSE(AudioHandler::instance()->isRunning());
}

// Effects from one folder and from others: every entry of the menu names
// its file the same way, by its whole path (the toolkit would otherwise
// shorten the ones in the newest entry's folder).
TEST_F(ShellTest, TheRecentMenuShowsEveryEntryByItsPath)
{
    TempFolder one, other;
    const std::vector<std::string> paths = {one.file("Echo.pub"), other.file("Echo.pub"),
                                            one.file("Fuzz.pub")};
    for (const std::string& p : paths)
        writeEffect(p);
    Workbench wb;
    wb.start();
    for (const std::string& p : paths)
    {
        wb.script.openPath = p;
        wb.command(ID_OPEN);
    }
    wxMenuItem* recent = wb.frame()->GetMenuBar()->FindItem(ID_RECENT_EFFECTS);
    ASSERT_NE(recent, nullptr);
    const wxMenuItemList& items = recent->GetSubMenu()->GetMenuItems();
    ASSERT_EQ(items.size(), paths.size());
    size_t n = 0;
    for (const wxMenuItem* item : items)
    {
        const std::string label = item->GetItemLabelText().utf8_string();
        const std::string& path = paths[paths.size() - 1 - n++]; // the newest first
        EXPECT_EQ(label, std::to_string(n) + " " + path);
    }
}

TEST_F(ShellTest, OpenAddsReadableEffectsToTheRecentListOnly)
{
    TempFolder files;
    const std::string good = files.file("good.pub");
    const std::string backup = files.file("good.bak");
    const std::string damaged = files.file("damaged.pub");
    writeEffect(good);
    std::filesystem::copy_file(good, backup);
    std::ofstream(damaged) << "this is no effect file\n";

    struct Case
    {
        const char* what;
        std::string path;
        size_t historyAfter; // entries in the list after the Open
        bool backupNotice;
    };
    Workbench wb;
    wb.start();
    const Case cases[] = {
        {"a readable effect joins the list", good, 1, false},
        {"a backup does not", backup, 1, true},
        {"a damaged file does not", damaged, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        wb.messages.clear();
        wb.script.openPath = c.path;
        wb.command(ID_OPEN);
        EXPECT_NE(wb.frame()->GetRootEffect(), nullptr);
        EXPECT_EQ(wb.frame()->GetFileHistory()->GetCount(), c.historyAfter);
        bool notice = false;
        for (const auto& r : wb.messages.requests)
            notice = notice || r.title == "Backup restored";
        EXPECT_EQ(notice, c.backupNotice);
    }
    EXPECT_EQ(storedRecent(1), good);
    EXPECT_EQ(storedRecent(2), "");
    EXPECT_EQ(gLastEffectFolder, std::filesystem::path(files.path()).parent_path().string());

    // The list is read back at the next start, and its entry opens the effect.
    ASSERT_TRUE(wb.close());
    setInitialPreferences();
    wb.start();
    ASSERT_EQ(wb.frame()->GetFileHistory()->GetCount(), 1u);
    wb.command(ID_RECENT_FIRST);
    ASSERT_NE(wb.frame()->GetRootEffect(), nullptr);
    EXPECT_NE(moduleOfType(*wb.frame()->GetRootEffect(), 1), nullptr);
    EXPECT_EQ(wb.frame()->GetFilePath().path(), good);
}

// A file that is no effect, or an effect renamed in a file manager, is
// refused with a message naming what is wrong; the open effect stays.
TEST_F(ShellTest, OpeningAWrongFileKeepsTheOpenEffectAndSaysWhy)
{
    TempFolder files;
    const std::string good = files.file("good.pub");
    const std::string text = files.file("notes.pub");
    const std::string empty = files.file("empty.pub");
    const std::string renamed = files.file("Renamed.pub");
    writeEffect(good);
    std::ofstream(text) << "Shopping list\nmilk\n";
    std::ofstream{empty};
    writeEffect(files.file("Echo.pub"));
    std::filesystem::rename(files.file("Echo.pub"), renamed);

    const std::string notAnEffect = "\nThis file is not a Sonadrix effect: it does not begin with an effect "
                                    "file's header line.";
    struct Case
    {
        std::string path;
        std::pair<std::string, std::string> shown;
    };
    const Case cases[] = {
        {text, {"Could not open effect [" + text + "]" + notAnEffect, "Error"}},
        {empty, {"Could not open effect [" + empty + "]" + notAnEffect, "Error"}},
        {renamed,
         {"Could not find module [Renamed] in file\nThe file holds the effect [Echo]. An effect file's name "
          "must "
          "match the effect it holds: rename the file to Echo, keeping its extension.",
          "Error"}},
    };
    Workbench wb;
    wb.start();
    wb.script.openPath = good;
    wb.command(ID_OPEN);
    CompoundModule* open = wb.frame()->GetRootEffect();
    ASSERT_NE(open, nullptr);
    ASSERT_NE(moduleOfType(*open, 1), nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        wb.messages.clear();
        wb.script.openPath = c.path;
        wb.command(ID_OPEN);
        EXPECT_EQ(wb.messages.shown(), (std::vector<std::pair<std::string, std::string>>{c.shown}));
        CompoundModule* now = wb.frame()->GetRootEffect();
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now, open) << "the open effect stays";
        EXPECT_NE(moduleOfType(*now, 1), nullptr);
        EXPECT_EQ(wb.frame()->GetFilePath().path(), good);
        EXPECT_EQ(wb.frame()->GetFileHistory()->GetCount(), 1u);
    }
    // A picture for people to look at (only when SDX_SCREENSHOT names a file).
    if (const char* shot = std::getenv("SDX_SCREENSHOT"); shot && *shot)
    {
        wb.frame()->Show();
        wb.frame()->Raise();
        wb.ticks(2);
        EXPECT_TRUE(wxtest::waitForPaint());
        EXPECT_TRUE(saveScreenshot(shot));
    }
}

// An effect holding modules of a type this program does not know opens
// without them, whether they lie in the effect or in one nested in it: the
// Open command replaces the open effect and says once what was left out.
TEST_F(ShellTest, OpeningAnEffectWithModulesOfUnknownTypesOpensItAndSaysWhatWasLeftOut)
{
    TempFolder files;
    Workbench wb;
    wb.start(); // the modules are known from here on
    const std::string good = files.file("good.pub");
    writeEffect(good);
    // A stereo pass-through with a volume, and a nested effect "Inner" with
    // another; the volume at (x, y) is given a type no program knows.
    const auto withUnknownVolumeAt = [](const std::string& name, int x, int y)
    {
        CompoundModule fx(kCompoundTypeId, name, 44100u, nullptr);
        fx.addModule(moduletype::kStereoAudioIn)->setPosition(20, 20);
        fx.addModule(moduletype::kVolumeSt)->setPosition(300, 100);
        fx.addModule(moduletype::kStereoAudioOut)->setPosition(500, 300);
        ADspModule* inner = fx.addModule(kCompoundTypeId);
        inner->setName("Inner");
        dynamic_cast<CompoundModule*>(inner)->addModule(moduletype::kVolumeSt)->setPosition(200, 50);
        std::string text;
        fx.serialize(text);
        const std::string line = "\n" + std::to_string(moduletype::kVolumeSt) + "|" + std::to_string(x) +
                                 "|" + std::to_string(y) + "|";
        const size_t at = text.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        if (at != std::string::npos)
            text.replace(at, line.size(), "\n9999|" + std::to_string(x) + "|" + std::to_string(y) + "|");
        return text;
    };
    struct Case
    {
        const char* name;
        std::string text;
        const char* section; // the effect the notice names
        int volumesLeft;     // in the effect itself
    };
    const Case cases[] = {
        {"Top", withUnknownVolumeAt("Top", 300, 100), "Top", 0},
        {"Outer", withUnknownVolumeAt("Outer", 200, 50), "Inner", 1},
    };
    wb.script.openPath = good;
    wb.command(ID_OPEN);
    ASSERT_NE(wb.frame()->GetRootEffect(), nullptr);
    size_t history = wb.frame()->GetFileHistory()->GetCount();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = files.file(std::string(c.name) + ".pub");
        std::ofstream(path, std::ios::binary) << c.text;
        wb.messages.clear();
        wb.script.openPath = path;
        wb.command(ID_OPEN);
        EXPECT_EQ(wb.messages.shown(), (std::vector<std::pair<std::string, std::string>>{
                                           {std::string("Effect [") + c.section +
                                                "] holds modules of a type this program does not know.\n"
                                                "They were left out: 1 module(s)",
                                            "Error"}}));
        CompoundModule* open = wb.frame()->GetRootEffect();
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->getName(), c.name);
        EXPECT_EQ(wb.frame()->GetFilePath().path(), path);
        EXPECT_EQ(wb.frame()->GetFileHistory()->GetCount(), ++history);
        EXPECT_NE(moduleOfType(*open, moduletype::kStereoAudioOut), nullptr);
        EXPECT_EQ(moduleOfType(*open, moduletype::kVolumeSt) != nullptr, c.volumesLeft == 1);
        EXPECT_NE(moduleOfType(*open, kCompoundTypeId), nullptr);
    }
}

// A file that passes the first look but fails to read (a damaged body, a
// nested effect whose section is missing or that includes itself, an old
// version, an encrypted file, a file gone) is read off to the side and
// refused as a whole: the open effect keeps its frames, its front panel, its
// audio and its changes, nothing is asked, and one message names the file.
TEST_F(ShellTest, AFileThatFailsToReadLeavesTheOpenEffectUntouched)
{
    TempFolder files;
    // The text of an effect named name with a stereo pass-through, a volume
    // on the front panel and a nested effect "Inner", as the engine writes it.
    const auto effectText = [](const std::string& name)
    {
        CompoundModule fx(kCompoundTypeId, name, 44100u, nullptr);
        fx.addModule(moduletype::kStereoAudioIn)->setPosition(20, 20);
        ADspModule* vol = fx.addModule(moduletype::kVolumeSt);
        fx.addModule(moduletype::kStereoAudioOut)->setPosition(500, 300);
        fx.setParamExported(vol->getParams().front(), true);
        ADspModule* inner = fx.addModule(kCompoundTypeId);
        inner->setName("Inner");
        dynamic_cast<CompoundModule*>(inner)->addModule(moduletype::kVolumeSt);
        std::string text;
        fx.serialize(text);
        return text;
    };
    const auto replaced = [](std::string text, const std::string& from, const std::string& to)
    {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
        return text;
    };
    Workbench wb;
    wb.start(); // the modules are known from here on
    const std::string good = files.file("Good.pub");
    std::ofstream(good, std::ios::binary) << effectText("Good");

    struct Case
    {
        const char* what;
        std::string fileName;
        std::string bytes; // nothing is written when empty
        std::string why;   // what the message says after naming the file
    };
    const std::string cut = effectText("Cut");
    const std::string damaged = "Effect [Cut] is damaged: the file ends early, before the effect is complete "
                                "(it may have been cut off)";
    const Case cases[] = {
        {"a body cut short", "Cut.pub", cut.substr(0, cut.find("IS|") + 3), damaged},
        {"a backup cut short (no backup notice follows)", "Cut.bak", cut.substr(0, cut.find("IS|") + 3),
         damaged},
        {"a nested effect's section missing", "Hollow.pub",
         replaced(effectText("Hollow"), "N|Inner", "N|Elsewhere"), "Could not find module [Inner] in file"},
        {"a nested effect including itself", "Mirror.pub",
         replaced(effectText("Mirror"), "\nInner\n", "\nMirror\n"),
         "Nested effect [Mirror] includes itself and cannot be read"},
        {"version 2", "Old.pub", replaced(effectText("Old"), "V|8", "V|2"),
         "Sorry, cannot open that effect - unsupported version.\n"
         "The file is of version 2, an early format this program does not read: it reads versions 3 and "
         "later."},
        {"version 0", "Oldest.pub", replaced(effectText("Oldest"), "V|8", "V|0"),
         "Sorry, cannot open that effect - unsupported version.\n"
         "The file is of version 0, an early format this program does not read: it reads versions 3 and "
         "later."},
        {"an encrypted file of noise", "Sealed.enc", "\x13\x37 no effect in here \x01\x02",
         "You cannot load encrypted effects back into the workbench!\n"
         "To edit the effect, please load the original .pub file"},
        {"a file that is gone", "Gone.pub", "", "The file cannot be read."},
    };

    wb.script.openPath = good;
    wb.command(ID_OPEN);
    CompoundModule* open = wb.frame()->GetRootEffect();
    ASSERT_NE(open, nullptr);
    ASSERT_NE(gPluginEditorFrame, nullptr) << "an effect with a front panel shows it";
    CPluginEditorFrame* panel = gPluginEditorFrame;
    CompoundModule* inner = nullptr;
    for (const auto& m : open->getChildren())
        if (auto* c = dynamic_cast<CompoundModule*>(m.get()))
            inner = c;
    ASSERT_NE(inner, nullptr);
    wb.frame()->OpenSubAlgorithm(inner);
    const std::vector<CChildFrame*> frames = gAlgorithmFrames;
    ASSERT_EQ(frames.size(), 2u);
    CChildFrame* root = wb.frame()->GetRootFrame();
    const wxString title = root->GetTitle();
    const size_t modules = open->getChildren().size();
    AudioHandler* audio = AudioHandler::instance();
    ASSERT_TRUE(audio->selectOutputDevice("[ALSA] sdxtest"));
    ASSERT_TRUE(audio->selectInputDevice("[ALSA] sdxtest"));
    wb.command(ID_LIVE);
    ASSERT_TRUE(audio->isMonitoring());
    open->setModified(); // an unsaved change, which a failed Open must not ask about
    wb.script.saveAnswers.clear();

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = files.file(c.fileName);
        if (!c.bytes.empty())
            std::ofstream(path, std::ios::binary) << c.bytes;
        wb.messages.clear();
        wb.script.openPath = path;
        wb.command(ID_OPEN);
        EXPECT_EQ(wb.messages.shown(), (std::vector<std::pair<std::string, std::string>>{
                                           {"Could not open effect [" + path + "]\n" + c.why, "Error"}}));
        EXPECT_EQ(wb.script.saveQuestions, 0);
        EXPECT_EQ(wb.frame()->GetRootEffect(), open);
        EXPECT_EQ(open->getChildren().size(), modules);
        EXPECT_TRUE(anyAlgorithmModified()) << "the unsaved change is still there";
        EXPECT_EQ(gAlgorithmFrames, frames);
        EXPECT_EQ(wb.frame()->GetRootFrame(), root);
        EXPECT_EQ(root->GetTitle(), title);
        EXPECT_EQ(wb.frame()->GetFilePath().path(), good);
        EXPECT_EQ(gPluginEditorFrame, panel);
        EXPECT_EQ(audio->getEffect(), open);
        EXPECT_TRUE(audio->isMonitoring());
        EXPECT_EQ(wb.frame()->GetFileHistory()->GetCount(), 1u);
    }
    wb.command(ID_LIVE);
}

// --- Closing -------------------------------------------------------------------------------

TEST_F(ShellTest, ClosingWithAModifiedEffectAsksFirst)
{
    struct Case
    {
        const char* what;
        SaveAnswer answer;
        bool closes;
        bool written;
    };
    for (const Case& c : {Case{"Cancel keeps the frame", SaveAnswer::Cancel, false, false},
                          Case{"No closes without saving", SaveAnswer::No, true, false},
                          Case{"Yes saves, then closes", SaveAnswer::Yes, true, true}})
    {
        SCOPED_TRACE(c.what);
        TempFolder files;
        Workbench wb;
        wb.start();
        wb.command(ID_NEW);
        wb.frame()->GetRootEffect()->setModified();
        wb.script.saveAnswers = {c.answer};
        wb.script.savePath = files.file("closing"); // Save As adds ".pub"
        EXPECT_EQ(wb.close(), c.closes);
        EXPECT_EQ(wb.script.saveQuestions, 1);
        EXPECT_EQ(wb.script.saveQuestionText, "Do you want to save your changes first?");
        EXPECT_EQ(wb.script.saveQuestionTitle, "Question");
        EXPECT_EQ(fileExists(files.file("closing.pub")), c.written);
        if (!c.closes)
        {
            ASSERT_NE(wb.frame(), nullptr);
            EXPECT_NE(wb.frame()->GetRootEffect(), nullptr);
            EXPECT_FALSE(AudioHandler::instance()->isRunning());
        }
    }
}

TEST_F(ShellTest, ClosingAnUnmodifiedEffectAsksNothing)
{
    Workbench wb;
    wb.start();
    wb.command(ID_NEW);
    EXPECT_TRUE(wb.close());
    EXPECT_EQ(wb.script.saveQuestions, 0);
}

// --- View, audio and help ------------------------------------------------------------------

TEST_F(ShellTest, HelpCommandsShowTheirPagesAndHandFilesToTheDesktop)
{
    Workbench wb;
    wb.start();
    wb.messages.clear();
    wb.command(ID_ABOUT);
    wb.command(ID_SHORTCUTS);
    wb.command(ID_TOGGLE_PLUGIN); // no effect open
    wb.command(ID_TOGGLE_PRESETS);
    ASSERT_EQ(wb.messages.requests.size(), 4u);
    EXPECT_EQ(wb.messages.shown()[0],
              std::make_pair(std::string("Messages/about.html"), std::string("Sonadrix")));
    EXPECT_EQ(wb.messages.shown()[1],
              std::make_pair(std::string("Messages/shortcuts_pc.html"), std::string("Sonadrix - Shortcuts")));
    EXPECT_EQ(wb.messages.shown()[2],
              std::make_pair(std::string("Please load an algorithm first!"), std::string("Oops")));
    wb.command(ID_MANUAL);
    wb.command(ID_WEBSITE);
    ASSERT_EQ(wb.script.opened.size(), 2u);
    EXPECT_EQ(wb.script.opened[0], getInstallDir() + "/Documentation/sdx2_manual.pdf");
    EXPECT_EQ(wb.script.opened[1], CMainFrame::kWebsite);
    EXPECT_EQ(wb.messages.requests.size(), 4u); // an opened target needs no message
    wb.command(ID_PREFERENCES);
    EXPECT_EQ(wb.script.preferencesRuns, 2); // first run + the command

    // Without an opener on the desktop the user is told, not left waiting.
    wb.script.openerFound = false;
    for (int id : {ID_MANUAL, ID_WEBSITE})
    {
        wb.messages.clear();
        wb.command(id);
        ASSERT_EQ(wb.messages.requests.size(), 1u);
        EXPECT_EQ(wb.messages.requests[0].title, "Sonadrix");
        EXPECT_NE(
            wb.messages.requests[0].text.find(id == ID_MANUAL ? "sdx2_manual.pdf" : CMainFrame::kWebsite),
            std::string::npos);
    }
}

// The desktop's own opener answers false when there is none to start.
// The Keyboard Shortcuts page names every key the workbench takes: those of
// the menus and those of the frame itself (closing the effect window).
TEST_F(ShellTest, TheShortcutsPageNamesEveryKey)
{
    Workbench wb;
    wb.start();
    std::ifstream in(getHelpDir() + "/Messages/shortcuts_pc.html");
    ASSERT_TRUE(in.good());
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    auto spelled = [](int flags, int code)
    {
        std::string text;
        if (flags & wxACCEL_CTRL)
            text += "Ctrl+";
        if (flags & wxACCEL_SHIFT)
            text += "Shift+";
        if (flags & wxACCEL_ALT)
            text += "Alt+";
        if (code >= WXK_F1 && code <= WXK_F12)
            text += "F" + std::to_string(code - WXK_F1 + 1);
        else if (code == WXK_DELETE)
            text += "Del";
        else if (code == WXK_SPACE)
            text += "Space";
        else
            text += static_cast<char>(code);
        return text;
    };
    std::vector<std::string> keys = {"Ctrl+W", "Ctrl+F4"}; // the frame's own
    wxMenuBar* bar = wb.frame()->GetMenuBar();
    std::vector<wxMenu*> menus;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        menus.push_back(bar->GetMenu(i));
    while (!menus.empty())
    {
        wxMenu* menu = menus.back();
        menus.pop_back();
        for (wxMenuItem* item : menu->GetMenuItems())
        {
            if (item->GetSubMenu())
                menus.push_back(item->GetSubMenu());
            std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
            if (accel)
                keys.push_back(spelled(accel->GetFlags(), accel->GetKeyCode()));
        }
    }
    EXPECT_GT(keys.size(), 10u);
    for (const std::string& key : keys)
        EXPECT_NE(page.find("<b>" + key + "</b>"), std::string::npos) << key;
}

TEST_F(ShellTest, DesktopOpenerMissingFromThePathAnswersFalse)
{
    TempFolder empty;
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", empty.path().c_str(), 1);
    resetShellPrompts();
    const bool opened = shellPrompts().openWithDesktop("/nonexistent/manual.pdf");
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_FALSE(opened);
}

TEST_F(ShellTest, DesktopOpenerGetsThePathAsOneArgument)
{
    const std::string hostile = "/tmp/a b; rm -rf ~ $(reboot)/manual.pdf";
    EXPECT_EQ(desktopOpenCommand(hostile), (std::vector<std::string>{"xdg-open", hostile}));
}

TEST_F(ShellTest, SnapToGridIsStoredAtOnce)
{
    Workbench wb;
    wb.start();
    const int before = gSnapToGrid;
    wb.command(ID_SNAP_TO_GRID);
    EXPECT_EQ(gSnapToGrid, before == 0 ? 1 : 0);
    ASSERT_TRUE(wb.close());
    setInitialPreferences();
    wb.start();
    EXPECT_EQ(gSnapToGrid, before == 0 ? 1 : 0);
}

TEST_F(ShellTest, PaneTogglesLayTheClientAreaOut)
{
    Workbench wb;
    wb.start();
    CMainFrame* f = wb.frame();
    const wxSize client = f->GetClientSize();
    const int l = static_cast<int>(client.GetWidth() * 0.2f);
    wb.command(ID_TOGGLE_LIBRARY); // only help shown
    EXPECT_FALSE(f->GetLibraryPane()->IsShown());
    EXPECT_EQ(f->GetHelpPane()->GetRect(), wxRect(0, 0, l, client.GetHeight()));
    EXPECT_EQ(f->GetClientWindow()->GetRect(), wxRect(l, 0, client.GetWidth() - l, client.GetHeight()));
    wb.command(ID_TOGGLE_HELP); // both hidden
    EXPECT_EQ(f->GetClientWindow()->GetRect(), wxRect(0, 0, client.GetWidth(), client.GetHeight()));
    wb.command(ID_TOGGLE_LIBRARY);
    wb.command(ID_TOGGLE_HELP);
    const int t = static_cast<int>(client.GetHeight() * 0.7f);
    EXPECT_EQ(f->GetLibraryPane()->GetRect(), wxRect(0, 0, l, t));
    EXPECT_EQ(f->GetHelpPane()->GetRect(), wxRect(0, t, l, client.GetHeight() - t));
}

TEST_F(ShellTest, SashDragsHoldUntilTheNextResize)
{
    Workbench wb;
    wb.start();
    CMainFrame* f = wb.frame();
    const wxSize client = f->GetClientSize();
    wxSashEvent drag(ID_SASH_LIBRARY, wxSASH_RIGHT);
    drag.SetDragRect(wxRect(0, 0, 300, 10));
    f->OnLibrarySashDragged(drag);
    EXPECT_EQ(f->GetLibraryPane()->GetSize().GetWidth(), 300);
    EXPECT_EQ(f->GetHelpPane()->GetSize().GetWidth(), 300);
    EXPECT_EQ(f->GetClientWindow()->GetRect(), wxRect(300, 0, client.GetWidth() - 300, client.GetHeight()));

    wxSashEvent top(ID_SASH_HELP, wxSASH_TOP);
    top.SetDragRect(wxRect(0, 0, 10, 200));
    f->OnHelpSashDragged(top);
    EXPECT_EQ(f->GetHelpPane()->GetRect(), wxRect(0, client.GetHeight() - 200, 300, 200));
    EXPECT_EQ(f->GetLibraryPane()->GetRect(), wxRect(0, 0, 300, client.GetHeight() - 200));

    wxSizeEvent resized;
    f->OnSize(resized);
    EXPECT_EQ(f->GetLibraryPane()->GetSize().GetWidth(), static_cast<int>(client.GetWidth() * 0.2f));
}

TEST_F(ShellTest, PlayAndLiveSwitchBetweenEachOther)
{
    Workbench wb;
    wb.start();
    AudioHandler* audio = AudioHandler::instance();
    ASSERT_TRUE(audio->selectOutputDevice("[ALSA] sdxtest"));
    ASSERT_TRUE(audio->selectInputDevice("[ALSA] sdxtest"));
    wb.command(ID_LIVE);
    EXPECT_TRUE(audio->isMonitoring());
    wb.command(ID_PLAY); // no sound file loaded: stops the live input
    EXPECT_FALSE(audio->isMonitoring());
    EXPECT_FALSE(audio->isPlaying());
    wb.command(ID_LIVE);
    wb.command(ID_LIVE); // Live again stops it
    EXPECT_FALSE(audio->isMonitoring());
    EXPECT_FALSE(audio->isRunning());
}

// Every tick of the menus, and the toolbar's toggle where it has one, shows
// its own state: each state switched on and off again alone by its command,
// the menus and tools read after the periodic update, every other tick and
// toggle staying as it was.
TEST_F(ShellTest, EveryMenuTickFollowsItsOwnStateOnAndOff)
{
    Workbench wb;
    wb.start();
    AudioHandler* audio = AudioHandler::instance();
    ASSERT_TRUE(audio->selectOutputDevice("[ALSA] sdxtest"));
    ASSERT_TRUE(audio->selectInputDevice("[ALSA] sdxtest"));
    audiotest::WavSpec tone;
    tone.data = std::vector<uint8_t>(4 * 4410, 0x10);
    audiotest::writeBytes(wb.config.file("tone.wav"), audiotest::makeWav(tone));
    wb.script.openPath = wb.config.file("tone.wav");
    wb.command(ID_OPEN_AUDIO);
    ASSERT_TRUE(audio->hasSoundFile());
    wb.command(ID_NEW);
    ASSERT_NE(gRootAlgorithmFrame, nullptr);
    CMainFrame* f = wb.frame();
    const struct
    {
        const char* what;
        int id; // the menu item, its command, and its tool when the toolbar has one
        std::function<bool()> state;
    } ticks[] = {
        {"Snap to grid", ID_SNAP_TO_GRID, [] { return gSnapToGrid == 1; }},
        {"Help", ID_TOGGLE_HELP, [f] { return f->GetHelpPane()->IsShown(); }},
        {"Library", ID_TOGGLE_LIBRARY, [f] { return f->GetLibraryPane()->IsShown(); }},
        {"Plugin", ID_TOGGLE_PLUGIN, [] { return gPluginEditorFrame != nullptr; }},
        {"Presets", ID_TOGGLE_PRESETS, [] { return gPresetDlg != nullptr; }},
        {"Oscilloscope", ID_TOGGLE_SCOPE, [f] { return f->GetScopeWindow()->IsShown(); }},
        {"Spectrum Analyser", ID_TOGGLE_ANALYSER, [f] { return f->GetAnalyserWindow()->IsShown(); }},
        {"Play audio file", ID_PLAY, [audio] { return audio->isPlaying(); }},
        {"Live input", ID_LIVE, [audio] { return audio->isMonitoring(); }},
    };
    wxMenuBar* bar = f->GetMenuBar();
    wxToolBar* tools = f->GetToolBar();
    ASSERT_NE(tools, nullptr);
    // What each item shows: its menu tick, then its tool's state (false without one).
    const auto shown = [&]
    {
        std::vector<std::pair<bool, bool>> out;
        for (const auto& t : ticks)
            out.emplace_back(bar->IsChecked(t.id), tools->FindById(t.id) && tools->GetToolState(t.id));
        return out;
    };
    wb.ticks(21);
    for (const auto& t : ticks)
        EXPECT_EQ(bar->IsChecked(t.id), t.state()) << t.what << " at the start";
    for (size_t i = 0; i < std::size(ticks); ++i)
        for (const char* round : {"switched", "switched back"})
        {
            SCOPED_TRACE(std::string(ticks[i].what) + " " + round);
            const bool before = ticks[i].state();
            const std::vector<std::pair<bool, bool>> others = shown();
            wb.command(ticks[i].id);
            pump();
            ASSERT_NE(ticks[i].state(), before) << "the command switches its state";
            wb.ticks(21);
            const std::vector<std::pair<bool, bool>> now = shown();
            for (size_t k = 0; k < std::size(ticks); ++k)
            {
                if (k != i)
                {
                    EXPECT_EQ(now[k], others[k]) << ticks[k].what << " moved";
                    continue;
                }
                EXPECT_EQ(now[k].first, ticks[i].state()) << "the menu's tick";
                if (tools->FindById(ticks[i].id))
                {
                    EXPECT_EQ(now[k].second, ticks[i].state()) << "the tool";
                }
            }
        }
    audio->stop();
}

// Space, as the shortcut page promises, plays the sound file and stops it again.
TEST_F(ShellTest, SpacePlaysTheSoundFileAndStopsIt)
{
    Workbench wb;
    wb.start();
    AudioHandler* audio = AudioHandler::instance();
    ASSERT_TRUE(audio->selectOutputDevice("[ALSA] sdxtest"));
    audiotest::WavSpec tone;
    tone.data = std::vector<uint8_t>(4 * 4410, 0x10);
    audiotest::writeBytes(wb.config.file("tone.wav"), audiotest::makeWav(tone));
    wb.script.openPath = wb.config.file("tone.wav");
    wb.command(ID_OPEN_AUDIO);
    ASSERT_TRUE(audio->hasSoundFile());
    auto press = [](int key, int modifiers)
    {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = key;
        event.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
        event.SetEventObject(gMainFrame);
        gMainFrame->ProcessWindowEvent(event);
        pump();
    };
    press(WXK_SPACE, wxMOD_CONTROL); // not the shortcut
    EXPECT_FALSE(audio->isPlaying());
    press(WXK_SPACE, wxMOD_NONE);
    EXPECT_TRUE(audio->isPlaying());
    press(WXK_SPACE, wxMOD_NONE);
    EXPECT_FALSE(audio->isPlaying());
}

// Watches for the sound-file progress window as it shows, noting what it
// says and whether the workbench is closed to other input meanwhile, and
// presses its Cancel button when asked to.
class ProgressWindowWatch final : public wxEventFilter
{
  public:
    ProgressWindowWatch() { wxEvtHandler::AddFilter(this); }
    ~ProgressWindowWatch() override { wxEvtHandler::RemoveFilter(this); }
    ProgressWindowWatch(const ProgressWindowWatch&) = delete;
    ProgressWindowWatch& operator=(const ProgressWindowWatch&) = delete;

    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() != wxEVT_SHOW || !static_cast<wxShowEvent&>(event).IsShown())
            return Event_Skip;
        // Shown while it is being made: the toolkit's class records do not
        // know it yet, the language's do.
        auto* window = dynamic_cast<wxGenericProgressDialog*>(event.GetEventObject());
        if (!window)
            return Event_Skip;
        ++shown;
        title = window->GetTitle().utf8_string();
        message = window->GetMessage().utf8_string();
        frameEnabled = gMainFrame->IsEnabled();
        if (cancel)
            wxtest::click(*window, wxID_CANCEL);
        return Event_Skip;
    }

    bool cancel = false;
    int shown = 0;
    std::string title, message;
    bool frameEnabled = true;
};

// The level the sound file plays at: the left channel a little after the
// first frame with sound the test device wrote, with no effect open.
float playedLevel(AudioHandler* audio)
{
    audiotest::writeBytes(alsaOutputPath(), {});
    audio->startPlayback();
    EXPECT_TRUE(audio->isPlaying());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (audio->framesProcessed() < 20000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    audio->stop();
    audio->closeStream();
    const std::vector<float> out = audiotest::readFloats(alsaOutputPath());
    for (size_t f = 0; f + 2000 < out.size() / 2; ++f)
        if (out[2 * f] != 0.0f)
            return out[2 * (f + 2000)];
    return 0.0f;
}

// A sound file that loads at once shows no progress window; one that takes a
// while shows it over the closed workbench. Its Cancel leaves the sound
// loaded before; let run, the load replaces that sound and the window goes.
TEST_F(ShellTest, ASlowSoundFileLoadShowsProgressAndCancelKeepsTheSoundBefore)
{
    Workbench wb;
    wb.start();
    AudioHandler* audio = AudioHandler::instance();
    ASSERT_TRUE(audio->selectOutputDevice("[ALSA] sdxtest"));
    gSampleRate = 44100;
    audiotest::WavSpec quiet; // one piece at the running rate, a steady level of 1/8
    for (int k = 0; k < 2 * 10000; ++k)
        audiotest::putLe(quiet.data, 0x1000, 2);
    audiotest::writeBytes(wb.config.file("quiet.wav"), audiotest::makeWav(quiet));
    audiotest::WavSpec loud; // ten seconds at 48 kHz, converted as it loads: 1/4
    loud.rate = 48000;
    for (int k = 0; k < 2 * 480000; ++k)
        audiotest::putLe(loud.data, 0x2000, 2);
    audiotest::writeBytes(wb.config.file("loud.wav"), audiotest::makeWav(loud));

    ProgressWindowWatch watch;
    wb.messages.clear(); // the first start's hints
    wb.script.openPath = wb.config.file("quiet.wav");
    wb.command(ID_OPEN_AUDIO);
    ASSERT_TRUE(audio->hasSoundFile());
    EXPECT_EQ(watch.shown, 0);

    // Slow loads: the window shows from the first piece on.
    audio->setSoundLoadProgress(soundLoadWindows(std::chrono::milliseconds(0)));
    watch.cancel = true;
    wb.script.openPath = wb.config.file("loud.wav");
    wb.command(ID_OPEN_AUDIO);
    EXPECT_EQ(watch.shown, 1);
    EXPECT_EQ(watch.title, "Loading sound file");
    EXPECT_EQ(watch.message, "Loading loud.wav");
    EXPECT_FALSE(watch.frameEnabled);
    EXPECT_TRUE(wb.messages.requests.empty());
    EXPECT_TRUE(gMainFrame->IsEnabled());
    EXPECT_TRUE(audio->hasSoundFile());
    EXPECT_EQ(playedLevel(audio), 0.125f);

    watch.cancel = false;
    wb.command(ID_OPEN_AUDIO);
    EXPECT_EQ(watch.shown, 2);
    EXPECT_TRUE(wb.messages.requests.empty());
    EXPECT_TRUE(gMainFrame->IsEnabled());
    for (wxWindow* w : wxTopLevelWindows)
        EXPECT_EQ(dynamic_cast<wxGenericProgressDialog*>(w), nullptr) << "the progress window stayed";
    EXPECT_NEAR(playedLevel(audio), 0.25f, 1e-3f);
    audio->setSoundLoadProgress(soundLoadWindows());
}

// The progress window names the file as every message does: a name that is
// not UTF-8 (it made the line empty), or holds a control character, shows
// with those bytes written out.
TEST_F(ShellTest, TheProgressWindowNamesAFileThatIsNotUtf8)
{
    Workbench wb;
    wb.start();
    const std::pair<std::string, std::string> cases[] = {
        {"loud.wav", "Loading loud.wav"},
        {"caf\xE9.wav", "Loading caf\\xE9.wav"},
        {"a\x1B[1mb.aiff", "Loading a\\x1B[1mb.aiff"},
    };
    for (const auto& [name, shown] : cases)
    {
        ProgressWindowWatch watch;
        {
            const std::unique_ptr<SoundLoadProgress> window =
                soundLoadWindows(std::chrono::milliseconds(0))(wb.frame(), wb.config.file(name));
            EXPECT_TRUE(window->update(0.5));
        }
        EXPECT_EQ(watch.shown, 1) << shown;
        EXPECT_EQ(watch.message, shown);
        EXPECT_EQ(watch.title, "Loading sound file");
    }
}

// A sound file that does not load at a new rate is set aside: Play greys
// and shows nothing playing, and Space then plays nothing and leaves Play
// unticked; once the file loads again Play is there to press.
TEST_F(ShellTest, ASoundFileSetAsideAtANewRateGreysPlayUntilItLoadsAgain)
{
    Workbench wb;
    wb.start();
    AudioHandler* audio = AudioHandler::instance();
    ASSERT_TRUE(audio->selectOutputDevice("[ALSA] sdxtest"));
    gSampleRate = 44100;
    audiotest::WavSpec take;
    take.data.assign(4 * 4410, 0x10);
    const std::string path = wb.config.file("take.wav");
    audiotest::writeBytes(path, audiotest::makeWav(take));
    wb.script.openPath = path;
    wb.command(ID_OPEN_AUDIO);
    wb.command(ID_PLAY);
    ASSERT_TRUE(audio->isPlaying());
    wb.ticks(21);
    wxMenuBar* bar = wb.frame()->GetMenuBar();
    EXPECT_TRUE(bar->IsEnabled(ID_PLAY));
    EXPECT_TRUE(bar->IsChecked(ID_PLAY));

    std::filesystem::rename(path, path + ".away");
    wb.messages.clear();
    audio->setSampleRate(48000);
    EXPECT_EQ(wb.messages.requests.size(), 1u);
    wb.ticks(21);
    EXPECT_FALSE(bar->IsEnabled(ID_PLAY));
    EXPECT_FALSE(bar->IsChecked(ID_PLAY));
    EXPECT_FALSE(wb.frame()->GetToolBar()->GetToolEnabled(ID_PLAY));
    EXPECT_FALSE(wb.frame()->GetToolBar()->GetToolState(ID_PLAY));
    const bool help = bar->IsChecked(ID_TOGGLE_HELP);
    // F4 after Space: once the help pane has toggled, Space has been handled.
    ASSERT_TRUE(wxtest::focusWindow(*wb.frame()) && wxtest::pressKeys("space") && wxtest::pressKeys("F4"))
        << "no XTest on this server";
    ASSERT_TRUE(wxtest::runUntil([&] { return bar->IsChecked(ID_TOGGLE_HELP) != help; }));
    wb.ticks(21);
    EXPECT_FALSE(audio->isPlaying());
    EXPECT_FALSE(bar->IsChecked(ID_PLAY)) << "Play shows something playing";
    // The frame keeps Space to itself while Play is greyed: passed on, it
    // reaches the menu's own accelerator, which under a window manager ticks
    // the greyed item with nothing playing.
    wxKeyEvent space(wxEVT_CHAR_HOOK);
    space.m_keyCode = WXK_SPACE;
    space.SetEventObject(wb.frame());
    wb.frame()->ProcessWindowEvent(space);
    EXPECT_FALSE(space.GetSkipped()) << "Space on a greyed Play went on past the frame";
    EXPECT_FALSE(audio->isPlaying());
    // With no control of the frame focused, GTK runs the menu's accelerator
    // before the frame sees the key, and flips the greyed item's tick behind
    // the toolkit's back: the menu shows what runs once it opens.
    using SetActive = void (*)(void*, int);
    const auto setActive = reinterpret_cast<SetActive>(dlsym(RTLD_DEFAULT, "gtk_check_menu_item_set_active"));
    ASSERT_NE(setActive, nullptr);
    setActive(bar->FindItem(ID_PLAY)->GetMenuItem(), 1);
    ASSERT_TRUE(bar->IsChecked(ID_PLAY));
    wxMenuEvent open(wxEVT_MENU_OPEN, 0, bar->GetMenu(bar->FindMenu("Audio")));
    open.SetEventObject(wb.frame());
    wb.frame()->ProcessWindowEvent(open);
    EXPECT_FALSE(bar->IsChecked(ID_PLAY)) << "the Audio menu opens with Play ticked and nothing playing";

    std::filesystem::rename(path + ".away", path);
    audio->setSampleRate(44100);
    wb.ticks(21);
    EXPECT_TRUE(bar->IsEnabled(ID_PLAY));
    EXPECT_FALSE(bar->IsChecked(ID_PLAY));
    EXPECT_EQ(wb.messages.requests.size(), 1u);
}

TEST_F(ShellTest, ExitClosesUnlessTheSaveQuestionIsCancelled)
{
    Workbench wb;
    wb.start();
    wb.command(ID_NEW);
    wb.frame()->GetRootEffect()->setModified();
    wb.script.saveAnswers = {SaveAnswer::Cancel};
    wb.command(ID_EXIT);
    pump();
    ASSERT_NE(wb.frame(), nullptr); // a forced close that was cancelled leaves the frame
    EXPECT_NE(wb.frame()->GetRootEffect(), nullptr);
    wb.script.saveAnswers = {SaveAnswer::No};
    wb.command(ID_EXIT);
    pump();
    EXPECT_EQ(wb.frame(), nullptr);
}

// Quitting goes with every window the workbench opened once the save
// question is answered, and Cancel closes none. A menu key pressed in a
// window, or the main frame, between the answer and the windows' going does
// nothing: no About page (F1), no new effect (Ctrl+N) on the frame that is
// going, no refusal of Presets (F5) for the closed effect.
TEST_F(ShellTest, QuittingGoesWithEveryWindowOnceTheQuestionIsAnswered)
{
    Workbench wb;
    wb.start();
    wb.command(ID_NEW);
    CompoundModule* effect = wb.frame()->GetRootEffect();
    ASSERT_NE(effect, nullptr);
    ADspModule* audioIn = moduleOfType(*effect, moduletype::kStereoAudioIn);
    ASSERT_TRUE(audioIn && !audioIn->getParams().empty());
    CMainFrame* frame = wb.frame();
    struct Window
    {
        const char* what;
        std::function<void()> open;
        std::function<wxTopLevelWindow*()> find;
    };
    wxWeakRef<wxTopLevelWindow> leftOver; // a message's window, only hidden by its OK
    const Window windows[] = {
        {"Parameter Properties",
         [&] { gRootAlgorithmFrame->ShowParamDialog(effect, audioIn->getParams()[0]); },
         [] { return gParamDlg; }},
        {"Presets", [&] { wb.command(ID_TOGGLE_PRESETS); }, [] { return gPresetDlg; }},
        {"Plug-in", [&] { wb.command(ID_TOGGLE_PLUGIN); }, [] { return gPluginEditorFrame; }},
        {"Oscilloscope", [&] { wb.command(ID_TOGGLE_SCOPE); }, [frame] { return frame->GetScopeWindow(); }},
        {"Spectrum Analyser", [&] { wb.command(ID_TOGGLE_ANALYSER); },
         [frame] { return frame->GetAnalyserWindow(); }},
        {"a message left hidden",
         [&]
         {
             auto* message = new SdxHelpDialog("Note");
             message->Show();
             message->Hide();
             leftOver = message;
         },
         [&]() -> wxTopLevelWindow* { return leftOver; }},
    };
    std::vector<wxWeakRef<wxTopLevelWindow>> opened;
    for (const Window& w : windows)
    {
        w.open();
        pump();
        ASSERT_NE(w.find(), nullptr) << w.what;
        opened.emplace_back(w.find());
    }
    const auto sendKey = [](wxTopLevelWindow& window, int code, bool ctrl)
    {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = code;
        key.m_controlDown = ctrl;
        key.SetEventObject(&window);
        window.ProcessWindowEvent(key);
    };

    effect->setModified();
    wb.script.saveAnswers = {SaveAnswer::Cancel};
    wb.command(ID_EXIT);
    pump();
    ASSERT_EQ(wb.frame(), frame);
    for (size_t i = 0; i < std::size(windows); ++i)
    {
        EXPECT_EQ(windows[i].find(), opened[i].get()) << windows[i].what << " after Cancel";
        if (opened[i] && i + 1 < std::size(windows))
        {
            EXPECT_TRUE(opened[i]->IsShown()) << windows[i].what << " after Cancel";
        }
    }

    wb.messages.clear();
    wb.script.startChoices.clear();
    wb.script.saveAnswers = {SaveAnswer::No};
    wb.command(ID_EXIT); // the frame is closed; the windows go at the next idle time
    for (size_t i = 0; i < std::size(windows); ++i)
        if (opened[i])
        {
            SCOPED_TRACE(windows[i].what);
            EXPECT_FALSE(opened[i]->IsShown());
            sendKey(*opened[i], WXK_F1, false);
            sendKey(*opened[i], 'N', true);
        }
    // The same keys in the main frame, through its menus' accelerators.
    ASSERT_EQ(wb.frame(), frame);
    for (int command : {ID_ABOUT, ID_NEW, ID_TOGGLE_PRESETS})
        wb.command(command);
    EXPECT_TRUE(wb.messages.requests.empty()) << wb.messages.requests.front().text;
    EXPECT_TRUE(wb.script.startChoices.empty()) << "Ctrl+N asked for a new effect";
    EXPECT_EQ(gRootAlgorithmFrame, nullptr);
    pump();
    EXPECT_EQ(wb.frame(), nullptr);
    for (size_t i = 0; i < std::size(windows); ++i)
        EXPECT_FALSE(opened[i]) << windows[i].what << " stayed after the quit";
    if (gParamDlg)
        gParamDlg->CloseDialog(); // left by a fault: gone before the next test
    if (leftOver)
        leftOver->Destroy();
    pump();
}

// The audition goes on through a save question that is cancelled: Ctrl+W,
// File > Open and File > New ask before they stop anything, and a Cancel
// (or a Yes whose Save As is cancelled) leaves the sound playing as it
// played, on the test's own ALSA device. Leaving the workbench silences it
// first, and a cancelled exit leaves it silent.
TEST_F(ShellTest, CancellingTheSaveQuestionLeavesTheAuditionPlaying)
{
    TempFolder files;
    const std::string other = files.file("Saved.pub");
    writeEffect(other);
    audiotest::WavSpec tone;
    for (int k = 0; k < 2 * 4410; ++k)
        audiotest::putLe(tone.data, uint16_t(int16_t((k * 7919) % 20000 - 10000)), 2);
    const std::string sound = files.file("tone.wav");
    audiotest::writeBytes(sound, audiotest::makeWav(tone));

    struct Case
    {
        const char* what;
        bool live; // live input rather than the sound file
        SaveAnswer answer;
        int command;
        bool playsOn;
    };
    const Case cases[] = {
        {"Ctrl+W, Cancel", false, SaveAnswer::Cancel, wxID_CLOSE, true},
        {"File > Open, Cancel", false, SaveAnswer::Cancel, ID_OPEN, true},
        {"File > New, Cancel", false, SaveAnswer::Cancel, ID_NEW, true},
        {"Ctrl+W, Yes, Save As cancelled", false, SaveAnswer::Yes, wxID_CLOSE, true},
        {"Ctrl+W on live input, Cancel", true, SaveAnswer::Cancel, wxID_CLOSE, true},
        {"File > Exit, Cancel", false, SaveAnswer::Cancel, ID_EXIT, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Workbench wb;
        wb.start();
        AudioHandler* audio = AudioHandler::instance();
        ASSERT_TRUE(audio->selectOutputDevice("[ALSA] sdxtest"));
        ASSERT_TRUE(audio->selectInputDevice("[ALSA] sdxtest"));
        wb.command(ID_NEW);
        CompoundModule* effect = wb.frame()->GetRootEffect();
        ASSERT_NE(effect, nullptr);
        effect->setModified();
        AudioHandler::setSoundFileChooser(
            [&](wxWindow*, const std::string&, const std::string&, const std::string&, std::string& chosen)
            {
                chosen = sound;
                return true;
            });
        wb.command(ID_OPEN_AUDIO);
        AudioHandler::setSoundFileChooser(nullptr);
        ASSERT_TRUE(audio->hasSoundFile());
        wb.command(c.live ? ID_LIVE : ID_PLAY);
        auto running = [&] { return c.live ? audio->isMonitoring() : audio->isPlaying(); };
        ASSERT_TRUE(running());
        ASSERT_TRUE(wxtest::waitUntil([&] { return audio->framesProcessed() > 4410; }));

        bool ranDuringQuestion = false;
        const auto scripted = shellPrompts().askYesNoCancel;
        shellPrompts().askYesNoCancel = [&](wxWindow*, const std::string&, const std::string&)
        {
            ++wb.script.saveQuestions;
            ranDuringQuestion = running();
            return c.answer;
        };
        wb.script.openPath = other;
        wb.script.savePath.clear(); // a Save As is cancelled
        wb.command(c.command);
        pump();
        shellPrompts().askYesNoCancel = scripted;

        EXPECT_EQ(wb.script.saveQuestions, 1);
        ASSERT_NE(wb.frame(), nullptr);
        EXPECT_EQ(wb.frame()->GetRootEffect(), effect) << "the effect stays open";
        EXPECT_TRUE(anyAlgorithmModified()) << "and unsaved";
        EXPECT_EQ(running(), c.playsOn);
        if (c.playsOn)
        {
            EXPECT_TRUE(ranDuringQuestion) << "the question stopped the sound before the answer";
            const uint64_t after = audio->framesProcessed();
            EXPECT_TRUE(wxtest::waitUntil([&] { return audio->framesProcessed() > after + 4410; }))
                << "the sound went on";
        }
        if (running())
            wb.command(c.live ? ID_LIVE : ID_PLAY);
        wb.script.saveAnswers = {SaveAnswer::No};
    }
}

TEST_F(ShellTest, AFailedSaveKeepsTheMarksAndTheRecentListAsTheyWere)
{
    TempFolder files;
    const std::string path = files.file("kept.pub");
    writeEffect(path);
    Workbench wb;
    wb.start();
    wb.script.openPath = path;
    wb.command(ID_OPEN);
    ASSERT_EQ(wb.frame()->GetFileHistory()->GetCount(), 1u);

    struct Case
    {
        const char* what;
        int command;
    };
    // The effect's file can no longer be written: a folder stands where it was.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    wb.script.savePath = files.file("no-such-folder/other.pub");
    for (const Case& c : {Case{"Save", ID_SAVE}, Case{"Save As", ID_SAVE_AS}})
    {
        SCOPED_TRACE(c.what);
        wb.messages.clear();
        wb.frame()->GetRootEffect()->setModified();
        wb.command(c.command);
        EXPECT_TRUE(anyAlgorithmModified());
        EXPECT_EQ(wb.frame()->GetFileHistory()->GetCount(), 1u);
        for (const auto& m : wb.messages.shown())
            EXPECT_NE(m.first, "Save completed");
    }
}

// With backups on, Save first copies the file as it was to its ".bak" name
// (an older backup gives way); with them off, no backup is made.
TEST_F(ShellTest, SaveKeepsTheOldFileAsItsBackupOnlyWhenBackupsAreOn)
{
    const auto bytesOf = [](const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    struct Case
    {
        const char* what;
        int backups;
        bool olderBackup;
        bool backupMade;
    };
    const Case cases[] = {
        {"backups on", 1, false, true},
        {"backups on, an older backup there", 1, true, true},
        {"backups off", 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder files;
        const std::string path = files.file("kept.pub");
        const std::string backup = files.file("kept.bak");
        writeEffect(path);
        const std::string before = bytesOf(path);
        if (c.olderBackup)
            std::ofstream(backup) << "older backup";
        Workbench wb;
        wb.start();
        gDoFileBackups = c.backups;
        wb.script.openPath = path;
        wb.command(ID_OPEN);
        CompoundModule* fx = wb.frame()->GetRootEffect();
        ASSERT_NE(fx, nullptr);
        ASSERT_NE(fx->addModule(moduletype::kLpModuleMono), nullptr);
        fx->setModified();
        wb.messages.clear();
        wb.command(ID_SAVE);
        EXPECT_FALSE(anyAlgorithmModified());
        ASSERT_NE(bytesOf(path), before) << "the edit was saved";
        EXPECT_EQ(fileExists(backup), c.backupMade || c.olderBackup);
        if (c.backupMade)
        {
            EXPECT_EQ(bytesOf(backup), before);
        }
        bool completed = false;
        for (const auto& m : wb.messages.shown())
            completed = completed || m.first == "Save completed";
        EXPECT_TRUE(completed);
    }
}

// Save As moves the effect to the new file; Encrypt writes a scrambled copy
// and the effect keeps its own file, so the next Save rewrites that one and
// leaves the copy alone. Neither makes a backup or says "Save completed".
TEST_F(ShellTest, SaveAsMovesTheEffectToItsFileAndEncryptOnlyWritesACopy)
{
    const auto bytesOf = [](const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    struct Case
    {
        const char* what;
        int command;
        const char* chosen;
        const char* written;
        bool moves;
    };
    const Case cases[] = {
        {"Save As", ID_SAVE_AS, "other.pub", "other.pub", true},
        {"Encrypt", ID_ENCRYPT, "copy", "copy.enc", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder files;
        const std::string path = files.file("kept.pub");
        const std::string written = files.file(c.written);
        writeEffect(path);
        Workbench wb;
        wb.start();
        gDoFileBackups = 1;
        wb.script.openPath = path;
        wb.command(ID_OPEN);
        CompoundModule* fx = wb.frame()->GetRootEffect();
        ASSERT_NE(fx, nullptr);
        ASSERT_NE(fx->addModule(moduletype::kLpModuleMono), nullptr);
        wb.messages.clear();
        wb.script.savePath = files.file(c.chosen);
        wb.command(c.command);
        ASSERT_TRUE(fileExists(written));
        EXPECT_EQ(wb.frame()->GetFilePath().path(), c.moves ? written : path);
        const std::string text = bytesOf(written);
        const std::string plain = c.moves ? text : unscrambleEffectText(text, kDefaultScrambleKey);
        EXPECT_EQ(plain.rfind("V|8", 0), 0u) << "an effect file";
        EXPECT_EQ(text.rfind("V|8", 0) == 0, c.moves) << "only the copy is scrambled";
        EXPECT_FALSE(anyAlgorithmModified());
        for (const auto& m : wb.messages.shown())
            EXPECT_NE(m.first, "Save completed");
        EXPECT_FALSE(fileExists(files.file("kept.bak")));
        EXPECT_FALSE(fileExists(files.file("other.bak")));

        // The next Save writes the effect's own file.
        const std::string before = bytesOf(path);
        ASSERT_NE(fx->addModule(moduletype::kVolumeSt), nullptr);
        fx->setModified();
        wb.command(ID_SAVE);
        EXPECT_EQ(bytesOf(written) != text, c.moves);
        EXPECT_EQ(bytesOf(path) != before, !c.moves);
    }
}

TEST_F(ShellTest, UndoActsOnTheOpenEffectAndDoesNothingWithout)
{
    Workbench wb;
    wb.start();
    wb.command(ID_UNDO); // no effect: nothing happens, nothing is asked
    EXPECT_TRUE(wb.messages.requests.size() <= 3u);
    wb.command(ID_NEW);
    CompoundModule* fx = wb.frame()->GetRootEffect();
    ASSERT_NE(fx->addModule(moduletype::kLpModuleMono), nullptr);
    wb.command(ID_UNDO);
    // The snapshot holds the effect as saved (the analysis taps are not part of it).
    EXPECT_EQ(moduleOfType(*fx, 7), nullptr);
    EXPECT_NE(moduleOfType(*fx, 0), nullptr);
    EXPECT_NE(moduleOfType(*fx, 1), nullptr);
}

// Saving under a new name (or writing the encrypted copy) renames the effect
// after the file; an undo afterwards still brings back the state before the
// last edit, never an empty effect.
TEST_F(ShellTest, UndoAfterSaveAsOrEncryptRestoresTheEffectBeforeTheEdit)
{
    struct Case
    {
        const char* what;
        int command;
        const char* file;
    };
    for (const Case& c : {Case{"Save As", ID_SAVE_AS, "first.pub"}, Case{"Encrypt", ID_ENCRYPT, "first.enc"}})
    {
        SCOPED_TRACE(c.what);
        Workbench wb;
        wb.start();
        TempFolder files;
        wb.command(ID_NEW);
        CompoundModule* fx = wb.frame()->GetRootEffect();
        ASSERT_NE(fx->addModule(moduletype::kLpModuleMono), nullptr);
        wb.script.savePath = files.file(c.file);
        wb.command(c.command);
        ASSERT_TRUE(fileExists(files.file(c.file)));
        ASSERT_NE(fx->addModule(moduletype::kVolumeSt), nullptr);
        wb.messages.clear();
        wb.command(ID_UNDO);
        EXPECT_NE(moduleOfType(*fx, 0), nullptr);
        EXPECT_NE(moduleOfType(*fx, 1), nullptr);
        EXPECT_NE(moduleOfType(*fx, 7), nullptr);
        EXPECT_EQ(moduleOfType(*fx, 3), nullptr);
        EXPECT_TRUE(wb.messages.shown().empty());
        wb.command(ID_UNDO);
        EXPECT_NE(moduleOfType(*fx, 1), nullptr);
        EXPECT_EQ(moduleOfType(*fx, 7), nullptr);
    }
}
