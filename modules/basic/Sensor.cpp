// The running-RMS level detector.
#include "modules/basic/Sensor.h"

#include <algorithm>

Sensor::Sensor()
{
    clear();
}

void Sensor::setWindowLength(int32_t samples)
{
    if (samples == mWindow)
        return;
    if (samples < 1)
        samples = 1;
    if (samples > kMaxWindow)
        samples = kMaxWindow;
    mWindow = samples;
    clear();
    mInverse = 1.0f / static_cast<float>(mWindow);
}

void Sensor::clear()
{
    mSum = 0.0;
    mPosition = 0;
    mRing.fill(0.0f);
}

bool Sensor::processMeansOneSample(const float* x, float* means, int count)
{
    // With a one-sample window the sum drops the previous square as it takes
    // the new one, and stays that new square exactly whenever adding the two
    // is exact (squares of neighbouring samples rarely differ by more than
    // 2^29). Checked for the whole block first; otherwise the general loop.
    float squares[kBlockLimit + 1];
    if (count > kBlockLimit || mSum != static_cast<double>(mRing[0]))
        return false;
    squares[0] = mRing[0];
    for (int i = 0; i < count; ++i)
    {
        const float s = x[i] + kGuard;
        squares[i + 1] = s * s;
    }
    bool exact = true;
    for (int i = 1; i <= count; ++i)
    {
        const auto previous = static_cast<double>(squares[i - 1]);
        const auto q = static_cast<double>(squares[i]);
        exact = exact & ((q + previous) - previous == q);
    }
    if (!exact)
        return false;
    for (int i = 0; i < count; ++i)
        means[i] = kGuard + mInverse * squares[i + 1];
    mRing[0] = squares[count];
    mSum = static_cast<double>(squares[count]);
    mPosition = 0;
    return true;
}

void Sensor::processMeans(const float* x, float* means, int count)
{
    if (count <= 0)
        return;
    if (mWindow == 1 && processMeansOneSample(x, means, count))
        return;

    // The state in locals, and the ring taken in stretches up to its end, so
    // the loop carries nothing but the running sum from sample to sample.
    double sum = mSum;
    int32_t pos = mPosition;
    const int32_t window = mWindow;
    const float inverse = mInverse;
    float* ring = mRing.data();
    int i = 0;
    while (i < count)
    {
        if (pos >= window)
            pos = 0;
        const int run = std::min(count - i, static_cast<int>(window - pos));
        for (int j = 0; j < run; ++j)
        {
            const float s = x[i + j] + kGuard;
            const float q = s * s;
            const float old = ring[pos + j];
            ring[pos + j] = q;
            double t = static_cast<double>(q) + sum;
            t = t - static_cast<double>(old);
            sum = t < 0.0 ? 0.0 : t;
            means[i + j] = kGuard + inverse * static_cast<float>(sum);
        }
        i += run;
        pos += run;
        if (pos >= window)
            pos = 0;
    }
    mSum = sum;
    mPosition = pos;
}
