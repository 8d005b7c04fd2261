// The recursive filter modules.
#include "modules/advanced/FilterModules.h"

#include "modules/advanced/AnalysisRegistration.h"

#include <algorithm>
#include <cstring>

namespace
{
// The chosen index plus one becomes the filter order in every paramClockTick, so "1-pole" builds
// order 1 and "2-pole" builds order 2.
const char* const kTypeItems[] = {"1-pole", "2-pole"};
// MultimodeModule passes the "Filter" index unchanged as the band argument of replaceFilter, so
// the order of these items is the band numbering it uses.
const char* const kBandItems[] = {"LP", "HP", "BP", "BS"};
// Each constructor sets this index and, where it builds the filter itself, builds it with order 2
// (this index plus one), so the first paramClockTick sees no change of "Type".
constexpr int kInitialType = 1; // "2-pole"
// The DC blocker: a 2nd-order high pass at 20 Hz, with a ripple so small
// that it is practically a Butterworth response.
constexpr float kDcCorner = 20.0f;
// finishUpdate sets the ripple to minus "Q", so the Chebyshev modules use negative ripples too; Q
// 0.5 gives -0.5.
constexpr float kDcRipple = -0.01f;

// poleCount picks the routine. With "Type" giving order 1 or 2, the result is 1, 2 or 4. Any other
// count, 8 included, falls to the 8-pole routine. Callers reach this only when mHasFilter is set.
void runMono(IirFilter& f, int poles, float* buffer, int n)
{
    switch (poles)
    {
    case 1:
        f.processMono1(buffer, n);
        break;
    case 2:
        f.processMono2(buffer, n);
        break;
    case 4:
        f.processMono4(buffer, n);
        break;
    default:
        f.processMono8(buffer, n);
        break;
    }
}

// Same choice as runMono. Both channels go through the one filter's stereo routine, so they share
// its coefficients.
void runStereo(IirFilter& f, int poles, float* left, float* right, int n)
{
    switch (poles)
    {
    case 1:
        f.processStereo1(left, right, n);
        break;
    case 2:
        f.processStereo2(left, right, n);
        break;
    case 4:
        f.processStereo4(left, right, n);
        break;
    default:
        f.processStereo8(left, right, n);
        break;
    }
}
} // namespace

// ---------------------------------------------------------------- FilterModule

FilterModule::FilterModule(int typeId, std::string name, float sampleRate, CompoundModule* owner,
                           bool canBypass)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, canBypass, true)
{
}

// Only the output that matches the pin layout is made, so exactly one of mMonoOut and mStereoOut
// is non-null. Each receive routine uses the one bound to its own input. Both the copying routine
// and the in-place routine are bound, so the engine can choose either.
void FilterModule::makePins(bool stereo)
{
    if (stereo)
    {
        makeStereoInput(
            "In",
            StereoRoutine::bind<&FilterModule::receiveStereo, &FilterModule::receiveStereoInPlace>(this));
        mStereoOut = makeStereoOutput("Out");
    }
    else
    {
        makeMonoInput("In",
                      MonoRoutine::bind<&FilterModule::receiveMono, &FilterModule::receiveMonoInPlace>(this));
        mMonoOut = makeMonoOutput("Out");
    }
}

// Without a filter the count is 0, so a latency probe adds nothing. When either tested option bit
// is set, the count equals the order; otherwise it is twice the order. A 2-pole band pass (order
// 2) gives 4, and a 1-pole low pass gives 1.
int FilterModule::poleCount() const
{
    if (!mHasFilter)
        return 0;
    const uint32_t options = mFilter->options();
    const bool lowOrHigh = (options & (0x20u | 0x40u)) != 0;
    return lowOrHigh ? mFilter->order() : 2 * mFilter->order();
}

// Building the filter in place replaces any earlier one without a heap allocation. The module's
// current rate is passed along, and the receive routines start filtering once mHasFilter is set.
void FilterModule::emplaceFilter(int band, int order)
{
    mFilter.emplace(kIirChebyshev, band, order, static_cast<float>(mSampleRate));
    mHasFilter = true;
}

