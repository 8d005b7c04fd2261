// Every type id of these families: the class and pins the factory builds,
// and what a latency probe through the module answers.
#include "AnalysisTestSupport.h"
#include "modules/advanced/Crossover.h"
#include "modules/advanced/Equaliser.h"
#include "modules/advanced/FftCollector.h"
#include "modules/advanced/FftModule.h"
#include "modules/advanced/FilterModules.h"
#include "modules/advanced/FirFilters.h"
#include "modules/advanced/Meter.h"
#include "modules/advanced/Scope.h"

#include <gtest/gtest.h>

#include <functional>

using namespace analysistest;

namespace
{

struct IdCase
{
    int id;
    const char* name;
    // Several ids share one class (all six equaliser ids build an EqFilter), so the class is
    // checked by dynamic_cast, not by id.
    std::function<bool(ADspModule*)> isClass;
    bool stereo; // the stereo pins are the signal path
    int outputs; // outputs of the signal path
    bool canBypass;
    // A probe of 10 returning 10 means no added latency. The table's 12 means 2 samples added, 14
    // means 4 and 59 means 49.
    int latency;  // what a probe of 10 comes back with (first output connected)
    int bypassed; // the same while bypassed (canBypass only)
};

// The predicate is true when the module's dynamic type is T or derives from it.
template <class T> std::function<bool(ADspModule*)> is()
{
    return [](ADspModule* m) { return dynamic_cast<T*>(m) != nullptr; };
}

// In every row that can bypass, the bypassed latency equals the active one. Both crossovers cannot
// bypass, so their 0 is never read. The scope and the collector appear only with stereo pins.
const IdCase kIds[] = {
    {7, "Low Pass", is<LpModule>(), false, 1, true, 12, 12},
    {33, "Low Pass", is<LpModule>(), true, 1, true, 12, 12},
    {8, "High Pass", is<HpModule>(), false, 1, true, 12, 12},
    {34, "High Pass", is<HpModule>(), true, 1, true, 12, 12},
    {23, "Band Pass", is<BpModule>(), false, 1, true, 14, 14},
    {35, "Band Pass", is<BpModule>(), true, 1, true, 14, 14},
    {24, "Notch", is<BsModule>(), false, 1, true, 14, 14},
    {36, "Notch", is<BsModule>(), true, 1, true, 14, 14},
    {118, "Multimode Filt", is<MultimodeModule>(), false, 1, true, 12, 12},
    {119, "Multimode Filt", is<MultimodeModule>(), true, 1, true, 12, 12},
    {100, "DC filter", is<DcFilter>(), false, 1, true, 12, 12},
    {101, "DC filter", is<DcFilter>(), true, 1, true, 12, 12},
    {57, "High shelf", is<EqFilter>(), false, 1, true, 10, 10},
    {58, "High shelf", is<EqFilter>(), true, 1, true, 10, 10},
    {59, "Low shelf", is<EqFilter>(), false, 1, true, 10, 10},
    {60, "Low shelf", is<EqFilter>(), true, 1, true, 10, 10},
    {61, "Peak filter", is<EqFilter>(), false, 1, true, 10, 10},
    {62, "Peak filter", is<EqFilter>(), true, 1, true, 10, 10},
    {29, "Linear Phase LP", is<LpFir>(), false, 1, true, 59, 59},
    {38, "Linear Phase LP", is<LpFir>(), true, 1, true, 59, 59},
    {82, "Linear Phase HP", is<HpFir>(), false, 1, true, 59, 59},
    {83, "Linear Phase HP", is<HpFir>(), true, 1, true, 59, 59},
    {53, "2-way Crossover", is<FirCrossover>(), false, 2, false, 59, 0},
    {54, "2-way Crossover", is<FirCrossover>(), true, 2, false, 59, 0},
    {9, "3-way Crossover", is<Crossover3Module>(), false, 3, false, 10, 0},
    {39, "3-way Crossover", is<Crossover3Module>(), true, 3, false, 10, 0},
    {158, "FFT", is<FFTModule>(), false, 1, true, 10, 10},
    {159, "FFT", is<FFTModule>(), true, 1, true, 10, 10},
    {160, "Scope module", is<OscilloscopeModule>(), true, 1, true, 10, 10},
    {161, "FFT Collector", is<FFTCollector>(), true, 1, true, 10, 10},
};

class Ids : public ::testing::TestWithParam<IdCase>
{
};

TEST_P(Ids, FactoryBuildsTheClassAndProbesAnswer)
{
    const IdCase& c = GetParam();
    registerModules();
    ModuleHarness h;
    // Checking the registration first makes a missing creator fail with a clear cause before
    // create is tried.
    ASSERT_TRUE(DspModuleFactory::instance().hasCreator(c.id));
    ADspModule* m = h.create(c.id);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(c.isClass(m));
    EXPECT_EQ(m->getTypeId(), c.id);
    EXPECT_EQ(m->getName(), c.name);
    EXPECT_EQ(m->canBypass(), c.canBypass);
    Feeder* f;
    if (c.stereo)
    {
        ASSERT_EQ(static_cast<int>(m->getStereoOutputs().size()), c.outputs);
        f = h.feedStereo(m->getStereoInput(0));
        // Only the first output is captured, which is what the latency column was measured with.
        h.captureStereo(m->getStereoOutput(0));
    }
    else
    {
        ASSERT_EQ(static_cast<int>(m->getMonoOutputs().size()), c.outputs);
        // The mono forms must have no stereo input at all, not merely an unused one.
        EXPECT_TRUE(m->getStereoInputs().empty());
        f = h.feedMono(m->getMonoInput(0));
        h.captureMono(m->getMonoOutput(0));
    }
    EXPECT_EQ(h.probe(f, 10), c.latency);
    if (c.canBypass)
    {
        m->setBypassed(true);
        EXPECT_EQ(h.probe(f, 10), c.bypassed) << "bypassed";
    }
}

// The name generator gives each case a readable name such as Id57. The ids in kIds are all
// distinct, so the names are unique, as gtest requires.
INSTANTIATE_TEST_SUITE_P(EveryId, Ids, ::testing::ValuesIn(kIds),
                         [](const auto& info) { return "Id" + std::to_string(info.param.id); });

TEST(Ids, MeterIsRegistered)
{
    registerModules();
    ModuleHarness h;
    auto* m = h.create<VuMeter>(97);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getName(), "Meter");
}

// An effect with the scope and the collector finds them as its taps.
TEST(Ids, EffectFindsItsTaps)
{
    registerModules();
    ModuleHarness h;
    ADspModule* scope = h.create(moduletype::kOscilloscopeModule);
    ADspModule* fc = h.create(moduletype::kFFTCollector);
    // The effect locates the scope and the collector among the modules the harness created,
    // returning the very same pointers.
    EXPECT_EQ(h.effect().findScopeModule(), scope);
    EXPECT_EQ(h.effect().findFFTCollector(), fc);
}

} // namespace
