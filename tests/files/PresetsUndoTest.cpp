// Presets (capture, apply, replace, move, delete, chunk text) and undo.
#include "FilesTestSupport.h"

#include "engine/LoadingScope.h"

#include <cmath>
#include <functional>

using namespace filestest;

namespace
{

std::vector<std::string> names(const CompoundModule& fx)
{
    std::vector<std::string> out;
    for (const CmPreset& p : fx.getPresets())
        out.push_back(p.getName());
    return out;
}

void fill(CompoundModule& fx, std::initializer_list<const char*> list)
{
    fx.clearPresets();
    for (const char* n : list)
        fx.appendPreset(CmPreset(n));
}

// Each preset as the effect holds it: its name, then per entry the
// parameter's name, value and learned controller.
std::vector<std::string> presetsOf(const CompoundModule& fx)
{
    std::vector<std::string> out;
    for (const CmPreset& p : fx.getPresets())
    {
        std::string line = p.getName() + ":";
        for (const CmPresetParam& e : p.getEntries())
            line += " " + e.name + "=" + std::to_string(e.value) + "/" + std::to_string(e.controller);
        out.push_back(line);
    }
    return out;
}

struct EventCount : Observer
{
    int applied = 0;
    void update(Observable*, int event) override { applied += event == EventPresetApplied; }
};

class Presets : public FilesTest
{
  protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        fx = newEffect("P");
        buildThru(*fx);
        zoo = fx->addModule(ParamZoo::kTypeId, nullptr);
        level = zoo->getParams()[5];
        mix = zoo->getParams()[3];
        fx->setParamExported(level, true);
        fx->setParamExported(mix, true);
        fx->attach(&events);
    }
    void TearDown() override
    {
        fx->detach(&events);
        fx.reset();
        FilesTest::TearDown();
    }
    std::unique_ptr<CompoundModule> fx;
    ADspModule* zoo = nullptr;
    ADspParam* level = nullptr;
    ADspParam* mix = nullptr;
    EventCount events;
};

TEST_F(Presets, MoveAndReplace)
{
    struct Case
    {
        const char* op;
        int a, b;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"move", 0, 2, {"B", "C", "A"}},
        {"move", 2, 0, {"C", "A", "B"}},
        {"move", 1, 1, {"A", "B", "C"}},
        {"move", -1, 1, {"A", "B", "C"}},
        {"move", 0, 3, {"A", "B", "C"}},
        {"move", 1, 2, {"A", "C", "B"}},
        {"move", 1, 0, {"B", "A", "C"}},
        {"replace", 1, 0, {"A", "X", "C"}},
        {"replace", 3, 0, {"A", "B", "C", "X"}},
        {"replace", 0, 0, {"X", "B", "C"}},
        {"replace", 4, 0, {"A", "B", "C"}},
        {"replace", -1, 0, {"A", "B", "C"}},
        {"delete", 1, 0, {"A", "C"}},
        {"delete", 3, 0, {"A", "B", "C"}},
        {"delete", -1, 0, {"A", "B", "C"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.a) + " " + std::to_string(c.b));
        fill(*fx, {"A", "B", "C"});
        if (std::string(c.op) == "move")
            fx->movePreset(c.a, c.b);
        else if (std::string(c.op) == "replace")
            fx->replacePresetAt(c.a, CmPreset("X"));
        else
            fx->deletePresetAt(c.a);
        EXPECT_EQ(names(*fx), c.expected);
    }
    EXPECT_EQ(events.applied, 0);
}

