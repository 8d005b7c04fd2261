// Step sequencer: steps against the global sample clock, triggers, reset
// and saturating step arithmetic.
#include "modules/advanced/StepSequencer.h"
#include "controls/ControlsTestSupport.h"
#include "services/GlobalClock.h"

#include <gtest/gtest.h>

using namespace controlstest;
using harness::constant;

namespace
{

// Moves the global clock to a count (the harness reset it to 0).
void clockTo(uint32_t count)
{
    GlobalClock::instance().reset();
    GlobalClock::instance().advance(count);
}

TEST(StepSeqTest, StepOfEachBlockFollowsTheGlobalClock)
{
    // 8 steps of 100 ms at 44100 Hz: 4410 samples per step, nothing on "Trig".
    struct Case
    {
        uint32_t clock;
        float value; // the defaults read 0, 1, 2, ...
    };
    const Case cases[] = {{0, 0.0f},         {4409, 0.0f},       {4410, 1.0f},  {39689, 0.0f},
                          {39690, 1.0f},     {44099, 1.0f},      {44100, 2.0f}, {4410 * 8, 0.0f},
                          {4410 * 15, 7.0f}, {4294967295u, 3.0f}}; // step 973915, the fourth of 8
    for (const auto& c : cases)
    {
        ControlsHarness h;
        auto* s = h.create<StepSeq>(136);
        ASSERT_NE(s, nullptr);
        auto* out = h.captureMono(s->getMonoOutput(0));
        clockTo(c.clock);
        h.runBlock();
        EXPECT_FLOAT_EQ(s->getStepLength(), 4410.0f);
        ASSERT_EQ(out->left.size(), 32u);
        EXPECT_EQ(out->left, constant(32, c.value)) << c.clock;
        EXPECT_EQ(out->latencies, std::vector<int>{0});
    }
}

TEST(StepSeqTest, SixteenStepsRunThroughTheirDefaultsAndWrap)
{
    ControlsHarness h(32000);
    auto* s = h.create<StepSeq>(137);
    param(s, "StepTime")->setValue(1.0f); // 32 samples: one step per block
    auto* out = h.captureMono(s->getMonoOutput(0));
    h.runBlocks(17);
    std::vector<float> perBlock;
    for (size_t i = 0; i < out->left.size(); i += 32)
        perBlock.push_back(out->left[i]);
    std::vector<float> expected;
    for (int i = 0; i < 16; ++i)
        expected.push_back(static_cast<float>(i));
    expected.push_back(0.0f);
    EXPECT_EQ(perBlock, expected);
}

TEST(StepSeqTest, StepParametersAndTheirCount)
{
    for (auto [typeId, steps] : {std::pair{136, 8}, std::pair{137, 16}, std::pair{138, 32}})
    {
        ControlsHarness h;
        auto* s = h.create<StepSeq>(typeId);
        ASSERT_EQ(s->getStepCount(), steps);
        ASSERT_EQ(s->getParams().size(), static_cast<size_t>(2 + steps));
        for (int k = 1; k <= steps; ++k)
        {
            ADspParam* p = s->getParams()[static_cast<size_t>(k + 1)];
            EXPECT_EQ(p->getName(), "Step " + std::to_string(k));
            EXPECT_EQ(p->getTargetValue(), static_cast<float>(k - 1));
            EXPECT_EQ(p->getMin(), -1000.0f);
            EXPECT_EQ(p->getMax(), 1000.0f);
        }
        // The knob range of "StepTime" stops at 10 s, but never below its 0.1 ms limit.
        EXPECT_FLOAT_EQ(param(s, "StepTime")->getMin(), 0.1f);
        EXPECT_EQ(param(s, "StepTime")->getMax(), 10000.0f);
    }
}

// A sequencer with a trigger source, 4410-sample steps, clock at 10000.
struct TriggerBench
{
    ControlsHarness h;
    StepSeq* seq;
    harness::Capture* out;
    harness::Feeder* trig;

