// The global sample clock: samples run by the engine since the audio last
// started. The audio thread advances it, the GUI thread resets it, the
// plug-in sets it from the host's song position. One per process (per loaded
// copy of the plug-in library).
#pragma once

#include <atomic>
#include <cstdint>

class GlobalClock
{
  public:
    virtual ~GlobalClock() = default;

    // The process-wide clock, created with count 0 on first use and never
    // destroyed (an audio thread may run through the process's exit).
    static GlobalClock& instance();

    // Adds samples to the count, wrapping modulo 2^32. Audio thread. A
    // locked add: a reset from another thread in between must not be lost.
    void advance(uint32_t samples) { mCount.fetch_add(samples, std::memory_order_relaxed); }
    // The count; convert it as unsigned (2^31 and above are not negative).
    uint32_t getSamplePos() const { return mCount.load(std::memory_order_relaxed); }
    // Back to 0 (playback starts, or the plug-in follows the host).
    void reset() { mCount.store(0, std::memory_order_relaxed); }

  private:
    GlobalClock() = default;
    std::atomic<uint32_t> mCount{0};
};
