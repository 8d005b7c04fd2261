// Writing effect files: the worked Thru example byte for byte, and a table
// of effects that must read back and write again identically.
#include "FilesTestSupport.h"

#include "engine/Terminators.h"

#include <cmath>
#include <functional>

using namespace filestest;

namespace
{

// Adds a ParamZoo by its type id, then names and places it. The dynamic_cast gives null if
// addModule returns a module of another type, and EXPECT_NE records that as a non-fatal failure,
// so the test carries on.
ParamZoo* addZoo(CompoundModule& fx, const std::string& name, int x, int y)
{
    auto* zoo = dynamic_cast<ParamZoo*>(fx.addModule(ParamZoo::kTypeId, nullptr));
    EXPECT_NE(zoo, nullptr);
    zoo->setName(name);
    zoo->setPosition(x, y);
    return zoo;
}

// Linear search by exact name over the module's parameters; the first match wins. With no match it
// records a non-fatal failure naming the parameter and returns null.
ADspParam* param(ADspModule* m, const std::string& name)
{
    for (ADspParam* p : m->getParams())
        if (p->getName() == name)
            return p;
    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}

// A nested effect "Echo" with its own terminals and a zoo whose "Mix" and
// "Level" it exports, and whose mono input it makes public.
CompoundModule* addEcho(CompoundModule& fx, const std::string& name, int x)
{
    // The nested effect is placed at height 120 whatever x is given, so two Echo instances differ
    // only in x and, in the caller, their wiring.
    auto* echo = dynamic_cast<CompoundModule*>(fx.addModule(kCompoundTypeId, nullptr));
    echo->setName(name);
    echo->setPosition(x, 120);
    ADspModule* in = echo->addModule(moduletype::kStereoAudioIn, nullptr);
    ADspModule* out = echo->addModule(moduletype::kStereoAudioOut, nullptr);
    in->setPosition(10, 10);
    out->setPosition(300, 10);
    ParamZoo* zoo = addZoo(*echo, "Tap", 150, 40);
    // In, zoo and out are chained on stereo pin 0, so audio passes straight through the inner zoo.
    in->getStereoOutput(0)->connect(zoo->getStereoInput(0));
    zoo->getStereoOutput(0)->connect(out->getStereoInput(0));
    // Mix is exported before Level. The read-back test expects getParams()[0] on the nested effect
    // to hold 0.75, so the export order is what puts Mix first.
    param(zoo, "Mix")->setValue(0.75f);
    echo->setParamExported(param(zoo, "Mix"), true);
    echo->setParamExported(param(zoo, "Level"), true);
    echo->setPinExported(zoo->getMonoInput(0), true);
    // Rebuilds the exports only after both parameters and the mono pin are marked; the control
    // positions for Mix are set after that.
    echo->rebuildExports();
    echo->setControlX(param(zoo, "Mix"), 40);
    echo->setControlY(param(zoo, "Mix"), 60);
    echo->setDescription("inner");
    // The outer effect is told about the nested effect's exported parameters, then rebuilds its
    // own exports so they can be exported one level up.
    fx.createParamTweaks(echo);
    fx.rebuildExports();
    return echo;
}

// One round-trip scenario: name labels failures through SCOPED_TRACE, and build fills an empty
// effect before it is written.
struct RoundTripCase
{
    const char* name;
    std::function<void(CompoundModule&)> build;
};

// Other tests pick cases by index: [1] is "every parameter class" and [2] is "nested duplicates".
// Inserting or reordering entries changes what those tests check.
const RoundTripCase kRoundTrips[] = {
    {"thru", [](CompoundModule& fx) { buildThru(fx); }},
    {"every parameter class",
     [](CompoundModule& fx)
     {
         // buildThru adds two children first, so the zoos become children 2 and 3, which the
         // read-back test relies on.
         buildThru(fx);
         ParamZoo* a = addZoo(fx, "Zoo A", 100, 50);
         // A negative x checks that signed positions survive the file.
         ParamZoo* b = addZoo(fx, "Zoo B", -40, 400);
         param(a, "Plain")->setMin(-0.5f);
         param(a, "Plain")->setValue(-0.125f);
         param(a, "Time")->setMax(1000.0f);
         param(a, "Time")->setValue(333.5f);
         param(a, "Time")->setSmoothing(true);
         param(a, "Time")->setSmoothingRate(0.25f);
         param(a, "Count")->setValue(7.0f);
         param(a, "Mix")->setTaper(TaperLogarithmic);
         param(a, "Freq")->setTaper(TaperInverseLogarithmic);
         param(a, "Freq")->setValue(440.0f);
         param(a, "Level")->setValue(-6.5f);
         param(a, "Level")->setChaosEnabled(false);
         param(a, "Ratio")->setValue(0.25f);
         param(a, "Ratio")->setMidiController(74);
         // Relies on Wave being an EnumParam and Load File a FilenameParam; static_cast does no
         // runtime check.
         static_cast<EnumParam*>(param(a, "Wave"))->setIndex(2);
         // The file name holds a space and slashes, which must survive the field format.
         static_cast<FilenameParam*>(param(a, "Load File"))->setFileName("/samples/kick drum.wav");
         // Renaming Plain on b means the read-back must find the parameter by its new name, at
         // index 0.
         param(b, "Plain")->setName("Renamed");
         b->getMonoInput(0)->setName("Side In");
         // Makes b's stereo output a public pin of the effect; read back through isPinExported.
         fx.setPinExported(b->getStereoOutput(0), true);
         // Audio and modulation wiring.
         a->getMonoOutput(0)->connect(b->getMonoInput(0));
         // Mix then Freq: the read-back test expects getConnectedParams in exactly this order.
         a->getMonoOutput(0)->connectParam(param(b, "Mix"));
         a->getMonoOutput(0)->connectParam(param(b, "Freq"));
         // Exported in this order, so the copy's getParams() has two entries with Level first.
         fx.setParamExported(param(a, "Level"), true);
         fx.setParamExported(param(b, "Count"), true);
     }},
    {"nested duplicates",
     [](CompoundModule& fx)
     {
         // Two nested effects with the same name "Echo"; the writer is expected to emit their
         // contents in one shared section.
         ADspModule* in = fx.addModule(moduletype::kStereoAudioIn, nullptr);
         ADspModule* out = fx.addModule(moduletype::kStereoAudioOut, nullptr);
         CompoundModule* first = addEcho(fx, "Echo", 100);
         CompoundModule* second = addEcho(fx, "Echo", 250);
         in->getStereoOutput(0)->connect(first->getStereoInput(0));
         first->getStereoOutput(0)->connect(second->getStereoInput(0));
         second->getStereoOutput(0)->connect(out->getStereoInput(0));
         // Index 0 of the first Echo's parameters is its exported Mix, so this exports Mix one
         // level further and moves its control to x 12.
         fx.setParamExported(first->getParams().at(0), true);
         fx.setControlX(first->getParams().at(0), 12);
     }},
    {"presets",
     [](CompoundModule& fx)
     {
         buildThru(fx);
         ParamZoo* a = addZoo(fx, "Zoo", 100, 50);
         fx.setParamExported(param(a, "Level"), true);
         fx.setParamExported(param(a, "Mix"), true);
         fx.setParamExported(param(a, "Wave"), true);
         // Presets as the presets dialog stores them: captured, then set.
         param(a, "Level")->setMidiController(10);
         // The MIDI controller is set before capture, so every captured preset starts from it.
         // updateParam then overrides per parameter by name.
         CmPreset soft = fx.captureCurrentPreset();
         soft.setName("Soft");
         soft.updateParam("Level", -12.0f, -1);
         soft.updateParam("Mix", 0.25f, 0);
         soft.updateParam("Wave", 0.5f, 10);
         CmPreset hard = fx.captureCurrentPreset();
         // The ampersand in the name checks that preset names are written unescaped and read back
         // the same.
         hard.setName("Hard & loud");
         hard.updateParam("Level", 6.0f, 13);
         hard.updateParam("Mix", 1.0f, 127);
         // Passes '|', the character that separates fields in the text, as its integer code 124.
         hard.updateParam("Wave", 0.1f, '|');
         fx.appendPreset(soft);
         fx.appendPreset(hard);
         // A third preset is captured after the two appends and left unedited.
         fx.appendPreset(fx.captureCurrentPreset());
     }},
    {"panel records",
     [](CompoundModule& fx)
     {
         buildThru(fx);
         ParamZoo* a = addZoo(fx, "Zoo", 100, 50);
         // All four are exported, so each gets a panel record, even those whose controls are never
         // moved.
         for (const char* n : {"Level", "Mix", "Wave", "Time"})
             fx.setParamExported(param(a, n), true);
         fx.setControlX(param(a, "Level"), 10);
         fx.setControlY(param(a, "Level"), 20);
         fx.setControlGraphic(param(a, "Level"), "knob-060.bmp");
         fx.setControlShowName(param(a, "Level"), false);
         fx.setControlBehaviour(param(a, "Level"), PanelVerticalSlider);
         // The default graphic with its flags switched off.
         fx.setControlX(param(a, "Mix"), 110);
         fx.setControlY(param(a, "Mix"), 20);
         fx.setControlShowName(param(a, "Mix"), false);
         fx.setControlShowValue(param(a, "Mix"), false);
         fx.setControlBehaviour(param(a, "Mix"), PanelSwitch);
         // Wave gets a graphic with a folder prefix but keeps its default position.
         fx.setControlGraphic(param(a, "Wave"), "System/switch-002.bmp");
         fx.setControlBehaviour(param(a, "Wave"), PanelSelector);
         // Panel size and background are effect-wide settings, unlike the per-control ones above.
         fx.setPanelWidth(640);
         fx.setPanelHeight(360);
         fx.setBackground("backgrounds/steel.bmp");
     }},
    {"description with several lines",
     [](CompoundModule& fx)
     {
         buildThru(fx);
         // A blank line inside and a trailing newline must both come back unchanged.
         fx.setDescription("A warm delay.\n\nTurn Mix up for more.\n");
     }},
    {"mono terminals",
     [](CompoundModule& fx)
     {
         // Mono terminals are wired through the zoo's mono pins rather than the stereo ones.
         ADspModule* in = fx.addModule(moduletype::kMonoAudioIn, nullptr);
         ADspModule* out = fx.addModule(moduletype::kMonoAudioOut, nullptr);
         ParamZoo* a = addZoo(fx, "Zoo", 100, 50);
         in->getMonoOutput(0)->connect(a->getMonoInput(0));
         a->getMonoOutput(0)->connect(out->getMonoInput(0));
     }},
};

class EffectFileWrite : public FilesTest
{
};

// Saving writes the text with CRLF line ends, while kThruText itself is compared with LF ends
// elsewhere through textOf.
TEST_F(EffectFileWrite, ThruExampleIsWrittenByteForByte)
{
    auto fx = newEffect();
    buildThru(*fx);
    const std::string file = path("Thru.pub");
    ASSERT_TRUE(fx->saveToFile(file, false));
    EXPECT_EQ(readFile(file), toCrLf(kThruText));
    EXPECT_EQ(fx->getName(), "Thru");
    // No message requests may be raised while saving.
    EXPECT_TRUE(messages.requests.empty());

    // Reading it back and saving again gives the same bytes.
    auto again = newEffect("");
    ASSERT_TRUE(again->loadFromFile(file));
    // A separate directory keeps the file name Thru.pub without overwriting the first file.
    const std::string second = path("second/Thru.pub");
    std::filesystem::create_directories(root + "/second");
    ASSERT_TRUE(again->saveToFile(second, false));
    EXPECT_EQ(readFile(second), toCrLf(kThruText));
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(EffectFileWrite, ThruFixtureReadsAsTheExampleDescribes)
{
    // Starts from an effect created with an empty name, so everything checked must come from the
    // fixture.
    auto fx = newEffect("");
    ASSERT_TRUE(fx->loadFromFile(fixturePath("Thru.pub")));
    ASSERT_EQ(fx->getChildren().size(), 2u);
    auto* in = dynamic_cast<TerminatorS*>(fx->getChildren()[0].get());
    auto* out = dynamic_cast<TerminatorS*>(fx->getChildren()[1].get());
    ASSERT_TRUE(in && out);
    EXPECT_TRUE(in->isInput());
    EXPECT_FALSE(out->isInput());
    EXPECT_EQ(in->getX(), 20);
    EXPECT_EQ(out->getY(), 300);
    // The input terminal's output must have exactly one connection, to the output terminal's
    // input.
    EXPECT_EQ(in->getOutputPin()->getConnections(), std::vector<InputPinS*>{out->getInputPin()});
    // textOf gives LF text, so it matches kThruText directly, unlike the CRLF file.
    EXPECT_EQ(textOf(*fx), kThruText);
}

TEST_F(EffectFileWrite, EffectsReadBackAndWriteAgainIdentically)
{
    // Each case is checked two ways: through loadFromText on the in-memory text, and through save,
    // open and save on disk.
    for (const RoundTripCase& c : kRoundTrips)
    {
        SCOPED_TRACE(c.name);
        auto fx = newEffect("Subject");
        c.build(*fx);
        const std::string first = textOf(*fx);

        // Through a snapshot.
        auto copy = newEffect("Subject");
        ASSERT_TRUE(copy->loadFromText(first));
        EXPECT_EQ(textOf(*copy), first);

        // Through files: save, open, save again.
        const std::string a = path("a/Subject.pub"), b = path("b/Subject.pub");
        std::filesystem::create_directories(root + "/a");
        std::filesystem::create_directories(root + "/b");
        ASSERT_TRUE(fx->saveToFile(a, false));
        auto opened = newEffect("");
        ASSERT_TRUE(opened->loadFromFile(a));
        ASSERT_TRUE(opened->saveToFile(b, false));
        EXPECT_EQ(readFile(a), readFile(b));
        // The saved file equals the in-memory text with CRLF ends, tying the two paths together.
        EXPECT_EQ(readFile(a), toCrLf(first));
        EXPECT_TRUE(messages.requests.empty());
    }
}

TEST_F(EffectFileWrite, ReadBackEffectsHoldWhatWasWritten)
{
    auto fx = newEffect("Subject");
    // Children 2 and 3 are Zoo A and Zoo B because buildThru's two terminals come first.
    kRoundTrips[1].build(*fx); // every parameter class
    auto copy = newEffect("Subject");
    ASSERT_TRUE(copy->loadFromText(textOf(*fx)));
    ASSERT_EQ(copy->getChildren().size(), 4u);
    ADspModule* a = copy->getChildren()[2].get();
    ADspModule* b = copy->getChildren()[3].get();
    EXPECT_EQ(a->getName(), "Zoo A");
    EXPECT_EQ(b->getX(), -40);
    EXPECT_FLOAT_EQ(param(a, "Plain")->getMin(), -0.5f);
    EXPECT_FLOAT_EQ(param(a, "Plain")->getValue(0), -0.125f);
    EXPECT_TRUE(param(a, "Time")->isSmoothing());
    EXPECT_FLOAT_EQ(param(a, "Time")->getSmoothingRate(), 0.25f);
    EXPECT_FLOAT_EQ(param(a, "Time")->getMax(), 1000.0f);
    EXPECT_EQ(param(a, "Freq")->getTaper(), TaperInverseLogarithmic);
    EXPECT_FALSE(param(a, "Level")->isChaosEnabled());
    EXPECT_EQ(param(a, "Ratio")->getMidiController(), 74);
    EXPECT_EQ(static_cast<EnumParam*>(param(a, "Wave"))->getIndex(), 2);
    EXPECT_EQ(static_cast<FilenameParam*>(param(a, "Load File"))->getFileName(), "/samples/kick drum.wav");
    EXPECT_EQ(b->getParams()[0]->getName(), "Renamed");
    EXPECT_EQ(b->getMonoInput(0)->getName(), "Side In");
    EXPECT_TRUE(copy->isPinExported(b->getStereoOutput(0)));
    // Audio and modulation links are compared as whole vectors, so an extra or duplicated link
    // would also fail.
    EXPECT_EQ(a->getMonoOutput(0)->getConnectedInputs(), std::vector<InputPinM*>{b->getMonoInput(0)});
    EXPECT_EQ(a->getMonoOutput(0)->getConnectedParams(),
              (std::vector<ADspParam*>{param(b, "Mix"), param(b, "Freq")}));
    ASSERT_EQ(copy->getParams().size(), 2u);
    EXPECT_EQ(copy->getParams()[0], param(a, "Level"));
    // Loading from text must leave the copy unmodified.
    EXPECT_FALSE(copy->isModified());
}

// Splits on '\n' without stripping '\r'. A trailing newline adds no empty last line: "a\nb\n"
// gives "a" and "b", since at reaches size after "b". "a\n\nb" gives "a", "", "b"; empty text
// gives none.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();)
    {
        // find returns npos on the last unterminated line; min clamps it to the text size, so
        // substr takes the rest.
        const size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Splits on '|' and always yields at least one field: "" gives {""}, "a||b" gives "a", "", "b",
// and a trailing bar adds a trailing empty field.
std::vector<std::string> fieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    for (size_t at = 0;;)
    {
        const size_t bar = line.find('|', at);
        // When bar is npos, bar - at is still huge, so substr takes the rest of the line before
        // the loop returns.
        fields.push_back(line.substr(at, bar - at));
        if (bar == std::string::npos)
            return fields;
        at = bar + 1;
    }
}

// A save-read-save comparison cannot see two flags swapped, nor one flag
// written into both of their fields: each panel flag is checked in its own
// field against the value set, in every mix of "show name" and "show value".
TEST_F(EffectFileWrite, PanelFlagsAreWrittenEachInItsOwnField)
{
    struct Control
    {
        const char* param;
        bool exported, showName, showValue;
        int behaviour;
        const char* line; // x|y|name|graphic|name shown|value shown|behaviour
    };
    // Count is set up like the others but not exported, and must then have no panel record at all.
    const Control controls[] = {
        {"Level", true, false, true, PanelVerticalSlider, "10|20|Level|knob-060.bmp|0|1|1"},
        {"Mix", true, true, false, PanelSwitch, "110|20|Mix|knob-060.bmp|1|0|4"},
        {"Wave", true, false, false, PanelSelector, "210|20|Wave|knob-060.bmp|0|0|2"},
        {"Time", true, true, true, PanelNonLatchingSwitch, "310|20|Time|knob-060.bmp|1|1|3"},
        {"Count", false, false, true, PanelKnob, nullptr},
    };
    auto fx = newEffect("Subject");
    buildThru(*fx);
    ParamZoo* zoo = addZoo(*fx, "Zoo", 100, 50);
    // x steps by 100 per control: 10, 110, 210, 310 and 410, matching the expected records;
    // Count's 410 never appears.
    int x = 10;
    for (const Control& c : controls)
    {
        ADspParam* p = param(zoo, c.param);
        fx->setParamExported(p, c.exported);
        fx->setControlX(p, x);
        fx->setControlY(p, 20);
        fx->setControlGraphic(p, "knob-060.bmp");
        fx->setControlShowName(p, c.showName);
        fx->setControlShowValue(p, c.showValue);
        fx->setControlBehaviour(p, c.behaviour);
        x += 100;
    }
    const std::vector<std::string> lines = linesOf(textOf(*fx));
    for (const Control& c : controls)
    {
        SCOPED_TRACE(c.param);
        // The parameter line: "0" reserved, then "Show in plugin".
        std::vector<std::vector<std::string>> paramLines;
        for (const std::string& l : lines)
            if (const auto f = fieldsOf(l); f.size() >= 11 && f[5] == c.param)
                paramLines.push_back(f);
        ASSERT_EQ(paramLines.size(), 1u);
        EXPECT_EQ(paramLines[0][3], "0");
        EXPECT_EQ(paramLines[0][4], c.exported ? "1" : "0");
        // The panel record: one line, the flags each where it belongs.
        std::vector<std::string> records;
        for (const std::string& l : lines)
            if (const auto f = fieldsOf(l); f.size() == 7 && f[2] == c.param)
                records.push_back(l);
        if (c.line)
        {
            EXPECT_EQ(records, std::vector<std::string>{c.line});
        }
        else
        {
            EXPECT_TRUE(records.empty());
        }
    }
}

TEST_F(EffectFileWrite, NestedDuplicatesShareOneSection)
{
    auto fx = newEffect("Subject");
    kRoundTrips[2].build(*fx);
    const std::string text = textOf(*fx);
    size_t sections = 0;
    // Each search resumes one past the last hit, so every occurrence is counted once. The
    // surrounding newlines keep longer names that start with Echo from matching.
    for (size_t at = text.find("\nN|Echo\n"); at != std::string::npos; at = text.find("\nN|Echo\n", at + 1))
        ++sections;
    EXPECT_EQ(sections, 1u);

    auto copy = newEffect("Subject");
    ASSERT_TRUE(copy->loadFromText(text));
    auto* first = dynamic_cast<CompoundModule*>(copy->getChildren()[2].get());
    auto* second = dynamic_cast<CompoundModule*>(copy->getChildren()[3].get());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->getName(), "Echo");
    EXPECT_EQ(second->getX(), 250);
    // The second Echo gets its three children (terminals and Tap) from the one shared section.
    EXPECT_EQ(second->getChildren().size(), 3u);
    EXPECT_EQ(second->getDescription(), "inner");
    EXPECT_EQ(first->getParams().size(), 2u);
    EXPECT_FLOAT_EQ(first->getParams()[0]->getValue(0), 0.75f);
    // The outer wiring reaches the nested effects' public pins.
    EXPECT_EQ(first->getStereoOutputs().at(0)->getConnections(),
              std::vector<InputPinS*>{second->getStereoInputs().at(0)});
}

TEST_F(EffectFileWrite, SectionsInAnyOrderReadAlike)
{
    auto fx = newEffect("Subject");
    kRoundTrips[2].build(*fx);
    const std::string text = textOf(*fx);
    // Move the nested section in front of the top-level one.
    const size_t top = text.find("N|Subject\n");
    const size_t nested = text.find("N|Echo\n");
    ASSERT_LT(top, nested);
    // Everything before the top section is replaced by the single line "V|8". substr(nested) runs
    // to the end of the text, so this assumes the nested section is last.
    const std::string reversed = "V|8\n" + text.substr(nested) + text.substr(top, nested - top);
    auto copy = newEffect("Subject");
    ASSERT_TRUE(copy->loadFromText(reversed));
    // After reading the reordered text, writing puts the sections back in the normal order.
    EXPECT_EQ(textOf(*copy), text);
}

// A parameter keeps its own setting in the file and in the undo snapshot,
// whatever a wired output or a glide under way makes it sound at: the value
// heard last is never stored in its place.
TEST_F(EffectFileWrite, AWiredOrGlidingParameterIsStoredAtItsOwnSetting)
{
    struct Case
    {
        const char* what;
        bool wired, gliding;
    };
    // The parameter's own setting; the helper makes it sound at something else, by wiring, gliding
    // or both.
    const float own = 1500.0f;
    for (const Case& c : {Case{"wired to an output", true, false}, Case{"gliding", false, true},
                          Case{"wired and gliding", true, true}})
    {
        SCOPED_TRACE(c.what);
        auto fx = newEffect("Subject");
        buildThru(*fx);
        ParamZoo* source = addZoo(*fx, "Source", 100, 50);
        ParamZoo* target = addZoo(*fx, "Target", 300, 50);
        ADspParam* time = param(target, "Time");
        // Wrapped so a fatal failure inside the helper stops this case instead of continuing with
        // a half-built effect.
        ASSERT_NO_FATAL_FAILURE(soundOtherThanTheSetting(*fx, *source, *time, own, c.wired, c.gliding));

        // Saved and opened again.
        const std::string file = path("Subject.pub");
        ASSERT_TRUE(fx->saveToFile(file, false));
        auto opened = newEffect("");
        ASSERT_TRUE(opened->loadFromFile(file));
        ASSERT_EQ(opened->getChildren().size(), 4u);
        ADspParam* reopened = param(opened->getChildren()[3].get(), "Time");
        // Compared exactly, not as a near float: the stored value must be the setting itself.
        EXPECT_EQ(reopened->getTargetValue(), own);
        EXPECT_EQ(reopened->isSmoothing(), c.gliding);
        const std::vector<ADspParam*> wires =
            c.wired ? std::vector<ADspParam*>{reopened} : std::vector<ADspParam*>{};
        EXPECT_EQ(opened->getChildren()[2]->getMonoOutput(0)->getConnectedParams(), wires);

        // Kept for undo: the state after the next edit is taken back to it.
        fx->pushUndo(true);
        fx->addModule(ParamZoo::kTypeId, nullptr);
        fx->undo();
        ASSERT_EQ(fx->getChildren().size(), 4u);
        ADspParam* restored = param(fx->getChildren()[3].get(), "Time");
        EXPECT_EQ(restored->getTargetValue(), own);
        EXPECT_EQ(restored->isSmoothing(), c.gliding);
        // Stopped before the check that no message requests were raised.
        fx->setRunning(false);
        EXPECT_TRUE(messages.requests.empty());
    }
}

TEST_F(EffectFileWrite, TapsAndTheirWiringAreNotStored)
{
    // An invisible module (like the analysis taps) is left out, and so is a
    // connection into it.
    class Tap : public ADspModule
    {
      public:
        // The owner is passed in, and the module gets one stereo input bound to receive.
        Tap(CompoundModule* owner) : ADspModule(160, "Scope module", 44100, owner, false, false)
        {
            makeStereoInput("In", StereoRoutine::bind<&Tap::receive>(this));
        }
        void reset() override {}
        // Ignores its audio and returns -1.
        int receive(const float*, const float*, int, int) { return -1; }
    };
    auto fx = newEffect("Thru");
    buildThru(*fx);
    // adoptModule takes ownership of the Tap and returns it as a plain pointer for wiring.
    ADspModule* tap = fx->adoptModule(std::make_unique<Tap>(fx.get()));
    fx->getChildren()[0]->getStereoOutput(0)->connect(tap->getStereoInput(0));
    // The text must equal plain Thru exactly: neither the tap nor the connection into it leaves a
    // trace.
    EXPECT_EQ(textOf(*fx), kThruText);
}

} // namespace
