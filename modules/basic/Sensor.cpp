// The running-RMS level detector.
#include "modules/basic/Sensor.h"

#include <algorithm>
#include <cmath>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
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
// Adding two finite non-negative floats in double and taking the second away
// again is exact when their exponents differ by 28 or less (the sum then
// fits in double's 53 bits), or when either is zero. A sufficient test,
// cheaper than the sums themselves: a pair that fails it goes the general
// way, which gives the same result wherever the sums are exact.
constexpr float kExactSpan = 268435456.0f; // 2^28
constexpr float kLargestFloat = 3.40282347e38f;

bool sumIsExact(float q, float previous)
{
    const bool finite = q <= kLargestFloat && previous <= kLargestFloat;
    const bool near = q <= previous * kExactSpan && previous <= q * kExactSpan;
    return finite && (q == 0.0f || previous == 0.0f || near);
}
} // namespace

bool Sensor::processMeansOneSample(const float* x, float* means, int count)
{
    // With a one-sample window the sum drops the previous square as it takes
    // the new one, and stays that new square exactly whenever adding the two
    // is exact (squares of neighbouring samples rarely differ by more than
    // 2^28). The means are written as the squares are made; when one pair
    // of the block is not certainly exact, the general loop writes them
    // again from the unchanged state.
    if (count > kBlockLimit || mSum != static_cast<double>(mRing[0]))
        return false;
    const float inverse = mInverse;
    float previous = mRing[0];
    bool exact = true;
    int i = 0;
#if defined(__SSE2__)
    if (count >= 4)
    {
        const __m128 guard = _mm_set1_ps(kGuard);
        const __m128 span = _mm_set1_ps(kExactSpan);
        const __m128 largest = _mm_set1_ps(kLargestFloat);
        const __m128 zero = _mm_setzero_ps();
        const __m128 scale = _mm_set1_ps(inverse);
        __m128 last = _mm_set1_ps(previous);
        __m128 ok = _mm_cmpeq_ps(zero, zero);
        for (; i + 4 <= count; i += 4)
        {
            const __m128 s = _mm_add_ps(_mm_loadu_ps(x + i), guard);
            const __m128 q = _mm_mul_ps(s, s);
            // Each square's predecessor: the last one before, then q0..q2.
            const __m128 p = _mm_move_ss(_mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 1, 0, 3)), last);
            const __m128 finite = _mm_and_ps(_mm_cmple_ps(q, largest), _mm_cmple_ps(p, largest));
            const __m128 near =
                _mm_and_ps(_mm_cmple_ps(q, _mm_mul_ps(p, span)), _mm_cmple_ps(p, _mm_mul_ps(q, span)));
            const __m128 either = _mm_or_ps(_mm_cmpeq_ps(q, zero), _mm_cmpeq_ps(p, zero));
            ok = _mm_and_ps(ok, _mm_and_ps(finite, _mm_or_ps(either, near)));
            _mm_storeu_ps(means + i, _mm_add_ps(guard, _mm_mul_ps(scale, q)));
            last = _mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 3, 3, 3));
        }
        exact = _mm_movemask_ps(ok) == 0xf;
        previous = _mm_cvtss_f32(last);
    }
#endif
    for (; i < count; ++i)
    {
        const float s = x[i] + kGuard;
        const float q = s * s;
        exact = exact && sumIsExact(q, previous);
        means[i] = kGuard + inverse * q;
        previous = q;
    }
    if (!exact)
        return false;
    mRing[0] = previous;
    mSum = static_cast<double>(previous);
    mPosition = 0;
    return true;
}

