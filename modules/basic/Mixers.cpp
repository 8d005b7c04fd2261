// Mixers: the ring shared by both bases, AMixer (mono), AMixerS (stereo)
// and the registration of the 24 concrete classes.
#include "modules/basic/Mixers.h"

#include "modules/basic/ModuleCommon.h"
#include "modules/basic/Registration.h"
#include "services/GlobalClock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace basic;

namespace
{
// Range of the per-input levels (dB).
constexpr float kLevelMin = -60.0f, kLevelMax = 0.0f;
// Mixers delay by one block: what goes in now comes out 32 samples later.
constexpr int kMixerDelay = kBlockSize;

std::string levelName(int i)
{
    char text[16];
    std::snprintf(text, sizeof text, "Vol %d", i);
    return text;
}

std::string inputName(int i)
{
    char text[16];
    std::snprintf(text, sizeof text, "In %d", i);
    return text;
}

uint8_t maskFor(int inputs)
{
    return static_cast<uint8_t>((1u << inputs) - 1u);
}
} // namespace

// ---------------------------------------------------------------- MixerRing

void MixerRing::reset()
{
    for (auto& channel : ring)
        std::fill(std::begin(channel), std::end(channel), 0.0f);
    readPos = 0;
    std::fill(std::begin(writePos), std::end(writePos), kRingSize / 2);
    // Every input counts as delivered: the first arrival after a reset sends
    // a block of silence at once, and the read position runs 32 behind.
    arrivals = allInputs;
    probes = allInputs;
}

bool MixerRing::isOutputDue(int input, uint32_t now)
{
    const auto bit = static_cast<uint8_t>(1u << input);
    // The clock tells a new block even when the first input to arrive in it
    // did not deliver in the previous one (an input connected while the
    // effect runs): the sum of the previous block still goes out first, so
    // the late input lines up with the others instead of a block off.
    const bool due = (arrivals & bit) != 0 || (arrivals != 0 && now != lastArrivalClock);
    lastArrivalClock = now;
    return due;
}

void MixerRing::takeSum(int channels, int frames, float* out0, float* out1)
{
    // Straight stretches up to the ring's end, so the loops carry no wrap.
    float* outs[2] = {out0, out1};
    frames = std::clamp(frames, 0, kRingSize);
    const int first = std::min(frames, kRingSize - readPos);
    for (int c = 0; c < channels; ++c)
    {
        float* d = ring[c];
        float* out = outs[c];
        std::copy_n(d + readPos, first, out);
        std::fill_n(d + readPos, first, 0.0f);
        std::copy_n(d, frames - first, out + first);
        std::fill_n(d, frames - first, 0.0f);
    }
    readPos = (readPos + frames) & (kRingSize - 1);
    arrivals = 0;
}

int MixerRing::takeInPlace(int frames)
{
    frames = std::clamp(frames, 0, kRingSize);
    if (readPos + frames > kRingSize)
        return -1;
    const int at = readPos;
    readPos = (readPos + frames) & (kRingSize - 1);
    arrivals = 0;
    return at;
}

void MixerRing::clearTaken(int channels, int at, int frames)
{
    // A whole block is cleared as a copy of silence of a size known here,
    // which the compiler writes as a few vector stores; a fill becomes a
    // string instruction whose start-up costs more than the block.
    static constexpr float kSilence[kBlockSize] = {};
    for (int c = 0; c < channels; ++c)
        if (frames == kBlockSize)
            std::memcpy(ring[c] + at, kSilence, sizeof kSilence);
        else
            std::fill_n(ring[c] + at, frames, 0.0f);
}

namespace
{
void addInto(float* d, const float* x, int n, float gain, bool withGain)
{
    if (withGain)
    {
        for (int j = 0; j < n; ++j)
            d[j] = (x[j] * gain + d[j]) + kDenormalGuard;
    }
    else
    {
        for (int j = 0; j < n; ++j)
            d[j] = (x[j] + d[j]) + kDenormalGuard;
    }
}
} // namespace

void MixerRing::add(int channel, int input, const float* x, int frames, float gain, bool withGain)
{
    float* d = ring[channel];
    // Every input that delivers writes where the next output will be read,
    // so all inputs come out together, 32 samples later.
    frames = std::clamp(frames, 0, kRingSize);
    const int first = std::min(frames, kRingSize - readPos);
    addInto(d + readPos, x, first, gain, withGain);
    addInto(d, x + first, frames - first, gain, withGain);
    writePos[input] = (readPos + frames) & (kRingSize - 1);
}

namespace
{
// The level update both bases share: a changed level becomes the input's gain.
void updateLevels(int inputs, VolParam* const* levels, float* lastLevels, float* gains)
{
    for (int i = 0; i < inputs; ++i)
    {
        const float v = levels[i]->getValue(0);
        if (v != lastLevels[i])
        {
            lastLevels[i] = v;
            gains[i] = dbToGain(v);
        }
    }
}

void resetLevels(float* lastLevels, float* gains)
{
    std::fill(gains, gains + MixerRing::kMaxInputs, 1.0f);
    std::fill(lastLevels, lastLevels + MixerRing::kMaxInputs, kEmptySentinel);
}
} // namespace

