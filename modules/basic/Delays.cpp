// Delays: the ring, TempoDel, ModDelay and ModDelayS.
#include "modules/basic/Delays.h"

#include "modules/basic/ModuleCommon.h"
#include "modules/basic/Registration.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

using namespace basic;

namespace
{
// Every ring holds ten seconds.
constexpr double kRingMilliseconds = 10000.0;
constexpr const char* kInterpolateItems[] = {"OFF", "ON"};

// n samples out of a ring of size slots from position at, wrapping once.
void copyFromRing(const float* ring, uint32_t size, uint32_t at, float* out, uint32_t n)
{
    const uint32_t first = std::min(n, size - at);
    std::copy_n(ring + at, first, out);
    std::copy_n(ring, n - first, out + first);
}

// n samples into a ring of size slots from position at, wrapping once.
void copyIntoRing(float* ring, uint32_t size, uint32_t at, const float* in, uint32_t n)
{
    const uint32_t first = std::min(n, size - at);
    std::copy_n(in, first, ring + at);
    std::copy_n(in + first, n - first, ring);
}
} // namespace

// ---------------------------------------------------------------- DelayRing

void DelayRing::allocate(unsigned sampleRate)
{
    const uint32_t length = truncToUint32(static_cast<double>(sampleRate) * kRingMilliseconds / 1000.0);
    if (length == mLength && mData.size() == static_cast<size_t>(length) + 1)
    {
        clear(); // the same ten seconds: silence them in place
        return;
    }
    try
    {
        std::vector<float> data(static_cast<size_t>(length) + 1, 0.0f);
        mData.swap(data);
        mLength = length;
        mSilent = true;
    }
    catch (const std::bad_alloc&)
    {
        // No memory for the ring: the delay can only pass its input on.
        std::vector<float>(1, 0.0f).swap(mData);
        mLength = 0;
        mSilent = true;
    }
}

void DelayRing::clear()
{
    if (!mSilent)
        std::fill(mData.begin(), mData.end(), 0.0f);
    mSilent = true;
}

// ---------------------------------------------------------------- TempoDel

TempoDel::TempoDel(int typeId, std::string name, double sampleRate, int stereo, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true),
      mStereo(stereo != 0)
{
    mRingL.allocate(mSampleRate);
    if (mStereo)
        mRingR.allocate(mSampleRate);
    if (mStereo)
    {
        makeStereoInput("In", StereoRoutine::bind<&TempoDel::receiveStereo>(this));
        mOutS = makeStereoOutput("Out");
    }
    else
    {
        makeMonoInput("In", MonoRoutine::bind<&TempoDel::receiveMono>(this));
        mOutM = makeMonoOutput("Out");
    }
    mTempo = makeParam<ADspParam>("Tempo", 30.0f, 250.0f, 120.0f, false, false);
    mUnit = makeParam<EnumParam>("Unit", kUnitItems, kUnitCount);
    mDelayL = makeParam<IntegerParam>(mStereo ? "Delay L" : "Delay", 1.0f, 32.0f, 1.0f, false, false);
    if (mStereo)
        mDelayR = makeParam<IntegerParam>("Delay R", 1.0f, 32.0f, 1.0f, false, false);
    reset();
    getParamClock()->addObserver(this);
}

void TempoDel::setSampleRate(unsigned rate)
{
    // Ten seconds at the new rate; the edit lock keeps processing out.
    mRingL.allocate(rate);
    if (mStereo)
        mRingR.allocate(rate);
    mReadPos = 0;
    mDelayLeft = std::min(mDelayLeft, mRingL.length());
    mDelayRight = std::min(mDelayRight, mRingL.length());
    ADspModule::setSampleRate(rate);
}

void TempoDel::paramClockTick(int)
{
    float t = mTempo->getValue(0);
    EffectContext* fx = getContext();
    if (fx && fx->hasHostTempo())
    {
        // The host's tempo rules; the parameter shows it within its range.
        t = fx->getHostTempo();
        mTempo->setValue(t);
    }
    const auto divisor = static_cast<float>(unitDivisor(mUnit->getIndex()));
    const auto perMinute = static_cast<float>(static_cast<double>(mSampleRate) * 60.0);
    const float beat = std::trunc(perMinute / t);
    const float left = std::floor(mDelayL->getValue(0));
    const float right = mDelayR ? std::floor(mDelayR->getValue(0)) : 1.0f;
    const uint32_t longest = mRingL.length();
    mDelayLeft = std::min(truncToUint32(beat * left / divisor), longest);
    mDelayRight = std::min(truncToUint32(beat * right / divisor), longest);
}

void TempoDel::reset()
{
    mRingL.clear();
    mRingR.clear();
}

int TempoDel::receiveMono(const float* in, int frames, int latency)
{
    float out[kBlockSize];
    float* ring = mRingL.data();
    const uint32_t size = mRingL.size();
    uint32_t r = mReadPos;
    for (int i = 0; i < frames; ++i)
    {
        uint32_t w = r + mDelayLeft;
        if (w >= size)
            w -= size;
        ring[w] = in[i];
        out[i] = ring[r];
        if (++r >= size)
            r = 0;
    }
    mReadPos = r;
    return mOutM->pushScratch(out, frames, latency);
}