// The flag tells finishUpdate to design the new filter even if the frequency and ripple setters
// see values equal to the fresh filter's own.
void FilterModule::replaceFilter(int band, int order)
{
    emplaceFilter(band, order);
    mReplaced = true;
}

// Every paramClockTick calls this last, after the corners are set, so a forced design sees the new
// corners together with the new ripple.
void FilterModule::finishUpdate(ADspParam* q)
{
    mFilter->setRipple(0.0f - q->getValue(0));
    if (mReplaced)
    {
        // A fresh filter whose requested corners and ripple happen to equal
        // its initial ones (30 Hz, 300 Hz, -20 dB) would otherwise stay silent.
        mFilter->design();
        mReplaced = false;
    }
}

// paramChanged comes first so that the next update runs even when the filter is absent. The
// constructors run paramClockTick, so a filter normally exists by the time reset is called.
void FilterModule::reset()
{
    paramChanged(); // the filter's rate is set again: the next update designs it
    if (!mFilter)
        return;
    mFilter->clear();
    mFilter->setSampleRate(static_cast<float>(mSampleRate));
}

// Needs mFilter to hold a filter; the receive routines check mHasFilter before calling this.
void FilterModule::run(float* buffer, int n)
{
    runMono(*mFilter, poleCount(), buffer, n);
}

void FilterModule::run(float* left, float* right, int n)
{
    runStereo(*mFilter, poleCount(), left, right, n);
}

// A call with zero frames is a latency probe. The tick runs first so that poleCount matches the
// current "Type", and the pole count is added even when the module is bypassed. At most kBlockSize
// frames are filtered per call, and the return value is whatever the output's push reports.
int FilterModule::receiveMono(const float* samples, int frames, int latency)
{
    if (frames == 0)
    {
        // The answer fits the current "Type" (and "Filter"), bypassed or not.
        paramClockTick(0);
        return mMonoOut->push(samples, 0, latency + poleCount());
    }
    if (isBypassed() || !mHasFilter)
        return mMonoOut->push(samples, frames, latency);
    // The input is const, so the filter runs on a local copy that is then handed on as scratch.
    float block[kBlockSize];
    const int n = std::min(frames, kBlockSize);
    // A whole block as a copy of a size known here: a few vector moves
    // instead of a string instruction.
    if (n == kBlockSize)
        std::memcpy(block, samples, sizeof block);
    else
        std::copy_n(samples, n, block);
    run(block, n);
    return mMonoOut->pushScratch(block, n, latency);
}

// Same cases as receiveMono, but the caller's buffer is filtered in place and passed on as scratch
// without a copy.
int FilterModule::receiveMonoInPlace(float* block, int frames, int latency)
{
    if (frames == 0)
    {
        paramClockTick(0);
        return mMonoOut->pushScratch(block, 0, latency + poleCount());
    }
    if (isBypassed() || !mHasFilter)
        return mMonoOut->pushScratch(block, frames, latency);
    const int n = std::min(frames, kBlockSize);
    run(block, n);
    return mMonoOut->pushScratch(block, n, latency);
}

// Stereo form of receiveMono: the probe adds the same pole count, bypass passes both channels
// untouched, and both channels are copied and filtered together.
int FilterModule::receiveStereo(const float* left, const float* right, int frames, int latency)
{
    if (frames == 0)
    {
        paramClockTick(0);
        return mStereoOut->push(left, right, 0, latency + poleCount());
    }
    if (isBypassed() || !mHasFilter)
        return mStereoOut->push(left, right, frames, latency);
    float l[kBlockSize], r[kBlockSize];
    const int n = std::min(frames, kBlockSize);
    std::copy_n(left, n, l);
    std::copy_n(right, n, r);
    run(l, r, n);
    return mStereoOut->pushScratch(l, r, n, latency);
}

// In-place stereo form: both caller buffers are filtered directly and passed on as scratch.
int FilterModule::receiveStereoInPlace(float* left, float* right, int frames, int latency)
{
    if (frames == 0)
    {
        paramClockTick(0);
        return mStereoOut->pushScratch(left, right, 0, latency + poleCount());
    }
    if (isBypassed() || !mHasFilter)
        return mStereoOut->pushScratch(left, right, frames, latency);
    const int n = std::min(frames, kBlockSize);
    run(left, right, n);
    return mStereoOut->pushScratch(left, right, n, latency);
}

