// The presets dialog over an effect built in code: adding the current
// settings, the notices when nothing is selected, moving, replacing,
// deleting and loading presets, and closing.
#include "DialogTestSupport.h"

#include "support/RealKeys.h"
#include "workbench/dialogs/DialogIds.h"
#include "workbench/dialogs/PresetDialog.h"
#include "workbench/dialogs/TypedText.h"

#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace dialogtest;

namespace
{

// An effect with two exposed parameters, and the dialog over it as the
// main frame makes it (remembered in gPresetDlg).
struct Fixture
{
    // Both gains are exported, A's first, so every captured preset has two entries in that order,
    // as storedA and the entry checks rely on.
    Fixture()
    {
        t.fx->setParamExported(t.a->gain, true);
        t.fx->setParamExported(t.b->gain, true);
        // Made on the heap and recorded in gPresetDlg as the main frame does it; the close tests
        // show that closing destroys it and sets gPresetDlg back to null.
        dialog = new CPresetDlg(nullptr, t.fx.get());
        gPresetDlg = dialog;
    }
    ~Fixture()
    {
        // When a test has already closed the dialog, gPresetDlg is null and nothing is closed
        // twice; deletePendingWindows then finishes any deferred destruction before the members,
        // the effect among them, go away.
        if (gPresetDlg)
            gPresetDlg->CloseDialog();
        deletePendingWindows();
    }
    // A copy would be a second fixture closing the same dialog through the global.
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    CPresetDlg& d() { return *dialog; }
    // Adds a preset through the dialog with the gains at these values.
    void add(const std::string& name, float a, float b)
    {
        t.a->gain->setValue(a);
        t.b->gain->setValue(b);
        // Add reads the name field and the gains as they stand when it is pressed, so both are set
        // first.
        type(d(), kPresetNameId, name);
        press(d(), kPresetAddId);
    }
    // Clicks a list entry.
    void click(int index)
    {
        // SetSelection alone does not raise wxEVT_LISTBOX in wxWidgets, so the event a real click
        // would send is built and handed to the list's handler.
        d().listControl()->SetSelection(index);
        wxCommandEvent event(wxEVT_LISTBOX, kPresetListId);
        event.SetEventObject(d().listControl());
        event.SetInt(index);
        d().listControl()->GetEventHandler()->ProcessEvent(event);
    }
    void doubleClick(int index)
    {
        d().listControl()->SetSelection(index);
        // Same as click, but sends the double-click event, which the dialog treats as loading that
        // preset.
        wxCommandEvent event(wxEVT_LISTBOX_DCLICK, kPresetListId);
        event.SetEventObject(d().listControl());
        event.SetInt(index);
        d().listControl()->GetEventHandler()->ProcessEvent(event);
    }
    // The names as the effect stores them, to compare with listed(), which gives what the list
    // shows.
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const CmPreset& p : t.fx->getPresets())
            out.push_back(p.getName());
        return out;
    }
    std::vector<std::string> listed()
    {
        std::vector<std::string> out;
        for (unsigned i = 0; i < d().listControl()->GetCount(); ++i)
            out.push_back(d().listControl()->GetString(i).utf8_string());
        return out;
    }
    float storedA(int index)
    {
        // Entry 0 is A's gain because A's was exported first; the index is not checked.
        return t.fx->getPresets()[static_cast<std::size_t>(index)].getEntries()[0].value;
    }

    // The recorders and the effect outlive the dialog's closing in the destructor, which runs
    // before any member is destroyed.
    RecordingMessages messages;
    ScriptedPrompts prompts;
    TestEffect t;
    CPresetDlg* dialog;
};

using Names = std::vector<std::string>;

