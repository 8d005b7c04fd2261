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
    // A stereo block is handed over as one (channels = 2): the window always
    // copies a left and a right side completed together. Two displays of a
    // channel each could be caught on either side of the flag (the left side
    // published, the window then setting busy, the right side dropped), and
    // the analyser would take the larger of two different blocks.
    explicit TapDisplay(int capacity, int channels = 1)
        : mCapacity(capacity), mChannels(std::clamp(channels, 1, 2)),
          mBuffers{std::make_unique<float[]>(static_cast<size_t>(capacity) * static_cast<size_t>(mChannels)),
                   std::make_unique<float[]>(static_cast<size_t>(capacity) * static_cast<size_t>(mChannels))}
    {
        const size_t length = static_cast<size_t>(capacity) * static_cast<size_t>(mChannels);
        std::fill_n(mBuffers[0].get(), length, 0.0f);
        std::fill_n(mBuffers[1].get(), length, 0.0f);
    }

    int capacity() const { return mCapacity; }

    // Audio side: copies n samples in as the new current content, unless the
    // window is busy (then nothing happens and false comes back).
    bool publish(const float* samples, int n, const std::atomic<bool>& busy)
    {
        return publish(samples, nullptr, n, busy);
    }
    // The same for both sides of a two-channel display; a null right side
    // leaves the right one as it was (a mono input).
    bool publish(const float* left, const float* right, int n, const std::atomic<bool>& busy)
    {
        if (busy.load(std::memory_order_seq_cst))
            return false;
        const int back = 1 - mCurrent.load(std::memory_order_relaxed);
        n = std::clamp(n, 0, mCapacity);
        std::copy_n(left, n, channel(back, 0));
        if (right && mChannels == 2)
            std::copy_n(right, n, channel(back, 1));
        mCurrent.store(back, std::memory_order_seq_cst);
        return true;
    }

    // Window side, between setting and clearing busy: n samples of the
    // current content (n is kept within the capacity).
    void copyOut(float* out, int n) const
    {
        const int front = mCurrent.load(std::memory_order_seq_cst);
        std::copy_n(channel(front, 0), std::clamp(n, 0, mCapacity), out);
    }
    // Both sides of the current content, read from the one buffer the
    // audio side made current last.
    void copyOut(float* left, float* right, int n) const
    {
        const int front = mCurrent.load(std::memory_order_seq_cst);
        n = std::clamp(n, 0, mCapacity);
        std::copy_n(channel(front, 0), n, left);
        std::copy_n(channel(front, mChannels - 1), n, right);
    }

  private:
    float* channel(int buffer, int side) const
    {
        return mBuffers[buffer].get() + static_cast<size_t>(side) * static_cast<size_t>(mCapacity);
    }

    int mCapacity;
    int mChannels;
    std::unique_ptr<float[]> mBuffers[2];
    std::atomic<int> mCurrent{0};
};
