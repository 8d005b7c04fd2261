// The parameter clock: smoothing first, then module updates, in order.
#include "TestModules.h"

#include <gtest/gtest.h>

#include <functional>

using namespace enginetest;

namespace
{

TEST(ParamClock, SmoothsFirstThenUpdatesModulesInRegistrationOrder)
{
    auto fx = makeEffect();
    std::vector<std::string> log;
    auto* a = add<PassM>(*fx, 0, "A");
    auto* b = add<PassM>(*fx, 0, "B");
    a->tickLog = &log;
    b->tickLog = &log;
    a->mGain->setSmoothing(true);
    fx->setRunning(true);
    a->mGain->setValue(3.0f); // glides from 1 to 3 at rate 1: one block
    fx->getParamClock()->tick(32);
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B"}));
    // The update in the same tick already sees the smoothed value.
    EXPECT_FLOAT_EQ(a->mGainNow, a->mGain->getRamp()[0]);
    EXPECT_FLOAT_EQ(a->mGain->getRamp()[31], 3.0f);
    EXPECT_EQ(a->ticks.back(), 32);
}

// An effect whose only smoothed parameter is the last (and only) one the
// clock knows: a knob turned on it must still glide.
TEST(ParamClock, TheOnlySmoothedParameterGlidesThroughTheClock)
{
    auto fx = makeEffect();
    auto* a = add<PassM>(*fx, 0, "A");
    a->mGain->setSmoothing(true);
    ASSERT_FALSE(fx->getParamClock()->getSmoothables().empty());
    EXPECT_EQ(fx->getParamClock()->getSmoothables().back(), a->mGain);
    fx->setRunning(true);
    a->mGain->setValue(3.0f);
    fx->getParamClock()->tick(32);
    EXPECT_GT(a->mGain->getRamp()[0], 1.0f);
    EXPECT_FLOAT_EQ(a->mGain->getRamp()[31], 3.0f);
    EXPECT_FLOAT_EQ(a->mGainNow, a->mGain->getRamp()[0]);
}

// The clock skips the parameters while none has smoothing on: switching
// smoothing off and on again, and deleting a module whose parameter had it
// on, must leave every parameter that has it on gliding.
TEST(ParamClock, GlidesFollowSmoothingSwitchedOffOnAndDeleted)
{
    auto fx = makeEffect();
    auto* a = add<PassM>(*fx, 0, "A");
    auto* b = add<PassM>(*fx, 0, "B");
    fx->setRunning(true);
    const auto glides = [&](PassM* m, float to)
    {
        m->mGain->setValue(to);
        fx->getParamClock()->tick(32);
        return m->mGain->getRamp()[0] != to && m->mGain->getRamp()[31] == to;
    };
    a->mGain->setSmoothing(true);
    a->mGain->setSmoothing(true); // twice on counts once
    b->mGain->setSmoothing(true);
    EXPECT_TRUE(glides(a, 3.0f));
    a->mGain->setSmoothing(false);
    EXPECT_TRUE(glides(b, 3.0f)); // still one on
    fx->deleteModule(b);          // deleted with smoothing on
    a->mGain->setSmoothing(true);
    EXPECT_TRUE(glides(a, 1.0f));
    a->mGain->setSmoothing(false);
    a->mGain->setSmoothing(false); // twice off counts once
    a->mGain->setSmoothing(true);
    EXPECT_TRUE(glides(a, 3.0f));
}

TEST(ParamClock, DoubleRegistrationAndRemoval)
{
    auto fx = makeEffect();
    auto* a = add<PassM>(*fx);
    ParamClock* clock = fx->getParamClock();
    const size_t base = clock->getObservers().size();
    clock->addObserver(a);
    a->ticks.clear();
    clock->tick(32);
    EXPECT_EQ(a->ticks.size(), 2u);
    clock->removeObserver(a);
    a->ticks.clear();
    clock->tick(32);
    EXPECT_EQ(a->ticks.size(), 1u);
    auto other = makeEffect();
    auto* stranger = add<PassM>(*other);
    clock->removeObserver(stranger); // not registered here: nothing changes
    EXPECT_EQ(clock->getObservers().size(), base);
}

TEST(ParamClock, NestedModulesUseTheRootClockAndLeaveItWhenDeleted)
{
    auto fx = makeEffect();
    auto* nested = addNested(*fx, "Inner");
    auto* inner = add<PassM>(*nested);
    EXPECT_EQ(inner->getParamClock(), fx->getParamClock());
    EXPECT_EQ(inner->getRoot(), fx.get());
    const size_t observers = fx->getParamClock()->getObservers().size();
    const size_t smoothables = fx->getParamClock()->getSmoothables().size();
    fx->deleteModule(nested);
    EXPECT_EQ(fx->getParamClock()->getObservers().size(), observers - 1);
    EXPECT_EQ(fx->getParamClock()->getSmoothables().size(), smoothables - 1);
}

// A module updated on change, marked so before joining the clock or after:
// passed over by the clock until something its update reads has changed,
// then updated once, by the next tick.
void checkUpdatesOnChange(bool markedFirst)
{
    auto fx = makeEffect();
    auto* a = add<PassM>(*fx, 0, "A", markedFirst);
    auto* source = add<PassM>(*fx, 0, "Source");
    if (!markedFirst)
        a->tickOnParamChange();
    ParamClock* clock = fx->getParamClock();
    fx->setRunning(true);
    const auto ticksAfter = [&](const std::function<void()>& change)
    {
        a->ticks.clear();
        change();
        for (int i = 0; i < 3; ++i)
            clock->tick(32);
        return a->ticks.size();
    };
    // The first tick after joining updates the module.
    EXPECT_EQ(ticksAfter([] {}), 1u);
    EXPECT_EQ(ticksAfter([] {}), 0u);
    struct Case
    {
        const char* what;
        std::function<void()> change;
        size_t ticks;
        float gainAfter;
    };
    const float block[32] = {2.5f};
    const Case cases[] = {
        {"a new value", [&] { a->mGain->setValue(2.0f); }, 1, 2.0f},
        {"the same value again", [&] { a->mGain->setValue(2.0f); }, 0, 2.0f},
        {"a value stored from a host", [&] { a->mGain->storeValue(3.0f); }, 1, 3.0f},
        {"a modulation source", [&] { source->mOut->connect(a->mGain); }, 1, 3.0f},
        {"a modulated block", [&] { source->mOut->push(block, 32, 0); }, 1, 2.5f},
        {"a narrower range", [&] { a->mGain->setMax(2.0f); }, 1, 2.0f},
        {"the source gone", [&] { a->mGain->disconnect(); }, 1, 2.0f},
        {"a reset", [&] { fx->reset(); }, 1, 2.0f},
        {"a new rate", [&] { a->setSampleRate(48000); }, 1, 2.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ticksAfter(c.change), c.ticks) << c.what;
        EXPECT_FLOAT_EQ(a->mGainNow, c.gainAfter) << c.what;
    }
    // A glide updates the module on every step, and once more as it lands.
    a->mGain->setSmoothing(true);
    a->mGain->setSmoothingRate(0.5f);
    EXPECT_EQ(ticksAfter([&] { a->mGain->setValue(0.0f); }), 3u);
    EXPECT_FLOAT_EQ(a->mGainNow, a->mGain->getRamp()[0]);
    // The module updated every block is untouched.
    source->ticks.clear();
    clock->tick(32);
    EXPECT_EQ(source->ticks.size(), 1u);
}

TEST(ParamClock, AModuleUpdatedOnChangeIsUpdatedOnceAfterEachChange)
{
    for (const bool markedFirst : {false, true})
    {
        SCOPED_TRACE(markedFirst ? "marked before joining" : "marked after joining");
        checkUpdatesOnChange(markedFirst);
    }
}

} // namespace