// ---------------------------------------------------------------- LpModule, HpModule

LpHpModule::LpHpModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner,
                       int band, const char* moduleKey, const char* freqKey)
    : FilterModule(typeId, std::move(name), sampleRate, owner, true), mBand(band)
{
    // The order matters. The pins and parameters come first. The filter is built with order 2 and
    // mCurrentType set to match, so the first tick does not rebuild it. mReplaced then forces that
    // first tick to design the filter, so it is ready before any audio arrives.
    makePins(stereo);
    mFreq = makeParam<FreqParam>("Freq", 20.0f, 20000.0f, 1000.0f);
    mQ = makeParam<ADspParam>("Q", 0.01f, 100.0f, 0.5f);
    mType = makeParam<EnumParam>("Type", kTypeItems, 2);
    mType->setIndex(kInitialType);
    emplaceFilter(band, 2);
    mCurrentType = kInitialType;
    mReplaced = true;
    paramClockTick(kBlockSize);
    tickOnParamChange();
    getParamClock()->addObserver(this);
    setHelpKey(moduleKey);
    mFreq->setHelpKey(freqKey);
    mQ->setHelpKey("LpHpModuleB");
    mType->setHelpKey("LpHpModuleC");
}

// The frame count is ignored, so every tick applies the current values. The filter is rebuilt only
// when "Type" changes. Frequency and ripple are pushed every time, and finishUpdate designs the
// filter if it was just rebuilt.
void LpHpModule::paramClockTick(int)
{
    const int type = mType->getIndex();
    if (type != mCurrentType)
    {
        mCurrentType = type;
        // New order = index + 1; the band stays the one fixed at construction.
        replaceFilter(mBand, type + 1);
    }
    mFilter->setFrequency(mFreq->getValue(0));
    finishUpdate(mQ);
}

LpModule::LpModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner)
    : LpHpModule(typeId, std::move(name), sampleRate, stereo, owner, kIirLowPass, "LpModule", "LpModuleA")
{
}

HpModule::HpModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner)
    : LpHpModule(typeId, std::move(name), sampleRate, stereo, owner, kIirHighPass, "HpModule", "HpModuleA")
{
}

// ---------------------------------------------------------------- BpModule, BsModule

BandModule::BandModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner,
                       int band)
    : FilterModule(typeId, std::move(name), sampleRate, owner, true), mBand(band)
{
    // The pass flag only picks help keys here; paramClockTick tests mBand itself to place the
    // lower corner.
    const bool pass = band == kIirBandPass;
    makePins(stereo);
    mFreq = makeParam<FreqParam>("Freq", 20.0f, 20000.0f, 1000.0f);
    mWidth = makeParam<ADspParam>("Width", 20.0f, 10000.0f, 1000.0f);
    mQ = makeParam<ADspParam>("Q", 0.01f, 100.0f, 0.5f);
    mType = makeParam<EnumParam>("Type", kTypeItems, 2);
    mType->setIndex(kInitialType);
    emplaceFilter(band, 2);
    mCurrentType = kInitialType;
    mReplaced = true;
    // Runs after the order-2 filter and mReplaced are set, so the filter is designed with the
    // default Freq 1000 and Width 1000 before the first block.
    paramClockTick(kBlockSize);
    tickOnParamChange();
    getParamClock()->addObserver(this);
    setHelpKey(pass ? "BpModule" : "BsModule");
    mFreq->setHelpKey(pass ? "BpModuleA" : "BsModuleA");
    mWidth->setHelpKey(pass ? "BpModuleB" : "BsModuleB");
    mQ->setHelpKey(pass ? "BpModuleC" : "BsModuleC");
    mType->setHelpKey(pass ? "LpHpModuleC" : "BsModuleD");
}