TEST_F(Presets, CaptureAndApply)
{
    level->setValue(-6.0f);
    level->setMidiController(7);
    const CmPreset captured = fx->captureCurrentPreset();
    EXPECT_EQ(captured.getName(), "Current Preset");
    ASSERT_EQ(captured.getEntries().size(), 2u);
    EXPECT_EQ(captured.getEntries()[0].name, "Mix");
    EXPECT_EQ(captured.getEntries()[1].name, "Level");
    EXPECT_FLOAT_EQ(captured.getEntries()[1].value, -6.0f);
    EXPECT_EQ(captured.getEntries()[1].controller, 7);

    struct Case
    {
        const char* name;
        std::vector<CmPresetParam> entries;
        float level, mix;
        int levelController;
    };
    const Case cases[] = {
        {"sets values and controllers", {{"Level", -12.0f, 20}, {"Mix", 0.25f, -1}}, -12.0f, 0.25f, 20},
        {"controller -1 removes the learned one", {{"Level", -3.0f, -1}}, -3.0f, 0.5f, -1},
        {"values are clamped by the parameter", {{"Level", 50.0f, 7}}, 12.0f, 0.5f, 7},
        {"entries naming nothing exported are skipped",
         {{"Time", 10.0f, 1}, {"Nope", 1.0f, 2}},
         -6.0f,
         0.5f,
         7},
        {"no entries change nothing", {}, -6.0f, 0.5f, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        level->setValue(-6.0f);
        level->setMidiController(7);
        mix->setValue(0.5f);
        CmPreset p("p");
        for (const auto& e : c.entries)
            p.addParam(e.name, e.value, e.controller);
        const int before = events.applied;
        fx->appendPreset(p);
        fx->applyPresetAt(static_cast<int>(fx->getPresets().size()) - 1);
        EXPECT_EQ(events.applied, before + 1);
        EXPECT_FLOAT_EQ(level->getValue(0), c.level);
        EXPECT_FLOAT_EQ(mix->getValue(0), c.mix);
        EXPECT_EQ(level->getMidiController(), c.levelController);
    }
    // Indexes outside the list do nothing and tell no one.
    const int before = events.applied;
    fx->applyPresetAt(-1);
    fx->applyPresetAt(static_cast<int>(fx->getPresets().size()));
    EXPECT_EQ(events.applied, before);
}

// A preset stores each exported parameter at its own setting, whatever a
// wired output or a glide under way makes it sound at when it is captured:
// the preset added, replaced, saved and applied later sets the parameter to
// what the designer set, never to the value heard at that moment.
TEST_F(Presets, AWiredOrGlidingParameterIsCapturedAtItsOwnSetting)
{
    struct Case
    {
        const char* what;
        bool wired, gliding;
    };
    const float own = 1500.0f;
    for (const Case& c : {Case{"wired to an output", true, false}, Case{"gliding", false, true},
                          Case{"wired and gliding", true, true}})
    {
        SCOPED_TRACE(c.what);
        auto subject = newEffect("Subject");
        buildThru(*subject);
        ADspModule* source = subject->addModule(ParamZoo::kTypeId, nullptr);
        ADspModule* target = subject->addModule(ParamZoo::kTypeId, nullptr);
        ADspParam* time = target->getParams()[1];
        ASSERT_EQ(time->getName(), "Time");
        subject->setParamExported(time, true);
        subject->setParamExported(target->getParams()[3], true); // Mix, left alone
        ASSERT_NO_FATAL_FAILURE(soundOtherThanTheSetting(*subject, *source, *time, own, c.wired, c.gliding));

        // Added, and replacing a preset stored before.
        CmPreset older("Older");
        older.addParam("Time", 10.0f, -1);
        subject->appendPreset(older);
        CmPreset added = subject->captureCurrentPreset();
        added.setName("Added");
        subject->appendPreset(added);
        CmPreset replacing = subject->captureCurrentPreset();
        replacing.setName("Older");
        subject->replacePresetAt(0, replacing);
        for (const CmPreset& p : subject->getPresets())
        {
            SCOPED_TRACE(p.getName());
            ASSERT_EQ(p.getEntries().size(), 2u);
            EXPECT_EQ(p.getEntries()[0].name, "Time");
            EXPECT_EQ(p.getEntries()[0].value, own);
            EXPECT_EQ(p.getEntries()[1].value, 0.5f);
        }

        // Saved and opened again, the file's presets hold the setting.
        const std::string file = path("Subject.pub");
        ASSERT_TRUE(subject->saveToFile(file, false));
        auto opened = newEffect("");
        ASSERT_TRUE(opened->loadFromFile(file));
        ASSERT_EQ(opened->getPresets().size(), 2u);
        for (const CmPreset& p : opened->getPresets())
            EXPECT_EQ(p.getEntries().at(0).value, own) << p.getName();

        // Applied after the parameter was moved, it goes back to its setting.
        time->setValue(100.0f);
        subject->applyPresetAt(1);
        EXPECT_EQ(time->getTargetValue(), own);
        subject->setRunning(false);
        EXPECT_TRUE(messages.requests.empty());
    }
}

// A range may run backwards (its low end above its high end, as a designer
// may narrow it): the presets keep their values through saving and opening
// again, each preset then sets its values, and a value past an end of such a
// range is kept at that end, as on a range that runs forwards.
TEST_F(Presets, AParameterWhoseRangeRunsBackwardsKeepsItsPresetValues)
{
    level->setMin(6.0f); // built for -96 .. 12 dB
    level->setMax(-60.0f);
    mix->setMin(0.9f);
    mix->setMax(0.1f);
    ASSERT_GT(level->getMin(), level->getMax());
    ASSERT_GT(mix->getMin(), mix->getMax());
    struct Case
    {
        const char* preset;
        float level, mix;           // stored
        float levelAfter, mixAfter; // after saving and opening again
    };
    const Case cases[] = {
        {"Inside", -20.0f, 0.5f, -20.0f, 0.5f},
        {"At the low ends", 6.0f, 0.9f, 6.0f, 0.9f},
        {"At the high ends", -60.0f, 0.1f, -60.0f, 0.1f},
        {"Past the ends", 10.0f, 0.05f, 6.0f, 0.1f},
    };
    fx->clearPresets();
    for (const Case& c : cases)
    {
        CmPreset p(c.preset);
        p.addParam("Level", c.level, -1);
        p.addParam("Mix", c.mix, -1);
        fx->appendPreset(p);
    }
    const std::string file = path("Backwards.pub");
    ASSERT_TRUE(fx->saveToFile(file, false));
    auto opened = newEffect("");
    ASSERT_TRUE(opened->loadFromFile(file));
    EXPECT_TRUE(messages.requests.empty());
    ADspParam* openedLevel = nullptr;
    ADspParam* openedMix = nullptr;
    for (ADspParam* q : opened->getParams())
        (q->getName() == "Level" ? openedLevel : q->getName() == "Mix" ? openedMix : q) = q;
    ASSERT_NE(openedLevel, nullptr);
    ASSERT_NE(openedMix, nullptr);
    EXPECT_EQ(openedLevel->getMin(), 6.0f);
    EXPECT_EQ(openedLevel->getMax(), -60.0f);
    ASSERT_EQ(opened->getPresets().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.preset);
        const CmPreset p = opened->getPresets()[i];
        ASSERT_EQ(p.getEntries().size(), 2u);
        for (const CmPresetParam& e : p.getEntries())
            EXPECT_EQ(e.value, e.name == "Level" ? c.levelAfter : c.mixAfter) << e.name;
        opened->applyPresetAt(static_cast<int>(i));
        EXPECT_EQ(openedLevel->getTargetValue(), c.levelAfter);
        EXPECT_EQ(openedMix->getTargetValue(), c.mixAfter);
    }
}