// ---------------------------------------------------------------- AMixer

AMixer::AMixer(int typeId, std::string name, double sampleRate, int inputs, CompoundModule* owner,
               bool withLevels)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true),
      mInputCount(std::clamp(inputs, 1, MixerRing::kMaxInputs)), mWithLevels(withLevels)
{
    mMix.allInputs = maskFor(mInputCount);
    mOut = makeMonoOutput("Out");
    if (mWithLevels)
    {
        for (int i = 0; i < mInputCount; ++i)
        {
            mLevels[i] = makeParam<VolParam>(levelName(i + 1), kLevelMin, kLevelMax, 0.0f);
            mLevels[i]->setHelpKey("AMixerA");
        }
        tickOnParamChange();
        getParamClock()->addObserver(this);
    }
    reset();
    setHelpKey("AMixer");
}

void AMixer::createInputs()
{
    for (int k = 0; k < mInputCount; ++k)
    {
        MonoRoutine routine;
        switch (k)
        {
        case 0:
            routine = MonoRoutine::bind<&AMixer::receiveIn<0>>(this);
            break;
        case 1:
            routine = MonoRoutine::bind<&AMixer::receiveIn<1>>(this);
            break;
        case 2:
            routine = MonoRoutine::bind<&AMixer::receiveIn<2>>(this);
            break;
        case 3:
            routine = MonoRoutine::bind<&AMixer::receiveIn<3>>(this);
            break;
        case 4:
            routine = MonoRoutine::bind<&AMixer::receiveIn<4>>(this);
            break;
        case 5:
            routine = MonoRoutine::bind<&AMixer::receiveIn<5>>(this);
            break;
        case 6:
            routine = MonoRoutine::bind<&AMixer::receiveIn<6>>(this);
            break;
        default:
            routine = MonoRoutine::bind<&AMixer::receiveIn<7>>(this);
            break;
        }
        makeMonoInput(inputName(k + 1), routine);
    }
}

void AMixer::paramClockTick(int)
{
    if (mWithLevels)
        updateLevels(mInputCount, mLevels, mLastLevels, mGains);
}

void AMixer::reset()
{
    mMix.reset();
    resetLevels(mLastLevels, mGains);
    paramChanged(); // the gains come back with the next update
}

void AMixer::prepareLatencyProbe()
{
    mMix.probes = mMix.allInputs;
}

template <int K> int AMixer::receiveIn(const float* in, int frames, int latency)
{
    return receive(K, in, frames, latency);
}

int AMixer::receive(int k, const float* in, int frames, int latency)
{
    const auto bit = static_cast<uint8_t>(1u << k);
    if (frames == 0)
    {
        if (!(mMix.probes & bit))
            return -1;
        mMix.probes = static_cast<uint8_t>(mMix.probes & ~bit);
        return mOut->push(in, 0, latency + kMixerDelay);
    }
    if (mMix.isOutputDue(k, GlobalClock::instance().getSamplePos()))
    {
        // The sum goes out from the ring itself (cleared once it is out):
        // what the push reaches, a feedback path back into this mixer too,
        // adds behind it.
        if (const int at = frames <= kBlockSize ? mMix.takeInPlace(frames) : -1; at >= 0)
        {
            mOut->push(mMix.ring[0] + at, frames, latency);
            mMix.clearTaken(1, at, frames);
        }
        else
        {
            float out[kBlockSize];
            mMix.takeSum(1, frames, out, nullptr);
            mOut->push(out, frames, latency);
        }
    }
    mMix.add(0, k, in, frames, mGains[k], mWithLevels);
    mMix.arrivals = static_cast<uint8_t>(mMix.arrivals | bit);
    return latency;
}

// ---------------------------------------------------------------- AMixerS

AMixerS::AMixerS(int typeId, std::string name, double sampleRate, int inputs, CompoundModule* owner,
                 bool withLevels)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true),
      mInputCount(std::clamp(inputs, 1, MixerRing::kMaxInputs)), mWithLevels(withLevels)
{
    mMix.allInputs = maskFor(mInputCount);
    mOut = makeStereoOutput("Out");
    if (mWithLevels)
    {
        for (int i = 0; i < mInputCount; ++i)
        {
            mLevels[i] = makeParam<VolParam>(levelName(i + 1), kLevelMin, kLevelMax, 0.0f);
            mLevels[i]->setHelpKey("AMixerSA");
        }
        tickOnParamChange();
        getParamClock()->addObserver(this);
    }
    reset();
    setHelpKey("AMixerS");
}

