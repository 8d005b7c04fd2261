// The receive routines and parameter updates never allocate: every module
// of these families runs blocks, probes, parameter changes and display polls
// with a counting operator new.
#include "AnalysisTestSupport.h"
#include "modules/advanced/FftCollector.h"
#include "modules/advanced/Meter.h"
#include "modules/advanced/Scope.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace analysistest;

namespace
{

class NoAllocation : public ::testing::TestWithParam<int>
{
};

TEST_P(NoAllocation, BlocksProbesAndParameterChanges)
{
    const int id = GetParam();
    registerModules();
    ModuleHarness h;
    ADspModule* m = h.create(id);
    ASSERT_NE(m, nullptr);
    // A module with any stereo input gets a 700 Hz left and 900 Hz right sine on stereo input 0;
    // any other module gets a 700 Hz sine on mono input 0, and its outputs are sunk in the same
    // width.
    const bool stereo = !m->getStereoInputs().empty();
    Feeder* f = stereo
                    ? h.feedStereo(m->getStereoInput(0), sine(700, 44100, 100000), sine(900, 44100, 100000))
                    : h.feedMono(m->getMonoInput(0), sine(700, 44100, 100000));
    h.sinkOutputs(m, stereo ? ModuleHarness::Outputs::Stereo : ModuleHarness::Outputs::Mono);
    h.runBlock(); // first-use work outside the count

    // The counter is zeroed before the counting scope opens, so only work inside the scope can
    // make the count non-zero.
    resetCountedAllocations();
    {
        AllocationCountingScope counting;
        // Round 0 sets every parameter to 0.37, round 1 to 0.0 and round 2 to 1.0, so each
        // parameter is both raised and lowered.
        for (int round = 0; round < 3; ++round)
        {
            // Every parameter moved across its range (type switches, new FIR
            // designs, new sample sizes, new scales).
            for (ADspParam* p : m->getParams())
                p->setNormalised(round == 1 ? 0.0f : round == 2 ? 1.0f : 0.37f);
            h.runBlocks(200);
            f->probe(3);
            // Bypass is switched on only in round 1 and only where the module allows it; round 2
            // switches it off again.
            m->setBypassed(m->canBypass() && round == 1);
            h.runBlocks(10);
            m->reset();
        }
    }
    // The id goes into the failure message, so a failure names the module type.
    EXPECT_EQ(countedAllocations(), 0) << "id " << id;
}

INSTANTIATE_TEST_SUITE_P(EveryId, NoAllocation,
                         ::testing::Values(7, 33, 8, 34, 23, 35, 24, 36, 118, 119, 100, 101, 57, 58, 59, 60,
                                           61, 62, 29, 38, 82, 83, 53, 54, 9, 39, 158, 159, 160, 161));

TEST(NoAllocation, DisplayPollsAndMeterMeasurement)
{
    registerModules();
    ModuleHarness h;
    auto* scope = h.create<OscilloscopeModule>(160);
    auto* fc = h.create<FFTCollector>(161);
    auto* meter = h.create<VuMeter>(97);
    h.feedMono(scope->getMonoInput(0), sine(100, 44100, 100000));
    h.feedStereo(fc->getStereoInput(0), sine(100, 44100, 100000));
    // The copy buffers are made before counting starts, so the polls only write into existing
    // memory.
    std::vector<float> l(16384), r(16384);
    h.runBlock();
    resetCountedAllocations();
    {
        AllocationCountingScope counting;
        for (int i = 0; i < 300; ++i)
        {
            h.runBlock();
            scope->copyTraces(l.data(), r.data(), scope->getCaptureLength());
            fc->copyBlocks(l.data(), r.data(), fc->getSampleSize());
            // The inertia steps through 0, 10, 20 up to 60 and back, since i % 7 repeats every
            // seven blocks.
            meter->getInertiaParam()->setValue(static_cast<float>(i % 7) * 10.0f);
            meter->getLevelParam()->getNormalised(0);
        }
    }
    EXPECT_EQ(countedAllocations(), 0);
}

} // namespace