TEST_F(Presets, OneEntrySetsEveryParameterOfThatName)
{
    ADspModule* other = fx->addModule(ParamZoo::kTypeId, nullptr);
    ADspParam* twin = other->getParams()[5]; // also "Level"
    fx->setParamExported(twin, true);
    CmPreset p("p");
    p.addParam("Level", -20.0f, 3);
    fx->applyPreset(p);
    EXPECT_FLOAT_EQ(level->getValue(0), -20.0f);
    EXPECT_FLOAT_EQ(twin->getValue(0), -20.0f);
    EXPECT_EQ(twin->getMidiController(), 3);
}

TEST_F(Presets, EmptyEffectCapturesAnEmptyPreset)
{
    auto empty = newEffect("E");
    EventCount count;
    empty->attach(&count);
    const CmPreset p = empty->captureCurrentPreset();
    EXPECT_TRUE(p.getEntries().empty());
    empty->applyPreset(p);
    EXPECT_EQ(count.applied, 1);
    empty->detach(&count);
}

TEST_F(Presets, RenamedParametersAndUpdates)
{
    CmPreset p("p");
    p.addParam("Level", 1.0f, -1);
    p.addParam("Mix", 0.5f, -1);
    fx->appendPreset(p);
    fx->renamePresetEntries("Level", "Gain");
    EXPECT_EQ(fx->getPresets()[0].getEntries()[0].name, "Gain");
    CmPreset q = fx->getPresets()[0];
    q.updateParam("Nothing", 9.0f, 9);
    EXPECT_FLOAT_EQ(q.getEntries()[1].value, 0.5f);
    EXPECT_EQ(q.getEntries()[1].controller, -1);
}