TEST(PresetDialog, OpensWithTheEffectsPresetsAndNothingSelected)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    TestEffect t;
    t.fx->appendPreset(CmPreset("Warm"));
    t.fx->appendPreset(CmPreset("Cold"));
    // The list mirrors the presets appended before the dialog was made, in their order, and starts
    // with no selection, reported as -1.
    CPresetDlg dialog(nullptr, t.fx.get());
    EXPECT_EQ(dialog.GetTitle(), "Presets");
    ASSERT_EQ(dialog.listControl()->GetCount(), 2u);
    EXPECT_EQ(dialog.listControl()->GetString(0), "Warm");
    EXPECT_EQ(dialog.listControl()->GetString(1), "Cold");
    EXPECT_EQ(dialog.selectedIndex(), -1);
}

TEST(PresetDialog, AddCapturesTheCurrentSettings)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    Fixture f;
    // With the name field still empty, Add gives an error titled "Error" and stores nothing.
    press(f.d(), kPresetAddId); // no name yet
    EXPECT_EQ(f.messages.shown(), (std::vector<std::pair<std::string, std::string>>{
                                      {"No name defined for the new preset!", "Error"}}));
    EXPECT_TRUE(f.names().empty());
    f.messages.clear();

    // A's gain is given controller 11 before adding, and its entry must store that controller.
    f.t.a->gain->setMidiController(11);
    f.add("Soft", 20.0f, 30.0f);
    // Presets are kept by position, not by name, so a second "Soft" is a second entry rather than
    // a replacement.
    f.add("Soft", 80.0f, 90.0f); // a second of the same name is kept
    EXPECT_EQ(f.names(), (Names{"Soft", "Soft"}));
    EXPECT_EQ(f.listed(), (Names{"Soft", "Soft"}));
    EXPECT_EQ(f.d().selectedIndex(), -1);
    EXPECT_EQ(textOf(f.d(), kPresetNameId), "Soft"); // the name stays for the next one
    const CmPreset first = f.t.fx->getPresets()[0];
    ASSERT_EQ(first.getEntries().size(), 2u);
    EXPECT_EQ(first.getEntries()[0].name, "A Gain");
    EXPECT_FLOAT_EQ(first.getEntries()[0].value, 20.0f);
    EXPECT_EQ(first.getEntries()[0].controller, 11);
    EXPECT_EQ(first.getEntries()[1].name, "B Gain");
    EXPECT_FLOAT_EQ(first.getEntries()[1].value, 30.0f);
    EXPECT_FLOAT_EQ(f.storedA(1), 80.0f);
    // Adding alone marks the effect as having unsaved changes.
    EXPECT_TRUE(f.t.fx->isModified());
    EXPECT_TRUE(f.messages.requests.empty());

    // A name the effect file cannot keep.
    type(f.d(), kPresetNameId, "Lo|Hi");
    // A name with '|' is refused with the shared typed-text message and title, not the dialog's
    // own error, and the count stays at two.
    press(f.d(), kPresetAddId);
    EXPECT_EQ(f.names().size(), 2u);
    EXPECT_EQ(f.messages.shown(),
              (std::vector<std::pair<std::string, std::string>>{{kBadNameMessage, kTypedTextTitle}}));
}

TEST(PresetDialog, CommandsThatNeedASelectionSayWhat)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    struct Case
    {
        int button;
        const char* text;
        const char* title;
    };
    // Four of these notices have an empty title and only Delete's has "Info"; each one is centred,
    // asks nothing and leaves the list alone.
    const Case cases[] = {
        {kPresetLoadId, "Select the preset you want to load", ""},
        {kPresetMoveUpId, "Select the preset you want to move up", ""},
        {kPresetMoveDownId, "Select the preset you want to move down", ""},
        {kPresetReplaceId, "Select the preset you want to replace with the current settings", ""},
        {kPresetDeleteId, "Select the preset you want to delete", "Info"},
    };
    Fixture f;
    f.add("One", 10.0f, 10.0f);
    f.add("Two", 20.0f, 20.0f); // after Add nothing is selected
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        f.messages.clear();
        press(f.d(), c.button);
        ASSERT_EQ(f.messages.requests.size(), 1u);
        EXPECT_EQ(f.messages.requests[0].text, c.text);
        EXPECT_EQ(f.messages.requests[0].title, c.title);
        EXPECT_TRUE(f.messages.requests[0].centred);
        EXPECT_EQ(f.names(), (Names{"One", "Two"}));
        EXPECT_TRUE(f.prompts.questions.empty());
    }
    // A selection whose preset went away elsewhere counts as none.
    f.click(1);
    f.t.fx->deletePresetAt(1);
    f.messages.clear();
    press(f.d(), kPresetDeleteId);
    ASSERT_EQ(f.messages.requests.size(), 1u);
    EXPECT_EQ(f.messages.requests[0].text, "Select the preset you want to delete");
}

