// Comparator, rectifier and chaos.
#include "modules/advanced/Comparators.h"

#include "modules/advanced/ControlsCommon.h"
#include "modules/advanced/ControlsRegistration.h"
#include "modules/dsp/Random.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------- Comparator

Comparator::Comparator(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true)
{
    // The pin is not stored. Each block delivered to it reaches receiveIn through the bound
    // routine.
    makeMonoInput("In", MonoRoutine::bind<&Comparator::receiveIn>(this));
    mOut = makeMonoOutput("Out");
    mThresholdParam = makeParam<ADspParam>("Threshold", -1e20f, 1e20f, 0.0f);
    mThresholdParam->setRange(-1.0f, 1.0f);
    mDivideBy = makeParam<IntegerParam>("Divide by", 1.0f, 32.0f, 1.0f);
    // Threshold and divisor are copied into mThreshold and mDivisor only on parameter-clock ticks,
    // so receiveIn uses the last tick's values for the whole block.
    getParamClock()->addObserver(this);
    setHelpKey("Comparator");
    mThresholdParam->setHelpKey("ComparatorA");
    mDivideBy->setHelpKey("ComparatorB");
}

void Comparator::paramClockTick(int)
{
    mThreshold = mThresholdParam->getValue(0);
    // The divisor is read as a whole number. Exactly 1 selects the plain comparison, and 2 to 32
    // select the divider.
    mDivisor = controls::truncToInt32(mDivideBy->getValue(0));
}

void Comparator::reset()
{
    mThreshold = 0.0f;
    mDivisor = 0;
    mCrossings = 0;
    mLevel = 1.0f;
    mAbove = false;
}

int Comparator::receiveIn(const float* in, int frames, int latency)
{
    const int n = controls::blockFrames(frames);
    // Bypassed: the signal and the latency before it pass on unchanged.
    if (isBypassed())
        return mOut->push(in, n, latency);
    float out[kBlockSize];
    // Plain mode keeps no state: a sample below the threshold gives -1, and one equal to or above
    // it gives +1.
    if (mDivisor == 1)
    {
        for (int i = 0; i < n; ++i)
            out[i] = in[i] < mThreshold ? -1.0f : 1.0f;
    }
    else
    {
        // A frequency divider: the level flips every mDivisor crossings.
        for (int i = 0; i < n; ++i)
        {
            const float x = in[i];
            // A crossing counts only when a sample passes strictly beyond the threshold on the
            // other side. A sample equal to it leaves mAbove as it is, so a signal resting on the
            // threshold does not chatter. For example, with mDivisor 2, a sine around the
            // threshold crosses twice per cycle and the level flips on every second crossing, so
            // the output square has half the input frequency.
            if ((!mAbove && x > mThreshold) || (mAbove && x < mThreshold))
            {
                mAbove = !mAbove;
                if (++mCrossings >= mDivisor)
                {
                    mCrossings = 0;
                    // mCrossings, mAbove and mLevel carry over between blocks, so one output
                    // period may span several blocks.
                    mLevel = 0.0f - mLevel;
                }
            }
            out[i] = mLevel;
        }
    }
    // Output built in the stack buffer goes out through pushScratch. The bypass path instead hands
    // the input pointer on with push.
    return mOut->pushScratch(out, n, latency);
}

// ---------------------------------------------------------------- Rectify

Rectify::Rectify(int typeId, std::string name, double sampleRate, int stereo, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true)
{
    // The stereo flag fixes the pin layout for the module's life. Only the matching receive
    // routine is bound and only the matching output pointer is set.
    if (stereo)
    {
        makeStereoInput("In", StereoRoutine::bind<&Rectify::receiveS>(this));
        mOutS = makeStereoOutput("Out");
    }
    else
    {
        makeMonoInput("In", MonoRoutine::bind<&Rectify::receiveM>(this));
        mOutM = makeMonoOutput("Out");
    }
    // fold mirrors anything at or below t to 2t - x. With t = -0.5, x = -0.8 becomes -0.2 and x =
    // -1 becomes 0. With t = 0 it is plain full-wave rectification.
    mThresholdParam = makeParam<ADspParam>("Threshold", -1.0f, 0.0f, 0.0f);
    // No update here: the first parameter-clock tick precedes the first block.
    getParamClock()->addObserver(this);
    setHelpKey("Rectify");
    mThresholdParam->setHelpKey("RectifyA");
}

void Rectify::paramClockTick(int)
{
    mThreshold = mThresholdParam->getValue(0);
}

int Rectify::receiveM(const float* in, int frames, int latency)
{
    const int n = controls::blockFrames(frames);
    if (isBypassed())
        return mOutM->push(in, n, latency);
    float out[kBlockSize];
    for (int i = 0; i < n; ++i)
        out[i] = fold(in[i], mThreshold);
    return mOutM->pushScratch(out, n, latency);
}

int Rectify::receiveS(const float* left, const float* right, int frames, int latency)
{
    const int n = controls::blockFrames(frames);
    if (isBypassed())
        return mOutS->push(left, right, n, latency);
    float l[kBlockSize];
    float r[kBlockSize];
    // Both channels fold against the same threshold, sample by sample, with no state kept, so
    // reset has nothing to clear.
    for (int i = 0; i < n; ++i)
    {
        l[i] = fold(left[i], mThreshold);
        r[i] = fold(right[i], mThreshold);
    }
    return mOutS->pushScratch(l, r, n, latency);
}

