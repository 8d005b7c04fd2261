// The one random-number generator of every module that draws random numbers
// (dither noise, chaos, ...): the classic 15-bit linear congruential sequence,
// one state per thread, so that a thread's sequence never depends on what
// another thread draws and a fresh thread always starts from the same state.
#pragma once

#include <cstdint>

// Largest value sdxRandom() returns.
inline constexpr int kSdxRandomMax = 0x7FFF;

// The next number of the calling thread's sequence, 0 to kSdxRandomMax:
// state = state * 214013 + 2531011 (mod 2^32), result (state >> 16) & 0x7FFF.
// A thread's state is 1 before it first draws. Real-time safe (no lock, no allocation).
int sdxRandom();

// Sets the calling thread's state (tests, and reproducible renders). Other threads are untouched.
void sdxSeedRandom(std::uint32_t seed);
