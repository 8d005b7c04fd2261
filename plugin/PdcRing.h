// PdcRing: the stereo ring that static delay compensation passes the host's
// input through, holding it back by what the effect's own latency leaves of
// the fixed latency the plug-in reports.
//
// Threads: ensure and restart on the host's thread while the audio is kept
// out; pass on the audio thread (it never allocates).
#pragma once

#include <vector>

class PdcRing
{
  public:
    // The ring holds at least this many samples.
    static constexpr int kMinSize = 44100;
    // Host buffers pass through in slices of at most this many frames.
    static constexpr int kSlice = 4096;

    // Room for `latency` samples held back and a slice written before it is
    // read; only grows (a new ring starts empty, without delay).
    void ensure(int latency);
    // Cleared, with the input held back by `delay` samples from now on.
    void restart(int delay);
    // Writes n (at most kSlice) input frames and reads n held-back frames.
    void pass(const float* inL, const float* inR, float* outL, float* outR, int n);

    bool isActive() const { return mSize > 0; }
    int size() const { return mSize; }
    // The samples held back now.
    int delay() const;

  private:
    std::vector<float> mLeft, mRight;
    int mSize = 0;
    int mReadPos = 0;
    int mWritePos = 0;
};
