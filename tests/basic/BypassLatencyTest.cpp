// Across the library: a bypassed module passes its input and the latency it
// received; a probe through a working module adds exactly its own delay.
#include "support/ModuleHarness.h"

#include <gtest/gtest.h>

using namespace harness;

namespace
{

// Feeds every input and captures every output of a module.
struct Rig
{
    // Declared first so the harness exists when the initializer calls h.create.
    ModuleHarness h;
    ADspModule* m;
    std::vector<Feeder*> feeders;
    std::vector<Capture*> captures;

    // Every mono input gets the same left signal, and every stereo input gets left and right. With
    // the default empty vectors, the feeders carry no samples, as the probe tests use them.
    explicit Rig(int id, std::vector<float> left = {}, std::vector<float> right = {}) : m(h.create(id))
    {
        for (InputPinM* in : m->getMonoInputs())
            feeders.push_back(h.feedMono(in, left));
        for (InputPinS* in : m->getStereoInputs())
            feeders.push_back(h.feedStereo(in, left, right));
        for (OutputPinM* out : m->getMonoOutputs())
            captures.push_back(h.captureMono(out));
        for (OutputPinS* out : m->getStereoOutputs())
            captures.push_back(h.captureStereo(out));
    }
};

// Module ids put through both bypass tests. Each must report canBypass before anything else is
// checked.
const int kBypassable[] = {2,   3,   134, 135, 49, 50, 10001, 18, 116, 19, 117,
                           140, 141, 142, 143, 5,  20, 84,    22, 45,  85, 65};

class Bypassed : public ::testing::TestWithParam<int>
{
};

TEST_P(Bypassed, PassesTheInputSampleForSample)
{
    // Two different 64-sample ramps, so a swapped, shifted or altered channel shows up as a
    // mismatch.
    std::vector<float> left = ramp(64, -3.5f), right = ramp(64, 100.0f);
    Rig rig(GetParam(), left, right);
    ASSERT_TRUE(rig.m->canBypass());
    rig.m->setBypassed(true);
    // The captures are compared whole against the 64-sample ramps, so these two blocks must yield
    // exactly those 64 samples.
    rig.h.runBlocks(2);
    // Only modules with a single output fit this test; captures[0] is that output.
    ASSERT_EQ(rig.captures.size(), 1u);
    EXPECT_EQ(rig.captures[0]->left, left);
    if (!rig.m->getStereoOutputs().empty())
    {
        EXPECT_EQ(rig.captures[0]->right, right);
    }
}

// The latency a probe brings goes on: upstream delay must reach the host's
// delay compensation even with a bypassed module in the path.
TEST_P(Bypassed, ForwardsTheLatencyItReceives)
{
    Rig rig(GetParam());
    rig.m->setBypassed(true);
    // The probe goes in at the first feeder. The returned latency and the one probe that reaches
    // the capture must both be exactly 77.
    EXPECT_EQ(rig.h.probe(rig.feeders[0], 77), 77);
    EXPECT_EQ(rig.captures[0]->probes, std::vector<int>{77});
}

INSTANTIATE_TEST_SUITE_P(Library, Bypassed, ::testing::ValuesIn(kBypassable),
                         [](const auto& info) { return "id" + std::to_string(info.param); });

struct ProbeCase
{
    int id;
    int added; // the module's own delay
};

class Probed : public ::testing::TestWithParam<ProbeCase>
{
};

TEST_P(Probed, AddsExactlyItsOwnDelay)
{
    Rig rig(GetParam().id);
    // The probe value 5 plus the module's own delay. For example, ProbeCase{84, 100} expects 105.
    EXPECT_EQ(rig.h.probe(rig.feeders[0], 5), 5 + GetParam().added);
}

INSTANTIATE_TEST_SUITE_P(Library, Probed,
                         ::testing::Values(ProbeCase{2, 0}, ProbeCase{3, 0}, ProbeCase{134, 0},
                                           ProbeCase{135, 0}, ProbeCase{49, 0}, ProbeCase{50, 0},
                                           ProbeCase{47, 0}, ProbeCase{48, 0}, ProbeCase{31, 0},
                                           ProbeCase{32, 0}, ProbeCase{98, 0}, ProbeCase{99, 0},
                                           ProbeCase{11, 0}, ProbeCase{139, 0}, ProbeCase{4, 32},
                                           ProbeCase{80, 32}, ProbeCase{6, 0}, ProbeCase{21, 0},
                                           ProbeCase{10001, 0}, ProbeCase{18, 0}, ProbeCase{117, 0},
                                           ProbeCase{141, 0}, ProbeCase{142, 0}, ProbeCase{55, 0},
                                           ProbeCase{56, 0}, ProbeCase{5, 0}, ProbeCase{84, 100},
                                           ProbeCase{85, 100}, ProbeCase{65, 0}),
                         [](const auto& info) { return "id" + std::to_string(info.param.id); });

TEST(Probed, TriggerInputAnswersWhatItBroughtAndPushesNothing)
{
    Rig rig(10007);
    // The probe returns 9, exactly what was sent, and the output capture records no probe at all.
    EXPECT_EQ(rig.h.probe(rig.feeders[0], 9), 9);
    EXPECT_TRUE(rig.captures[0]->probes.empty());
}

} // namespace