int TempoDel::receiveStereo(const float* left, const float* right, int frames, int latency)
{
    float outL[kBlockSize];
    float outR[kBlockSize];
    float* ringL = mRingL.data();
    float* ringR = mRingR.data();
    const uint32_t size = std::min(mRingL.size(), mRingR.size());
    uint32_t r = mReadPos;
    for (int i = 0; i < frames; ++i)
    {
        uint32_t wl = r + std::min(mDelayLeft, size - 1);
        if (wl >= size)
            wl -= size;
        uint32_t wr = r + std::min(mDelayRight, size - 1);
        if (wr >= size)
            wr -= size;
        ringL[wl] = left[i];
        ringR[wr] = right[i];
        outL[i] = ringL[r];
        outR[i] = ringR[r];
        if (++r >= size)
            r = 0;
    }
    mReadPos = r;
    return mOutS->pushScratch(outL, outR, frames, latency);
}

// ---------------------------------------------------------------- AModDelay

AModDelay::AModDelay(int typeId, std::string name, double sampleRate, int sampleMode, CompoundModule* owner,
                     int channels)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true), mChannels(channels),
      mSampleMode(sampleMode != 0)
{
    for (int c = 0; c < mChannels; ++c)
        mRings[c].allocate(mSampleRate);
}

void AModDelay::createParams()
{
    if (mSampleMode)
    {
        mSamples = makeParam<IntegerParam>("Samples", 0.0f, static_cast<float>(mRings[0].length()), 100.0f);
        setHelpKey("ModDelay");
        mSamples->setHelpKey("ModDelayB");
    }
    else
    {
        mDelay = makeParam<TimeParam>("Delay", 0.0f, 10000.0f, 100.0f);
        setHelpKey("ModDelayA");
        mDelay->setHelpKey("ModDelayC");
    }
    mInterpolate = makeParam<EnumParam>("Interpolate", kInterpolateItems, 2);
    mInterpolate->setHelpKey("ModDelayD");
}

void AModDelay::setSampleRate(unsigned rate)
{
    // Ten seconds at the new rate, so delays in milliseconds keep their
    // length and every read stays inside the ring.
    for (int c = 0; c < mChannels; ++c)
        mRings[c].allocate(rate);
    mWritePos = 0;
    ADspModule::setSampleRate(rate);
}

uint32_t AModDelay::plainDelay() const
{
    const double d = mSampleMode ? static_cast<double>(mSamples->getValue(0))
                                 : static_cast<double>(mDelay->getValue(0)) * mSampleRate * 0.001;
    return std::min(truncToUint32(d), mRings[0].length());
}

float AModDelay::delayAt(int j) const
{
    const float d = mSampleMode
                        ? mSamples->getValue(j)
                        : static_cast<float>(static_cast<double>(mDelay->getValue(j)) * mSampleRate * 0.001);
    const auto longest = static_cast<float>(mRings[0].length());
    if (!(d > 0.0f))
        return 0.0f;
    return d < longest ? d : longest;
}

int AModDelay::run(const float* const* in, float* const* out, int frames, int latency)
{
    const uint32_t size = mRings[0].size();
    uint32_t w = mWritePos;
    if (mInterpolate->getIndex() == 0)
    {
        const uint32_t d = plainDelay();
        if (d >= static_cast<uint32_t>(frames) && frames > 0)
        {
            // No sample of this block is read back within it: the block is
            // read out, then written in, each as at most two straight copies.
            const uint32_t r = w >= d ? w - d : w + size - d;
            const auto n = static_cast<uint32_t>(frames);
            for (int c = 0; c < mChannels; ++c)
            {
                float* ring = mRings[c].data();
                copyFromRing(ring, size, r, out[c], n);
                copyIntoRing(ring, size, w, in[c], n);
            }
            w += n;
            if (w >= size)
                w -= size;
            mWritePos = w;
            return latency;
        }
        for (int j = 0; j < frames; ++j)
        {
            const uint32_t r = w >= d ? w - d : w + size - d;
            for (int c = 0; c < mChannels; ++c)
            {
                float* ring = mRings[c].data();
                ring[w] = in[c][j];
                out[c][j] = ring[r];
            }
            if (++w >= size)
                w = 0;
        }
    }
    else
    {
        const auto dsize = static_cast<double>(size);
        for (int j = 0; j < frames; ++j)
        {
            // The read point is exact (a double holds the write position
            // less any delay without rounding), so a fractional delay reads
            // alike wherever in the ring the write position has got to:
            // in single precision it would step further from the delay the
            // further the position ran, and jump back at every wrap.
            double p = static_cast<double>(w) - static_cast<double>(delayAt(j));
            // Behind the start of the ring the read point wraps by the
            // ring's whole size, so the delay stays D everywhere.
            if (p < 0.0)
                p += dsize;
            const auto i = std::min(static_cast<uint32_t>(p), size - 1);
            uint32_t next = i + 1;
            if (next >= size)
                next = 0;
            const auto f = static_cast<float>(p - static_cast<double>(i));
            for (int c = 0; c < mChannels; ++c)
            {
                float* ring = mRings[c].data();
                ring[w] = in[c][j];
                out[c][j] = ring[i] + f * (ring[next] - ring[i]);
            }
            if (++w >= size)
                w = 0;
        }
    }
    mWritePos = w;
    return latency;
}

