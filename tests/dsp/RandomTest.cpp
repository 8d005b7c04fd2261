// The shared 15-bit random sequence: its values, and one sequence per thread.
#include "modules/dsp/Random.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// The first numbers of the classic sequence from state 1 (the values every
// program using this generator has always drawn first).
const std::vector<int> kFirstValues = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};

std::vector<int> draw(std::size_t n)
{
    std::vector<int> v(n);
    for (int& x : v)
        x = sdxRandom();
    return v;
}
} // namespace

TEST(SdxRandom, FreshThreadStartsTheClassicSequence)
{
    std::vector<int> got;
    std::thread t([&] { got = draw(kFirstValues.size()); });
    t.join();
    EXPECT_EQ(got, kFirstValues);
}

TEST(SdxRandom, EachThreadHasItsOwnSequence)
{
    // Draws on this thread and on a second one do not disturb a third one.
    sdxSeedRandom(12345u);
    draw(100);
    std::vector<int> a, b;
    std::thread ta(
        [&]
        {
            draw(7);
            a = draw(3);
        });
    ta.join();
    std::thread tb([&] { b = draw(kFirstValues.size()); });
    tb.join();
    EXPECT_EQ(a, std::vector<int>(kFirstValues.begin() + 7, kFirstValues.end()));
    EXPECT_EQ(b, kFirstValues);
}

TEST(SdxRandom, SeedSetsTheCallingThreadsState)
{
    struct Case
    {
        std::uint32_t seed;
        int first;
    };
    // first = ((seed * 214013 + 2531011) mod 2^32 >> 16) & 0x7FFF, worked by hand.
    const Case cases[] = {
        {1u, 41}, {0u, 38}, {0xFFFFFFFFu, 0x7FFF & ((0xFFFFFFFFu * 214013u + 2531011u) >> 16)}};
    for (const Case& c : cases)
    {
        sdxSeedRandom(c.seed);
        EXPECT_EQ(sdxRandom(), c.first) << c.seed;
    }
    sdxSeedRandom(1u);
    EXPECT_EQ(draw(kFirstValues.size()), kFirstValues);
}

TEST(SdxRandom, ValuesStayInFifteenBits)
{
    sdxSeedRandom(99u);
    int lo = kSdxRandomMax, hi = 0;
    for (int i = 0; i < 200000; ++i)
    {
        const int v = sdxRandom();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, kSdxRandomMax);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, kSdxRandomMax);
}
