// MIDI dispatch and MIDI learn.
#include "TestModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace enginetest;

namespace
{

// A MIDI module stand-in: registers with the root like the real ones and
// answers from a script.
class FakeReceiver : public ADspModule, public MidiReceiver
{
  public:
    // Registers itself with the root effect on construction, so a receiver built inside a nested
    // effect still lands in the root's list. mNotes picks the one kind it accepts, and receiveMidi
    // answers mTake on an ordinary pass and mTakeSteal on a stealing pass.
    FakeReceiver(CompoundModule* owner, bool notes, bool takeWithoutSteal, bool takeWithSteal)
        : ADspModule(1010, "Midi", kRate, owner, false, true), mNotes(notes), mTake(takeWithoutSteal),
          mTakeSteal(takeWithSteal)
    {
        getRoot()->addMidiReceiver(this);
    }
    // Unregistering in the destructor is what empties the root's list when the owning module, or a
    // nested effect holding it, is deleted.
    ~FakeReceiver() override { getRoot()->removeMidiReceiver(this); }
    void reset() override {}
    bool acceptsNotes() override { return mNotes; }
    // Accepts controllers exactly when it refuses notes, so each fake receiver serves one kind of
    // message only.
    bool acceptsControllers() override { return !mNotes; }
    bool receiveMidi(int status, int, int, bool steal) override
    {
        // Each call is recorded before the scripted answer, so refused calls and second, stealing
        // calls show up in the expectations too.
        calls.push_back({status, steal});
        return steal ? mTakeSteal : mTake;
    }
    // The defaulted equality lets a whole vector of recorded calls be compared with EXPECT_EQ
    // against a case's expected list.
    struct Call
    {
        int status;
        bool steal;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;