int64_t AModDelay::runInRing(const float* const* in, int frames)
{
    if (frames <= 0 || mInterpolate->getIndex() != 0)
        return -1;
    const uint32_t size = mRings[0].size();
    const uint32_t d = plainDelay();
    const auto n = static_cast<uint32_t>(frames);
    const uint32_t w = mWritePos;
    const uint32_t r = w >= d ? w - d : w + size - d;
    // Written whole before it is read, the block gives what the sample by
    // sample order gives as long as the read starts no nearer than the
    // block's length ahead of its end (writing leaves what is read alone),
    // and the read does not wrap.
    if (d > size - n || r + n > size)
        return -1;
    for (int c = 0; c < mChannels; ++c)
    {
        float* ring = mRings[c].data();
        // A whole block that does not wrap as a copy of a size known here.
        if (n == kBlockSize && w + n <= size)
            std::memcpy(ring + w, in[c], sizeof(float) * kBlockSize);
        else
            copyIntoRing(ring, size, w, in[c], n);
    }
    const uint32_t next = w + n;
    mWritePos = next >= size ? next - size : next;
    return r;
}

// ---------------------------------------------------------------- ModDelay

ModDelay::ModDelay(int typeId, std::string name, double sampleRate, int sampleMode, CompoundModule* owner)
    : AModDelay(typeId, std::move(name), sampleRate, sampleMode, owner, 1)
{
    makeMonoInput("In", MonoRoutine::bind<&ModDelay::receiveIn>(this));
    mOut = makeMonoOutput("Out");
    createParams();
    reset();
}

void ModDelay::reset()
{
    mRings[0].clear();
    mWritePos = 0;
}

int ModDelay::receiveIn(const float* in, int frames, int latency)
{
    if (isBypassed())
        return mOut->push(in, frames, latency);
    if (frames == 0)
        return mOut->push(in, 0, mSampleMode ? latency + static_cast<int>(plainDelay()) : latency);
    const float* ins[1] = {in};
    // Pushed from the ring itself: nothing writes it before the push returns
    // (a path back into this input is dropped while it receives).
    if (const int64_t at = runInRing(ins, frames); at >= 0)
        return mOut->push(mRings[0].samples() + at, frames, latency);
    float out[kBlockSize];
    float* outs[1] = {out};
    run(ins, outs, frames, latency);
    return mOut->pushScratch(out, frames, latency);
}

// ---------------------------------------------------------------- ModDelayS

ModDelayS::ModDelayS(int typeId, std::string name, double sampleRate, int sampleMode, CompoundModule* owner)
    : AModDelay(typeId, std::move(name), sampleRate, sampleMode, owner, 2)
{
    makeStereoInput("In", StereoRoutine::bind<&ModDelayS::receiveIn>(this));
    mOut = makeStereoOutput("Out");
    createParams();
    mRings[0].clear();
    mRings[1].clear();
}

void ModDelayS::reset()
{
    mRings[0].clear();
    mRings[1].clear();
}

int ModDelayS::receiveIn(const float* left, const float* right, int frames, int latency)
{
    if (isBypassed())
        return mOut->push(left, right, frames, latency);
    if (frames == 0)
        return mOut->push(left, right, 0, mSampleMode ? latency + static_cast<int>(plainDelay()) : latency);
    const float* ins[2] = {left, right};
    if (const int64_t at = runInRing(ins, frames); at >= 0)
        return mOut->push(mRings[0].samples() + at, mRings[1].samples() + at, frames, latency);
    float outL[kBlockSize];
    float outR[kBlockSize];
    float* outs[2] = {outL, outR};
    run(ins, outs, frames, latency);
    return mOut->pushScratch(outL, outR, frames, latency);
}

// ---------------------------------------------------------------- factory

void registerDelayModules()
{
    joinFactory({
        {moduletype::kTempoDelMono, flagThenOwner<TempoDel, 0>()},
        {moduletype::kTempoDelStereo, flagThenOwner<TempoDel, 1>()},
        {moduletype::kModDelay, flagThenOwner<ModDelay, 0>()},
        {moduletype::kModDelayAlt, flagThenOwner<ModDelay, 0>()},
        {moduletype::kModDelaySamples, flagThenOwner<ModDelay, 1>()},
        {moduletype::kModDelayS, flagThenOwner<ModDelayS, 0>()},
        {moduletype::kModDelaySAlt, flagThenOwner<ModDelayS, 0>()},
        {moduletype::kModDelaySSamples, flagThenOwner<ModDelayS, 1>()},
    });
}