// The host and the presets tell exposed parameters apart by name: a rename
// to a name another exposed parameter has is refused and changes nothing
// (the presets would hold two rows of one name, each setting both); any
// other rename takes the presets' entries along. A parameter not exposed
// yet may not take such a name either. Twins an effect file already holds
// open as they are and keep their names.
TEST_F(Presets, ARenameToANameAnotherExposedParameterHasIsRefused)
{
    const auto taken = [](const std::string& name)
    { return "There is already a parameter called [" + name + "]\nPlease enter a different parameter name"; };
    ADspModule* other = fx->addModule(ParamZoo::kTypeId, nullptr);
    ADspParam* otherLevel = other->getParams()[5]; // "Level" too, not exposed
    ADspParam* time = zoo->getParams()[1];         // not exposed
    const std::string before = "p: Level=-6.000000/-1 Mix=0.500000/-1";
    struct Case
    {
        const char* what;
        ADspParam* param;
        std::string name;
        std::string refusal; // empty: renamed
        std::string presets; // what the preset holds after
    };
    const Case cases[] = {
        {"another exposed parameter's name", mix, "Level", taken("Level"), before},
        {"the other way round", level, "Mix", taken("Mix"), before},
        {"a name only a parameter not exposed has", mix, "Time", "",
         "p: Level=-6.000000/-1 Time=0.500000/-1"},
        {"its own name", mix, "Mix", "", before},
        {"a new name", level, "Gain", "", "p: Gain=-6.000000/-1 Mix=0.500000/-1"},
        {"a name that differs in case only", level, "mix", "", "p: mix=-6.000000/-1 Mix=0.500000/-1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        level->setName("Level");
        mix->setName("Mix");
        fx->clearPresets();
        CmPreset p("p");
        p.addParam("Level", -6.0f, -1);
        p.addParam("Mix", 0.5f, -1);
        fx->appendPreset(p);
        const std::string old = c.param->getName();
        std::string why = "untouched";
        EXPECT_EQ(fx->takenExposedName(c.param, c.name), c.refusal);
        EXPECT_EQ(fx->renameExposedParam(c.param, c.name, &why), c.refusal.empty());
        EXPECT_EQ(why, c.refusal.empty() ? "untouched" : c.refusal);
        EXPECT_EQ(c.param->getName(), c.refusal.empty() ? c.name : old);
        EXPECT_EQ(presetsOf(*fx), std::vector<std::string>{c.presets});
    }
    level->setName("Level");
    mix->setName("Mix");

    // Not exposed yet: "Show in plugin" under an exposed parameter's name is
    // refused; under a free one it is not.
    EXPECT_EQ(fx->takenExposedName(otherLevel, "Level"), taken("Level"));
    EXPECT_EQ(fx->takenExposedName(time, "Mix"), taken("Mix"));
    EXPECT_EQ(fx->takenExposedName(time, "Time"), "");

    // Twins, as a file written elsewhere may hold them: they open as they
    // are, each keeps its name, and neither may take a third exposed
    // parameter's name.
    fx->setParamExported(otherLevel, true);
    std::string text;
    fx->serialize(text);
    auto opened = newEffect("P");
    ASSERT_TRUE(opened->loadFromText(text));
    std::vector<ADspParam*> twins;
    for (ADspParam* q : opened->getParams())
        if (q->getName() == "Level")
            twins.push_back(q);
    ASSERT_EQ(twins.size(), 2u);
    for (ADspParam* twin : twins)
    {
        EXPECT_EQ(opened->takenExposedName(twin, "Level"), "");
        EXPECT_TRUE(opened->renameExposedParam(twin, "Level"));
        EXPECT_FALSE(opened->renameExposedParam(twin, "Mix"));
        EXPECT_EQ(twin->getName(), "Level");
    }
}

TEST_F(Presets, EveryControllerReadsBackFromFilesAndChunks)
{
    for (int cc = -1; cc <= 127; ++cc)
    {
        SCOPED_TRACE(cc);
        fx->clearPresets();
        level->setMidiController(cc);
        CmPreset p = fx->captureCurrentPreset();
        p.setName("cc");
        fx->appendPreset(p);
        // Effect file.
        std::string text;
        fx->serialize(text);
        auto copy = newEffect("P");
        ASSERT_TRUE(copy->loadFromText(text));
        ASSERT_EQ(copy->getPresets().size(), 1u);
        EXPECT_EQ(copy->getPresets()[0].getEntries().at(1).controller, cc);
        // Chunk text.
        const std::string chunk = fx->presetToText(p);
        const CmPreset back = fx->presetFromText(chunk.data(), static_cast<int>(chunk.size()));
        ASSERT_EQ(back.getEntries().size(), 2u);
        EXPECT_EQ(back.getEntries()[1].controller, cc);
    }
}

TEST_F(Presets, ChunkText)
{
    CmPreset p("Big Room");
    p.addParam("Level", -12.0f, 7);
    p.addParam("Mix", 0.5f, -1);
    p.addParam("Freq", 1000000.0f, 20);
    const std::string chunk = fx->presetToText(p);
    EXPECT_EQ(chunk, "Big Room\n3\nLevel\n-12\n\x07\nMix\n0.5\n\xff\nFreq\n1e+06\n\x14\n");
    const CmPreset back = fx->presetFromText(chunk.data(), static_cast<int>(chunk.size()));
    EXPECT_EQ(back.getName(), "Big Room");
    ASSERT_EQ(back.getEntries().size(), 3u);
    EXPECT_FLOAT_EQ(back.getEntries()[2].value, 1000000.0f);

    // Short chunks and an empty first line give an empty preset "Current".
    EXPECT_TRUE(fx->presetFromText("abc\n1\n", 6).getEntries().empty());
    const std::string blank = "\n1\nLevel\n1\n\x05\n";
    const CmPreset none = fx->presetFromText(blank.data(), static_cast<int>(blank.size()));
    EXPECT_EQ(none.getName(), "Current");
    EXPECT_TRUE(none.getEntries().empty());
    // A damaged value keeps the parameter's own value; a count beyond the
    // lines stops at the end.
    level->setValue(-9.0f);
    const std::string damaged = "X\r\n5\r\nLevel\r\nloud\r\n\x03\r\nMix\r\n";
    const CmPreset d = fx->presetFromText(damaged.data(), static_cast<int>(damaged.size()));
    ASSERT_EQ(d.getEntries().size(), 1u);
    EXPECT_FLOAT_EQ(d.getEntries()[0].value, -9.0f);
    EXPECT_EQ(d.getEntries()[0].controller, 3);
    EXPECT_EQ(fx->presetFromText(nullptr, 100).getEntries().size(), 0u);
}

// ---------------------------------------------------------------- undo

class Undo : public FilesTest
{
};

TEST_F(Undo, FortyEditsKeepThirtySnapshots)
{
    auto fx = newEffect("U");
    buildThru(*fx);
    fx->pushUndo(true);
    EXPECT_EQ(fx->getUndoSnapshots().size(), 1u);
    ADspModule* zoo = fx->addModule(ParamZoo::kTypeId, nullptr);
    fx->pushUndo(true);
    EXPECT_EQ(fx->getUndoSnapshots().size(), 1u);
    ADspParam* level = zoo->getParams()[5];
    for (int i = 1; i <= 40; ++i)
    {
        level->setValue(static_cast<float>(-i));
        fx->pushUndo(false);
    }
    EXPECT_EQ(fx->getUndoSnapshots().size(), 30u);
    for (int i = 0; i < 29; ++i)
    {
        fx->undo();
        EXPECT_TRUE(messages.requests.empty()) << "undo " << i;
        // The 29th undo reaches the oldest kept state: the 11th edit.
        level = fx->getChildren().back()->getParams()[5];
        EXPECT_FLOAT_EQ(level->getValue(0), static_cast<float>(-(39 - i)));
    }
    fx->undo();
    EXPECT_EQ(messages.shown(),
              (std::vector<std::pair<std::string, std::string>>{{"Nothing to undo!", "Oops"}}));
    EXPECT_TRUE(messages.requests[0].centred);
    EXPECT_EQ(fx->getUndoSnapshots().size(), 1u);
}

TEST_F(Undo, NothingToUndoChangesNothing)
{
    auto fx = newEffect("U");
    fx->undo(); // no snapshot at all
    buildThru(*fx);
    fx->pushUndo(true);
    const std::string before = textOf(*fx);
    fx->undo(); // one snapshot: the current state
    EXPECT_EQ(messages.shown(), (std::vector<std::pair<std::string, std::string>>{
                                    {"Nothing to undo!", "Oops"}, {"Nothing to undo!", "Oops"}}));
    EXPECT_EQ(textOf(*fx), before);
    EXPECT_EQ(fx->getUndoSnapshots().size(), 1u);
}

TEST_F(Undo, UndoingAnAddRemovesTheModule)
{
    auto fx = newEffect("U");
    buildThru(*fx);
    fx->pushUndo(true);
    fx->addModule(ParamZoo::kTypeId, nullptr);
    ASSERT_EQ(fx->getUndoSnapshots().size(), 2u);
    EXPECT_EQ(fx->getChildren().size(), 3u);
    fx->undo();
    EXPECT_EQ(fx->getChildren().size(), 2u);
    EXPECT_EQ(fx->getUndoSnapshots().size(), 1u); // the restored state is not pushed again
    EXPECT_FALSE(fx->isUndoLocked());
    EXPECT_FALSE(fx->isLoading());
    EXPECT_FALSE(fx->isModified());
    EXPECT_TRUE(messages.requests.empty());
}

// A module placed as it is added is in its snapshot where it was put: the
// undo of a later add leaves it there.
TEST_F(Undo, AModulePlacedAsItIsAddedKeepsItsPlaceThroughTheNextUndo)
{
    auto fx = newEffect("U");
    buildThru(*fx);
    fx->pushUndo(true);
    ADspModule* first = fx->addModuleAt(ParamZoo::kTypeId, 240, 130);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getX(), 240);
    EXPECT_EQ(first->getY(), 130);
    const std::string placed = textOf(*fx);
    EXPECT_EQ(fx->getUndoSnapshots().back(), placed);
    fx->addModuleAt(ParamZoo::kTypeId, 400, 60);
    ASSERT_EQ(fx->getUndoSnapshots().size(), 3u);
    fx->undo();
    EXPECT_EQ(textOf(*fx), placed);
    EXPECT_EQ(fx->getChildren().back()->getX(), 240);
    EXPECT_EQ(fx->getChildren().back()->getY(), 130);
}

