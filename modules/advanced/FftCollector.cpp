// The FFT collector tap.
#include "modules/advanced/FftCollector.h"

#include "modules/advanced/AnalysisRegistration.h"
#include "modules/advanced/TapCommon.h"

#include <algorithm>
#include <cstdio>

namespace
{
const char* const kSampleSizeItems[] = {"32", "64", "128", "256", "512", "1024", "2048", "4096", "8192"};
const char* const kChannelModeItems[] = {"Left", "Stereo", "Right"};
const char* const kZoomItems[] = {"Left", "Middle", "Right"};
constexpr int kLargestSampleSize = 8192;
constexpr int kInitialSampleSize = 8; // "8192"
} // namespace

FFTCollector::FFTCollector(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, false),
      mCollectLeft(std::make_unique<float[]>(kBufferLength)),
      mCollectRight(std::make_unique<float[]>(kBufferLength)), mDisplay(kBufferLength, 2)
{
    std::fill_n(mCollectLeft.get(), kBufferLength, 0.0f);
    std::fill_n(mCollectRight.get(), kBufferLength, 0.0f);
    // Both a stereo and a mono pin set are made; mInputs later lets only one of them carry signal.
    mStereoIn = makeStereoInput("In", StereoRoutine::bind<&FFTCollector::receiveStereo>(this));
    mStereoOut = makeStereoOutput("Out");
    mMonoIn = makeMonoInput("In", MonoRoutine::bind<&FFTCollector::receiveMono>(this));
    mMonoOut = makeMonoOutput("Out");

    mSampleSize = makeParam<EnumParam>("Sample Size", kSampleSizeItems, 9);
    mSampleSize->setIndex(kInitialSampleSize);
    mChannelMode = makeParam<EnumParam>("Channel Mode", kChannelModeItems, 3);
    mZoom = makeParam<EnumParam>("Zoom", kZoomItems, 3);
    mZoom->setIndex(0);
    for (int i = 0; i < kBandCount; ++i)
    {
        char bandName[16];
        std::snprintf(bandName, sizeof bandName, "Band %d", i + 1);
        // Each band starts at the bottom of its -72..24 range until the analyser window writes a
        // level into it.
        mBands[static_cast<size_t>(i)] = makeParam<ADspParam>(bandName, -72.0f, 24.0f, -72.0f);
    }
    mChannelMode->setIndex(isStereo() ? 1 : 0);
    // Stored for getSampleSize, which the window side reads through this atomic instead of the
    // parameter.
    mSampleSizeIndex.store(mSampleSize->getIndex(), std::memory_order_relaxed);

    getParamClock()->addObserver(this);
}

void FFTCollector::paramClockTick(int)
{
    // A relaxed store is enough because only the latest index matters, with no ordering against
    // other data.
    mSampleSizeIndex.store(mSampleSize->getIndex(), std::memory_order_relaxed);
}

int FFTCollector::getSampleSize() const
{
    const auto size = static_cast<int>(
        advanced::choiceNumber(*mSampleSize, mSampleSizeIndex.load(std::memory_order_relaxed)));
    // The choice label is read as a number, and the clamp keeps the result within what a
    // collection buffer can hold.
    return std::clamp(size, 1, kLargestSampleSize);
}

ADspParam* FFTCollector::getBandParam(int i) const
{
    return i >= 0 && i < kBandCount ? mBands[static_cast<size_t>(i)] : nullptr;
}

// ---------------------------------------------------------------- inputs

void FFTCollector::monoInputConnected(InputPinM*)
{
    // The opposite pin is handed over so mInputs can drop it.
    mInputs.monoConnected(*mStereoIn);
}

void FFTCollector::monoInputDisconnected(InputPinM*)
{
    mInputs.monoDisconnected();
}

void FFTCollector::stereoInputConnected(InputPinS*)
{
    mInputs.stereoConnected(*mMonoIn);
}

void FFTCollector::stereoInputDisconnected(InputPinS*)
{
    mInputs.stereoDisconnected();
}

// ---------------------------------------------------------------- collection

void FFTCollector::collect(const float* left, const float* right, int n)
{
    // mFill is below the sample size on every return, so at least 8193 samples of room remain at
    // each call.
    n = std::clamp(n, 0, kBufferLength - mFill);
    std::copy_n(left, n, mCollectLeft.get() + mFill);
    if (right)
        std::copy_n(right, n, mCollectRight.get() + mFill);
    mFill += n;
    // Example: at 1024 with 128-frame blocks, the eighth block publishes; at 64, a single
    // 128-frame block publishes its first 64 samples and the other 64 are dropped.
    const int s = getSampleSize();
    if (mFill < s)
        return;
    // Complete. A fill beyond the size means the size was just lowered while
    // this block was being collected: the first s samples make the block.
    mDisplay.publish(mCollectLeft.get(), right ? mCollectRight.get() : nullptr, s, mBusy);
    // The fill restarts at 0 even when more than s samples were collected.
    mFill = 0;
}

int FFTCollector::receiveMono(const float* samples, int frames, int latency)
{
    if (!isBypassed() && frames > 0)
        collect(samples, nullptr, frames);
    // The signal passes on whether or not it was collected, bypass included.
    return mMonoOut->push(samples, frames, latency);
}

int FFTCollector::receiveStereo(const float* left, const float* right, int frames, int latency)
{
    if (!isBypassed() && frames > 0)
    {
        collect(left, right, frames);
    }
    return mStereoOut->push(left, right, frames, latency);
}

// ---------------------------------------------------------------- window side

void FFTCollector::copyBlocks(float* left, float* right, int n)
{
    n = std::clamp(n, 0, kBufferLength);
    // The same mBusy flag that collect hands to publish goes to the copy.
    mInputs.copyDisplay(mDisplay, left, right, n, mBusy);
}

// ---------------------------------------------------------------- factory

void registerFftCollectorModules()
{
    creators::joinFactory({
        {moduletype::kFFTCollector, creators::ownerOnly<FFTCollector>()},
    });
}
