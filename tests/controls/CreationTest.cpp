// The control modules as the factory makes them: display names, the order
// of pins and parameters (which numbers them in effect files), ranges,
// defaults and help keys.
#include "controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

using namespace controlstest;

namespace
{

// Collects each parameter's name in the order the module lists it, so comparing with a table row
// checks order as well as content. For a vector of ADspParam*, overload resolution prefers this
// non-template on an exact match.
std::vector<std::string> names(const std::vector<ADspParam*>& v)
{
    std::vector<std::string> out;
    for (auto* p : v)
        out.push_back(p->getName());
    return out;
}
// Handles pin vectors of any pin type with getName, keeping the module's order so a reordered pin
// fails the comparison.
template <class Pin> std::vector<std::string> names(const std::vector<Pin*>& v)
{
    std::vector<std::string> out;
    for (auto* p : v)
        out.push_back(p->getName());
    return out;
}
template <class Pin> std::vector<std::string> keys(const std::vector<Pin*>& v)
{
    std::vector<std::string> out;
    for (auto* p : v)
        out.push_back(p->getHelpKey());
    return out;
}

// One row per type id: what the factory must produce for that id, as checked by the first test
// below.
struct ModuleCase
{
    int typeId;
    const char* displayName;
    const char* helpKey;
    // Compared with isSource(); the tempo, frequency, note, sequencer, sample player and MIDI rows
    // expect true.
    bool source;
    // Compared with canBypass(); only the comparator, rectify, MIDI and sidechain rows expect
    // true.
    bool canBypass;
    std::vector<std::string> inputs;  // mono, or stereo when the module has no mono inputs
    std::vector<std::string> outputs; // the same
    // Parameter names in module order; these are matched by position against the list that
    // follows.
    std::vector<std::string> params;
    // Entry i is the help key of parameter i, so keys may repeat; for example, all eight "Step n"
    // parameters of 136 share "StepSeqA".
    std::vector<std::string> paramKeys;
};

// A function-local static, built on the first call and returned by reference. Some ids share a
// row's contents: 90 and 91, 145 and 146, and 63 and 64 expect identical names, pins and
// parameters.
const std::vector<ModuleCase>& moduleCases()
{
    static const std::vector<ModuleCase> cases = {
        {90, "2-Way Switch", "Switch2", false, false, {"On", "Off"}, {"Out"}, {"State"}, {"Switch2A"}},
        {91, "2-Way Switch", "Switch2", false, false, {"On", "Off"}, {"Out"}, {"State"}, {"Switch2A"}},
        {102,
         "Switch",
         "Switch1N",
         false,
         false,
         {"In"},
         {"Out 0", "Out 1"},
         {"State", "Smooth"},
         {"Switch1NA", "Switch1NB"}},
        {122,
         "Switch",
         "SwitchN1",
         false,
         false,
         {"In 1", "In 2", "In 3", "In 4"},
         {"Output"},
         {"State"},
         {"SwitchN1A"}},
        {70,
         "1-Op Math",
         "MathModule1",
         false,
         false,
         {"A"},
         {"Out"},
         {"Operation", "Val"},
         {"MathModule1A", "MathModule1B"}},
        {81, "2-Op Math", "MathModule2", false, false, {"A", "B"}, {"Out"}, {"Operation"}, {"MathModule2A"}},
        {94,
         "Tempo Control",
         "TempoControl",
         true,
         false,
         {},
         {"msec"},
         {"Tempo", "Unit", "Length"},
         {"TempoControlA", "TempoControlB", "TempoControlC"}},
        {95, "Freq Control", "FreqControl", true, false, {}, {"msec"}, {"Freq"}, {"FreqControlA"}},
        {96,
         "Note Control",
         "NoteControl",
         true,
         false,
         {},
         {"msec", "Hz"},
         {"Note", "Octave"},
         {"NoteControlA", "NoteControlB"}},
        {66, "Interpolate", "nohelp", false, false, {"In"}, {"Out"}, {"Factor"}, {"IntegerParam"}},
        {69, "Decimate", "nohelp", false, false, {"In"}, {"Out"}, {"Factor"}, {"IntegerParam"}},
        {155,
         "Comparator",
         "Comparator",
         false,
         true,
         {"In"},
         {"Out"},
         {"Threshold", "Divide by"},
         {"ComparatorA", "ComparatorB"}},
        {145, "Rectify", "Rectify", false, true, {"In"}, {"Out"}, {"Threshold"}, {"RectifyA"}},
        {146, "Rectify", "Rectify", false, true, {"In"}, {"Out"}, {"Threshold"}, {"RectifyA"}},
        {144, "Chaos", "Chaos", false, false, {"Trig"}, {}, {"Amount", "TrigLvl"}, {"ChaosA", "ChaosB"}},
        {136,
         "8 Step Sequencer",
         "StepSeq",
         true,
         false,
         {"Trig"},
         {"Out"},
         {"TrigLvl", "StepTime", "Step 1", "Step 2", "Step 3", "Step 4", "Step 5", "Step 6", "Step 7",
          "Step 8"},
         {"StepSeqD", "StepSeqE", "StepSeqA", "StepSeqA", "StepSeqA", "StepSeqA", "StepSeqA", "StepSeqA",
          "StepSeqA", "StepSeqA"}},
        {63,
         "Sample player",
         "nohelp",
         true,
         false,
         {"Trig"},
         {"Out"},
         {"Load File", "Pitch", "TrigLvl", "Direction"},
         {"FilenameParam", "nohelp", "nohelp", "EnumParam"}},
        {64,
         "Sample player",
         "nohelp",
         true,
         false,
         {"Trig"},
         {"Out"},
         {"Load File", "Pitch", "TrigLvl", "Direction"},
         {"FilenameParam", "nohelp", "nohelp", "EnumParam"}},
        {151,
         "MIDI Controller",
         "MidiController",
         true,
         true,
         {},
         {"Out"},
         {"Channel", "Controller", "Min", "Max", "Smooth"},
         {"MidiControllerA", "MidiControllerB", "MidiControllerD", "MidiControllerD", "MidiControllerC"}},
        {152,
         "MIDI Notes",
         "MidiNote",
         true,
         true,
         {},
         {"Gate", "Freq"},
         {"Channel", "Legato", "Pitchbend", "Smooth"},
         {"MidiNoteA", "MidiNoteF", "MidiNoteD", "MidiNoteE"}},
        {147,
         "Sidechain",
         "Sidechain",
         false,
         true,
         {"In"},
         {"Chain", "Signal", "Bypass"},
         {"Mode", "Channel"},
         {"SidechainA", "SidechainB"}},
    };
    return cases;
}

// A fresh harness is made for each row, so modules and registrations from one id never carry into
// the next.
TEST(ControlsCreationTest, FactoryMakesEveryIdAsTheTableSays)
{
    for (const auto& c : moduleCases())
    {
        // Tags every failure inside this iteration with the type id, since the expectations below
        // do not print it themselves.
        SCOPED_TRACE(c.typeId);
        ControlsHarness h;
        // ASSERT_NE on a null module returns from the whole test function, so later rows go
        // unchecked after the first id the factory does not know.
        ADspModule* m = h.create(c.typeId);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->getTypeId(), c.typeId);
        EXPECT_EQ(m->getName(), c.displayName);
        EXPECT_EQ(m->getHelpKey(), c.helpKey);
        EXPECT_EQ(m->isSource(), c.source);
        EXPECT_EQ(m->canBypass(), c.canBypass);
        EXPECT_TRUE(m->isVisible());
        // Selects how the row is read. When the module has neither mono inputs nor mono outputs,
        // the row lists stereo pins only. Otherwise mono names come first with stereo names
        // appended. For example, Chaos (144) has a mono "Trig" input and no outputs, so it takes
        // the second branch and both of its output lists are empty.
        const bool stereoPins = m->getMonoInputs().empty() && m->getMonoOutputs().empty();
        if (stereoPins)
        {
            EXPECT_EQ(names(m->getStereoInputs()), c.inputs);
            EXPECT_EQ(names(m->getStereoOutputs()), c.outputs);
        }
        else
        {
            // Parameters count among the mono inputs; the pins come first.
            std::vector<std::string> in = names(m->getMonoInputs());
            std::vector<std::string> stereoIn = names(m->getStereoInputs());
            in.insert(in.end(), stereoIn.begin(), stereoIn.end());
            EXPECT_EQ(in, c.inputs);
            std::vector<std::string> out = names(m->getMonoOutputs());
            std::vector<std::string> stereoOut = names(m->getStereoOutputs());
            out.insert(out.end(), stereoOut.begin(), stereoOut.end());
            EXPECT_EQ(out, c.outputs);
        }
        // Parameter names and their help keys are checked separately, so a row with the right
        // names but a shifted key list still fails.
        EXPECT_EQ(names(m->getParams()), c.params);
        EXPECT_EQ(keys(m->getParams()), c.paramKeys);
    }
}