// Same rebuild rule as LpHpModule::paramClockTick, with two corners in place of one frequency.
void BandModule::paramClockTick(int)
{
    const int type = mType->getIndex();
    if (type != mCurrentType)
    {
        mCurrentType = type;
        replaceFilter(mBand, type + 1);
    }
    const float f = mFreq->getValue(0);
    const float w = mWidth->getValue(0);
    // The band pass reaches half a width below the frequency; the notch
    // starts at it.
    const float lower = mBand == kIirBandPass ? f - 0.5f * w : f;
    // With Freq 1000 and Width 1000, the band pass gets corners 500 and 2000, and the notch gets
    // 1000 and 2000.
    mFilter->setFrequencies(lower, f + w);
    finishUpdate(mQ);
}

BpModule::BpModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner)
    : BandModule(typeId, std::move(name), sampleRate, stereo, owner, kIirBandPass)
{
}

BsModule::BsModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner)
    : BandModule(typeId, std::move(name), sampleRate, stereo, owner, kIirBandStop)
{
}

// ---------------------------------------------------------------- MultimodeModule

MultimodeModule::MultimodeModule(int typeId, std::string name, float sampleRate, bool stereo,
                                 CompoundModule* owner)
    : FilterModule(typeId, std::move(name), sampleRate, owner, true)
{
    // No filter is built here. mHasFilter stays false until the tick below, and until then the
    // receive routines pass audio through.
    makePins(stereo);
    mBandParam = makeParam<EnumParam>("Filter", kBandItems, 4);
    mFreq = makeParam<FreqParam>("Freq", 20.0f, 20000.0f, 1000.0f);
    mWidth = makeParam<ADspParam>("Width", 20.0f, 10000.0f, 1000.0f);
    mQ = makeParam<ADspParam>("Q", 0.01f, 100.0f, 0.5f);
    mType = makeParam<EnumParam>("Type", kTypeItems, 2);
    mType->setIndex(kInitialType);
    mCurrentType = kInitialType;
    // No "Filter" index equals -1, so the first tick always rebuilds and designs the filter,
    // whatever band is chosen.
    mCurrentBand = -1;
    paramClockTick(kBlockSize);
    tickOnParamChange();
    getParamClock()->addObserver(this);
    setHelpKey("MultimodeModule");
    mBandParam->setHelpKey("MultimodeModuleA");
    mFreq->setHelpKey("MultimodeModuleB");
    mWidth->setHelpKey("MultimodeModuleC");
    mQ->setHelpKey("MultimodeModuleD");
    mType->setHelpKey("MultimodeModuleE");
}

// A change of either "Type" or "Filter", or a missing filter, builds a new filter of that band and
// order. The forced design then happens in finishUpdate.
void MultimodeModule::paramClockTick(int)
{
    const int type = mType->getIndex();
    const int band = mBandParam->getIndex();
    if (type != mCurrentType || band != mCurrentBand || !mFilter)
    {
        mCurrentType = type;
        mCurrentBand = band;
        replaceFilter(band, type + 1);
    }
    const float f = mFreq->getValue(0);
    // The corners are Freq and Freq + Width for all four bands. Freq 1000 and Width 1000 give 1000
    // and 2000.
    mFilter->setFrequencies(f, f + mWidth->getValue(0));
    finishUpdate(mQ);
}

// ---------------------------------------------------------------- DcFilter

DcFilter::DcFilter(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true),
      mFilter(kIirChebyshev, kIirHighPass, 2, static_cast<float>(toSampleRateHz(sampleRate)))
{
    // The filter is already built at the module's rate in the member initializer. Only the pins,
    // corner and ripple remain, and no parameter or param-clock observer is added, so these
    // settings never change afterwards.
    if (stereo)
    {
        makeStereoInput("In",
                        StereoRoutine::bind<&DcFilter::receiveStereo, &DcFilter::receiveStereoInPlace>(this));
        mStereoOut = makeStereoOutput("Out");
    }
    else
    {
        makeMonoInput("In", MonoRoutine::bind<&DcFilter::receiveMono, &DcFilter::receiveMonoInPlace>(this));
        mMonoOut = makeMonoOutput("Out");
    }
    mFilter.setFrequency(kDcCorner);
    mFilter.setRipple(kDcRipple);
    setHelpKey("DcFilter");
}