TEST_F(Undo, RestoresPresetsPanelAndDescription)
{
    auto fx = newEffect("U");
    buildThru(*fx);
    ADspModule* zoo = fx->addModule(ParamZoo::kTypeId, nullptr);
    fx->setParamExported(zoo->getParams()[5], true);
    fx->setControlX(zoo->getParams()[5], 42);
    CmPreset p = fx->captureCurrentPreset();
    p.setName("Kept");
    fx->appendPreset(p);
    fx->setPanelWidth(700);
    fx->setBackground("b.bmp");
    fx->setDescription("two\nlines");
    fx->pushUndo(true);
    const std::string before = textOf(*fx);

    fx->clearPresets();
    fx->setPanelWidth(100);
    fx->setBackground("");
    fx->setDescription("");
    fx->setControlX(zoo->getParams()[5], 1);
    fx->pushUndo(false);
    fx->undo();
    EXPECT_EQ(textOf(*fx), before);
    EXPECT_EQ(fx->getPresets().size(), 1u);
    EXPECT_EQ(fx->getPanelWidth(), 700);
    EXPECT_EQ(fx->getDescription(), "two\nlines");
}

// An undo puts back the presets of the state it restores, in place of the
// effect's own, never beside them: after a run of undos over edits of every
// kind the effect, and the file saved from it, hold each preset of that
// state once, and none is lost.
TEST_F(Undo, UndosKeepEachPresetOnceThroughToTheSavedFile)
{
    auto fx = newEffect("U");
    buildThru(*fx);
    ADspModule* zoo = fx->addModule(ParamZoo::kTypeId, nullptr);
    ADspParam* level = zoo->getParams()[5];
    fx->setParamExported(zoo->getParams()[3], true);
    fx->setParamExported(level, true);
    const auto store = [&](const char* name, float value, int cc)
    {
        CmPreset p = fx->captureCurrentPreset();
        p.setName(name);
        p.updateParam("Level", value, static_cast<signed char>(cc));
        fx->appendPreset(p);
    };
    store("Soft", -12.0f, 7);
    store("Hard", 6.0f, -1);
    fx->pushUndo(true);

    struct Edit
    {
        const char* what;
        std::function<void()> run; // leaves its own snapshot
    };
    const Edit edits[] = {
        {"a value", [&] { level->setValue(-3.0f), fx->pushUndo(false); }},
        {"a preset stored", [&] { store("Loud", 9.0f, 20), fx->pushUndo(false); }},
        {"a module added", [&] { fx->addModule(ParamZoo::kTypeId, nullptr); }},
        {"a control placed", [&] { fx->setControlX(level, 80), fx->pushUndo(false); }},
        {"the description", [&] { fx->setDescription("bright"), fx->pushUndo(false); }},
        {"a preset deleted", [&] { fx->deletePresetAt(0), fx->pushUndo(false); }},
        {"the presets reordered", [&] { fx->movePreset(0, 1), fx->pushUndo(false); }},
        {"a preset overwritten",
         [&]
         {
             CmPreset p = fx->getPresets().at(1);
             p.updateParam("Level", -20.0f, 3);
             fx->replacePresetAt(1, p);
             fx->pushUndo(false);
         }},
    };
    std::vector<std::vector<std::string>> states{presetsOf(*fx)};
    for (const Edit& e : edits)
    {
        SCOPED_TRACE(e.what);
        const size_t before = fx->getUndoSnapshots().size();
        e.run();
        ASSERT_EQ(fx->getUndoSnapshots().size(), before + 1);
        states.push_back(presetsOf(*fx));
    }
    ASSERT_EQ(states.back().size(), 2u);

    const std::string file = path("U.pub");
    for (size_t k = states.size() - 1; k > 0; --k)
    {
        SCOPED_TRACE(std::string("undoing ") + edits[k - 1].what);
        fx->undo();
        EXPECT_EQ(presetsOf(*fx), states[k - 1]);
        ASSERT_TRUE(fx->saveToFile(file, false));
        auto opened = newEffect("");
        ASSERT_TRUE(opened->loadFromFile(file));
        EXPECT_EQ(presetsOf(*opened), states[k - 1]);
    }
    EXPECT_EQ(fx->getUndoSnapshots().size(), 1u);
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(Undo, NestedPushesFeedBothLists)
{
    auto fx = newEffect("U");
    auto* nested = dynamic_cast<CompoundModule*>(fx->addModule(kCompoundTypeId, nullptr));
    fx->pushUndo(true);
    nested->pushUndo(true);
    nested->pushUndo(false);
    EXPECT_EQ(fx->getUndoSnapshots().size(), 2u); // cleared by the first nested push
    EXPECT_EQ(nested->getUndoSnapshots().size(), 2u);
    nested->addModule(moduletype::kStereoAudioIn, nullptr);
    EXPECT_EQ(fx->getUndoSnapshots().size(), 3u);
    EXPECT_EQ(nested->getUndoSnapshots().size(), 3u);
}

TEST_F(Undo, ReadingAFilePushesNoSnapshots)
{
    auto fx = newEffect("");
    fx->pushUndo(true);
    ASSERT_TRUE(fx->loadFromFile(fixturePath("Old Three.pub")));
    EXPECT_EQ(fx->getUndoSnapshots().size(), 1u);
}

TEST_F(Undo, LoadFromTextRefusesATextItCannotReadAndKeepsTheEffect)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool told; // the section's absence is told as the reader tells it
    };
    const Case cases[] = {
        {"no header", "not an effect", false},
        {"unsupported version", "V|1\n", false},
        {"no section of the effect's name", "V|8\nN|Other\n0\n0\n0\n", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        messages.clear();
        auto fx = newEffect("U");
        buildThru(*fx);
        fx->appendPreset(CmPreset("x"));
        const std::string before = textOf(*fx);
        EXPECT_FALSE(fx->loadFromText(c.text));
        EXPECT_EQ(textOf(*fx), before);
        EXPECT_EQ(fx->getPresets().size(), 1u);
        EXPECT_FALSE(fx->isLoading());
        EXPECT_EQ(messages.shown().size(), c.told ? 1u : 0u);
    }
}

