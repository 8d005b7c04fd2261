// The lookahead limiter.
#include "modules/advanced/Limiter.h"

#include "modules/advanced/DynamicsRegistration.h"
#include "modules/basic/ModuleCommon.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kOffOn[] = {"OFF", "ON"};
constexpr int kOffOnCount = 2;
// Spare ring entries beyond four lookaheads.
constexpr int kRingSpare = 16384;
// A tiny amount added to the gain after each sample's value is handed out, so it only affects the
// next sample; the gain itself is never allowed below zero.
constexpr double kGainGuard = 1e-20;
// Full scale, used both as the output ceiling and as the numerator of the auto-gain makeup.
constexpr double kCeiling = 1.0;
} // namespace

// ---------------------------------------------------------------- core

Limiter::Limiter(double sampleRate, double thresholdDb, double ceiling, double release, double lookahead,
                 bool autoGain)
    : mThreshold(std::pow(10.0, thresholdDb * 0.05)), mThresholdDb(thresholdDb), mRelease(release),
      mLookahead(lookahead), mCeiling(ceiling), mSampleRate(sampleRate), mAutoGain(autoGain)
{
    // Derives every sample count, step and offset from the parameters, and allocates the rings on
    // first use.
    recompute();
}

void Limiter::setThresholdDb(double dB)
{
    mThresholdDb = dB;
    // Linear threshold from dB: 10^(dB/20), so -6 dB gives about 0.501.
    mThreshold = std::pow(10.0, dB * 0.05);
    recompute();
}

void Limiter::setRelease(double seconds)
{
    mRelease = seconds;
    recompute();
}

void Limiter::setLookahead(double seconds)
{
    // Clamped so that the ring, sized for kMaxLookahead, always holds the delay.
    mLookahead = std::clamp(seconds, 0.0, kMaxLookahead);
    recompute();
}

void Limiter::setAutoGain(bool on)
{
    mAutoGain = on;
    recompute();
}

void Limiter::setSampleRate(double rate)
{
    // A non-positive, NaN or unchanged rate is ignored, so repeated calls cost nothing.
    if (!(rate > 0.0) || rate == mSampleRate)
        return;
    mSampleRate = rate;
    recompute();
}

int Limiter::lookaheadSamplesFor(double seconds, double rate)
{
    // Rounded up to whole blocks of kBlock, and never less than one block: for example 3 ms at 48
    // kHz gives 144 samples (9 blocks), and 1 ms at 44.1 kHz truncates to 44 and rounds up to 48.
    int n = basic::truncToInt32(seconds * rate);
    n = std::max(n, kBlock);
    if (n % kBlock != 0)
        n += kBlock - n % kBlock;
    return n;
}

void Limiter::recompute()
{
    // With auto gain, the signal is raised so that a peak held at the threshold reaches the
    // ceiling: a -6 dB threshold gives a makeup of about 2.
    mMakeup = mAutoGain ? mCeiling / mThreshold : 1.0;
    // The release never lasts less than the lookahead and never less than one sample, so
    // mReleaseStep stays finite.
    mReleaseSamples = std::max(1, basic::truncToInt32(std::max(mRelease, mLookahead) * mSampleRate));
    mReleaseStep = 1.0 / static_cast<double>(mReleaseSamples);
    mLookaheadSamples = lookaheadSamplesFor(mLookahead, mSampleRate);
    mLookaheadBlocks = mLookaheadSamples / kBlock;
    // The distance between the write and read positions, which is also the latency the module
    // reports.
    mMonoOffset = mLookaheadSamples + kBlock;
    // Stereo frames are interleaved in the ring, so every distance in it doubles.
    mStereoOffset = 2 * mMonoOffset;

    const int rate = basic::truncToInt32(mSampleRate);
    // A lower rate reuses the existing ring. Only a first call or a higher rate reallocates it and
    // restarts the indices; the write index needs no reset because it is rederived from the read
    // index on every sample.
    if (mDelayRing.empty() || rate > mAllocatedRate)
    {
        // Sized for the longest lookahead at this rate, so that a later
        // lookahead change (on the audio thread) never needs a bigger ring.
        mAllocatedRate = rate;
        const int longest = std::max(mLookaheadSamples, lookaheadSamplesFor(kMaxLookahead, mSampleRate));
        mRingSize = 4 * longest + kRingSpare;
        mDelayRing.assign(static_cast<size_t>(mRingSize), 0.0f);
        mGainPlan.assign(static_cast<size_t>(mRingSize), 1.0);
        mReadIndex = 0;
        mPlanIndex = 0;
    }
}

