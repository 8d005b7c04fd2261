// Reading effect files: the older versions, the edge cases of the format,
// and the messages a damaged file gives.
#include "FilesTestSupport.h"

#include <wx/string.h>

using namespace filestest;

namespace
{

ADspParam* param(ADspModule* m, const std::string& name)
{
    for (ADspParam* p : m->getParams())
        if (p->getName() == name)
            return p;
    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}

// One section around the given module blocks and tail (connections and
// what follows them).
std::string section(const std::string& name, int modules, const std::string& blocks, const std::string& tail)
{
    return "N|" + name + "\n" + std::to_string(modules) + "\n" + blocks + tail;
}

const std::string kStereoInBlock =
    "0|20|20|Audio In\n1\n1.000000|0.000000|1.000000|0|0|IsInput|0|1.000000|0|1|-1\n"
    "IM|0\nIS|1\n0|St In\nOM|0\nOS|1\n0|St Out\n";
const std::string kStereoOutBlock =
    "1|500|300|Audio Out\n1\n0.000000|0.000000|1.000000|0|0|IsInput|0|1.000000|0|1|-1\n"
    "IM|0\nIS|1\n0|St In\nOM|0\nOS|1\n0|St Out\n";

// A zoo block with given parameter lines (all nine, version 8).
std::string zooBlock(const std::string& name, const std::vector<std::string>& paramLines,
                     const std::string& pins = "IM|1\n0|In\nIS|1\n0|St In\nOM|1\n0|Out\nOS|1\n0|St Out\n")
{
    std::string b = "2|100|50|" + name + "\n" + std::to_string(paramLines.size()) + "\n";
    for (const auto& l : paramLines)
        b += l + "\n";
    return b + pins;
}

std::vector<std::string>
zooParams(const std::string& levelLine = "0.000000|-96.000000|12.000000|0|1|Level|0|1.000000|0|1|-1",
          const std::string& mixLine = "0.500000|0.000000|1.000000|0|1|Mix|0|1.000000|0|1|-1")
{
    return {"0.250000|-1.000000|1.000000|0|0|Plain|0|1.000000|0|1|-1",
            "250.000000|0.000000|2000.000000|0|0|Time|0|1.000000|0|1|-1",
            "4.000000|1.000000|16.000000|0|0|Count|0|1.000000|0|1|-1",
            mixLine,
            "1000.000000|20.000000|20000.000000|0|0|Freq|0|1.000000|0|1|-1",
            levelLine,
            "0.500000|0.050000|1.000000|0|0|Ratio|0|1.000000|0|1|-1",
            "0.000000|0.000000|0.000000|0|0|Load File|0|1.000000|0|1|-1",
            "0.000000|0.000000|1.000000|0|0|Wave|0|1.000000|0|1|-1"};
}

class EffectFileRead : public FilesTest
{
  protected:
    // Reads a text into a fresh effect named "T".
    std::unique_ptr<CompoundModule> read(const std::string& text, bool expectOk = true)
    {
        auto fx = newEffect("T");
        EXPECT_EQ(fx->loadFromText(text), expectOk);
        return fx;
    }
};

TEST_F(EffectFileRead, VersionThreeReadsWithModuleDefaultsForNewerFields)
{
    auto old = newEffect("");
    ASSERT_TRUE(old->loadFromFile(fixturePath("Old Three.pub")));
    EXPECT_EQ(old->getFileVersion(), 3);
    EXPECT_EQ(old->getName(), "Old Three");
    EXPECT_TRUE(messages.requests.empty());
    ASSERT_EQ(old->getChildren().size(), 3u);
    ADspModule* zoo = old->getChildren()[1].get();
    EXPECT_EQ(zoo->getName(), "Zoo");
    EXPECT_EQ(zoo->getX(), 150);
    EXPECT_FLOAT_EQ(param(zoo, "Time")->getMax(), 500.0f);
    EXPECT_FLOAT_EQ(param(zoo, "Time")->getValue(0), 100.0f);
    // Smoothing, taper, chaos and controller keep the module's defaults.
    for (ADspParam* p : zoo->getParams())
    {
        EXPECT_FALSE(p->isSmoothing());
        EXPECT_FLOAT_EQ(p->getSmoothingRate(), 1.0f);
        EXPECT_EQ(p->getTaper(), TaperLinear);
        EXPECT_TRUE(p->isChaosEnabled());
        EXPECT_EQ(p->getMidiController(), -1);
    }
    // Any exported field but 0 exports; only flag 1 exports a pin.
    EXPECT_EQ(old->getParams(), (std::vector<ADspParam*>{param(zoo, "Mix"), param(zoo, "Level")}));
    EXPECT_EQ(zoo->getMonoInput(0)->getName(), "Side In");
    EXPECT_TRUE(old->isPinExported(zoo->getStereoInput(0)));
    EXPECT_FALSE(old->isPinExported(zoo->getMonoInput(0)));
    EXPECT_EQ(zoo->getStereoOutput(0)->getConnections(),
              std::vector<InputPinS*>{old->getChildren()[2]->getStereoInput(0)});
    // Controls of six fields: the behaviour keeps the record's value.
    ADspParam* mix = param(zoo, "Mix");
    EXPECT_EQ(old->getControlX(mix), 15);
    EXPECT_EQ(old->getControlGraphic(mix), "knob-060.bmp");
    EXPECT_FALSE(old->getControlShowName(mix));
    EXPECT_TRUE(old->getControlShowValue(mix));
    EXPECT_EQ(old->getControlBehaviour(mix), 0);
    EXPECT_FALSE(old->getControlShowValue(param(zoo, "Level")));
    // Presets of name and value: no controller.
    ASSERT_EQ(old->getPresets().size(), 1u);
    const CmPreset warm = old->getPresets()[0];
    EXPECT_EQ(warm.getName(), "Warm");
    ASSERT_EQ(warm.getEntries().size(), 2u);
    EXPECT_EQ(warm.getEntries()[0].name, "Mix");
    EXPECT_FLOAT_EQ(warm.getEntries()[0].value, 0.25f);
    EXPECT_EQ(warm.getEntries()[1].controller, -1);
    EXPECT_EQ(old->getPanelWidth(), 420);
    EXPECT_EQ(old->getBackground(), "bg-old.bmp");
    // Old descriptions joined their lines as they were.
    EXPECT_EQ(old->getDescription(), "First linesecond line");
}

TEST_F(EffectFileRead, VersionsFourToSevenReadTenParameterFields)
{
    auto fx = newEffect("Old Five");
    ASSERT_TRUE(fx->loadFromText(readFile(fixturePath("Old Five.pub"))));
    EXPECT_TRUE(messages.requests.empty());
    ADspModule* zoo = fx->getChildren()[1].get();
    ADspParam* plain = param(zoo, "Plain");
    EXPECT_TRUE(plain->isSmoothing());
    EXPECT_FLOAT_EQ(plain->getSmoothingRate(), 0.5f);
    EXPECT_EQ(plain->getTaper(), TaperLogarithmic);
    EXPECT_FALSE(plain->isChaosEnabled());
    EXPECT_EQ(plain->getMidiController(), -1);
    EXPECT_EQ(param(zoo, "Mix")->getTaper(), TaperInverseLogarithmic);
    EXPECT_EQ(fx->getControlBehaviour(param(zoo, "Mix")), 4);
    EXPECT_EQ(fx->getControlBehaviour(param(zoo, "Level")), 1);
    // A preset naming one parameter: the other keeps its value at reading.
    const CmPreset bright = fx->getPresets().at(0);
    ASSERT_EQ(bright.getEntries().size(), 2u);
    EXPECT_FLOAT_EQ(bright.getEntries()[0].value, 0.3f);
    EXPECT_FLOAT_EQ(bright.getEntries()[1].value, 2.0f);
    // Two stored lines a and b read as "ab"; a lone CR becomes CR LF.
    EXPECT_EQ(fx->getDescription(), "ab\r\nc");

    // Through a file, the version is remembered.
    auto opened = newEffect("");
    ASSERT_TRUE(opened->loadFromFile(fixturePath("Old Five.pub")));
    EXPECT_EQ(opened->getFileVersion(), 5);
}

struct HeaderCase
{
    const char* name;
    std::string text;
    bool result;
    bool emptied;        // the effect's modules were removed
    const char* message; // "" for none
};

TEST_F(EffectFileRead, HeaderChoosesTheReader)
{
    const std::string body = section("Hdr", 2, kStereoInBlock + kStereoOutBlock, "0\n0\n");
    const HeaderCase cases[] = {
        {"version 8", "V|8\n" + body, true, true, ""},
        {"version 9 reads as 8", "V|9\n" + body, true, true, ""},
        {"negative version reads as 8", "V|-4\n" + body, true, true, ""},
        // Versions before the oldest format read: the message says which.
        {"version 2 is refused", "V|2\n" + body, false, true,
         "Sorry, cannot open that effect - unsupported version.\nThe file is of version 2, an early format "
         "this program does not read: it reads versions 3 and later."},
        {"version 0 is refused", "V|0\r\n" + body, false, true,
         "Sorry, cannot open that effect - unsupported version.\nThe file is of version 0, an early format "
         "this program does not read: it reads versions 3 and later."},
        {"empty file", "", false, false, ""},
        {"first field not V", "X|8\n" + body, false, false, ""},
        {"no version number", "V|\n" + body, false, false, ""},
        {"binary", std::string("\x01\x02\xff\x00V|8", 7), false, false, ""},
    };
    for (const HeaderCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        messages.clear();
        const std::string file = path("Hdr.pub");
        writeFile(file, c.text);
        auto fx = newEffect("Hdr");
        buildThru(*fx);
        EXPECT_EQ(fx->loadFromFile(file), c.result);
        EXPECT_EQ(fx->getChildren().empty(), c.emptied && !c.result);
        if (std::string(c.message).empty())
            EXPECT_TRUE(messages.requests.empty());
        else
        {
            ASSERT_EQ(messages.shown().size(), 1u);
            EXPECT_EQ(messages.shown()[0].first, c.message);
            EXPECT_EQ(messages.shown()[0].second, "Error");
        }
        EXPECT_FALSE(fx->isLoading());
    }
}

TEST_F(EffectFileRead, MissingPartsAtTheEndKeepTheirSettings)
{
    // A file that ends right after the stereo connections.
    auto fx = newEffect("T");
    fx->setPanelWidth(333);
    fx->setDescription("old");
    ASSERT_TRUE(fx->loadFromText(
        "V|8\n" + section("T", 2, kStereoInBlock + kStereoOutBlock, "0\n1\n0|St Out|1|St In\n")));
    EXPECT_TRUE(fx->getPresets().empty());
    EXPECT_EQ(fx->getPanelWidth(), 333);
    EXPECT_EQ(fx->getDescription(), "");
    EXPECT_EQ(fx->getChildren()[0]->getStereoOutput(0)->getConnections().size(), 1u);
    EXPECT_TRUE(messages.requests.empty());

    // A panel line of two fields sets the size, not the background.
    fx->setBackground("mine.bmp");
    ASSERT_TRUE(fx->loadFromText("V|8\n" + section("T", 0, "", "0\n0\n0\nFP|0\n640|480\n")));
    EXPECT_EQ(fx->getPanelHeight(), 480);
    EXPECT_EQ(fx->getBackground(), "mine.bmp");
}

TEST_F(EffectFileRead, ParameterLinesApplyWhatTheyHold)
{
    struct Case
    {
        const char* name;
        std::string line; // the Level line
        float value, min;
        bool smoothing, chaos, exported;
        int controller;
        std::string paramName;
    };
    const Case cases[] = {
        {"full", "-6.000000|-48.000000|12.000000|0|1|Level|1|0.500000|1|0|7", -6.0f, -48.0f, true, false,
         true, 7, "Level"},
        {"value clamped to the stored range", "-80.000000|-48.000000|12.000000|0|0|Level|0|1.000000|0|1|-1",
         -48.0f, -48.0f, false, true, false, -1, "Level"},
        {"range never wider than the module's", "0.000000|-200.000000|12.000000|0|0|Level|0|1.000000|0|1|-1",
         0.0f, -96.0f, false, true, false, -1, "Level"},
        {"exported field 2 exports", "0.000000|-96.000000|12.000000|0|2|Level|0|1.000000|0|1|-1", 0.0f,
         -96.0f, false, true, true, -1, "Level"},
        {"only value", "-3.000000", -3.0f, -96.0f, false, true, false, -1, "Level"},
        {"stops at a bad field", "-3.000000|-48.000000|x|0|1|Level|1|0.5|0|0|5", -3.0f, -48.0f, false, true,
         false, -1, "Level"},
        // The name field empty: the fields after it keep their places.
        {"empty name", "-6.000000|-96.000000|12.000000|0|1||1|0.500000|0|0|9", -6.0f, -96.0f, true, false,
         true, 9, ""},
        {"not a number leaves the value", "nan|-96.000000|12.000000|0|0|Level|0|1.000000|0|1|-1", 0.0f,
         -96.0f, false, true, false, -1, "Level"},
        {"an infinite minimum and value leave them", "1e39|1e39|12.000000|0|0|Level|0|1.000000|0|1|-1", 0.0f,
         -96.0f, false, true, false, -1, "Level"},
        {"a minimum beyond the module's limits stays inside them",
         "-6.000000|3000.000000|12.000000|0|0|Level|0|1.000000|0|1|-1", 12.0f, 12.0f, false, true, false, -1,
         "Level"},
        {"a 9999-character name is cut", "0.000000|-96.000000|12.000000|0|0|" + std::string(12000, 'n'), 0.0f,
         -96.0f, false, true, false, -1, std::string(9999 - 34, 'n')},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        messages.clear();
        // The Level line is the one under test; a long line splits, so the
        // zoo reads its surplus as an unknown line (tolerated).
        std::vector<std::string> params =
            zooParams(c.line, "0.500000|0.000000|1.000000|0|0|Mix|0|1.000000|0|1|-1");
        auto fx = newEffect("T");
        fx->loadFromText("V|8\n" + section("T", 1, zooBlock("Zoo", params), "0\n0\n"));
        ASSERT_EQ(fx->getChildren().size(), 1u);
        ADspParam* level = fx->getChildren()[0]->getParams()[5];
        EXPECT_FLOAT_EQ(level->getValue(0), c.value);
        EXPECT_FLOAT_EQ(level->getMin(), c.min);
        EXPECT_EQ(level->isSmoothing(), c.smoothing);
        EXPECT_EQ(level->isChaosEnabled(), c.chaos);
        EXPECT_EQ(fx->isParamExported(level), c.exported);
        EXPECT_EQ(level->getMidiController(), c.controller);
        EXPECT_EQ(level->getName(), c.paramName);
    }
}

TEST_F(EffectFileRead, ControlLinesAndPresetEntries)
{
    const std::string blocks = zooBlock("Zoo", zooParams());
    const std::string tail = "0\n0\n"
                             "2\n"
                             "10|20|Level||0|1|3\n" // default graphic, name hidden, behaviour 3
                             "30|40|Mix|knob.bmp|2|1\n"
                             "FP|1\n"
                             "P|4\n"
                             "Level|-5.000000|\x07\n"
                             "Mix|0.700000|~10\n"
                             "Nope|1.000000|A\n"
                             "Mix|0.800000|~13\n"
                             "500|200|bg-standard-v2.bmp\n"
                             "[D]\n"
                             "ends with a break\n"
                             "\n"
                             "[EOD]\n";
    auto fx = read("V|8\n" + section("T", 1, blocks, tail));
    EXPECT_TRUE(messages.requests.empty());
    ADspModule* zoo = fx->getChildren()[0].get();
    ADspParam* level = param(zoo, "Level");
    ADspParam* mix = param(zoo, "Mix");
    EXPECT_EQ(fx->getControlX(level), 10);
    EXPECT_EQ(fx->getControlGraphic(level), "");
    EXPECT_FALSE(fx->getControlShowName(level)); // kept with the default graphic
    EXPECT_EQ(fx->getControlBehaviour(level), 3);
    EXPECT_FALSE(fx->getControlShowName(mix)); // only 1 switches it on
    EXPECT_EQ(fx->getControlBehaviour(mix), 0);
    const CmPreset p = fx->getPresets().at(0);
    ASSERT_EQ(p.getEntries().size(), 2u); // the entry naming no exported parameter is dropped
    EXPECT_EQ(p.getEntries()[0].name, "Mix");
    EXPECT_FLOAT_EQ(p.getEntries()[0].value, 0.8f);
    EXPECT_EQ(p.getEntries()[0].controller, 13);
    EXPECT_EQ(p.getEntries()[1].controller, 7); // a raw byte, as older files hold it
    EXPECT_EQ(fx->getDescription(), "ends with a break\n");
}

// A preset entry beyond its parameter's range is kept within it from the
// first read on: reading the file, saving and reading again changes nothing.
TEST_F(EffectFileRead, PresetEntriesAreKeptWithinTheirRangeOnTheFirstRead)
{
    const std::string tail = "0\n0\n0\n"
                             "FP|1\n"
                             "Far|2\n"
                             "Level|10000.000000|\n"
                             "Mix|-3.000000|\n"
                             "500|200|bg-standard-v2.bmp\n"
                             "[D]\n\n[EOD]\n";
    auto fx = read("V|8\n" + section("T", 1, zooBlock("Zoo", zooParams()), tail));
    const CmPreset first = fx->getPresets().at(0);
    ASSERT_EQ(first.getEntries().size(), 2u);
    for (const CmPresetParam& e : first.getEntries())
        EXPECT_FLOAT_EQ(e.value, e.name == "Level" ? 12.0f : 0.0f)
            << e.name; // Level's maximum, Mix's minimum

    const std::string saved = textOf(*fx);
    auto again = read(saved);
    const CmPreset second = again->getPresets().at(0);
    ASSERT_EQ(second.getEntries().size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(second.getEntries()[i].value, first.getEntries()[i].value) << i;
    EXPECT_EQ(textOf(*again), saved);
}

TEST_F(EffectFileRead, OlderDescriptionsDropAFinalLineBreak)
{
    // The last line "b" followed by a lone CR becomes "b" CR LF; the final
    // LF goes (older readers cut the text there).
    auto fx = read("V|4\n" + section("T", 0, "", "0\n0\n0\nFP|0\n500|200|x.bmp\n[D]\na\nb\r\r\n[EOD]\n"));
    EXPECT_EQ(fx->getDescription(), "ab\r");
    EXPECT_EQ(fx->getDescription().find('\0'), std::string::npos);
}

TEST_F(EffectFileRead, ConnectionsNamingNoPinAreReportedAndSkipped)
{
    const std::string blocks = kStereoInBlock + kStereoOutBlock + zooBlock("Zoo", zooParams());
    const std::string tail = "4\n"
                             "2|Nowhere|2|In\n"
                             "2|Out|2|Nothing\n"
                             "2|Out|2|Mix\n" // modulation
                             "7|Out|2|In\n"  // no such module
                             "3\n"
                             "0|St Out|1|St In\n"
                             "0|Gone|1|St In\n"
                             "0|St Out|-3|St In\n";
    auto fx = read("V|8\n" + section("T", 3, blocks, tail));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Could not find mono output pin [Nowhere]", "Error"},
        {"Could not find mono input pin [Nothing]", "Error"},
        {"Could not find mono output pin [Out]", "Error"},
        {"Could not find stereo output pin [Gone]", "Error"},
        {"Could not find stereo input pin [St In]", "Error"},
    };
    EXPECT_EQ(messages.shown(), expected);
    ADspModule* zoo = fx->getChildren()[2].get();
    EXPECT_EQ(zoo->getMonoOutput(0)->getConnectedParams(), std::vector<ADspParam*>{param(zoo, "Mix")});
    EXPECT_EQ(fx->getChildren()[0]->getStereoOutput(0)->getConnections().size(), 1u);
}

TEST_F(EffectFileRead, MissingSectionsAndNestedEffects)
{
    // The top-level section is looked up by the effect's name; a file whose
    // own effect bears another name (renamed outside the workbench) says so.
    auto fx = read("V|8\n" + section("Other", 0, "", "0\n0\n"), false);
    EXPECT_EQ(
        messages.shown(),
        (std::vector<std::pair<std::string, std::string>>{
            {"Could not find module [T] in file\nThe file holds the effect [Other]. An effect file's name "
             "must match the effect it holds: rename the file to Other, keeping its extension.",
             "Error"}}));

    // A nested section that is missing: the modules read before it stay,
    // nothing after it is read, and only the nested level tells.
    messages.clear();
    const std::string nestedBlock = "20002|5|5|Ghost\nGhost\n0\nIM|0\nIS|0\nOM|0\nOS|0\n";
    fx = read("V|8\n" + section("T", 3, kStereoInBlock + nestedBlock + kStereoOutBlock, "0\n0\n"), false);
    EXPECT_EQ(fx->getChildren().size(), 1u);
    EXPECT_EQ(messages.shown(), (std::vector<std::pair<std::string, std::string>>{
                                    {"Could not find module [Ghost] in file", "Error"}}));
}

TEST_F(EffectFileRead, NestedEffectsThatIncludeThemselvesAreRefused)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string message;
    };
    const std::string selfBlock = "20002|5|5|Loop\nLoop\n0\nIM|0\nIS|0\nOM|0\nOS|0\n";
    const std::string backBlock = "20002|5|5|T\nT\n0\nIM|0\nIS|0\nOM|0\nOS|0\n";
    const std::string aBlock = "20002|5|5|A\nA\n0\nIM|0\nIS|0\nOM|0\nOS|0\n";
    const std::string bBlock = "20002|5|5|B\nB\n0\nIM|0\nIS|0\nOM|0\nOS|0\n";
    const Case cases[] = {
        {"a section holding itself",
         "V|8\n" + section("T", 1, selfBlock, "0\n0\n") + section("Loop", 1, selfBlock, "0\n0\n"),
         "Nested effect [Loop] includes itself and cannot be read"},
        {"a nested effect holding the top-level effect",
         "V|8\n" + section("T", 1, aBlock, "0\n0\n") + section("A", 1, backBlock, "0\n0\n"),
         "Nested effect [T] includes itself and cannot be read"},
        {"a cycle of two",
         "V|8\n" + section("T", 1, aBlock, "0\n0\n") + section("A", 1, bBlock, "0\n0\n") +
             section("B", 1, aBlock, "0\n0\n"),
         "Nested effect [A] includes itself and cannot be read"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        messages.clear();
        auto fx = read(c.text, false);
        EXPECT_TRUE(fx->getChildren().empty());
        EXPECT_EQ(messages.shown(), (std::vector<std::pair<std::string, std::string>>{{c.message, "Error"}}));
    }
}