namespace
{
// What a sample of the block counts as: itself, or (a meter's measure) its
// magnitude kept at most ceiling, a NaN or an infinity counting as silence.
struct AsGiven
{
    float operator()(float x) const { return x; }
    // No ceiling: the samples as they are.
    const float* ceilingOrNull() const { return nullptr; }
#if defined(__SSE2__)
    __m128 operator()(__m128 x) const
    {
        return x;
    }
#endif
};
struct AsMagnitude
{
    float ceiling;
    const float* ceilingOrNull() const { return &ceiling; }
    float operator()(float x) const
    {
        const float a = std::fabs(x);
        const float clipped = std::min(a, ceiling);
        return a <= kLargestFloat ? clipped : 0.0f;
    }
#if defined(__SSE2__)
    // The same in lanes: the minimum takes the ceiling for a NaN, which the
    // finite test then clears, as the scalar form's comparison does.
    __m128 operator()(__m128 x) const
    {
        const __m128 a = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
        const __m128 clipped = _mm_min_ps(a, _mm_set1_ps(ceiling));
        return _mm_and_ps(clipped, _mm_cmple_ps(a, _mm_set1_ps(kLargestFloat)));
    }
#endif
};

#if defined(__x86_64__) && defined(__GNUC__)
// The squares of a block (each sample lifted by guard): their smallest and
// largest (both counting first too), the last, and whether one is no
// number, in eight lanes on processors that have them. The lanes make the
// same comparisons as four do, so the answers are the same. ceiling null:
// the samples as given; else their magnitudes kept at most *ceiling, a NaN
// or an infinity counting as silence. Answers the samples taken (a whole
// number of eights).
__attribute__((target("avx"))) int squaresInEightLanes(const float* x, int count, const float* ceiling,
                                                       float guard, float first, float& lo, float& hi,
                                                       float& last, bool& unordered)
{
    const __m256 lift = _mm256_set1_ps(guard);
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 top = _mm256_set1_ps(ceiling ? *ceiling : 0.0f);
    const __m256 largest = _mm256_set1_ps(kLargestFloat);
    __m256 low = _mm256_set1_ps(first), high = low, nan = _mm256_setzero_ps(), v = low;
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        __m256 s = _mm256_loadu_ps(x + i);
        if (ceiling)
        {
            // As in four lanes: the minimum takes the ceiling for a NaN,
            // which the finite test then clears.
            const __m256 a = _mm256_andnot_ps(sign, s);
            s = _mm256_and_ps(_mm256_min_ps(a, top), _mm256_cmp_ps(a, largest, _CMP_LE_OS));
        }
        s = _mm256_add_ps(s, lift);
        v = _mm256_mul_ps(s, s);
        low = _mm256_min_ps(low, v);
        high = _mm256_max_ps(high, v);
        nan = _mm256_or_ps(nan, _mm256_cmp_ps(v, v, _CMP_UNORD_Q));
    }
    // Halves, pairs, then neighbours, in registers: which way round the
    // smallest is found does not change it.
    __m128 l = _mm_min_ps(_mm256_castps256_ps128(low), _mm256_extractf128_ps(low, 1));
    __m128 h = _mm_max_ps(_mm256_castps256_ps128(high), _mm256_extractf128_ps(high, 1));
    l = _mm_min_ps(l, _mm_movehl_ps(l, l));
    h = _mm_max_ps(h, _mm_movehl_ps(h, h));
    lo = _mm_cvtss_f32(_mm_min_ss(l, _mm_shuffle_ps(l, l, 1)));
    hi = _mm_cvtss_f32(_mm_max_ss(h, _mm_shuffle_ps(h, h, 1)));
    const __m128 upper = _mm256_extractf128_ps(v, 1);
    last = _mm_cvtss_f32(_mm_shuffle_ps(upper, upper, 3));
    unordered = _mm256_movemask_ps(nan) != 0;
    return i;
}

// Eight lanes where the processor has them: asked once, when the library
// is loaded.
const bool kEightLanes = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();
#endif
} // namespace

bool Sensor::extremesOneSample(const float* x, int count, bool largest, float& extreme, float& last)
{
    return extremesOneSampleOf(AsGiven{}, x, count, largest, extreme, last);
}