TEST(PresetDialog, MovingUpAndDown)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    Fixture f;
    for (const char* name : {"A", "B", "C"})
        f.add(name, 1.0f, 1.0f);
    f.click(0);
    EXPECT_EQ(textOf(f.d(), kPresetNameId), "A"); // a click shows the preset's name
    f.messages.clear();
    // At index 0, Move Up only shows a notice with an empty title and changes no order.
    press(f.d(), kPresetMoveUpId);
    EXPECT_EQ(f.messages.shown(),
              (std::vector<std::pair<std::string, std::string>>{{"Preset already at start of list", ""}}));
    // A move swaps the preset with its neighbour in both the effect and the list: A at 0 goes to
    // 1, giving B, A, C.
    press(f.d(), kPresetMoveDownId);
    EXPECT_EQ(f.names(), (Names{"B", "A", "C"}));
    EXPECT_EQ(f.listed(), (Names{"B", "A", "C"}));
    EXPECT_EQ(f.d().selectedIndex(), 1); // the moved preset stays selected
    EXPECT_EQ(f.d().listControl()->GetSelection(), 1);
    press(f.d(), kPresetMoveDownId);
    EXPECT_EQ(f.names(), (Names{"B", "C", "A"}));
    EXPECT_EQ(f.d().selectedIndex(), 2);
    f.messages.clear();
    // At the last index, Move Down refuses in the same way.
    press(f.d(), kPresetMoveDownId);
    EXPECT_EQ(f.messages.shown(),
              (std::vector<std::pair<std::string, std::string>>{{"Preset already at end of list", ""}}));
    EXPECT_EQ(f.names(), (Names{"B", "C", "A"}));
    press(f.d(), kPresetMoveUpId);
    EXPECT_EQ(f.names(), (Names{"B", "A", "C"}));
    EXPECT_EQ(f.d().selectedIndex(), 1);
}

TEST(PresetDialog, ReplaceAsksAndKeepsNameAndPlace)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    // Run once with No and once with Yes: both must ask the same question and keep the name, place
    // and selection; only Yes stores the new gain of 66 in the second preset, while No leaves 90.
    for (bool yes : {false, true})
    {
        SCOPED_TRACE(yes);
        Fixture f;
        f.add("Soft", 10.0f, 10.0f);
        f.add("Loud", 90.0f, 90.0f);
        f.add("Mid", 50.0f, 50.0f);
        f.click(1);
        f.t.a->gain->setValue(66.0f);
        // ScriptedPrompts answers the next yes/no question from this queue.
        f.prompts.yesNo.push_back(yes);
        press(f.d(), kPresetReplaceId);
        ASSERT_EQ(f.prompts.questions.size(), 1u);
        EXPECT_EQ(f.prompts.questions[0].first,
                  "This will replace \"Loud\" with the current settings. Continue?");
        EXPECT_EQ(f.prompts.questions[0].second, "Question");
        EXPECT_EQ(f.names(), (Names{"Soft", "Loud", "Mid"}));
        EXPECT_FLOAT_EQ(f.storedA(1), yes ? 66.0f : 90.0f);
        EXPECT_EQ(f.d().selectedIndex(), 1);
        EXPECT_EQ(f.d().listControl()->GetSelection(), 1);
    }
}