// ---------------------------------------------------------------- Chaos

Chaos::Chaos(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true),
      mEffectParams(getEffectParams())
{
    // Trig is the only pin made. The module acts on the effect only through perturb, never through
    // an output.
    InputPinM* trig = makeMonoInput("Trig", MonoRoutine::bind<&Chaos::receiveTrig>(this));
    mAmountParam = makeParam<PercentParam>("Amount", 0.0f, 1.0f, 1.0f);
    mTrigLvl = makeParam<ADspParam>("TrigLvl", 0.0f, 1.0f, 0.5f);
    // Reads "Amount" once before registering, so mAmount holds the parameter's value even before
    // the first tick.
    paramClockTick(kBlockSize);
    getParamClock()->addObserver(this);
    setHelpKey("Chaos");
    trig->setHelpKey("ChaosC");
    mAmountParam->setHelpKey("ChaosA");
    mTrigLvl->setHelpKey("ChaosB");
}

void Chaos::paramClockTick(int)
{
    mAmount = mAmountParam->getValue(0);
}

void Chaos::reset()
{
    mHigh = true;
}

int Chaos::receiveTrig(const float* in, int frames, int latency)
{
    // An empty delivery passes on the latency it received.
    if (frames == 0)
        return latency;
    const int n = controls::blockFrames(frames);
    // mHigh means the trigger has been seen above the level and must fall to it before the next
    // rise counts. reset sets it true, so a trigger that is already high does not fire.
    if (mHigh)
    {
        // Armed again only once the trigger has fallen to the level.
        for (int i = 0; i < n; ++i)
            if (in[i] <= mTrigLvl->getValue(i))
                mHigh = false;
        // This block only disarms: a rise later in the same block counts from the next block on.
        // Both paths answer latency 0, whatever arrived.
        return 0;
    }
    // The loop stops at the first rise, so each block causes at most one perturb. The level is
    // read per sample through getValue(i).
    for (int i = 0; i < n && !mHigh; ++i)
        if (in[i] > mTrigLvl->getValue(i))
        {
            mHigh = true;
            perturb();
        }
    return 0;
}

void Chaos::perturb()
{
    // Without an exported parameter list there is nothing to move.
    if (!mEffectParams)
        return;
    const float amount = mAmount;
    // The list is read again for every parameter: setting one may not change
    // it, but nothing here relies on that.
    for (size_t j = 0; j < mEffectParams->size(); ++j)
    {
        ADspParam* p = (*mEffectParams)[j];
        if (!p->isChaosEnabled())
            continue;
        const int taper = p->getTaper();
        const float v = p->getNormalisedValue();
        // The knob position of the value, through the parameter's taper.
        float pos = v;
        // On a logarithmic taper the knob position is the cube root of the normalised value,
        // written as 10^(log10 v / 3); on an inverse-logarithmic taper it is the cube. For
        // example, 0.125 gives 0.5 on the logarithmic taper.
        if (taper == TaperLogarithmic)
        {
            const auto l = static_cast<float>(std::log10(static_cast<double>(v)));
            pos = static_cast<float>(std::pow(10.0, static_cast<double>(l / 3.0f)));
        }
        else if (taper == TaperInverseLogarithmic)
            pos = v * v * v;

        // A window of width "Amount" around it, kept inside 0..1.
        float lo = pos - amount / 2.0f;
        float hi = pos + amount / 2.0f;
        // The window keeps its width when it meets an edge. With pos 0.9 and Amount 0.4, lo 0.7
        // and hi 1.1 become lo 0.6, so the draw lands in 0.6..1.0. With pos 0.1, lo -0.1 moves to
        // 0 and hi to 0.4.
        if (lo < 0.0f)
        {
            hi = hi - lo;
            lo = 0.0f;
        }
        if (hi > 1.0f)
            lo = lo - (hi - 1.0f);

        const int r = sdxRandom();
        const float moved =
            static_cast<float>(static_cast<double>(r) / kSdxRandomMax * static_cast<double>(amount)) + lo;

        float value = moved;
        // The drawn position goes back through the inverse of the taper mapping above: the cube
        // for logarithmic, the cube root for inverse-logarithmic.
        if (taper == TaperLogarithmic)
            value = moved * moved * moved;
        else if (taper == TaperInverseLogarithmic)
        {
            const auto l = static_cast<float>(std::log10(static_cast<double>(moved)));
            value = static_cast<float>(std::pow(10.0, static_cast<double>(l / 3.0f)));
        }
        // A negative position makes log10 NaN on the inverse-logarithmic path, and such a value is
        // not written.
        if (std::isfinite(value))
            p->setNormalised(value);
    }
}

// ---------------------------------------------------------------- factory

void registerComparatorModules()
{
    // Rectify's two ids differ only in the stereo flag handed to it before the owner.
    controls::joinFactory({
        {moduletype::kComparator, controls::ownerOnly<Comparator>()},
        {moduletype::kRectifyMono, controls::flagThenOwner<Rectify, 0>()},
        {moduletype::kRectifyStereo, controls::flagThenOwner<Rectify, 1>()},
        {moduletype::kChaos, controls::ownerOnly<Chaos>()},
    });
}
