// "Audio In", "Audio Out" and the effect's output sink.
#include "engine/Terminators.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------- Terminator: mono terminal

Terminator::Terminator(int typeId, std::string name, double sampleRate, int isInput, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
    mIn = makeMonoInput("Mono In", MonoRoutine::bind<&Terminator::receive>(this), isInput != 0);
    mOut = makeMonoOutput("Mono Out", isInput == 0);
    mIsInput = makeParam<ADspParam>("IsInput", 0.0f, 1.0f, isInput ? 1.0f : 0.0f, true, false);
    setHelpKey(isInput ? "Terminator" : "TerminatorA");
}

bool Terminator::isInput() const
{
    return mIsInput->getValue(0) == 1.0f;
}

int Terminator::receive(const float* samples, int frames, int latency)
{
    return mOut->push(samples, frames, latency);
}

// ---------------------------------------------------------------- TerminatorS: stereo terminal

TerminatorS::TerminatorS(int typeId, std::string name, double sampleRate, int isInput, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
    mIn = makeStereoInput("St In", StereoRoutine::bind<&TerminatorS::receive>(this), isInput != 0);
    mOut = makeStereoOutput("St Out", isInput == 0);
    mIsInput = makeParam<ADspParam>("IsInput", 0.0f, 1.0f, isInput ? 1.0f : 0.0f, true, false);
    setHelpKey(isInput ? "TerminatorS" : "TerminatorSA");
}

bool TerminatorS::isInput() const
{
    return mIsInput->getValue(0) == 1.0f;
}

int TerminatorS::receive(const float* left, const float* right, int frames, int latency)
{
    return mOut->push(left, right, frames, latency);
}

// ---------------------------------------------------------------- DestBus: the output sink

DestBus::DestBus(int typeId, std::string name, unsigned sampleRate, CompoundModule* parent, bool stereo)
    : ADspModule(typeId, std::move(name), sampleRate, parent, false, true), mStereo(stereo)
{
    if (stereo)
    {
        mIn = makeStereoInput("In", StereoRoutine::bind<&DestBus::receiveStereo>(this));
    }
    else
    {
        mInL = makeMonoInput("In L", MonoRoutine::bind<&DestBus::receiveLeft>(this));
        mInR = makeMonoInput("In R", MonoRoutine::bind<&DestBus::receiveRight>(this));
    }
}

void DestBus::setOutputBuffers(float* left, float* right, int capacity, bool mixing)
{
    mLeftBlock = nullptr;
    mLeft = left;
    mRight = right;
    mCapacity = capacity;
    mMixing = mixing;
    mLeftPos = 0;
    mRightPos = 0;
}

void DestBus::silenceUnwritten()
{
    if (mMixing)
        return;
    const int right = mStereo ? mLeftPos : mRightPos;
    if (mLeft && mLeftPos < mCapacity)
        std::fill(mLeft + mLeftPos, mLeft + mCapacity, 0.0f);
    if (mRight && right < mCapacity)
        std::fill(mRight + right, mRight + mCapacity, 0.0f);
}

// Never writes past the block it was given: a graph that delivers more
// than one block per block cannot overrun the staging.
void DestBus::write(float* dest, int pos, const float* samples, int frames)
{
    if (!dest || frames <= 0 || pos >= mCapacity)
        return;
    const int n = std::min(frames, mCapacity - pos);
    if (!samples)
    {
        // Nothing delivered: silence, as far as the position moves.
        if (!mMixing)
            std::fill(dest + pos, dest + pos + n, 0.0f);
        return;
    }
    // Tested as it is written, in the same pass: a NaN or an infinity has
    // every exponent bit set, and only then does adding one to the lowest
    // of them carry into the sign bit. Branch-free over the bits, so the
    // loops run in vector lanes.
    constexpr uint32_t kExponent = 0x7f800000u, kExponentLow = 0x00800000u;
    uint32_t found = 0;
    float* d = dest + pos;
    if (mMixing)
        for (int i = 0; i < n; ++i)
        {
            const float sum = d[i] + samples[i];
            d[i] = sum;
            found |= (std::bit_cast<uint32_t>(sum) & kExponent) + kExponentLow;
        }
    else
        for (int i = 0; i < n; ++i)
        {
            d[i] = samples[i];
            found |= (std::bit_cast<uint32_t>(samples[i]) & kExponent) + kExponentLow;
        }
    mNonFinite = mNonFinite || (found & 0x80000000u) != 0;
}

int DestBus::receiveStereo(const float* left, const float* right, int frames, int latency)
{
    if (frames > 0)
    {
        write(mLeft, mLeftPos, left, frames);
        write(mRight, mLeftPos, right, frames);
        mLeftPos += frames;
    }
    return latency;
}

int DestBus::receiveLeft(const float* samples, int frames, int latency)
{
    if (frames > 0)
    {
        write(mLeft, mLeftPos, samples, frames);
        mLeftPos += frames;
        mLeftBlock = samples;
    }
    return latency;
}

int DestBus::receiveRight(const float* samples, int frames, int latency)
{
    if (frames <= 0)
        return latency;
    // A mono "Audio Out" feeds both sides the same block, one after the
    // other: the right side takes it as a plain copy, tested already.
    if (samples && samples == mLeftBlock && mRightPos + frames == mLeftPos && !mMixing && mLeft && mRight &&
        mRightPos < mCapacity)
    {
        const int n = std::min(frames, mCapacity - mRightPos);
        if (n == kBlockSize)
            std::memcpy(mRight + mRightPos, samples, sizeof(float) * kBlockSize);
        else
            std::copy(samples, samples + n, mRight + mRightPos);
    }
    else
        write(mRight, mRightPos, samples, frames);
    mRightPos += frames;
    return latency;
}