  private:
    bool mNotes, mTake, mTakeSteal;
};

// Processes one block of an identity effect on another thread while the
// receiver handles a message, as the audio callback does while the GUI
// thread dispatches MIDI.
class ProcessingReceiver : public ADspModule, public MidiReceiver
{
  public:
    explicit ProcessingReceiver(CompoundModule* owner) : ADspModule(1011, "Midi", kRate, owner, false, true)
    {
        getRoot()->addMidiReceiver(this);
    }
    ~ProcessingReceiver() override { getRoot()->removeMidiReceiver(this); }
    void reset() override { ++resets; }
    bool acceptsNotes() override { return true; }
    bool acceptsControllers() override { return true; }
    // The block runs on its own thread and is joined before returning, so dispatch of the message
    // cannot finish until the block has been processed.
    bool receiveMidi(int, int, int, bool) override
    {
        std::thread audio(
            [this]
            {
                float in[64], out[64];
                for (int i = 0; i < 64; ++i)
                    in[i] = static_cast<float>(i + 1);
                // The same buffer serves as left and right input and as both outputs, so only the
                // values 1 to 64 and the one output buffer matter.
                getRoot()->process(in, in, out, out, 64, false);
                // Processed audio comes 32 samples late; passed-through audio does not.
                passedThrough = out[0] == in[0] && out[63] == in[63];
            });
        audio.join();
        return true;
    }
    // Counts resets so the test can show that dispatching MIDI resets nothing.
    int resets = 0;
    // Starts true so the test fails if receiveMidi is never called, since only a processed block
    // sets it false.
    bool passedThrough = true;
};

struct Learned : Observer
{
    int completed = 0;
    // The comparison adds one for EventMidiLearnCompleted and zero for any other event.
    void update(Observable*, int e) override { completed += e == EventMidiLearnCompleted; }
};

// Receivers are asked in the order they were added. The first pass stops at the first one that
// takes the note, and only if nobody takes it does a second pass ask again with steal set,
// stopping likewise at a taker.
TEST(MidiDispatch, NotesGoToTheFirstTakerThenASecondPassSteals)
{
    using Call = FakeReceiver::Call;
    struct Case
    {
        const char* what;
        bool firstTakes, secondTakes, firstSteals;
        std::vector<Call> first, second;
    };
    const Case cases[] = {
        {"second takes in the first pass", false, true, true, {{0x90, false}}, {{0x90, false}}},
        {"first takes", true, true, true, {{0x90, false}}, {}},
        {"both refuse: first asked again with steal",
         false,
         false,
         true,
         {{0x90, false}, {0x90, true}},
         {{0x90, false}}},
        {"nobody takes at all",
         false,
         false,
         false,
         {{0x90, false}, {0x90, true}},
         {{0x90, false}, {0x90, true}}},
    };
    // A fresh effect per case keeps call records apart, and adding a before b makes a the one
    // asked first.
    for (const Case& c : cases)
    {
        auto fx = makeEffect();
        auto* a = add<FakeReceiver>(*fx, true, c.firstTakes, c.firstSteals);
        auto* b = add<FakeReceiver>(*fx, true, c.secondTakes, false);
        fx->handleMidi(0x90, 60, 100);
        EXPECT_EQ(a->calls, c.first) << c.what;
        EXPECT_EQ(b->calls, c.second) << c.what;
    }
}

// A controller reaches every controller receiver even after one takes it. Pitch bend goes only to
// the note receivers, and program change and channel pressure reach no receiver.
TEST(MidiDispatch, ControllersAndPitchBendReachEveryReceiverOfTheirKind)
{
    auto fx = makeEffect();
    auto* c1 = add<FakeReceiver>(*fx, false, true, true);
    auto* c2 = add<FakeReceiver>(*fx, false, true, true);
    auto* n1 = add<FakeReceiver>(*fx, true, true, true);
    auto* n2 = add<FakeReceiver>(*fx, true, true, true);
    fx->handleMidi(0xB3, 7, 64); // taken by c1, still reaches c2
    fx->handleMidi(0xE0, 0, 64);
    fx->handleMidi(0xC0, 5, 0);  // program change: nobody
    fx->handleMidi(0xD0, 50, 0); // channel pressure: nobody
    EXPECT_EQ(c1->calls.size(), 1u);
    EXPECT_EQ(c2->calls.size(), 1u);
    EXPECT_EQ(n1->calls.size(), 1u);
    EXPECT_EQ(n2->calls.size(), 1u);
    EXPECT_EQ(n1->calls[0].status, 0xE0);
}

// The receiver registers with the outer effect, not the nested one it lives in, and a message
// handed to the nested effect still reaches it.
TEST(MidiDispatch, ReceiversInNestedEffectsRegisterWithTheRoot)
{
    auto fx = makeEffect();
    auto* nested = addNested(*fx, "Inner");
    auto* r = add<FakeReceiver>(*nested, true, true, true);
    EXPECT_EQ(fx->getMidiReceivers().size(), 1u);
    nested->handleMidi(0x80, 60, 0); // a nested entry hands on to the root
    EXPECT_EQ(r->calls.size(), 1u);
    fx->deleteModule(nested);
    EXPECT_TRUE(fx->getMidiReceivers().empty());
}

// The mono input is wired straight to the mono output, so audio that is merely passed through
// comes out unchanged. Each dispatch must let a block be processed without any extra reset.
TEST(MidiDispatch, AudioKeepsRunningWhileMidiIsDispatched)
{
    auto fx = makeEffect();
    OutputPinM* inOut = monoIn(*fx)->getOutputPin();
    inOut->connect(monoOut(*fx)->getInputPin());
    auto* receiver = adopt<ProcessingReceiver>(*fx, fx.get());
    fx->setRunning(true);
    float in[32] = {}, out[32];
    fx->process(in, in, out, out, 32, false); // primed and reset once
    const int resetsBefore = receiver->resets;
    for (int status : {0x90, 0xB0, 0xE0})
    {
        fx->handleMidi(status, 60, 100);
        EXPECT_FALSE(receiver->passedThrough) << std::hex << status;
    }
    fx->process(in, in, out, out, 32, false);
    EXPECT_EQ(receiver->resets, resetsBefore);
}

// Arming learn and sending a control change binds controller 7 and applies the value at once: 127
// gives the range's top, 100. Later changes move the value but fire no second completion event.
TEST(MidiLearn, NextControlChangeAssignsAndSetsTheValue)
{
    Learned learned; // outlives the effect it watches
    auto fx = makeEffect();
    auto* m = add<PassM>(*fx);
    ADspParam* p = m->makeParam<ADspParam>("Depth", 0.0f, 100.0f, 0.0f);
    fx->attach(&learned);
    fx->startMidiLearn(p);
    fx->handleMidi(0xB0, 7, 127);
    EXPECT_EQ(p->getMidiController(), 7);
    EXPECT_EQ(learned.completed, 1);
    EXPECT_FLOAT_EQ(p->getValue(0), 100.0f);
    EXPECT_FALSE(fx->isMidiLearnArmed());
    fx->handleMidi(0xB0, 8, 0); // another number: not this parameter
    EXPECT_FLOAT_EQ(p->getValue(0), 100.0f);
    fx->handleMidi(0xB5, 7 + 128, 0); // number taken as data1 & 0x7F, any channel
    EXPECT_FLOAT_EQ(p->getValue(0), 0.0f);
    EXPECT_EQ(learned.completed, 1);
}

// Both gains bind controller 7 and are listed in the order they were learned, b before a.
// Forgetting the controller removes b from the list and sets its controller back to -1.
TEST(MidiLearn, TwoParametersFollowOneControllerInLearningOrder)
{
    auto fx = makeEffect();
    auto* a = add<PassM>(*fx);
    auto* b = add<PassM>(*fx);
    fx->startMidiLearn(b->mGain);
    fx->handleMidi(0xB0, 7, 0);
    fx->startMidiLearn(a->mGain);
    fx->handleMidi(0xB0, 7, 0);
    EXPECT_EQ(fx->getLearnedParams(), (std::vector<ADspParam*>{b->mGain, a->mGain}));
    fx->handleMidi(0xB0, 7, 127);
    EXPECT_FLOAT_EQ(a->mGain->getValue(0), 4.0f);
    EXPECT_FLOAT_EQ(b->mGain->getValue(0), 4.0f);
    b->mGain->forgetMidiController();
    EXPECT_EQ(fx->getLearnedParams(), (std::vector<ADspParam*>{a->mGain}));
    EXPECT_EQ(b->mGain->getMidiController(), -1);
}

// Taper maps v/127 as follows: linear unchanged, logarithmic cubed, inverse logarithmic cube root.
// For 64: 64/127 is about 0.504, cubed about 0.128, the figure checked below.
TEST(MidiLearn, TapersMapTheControllerValue)
{
    struct Case
    {
        int taper;
        int value;
        float expected;
    };
    const Case cases[] = {
        {TaperLinear, 64, 64.0f / 127.0f},
        {TaperLogarithmic, 64, (64.0f / 127.0f) * (64.0f / 127.0f) * (64.0f / 127.0f)},
        {TaperInverseLogarithmic, 64, std::cbrt(64.0f / 127.0f)},
        {TaperInverseLogarithmic, 0, 0.0f},
        {TaperLogarithmic, 127, 1.0f},
    };
    for (const Case& c : cases)
    {
        auto fx = makeEffect();
        auto* m = add<PassM>(*fx);
        // With a range of 0 to 1 the value equals the tapered fraction itself.
        ADspParam* p = m->makeParam<ADspParam>("P", 0.0f, 1.0f, 0.5f);
        p->setTaper(c.taper);
        p->setMidiController(20);
        // midiControlChange returns true here because 20 is the bound controller.
        EXPECT_TRUE(p->midiControlChange(20, c.value));
        EXPECT_NEAR(p->getValue(0), c.expected, 1e-5f) << "taper " << c.taper << " value " << c.value;
    }
    // The logarithmic example: about 0.128.
    auto fx = makeEffect();
    ADspParam* p = add<PassM>(*fx)->makeParam<ADspParam>("P", 0.0f, 1.0f, 0.0f);
    p->setTaper(TaperLogarithmic);
    p->setMidiController(1);
    fx->handleMidi(0xB0, 1, 64);
    EXPECT_NEAR(p->getValue(0), 0.128f, 0.001f);
}

// A controller runs over the range from its first end to its second, also
// when the range runs downward: 0 gives the minimum, 127 the maximum.
TEST(MidiLearn, ControllerValuesSpanRangesRunningEitherWay)
{
    // The value is min + (max - min) * v / 127. For 10 down to 0 at 64: 10 - 10 * 64 / 127, about
    // 4.96.
    struct Case
    {
        float min, max;
        int value;
        float expected;
    };
    const Case cases[] = {
        {0.0f, 10.0f, 0, 0.0f},
        {0.0f, 10.0f, 127, 10.0f},
        {0.0f, 10.0f, 64, 640.0f / 127.0f},
        {10.0f, 0.0f, 0, 10.0f},
        {10.0f, 0.0f, 127, 0.0f},
        {10.0f, 0.0f, 64, 10.0f - 640.0f / 127.0f},
        {0.0f, -60.0f, 127, -60.0f},
        {0.0f, -60.0f, 32, -60.0f * 32.0f / 127.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " controller value " << c.value);
        auto fx = makeEffect();
        // Made with a range of -100 to 100, then narrowed or reversed by setMin and setMax. The
        // starting value 5 lies outside some cases' ranges, so only the control change sets the
        // checked value.
        ADspParam* p = add<PassM>(*fx)->makeParam<ADspParam>("P", -100.0f, 100.0f, 5.0f);
        p->setMin(c.min);
        p->setMax(c.max);
        p->setMidiController(20);
        fx->handleMidi(0xB0, 20, c.value);
        EXPECT_NEAR(p->getValue(0), c.expected, 1e-4f);
    }
}

// A learned parameter that is deleted leaves the learned list, and a learn
// armed on a deleted parameter is cancelled: the next control change
// touches no freed memory (AddressSanitizer would report it).
TEST(MidiLearn, DeletedLearnedParameterIsForgotten)
{
    // Setting survivor's controller directly adds it to the learned list alongside the learned
    // one. Deleting both other owners must leave only survivor, cancel the armed learn, and let
    // controller 7 still drive survivor to 4.0.
    auto fx = makeEffect();
    auto* learnedOwner = add<PassM>(*fx);
    auto* armedOwner = add<PassM>(*fx);
    auto* survivor = add<PassM>(*fx);
    fx->startMidiLearn(learnedOwner->mGain);
    fx->handleMidi(0xB0, 7, 10);
    survivor->mGain->setMidiController(7);
    fx->startMidiLearn(armedOwner->mGain);
    ADspParam* deadArmed = armedOwner->mGain;
    fx->deleteModule(learnedOwner);
    fx->deleteModule(armedOwner);
    EXPECT_EQ(fx->getLearnedParams(), std::vector<ADspParam*>{survivor->mGain});
    EXPECT_FALSE(fx->isMidiLearnArmed());
    EXPECT_NE(fx->getMidiLearnParam(), deadArmed);
    fx->handleMidi(0xB0, 7, 127);
    EXPECT_FLOAT_EQ(survivor->mGain->getValue(0), 4.0f);
}

// After cancelling, the control change binds nothing and leaves the gain at its starting 1.0.
TEST(MidiLearn, CancelDisarms)
{
    auto fx = makeEffect();
    auto* m = add<PassM>(*fx);
    fx->startMidiLearn(m->mGain);
    fx->cancelMidiLearn();
    fx->handleMidi(0xB0, 7, 127);
    EXPECT_EQ(m->mGain->getMidiController(), -1);
    EXPECT_FLOAT_EQ(m->mGain->getValue(0), 1.0f);
}

} // namespace
