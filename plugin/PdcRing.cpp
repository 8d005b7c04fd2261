/*
 * Holds input back by keeping the write position ahead of the read position by the delay. pass
 * writes a slice before reading one, so output trails input by that lead; restart sets the lead.
 */
#include "plugin/PdcRing.h"

#include <algorithm>

void PdcRing::ensure(int latency)
{
    const int needed = std::max(kMinSize, latency + kSlice + 1);
    if (mSize >= needed)
        return;
    mLeft.assign(static_cast<size_t>(needed), 0.0f);
    mRight.assign(static_cast<size_t>(needed), 0.0f);
    mSize = needed;
    mReadPos = 0;
    mWritePos = 0;
}

void PdcRing::restart(int delay)
{
    std::fill(mLeft.begin(), mLeft.end(), 0.0f);
    std::fill(mRight.begin(), mRight.end(), 0.0f);
    // The cap keeps delay plus a slice below the size, so a write never reaches unread samples.
    mWritePos = mSize > 0 ? std::clamp(delay, 0, mSize - kSlice - 1) : 0;
    mReadPos = 0;
}

int PdcRing::delay() const
{
    if (mSize == 0)
        return 0;
    // Adding mSize keeps the result non-negative after the write index wraps: write 10, read
    // 44000, size 44100 gives 110.
    return (mWritePos - mReadPos + mSize) % mSize;
}

void PdcRing::pass(const float* inL, const float* inR, float* outL, float* outR, int n)
{
    int w = mWritePos;
    for (int i = 0; i < n; ++i)
    {
        mLeft[static_cast<size_t>(w)] = inL[i];
        mRight[static_cast<size_t>(w)] = inR[i];
        if (++w == mSize)
            w = 0;
    }
    mWritePos = w;
    int r = mReadPos;
    for (int i = 0; i < n; ++i)
    {
        outL[i] = mLeft[static_cast<size_t>(r)];
        outR[i] = mRight[static_cast<size_t>(r)];
        if (++r == mSize)
            r = 0;
    }
    mReadPos = r;
}