TEST_F(EffectFileRead, UnknownModuleTypesAreLeftOutWithOneMessage)
{
    const std::string unknown = "9999|0|0|Future\n2\n0.1|0|1|0|0|A|0|1|0|1|-1\n0.2|0|1|0|0|B|0|1|0|1|-1\n"
                                "IM|1\n0|In\nIS|0\nOM|1\n0|Out\nOS|0\n";
    const std::string unbuilt = "134|0|0|Crusher\n0\nIM|0\nIS|0\nOM|0\nOS|0\n"; // a class not built here
    auto fx = read("V|8\n" + section("T", 4, kStereoInBlock + unknown + unbuilt + kStereoOutBlock,
                                     "1\n1|Out|1|In\n1\n0|St Out|3|St In\n"));
    ASSERT_EQ(fx->getChildren().size(), 2u);
    EXPECT_EQ(fx->getChildren()[1]->getName(), "Audio Out");
    // Wiring to the known modules still counts block positions.
    EXPECT_EQ(fx->getChildren()[0]->getStereoOutput(0)->getConnections().size(), 1u);
    EXPECT_EQ(messages.shown(), (std::vector<std::pair<std::string, std::string>>{
                                    {"Effect [T] holds modules of a type this program does not know.\n"
                                     "They were left out: 2 module(s)",
                                     "Error"}}));
}