// Add and Replace store each parameter at its own setting, not at what a
// wire or a glide under way makes it sound at as the button is pressed.
TEST(PresetDialog, AddAndReplaceStoreTheSettingOfAWiredOrGlidingParameter)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    Fixture f;
    ADspParam* gliding = f.t.a->gain;
    ADspParam* wired = f.t.b->gain;
    // The effect runs, A's gain glides at a rate of 0.1, and A's output is wired into B's gain, so
    // neither parameter sounds at the value it is set to.
    f.t.fx->setRunning(true);
    gliding->setSmoothing(true);
    gliding->setSmoothingRate(0.1f);
    f.t.a->outM->connectParam(wired);
    // One block of 5.0 to push down the wire into B's gain.
    const std::vector<float> modulation(ADspParam::kBlock, 5.0f);
    // Sets both, then moves the glide on by a block and the wire's output
    // along, so that neither sounds at its setting.
    const auto set = [&](float a, float b)
    {
        gliding->setValue(a);
        wired->setValue(b);
        // Moves the glide on by one block, so it is under way but still far from its target.
        gliding->smooth(ADspParam::kBlock);
        f.t.a->outM->push(modulation.data(), ADspParam::kBlock, 0);
        ASSERT_TRUE(gliding->isGliding());
        ASSERT_GT(std::fabs(gliding->getValue(0) - a), 1.0f);
        ASSERT_GT(std::fabs(wired->getValue(0) - b), 1.0f);
    };
    // Copies the preset at that index, where at() throws if it is missing, and collects its values
    // in entry order, A then B.
    const auto stored = [&](std::size_t index)
    {
        const CmPreset preset = f.t.fx->getPresets().at(index);
        std::vector<float> out;
        for (const CmPresetParam& e : preset.getEntries())
            out.push_back(e.value);
        return out;
    };
    set(90.0f, 80.0f);
    type(f.d(), kPresetNameId, "Set");
    press(f.d(), kPresetAddId);
    ASSERT_EQ(f.names(), (Names{"Set"}));
    // The stored values are the settings 90 and 80, not the values the parameters sound at.
    EXPECT_EQ(stored(0), (std::vector<float>{90.0f, 80.0f}));

    set(10.0f, 20.0f);
    f.click(0);
    // One Yes for the replace question.
    f.prompts.yesNo = {true};
    press(f.d(), kPresetReplaceId);
    ASSERT_EQ(f.names(), (Names{"Set"}));
    EXPECT_EQ(stored(0), (std::vector<float>{10.0f, 20.0f}));
    // Stopped again before the fixture is torn down.
    f.t.fx->setRunning(false);
    EXPECT_TRUE(f.messages.requests.empty());
}

TEST(PresetDialog, DeleteAsksFirst)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    Fixture f;
    f.add("Soft", 10.0f, 10.0f);
    f.add("Loud", 90.0f, 90.0f);
    f.click(0);
    // Answered No, nothing is removed and the selection stays at 0.
    f.prompts.yesNo = {false};
    press(f.d(), kPresetDeleteId);
    EXPECT_EQ(f.names(), (Names{"Soft", "Loud"}));
    EXPECT_EQ(f.d().selectedIndex(), 0);
    f.prompts.yesNo = {true};
    press(f.d(), kPresetDeleteId);
    // Both presses asked, so the question that was answered Yes is the second recorded.
    ASSERT_EQ(f.prompts.questions.size(), 2u);
    EXPECT_EQ(f.prompts.questions[1].first, "Really delete preset Soft?");
    EXPECT_EQ(f.prompts.questions[1].second, "Question");
    EXPECT_EQ(f.names(), (Names{"Loud"}));
    EXPECT_EQ(f.listed(), (Names{"Loud"}));
    // After a delete nothing is selected and the name field is emptied.
    EXPECT_EQ(f.d().selectedIndex(), -1);
    EXPECT_EQ(textOf(f.d(), kPresetNameId), "");
}