void AMixerS::createInputs()
{
    for (int k = 0; k < mInputCount; ++k)
    {
        StereoRoutine routine;
        switch (k)
        {
        case 0:
            routine = StereoRoutine::bind<&AMixerS::receiveIn<0>>(this);
            break;
        case 1:
            routine = StereoRoutine::bind<&AMixerS::receiveIn<1>>(this);
            break;
        case 2:
            routine = StereoRoutine::bind<&AMixerS::receiveIn<2>>(this);
            break;
        case 3:
            routine = StereoRoutine::bind<&AMixerS::receiveIn<3>>(this);
            break;
        case 4:
            routine = StereoRoutine::bind<&AMixerS::receiveIn<4>>(this);
            break;
        case 5:
            routine = StereoRoutine::bind<&AMixerS::receiveIn<5>>(this);
            break;
        case 6:
            routine = StereoRoutine::bind<&AMixerS::receiveIn<6>>(this);
            break;
        default:
            routine = StereoRoutine::bind<&AMixerS::receiveIn<7>>(this);
            break;
        }
        makeStereoInput(inputName(k + 1), routine);
    }
}

void AMixerS::paramClockTick(int)
{
    if (mWithLevels)
        updateLevels(mInputCount, mLevels, mLastLevels, mGains);
}

void AMixerS::reset()
{
    mMix.reset();
    resetLevels(mLastLevels, mGains);
    paramChanged(); // the gains come back with the next update
}

void AMixerS::prepareLatencyProbe()
{
    mMix.probes = mMix.allInputs;
}

template <int K> int AMixerS::receiveIn(const float* left, const float* right, int frames, int latency)
{
    return receive(K, left, right, frames, latency);
}

int AMixerS::receive(int k, const float* left, const float* right, int frames, int latency)
{
    const auto bit = static_cast<uint8_t>(1u << k);
    if (frames == 0)
    {
        if (!(mMix.probes & bit))
            return -1;
        mMix.probes = static_cast<uint8_t>(mMix.probes & ~bit);
        return mOut->push(left, right, 0, latency + kMixerDelay);
    }
    if (mMix.isOutputDue(k, GlobalClock::instance().getSamplePos()))
    {
        // As the mono mixer: the sum goes out from the rings themselves.
        if (const int at = frames <= kBlockSize ? mMix.takeInPlace(frames) : -1; at >= 0)
        {
            mOut->push(mMix.ring[0] + at, mMix.ring[1] + at, frames, latency);
            mMix.clearTaken(2, at, frames);
        }
        else
        {
            float outL[kBlockSize];
            float outR[kBlockSize];
            mMix.takeSum(2, frames, outL, outR);
            mOut->push(outL, outR, frames, latency);
        }
    }
    mMix.add(0, k, left, frames, mGains[k], mWithLevels);
    mMix.add(1, k, right, frames, mGains[k], mWithLevels);
    mMix.arrivals = static_cast<uint8_t>(mMix.arrivals | bit);
    return latency;
}

// ---------------------------------------------------------------- factory

void registerMixerModules()
{
    joinFactory({
        {moduletype::kMixer2, ownerOnly<Mixer2>()},     {moduletype::kMixer3, ownerOnly<Mixer3>()},
        {moduletype::kMixer4, ownerOnly<Mixer4>()},     {moduletype::kMixer5, ownerOnly<Mixer5>()},
        {moduletype::kMixer6, ownerOnly<Mixer6>()},     {moduletype::kMixer8, ownerOnly<Mixer8>()},
        {moduletype::kMixer2V, ownerOnly<Mixer2V>()},   {moduletype::kMixer3V, ownerOnly<Mixer3V>()},
        {moduletype::kMixer4V, ownerOnly<Mixer4V>()},   {moduletype::kMixer5V, ownerOnly<Mixer5V>()},
        {moduletype::kMixer6V, ownerOnly<Mixer6V>()},   {moduletype::kMixer8V, ownerOnly<Mixer8V>()},
        {moduletype::kMixer2S, ownerOnly<Mixer2S>()},   {moduletype::kMixer3S, ownerOnly<Mixer3S>()},
        {moduletype::kMixer4S, ownerOnly<Mixer4S>()},   {moduletype::kMixer5S, ownerOnly<Mixer5S>()},
        {moduletype::kMixer6S, ownerOnly<Mixer6S>()},   {moduletype::kMixer8S, ownerOnly<Mixer8S>()},
        {moduletype::kMixer2SV, ownerOnly<Mixer2SV>()}, {moduletype::kMixer3SV, ownerOnly<Mixer3SV>()},
        {moduletype::kMixer4SV, ownerOnly<Mixer4SV>()}, {moduletype::kMixer5SV, ownerOnly<Mixer5SV>()},
        {moduletype::kMixer6SV, ownerOnly<Mixer6SV>()}, {moduletype::kMixer8SV, ownerOnly<Mixer8SV>()},
    });
}