// Saving under a new name renames the effect after the file; the snapshots
// taken before still bring back the states they hold.
TEST_F(Undo, UndoAfterSavingUnderAnotherNameRestoresTheStateBeforeTheEdit)
{
    struct Case
    {
        const char* what;
        const char* file;
        bool scrambled;
    };
    for (const Case& c : {Case{"Save As", "Renamed.pub", false}, Case{"Encrypt", "Sealed.enc", true}})
    {
        SCOPED_TRACE(c.what);
        messages.clear();
        auto fx = newEffect();
        buildThru(*fx);
        fx->pushUndo(true);
        fx->addModule(ParamZoo::kTypeId, nullptr);
        const std::string edited = textOf(*fx);
        ASSERT_TRUE(fx->saveToFile(path(c.file), c.scrambled));
        fx->addModule(ParamZoo::kTypeId, nullptr);
        ASSERT_EQ(fx->getUndoSnapshots().size(), 3u);

        fx->undo();
        EXPECT_EQ(fx->getChildren().size(), 3u);
        std::string expected = edited; // the same graph, under the name the save gave it
        expected.replace(expected.find("N|New Algorithm"), 15, "N|" + fx->getName());
        EXPECT_EQ(textOf(*fx), expected);
        fx->undo();
        EXPECT_EQ(fx->getChildren().size(), 2u);
        EXPECT_EQ(fx->getUndoSnapshots().size(), 1u);
        EXPECT_TRUE(messages.requests.empty());
    }
}

