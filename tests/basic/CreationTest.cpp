// Every type id of the basic library, created through the factory: class,
// name, flags, pins and parameters in creation order with their ranges,
// defaults, knob ranges, smoothing and help keys.
#include "modules/basic/AllpassComb.h"
#include "modules/basic/Crossfaders.h"
#include "modules/basic/Delays.h"
#include "modules/basic/EnvelopeFollower.h"
#include "modules/basic/Levels.h"
#include "modules/basic/Mixers.h"
#include "modules/basic/Noise.h"
#include "modules/basic/Oscillators.h"
#include "modules/basic/Panners.h"
#include "modules/basic/Routing.h"
#include "modules/basic/UserControls.h"
#include "support/ModuleHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeindex>

using namespace harness;

namespace
{

// Used as the limit of value ranges with no practical bound, such as Gain and the user control
// values; `-kLargest` gives the lower end.
constexpr float kLargest = std::numeric_limits<float>::max();
// Marks a parameter whose knob range equals its hard limits. NaN never compares equal, so
// `expectModule` tests it with `std::isnan` and falls back to `min`/`max`.
constexpr float kNoKnob = std::numeric_limits<float>::quiet_NaN();

// The name and help key one pin must report. Pins are compared by position, so order in the
// vectors matters.
struct PinSpec
{
    std::string name;
    std::string help;
};

// Expected state of one freshly created parameter. `kind` is compared with the dynamic type of the
// parameter object, `min`/`max` with its hard limits, and `def` with both its default and its
// target value. `items` is checked only when the parameter turns out to be an `EnumParam`.
struct ParamSpec
{
    std::string name;
    std::type_index kind;
    float min, max, def;
    bool smooth;
    std::string help;
    float knobMin = kNoKnob, knobMax = kNoKnob;
    std::vector<std::string> items = {};
};

// Spec for a parameter of the base class `ADspParam`, with help key "nohelp" unless one is given.
ParamSpec plain(std::string n, float lo, float hi, float d, bool s, std::string help = "nohelp")
{
    return {std::move(n), typeid(ADspParam), lo, hi, d, s, std::move(help)};
}
// Spec for a parameter of a derived class; the help key must always be given here.
ParamSpec typed(std::type_index k, std::string n, float lo, float hi, float d, bool s, std::string help)
{
    return {std::move(n), k, lo, hi, d, s, std::move(help)};
}
// Takes the spec by value and returns the copy with a narrower knob range. For example, `knob(vol,
// -30, 30)` keeps the limits -100..100 but expects `getMin`/`getMax` to give -30 and 30.
ParamSpec knob(ParamSpec p, float lo, float hi)
{
    p.knobMin = lo, p.knobMax = hi;
    return p;
}
// Enumerations are always expected with range 0..1, default 0, no smoothing and index 0, whatever
// their item count.
ParamSpec choice(std::string n, std::vector<std::string> items, std::string help = "EnumParam")
{
    ParamSpec p{std::move(n), typeid(EnumParam), 0.0f, 1.0f, 0.0f, false, std::move(help)};
    p.items = std::move(items);
    return p;
}

// One row of the table: everything one factory id must produce. `bypass`, `source` and `clock` are
// matched against `canBypass`, `isSource` and whether the module is registered once with the
// effect's parameter clock. The four pin vectors are checked separately and each may be empty.
struct ModuleCase
{
    int id;
    std::type_index type;
    std::string display;
    std::string help;
    bool bypass, source, clock;
    std::vector<PinSpec> monoIn, stereoIn, monoOut, stereoOut;
    std::vector<ParamSpec> params;
    bool paramsBeforeInputs = false; // creation order among the mono inputs
};

// Shared pin specs. The same name "In" or "Out" carries a different help key for mono and stereo
// pins.
const PinSpec kInM{"In", "InputPinM"};
const PinSpec kInS{"In", "InputPinS"};
const PinSpec kOutM{"Out", "OutputPinM"};
const PinSpec kOutS{"Out", "OutputPinS"};
// Item lists shared by several enum parameters; their order is the order the items must appear in.
const std::vector<std::string> kUnits{"1/16", "1/8", "1/6", "1/4", "1/3", "1/2"};
const std::vector<std::string> kTypes{"Sine", "Square", "Triangle", "Saw Up", "Saw Dn"};
const std::vector<std::string> kOffOn{"OFF", "ON"};

// Builds the table anew on each call, so the same ids come back in the same order. The
// registration test relies on that when it calls this more than once.
std::vector<ModuleCase> fixedCases()
{
    // Shared by both volume ids. Limits are -100..100, but the knob only spans -30..30.
    const ParamSpec vol = knob(typed(typeid(VolParam), "Vol", -100, 100, 0, true, "VolumeA"), -30, 30);
    const ParamSpec bits = typed(typeid(IntegerParam), "Bits", 1, 16, 8, true, "BitCrusherA");
    // Builds the delay-line parameter list. With `stages` 0 there is one "Length"; with `stages` 4
    // there are "Length0".."Length3", all under `lengthKey`. Then comes "Feedback", then "Damp"
    // only when `dampKey` is non-null. So the allpass variants have no Damp, and the comb variants
    // do.
    auto filterParams = [](const char* lengthKey, const char* fbKey, const char* dampKey, int stages)
    {
        std::vector<ParamSpec> p;
        if (stages == 0)
            p.push_back(plain("Length", 1, 2000, 500, false, lengthKey));
        for (int s = 0; s < stages; ++s)
            p.push_back(plain("Length" + std::to_string(s), 1, 2000, 500, false, lengthKey));
        p.push_back(plain("Feedback", 0, 1, 0.5f, true, fbKey));
        if (dampKey)
            p.push_back(plain("Damp", 0, 1, 0.5f, true, dampKey));
        return p;
    };
    // The stereo form renames "Delay" to "Delay L" and appends "Delay R". Mono gives Tempo, Unit,
    // Delay; stereo gives Tempo, Unit, Delay L, Delay R.
    auto tempoDel = [&](bool stereo)
    {
        std::vector<ParamSpec> p{
            plain("Tempo", 30, 250, 120, false), choice("Unit", kUnits),
            typed(typeid(IntegerParam), stereo ? "Delay L" : "Delay", 1, 32, 1, false, "IntegerParam")};
        if (stereo)
            p.push_back(typed(typeid(IntegerParam), "Delay R", 1, 32, 1, false, "IntegerParam"));
        return p;
    };
    // Parameter list shared by the ids that take their delay as a time: 5, 20, 22 and 45.
    const std::vector<ParamSpec> timeDelay{
        typed(typeid(TimeParam), "Delay", 0, 10000, 100, true, "ModDelayC"),
        choice("Interpolate", kOffOn, "ModDelayD")};
    // The sample-count form, ids 84 and 85. The limit 441000 is ten seconds at the harness's
    // default rate of 44100 Hz, as `SampleRateComesFromTheEffect` shows with 48000 giving 480000.
    const std::vector<ParamSpec> sampleDelay{
        typed(typeid(IntegerParam), "Samples", 0, 441000, 100, true, "ModDelayB"),
        choice("Interpolate", kOffOn, "ModDelayD")};

    // Fields are positional: id, class, display name, help key, bypass, source, clock, mono in,
    // stereo in, mono out, stereo out, params, and optionally paramsBeforeInputs. Mono and stereo
    // ids often share one class and differ only in pins (134/135, 18/116). Ids 49 and 50 also
    // differ in help key, clock and parameters. Only 10007 and 65 set the trailing `true` among
    // these fixed rows.
    return {
        {2, typeid(Volume), "Vol Mono", "Volume", true, false, true, {kInM}, {}, {kOutM}, {}, {vol}},
        {3, typeid(VolumeSt), "Vol Stereo", "Volume", true, false, true, {}, {kInS}, {}, {kOutS}, {vol}},
        {134,
         typeid(BitCrusher),
         "Bit Crusher",
         "BitCrusher",
         true,
         false,
         true,
         {kInM},
         {},
         {kOutM},
         {},
         {bits}},
        {135,
         typeid(BitCrusher),
         "Bit Crusher",
         "BitCrusher",
         true,
         false,
         true,
         {},
         {kInS},
         {},
         {kOutS},
         {bits}},
        {49,
         typeid(InvertPhase),
         "Phase Invert",
         "InvertPhaseB",
         true,
         false,
         false,
         {kInM},
         {},
         {kOutM},
         {},
         {}},
        {50,
         typeid(InvertPhase),
         "Phase Invert",
         "InvertPhase",
         true,
         false,
         true,
         {},
         {kInS},
         {},
         {kOutS},
         {choice("Invert", {"Left", "Right", "Both"}, "InvertPhaseA")}},
        {47,
         typeid(StereoMono),
         "Converter",
         "StereoMono",
         false,
         false,
         false,
         {},
         {kInS},
         {{"Out", "StereoMonoA"}},
         {},
         {}},
        {48,
         typeid(MonoStereo),
         "Converter",
         "MonoStereo",
         false,
         false,
         false,
         {kInM},
         {},
         {},
         {{"Out", "MonoStereoA"}},
         {}},
        {31,
         typeid(StereoSplitter),
         "Converter",
         "StereoSplitter",
         false,
         false,
         false,
         {},
         {kInS},
         {{"Out L", "OutputPinM"}, {"Out R", "OutputPinM"}},
         {},
         {}},
        {32,
         typeid(MonoCombiner),
         "Converter",
         "MonoCombiner",
         false,
         false,
         false,
         {{"In L", "InputPinM"}, {"In R", "InputPinM"}},
         {},
         {},
         {kOutS},
         {}},
        {98,
         typeid(MSEncoder),
         "M-S Encoder",
         "MSEncoder",
         false,
         false,
         false,
         {},
         {{"In", "MSEncoderA"}},
         {{"Mid", "MSEncoderB"}, {"Side", "MSEncoderC"}},
         {},
         {}},
        {99,
         typeid(MSDecoder),
         "M-S Decoder",
         "MSDecoder",
         false,
         false,
         false,
         {{"Mid", "MSDecoderB"}, {"Side", "MSDecoderC"}},
         {},
         {},
         {{"Out", "MSDecoderA"}},
         {}},
        {11,
         typeid(Panner),
         "Panner",
         "Panner",
         false,
         false,
         true,
         {kInM},
         {},
         {},
         {kOutS},
         {plain("Position", 0, 1, 0.5f, true, "PannerA")}},
        {139,
         typeid(PannerS),
         "Panner",
         "PannerS",
         false,
         false,
         true,
         {},
         {kInS},
         {},
         {kOutS},
         {plain("Position", 0, 1, 0.5f, true, "PannerSA")}},
        {6,
         typeid(CrossfaderM),
         "Crossfader",
         "CrossfaderM",
         false,
         false,
         true,
         {{"In 1", "InputPinM"}, {"In 2", "InputPinM"}},
         {},
         {kOutM},
         {},
         {plain("Balance", 0, 1, 0.5f, true, "CrossfaderMA")}},
        {21,
         typeid(CrossfaderS),
         "Crossfader",
         "CrossfaderS",
         false,
         false,
         true,
         {},
         {{"In 1", "InputPinS"}, {"In 2", "InputPinS"}},
         {},
         {kOutS},
         {plain("Balance", 0, 1, 0.5f, true, "CrossfaderSA")}},
        {10001,
         typeid(EnvFollower),
         "Envelope Follower",
         "EnvFollower",
         true,
         false,
         true,
         {kInM},
         {},
         {kOutM},
         {},
         {typed(typeid(TimeParam), "Attack", 0.1f, 2000, 10, true, "EnvFollowerA"),
          typed(typeid(TimeParam), "Release", 0.1f, 2000, 100, true, "EnvFollowerB"),
          knob(plain("Gain", 0, kLargest, 1, true, "EnvFollowerC"), 0.01f, 100)}},
        {18,
         typeid(AllPass),
         "Allpass",
         "AllPass",
         true,
         false,
         true,
         {kInM},
         {},
         {kOutM},
         {},
         filterParams("AllPassA", "AllPassB", nullptr, 0)},
        {116,
         typeid(AllPass),
         "Allpass",
         "AllPass",
         true,
         false,
         true,
         {},
         {kInS},
         {},
         {kOutS},
         filterParams("AllPassA", "AllPassB", nullptr, 0)},
        {19,
         typeid(Comb),
         "Comb",
         "Comb",
         true,
         false,
         true,
         {kInM},
         {},
         {kOutM},
         {},
         filterParams("CombA", "CombB", "CombC", 0)},
        {117,
         typeid(Comb),
         "Comb",
         "Comb",
         true,
         false,
         true,
         {},
         {kInS},
         {},
         {kOutS},
         filterParams("CombA", "CombB", "CombC", 0)},
        {140,
         typeid(AllPassBank),
         "Allpass Bank",
         "AllPassBank",
         true,
         false,
         true,
         {kInM},
         {},
         {kOutM},
         {},
         filterParams("AllPassBankB", "AllPassBankA", nullptr, 4)},
        {141,
         typeid(AllPassBank),
         "Allpass Bank",
         "AllPassBank",
         true,
         false,
         true,
         {},
         {kInS},
         {},
         {kOutS},
         filterParams("AllPassBankB", "AllPassBankA", nullptr, 4)},
        {142,
         typeid(CombBank),
         "Comb Bank",
         "CombBank",
         true,
         false,
         true,
         {kInM},
         {},
         {kOutM},
         {},
         filterParams("CombBankC", "CombBankA", "CombBankB", 4)},
        {143,
         typeid(CombBank),
         "Comb Bank",
         "CombBank",
         true,
         false,
         true,
         {},
         {kInS},
         {},
         {kOutS},
         filterParams("CombBankC", "CombBankA", "CombBankB", 4)},
        {55,
         typeid(TempoDel),
         "Tempo Delay",
         "nohelp",
         false,
         false,
         true,
         {kInM},
         {},
         {kOutM},
         {},
         tempoDel(false)},
        {56,
         typeid(TempoDel),
         "Tempo Delay",
         "nohelp",
         false,
         false,
         true,
         {},
         {kInS},
         {},
         {kOutS},
         tempoDel(true)},
        {5, typeid(ModDelay), "Delay", "ModDelayA", true, false, false, {kInM}, {}, {kOutM}, {}, timeDelay},
        {20, typeid(ModDelay), "Delay", "ModDelayA", true, false, false, {kInM}, {}, {kOutM}, {}, timeDelay},
        {84, typeid(ModDelay), "Delay", "ModDelay", true, false, false, {kInM}, {}, {kOutM}, {}, sampleDelay},
        {22, typeid(ModDelayS), "Delay", "ModDelayA", true, false, false, {}, {kInS}, {}, {kOutS}, timeDelay},
        {45, typeid(ModDelayS), "Delay", "ModDelayA", true, false, false, {}, {kInS}, {}, {kOutS}, timeDelay},
        {85,
         typeid(ModDelayS),
         "Delay",
         "ModDelay",
         true,
         false,
         false,
         {},
         {kInS},
         {},
         {kOutS},
         sampleDelay},
        {10000,
         typeid(DspModulator),
         "Oscillator",
         "nohelp",
         false,
         true,
         true,
         {},
         {},
         {kOutM},
         {},
         {plain("Min", -1e6f, 1e6f, 0, true), plain("Max", -1e6f, 1e6f, 1, true),
          typed(typeid(FreqParam), "Speed", 0.01f, 20000, 2, true, "FreqParam"),
          typed(typeid(PercentParam), "Width", 0, 1, 0.5f, true, "PercentParam"),
          typed(typeid(PercentParam), "Phase", 0, 1, 0, true, "PercentParam"), choice("Type", kTypes)}},
        {10003,
         typeid(TempoModulator),
         "Oscillator",
         "nohelp",
         false,
         true,
         true,
         {},
         {},
         {kOutM},
         {},
         {plain("Min", 0, 1e6f, 0, false), plain("Max", 0, 1e6f, 1, false),
          typed(typeid(PercentParam), "Width", 0, 1, 0.5f, true, "PercentParam"),
          plain("Tempo", 30, 250, 120, false), choice("Unit", kUnits),
          typed(typeid(IntegerParam), "Period", 1, 32, 1, false, "IntegerParam"), choice("Type", kTypes)}},
        {10007,
         typeid(DspModulator2),
         "Oscillator",
         "DspModulator2",
         false,
         true,
         true,
         {{"Trig", "DspModulator2I"}},
         {},
         {kOutM},
         {},
         {plain("Min", -1e6f, 1e6f, 0, true, "DspModulator2A"),
          plain("Max", -1e6f, 1e6f, 1, true, "DspModulator2B"),
          typed(typeid(TimeParam), "Period", 0.1f, 60000, 100, true, "DspModulator2C"),
          typed(typeid(PercentParam), "Width", 0, 1, 1, true, "DspModulator2D"),
          typed(typeid(PercentParam), "Phase", 0, 1, 0, true, "DspModulator2E"),
          choice("Type", kTypes, "DspModulator2F"),
          typed(typeid(PercentParam), "Pulsewidth", 0, 1, 0.5f, true, "DspModulator2G"),
          choice("Sync", kOffOn, "DspModulator2H")},
         true},
        {10008,
         typeid(NoiseGenerator),
         "Noise Generator",
         "NoiseGenerator",
         false,
         true,
         true,
         {},
         {},
         {kOutM},
         {},
         {knob(plain("Min", -1e6f, 1e6f, -0.5f, true, "NoiseGeneratorA"), -1, 1),
          knob(plain("Max", -1e6f, 1e6f, 0.5f, true, "NoiseGeneratorB"), -1, 1)}},
        {65,
         typeid(SampleAndHold),
         "Sample & Hold",
         "SampleAndHold",
         true,
         false,
         true,
         {kInM},
         {},
         {kOutM},
         {},
         {typed(typeid(TimeParam), "Hold Time", 0.01f, 10000, 1, true, "SampleAndHoldA"),
          typed(typeid(PercentParam), "Phase", 0, 1, 0, true, "SampleAndHoldB")},
         true},
        {10002,
         typeid(UserControl),
         "Control",
         "nohelp",
         false,
         true,
         true,
         {},
         {},
         {kOutM},
         {},
         {knob(plain("Val", -kLargest, kLargest, 2, true), -1000, 1000)}},
        {10004,
         typeid(UserControlFloat),
         "Real Number",
         "UserControlFloat",
         false,
         true,
         true,
         {},
         {},
         {kOutM},
         {},
         {knob(plain("Value", -kLargest, kLargest, 0, true, "UserControlFloatA"), 0, 20000)}},
        {10005,
         typeid(UserControlInt),
         "Integer Number",
         "UserControlInt",
         false,
         true,
         true,
         {},
         {},
         {kOutM},
         {},
         {typed(typeid(IntegerParam), "Value", -2147483648.0f, 2147483648.0f, 0, true, "UserControlIntA")}},
        {10006,
         typeid(UserControlDb),
         "Decibel Number",
         "nohelp",
         false,
         true,
         true,
         {},
         {},
         {kOutM},
         {},
         {knob(typed(typeid(VolParam), "Value", -kLargest, kLargest, 1, true, "VolParam"), -30, 30)}},
    };
}

// The 24 mixers follow one rule: "Out", then the levels "Vol 1" .. "Vol n"
// (classes with levels), then the inputs "In 1" .. "In n".
struct MixerRow
{
    // Factory id of the mixer.
    int id;
    // Dynamic class the factory must return for this id.
    std::type_index type;
    // Number of "In n" pins; also the number of "Vol n" levels when `levels` is set.
    int inputs;
    // `stereo` selects stereo pins and the "AMixerS" help keys. `levels` adds the Vol parameters
    // and is also the expected clock registration, since mixers without levels must not be clock
    // observers.
    bool stereo, levels;
};

// Expands each row into a full `ModuleCase`, so mixers run through the same checks as the fixed
// table.
std::vector<ModuleCase> mixerCases()
{
    // Mono, mono with levels, stereo, stereo with levels, each in sizes 2, 3, 4, 5, 6 and 8.
    const MixerRow rows[] = {
        {4, typeid(Mixer2), 2, false, false},  {14, typeid(Mixer3), 3, false, false},
        {15, typeid(Mixer4), 4, false, false}, {86, typeid(Mixer5), 5, false, false},
        {16, typeid(Mixer6), 6, false, false}, {17, typeid(Mixer8), 8, false, false},
        {71, typeid(Mixer2V), 2, false, true}, {72, typeid(Mixer3V), 3, false, true},
        {73, typeid(Mixer4V), 4, false, true}, {88, typeid(Mixer5V), 5, false, true},
        {74, typeid(Mixer6V), 6, false, true}, {75, typeid(Mixer8V), 8, false, true},
        {41, typeid(Mixer2S), 2, true, false}, {30, typeid(Mixer3S), 3, true, false},
        {42, typeid(Mixer4S), 4, true, false}, {87, typeid(Mixer5S), 5, true, false},
        {43, typeid(Mixer6S), 6, true, false}, {44, typeid(Mixer8S), 8, true, false},
        {76, typeid(Mixer2SV), 2, true, true}, {77, typeid(Mixer3SV), 3, true, true},
        {78, typeid(Mixer4SV), 4, true, true}, {89, typeid(Mixer5SV), 5, true, true},
        {79, typeid(Mixer6SV), 6, true, true}, {80, typeid(Mixer8SV), 8, true, true},
    };
    // Filled in table order, so test parameters keep that order.
    std::vector<ModuleCase> cases;
    for (const MixerRow& r : rows)
    {
        // Display is "Mixer 2x" for two inputs, and so on. Clock mirrors `levels`.
        // `paramsBeforeInputs` is true, so the Vol levels must precede "In 1".."In n" in the mono
        // input numbering. For stereo mixers that numbering holds only the levels.
        ModuleCase c{r.id,
                     r.type,
                     "Mixer " + std::to_string(r.inputs) + "x",
                     r.stereo ? "AMixerS" : "AMixer",
                     false,
                     false,
                     r.levels,
                     {},
                     {},
                     {},
                     {},
                     {},
                     true};
        (r.stereo ? c.stereoOut : c.monoOut).push_back(r.stereo ? kOutS : kOutM);
        // Example: id 78 (4 inputs, stereo, levels) yields stereo "In 1".."In 4" and VolParams
        // "Vol 1".."Vol 4". Each level is limited to -60..0 dB with default 0 and help key
        // "AMixerSA".
        for (int i = 1; i <= r.inputs; ++i)
        {
            const std::string n = "In " + std::to_string(i);
            (r.stereo ? c.stereoIn : c.monoIn).push_back({n, r.stereo ? "InputPinS" : "InputPinM"});
            // Levels are interleaved here only by construction. Each "Vol i" is pushed after "In
            // i", but params and pins live in separate vectors, so the expected order is set later
            // by `paramsBeforeInputs`.
            if (r.levels)
                c.params.push_back(typed(typeid(VolParam), "Vol " + std::to_string(i), -60, 0, 0, true,
                                         r.stereo ? "AMixerSA" : "AMixerA"));
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

// Templated because the four pin getters return vectors of different pin pointer types. The size
// `ASSERT` returns from this helper only, so a mismatch skips indexing but the caller goes on
// checking.
template <class Pin>
void expectPins(const std::vector<Pin*>& pins, const std::vector<PinSpec>& spec, const char* what)
{
    ASSERT_EQ(pins.size(), spec.size()) << what;
    for (size_t i = 0; i < spec.size(); ++i)
    {
        EXPECT_EQ(pins[i]->getName(), spec[i].name) << what << " " << i;
        EXPECT_EQ(pins[i]->getHelpKey(), spec[i].help) << what << " " << spec[i].name;
        EXPECT_FALSE(pins[i]->isHidden()) << spec[i].name;
    }
}

// Checks one created module against its case: identity, flags, clock registration, each pin list,
// each parameter, and finally the shared numbering of mono inputs and parameters.
void expectModule(ADspModule* m, const ModuleCase& c, ModuleHarness& h)
{
    // Tags every failure below, including those inside `expectPins`, with the factory id.
    SCOPED_TRACE("type id " + std::to_string(c.id));
    ASSERT_NE(m, nullptr);
    // `typeid` on the dereferenced pointer yields the dynamic class, so a factory returning a base
    // or sibling class fails here.
    EXPECT_EQ(std::type_index(typeid(*m)), c.type);
    EXPECT_EQ(m->getTypeId(), c.id);
    EXPECT_EQ(m->getName(), c.display);
    EXPECT_EQ(m->getHelpKey(), c.help);
    EXPECT_EQ(m->canBypass(), c.bypass);
    EXPECT_EQ(m->isSource(), c.source);
    EXPECT_TRUE(m->isVisible());
    // Each module must be created already running at the effect's rate.
    EXPECT_EQ(m->getSampleRateHz(), h.sampleRate());
    // Counts occurrences rather than testing presence, so a double registration fails as well as a
    // missing one.
    const auto& observers = h.effect().getParamClock()->getObservers();
    // The module is converted to the observer base before comparing, since the clock stores
    // observer pointers.
    EXPECT_EQ(std::count(observers.begin(), observers.end(), static_cast<ParamClockObserver*>(m)),
              c.clock ? 1 : 0);

    expectPins(m->getMonoInputs(), c.monoIn, "mono input");
    expectPins(m->getStereoInputs(), c.stereoIn, "stereo input");
    expectPins(m->getMonoOutputs(), c.monoOut, "mono output");
    expectPins(m->getStereoOutputs(), c.stereoOut, "stereo output");

    // Stops before the loop indexes parameters that are not there.
    ASSERT_EQ(m->getParams().size(), c.params.size());
    for (size_t i = 0; i < c.params.size(); ++i)
    {
        const ParamSpec& s = c.params[i];
        ADspParam* p = m->getParams()[i];
        SCOPED_TRACE("parameter " + s.name);
        EXPECT_EQ(p->getName(), s.name);
        EXPECT_EQ(std::type_index(typeid(*p)), s.kind);
        EXPECT_EQ(p->getHelpKey(), s.help);
        EXPECT_FLOAT_EQ(p->getMinLimit(), s.min);
        EXPECT_FLOAT_EQ(p->getMaxLimit(), s.max);
        EXPECT_FLOAT_EQ(p->getDefaultValue(), s.def);
        // A fresh parameter has no pending change: its target equals its default.
        EXPECT_FLOAT_EQ(p->getTargetValue(), s.def);
        // `getMin`/`getMax` are the knob range. Without a knob spec, they must equal the hard
        // limits checked two lines up.
        EXPECT_FLOAT_EQ(p->getMin(), std::isnan(s.knobMin) ? s.min : s.knobMin);
        EXPECT_FLOAT_EQ(p->getMax(), std::isnan(s.knobMax) ? s.max : s.knobMax);
        EXPECT_EQ(p->isSmoothable(), s.smooth);
        EXPECT_FALSE(p->isHidden());
        // Only enum parameters have items, and each starts on its first item.
        if (auto* e = dynamic_cast<EnumParam*>(p))
        {
            EXPECT_EQ(e->getItems(), s.items);
            EXPECT_EQ(e->getIndex(), 0);
        }
    }

    // The mono inputs and parameters share one numbering, in creation order.
    std::vector<std::string> expected;
    // Builds the expected names: mono input pins, then parameter names, or parameters first when
    // `paramsBeforeInputs` is set. For 10007 that is Min, Max, Period, Width, Phase, Type,
    // Pulsewidth, Sync, then Trig.
    for (const auto& pin : c.monoIn)
        expected.push_back(pin.name);
    std::vector<std::string> params;
    for (const auto& p : c.params)
        params.push_back(p.name);
    expected.insert(c.paramsBeforeInputs ? expected.begin() : expected.end(), params.begin(), params.end());
    std::vector<std::string> actual;
    // Each parameter appears here as a mono input under its own name, next to the real input pins.
    for (InputPinM* in : m->getAllMonoInputs())
        actual.push_back(in->getName());
    EXPECT_EQ(actual, expected);
}

// Parameterized over `ModuleCase`, so each table row becomes its own test.
class Creation : public ::testing::TestWithParam<ModuleCase>
{
};

// A fresh harness per case keeps clock observers from other modules out of the count.
TEST_P(Creation, FactoryBuildsTheExactModule)
{
    ModuleHarness h;
    const ModuleCase& c = GetParam();
    expectModule(h.create(c.id), c, h);
}

// Deleting must undo every registration that creation made.
TEST_P(Creation, DestructionLeavesTheClockAndNothingDangles)
{
    ModuleHarness h;
    // Taken relative to a baseline, so any observers the harness or effect holds themselves do not
    // matter.
    const size_t before = h.effect().getParamClock()->getObservers().size();
    ADspModule* m = h.create(GetParam().id);
    ASSERT_NE(m, nullptr);
    h.effect().deleteModule(m);
    EXPECT_EQ(h.effect().getParamClock()->getObservers().size(), before);
    // Checked as absolute emptiness: after deletion no smoothable parameter of the module may
    // remain with the clock.
    EXPECT_TRUE(h.effect().getParamClock()->getSmoothables().empty());
}

// Ids are unique within each table, so "id" plus the number gives distinct, valid test names.
std::string caseName(const ::testing::TestParamInfo<ModuleCase>& info)
{
    return "id" + std::to_string(info.param.id);
}

// Both suites share the fixture; their names get the prefixes "Fixed/" and "Mixers/".
INSTANTIATE_TEST_SUITE_P(Fixed, Creation, ::testing::ValuesIn(fixedCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Mixers, Creation, ::testing::ValuesIn(mixerCases()), caseName);

// Each id without a creator lowers the sum of `hasCreator` results below the number of table rows.
TEST(CreationRules, EveryIdOfTheLibraryIsRegistered)
{
    ModuleHarness h;
    size_t count = 0;
    for (const auto& c : fixedCases())
        count += DspModuleFactory::instance().hasCreator(c.id);
    for (const auto& c : mixerCases())
        count += DspModuleFactory::instance().hasCreator(c.id);
    // Holds only if every id in both tables is registered.
    EXPECT_EQ(count, fixedCases().size() + mixerCases().size());
}

// The rate passed to the harness must reach both the module and any limit derived from it.
TEST(CreationRules, SampleRateComesFromTheEffect)
{
    ModuleHarness h(48000);
    ADspModule* m = h.create(moduletype::kModDelaySamples);
    EXPECT_EQ(m->getSampleRateHz(), 48000u);
    // Ten seconds at the effect's rate.
    EXPECT_FLOAT_EQ(m->getParams()[0]->getMaxLimit(), 480000.0f);
}

// Only the `kUserControl` id yields a `UserControl`; the float, int and decibel controls must not
// derive from it.
TEST(CreationRules, OtherUserControlsAreNotControls)
{
    ModuleHarness h;
    EXPECT_NE(dynamic_cast<UserControl*>(h.create(moduletype::kUserControl)), nullptr);
    for (int id : {moduletype::kUserControlFloat, moduletype::kUserControlInt, moduletype::kUserControlDb})
        EXPECT_EQ(dynamic_cast<UserControl*>(h.create(id)), nullptr) << id;
}

} // namespace
