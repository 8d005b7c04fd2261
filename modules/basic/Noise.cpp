// Noise and sample-and-hold: NoiseGenerator, SampleAndHold.
#include "modules/basic/Noise.h"

#include "modules/basic/ModuleCommon.h"
#include "modules/basic/Registration.h"
#include "services/GlobalClock.h"

#include <array>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace basic;

std::atomic<uint32_t> gNoiseSeed{kNoiseSeedStart};

namespace
{
constexpr uint32_t kNoiseMultiplier = 196314165u;
constexpr uint32_t kNoiseIncrement = 907633515u;
// 2^-32: a state over 2^32, as an exact product.
constexpr double kInverseTwoTo32 = 1.0 / 4294967296.0;
// The states i + 1 steps after a seed s, for every i of a block:
// s * kNoiseJump[i].multiplier + kNoiseJump[i].increment. A block's states
// then come from the seed side by side instead of one after another.
struct NoiseJump
{
    uint32_t multiplier;
    uint32_t increment;
};
constexpr std::array<NoiseJump, kBlockSize> makeNoiseJumps()
{
    std::array<NoiseJump, kBlockSize> jumps{};
    uint32_t m = kNoiseMultiplier, c = kNoiseIncrement;
    for (auto& jump : jumps)
    {
        jump = {m, c};
        c = c * kNoiseMultiplier + kNoiseIncrement;
        m = m * kNoiseMultiplier;
    }
    return jumps;
}
constexpr std::array<NoiseJump, kBlockSize> kNoiseJumps = makeNoiseJumps();
} // namespace

namespace
{
// The state count steps after seed.
uint32_t stateAfter(uint32_t seed, int count)
{
    if (count <= kBlockSize)
        return seed * kNoiseJumps[static_cast<size_t>(count - 1)].multiplier +
               kNoiseJumps[static_cast<size_t>(count - 1)].increment;
    for (int i = 0; i < count; ++i)
        seed = seed * kNoiseMultiplier + kNoiseIncrement;
    return seed;
}

// Claims the next count > 0 states of the shared sequence for the caller;
// answers the seed they follow.
uint32_t claimNoiseStates(int count)
{
    uint32_t seed = gNoiseSeed.load(std::memory_order_relaxed);
    while (!gNoiseSeed.compare_exchange_weak(seed, stateAfter(seed, count), std::memory_order_relaxed))
    {
    }
    return seed;
}

#if defined(__SSE2__)
// The jump table's two columns, four lanes at a time.
struct alignas(16) NoiseJumpColumns
{
    uint32_t multiplier[kBlockSize];
    uint32_t increment[kBlockSize];
};
constexpr NoiseJumpColumns makeJumpColumns()
{
    NoiseJumpColumns columns{};
    for (size_t i = 0; i < kNoiseJumps.size(); ++i)
    {
        columns.multiplier[i] = kNoiseJumps[i].multiplier;
        columns.increment[i] = kNoiseJumps[i].increment;
    }
    return columns;
}
constexpr NoiseJumpColumns kJumpColumns = makeJumpColumns();
#endif

// A block of noise from the states after seed: lo + (hi - lo) * v for each
// state's v = state / 2^32 (rounded to float). Each state is the seed times
// its jump plus its increment, side by side; a state over 2^32 rounded to
// float is the state rounded to float and scaled, and the state as float is
// its two 16-bit halves, exact in float, added with one rounding.
void fillNoiseTail(uint32_t seed, float lo, float hi, float* block, int from, int frames)
{
    for (int i = from; i < frames; ++i)
    {
        const uint32_t state = seed * kNoiseJumps[static_cast<size_t>(i)].multiplier +
                               kNoiseJumps[static_cast<size_t>(i)].increment;
        const auto v = static_cast<float>(static_cast<double>(state) * kInverseTwoTo32);
        block[i] = lo + (hi - lo) * v;
    }
}

void fillNoise(uint32_t seed, float lo, float hi, float* block, int frames)
{
    int i = 0;
#if defined(__SSE2__)
    // Four lanes; SSE2 has no 32-bit multiply, so the low halves of two
    // 64-bit products are gathered (the same low 32 bits).
    const __m128i seeds = _mm_set1_epi32(static_cast<int>(seed));
    const __m128i lowHalf = _mm_set1_epi32(0xffff);
    const __m128 twoTo16 = _mm_set1_ps(65536.0f);
    const __m128 inverse = _mm_set1_ps(static_cast<float>(kInverseTwoTo32));
    const __m128 low = _mm_set1_ps(lo), span = _mm_set1_ps(hi - lo);
    for (; i + 4 <= frames; i += 4)
    {
        const __m128i m = _mm_load_si128(reinterpret_cast<const __m128i*>(kJumpColumns.multiplier + i));
        const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(kJumpColumns.increment + i));
        const __m128i even = _mm_mul_epu32(seeds, m);
        const __m128i odd = _mm_mul_epu32(seeds, _mm_srli_epi64(m, 32));
        const __m128i product = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                                   _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
        const __m128i state = _mm_add_epi32(product, c);
        const __m128 upper = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(state, 16)), twoTo16);
        const __m128 v =
            _mm_mul_ps(_mm_add_ps(upper, _mm_cvtepi32_ps(_mm_and_si128(state, lowHalf))), inverse);
        _mm_storeu_ps(block + i, _mm_add_ps(low, _mm_mul_ps(span, v)));
    }
