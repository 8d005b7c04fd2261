// The parameter clock: smoothing first, then module updates, in order.
#include "TestModules.h"

#include <gtest/gtest.h>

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

} // namespace