template <class Sample>
bool Sensor::extremesOneSampleOf(const Sample& sample, const float* x, int count, bool largest,
                                 float& extreme, float& last)
{
    // Every sum of the block is exact when all its squares and the one
    // before lie within 2^28 of one another (none zero, none NaN or
    // infinite): a test on the block's smallest and largest square. The
    // means are then the squares themselves, scaled and lifted, and scaling
    // and lifting keep their order, so the extreme mean is the extreme
    // square's mean. A block that fails the test goes the general way.
    if (count <= 0 || count > kBlockLimit || mSum != static_cast<double>(mRing[0]))
        return false;
    const float first = (sample(x[0]) + kGuard) * (sample(x[0]) + kGuard);
    float lo = first, hi = first, q = first;
    bool unordered = false;
    int i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (kEightLanes && count >= 8)
        i = squaresInEightLanes(x, count, sample.ceilingOrNull(), kGuard, first, lo, hi, q, unordered);
#endif
#if defined(__SSE2__)
    if (i == 0 && count >= 4)
    {
        const __m128 guard = _mm_set1_ps(kGuard);
        __m128 low = _mm_set1_ps(first), high = low, nan = _mm_setzero_ps(), v = low;
        for (; i + 4 <= count; i += 4)
        {
            const __m128 s = _mm_add_ps(sample(_mm_loadu_ps(x + i)), guard);
            v = _mm_mul_ps(s, s);
            low = _mm_min_ps(low, v);
            high = _mm_max_ps(high, v);
            nan = _mm_or_ps(nan, _mm_cmpunord_ps(v, v));
        }
        alignas(16) float l[4], h[4], last4[4];
        _mm_store_ps(l, low);
        _mm_store_ps(h, high);
        _mm_store_ps(last4, v);
        lo = std::min(std::min(l[0], l[1]), std::min(l[2], l[3]));
        hi = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
        q = last4[3];
        unordered = _mm_movemask_ps(nan) != 0;
    }
#endif
    for (; i < count; ++i)
    {
        const float s = sample(x[i]) + kGuard;
        q = s * s;
        unordered = unordered || q != q;
        lo = std::min(lo, q);
        hi = std::max(hi, q);
    }
    const float previous = mRing[0];
    const float testLo = std::min(lo, previous), testHi = std::max(hi, previous);
    if (unordered || first != first || !(testLo > 0.0f) || !(testHi <= kLargestFloat) ||
        !(testHi <= testLo * kExactSpan))
        return false;
    extreme = kGuard + mInverse * (largest ? hi : lo);
    last = kGuard + mInverse * q;
    mRing[0] = q;
    mSum = static_cast<double>(q);
    mPosition = 0;
    return true;
}

void Sensor::processExtremes(const float* x, int count, bool largest, float& extreme, float& last)
{
    if (count <= 0)
        return;
    if (mWindow == 1 && extremesOneSample(x, count, largest, extreme, last))
        return;
    float means[kBlockLimit];
    bool first = true;
    for (int done = 0; done < count;)
    {
        const int n = std::min(count - done, kBlockLimit);
        processMeans(x + done, means, n);
        for (int i = 0; i < n; ++i)
        {
            extreme =
                first ? means[i] : (largest ? std::max(extreme, means[i]) : std::min(extreme, means[i]));
            first = false;
        }
        last = means[n - 1];
        done += n;
    }
}

void Sensor::processSampleExtremes(const float* x, int count, float ceiling, bool largest, float& extreme,
                                   float& last)
{
    if (count <= 0)
        return;
    const AsMagnitude magnitude{ceiling};
    if (mWindow == 1 && extremesOneSampleOf(magnitude, x, count, largest, extreme, last))
        return;
    float magnitudes[kBlockLimit];
    bool first = true;
    for (int done = 0; done < count;)
    {
        const int n = std::min(count - done, kBlockLimit);
        for (int i = 0; i < n; ++i)
            magnitudes[i] = magnitude(x[done + i]);
        float e = 0.0f;
        processExtremes(magnitudes, n, largest, e, last);
        extreme = first ? e : (largest ? std::max(extreme, e) : std::min(extreme, e));
        first = false;
        done += n;
    }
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
