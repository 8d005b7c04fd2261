// Every dynamics type id builds its class with the pins and parameters (in
// file order) that effect files rely on.
#include "DynamicsTestSupport.h"
#include "modules/advanced/Compressors.h"
#include "modules/advanced/Dither.h"
#include "modules/advanced/Limiter.h"
#include "modules/advanced/Saturation.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace
{
using namespace dyntest;

// Holds the expected shape of one type id. Pin and parameter names are compared as ordered
// vectors, so a change in order fails just as a wrong name does.
struct Shape
{
    int id;
    const char* name;
    // Compared with typeid(*m), so it must name the exact class the factory builds for the id, not
    // a base of it.
    const std::type_info& type;
    const char* helpKey;
    std::vector<std::string> monoIns, stereoIns, monoOuts, stereoOuts, params;
};

const std::vector<std::string> kCompressorParams = {"Thresh", "Ratio",    "Attack",  "Release",
                                                    "Knee",   "AutoGain", "RMS Time"};
// The keyed compressor has the plain compressor's list without "RMS Time".
const std::vector<std::string> kScCompressorParams = {"Thresh",  "Ratio", "Attack",
                                                      "Release", "Knee",  "AutoGain"};
const std::vector<std::string> kExpanderParams = {"Thresh", "Ratio", "Attack", "Release", "Hold"};
// The keyed expander adds "Floor" at the end of the plain expander's list.
const std::vector<std::string> kScExpanderParams = {"Thresh", "Ratio", "Attack", "Release", "Hold", "Floor"};
const std::vector<std::string> kLimiterParams = {"Thresh", "Release", "Lookahead", "AutoGain"};

// Most classes appear twice, once per id: the mono id has every pin mono, and the stereo id moves
// "In", "Sidechain" and "Out" to stereo pins while "Gain" stays a mono output. The plain expander
// (51, 52) has no "Gain" output at all, and the dither has only the stereo id 13.
const Shape kShapes[] = {
    {27,
     "Compressor",
     typeid(CompressorModule),
     "CompressorModule",
     {"In"},
     {},
     {"Out", "Gain"},
     {},
     kCompressorParams},
    {37,
     "Compressor",
     typeid(CompressorModule),
     "CompressorModule",
     {},
     {"In"},
     {"Gain"},
     {"Out"},
     kCompressorParams},
    {92,
     "S/C Compressor",
     typeid(CompressorScModule),
     "CompressorScModule",
     {"In", "Sidechain"},
     {},
     {"Out", "Gain"},
     {},
     kScCompressorParams},
    {93,
     "S/C Compressor",
     typeid(CompressorScModule),
     "CompressorScModule",
     {},
     {"In", "Sidechain"},
     {"Gain"},
     {"Out"},
     kScCompressorParams},
    {51, "Expander", typeid(GateModule), "GateModule", {"In"}, {}, {"Out"}, {}, kExpanderParams},
    {52, "Expander", typeid(GateModule), "GateModule", {}, {"In"}, {}, {"Out"}, kExpanderParams},
    {156,
     "S/C Expander",
     typeid(GateScModule),
     "GateScModule",
     {"In", "Sidechain"},
     {},
     {"Out", "Gain"},
     {},
     kScExpanderParams},
    {157,
     "S/C Expander",
     typeid(GateScModule),
     "GateScModule",
     {},
     {"In", "Sidechain"},
     {"Gain"},
     {"Out"},
     kScExpanderParams},
    {28, "Saturation", typeid(Saturate), "Saturate", {"In"}, {}, {"Out"}, {}, {"Amount", "Type"}},
    {40, "Saturation", typeid(Saturate), "Saturate", {}, {"In"}, {}, {"Out"}, {"Amount", "Type"}},
    {46, "Limiter", typeid(LimiterModule), "LimiterModule", {"In"}, {}, {"Out", "Gain"}, {}, kLimiterParams},
    {10, "Limiter", typeid(LimiterModule), "LimiterModule", {}, {"In"}, {"Gain"}, {"Out"}, kLimiterParams},
    {13, "Dither", typeid(DitherModule), "DitherModule", {}, {"In"}, {}, {"Out"}, {"Type"}},
};

// Collects getName() of each element in its given order. It is used for pins and for parameters
// alike, since it only needs getName().
template <class Pin> std::vector<std::string> names(const std::vector<Pin*>& pins)
{
    std::vector<std::string> v;
    for (const Pin* p : pins)
        v.push_back(p->getName());
    return v;
}

TEST(DynamicsFactory, EveryIdBuildsItsClass)
{
    DynamicsHarness h;
    for (const Shape& s : kShapes)
    {
        // Tags every failure below with the type id, because one test walks the whole table.
        SCOPED_TRACE(s.id);
        ADspModule* m = h.create(s.id);
        // ASSERT leaves the whole test, so a null module stops the checks of all later ids too.
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(typeid(*m), s.type);
        EXPECT_EQ(m->getName(), s.name);
        EXPECT_EQ(m->getTypeId(), s.id);
        EXPECT_EQ(m->getHelpKey(), s.helpKey);
        EXPECT_TRUE(m->canBypass());
        EXPECT_TRUE(m->isVisible());
        EXPECT_EQ(names(m->getMonoInputs()), s.monoIns);
        EXPECT_EQ(names(m->getStereoInputs()), s.stereoIns);
        EXPECT_EQ(names(m->getMonoOutputs()), s.monoOuts);
        EXPECT_EQ(names(m->getStereoOutputs()), s.stereoOuts);
        EXPECT_EQ(names(m->getParams()), s.params);
    }
}

// Expected minimum, maximum, default (the target value right after creation) and help key of one
// parameter. A null help key means only the numbers are checked.
struct Range
{
    int id;
    const char* param;
    float min, max, value;
    const char* helpKey;
};

// A sample of parameters, mostly on the mono ids. Values are compared as the module reports them,
// so the compressor's Ratio is expected with a minimum of 1 and a maximum of 0.01.
const Range kRanges[] = {
    {27, "Thresh", -60, 0, -6, "CompressorModuleA"},
    {27, "Ratio", 1, 0.01f, 0.5f, "CompressorModuleB"},
    {27, "Attack", 0.1f, 50, 0.1f, "CompressorModuleC"},
    {27, "Release", 0.1f, 1000, 100, "CompressorModuleD"},
    {27, "Knee", 0, 40, 0, "CompressorModuleE"},
    {27, "RMS Time", 0, 50, 1, "CompressorModuleH"},
    {92, "Attack", 0, 50, 0.1f, "CompressorScModuleC"},
    {92, "AutoGain", 0, 1, 0, "CompressorScModuleF"},
    {51, "Ratio", 0.01f, 1, 0.5f, "GateModuleB"},
    {51, "Attack", 0.1f, 50, 0.1f, "GateModuleC"},
    {51, "Release", 0.5f, 1000, 0.5f, "GateModuleD"},
    {51, "Hold", 0, 100, 0, "GateModuleE"},
    {156, "Floor", -144, 0, -144, nullptr},
    {28, "Amount", 0, 0.999f, 0, "SaturateA"},
    {46, "Thresh", -60, 0, 0, "LimiterModuleE"},
    {46, "Release", 0.5f, 500, 100, "LimiterModuleF"},
    {46, "Lookahead", 0.5f, 10, 3, "LimiterModuleG"},
    {13, "Type", 0, 1, 0, "DitherModuleA"},
};

TEST(DynamicsFactory, ParameterRangesDefaultsAndHelpKeys)
{
    DynamicsHarness h;
    for (const Range& r : kRanges)
    {
        SCOPED_TRACE(::testing::Message() << r.id << " " << r.param);
        // Each row builds a new module, so every default is read from an untouched instance.
        ADspParam* p = param(h.create(r.id), r.param);
        ASSERT_NE(p, nullptr);
        EXPECT_FLOAT_EQ(p->getMin(), r.min);
        EXPECT_FLOAT_EQ(p->getMax(), r.max);
        EXPECT_FLOAT_EQ(p->getTargetValue(), r.value);
        // The "Floor" row has no key and skips this check.
        if (r.helpKey)
        {
            EXPECT_EQ(p->getHelpKey(), r.helpKey);
        }
    }
}

TEST(DynamicsFactory, PinHelpKeys)
{
    // Locates one pin: output chooses outputs over inputs, stereoPin chooses the stereo list over
    // the mono one, and index is the position in that list.
    struct Key
    {
        int id;
        bool stereoPin, output;
        int index;
        // The S/C expander's mono "Gain" output (156, mono output 1) is expected to carry the S/C
        // compressor's key "CompressorScModuleJ".
        const char* key;
    } keys[] = {
        {27, false, true, 1, "CompressorModuleG"},    {92, false, false, 0, "CompressorScModuleG"},
        {93, true, false, 1, "CompressorScModuleH"},  {92, false, true, 0, "CompressorScModuleI"},
        {92, false, true, 1, "CompressorScModuleJ"},  {156, false, false, 0, "GateScModuleF"},
        {157, true, false, 1, "GateScModuleG"},       {157, true, true, 0, "GateScModuleH"},
        {156, false, true, 1, "CompressorScModuleJ"}, {10, true, true, 0, "LimiterModuleA"},
        {10, false, true, 0, "LimiterModuleB"},       {46, false, true, 0, "LimiterModuleC"},
        {46, false, true, 1, "LimiterModuleD"},
    };
    DynamicsHarness h;
    for (const Key& k : keys)
    {
        SCOPED_TRACE(::testing::Message() << k.id << " pin " << k.index);
        ADspModule* m = h.create(k.id);
        // Mono and stereo pins are different types. The casts give each inner conditional the
        // common type const ADspConnectable*, so all four branches yield one pointer type.
        const ADspConnectable* pin =
            k.output ? (k.stereoPin ? static_cast<const ADspConnectable*>(m->getStereoOutput(k.index))
                                    : m->getMonoOutput(k.index))
                     : (k.stereoPin ? static_cast<const ADspConnectable*>(m->getStereoInput(k.index))
                                    : m->getMonoInput(k.index));
        ASSERT_NE(pin, nullptr);
        EXPECT_EQ(pin->getHelpKey(), k.key);
    }
}

} // namespace