#endif
    fillNoiseTail(seed, lo, hi, block, i, frames);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Eight lanes with the 32-bit multiply of newer processors; the same steps
// otherwise (no fused multiply-add: each product is rounded as above).
__attribute__((target("avx2"))) void fillNoiseAvx2(uint32_t seed, float lo, float hi, float* block,
                                                   int frames)
{
    int i = 0;
    const __m256i seeds = _mm256_set1_epi32(static_cast<int>(seed));
    const __m256i lowHalf = _mm256_set1_epi32(0xffff);
    const __m256 twoTo16 = _mm256_set1_ps(65536.0f);
    const __m256 inverse = _mm256_set1_ps(static_cast<float>(kInverseTwoTo32));
    const __m256 low = _mm256_set1_ps(lo), span = _mm256_set1_ps(hi - lo);
    for (; i + 8 <= frames; i += 8)
    {
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kJumpColumns.multiplier + i));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kJumpColumns.increment + i));
        const __m256i state = _mm256_add_epi32(_mm256_mullo_epi32(seeds, m), c);
        const __m256 upper = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(state, 16)), twoTo16);
        const __m256 v = _mm256_mul_ps(
            _mm256_add_ps(upper, _mm256_cvtepi32_ps(_mm256_and_si256(state, lowHalf))), inverse);
        _mm256_storeu_ps(block + i, _mm256_add_ps(low, _mm256_mul_ps(span, v)));
    }
    fillNoiseTail(seed, lo, hi, block, i, frames);
}
#endif

using NoiseFill = void (*)(uint32_t, float, float, float*, int);

// Chosen once, when the library is loaded (never on the audio thread).
NoiseFill chooseNoiseFill()
{
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return fillNoiseAvx2;
#endif
    return fillNoise;
}
const NoiseFill kFillNoise = chooseNoiseFill();
} // namespace

void drawNoiseSeeds(uint32_t* states, int count)
{
    if (count <= 0)
        return;
    uint32_t s = claimNoiseStates(count);
    for (int i = 0; i < count; ++i)
        states[i] = s = s * kNoiseMultiplier + kNoiseIncrement;
}

// ---------------------------------------------------------------- NoiseGenerator