void Limiter::clearRings()
{
    std::fill(mDelayRing.begin(), mDelayRing.end(), 0.0f);
    std::fill(mGainPlan.begin(), mGainPlan.end(), 1.0);
}

void Limiter::reset()
{
    clearRings();
    mGain = 1.0;
    mWriteIndex = 0;
    mReadIndex = 0;
    mPlanIndex = 0;
    mBlockCountdown = 0;
}

void Limiter::planFor(double peak)
{
    // The gain that brings this block's peak exactly to the threshold; at or below the threshold
    // it is unity.
    const double target = peak <= mThreshold ? 1.0 : mThreshold / peak;
    const double d = target - mGain;
    const int blocks = mLookaheadBlocks;
    auto entry = [this](int k) -> double&
    { return mGainPlan[static_cast<size_t>((mPlanIndex + k) % mRingSize)]; };
    if (d < 0.0)
    {
        // Half of the fall in the first block, a quarter in the next, and so
        // on; the last block repeats the step before it, so the steps of all
        // blocks (16 samples each) add up to exactly d.
        double step = d * (1.0 / kBlock);
        // With 3 blocks the per-sample steps are d/32, d/64 and d/64; over 16 samples each they
        // come to d/2, d/4 and d/4, which adds up to d.
        for (int k = 0; k < blocks - 1; ++k)
        {
            step *= 0.5;
            // Plan entries are per-sample gain increments, one slot per block. min lets the
            // steepest fall already planned for a slot win over a gentler one, and a fall always
            // wins over a release.
            entry(k) = std::min(entry(k), step);
        }
        entry(blocks - 1) = std::min(entry(blocks - 1), step);
        // While this block leaves the delay the gain must not rise again
        // (a quieter block analysed meanwhile asks for a release step there).
        entry(blocks) = std::min(entry(blocks), 0.0);
    }
    else
    {
        // Each block asks for only d / mReleaseSamples per sample, and the request is renewed
        // block by block, so the rise slows down as the gain nears its target.
        const double step = d * mReleaseStep;
        for (int k = 0; k < blocks; ++k)
            entry(k) = std::min(entry(k), step);
    }
}

void Limiter::advanceGain(float& gainOut)
{
    mGain += mGainPlan[static_cast<size_t>(mPlanIndex)];
    if (mGain < 0.0)
        mGain = 0.0;
    gainOut = static_cast<float>(mGain);
    mGain += kGainGuard;
}

void Limiter::finishSample()
{
    if (--mBlockCountdown == 0)
    {
        // The slot that was used goes back to 1.0, which is larger than any step, so the next min
        // written into it sets it outright.
        mGainPlan[static_cast<size_t>(mPlanIndex)] = 1.0;
        mPlanIndex = wrap(mPlanIndex + 1);
    }
}

float Limiter::limit(double x) const
{
    // The plan brings the gain down in time; this catches what round-off or
    // a threshold lowered mid-plan would let through, so the output never
    // exceeds the threshold (times makeup), nor the ceiling.
    const double bound = std::min(mCeiling, mThreshold * mMakeup);
    return static_cast<float>(std::clamp(x, -bound, bound));
}