// Every change to the list is an unsaved change of the effect, so that
// closing it offers to save; a command refused or answered No is none.
TEST(PresetDialog, EachChangeToTheListMarksTheEffectModified)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    struct Case
    {
        const char* what;
        int selected;
        int command;
        bool answer;
        bool modified;
    };
    // Selections 0 and 2 are the first and last of A, B and C, so those moves are refused; moves
    // ask nothing, so their answer goes unused.
    const Case cases[] = {
        {"move up", 1, kPresetMoveUpId, true, true},
        {"move up at the start", 0, kPresetMoveUpId, true, false},
        {"move down", 1, kPresetMoveDownId, true, true},
        {"move down at the end", 2, kPresetMoveDownId, true, false},
        {"replace", 1, kPresetReplaceId, true, true},
        {"replace answered No", 1, kPresetReplaceId, false, false},
        {"delete", 1, kPresetDeleteId, true, true},
        {"delete answered No", 1, kPresetDeleteId, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fixture f;
        for (const char* name : {"A", "B", "C"})
            f.add(name, 1.0f, 1.0f);
        f.click(c.selected);
        // Cleared after the adds, which set it, so only the command under test counts.
        f.t.fx->clearModified();
        f.prompts.yesNo = {c.answer};
        press(f.d(), c.command);
        EXPECT_EQ(f.t.fx->isModified(), c.modified);
    }
}

TEST(PresetDialog, LoadAndDoubleClickApplyThePreset)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    Fixture f;
    f.add("Soft", 10.0f, 20.0f);
    f.add("Loud", 90.0f, 80.0f);
    f.click(0);
    press(f.d(), kPresetLoadId);
    // Loading sets each gain's target value, so the check reads the target rather than what the
    // gain sounds at.
    EXPECT_FLOAT_EQ(f.t.a->gain->getTargetValue(), 10.0f);
    EXPECT_FLOAT_EQ(f.t.b->gain->getTargetValue(), 20.0f);
    EXPECT_EQ(f.d().selectedIndex(), 0); // list and selection stay
    EXPECT_EQ(f.listed(), (Names{"Soft", "Loud"}));
    // Double-clicking the second entry loads it without Load being pressed.
    f.doubleClick(1);
    EXPECT_FLOAT_EQ(f.t.a->gain->getTargetValue(), 90.0f);
    EXPECT_FLOAT_EQ(f.t.b->gain->getTargetValue(), 80.0f);
    EXPECT_TRUE(f.messages.requests.empty());
}

TEST(PresetDialog, WithoutAnEffectAndWithANewOne)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    Fixture f;
    f.add("Soft", 10.0f, 20.0f);
    // With no effect, the list is emptied, and Add, Load and Delete each give the same "Oops"
    // message.
    f.d().SetEffect(nullptr); // the effect was closed
    EXPECT_EQ(f.d().listControl()->GetCount(), 0u);
    for (int button : {kPresetAddId, kPresetLoadId, kPresetDeleteId})
    {
        f.messages.clear();
        press(f.d(), button);
        EXPECT_EQ(f.messages.shown(), (std::vector<std::pair<std::string, std::string>>{
                                          {"Please load an algorithm first!", "Oops"}}));
    }
    TestEffect other;
    other.fx->appendPreset(CmPreset("Theirs"));
    // Given another effect, the dialog lists that effect's presets, with none selected.
    f.d().SetEffect(other.fx.get());
    EXPECT_EQ(f.listed(), (Names{"Theirs"}));
    EXPECT_EQ(f.d().selectedIndex(), -1);
}

