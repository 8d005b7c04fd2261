// What runs on the audio thread allocates nothing: parameter updates,
// generate, receive routines (triggers firing, fades, chaos moves,
// sidechain traffic) and the MIDI entry.
#include "controls/ControlsTestSupport.h"
#include "modules/advanced/SamplePlayer.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace controlstest;

namespace
{

// A trigger-like signal: low and high in turns, changing every 20 samples.
std::vector<float> pulses(size_t length)
{
    std::vector<float> v(length);
    for (size_t i = 0; i < length; ++i)
        v[i] = (i / 20) % 2 ? 1.0f : 0.0f;
    return v;
}

TEST(ControlsRealtimeTest, BlocksAndMidiAllocateNothing)
{
    const int ids[] = {90,  91,  102, 115, 120, 133, 70,  81, 94, 95,  96,  66,  67,  68,  69,
                       155, 145, 146, 144, 136, 137, 138, 63, 64, 151, 152, 147, 148, 147, 148};
    TempFolder folder;
    WavSpec spec;
    spec.channels = 2;
    spec.samples = countingSamples(300, 2);
    const std::string wav = folder.write("rt.wav", makeWav(spec));

    ControlsHarness h;
    CompoundModule& fx = h.effect();
    fx.setHostTempo(133.0);
    const size_t length = 64 * kBlockSize;
    int sidechains = 0;
    std::vector<harness::Feeder*> feeders;
    for (int id : ids)
    {
        ADspModule* m = h.create(id);
        ASSERT_NE(m, nullptr) << id;
        h.sinkOutputs(m);
        for (InputPinM* in : m->getMonoInputs())
            feeders.push_back(h.feedMono(in, pulses(length)));
        for (InputPinS* in : m->getStereoInputs())
            feeders.push_back(h.feedStereo(in, pulses(length), pulses(length)));
        if (auto* p = dynamic_cast<SamplePlayer*>(m))
            p->getFileParam()->setFileName(wav);
        if (id == 147 || id == 148)
            choose(param(m, "Mode"), sidechains++ < 2 ? "SEND" : "RECEIVE");
        if (id == 144) // chaos moves exported parameters
            for (ADspParam* p : h.create(moduletype::kTempoControl)->getParams())
                fx.setParamExported(p, true);
        if (id == 102 || id == 115)
            choose(param(m, "State"), "Out 1"); // a fade on the first block
    }
    h.runBlocks(2); // claims, first loads of working values

    // The counter counts.
    const size_t probeStart = allocationsOnThisThread();
    auto counted = std::make_unique<int>(1);
    ASSERT_EQ(allocationsOnThisThread(), probeStart + 1);

    const size_t before = allocationsOnThisThread();
    for (int block = 0; block < 60; ++block)
    {
        h.runBlock();
        fx.handleMidi(0x90, 60 + block % 12, 100);
        fx.handleMidi(0xE0, block, 0x50);
        fx.handleMidi(0xB0, 0, block);
        fx.handleMidi(0x80, 60 + block % 12, 0);
    }
    for (harness::Feeder* f : feeders)
        h.probe(f, 3);
    EXPECT_EQ(allocationsOnThisThread() - before, 0u);
}

} // namespace
