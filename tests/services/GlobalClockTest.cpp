// The global sample clock.
#include "services/GlobalClock.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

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

// A host's process may end while its audio thread still runs an effect; the
// clock (and all the thread reaches) outlives the thread. The probe process
// runs its audio thread through the exit; the sanitizer build reports any use
// of an object the exit destroyed, which ends the probe with an error.
TEST(GlobalClock, OutlivesAnAudioThreadThatRunsThroughTheProcessExit)
{
    for (int run = 0; run < 3; ++run)
    {
        FILE* probe = popen(SDX_CLOCK_EXIT_PROBE_PATH " 2>&1", "r");
        ASSERT_NE(probe, nullptr);
        std::string output;
        std::array<char, 4096> chunk{};
        while (fgets(chunk.data(), static_cast<int>(chunk.size()), probe))
            output += chunk.data();
        const int status = pclose(probe);
        ASSERT_TRUE(WIFEXITED(status)) << output;
        EXPECT_EQ(WEXITSTATUS(status), 0) << output;
        EXPECT_EQ(output, "");
    }
}

} // namespace
