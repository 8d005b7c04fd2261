// The per-thread 15-bit random sequence shared by all modules.
#include "modules/dsp/Random.h"

namespace
{
// Multiplier, increment and first state of the sequence.
constexpr std::uint32_t kRandomMultiplier = 214013u;
constexpr std::uint32_t kRandomIncrement = 2531011u;
constexpr std::uint32_t kRandomFirstState = 1u;

thread_local std::uint32_t tRandomState = kRandomFirstState;
} // namespace

int sdxRandom()
{
    // Unsigned arithmetic wraps modulo 2^32 by definition.
    tRandomState = tRandomState * kRandomMultiplier + kRandomIncrement;
    return static_cast<int>((tRandomState >> 16) & static_cast<std::uint32_t>(kSdxRandomMax));
}

void sdxSeedRandom(std::uint32_t seed)
{
    tRandomState = seed;
}
