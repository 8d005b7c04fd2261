// The global sample clock.
#include "services/GlobalClock.h"

#include <gtest/gtest.h>

namespace
{

TEST(GlobalClock, CountsWrapsAndResets)
{
    GlobalClock& clock = GlobalClock::instance();
    EXPECT_EQ(&clock, &GlobalClock::instance());
    clock.reset();
    EXPECT_EQ(clock.getSamplePos(), 0u);

    struct Step
    {
        uint32_t start;
        uint32_t advance;
        uint32_t expected;
    };
    const Step steps[] = {
        {0, 32, 32},
        {0xFFFFFFFFu - 15, 32, 16}, // 2^32 - 16 + 32 wraps to 16
        {0x7FFFFFF0u, 0x20, 0x80000010u},
        {123, 0, 123},
    };
    for (const auto& s : steps)
    {
        clock.reset();
        clock.advance(s.start);
        clock.advance(s.advance);
        EXPECT_EQ(clock.getSamplePos(), s.expected);
    }
}

TEST(GlobalClock, CountsAtOrAboveTwoToThe31AreNotNegative)
{
    GlobalClock& clock = GlobalClock::instance();
    clock.reset();
    clock.advance(0x80000000u);
    double asDouble = clock.getSamplePos();
    EXPECT_EQ(asDouble, 2147483648.0);
    clock.reset();
    EXPECT_EQ(clock.getSamplePos(), 0u);
}

} // namespace