// Unlike FilterModule::reset, nothing is rebuilt or redesigned: the history is cleared and the
// filter is brought to the current rate.
void DcFilter::reset()
{
    mFilter.clear();
    mFilter.setSampleRate(static_cast<float>(mSampleRate));
}

// The filter is always second order, so a probe adds a fixed 2. Bypass passes the input untouched,
// and at most kBlockSize frames are filtered.
int DcFilter::receiveMono(const float* samples, int frames, int latency)
{
    if (frames == 0)
        return mMonoOut->push(samples, 0, latency + 2);
    if (isBypassed())
        return mMonoOut->push(samples, frames, latency);
    float block[kBlockSize];
    const int n = std::min(frames, kBlockSize);
    std::copy_n(samples, n, block);
    mFilter.processMono2(block, n);
    return mMonoOut->pushScratch(block, n, latency);
}

// Stereo form: fixed latency of 2, with both channels copied and filtered by the one 2-pole stereo
// routine.
int DcFilter::receiveStereo(const float* left, const float* right, int frames, int latency)
{
    if (frames == 0)
        return mStereoOut->push(left, right, 0, latency + 2);
    if (isBypassed())
        return mStereoOut->push(left, right, frames, latency);
    float l[kBlockSize], r[kBlockSize];
    const int n = std::min(frames, kBlockSize);
    std::copy_n(left, n, l);
    std::copy_n(right, n, r);
    mFilter.processStereo2(l, r, n);
    return mStereoOut->pushScratch(l, r, n, latency);
}

// In-place form: the caller's buffer is filtered directly and passed on as scratch.
int DcFilter::receiveMonoInPlace(float* block, int frames, int latency)
{
    if (frames == 0)
        return mMonoOut->pushScratch(block, 0, latency + 2);
    if (isBypassed())
        return mMonoOut->pushScratch(block, frames, latency);
    const int n = std::min(frames, kBlockSize);
    mFilter.processMono2(block, n);
    return mMonoOut->pushScratch(block, n, latency);
}

int DcFilter::receiveStereoInPlace(float* left, float* right, int frames, int latency)
{
    if (frames == 0)
        return mStereoOut->pushScratch(left, right, 0, latency + 2);
    if (isBypassed())
        return mStereoOut->pushScratch(left, right, frames, latency);
    const int n = std::min(frames, kBlockSize);
    mFilter.processStereo2(left, right, n);
    return mStereoOut->pushScratch(left, right, n, latency);
}

// ---------------------------------------------------------------- factory

void registerFilterModules()
{
    // The template flag is the stereo argument: 0 registers the mono type and 1 the stereo type of
    // each module.
    creators::joinFactory({
        {moduletype::kLpModuleMono, creators::flagThenOwner<LpModule, 0, float>()},
        {moduletype::kLpModuleStereo, creators::flagThenOwner<LpModule, 1, float>()},
        {moduletype::kHpModuleMono, creators::flagThenOwner<HpModule, 0, float>()},
        {moduletype::kHpModuleStereo, creators::flagThenOwner<HpModule, 1, float>()},
        {moduletype::kBpModuleMono, creators::flagThenOwner<BpModule, 0, float>()},
        {moduletype::kBpModuleStereo, creators::flagThenOwner<BpModule, 1, float>()},
        {moduletype::kBsModuleMono, creators::flagThenOwner<BsModule, 0, float>()},
        {moduletype::kBsModuleStereo, creators::flagThenOwner<BsModule, 1, float>()},
        {moduletype::kMultimodeModuleMono, creators::flagThenOwner<MultimodeModule, 0, float>()},
        {moduletype::kMultimodeModuleStereo, creators::flagThenOwner<MultimodeModule, 1, float>()},
        {moduletype::kDcFilterMono, creators::flagThenOwner<DcFilter, 0, float>()},
        {moduletype::kDcFilterStereo, creators::flagThenOwner<DcFilter, 1, float>()},
    });
}