// Only mono pins are checked here. 137 appears in this test but not in the creation table.
TEST(ControlsCreationTest, PinHelpKeys)
{
    struct Case
    {
        int typeId;
        std::vector<std::string> inputKeys;
        std::vector<std::string> outputKeys;
    };
    // An empty list means the module has no mono pins on that side; 95 expects no inputs and one
    // output. For 90, both inputs share the key "InputPinM".
    const Case cases[] = {
        {95, {}, {"FreqControlB"}},
        {96, {}, {"NoteControlC", "NoteControlD"}},
        {144, {"ChaosC"}, {}},
        {137, {"StepSeqB"}, {"StepSeqC"}},
        {152, {}, {"MidiNoteB", "MidiNoteC"}},
        {147, {"SidechainC"}, {"SidechainD", "SidechainE", "SidechainF"}},
        {90, {"InputPinM", "InputPinM"}, {"OutputPinM"}},
    };
    for (const auto& c : cases)
    {
        ControlsHarness h;
        ADspModule* m = h.create(c.typeId);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(keys(m->getMonoInputs()), c.inputKeys) << c.typeId;
        EXPECT_EQ(keys(m->getMonoOutputs()), c.outputKeys) << c.typeId;
    }
}

// Compares bounds and the target value with EXPECT_FLOAT_EQ, which tolerates a few units in the
// last place. The smoothable flag is expected false only for 102 "Smooth", 94 "Length", 96
// "Octave" and 66 "Factor".
TEST(ControlsCreationTest, RangesAndDefaults)
{
    struct Case
    {
        int typeId;
        const char* param;
        float min, max, value;
        bool smoothable;
    };
    const Case cases[] = {
        {102, "Smooth", 0.0f, 50.0f, 10.0f, false},      {70, "Val", -10000.0f, 10000.0f, 1.0f, true},
        {94, "Tempo", 30.0f, 250.0f, 120.0f, true},      {94, "Length", 1.0f, 64.0f, 1.0f, false},
        {95, "Freq", 0.01f, 20000.0f, 10.0f, true},      {96, "Octave", 0.0f, 9.0f, 3.0f, false},
        {66, "Factor", 2.0f, 8.0f, 2.0f, false},         {155, "Threshold", -1.0f, 1.0f, 0.0f, true},
        {155, "Divide by", 1.0f, 32.0f, 1.0f, true},     {146, "Threshold", -1.0f, 0.0f, 0.0f, true},
        {144, "Amount", 0.0f, 1.0f, 1.0f, true},         {144, "TrigLvl", 0.0f, 1.0f, 0.5f, true},
        {136, "StepTime", 0.1f, 10000.0f, 100.0f, true}, {63, "Pitch", -24.0f, 24.0f, 0.0f, true},
        {63, "TrigLvl", 0.0f, 1.0f, 0.5f, true},         {151, "Min", 0.0f, 20000.0f, 0.0f, true},
        {151, "Max", 0.0f, 20000.0f, 1.0f, true},        {151, "Smooth", 0.0f, 100.0f, 30.0f, true},
        {151, "Controller", 0.0f, 127.0f, 0.0f, true},   {152, "Legato", 0.0f, 1000.0f, 0.0f, true},
        {152, "Pitchbend", 0.0f, 12.0f, 2.0f, true},
    };
    for (const auto& c : cases)
    {
        ControlsHarness h;
        ADspModule* m = h.create(c.typeId);
        // param() returns null for an unknown name. The assertion reports the id and name
        // together, and then the test stops.
        ADspParam* p = param(m, c.param);
        ASSERT_NE(p, nullptr) << c.typeId << " " << c.param;
        EXPECT_FLOAT_EQ(p->getMin(), c.min) << c.typeId << " " << c.param;
        EXPECT_FLOAT_EQ(p->getMax(), c.max) << c.typeId << " " << c.param;
        EXPECT_FLOAT_EQ(p->getTargetValue(), c.value) << c.typeId << " " << c.param;
        EXPECT_EQ(p->isSmoothable(), c.smoothable) << c.typeId << " " << c.param;
    }
}