TEST_F(EffectFileRead, DamagedStructureStopsTheRead)
{
    // The reason says which: the text ended, or the line that cannot be read.
    const std::string endsEarly = "Effect [T] is damaged: the file ends early, before the effect is complete "
                                  "(it may have been cut off)";
    auto unreadable = [](int line, const std::string& text)
    { return "Effect [T] is damaged: line " + std::to_string(line) + " cannot be read: \"" + text + "\""; };
    struct Case
    {
        const char* name;
        std::string tailAfterHeader;
        std::string message;
        std::string effect = "T";
    };
    const Case cases[] = {
        {"module count missing", "N|T\n", endsEarly},
        // What fills a placeholder is never read for another.
        {"an effect named with placeholders", "N|Mix 50%d %t\n%s%d\n",
         "Effect [Mix 50%d %t] is damaged: line 3 cannot be read: \"%s%d\"", "Mix 50%d %t"},
        {"module count not a number", "N|T\nmany\n", unreadable(3, "many")},
        {"module line missing", "N|T\n2\n" + kStereoInBlock, endsEarly},
        {"pin header missing", "N|T\n1\n0|20|20|Audio In\n1\n1.0|0|1|0|0|IsInput|0|1|0|1|-1\nIS|1\n",
         unreadable(7, "IS|1")},
        {"connections missing", "N|T\n1\n" + kStereoInBlock, endsEarly},
        {"parameter lines missing", "N|T\n1\n0|20|20|Audio In\n5\n1.0|0|1|0|0|IsInput|0|1|0|1|-1\n",
         endsEarly},
        {"huge counts", "N|T\n1\n0|20|20|Audio In\n2147483647\n", endsEarly},
        {"negative module count", "N|T\n-1\n", unreadable(3, "-1")},
        {"negative parameter count", "N|T\n1\n0|20|20|Audio In\n-2\n", unreadable(5, "-2")},
        {"negative pin count", "N|T\n1\n0|20|20|Audio In\n1\n1.0|0|1|0|0|IsInput|0|1|0|1|-1\nIM|-1\n",
         unreadable(7, "IM|-1")},
        {"negative connection count", "N|T\n1\n" + kStereoInBlock + "-4\n", unreadable(13, "-4")},
        {"a long unreadable line is shown cut", "N|T\n" + std::string(80, 'x') + "\n",
         unreadable(3, std::string(60, 'x') + "...")},
        {"a pin header cut inside its line", "N|T\n1\n0|20|20|Audio In\n1\n1.0|0|1|0|0|IsInput|0|1|0|1|-1\nI",
         endsEarly},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        messages.clear();
        auto fx = newEffect(c.effect);
        EXPECT_FALSE(fx->loadFromText("V|8\n" + c.tailAfterHeader));
        EXPECT_EQ(messages.shown(), (std::vector<std::pair<std::string, std::string>>{{c.message, "Error"}}));
    }
}