float Limiter::processMono(float in, float& gain)
{
    // The newest sample goes lookahead plus one block ahead of the read position.
    mWriteIndex = wrap(mReadIndex + mMonoOffset);
    mDelayRing[static_cast<size_t>(mWriteIndex)] = in;
    if (mBlockCountdown == 0)
    {
        mBlockCountdown = kBlock;
        double peak = 0.0;
        // The block checked is the one that leaves the delay mLookaheadBlocks blocks from now, so
        // the planned fall is complete just before it arrives.
        int at = wrap(mReadIndex + mLookaheadSamples);
        for (int i = 0; i < kBlock; ++i, at = wrap(at + 1))
            peak = std::max(peak, static_cast<double>(std::fabs(mDelayRing[static_cast<size_t>(at)])));
        planFor(peak);
    }
    advanceGain(gain);
    // The gain is advanced before the delayed sample is scaled, so this block's plan already
    // applies to its first sample.
    const double out = static_cast<double>(mDelayRing[static_cast<size_t>(mReadIndex)]) * mMakeup * mGain;
    mReadIndex = wrap(mReadIndex + 1);
    finishSample();
    return limit(out);
}

void Limiter::processStereo(float& left, float& right, float& gain)
{
    mWriteIndex = wrap(mReadIndex + mStereoOffset);
    mDelayRing[static_cast<size_t>(mWriteIndex)] = left;
    mDelayRing[static_cast<size_t>(wrap(mWriteIndex + 1))] = right;
    if (mBlockCountdown == 0)
    {
        mBlockCountdown = kBlock;
        double peak = 0.0;
        // Both channels of the upcoming block are scanned together, and one gain is shared by both
        // so the stereo image is kept.
        int at = wrap(mReadIndex + 2 * mLookaheadSamples);
        for (int i = 0; i < 2 * kBlock; ++i, at = wrap(at + 1))
            peak = std::max(peak, static_cast<double>(std::fabs(mDelayRing[static_cast<size_t>(at)])));
        planFor(peak);
    }
    advanceGain(gain);
    const double scale = mMakeup * mGain;
    left = limit(static_cast<double>(mDelayRing[static_cast<size_t>(mReadIndex)]) * scale);
    mReadIndex = wrap(mReadIndex + 1);
    right = limit(static_cast<double>(mDelayRing[static_cast<size_t>(mReadIndex)]) * scale);
    mReadIndex = wrap(mReadIndex + 1);
    finishSample();
}

// ---------------------------------------------------------------- module

LimiterModule::LimiterModule(int typeId, std::string name, double sampleRate, bool stereo,
                             CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true)
{
    if (stereo)
    {
        makeStereoInput("In", StereoRoutine::bind<&LimiterModule::receiveStereo>(this));
        mOutS = makeStereoOutput("Out");
        mOutS->setHelpKey("LimiterModuleA");
    }
    else
    {
        makeMonoInput("In", MonoRoutine::bind<&LimiterModule::receiveMono>(this));
        mOutM = makeMonoOutput("Out");
        mOutM->setHelpKey("LimiterModuleC");
    }
    mGainOut = makeMonoOutput("Gain");
    mGainOut->setHelpKey(stereo ? "LimiterModuleB" : "LimiterModuleD");
    mThresh = makeParam<VolParam>("Thresh", -60.0f, 0.0f, 0.0f, false, true);
    mRelease = makeParam<TimeParam>("Release", 0.5f, 60000.0f, 100.0f, false, true);
    mRelease->setRange(0.5f, 500.0f);
    mLookahead = makeParam<TimeParam>("Lookahead", 0.5f, 10.0f, 3.0f, false, false);
    mAutoGain = makeParam<EnumParam>("AutoGain", kOffOn, kOffOnCount);

    // Times are given in milliseconds and the core works in seconds. Auto gain starts on here and
    // is then set from the parameter by the tick below.
    mLimiter = std::make_unique<Limiter>(sampleRate, static_cast<double>(mThresh->getValue(0)), kCeiling,
                                         static_cast<double>(mRelease->getValue(0)) / 1000.0,
                                         static_cast<double>(mLookahead->getValue(0)) / 1000.0, true);
    paramClockTick(kBlockSize);
    // The rings are cleared because the tick above may have run recompute.
    mLimiter->clearRings();
    getParamClock()->addObserver(this);

    setHelpKey("LimiterModule");
    mThresh->setHelpKey("LimiterModuleE");
    mRelease->setHelpKey("LimiterModuleF");
    mLookahead->setHelpKey("LimiterModuleG");
    mAutoGain->setHelpKey("LimiterModuleH");
}