// Presets named by another program in another encoding (Latin-1 here): the
// list and the name field show their bytes written out; every command keeps
// the very bytes of the names it does not change, and a new preset named
// from the field left as shown takes them too, while a typed name is taken
// as typed.
TEST(PresetDialog, NamesThatAreNotUtf8ShowWrittenOutAndAreKeptUnlessRenamed)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    // Each name holds a byte that is not valid UTF-8 where it stands, so the list shows it written
    // out as backslash, x and two hex digits.
    const std::string slap = "Sl\xE4p", room = "R\xFCm";
    using Act = std::function<void(Fixture&)>;
    struct Case
    {
        const char* what;
        Act act;
        Names names;
        std::string question; // empty: none asked
        float gainA;          // where the first test module's gain stands afterwards
    };
    // The two presets hold gains of 20 and 80 and A's gain starts at 50, so only loading the
    // second preset moves it, to 80.
    const Case cases[] = {
        {"a preset selected", [](Fixture& f) { f.click(0); }, {slap, room}, "", 50.0f},
        {"Add with the selected name left as shown",
         [](Fixture& f)
         {
             f.click(1);
             // The click puts the written-out name in the field; Add with it left unchanged must
             // store the original bytes, so the third name equals the second.
             press(f.d(), kPresetAddId);
         },
         {slap, room, room},
         "",
         50.0f},
        {"Add with the name typed over",
         [](Fixture& f)
         {
             f.click(1);
             type(f.d(), kPresetNameId, "Hall");
             press(f.d(), kPresetAddId);
         },
         {slap, room, "Hall"},
         "",
         50.0f},
        {"Replace",
         [](Fixture& f)
         {
             f.click(1);
             f.prompts.yesNo.push_back(true);
             press(f.d(), kPresetReplaceId);
         },
         {slap, room},
         "This will replace \"R\\xFCm\" with the current settings. Continue?",
         50.0f},
        {"Move Down",
         [](Fixture& f)
         {
             f.click(0);
             press(f.d(), kPresetMoveDownId);
         },
         {room, slap},
         "",
         50.0f},
        {"Delete",
         [](Fixture& f)
         {
             f.click(0);
             f.prompts.yesNo.push_back(true);
             press(f.d(), kPresetDeleteId);
         },
         {room},
         "Really delete preset Sl\\xE4p?",
         50.0f},
        {"Load",
         [](Fixture& f)
         {
             f.click(1);
             press(f.d(), kPresetLoadId);
         },
         {slap, room},
         "",
         80.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.t.a->gain->setValue(50.0f);
        // Each preset is built directly, with entries named as the two exported gains and
        // controller -1, and is appended after the dialog was made.
        for (const auto& [name, gain] : {std::pair{slap, 20.0f}, std::pair{room, 80.0f}})
        {
            CmPreset preset(name);
            preset.addParam("A Gain", gain, -1);
            preset.addParam("B Gain", gain, -1);
            f.t.fx->appendPreset(preset);
        }
        EXPECT_EQ(f.listed(), (Names{"Sl\\xE4p", "R\\xFCm"}));
        c.act(f);
        EXPECT_EQ(f.names(), c.names);
        Names shown;
        for (const std::string& name : c.names)
            shown.push_back(name == slap ? "Sl\\xE4p" : name == room ? "R\\xFCm" : name);
        EXPECT_EQ(f.listed(), shown);
        // Whenever a preset is left selected, the name field must show that preset's name as the
        // list does.
        if (f.d().selectedIndex() >= 0)
        {
            EXPECT_EQ(textOf(f.d(), kPresetNameId), shown[static_cast<std::size_t>(f.d().selectedIndex())]);
        }
        if (c.question.empty())
            EXPECT_TRUE(f.prompts.questions.empty());
        else
        {
            ASSERT_EQ(f.prompts.questions.size(), 1u);
            EXPECT_EQ(f.prompts.questions[0].first, c.question);
        }
        EXPECT_FLOAT_EQ(f.t.a->gain->getTargetValue(), c.gainA);
        // Each preset still finds its parameters by their names.
        for (const CmPreset& preset : f.t.fx->getPresets())
            EXPECT_EQ(preset.getEntries().size(), 2u);
        EXPECT_TRUE(f.messages.requests.empty());
    }
}

