// Tempo, frequency and note controls: the values on their outputs, the
// host's tempo, and recomputation only on change.
#include "modules/advanced/TempoControls.h"
#include "controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace controlstest;
using harness::constant;

namespace
{

// The expected lengths follow ms = 60000 / tempo / n × length for a unit "1/n": at 120 bpm a
// "1/16" is 60000 / 120 / 16 = 31.25 ms, so 16 of them give 500 ms, and at 250 bpm 64 sixteenths
// give 15 × 64 = 960 ms.
TEST(TempoControlTest, NoteLengthsAt120Bpm)
{
    struct Case
    {
        float tempo;
        const char* unit;
        float length;
        float ms;
    };
    const Case cases[] = {
        {120.0f, "1/4", 1.0f, 125.0f}, {120.0f, "1/16", 16.0f, 500.0f},      {120.0f, "1/8", 3.0f, 187.5f},
        {120.0f, "1/2", 1.0f, 250.0f}, {120.0f, "1/6", 2.0f, 500.0f / 3.0f}, {120.0f, "1/3", 3.0f, 500.0f},
        {60.0f, "1/4", 4.0f, 1000.0f}, {250.0f, "1/16", 64.0f, 960.0f},      {30.0f, "1/2", 1.0f, 1000.0f},
    };
    for (const auto& c : cases)
    {
        // A fresh harness for each case, so no tempo, unit or length set by an earlier case
        // carries over.
        ControlsHarness h;
        auto* t = h.create<TempoControl>(94);
        ASSERT_NE(t, nullptr);
        param(t, "Tempo")->setValue(c.tempo);
        choose(param(t, "Unit"), c.unit);
        param(t, "Length")->setValue(c.length);
        auto* out = h.captureMono(t->getMonoOutput(0));
        h.runBlock();
        // One block is 32 samples, and every sample carries the same length.
        EXPECT_EQ(out->left, constant(32, c.ms)) << c.tempo << " bpm " << c.unit << " x" << c.length;
        // The capture holds one latency value, and it is zero.
        EXPECT_EQ(out->latencies, std::vector<int>{0});
    }
}

// The output stays empty until a block runs, because a capture taken before runBlock holds no
// samples. The control is a source, and its Length parameter gives 1 as its extra value before
// anything is set.
TEST(TempoControlTest, NothingBeforeTheFirstTick)
{
    ControlsHarness h;
    auto* t = h.create<TempoControl>(94);
    auto* out = h.captureMono(t->getMonoOutput(0));
    EXPECT_TRUE(out->left.empty());
    EXPECT_TRUE(t->isSource());
    EXPECT_EQ(param(t, "Length")->getExtraValue(), 1.0f);
}

// At 300 bpm from the host a quarter is 60000 / 300 / 4 = 50 ms. No knob position could give that,
// since the knob stops at 250 bpm (60 ms).
TEST(TempoControlTest, HostTempoRulesUnclamped)
{
    ControlsHarness h;
    auto* t = h.create<TempoControl>(94);
    choose(param(t, "Unit"), "1/4");
    h.effect().setHostTempo(300.0);
    auto* out = h.captureMono(t->getMonoOutput(0));
    h.runBlock();
    EXPECT_EQ(out->left, constant(32, 50.0f));
    // The knob shows the tempo as far as its range goes.
    EXPECT_EQ(param(t, "Tempo")->getTargetValue(), 250.0f);
}

TEST(TempoControlTest, HostTempoRulesInsideNestedEffects)
{
    // The host tells the top-level effect its tempo; a control one or two
    // effects further in follows it all the same.
    for (int depth : {1, 2})
    {
        SCOPED_TRACE(depth);
        ControlsHarness h;
        CompoundModule* holder = &h.effect();
        // Each pass nests one more compound effect inside the one before. At depth 2 the control
        // sits two effects below the top-level one that receives setHostTempo.
        for (int i = 0; i < depth; ++i)
            holder = dynamic_cast<CompoundModule*>(holder->adoptModule(
                DspModuleFactory::instance().create(holder, kCompoundTypeId, h.sampleRate())));
        // A null here means the factory's product for kCompoundTypeId was not a CompoundModule.
        ASSERT_NE(holder, nullptr);
        auto* t = dynamic_cast<TempoControl*>(holder->adoptModule(
            DspModuleFactory::instance().create(holder, moduletype::kTempoControl, h.sampleRate())));
        ASSERT_NE(t, nullptr);
        choose(param(t, "Unit"), "1/4");
        h.effect().setHostTempo(300.0);
        auto* out = h.captureMono(t->getMonoOutput(0));
        h.runBlock();
        EXPECT_EQ(out->left, constant(32, 50.0f));
        EXPECT_EQ(param(t, "Tempo")->getTargetValue(), 250.0f);
    }
}

// A modulated 2.7 counts as 2 whole units, so the quarter at the default 120 bpm lasts 2 × 125 =
// 250 ms.
TEST(TempoControlTest, ModulatedLengthIsFloored)
{
    ControlsHarness h;
    auto* t = h.create<TempoControl>(94);
    choose(param(t, "Unit"), "1/4");
    h.modulate(param(t, "Length"), constant(64, 2.7f));
    auto* out = h.captureMono(t->getMonoOutput(0));
    // The modulation arrives in the first block, the second block uses it.
    h.runBlocks(2);
    // Two 32-sample blocks give 64 samples, and only the last one reflects the modulation.
    ASSERT_EQ(out->left.size(), 64u);
    EXPECT_EQ(out->left.back(), 250.0f);
}

// A control keeps what it worked out between ticks: any one of its inputs
// changed alone after the first tick is followed from the next tick on.
TEST(TempoControlTest, EachInputChangedAloneAfterTheFirstTickIsFollowed)
{
    using Change = std::function<void(ADspModule*, ControlsHarness&)>;
    // set and pick build Change actions that copy the parameter name and value in, so each Case
    // keeps its own action after these lambdas return.
    const auto set = [](const char* name, float value) -> Change
    { return [=](ADspModule* m, ControlsHarness&) { param(m, name)->setValue(value); }; };
    const auto pick = [](const char* name, const char* item) -> Change
    { return [=](ADspModule* m, ControlsHarness&) { choose(param(m, name), item); }; };
    struct Case
    {
        const char* what;
        int typeId;
        Change change;
        int output;
        float expected;
    };
    // From 120 bpm, a quarter note once (125 ms), and from A in octave 3 (110 Hz).
    const Case cases[] = {
        {"tempo", moduletype::kTempoControl, set("Tempo", 60.0f), 0, 250.0f},
        {"unit", moduletype::kTempoControl, pick("Unit", "1/8"), 0, 62.5f},
        {"length", moduletype::kTempoControl, set("Length", 3.0f), 0, 375.0f},
        {"the host's tempo", moduletype::kTempoControl,
         [](ADspModule*, ControlsHarness& h) { h.effect().setHostTempo(240.0); }, 0, 62.5f},
        {"note", moduletype::kNoteControl, pick("Note", "C"), 1, 65.40639f},
        {"octave", moduletype::kNoteControl, set("Octave", 4.0f), 1, 220.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ControlsHarness h;
        ADspModule* m = h.create(c.typeId);
        ASSERT_NE(m, nullptr);
        // Only tempo and note controls appear in the cases, so anything that is not a tempo
        // control is set up as a note control.
        if (c.typeId == moduletype::kTempoControl)
        {
            param(m, "Tempo")->setValue(120.0f);
            choose(param(m, "Unit"), "1/4");
            param(m, "Length")->setValue(1.0f);
        }
        else
        {
            choose(param(m, "Note"), "A");
            param(m, "Octave")->setValue(3.0f);
        }
        auto* out = h.captureMono(m->getMonoOutput(c.output));
        h.runBlock();
        ASSERT_FALSE(out->left.empty());
        EXPECT_NEAR(out->left.back(), c.typeId == moduletype::kTempoControl ? 125.0f : 110.0f, 1e-3f);
        // The change comes after the first tick. A control that worked its result out once and
        // never again would still show 125 ms or 110 Hz below.
        c.change(m, h);
        // Clearing drops the first block's samples, so back() below reads the second block.
        out->clear();
        h.runBlock();
        ASSERT_FALSE(out->left.empty());
        // The tolerance is relative: for 65.40639 Hz it is about 0.000065 Hz.
        EXPECT_NEAR(out->left.back(), c.expected, c.expected * 1e-6f);
    }
}

// Output 0 carries the period in milliseconds, 1000 / hz. For example, 0.01 Hz gives 100000 ms and
// 20000 Hz gives 0.05 ms.
TEST(FreqControlTest, PeriodOfTheFrequency)
{
    struct Case
    {
        float hz;
        float ms;
    };
    const Case cases[] = {
        {10.0f, 100.0f}, {0.01f, 100000.0f}, {1000.0f, 1.0f}, {20000.0f, 0.05f}, {4.0f, 250.0f}};
    for (const auto& c : cases)
    {
        ControlsHarness h;
        auto* f = h.create<FreqControl>(95);
        ASSERT_NE(f, nullptr);
        param(f, "Freq")->setValue(c.hz);
        auto* out = h.captureMono(f->getMonoOutput(0));
        h.runBlock();
        ASSERT_EQ(out->left.size(), 32u);
        EXPECT_FLOAT_EQ(out->left[0], c.ms) << c.hz;
    }
}

// The frequencies match 440 × 2^((12 × octave + note − 69) / 12), with C as note 0 and A as note
// 9. A in octave 3 is 12 × 3 + 9 = 45, which is 24 semitones under 69, so it gives 440 / 4 = 110
// Hz.
TEST(NoteControlTest, FrequencyAndPeriodOfTheNote)
{
    struct Case
    {
        const char* note;
        int octave;
        float hz;
    };
    const Case cases[] = {
        {"A", 3, 110.0f},    {"A", 4, 220.0f},    {"C", 0, 8.175799f},
        {"B", 9, 7902.133f}, {"C", 5, 261.6256f}, {"E", 4, 164.8138f},
    };
    for (const auto& c : cases)
    {
        ControlsHarness h;
        auto* n = h.create<NoteControl>(96);
        ASSERT_NE(n, nullptr);
        choose(param(n, "Note"), c.note);
        param(n, "Octave")->setValue(static_cast<float>(c.octave));
        // Output 0 gives the period in ms and output 1 the frequency in Hz.
        auto* ms = h.captureMono(n->getMonoOutput(0));
        auto* hz = h.captureMono(n->getMonoOutput(1));
        h.runBlock();
        ASSERT_EQ(hz->left.size(), 32u);
        EXPECT_NEAR(hz->left[0], c.hz, c.hz * 1e-6f) << c.note << c.octave;
        EXPECT_NEAR(ms->left[0], 1000.0f / c.hz, 1000.0f / c.hz * 1e-6f) << c.note << c.octave;
    }
}

// getFrequency reads 0 until the first block computes it. With nothing chosen the note is C in
// octave 3, 65.40639 Hz. Choosing A takes effect on the next block, and noteFrequency(9, 3) gives
// the same 110 Hz directly.
TEST(NoteControlTest, DefaultIsC3AndRecomputesOnlyOnChange)
{
    ControlsHarness h;
    auto* n = h.create<NoteControl>(96);
    EXPECT_EQ(n->getFrequency(), 0.0f);
    h.runBlock();
    EXPECT_NEAR(n->getFrequency(), 65.40639f, 1e-4f);
    choose(param(n, "Note"), "A");
    h.runBlock();
    EXPECT_FLOAT_EQ(n->getFrequency(), 110.0f);
    EXPECT_FLOAT_EQ(noteFrequency(9, 3), 110.0f);
}

} // namespace