LimiterModule::~LimiterModule()
{
    if (ParamClock* clock = getParamClock())
        clock->removeObserver(this);
}

void LimiterModule::paramClockTick(int)
{
    Limiter& core = *mLimiter;
    const auto dB = static_cast<double>(mThresh->getValue(0));
    // Each setter runs recompute, so it is called only when the value actually changed.
    if (dB != core.thresholdDb())
        core.setThresholdDb(dB);
    const double release = static_cast<double>(mRelease->getValue(0)) / 1000.0;
    if (release != core.release())
        core.setRelease(release);
    const double lookahead = static_cast<double>(mLookahead->getValue(0)) / 1000.0;
    if (lookahead != core.lookahead())
        core.setLookahead(lookahead);
    const bool autoGain = mAutoGain->getIndex() == 1;
    if (autoGain != core.autoGain())
        core.setAutoGain(autoGain);
}

void LimiterModule::reset()
{
    // A start (a host's resume, a new rate) takes nothing of the sound
    // before it: neither the delayed samples nor the gain they brought down.
    mLimiter->reset();
}

void LimiterModule::setSampleRate(unsigned rate)
{
    mLimiter->setSampleRate(static_cast<double>(rate));
    ADspModule::setSampleRate(rate);
}

int LimiterModule::ownLatency() const
{
    // For example 3 ms at 48 kHz gives 144 + 16 = 160 samples.
    return mLimiter->lookaheadSamples() + Limiter::kBlock;
}

int LimiterModule::receiveMono(const float* in, int frames, int latency)
{
    // A zero-frame call carries a latency probe. It also brings the parameters into the core
    // before the latency is reported, and it comes ahead of the bypass check.
    if (frames == 0)
    {
        // The delay counts even while bypassed: compensation set for the
        // limiter stays put when it is switched in and out.
        paramClockTick(0);
        return mOutM->push(in, 0, latency + ownLatency());
    }
    if (isBypassed())
        return mOutM->push(in, frames, latency);
    // At most kBlockSize frames go through the limiter per call, which is the size of the local
    // buffers.
    const int n = std::clamp(frames, 0, kBlockSize);
    float block[kBlockSize];
    float gains[kBlockSize];
    Limiter& core = *mLimiter;
    for (int i = 0; i < n; ++i)
        block[i] = core.processMono(in[i], gains[i]);
    mOutM->push(block, n, latency);
    mGainOut->push(gains, n, latency);
    return 0;
}

int LimiterModule::receiveStereo(const float* left, const float* right, int frames, int latency)
{
    if (frames == 0)
    {
        paramClockTick(0);
        return mOutS->push(left, right, 0, latency + ownLatency());
    }
    if (isBypassed())
        return mOutS->push(left, right, frames, latency);
    const int n = std::clamp(frames, 0, kBlockSize);
    float l[kBlockSize];
    float r[kBlockSize];
    float gains[kBlockSize];
    Limiter& core = *mLimiter;
    for (int i = 0; i < n; ++i)
    {
        // The inputs are copied first because processStereo works on its arguments in place.
        l[i] = left[i];
        r[i] = right[i];
        core.processStereo(l[i], r[i], gains[i]);
    }
    mOutS->push(l, r, n, latency);
    mGainOut->push(gains, n, latency);
    return 0;
}

// ---------------------------------------------------------------- factory

void registerLimiterModules()
{
    // The number given to flagThenOwner is the stereo flag, so the stereo type passes 1 and the
    // mono type passes 0.
    creators::joinFactory({
        {moduletype::kLimiterModuleStereo, creators::flagThenOwner<LimiterModule, 1>()},
        {moduletype::kLimiterModuleMono, creators::flagThenOwner<LimiterModule, 0>()},
    });
}