NoiseGenerator::NoiseGenerator(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
    mMin = makeParam<ADspParam>("Min", -1000000.0f, 1000000.0f, -0.5f);
    mMin->setRange(-1.0f, 1.0f);
    mMax = makeParam<ADspParam>("Max", -1000000.0f, 1000000.0f, 0.5f);
    mMax->setRange(-1.0f, 1.0f);
    mOut = makeMonoOutput("Out");
    tickOnParamChange();
    getParamClock()->addObserver(this);
    setHelpKey("NoiseGenerator");
    mMin->setHelpKey("NoiseGeneratorA");
    mMax->setHelpKey("NoiseGeneratorB");
}

void NoiseGenerator::generate(int frames)
{
    frames = frames < 0 ? 0 : (frames > kBlockSize ? kBlockSize : frames);
    if (frames == 0)
    {
        static constexpr float kNothing[1] = {0.0f};
        mOut->push(kNothing, 0, 0); // a latency probe: no state is drawn
        return;
    }
    float block[kBlockSize];
    const uint32_t seed = claimNoiseStates(frames);
    const float lo = mMin->getValue(0);
    const float hi = mMax->getValue(0);
    kFillNoise(seed, lo, hi, block, frames);
    mOut->push(block, frames, 0);
}

// ---------------------------------------------------------------- SampleAndHold

SampleAndHold::SampleAndHold(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true)
{
    mHoldTime = makeParam<TimeParam>("Hold Time", 0.01f, 10000.0f, 1.0f);
    mPhase = makeParam<PercentParam>("Phase", 0.0f, 1.0f, 0.0f);
    makeMonoInput("In", MonoRoutine::bind<&SampleAndHold::receiveIn>(this));
    mOut = makeMonoOutput("Out");
    getParamClock()->addObserver(this);
    mCounter = 0;
    mPhaseOffset = 0;
    mPeriod = 1000;
    mHeld = 0.0f;
    align();
    setHelpKey("SampleAndHold");
    mHoldTime->setHelpKey("SampleAndHoldA");
    mPhase->setHelpKey("SampleAndHoldB");
}

void SampleAndHold::align()
{
    // Whole-number arithmetic: a float clock loses whole samples after
    // 2^24 of them (about six minutes), and a period of 0 samples (a hold
    // shorter than one sample) must not divide by zero.
    const uint32_t pos = GlobalClock::instance().getSamplePos();
    mCounter = mPeriod == 0 ? 0 : pos % mPeriod;
    const uint64_t due = static_cast<uint64_t>(mPeriod) + mPhaseOffset;
    if (due <= mCounter)
        mCounter = static_cast<uint32_t>(mCounter - due);
}

void SampleAndHold::paramClockTick(int)
{
    mPhaseOffset = truncToUint32(static_cast<double>(mPhase->getValue(0)) * mPeriod);
    const auto p = static_cast<float>(static_cast<double>(mHoldTime->getValue(0)) * mSampleRate * 0.001);
    if (p != static_cast<float>(mPeriod))
        mPeriod = truncToUint32(p);
    align();
}

void SampleAndHold::reset()
{
    mCounter = 0;
    align();
}

int SampleAndHold::receiveIn(const float* in, int frames, int latency)
{
    if (isBypassed())
        return mOut->push(in, frames, latency);
    float out[kBlockSize];
    const uint64_t due = static_cast<uint64_t>(mPeriod) + mPhaseOffset;
    uint32_t counter = mCounter;
    float held = mHeld;
    for (int i = 0; i < frames; ++i)
    {
        ++counter;
        if (counter >= due)
        {
            counter = mPhaseOffset;
            held = in[i];
        }
        out[i] = held;
    }
    mCounter = counter;
    mHeld = held;
    return mOut->pushScratch(out, frames, latency);
}

// ---------------------------------------------------------------- factory

void registerNoiseModules()
{
    joinFactory({
        {moduletype::kNoiseGenerator, ownerOnly<NoiseGenerator>()},
        {moduletype::kSampleAndHold, ownerOnly<SampleAndHold>()},
    });
}
