// Noise and sample-and-hold: NoiseGenerator, SampleAndHold.
#include "modules/basic/Noise.h"

#include "modules/basic/ModuleCommon.h"
#include "modules/basic/Registration.h"
#include "services/GlobalClock.h"

#include <array>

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

void drawNoiseSeeds(uint32_t* states, int count)
{
    if (count <= 0)
        return;
    uint32_t seed = gNoiseSeed.load(std::memory_order_relaxed);
    do
    {
        if (count <= kBlockSize)
        {
            for (int i = 0; i < count; ++i)
                states[i] = seed * kNoiseJumps[static_cast<size_t>(i)].multiplier +
                            kNoiseJumps[static_cast<size_t>(i)].increment;
        }
        else
        {
            uint32_t s = seed;
            for (int i = 0; i < count; ++i)
                states[i] = s = s * kNoiseMultiplier + kNoiseIncrement;
        }
    } while (!gNoiseSeed.compare_exchange_weak(seed, states[count - 1], std::memory_order_relaxed));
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
    getParamClock()->addObserver(this);
    setHelpKey("NoiseGenerator");
    mMin->setHelpKey("NoiseGeneratorA");
    mMax->setHelpKey("NoiseGeneratorB");
}

void NoiseGenerator::generate(int frames)
{
    frames = frames < 0 ? 0 : (frames > kBlockSize ? kBlockSize : frames);
    uint32_t states[kBlockSize];
    drawNoiseSeeds(states, frames);
    float block[kBlockSize];
    const float lo = mMin->getValue(0);
    const float hi = mMax->getValue(0);
    for (int i = 0; i < frames; ++i)
    {
        // The state as a double through a signed conversion (which vector
        // units have) shifted back by 2^31: the same exact value.
        const auto centred = static_cast<int32_t>(states[i] ^ 0x80000000u);
        const double state = static_cast<double>(centred) + 2147483648.0;
        const auto v = static_cast<float>(state * kInverseTwoTo32);
        block[i] = lo + (hi - lo) * v;
    }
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
    return mOut->push(out, frames, latency);
}

// ---------------------------------------------------------------- factory

void registerNoiseModules()
{
    joinFactory({
        {moduletype::kNoiseGenerator, ownerOnly<NoiseGenerator>()},
        {moduletype::kSampleAndHold, ownerOnly<SampleAndHold>()},
    });
}
