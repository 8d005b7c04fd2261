// MIDI modules through the effect's MIDI entry: note frequencies, gate,
// pitch-bend targets, stealing and held notes, channel filter, controllers,
// and registration with the top-level effect.
#include "modules/advanced/MidiModules.h"
#include "controls/ControlsTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace controlstest;
using harness::constant;

namespace
{

// Each case uses a fresh harness, sends a note-on on the first channel at velocity 100 and runs
// one block. Frequencies are equal-tempered around note 69 at 440 Hz: note 57 is an octave down at
// 220, and note 60 is three semitones above it, 220 x 2^(3/12) = 261.6256.
TEST(MidiNoteTest, Note60Gives261_6256Hz)
{
    struct Case
    {
        int note;
        float hz;
    };
    // The ends of the note range follow the same rule: 440 x 2^(-69/12) = 8.175799 and 440 x
    // 2^(58/12) = 12543.86.
    const Case cases[] = {{60, 261.6256f}, {69, 440.0f}, {57, 220.0f}, {0, 8.175799f}, {127, 12543.86f}};
    for (const auto& c : cases)
    {
        ControlsHarness h;
        auto* m = h.create<MidiNote>(152);
        ASSERT_NE(m, nullptr);
        auto* gate = h.captureMono(m->getMonoOutput(0));
        auto* freq = h.captureMono(m->getMonoOutput(1));
        h.effect().handleMidi(0x90, c.note, 100);
        h.runBlock();
        EXPECT_NEAR(m->getFrequencyTarget(), c.hz, c.hz * 2e-7f) << c.note;
        // "Legato" 0: no glide; no bend: the output is the note's frequency.
        EXPECT_NEAR(freq->left[0], c.hz, c.hz * 2e-7f) << c.note;
        // The gate holds velocity / 127, about 0.787, on all 32 samples of the block.
        EXPECT_EQ(gate->left, constant(32, 100.0f / 127.0f));
    }
    EXPECT_NEAR(midiNoteFrequency(60), 261.6256f, 1e-4f);
}

// The bend value is lsb + 128 x msb, centred at 8192 (msb 0x40, lsb 0), and the target is 2^(range
// x (value - 8192) / 8192 / 12). For range 7 and msb 0x60 the value is 12288, half of full
// deflection, so the target is 2^(3.5 / 12). A range of 0 gives 1 whatever the data bytes.
TEST(MidiNoteTest, PitchBendTargets)
{
    struct Case
    {
        int range;
        int lsb, msb;
        float target;
    };
    const Case cases[] = {
        {12, 0x7F, 0x7F, static_cast<float>(std::pow(2.0, 8191.0 / 8192.0))}, // just below 2
        {2, 0x00, 0x00, static_cast<float>(std::pow(2.0, -2.0 / 12.0))},
        {2, 0x00, 0x40, 1.0f},
        {0, 0x7F, 0x7F, 1.0f},
        {12, 0x00, 0x00, 0.5f},
        {7, 0x00, 0x60, static_cast<float>(std::pow(2.0, 7.0 * 0.5 / 12.0))},
    };
    for (const auto& c : cases)
    {
        ControlsHarness h;
        auto* m = h.create<MidiNote>(152);
        param(m, "Pitchbend")->setValue(static_cast<float>(c.range));
        h.effect().handleMidi(0xE0, c.lsb, c.msb);
        EXPECT_NEAR(m->getBendTarget(), c.target, 2e-5f) << c.range << " " << c.lsb << " " << c.msb;
        EXPECT_GE(m->getBendTarget(), 0.5f);
        EXPECT_LE(m->getBendTarget(), 2.0f);
        // Full deflection up is 16383, only 8191/8192 of the way, so at range 12 the target stays
        // just under 2, while full deflection down reaches exactly 0.5.
        if (c.msb == 0x7F && c.range == 12)
        {
            EXPECT_LT(m->getBendTarget(), 2.0f);
        }
    }
}

// With "Smooth" at 0 the first sample already carries the whole bend: 440 x 2^(2 x 8191/8192 /
// 12), about 493.9 Hz.
TEST(MidiNoteTest, BendIsSmoothedAndMultipliesTheFrequency)
{
    ControlsHarness h;
    auto* m = h.create<MidiNote>(152);
    param(m, "Smooth")->setValue(0.0f);
    auto* freq = h.captureMono(m->getMonoOutput(1));
    h.effect().handleMidi(0x90, 69, 127);
    h.effect().handleMidi(0xE0, 0x7F, 0x7F); // range 2: nearly a whole tone up
    h.runBlock();
    EXPECT_NEAR(freq->left[0], 440.0f * std::pow(2.0f, 2.0f * 8191.0f / 8192.0f / 12.0f), 1e-2f);
    // With 30 ms of smoothing the bend glides.
    param(m, "Smooth")->setValue(30.0f);
    h.effect().handleMidi(0xE0, 0x00, 0x40);
    // Clearing makes index 0 the first sample of the next block, so the glide back toward 440 Hz
    // is read inside one block: above 440 at its end, below its start.
    freq->clear();
    h.runBlock();
    EXPECT_GT(freq->left[31], 440.0f);
    EXPECT_LT(freq->left[31], freq->left[0]);
}

TEST(MidiNoteTest, StealingAndHeldNotesOnOneModule)
{
    ControlsHarness h;
    auto* m = h.create<MidiNote>(152);
    CompoundModule& fx = h.effect();
    fx.handleMidi(0x90, 60, 100);
    EXPECT_EQ(m->getHeldNotes(), 1);
    // Refused in the first pass, taken in the stealing pass: offered twice.
    fx.handleMidi(0x90, 64, 90);
    // One note-on adds 2 to the count here, and frequency and gate switch to note 64 and its
    // velocity, 90/127.
    EXPECT_EQ(m->getHeldNotes(), 3);
    EXPECT_NEAR(m->getFrequencyTarget(), midiNoteFrequency(64), 1e-3f);
    EXPECT_FLOAT_EQ(m->getGate(), 90.0f / 127.0f);
    // This note-off takes the count from 3 to 1; the gate stays open while the count is above 0.
    fx.handleMidi(0x80, 64, 0);
    EXPECT_GT(m->getGate(), 0.0f) << "other notes still held";
    EXPECT_EQ(m->getHeldNotes(), 1);
    fx.handleMidi(0x80, 60, 0);
    EXPECT_EQ(m->getGate(), 0.0f);
    EXPECT_EQ(m->getHeldNotes(), 0);
    // Never below 0.
    fx.handleMidi(0x80, 60, 0);
    EXPECT_EQ(m->getHeldNotes(), 0);
}

// A note-on with velocity 0 counts as a note-off, as in the MIDI convention: count and gate fall
// to 0.
TEST(MidiNoteTest, VelocityZeroIsANoteOff)
{
    ControlsHarness h;
    auto* m = h.create<MidiNote>(152);
    h.effect().handleMidi(0x90, 60, 100);
    h.effect().handleMidi(0x90, 60, 0);
    EXPECT_EQ(m->getGate(), 0.0f);
    EXPECT_EQ(m->getHeldNotes(), 0);
    EXPECT_NEAR(m->getFrequencyTarget(), midiNoteFrequency(60), 1e-3f) << "the frequency stays";
}

// Notes are offered to the modules in creation order, and a module already playing is passed over
// while a free one remains.
TEST(MidiNoteTest, TwoModulesShareNotesInOrder)
{
    ControlsHarness h;
    auto* first = h.create<MidiNote>(152);
    auto* second = h.create<MidiNote>(152);
    CompoundModule& fx = h.effect();
    fx.handleMidi(0x90, 60, 100);
    fx.handleMidi(0x90, 67, 100); // the first is busy: the second takes it
    EXPECT_NEAR(first->getFrequencyTarget(), midiNoteFrequency(60), 1e-3f);
    EXPECT_NEAR(second->getFrequencyTarget(), midiNoteFrequency(67), 1e-3f);
    EXPECT_GT(second->getGate(), 0.0f);
    // A note-off is not matched to its note: the first module whose count
    // falls to 0 takes it. The first module was offered 67 too, so it
    // counts two held notes.
    EXPECT_EQ(first->getHeldNotes(), 2);
    EXPECT_EQ(second->getHeldNotes(), 1);
    // Off for 60: the second module's count drops from 1 to 0 and its gate closes although it
    // plays 67; the first stays open until the next note-off.
    fx.handleMidi(0x80, 60, 0);
    EXPECT_GT(first->getGate(), 0.0f);
    EXPECT_EQ(second->getGate(), 0.0f);
    fx.handleMidi(0x80, 67, 0);
    EXPECT_EQ(first->getGate(), 0.0f);
}

// An unsmoothed bend of msb 0x60 moves the current bend off 1 within one block. reset() then
// zeroes the held count and snaps the current bend to 1, but keeps the bend target and leaves the
// gate open.
TEST(MidiNoteTest, ResetForgetsHeldNotesAndTheBendNow)
{
    ControlsHarness h;
    auto* m = h.create<MidiNote>(152);
    param(m, "Smooth")->setValue(0.0f);
    h.effect().handleMidi(0x90, 60, 100);
    h.effect().handleMidi(0xE0, 0, 0x60);
    h.runBlock();
    ASSERT_NE(m->getBend(), 1.0f);
    m->reset();
    EXPECT_EQ(m->getHeldNotes(), 0);
    EXPECT_EQ(m->getBend(), 1.0f);
    EXPECT_NE(m->getBendTarget(), 1.0f);
    EXPECT_GT(m->getGate(), 0.0f);
}

// A numbered channel n takes only status bytes whose low nibble is n - 1 ("1" is 0xB0, "16" is
// 0xBF, "3" is 0xB2); "Any" takes all 16. A controller message taken at value 127 sets the target
// to 1; one refused leaves it at 0.
TEST(MidiChannelTest, AnyTakesEveryChannelANumberOnlyItsOwn)
{
    struct Case
    {
        const char* channel;
        int status;
        bool taken;
    };
    const Case cases[] = {
        {"Any", 0xB0, true}, {"Any", 0xBF, true}, {"1", 0xB0, true}, {"1", 0xB1, false},
        {"16", 0xBF, true},  {"16", 0xB0, false}, {"3", 0xB2, true}, {"3", 0xB3, false},
    };
    for (const auto& c : cases)
    {
        ControlsHarness h;
        auto* cc = h.create<MidiController>(151);
        auto* note = h.create<MidiNote>(152);
        choose(param(cc, "Channel"), c.channel);
        choose(param(note, "Channel"), c.channel);
        param(cc, "Controller")->setValue(7.0f);
        h.effect().handleMidi(c.status, 7, 127);
        EXPECT_EQ(cc->getTarget(), c.taken ? 1.0f : 0.0f) << c.channel << " " << c.status;
        // The same channel rule for notes.
        h.effect().handleMidi(0x90 | (c.status & 0x0F), 60, 127);
        EXPECT_EQ(note->getGate() > 0.0f, c.taken) << c.channel << " " << c.status;
    }
}

// The target is min + (max - min) x value / 127: value 64 over 20 .. 20000 gives about 10089, and
// 127 with min 1, max 0 gives 0. A message for another controller number leaves the target at 0.
TEST(MidiControllerTest, TargetsFromTheControllerValue)
{
    struct Case
    {
        int controller; // of the module
        float min, max;
        int cc, value;
        float target;
    };
    const Case cases[] = {
        {7, 0.0f, 1.0f, 7, 127, 1.0f},
        {7, 0.0f, 1.0f, 7, 0, 0.0f},
        {7, 0.0f, 1.0f, 8, 127, 0.0f},
        {1, 100.0f, 200.0f, 1, 127, 200.0f},
        {1, 20.0f, 20000.0f, 1, 64, 20.0f + 19980.0f * 64.0f / 127.0f},
        {74, 1.0f, 0.0f, 74, 127, 0.0f}, // max below min turns the controller round
        {0, 0.0f, 1.0f, 128, 127, 1.0f}, // data bytes are taken to 7 bits
    };
    for (const auto& c : cases)
    {
        ControlsHarness h;
        auto* m = h.create<MidiController>(151);
        ASSERT_NE(m, nullptr);
        param(m, "Controller")->setValue(static_cast<float>(c.controller));
        param(m, "Min")->setValue(c.min);
        param(m, "Max")->setValue(c.max);
        h.effect().handleMidi(0xB0, c.cc, c.value);
        EXPECT_FLOAT_EQ(m->getTarget(), c.target) << c.controller << " " << c.cc << " " << c.value;
    }
}

// The first block runs before the message, so sample 32 is the first that can move. Unsmoothed it
// jumps to 1 there; with 30 ms, c is about 0.999244, so sample 32 is about 0.000756 and sample 95,
// 64 steps in, about 0.047.
TEST(MidiControllerTest, SmoothZeroJumpsThirtyMillisecondsGlide)
{
    for (float smooth : {0.0f, 30.0f})
    {
        ControlsHarness h;
        auto* m = h.create<MidiController>(151);
        param(m, "Controller")->setValue(7.0f);
        param(m, "Smooth")->setValue(smooth);
        auto* out = h.captureMono(m->getMonoOutput(0));
        h.runBlock();
        h.effect().handleMidi(0xB0, 7, 127);
        h.runBlocks(2);
        ASSERT_EQ(out->left.size(), 96u);
        EXPECT_NEAR(out->left[31], 0.0f, 1e-15f); // only the denormal guard
        if (smooth == 0.0f)
        {
            EXPECT_EQ(out->left[32], 1.0f);
        }
        else
        {
            // One-pole: after n samples 1 - c^n of the way, c = exp(-1000 / (30 x 44100)).
            const double c = std::exp(-1000.0 / (30.0 * 44100.0));
            EXPECT_NEAR(out->left[32], 1.0 - c, 1e-5);
            EXPECT_NEAR(out->left[95], 1.0 - std::pow(c, 64.0), 1e-4);
            EXPECT_LT(out->left[95], 0.1f);
        }
    }
    // A 0 ms time gives coefficient 0, and a step with coefficient 0 lands on the target at once,
    // which is why "Smooth" 0 jumps.
    EXPECT_EQ(smoothingCoefficient(0.0f, 44100.0), 0.0f);
    EXPECT_EQ(smoothingStep(0.25f, 0.75f, 0.0f), 0.75f);
}

// Each MIDI module registers with the top-level effect in creation order; the controller module
// takes only controllers, the note module only notes.
TEST(MidiReceiversTest, ModulesJoinAndLeaveTheTopLevelEffect)
{
    ControlsHarness h;
    CompoundModule& fx = h.effect();
    ADspModule* cc = h.create(moduletype::kMidiController);
    ADspModule* note = h.create(moduletype::kMidiNote);
    ASSERT_EQ(fx.getMidiReceivers().size(), 2u);
    EXPECT_TRUE(fx.getMidiReceivers()[0]->acceptsControllers());
    EXPECT_FALSE(fx.getMidiReceivers()[0]->acceptsNotes());
    EXPECT_TRUE(fx.getMidiReceivers()[1]->acceptsNotes());
    EXPECT_FALSE(fx.getMidiReceivers()[1]->acceptsControllers());

    // A module inside a nested effect registers with the top-level effect.
    auto* nested = h.create<CompoundModule>(kCompoundTypeId);
    ASSERT_NE(nested, nullptr);
    ADspModule* inner =
        nested->adoptModule(DspModuleFactory::instance().create(nested, moduletype::kMidiNote, 44100));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(fx.getMidiReceivers().size(), 3u);
    EXPECT_TRUE(nested->getMidiReceivers().empty());
    // Note 60 goes to the first note module; it is busy for 62, so the inner module, next in the
    // list, takes it.
    fx.handleMidi(0x90, 60, 100);
    fx.handleMidi(0x90, 62, 100);
    EXPECT_GT(dynamic_cast<MidiNote*>(inner)->getGate(), 0.0f);

    // Deleting the nested effect removes its inner module from the list; deleting the controller
    // module leaves only the note module.
    fx.deleteModule(nested);
    fx.deleteModule(cc);
    ASSERT_EQ(fx.getMidiReceivers().size(), 1u);
    EXPECT_EQ(dynamic_cast<MidiReceiver*>(note), fx.getMidiReceivers()[0]);
    fx.handleMidi(0xB0, 1, 1); // nothing left that takes it, nothing dangling
}

} // namespace