// A damaged line is quoted in whole characters, whatever its bytes: a
// character cut at the quote's end, binary junk and text in another
// encoding all show, and so does a file name that is not UTF-8; the message
// is text the message boxes' conversion takes (it made the box empty).
TEST_F(EffectFileRead, DamagedLinesAreQuotedInWholeCharacters)
{
    const std::string o = "\xC3\xB6"; // one character, two bytes
    const std::string x59(59, 'x');
    struct Case
    {
        const char* name;
        std::string effect; // also the file's base name
        std::string line;
        std::string quoted;
        std::string shownName;
    };
    const Case cases[] = {
        {"a character across the 60th byte", "T", x59 + o + "yy", x59 + o + "...", "T"},
        {"characters counted once", "T", std::string(57, 'a') + o + o + o + "bb",
         std::string(57, 'a') + o + o + o + "...", "T"},
        {"binary junk", "T", "\x89PNG\x1A\xFF\xFE\x01\x9C", "\\x89PNG\\x1A\\xFF\\xFE\\x01\\x9C", "T"},
        {"another encoding", "T",
         "Gr\xF6\xDF"
         "e",
         "Gr\\xF6\\xDF"
         "e",
         "T"},
        {"a file name that is not UTF-8", "caf\xE9", "many", "many", "caf\\xE9"},
        {"a file name cut inside a character", "Gr" + o.substr(0, 1), "many", "many", "Gr\\xC3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        messages.clear();
        const std::string file = path(c.effect + ".pub");
        writeFile(file, toCrLf("V|8\nN|" + c.effect + "\n" + c.line + "\n"));
        auto fx = newEffect("");
        EXPECT_FALSE(checkEffectFileToOpen(file) && fx->readFromFile(file));
        const std::string message =
            "Effect [" + c.shownName + "] is damaged: line 3 cannot be read: \"" + c.quoted + "\"";
        EXPECT_EQ(messages.shown(), (std::vector<std::pair<std::string, std::string>>{{message, "Error"}}));
        for (const auto& [text, title] : messages.shown())
        {
            EXPECT_FALSE(wxString::FromUTF8(text).empty());
        }
    }
}

// A file whose own effect bears another name says so, and which name to
// give the file: the file's name from disk and the name the file holds show
// as in every other message, bytes that are not UTF-8 and control
// characters written out; the message stays text the boxes take.
TEST_F(EffectFileRead, TheRenameAdviceShowsBothNamesWrittenOut)
{
    struct Case
    {
        const char* name;
        std::string file; // the file's base name, the section looked for
        std::string held;
        std::string shownFile;
        std::string shownHeld;
    };
    const Case cases[] = {
        {"plain", "T", "Echo", "T", "Echo"},
        {"a Latin-1 file name", "caf\xE9", "Echo", "caf\\xE9", "Echo"},
        {"a held name in Latin-1", "T",
         "Gr\xF6\xDF"
         "e",
         "T",
         "Gr\\xF6\\xDF"
         "e"},
        {"an ESC in the held name", "T", "O\x1B[1mther", "T", "O\\x1B[1mther"},
        {"an ESC in the file name", "T\x1B", "Echo", "T\\x1B", "Echo"},
        {"markup", "T", "<b>&", "T", "&lt;b&gt;&amp;"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        messages.clear();
        const std::string file = path(c.file + ".pub");
        writeFile(file, toCrLf("V|8\n" + section(c.held, 0, "", "0\n0\n")));
        auto fx = newEffect("");
        EXPECT_FALSE(checkEffectFileToOpen(file) && fx->readFromFile(file));
        const std::string message = "Could not find module [" + c.shownFile +
                                    "] in file\nThe file holds the effect [" + c.shownHeld +
                                    "]. An effect file's name must match the effect it holds: rename the "
                                    "file to " +
                                    c.shownHeld + ", keeping its extension.";
        EXPECT_EQ(messages.shown(), (std::vector<std::pair<std::string, std::string>>{{message, "Error"}}));
        for (const auto& [text, title] : messages.shown())
        {
            EXPECT_FALSE(wxString::FromUTF8(text).empty());
        }
    }
}

// A file cut off anywhere in its effect's section says that it ends early,
// on the way Open reads it: the check before the open effect is touched,
// then the read.
TEST_F(EffectFileRead, AFileCutShortSaysItEndsEarly)
{
    std::string whole = kThruText;
    whole.replace(whole.find("N|Thru"), 6, "N|Slapback");
    whole = toCrLf(whole);
    const auto upTo = [&](const std::string& end) { return whole.substr(0, whole.find(end) + end.size()); };
    const std::string beforeSection =
        "Could not find module [Slapback] in file\nThe file ends early: it is cut off "
        "before the effect [Slapback] begins.";
    const std::string endsEarly = "Effect [Slapback] is damaged: the file ends early, before the effect is "
                                  "complete (it may have been cut off)";
    struct Case
    {
        const char* name;
        std::string bytes;
        bool opens;
        std::string message;
    };
    const Case cases[] = {
        {"after the version line", upTo("V|8\r\n"), false, beforeSection},
        {"inside the version line's line break", upTo("V|8\r"), false, beforeSection},
        {"inside the section's line", upTo("N|Slap"), false, beforeSection},
        {"after the section's line", upTo("N|Slapback\r\n"), false, endsEarly},
        {"inside a module block", upTo("Audio In\r\n1\r\n"), false, endsEarly},
        {"inside a pin line", upTo("0|St In\r\nOM|0\r\nOS"), false, endsEarly},
        {"inside the last connection", upTo("0|St Out|1|St I"), true,
         "Could not find stereo input pin [St I]\nThe file ends early: its last line is cut off."},
        // Whole lines after the connections: what is missing keeps its defaults.
        {"after the connections", upTo("0|St Out|1|St In\r\n0\r\n"), true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        messages.clear();
        const std::string file = path("Slapback.pub");
        writeFile(file, c.bytes);
        auto fx = newEffect("");
        const bool opened = checkEffectFileToOpen(file) && fx->readFromFile(file);
        EXPECT_EQ(opened, c.opens);
        if (c.message.empty())
            EXPECT_TRUE(messages.requests.empty());
        else
            EXPECT_EQ(messages.shown(),
                      (std::vector<std::pair<std::string, std::string>>{{c.message, "Error"}}));
    }
}

} // namespace
