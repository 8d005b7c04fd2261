// The "FFT" module.
#include "modules/advanced/FftModule.h"

#include "modules/advanced/AnalysisRegistration.h"
#include "modules/advanced/TapCommon.h"
#include "modules/dsp/Fft.h"

#include <algorithm>

namespace
{
const char* const kSampleSizeItems[] = {"32", "64", "128", "256", "512", "1024", "2048", "4096", "8192"};
const char* const kWindowItems[] = {"None", "Hann"};
const char* const kChannelModeItems[] = {"Left", "Stereo", "Right"};
} // namespace

FFTModule::Channel::Channel()
    : collection(std::make_unique<float[]>(kMaxSampleSize)),
      magnitudes(std::make_unique<float[]>(kMaxSampleSize))
{
    // Zeroed so getMagnitudes reads silence until a first block has been transformed.
    std::fill_n(collection.get(), kMaxSampleSize, 0.0f);
    std::fill_n(magnitudes.get(), kMaxSampleSize, 0.0f);
}

FFTModule::FFTModule(int typeId, std::string name, double sampleRate, bool stereo, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true), mStereo(stereo),
      mRe(std::make_unique<double[]>(kMaxSampleSize)), mIm(std::make_unique<double[]>(kMaxSampleSize)),
      mWindow(std::make_unique<double[]>(kMaxSampleSize + 2))
{
    if (stereo)
    {
        makeStereoInput("In", StereoRoutine::bind<&FFTModule::receiveStereo>(this));
        mStereoOut = makeStereoOutput("Out");
    }
    else
    {
        makeMonoInput("In", MonoRoutine::bind<&FFTModule::receiveMono>(this));
        mMonoOut = makeMonoOutput("Out");
    }
    mSampleSizeParam = makeParam<EnumParam>("Sample Size", kSampleSizeItems, 9);
    // Index 8 is the "8192" item.
    mSampleSizeParam->setIndex(8);
    mWindowParam = makeParam<EnumParam>("Window", kWindowItems, 2);
    mChannelModeParam = makeParam<EnumParam>("Channel Mode", kChannelModeItems, 3);
    // Defaults to Stereo on the stereo type and to Left on the mono type.
    mChannelModeParam->setIndex(stereo ? 1 : 0);
    paramClockTick(kBlockSize);
    getParamClock()->addObserver(this);
}

void FFTModule::paramClockTick(int)
{
    const auto size =
        static_cast<int>(advanced::choiceNumber(*mSampleSizeParam, mSampleSizeParam->getIndex()));
    // Only powers of two from 32 to 8192 reach the transform.
    int s = 32;
    // Rounds the label's number up to a power of two, starting at 32 and capped at kMaxSampleSize;
    // "1024" doubles 32 → 64 → … → 1024.
    while (s < size && s < kMaxSampleSize)
        s *= 2;
    mSize = s;
    mHann = mWindowParam->getIndex() == 1;
    mChannelMode = mChannelModeParam->getIndex();
    // The window is rebuilt only when Hann is on and the size differs from the one it was made
    // for.
    if (mHann && mWindowSize != mSize)
    {
        // Made once per size; points 1 .. size are the non-zero ones used.
        hannWindow(mWindow.get(), mSize + 2);
        mWindowSize = mSize;
    }
}

void FFTModule::reset()
{
    // Partial blocks are dropped, while the last magnitudes stay readable.
    mLeft.fill = 0;
    mRight.fill = 0;
}

const float* FFTModule::getMagnitudes(bool right) const
{
    return right ? mRight.magnitudes.get() : mLeft.magnitudes.get();
}

void FFTModule::analyse(Channel& c, const float* x, int n)
{
    int k = 0;
    while (k < n)
    {
        // Fill toward the current size; a size lowered while a block was being
        // collected completes that block at once with its first samples.
        const int take = std::min(n - k, std::max(mSize - c.fill, 0));
        std::copy_n(x + k, take, c.collection.get() + c.fill);
        c.fill += take;
        k += take;
        // The input ran out before the block filled, and the next call continues at c.fill.
        if (c.fill < mSize)
            break;
        const int s = mSize;
        for (int t = 0; t < s; ++t)
        {
            // mRe and mIm are scratch shared by both channels; each channel's own state is only
            // its collection, fill and magnitudes.
            mRe[static_cast<size_t>(t)] = c.collection[static_cast<size_t>(t)];
            mIm[static_cast<size_t>(t)] = 0.0;
        }
        if (mHann && mWindowSize == s)
            for (int t = 0; t < s; ++t)
                mRe[static_cast<size_t>(t)] *= mWindow[static_cast<size_t>(t + 1)];
        fftForward(mRe.get(), mIm.get(), s);
        fftMagnitudes(mRe.get(), mIm.get(), s, c.magnitudes.get());
        // Records the size of the latest transform and counts transforms across both channels.
        mAnalysedSize = s;
        ++mBlocksAnalysed;
        c.fill = 0;
    }
}

int FFTModule::receiveMono(const float* samples, int frames, int latency)
{
    if (!isBypassed() && frames > 0)
        analyse(mLeft, samples, frames);
    return mMonoOut->push(samples, frames, latency);
}

int FFTModule::receiveStereo(const float* left, const float* right, int frames, int latency)
{
    if (!isBypassed() && frames > 0)
    {
        analyse(mLeft, left, frames);
        // Each side fills and transforms on its own, with its own fill count.
        analyse(mRight, right, frames);
    }
    return mStereoOut->push(left, right, frames, latency);
}

// ---------------------------------------------------------------- factory

void registerFftModules()
{
    creators::joinFactory({
        {moduletype::kFFTModuleMono, creators::flagThenOwner<FFTModule, 0>()},
        {moduletype::kFFTModuleStereo, creators::flagThenOwner<FFTModule, 1>()},
    });
}