// Items are compared in order. The index must start at 0, so the first item is the default; 90
// "State" starts at "OFF" and 70 "Operation" starts at "A+Val".
TEST(ControlsCreationTest, ChoiceLists)
{
    struct Case
    {
        int typeId;
        const char* param;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {90, "State", {"OFF", "ON"}},
        {70, "Operation", {"A+Val", "A-Val", "Val-A", "A*Val", "A/Val", "Val/A"}},
        {81, "Operation", {"A+B", "A-B", "B-A", "A*B", "A/B", "B/A"}},
        {94, "Unit", {"1/16", "1/8", "1/6", "1/4", "1/3", "1/2"}},
        {96, "Note", {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}},
        {63, "Direction", {"Forward", "Reverse", "PingPong"}},
        {151,
         "Channel",
         {"Any", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"}},
    };
    for (const auto& c : cases)
    {
        ControlsHarness h;
        // dynamic_cast of a null pointer yields null. The one assertion therefore catches both a
        // missing parameter and one that is not an EnumParam.
        auto* e = dynamic_cast<EnumParam*>(param(h.create(c.typeId), c.param));
        ASSERT_NE(e, nullptr) << c.typeId;
        EXPECT_EQ(e->getItems(), c.items) << c.typeId;
        EXPECT_EQ(e->getIndex(), 0) << c.typeId;
    }
}

// The observer count is read after the harness exists, so observers the harness itself adds are
// not counted. Creating one module must add exactly one observer, and deleteModule must bring the
// count back.
TEST(ControlsCreationTest, ModulesRegisterWithTheParameterClockAndLeaveIt)
{
    // 120 and 68 appear here but not in the creation table.
    const int ids[] = {90, 102, 120, 70, 81, 94, 95, 96, 66, 68, 155, 145, 144, 136, 63, 151, 152, 147};
    for (int id : ids)
    {
        ControlsHarness h;
        ParamClock* clock = h.effect().getParamClock();
        const size_t before = clock->getObservers().size();
        ADspModule* m = h.create(id);
        EXPECT_EQ(clock->getObservers().size(), before + 1) << id;
        h.effect().deleteModule(m);
        EXPECT_EQ(clock->getObservers().size(), before) << id;
    }
}

} // namespace
