// The hand-over of a finished screen or block from the audio thread to a
// display window, shared by the oscilloscope tap and the FFT collector.
//
// The window sets the busy flag around its copy; the audio side publishes
// only while the flag is clear and drops what completes while it is set.
// Neither side waits. Each channel keeps two display buffers: the audio side
// writes the one the window is not reading and then makes it current, so a
// copy never reads a buffer that is being written (correct on machines with
// several cores, not merely tolerated).
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>

class TapDisplay
{
  public:
    explicit TapDisplay(int capacity)
        : mCapacity(capacity), mBuffers{std::make_unique<float[]>(static_cast<size_t>(capacity)),
                                        std::make_unique<float[]>(static_cast<size_t>(capacity))}
    {
        std::fill_n(mBuffers[0].get(), capacity, 0.0f);
        std::fill_n(mBuffers[1].get(), capacity, 0.0f);
    }

    int capacity() const { return mCapacity; }

    // Audio side: copies n samples in as the new current content, unless the
    // window is busy (then nothing happens and false comes back).
    bool publish(const float* samples, int n, const std::atomic<bool>& busy)
    {
        if (busy.load(std::memory_order_seq_cst))
            return false;
        const int back = 1 - mCurrent.load(std::memory_order_relaxed);
        std::copy_n(samples, std::clamp(n, 0, mCapacity), mBuffers[back].get());
        mCurrent.store(back, std::memory_order_seq_cst);
        return true;
    }

    // Window side, between setting and clearing busy: n samples of the
    // current content (n is kept within the capacity).
    void copyOut(float* out, int n) const
    {
        const int front = mCurrent.load(std::memory_order_seq_cst);
        std::copy_n(mBuffers[front].get(), std::clamp(n, 0, mCapacity), out);
    }

  private:
    int mCapacity;
    std::unique_ptr<float[]> mBuffers[2];
    std::atomic<int> mCurrent{0};
};
