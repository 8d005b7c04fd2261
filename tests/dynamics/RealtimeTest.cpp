// The receive routines and parameter updates of every dynamics module
// allocate nothing: blocks, probes and parameter changes run with a
// counting operator new.
#include "DynamicsTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace dyntest;

// One parameter and the value given to it.
struct Change
{
    const char* param;
    float value;
};

struct RealtimeCase
{
    int id;
    std::vector<Change> changes; // applied one per block between the runs
};

// Every type id of the factory table, each with values set away from its defaults. The limiter's
// lookahead is both raised and lowered, which changes its delay.
const RealtimeCase kCases[] = {
    {27, {{"Thresh", -30}, {"Ratio", 0.1f}, {"Knee", 12}, {"AutoGain", 1}, {"RMS Time", 20}, {"Attack", 5}}},
    {37, {{"Thresh", -30}, {"Release", 10}, {"RMS Time", 0}}},
    {92, {{"Thresh", -30}, {"Attack", 0}, {"AutoGain", 1}}},
    {93, {{"Knee", 6}, {"Ratio", 0.01f}}},
    {51, {{"Thresh", -20}, {"Hold", 50}, {"Ratio", 0.1f}}},
    {52, {{"Attack", 20}, {"Release", 200}}},
    {156, {{"Floor", -20}, {"Hold", 5}}},
    {157, {{"Floor", 0}, {"Thresh", -40}}},
    {28, {{"Amount", 0.7f}, {"Type", 1}}},
    {40, {{"Amount", 0.99f}}},
    {46, {{"Thresh", -12}, {"Lookahead", 10}, {"Release", 1}, {"AutoGain", 1}, {"Lookahead", 0.5f}}},
    {10, {{"Thresh", -6}, {"Lookahead", 7}, {"AutoGain", 1}}},
    {13, {{"Type", 0.5f}, {"Type", 0.9f}}},
};

TEST(DynamicsRealtime, ReceiveRoutinesAndUpdatesNeverAllocate)
{
    for (const RealtimeCase& c : kCases)
    {
        SCOPED_TRACE(c.id);
        DynamicsHarness h;
        ADspModule* m = h.create(c.id);
        ASSERT_NE(m, nullptr);
        const auto signal = sine(997, 44100, 44100, 1.0);
        std::vector<Feeder*> feeders;
        // A stereo module is fed only on its stereo inputs, keyed ones on both "In" and
        // "Sidechain".
        if (!m->getStereoInputs().empty())
            for (InputPinS* in : m->getStereoInputs())
                feeders.push_back(h.feedStereo(in, signal, signal));
        else
            for (InputPinM* in : m->getMonoInputs())
                feeders.push_back(h.feedMono(in, signal));
        h.runBlocks(2); // warm-up outside the count

        // Baseline count after warm-up; only what happens between here and the final check counts.
        const size_t before = allocationsOnThisThread();
        for (int round = 0; round < 2; ++round)
        {
            // The first round runs the active path, the second the bypassed path.
            m->setBypassed(round == 1);
            for (const Change& change : c.changes)
            {
                param(m, change.param)->setValue(change.value);
                h.runBlocks(3);
                h.runBlock(7); // a short block
                for (Feeder* f : feeders)
                    f->probe(5);
            }
        }
        // Equal counts mean no allocation on this thread across blocks, probes and parameter
        // changes.
        EXPECT_EQ(allocationsOnThisThread(), before);
    }
}

} // namespace