// More modules than one read builds: the snapshot before the last edit (a
// module deleted) cannot be read back, and the effect stays as it is.
TEST_F(Undo, ASnapshotThatFailsToReadLeavesTheEffectAsItIs)
{
    auto fx = newEffect("U");
    {
        LoadingScope quiet(*fx); // no snapshot per module while it is built
        for (int k = 0; k < 5001; ++k)
            fx->addModule(ParamZoo::kTypeId, nullptr);
    }
    fx->pushUndo(true);
    fx->deleteModule(fx->getChildren().back().get());
    // A change where a half read would also reach, so that the effect left
    // by the failed read cannot pass for the state before it.
    fx->getChildren().front()->getParams()[5]->setValue(-7.0f);
    fx->pushUndo(false);
    const std::string now = textOf(*fx);

    fx->undo();
    EXPECT_EQ(fx->getChildren().size(), 5000u);
    EXPECT_FLOAT_EQ(fx->getChildren().front()->getParams()[5]->getValue(0), -7.0f);
    EXPECT_TRUE(textOf(*fx) == now); // (a diff of two such texts would take minutes)
    EXPECT_EQ(fx->getUndoSnapshots().size(), 2u);
    EXPECT_FALSE(fx->isUndoLocked());
    EXPECT_FALSE(fx->isLoading());
    ASSERT_FALSE(messages.shown().empty());
    EXPECT_EQ(messages.shown()[0].first, "Effect [U] holds too many modules to be read");
}

} // namespace
