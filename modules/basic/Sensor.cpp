// The running-RMS level detector.
#include "modules/basic/Sensor.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace
{
#if defined(__SSE2__)
// Two neighbouring floats into the low lanes.
__m128 twoFloats(const float* p)
{
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
#endif

// True when, for every i of 1..count, adding squares[i] to squares[i - 1]
// and taking the latter away again gives squares[i] exactly (in double).
bool sumsExact(const float* squares, int count)
{
    int i = 1;
#if defined(__SSE2__)
    // Two pairs side by side; a lane that is not exact clears its mask.
    __m128d exact = _mm_castsi128_pd(_mm_set1_epi32(-1));
    for (; i + 2 <= count + 1; i += 2)
    {
        const __m128d previous = _mm_cvtps_pd(twoFloats(squares + i - 1));
        const __m128d q = _mm_cvtps_pd(twoFloats(squares + i));
        exact = _mm_and_pd(exact, _mm_cmpeq_pd(_mm_sub_pd(_mm_add_pd(q, previous), previous), q));
    }
    if (_mm_movemask_pd(exact) != 3)
        return false;
#endif
    bool exactRest = true;
    for (; i <= count; ++i)
    {
        const auto previous = static_cast<double>(squares[i - 1]);
        const auto q = static_cast<double>(squares[i]);
        exactRest = exactRest & ((q + previous) - previous == q);
    }
    return exactRest;
}
} // namespace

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
    if (!sumsExact(squares, count))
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