// The selected preset's name, not UTF-8, with more typed after it on the
// keyboard: the new preset is named with the name's very bytes and what was
// typed, in the list and in the saved effect; Ctrl+Z takes the typing back.
TEST(PresetDialog, ANameThatIsNotUtf8AppendedToWithTheKeys)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    const std::string slap = "Sl\xE4p";
    struct Case
    {
        const char* what;
        std::vector<std::string> keys;
        std::string shownAfter, added;
    };
    const Case cases[] = {
        {"appended to", {"End", "space", "shift+x"}, "Sl\\xE4p X", slap + " X"},
        {"appended to, then undone", {"End", "space", "shift+x", "ctrl+z", "ctrl+z"}, "Sl\\xE4p", slap},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fixture f;
        CmPreset preset(slap);
        preset.addParam("A Gain", 20.0f, -1);
        preset.addParam("B Gain", 20.0f, -1);
        f.t.fx->appendPreset(preset);
        // Shown on screen so the window can take keyboard focus from the display server.
        f.d().Show();
        f.click(0);
        wxTextCtrl* field = f.d().nameControl();
        ASSERT_EQ(field->GetValue().utf8_string(), "Sl\\xE4p");
        // Real key events only reach the dialog once it has the focus; the message names the two
        // reasons it can fail.
        ASSERT_TRUE(wxtest::focusWindow(f.d()))
            << "no XTest on this server, or the dialog never had the keys";
        field->SetFocus();
        // Focus changes arrive from the server later, so this waits, syncing with the server each
        // round, until the field really has the focus.
        ASSERT_TRUE(wxtest::waitUntil(
            [&]
            {
                wxtest::syncWithServer();
                return wxWindow::FindFocus() == field;
            }));
        for (const std::string& key : c.keys)
            ASSERT_TRUE(wxtest::pressKeys(key));
        EXPECT_TRUE(wxtest::waitUntil(
            [&]
            {
                wxtest::syncWithServer();
                return field->GetValue().utf8_string() == c.shownAfter;
            }))
            << field->GetValue().utf8_string();
        press(f.d(), kPresetAddId);
        EXPECT_EQ(f.names(), (Names{slap, c.added}));
        std::string saved;
        f.t.fx->serialize(saved);
        // The saved text must hold the added name's raw bytes on a line of its own, followed by
        // "|2".
        EXPECT_NE(saved.find("\n" + c.added + "|2\n"), std::string::npos) << "the added preset's line";
        EXPECT_TRUE(f.messages.requests.empty());
    }
}

TEST(PresetDialog, ClosingAndEscapeDestroyTheDialog)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    for (bool escape : {false, true})
    {
        SCOPED_TRACE(escape ? "Escape" : "close box");
        TestEffect t;
        // Made with new and recorded in gPresetDlg as the fixture does it, since closing destroys
        // it and clears the global.
        auto* dialog = new CPresetDlg(nullptr, t.fx.get());
        gPresetDlg = dialog;
        dialog->Show();
        if (escape)
            pressEscape(*dialog, [] { return gPresetDlg == nullptr; });
        else
            dialog->Close();
        EXPECT_EQ(gPresetDlg, nullptr);
        // Finishes the deferred destruction, after which no window with the dialog's id may
        // remain.
        deletePendingWindows();
        EXPECT_FALSE(windowExists(kPresetDialogId));
    }
}

TEST(PresetDialog, HelpOpensItsPage)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    Fixture f;
    // Help is a recorded request of kind Help, naming the presets page and its title.
    press(f.d(), kPresetHelpId);
    ASSERT_EQ(f.messages.requests.size(), 1u);
    EXPECT_EQ(f.messages.requests[0].kind, MessageKind::Help);
    EXPECT_EQ(f.messages.requests[0].text, "Messages/presets.html");
    EXPECT_EQ(f.messages.requests[0].title, "Presets help");
}

} // namespace