    TriggerBench()
    {
        seq = h.create<StepSeq>(136);
        for (int k = 1; k <= 8; ++k)
            param(seq, "Step " + std::to_string(k))->setValue(static_cast<float>(10 * k)); // 10, 20, ...
        out = h.captureMono(seq->getMonoOutput(0));
        trig = h.feedMono(seq->getMonoInput(0));
        clockTo(10000);
    }
    float lastValue() const { return out->left.back(); }
};

TEST(StepSeqTest, TriggerRestartsFromTheFirstStepAtItsSample)
{
    TriggerBench b;
    // With a trigger wired but none yet, the absolute count rules: step 3.
    b.h.runBlock();
    EXPECT_EQ(b.lastValue(), 30.0f);
    // The trigger jumps to 1 at sample 5 of the block starting at 10032.
    std::vector<float> sig(32, 0.0f);
    std::fill(sig.begin() + 5, sig.end(), 1.0f);
    b.trig->setSignal(sig);
    b.h.runBlock();
    EXPECT_TRUE(b.seq->isHigh());
    EXPECT_EQ(b.seq->getTriggerPosition(), 10032.0 + 5.0);
    EXPECT_EQ(b.lastValue(), 30.0f); // this block was generated before the trigger
    b.trig->setSignal(constant(100000, 1.0f));
    b.h.runBlock(); // starts at 10064: the first step
    EXPECT_EQ(b.lastValue(), 10.0f);
    // One step length after the trigger sample the second step begins: the
    // first block starting at or after 10037 + 4410.
    while (GlobalClock::instance().getSamplePos() < 10037 + 4410)
    {
        b.h.runBlock();
        EXPECT_EQ(b.lastValue(), 10.0f);
    }
    b.h.runBlock();
    EXPECT_EQ(b.lastValue(), 20.0f);
}

TEST(StepSeqTest, HeldTriggerFiresOnceAndMustFallInALaterBlock)
{
    TriggerBench b;
    b.trig->setSignal(constant(64, 1.0f));
    b.h.runBlocks(2);
    const double first = b.seq->getTriggerPosition();
    EXPECT_EQ(first, 10000.0);
    // A block that falls to the level and rises again within itself only re-arms.
    std::vector<float> dip(32, 1.0f);
    dip[3] = 0.5f;
    b.trig->setSignal(dip);
    b.h.runBlock();
    EXPECT_FALSE(b.seq->isHigh());
    EXPECT_EQ(b.seq->getTriggerPosition(), first);
    // The next rise fires.
    b.trig->setSignal(constant(32, 1.0f));
    b.h.runBlock();
    EXPECT_TRUE(b.seq->isHigh());
    EXPECT_EQ(b.seq->getTriggerPosition(), 10096.0);
}

TEST(StepSeqTest, TriggerExactlyAtTheLevelNeverFires)
{
    TriggerBench b;
    b.trig->setSignal(constant(320, 0.5f));
    b.h.runBlocks(10);
    EXPECT_FALSE(b.seq->isHigh());
    EXPECT_EQ(b.seq->getTriggerPosition(), 0.0);
}

TEST(StepSeqTest, ProbeOnTrigAnswersItsOwnLatency)
{
    TriggerBench b;
    EXPECT_EQ(b.h.probe(b.trig, 17), 17);
    EXPECT_FALSE(b.seq->isHigh());
}

TEST(StepSeqTest, ResetForgetsTheTriggerAndAClockBehindItRunsAbsolute)
{
    TriggerBench b;
    b.trig->setSignal(constant(32, 1.0f));
    b.h.runBlock();
    ASSERT_EQ(b.seq->getTriggerPosition(), 10000.0);
    b.seq->reset();
    EXPECT_EQ(b.seq->getTriggerPosition(), 0.0);
    EXPECT_FALSE(b.seq->isHigh());
    EXPECT_EQ(b.seq->getStepLength(), 0.0f);
    // The next update restores the step length before the next generate.
    b.trig->setSignal({});
    clockTo(4410 * 5);
    b.h.runBlock();
    EXPECT_EQ(b.lastValue(), 60.0f);

    // A trigger position ahead of the clock (the clock was reset): absolute count.
    b.trig->setSignal(constant(32, 1.0f));
    b.h.runBlock();
    clockTo(4410);
    b.h.runBlock();
    EXPECT_EQ(b.lastValue(), 20.0f);
}

TEST(StepSeqTest, StepArithmeticSaturatesInsteadOfOverflowing)
{
    // 0.1 ms at 10 Hz is a thousandth of a sample per step: the step number
    // of a late clock count is far beyond 32 bits.
    ControlsHarness h(10);
    auto* s = h.create<StepSeq>(136);
    param(s, "StepTime")->setValue(0.1f);
    auto* out = h.captureMono(s->getMonoOutput(0));
    clockTo(4000000000u);
    h.runBlock();
    ASSERT_EQ(out->left.size(), 32u);
    EXPECT_EQ(out->left[0], 7.0f); // the largest step number, modulo 8
    // A step length of 0 (reset, no update yet) gives a step, not a fault.
    s->reset();
    EXPECT_GE(s->stepAt(12345), 0);
    EXPECT_LT(s->stepAt(12345), 8);
}

} // namespace
