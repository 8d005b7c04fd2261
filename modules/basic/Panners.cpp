// Panners: Panner (mono in) and PannerS (stereo in).
#include "modules/basic/Panners.h"

#include "modules/basic/Registration.h"

using namespace basic;

APannerBase::APannerBase(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
}

// The derived constructors call this after making their own pins, so "Position" is the last item
// made.
void APannerBase::finishConstruction(const char* helpKey, const char* positionKey)
{
    mPosition = makeParam<ADspParam>("Position", 0.0f, 1.0f, 0.5f);
    // The first update finds no previous gain: 0.5 on each side, no ramp.
    paramClockTick(kBlockSize);
    getParamClock()->addObserver(this);
    setHelpKey(helpKey);
    mPosition->setHelpKey(positionKey);
}

void APannerBase::paramClockTick(int)
{
    const float p = mPosition->getValue(0);
    // mLastPosition starts at basic::kEmptySentinel, so the first call always sets a target; after
    // that, an unchanged position starts no new ramp.
    if (p == mLastPosition)
        return;
    mLastPosition = p;
    // Only the left gain is stored: the right is p in steady state and 1 - g during a ramp. For
    // example, p = 0.25 gives 0.75 left and 0.25 right.
    mLeftGain.setTarget(1.0f - p);
}

void APannerBase::reset()
{
    mLeftGain.stepsLeft = 0;
}

// ---------------------------------------------------------------- Panner

Panner::Panner(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : APannerBase(typeId, std::move(name), sampleRate, owner)
{
    makeMonoInput("In", MonoRoutine::bind<&Panner::receiveIn>(this));
    mOut = makeStereoOutput("Out");
    finishConstruction("Panner", "PannerA");
}

int Panner::receiveIn(const float* in, int frames, int latency)
{
    float outL[kBlockSize];
    float outR[kBlockSize];
    if (!mLeftGain.ramping())
    {
        // When no ramp is running, the two gains are the target and the position, fixed for the
        // whole block.
        const float gl = mLeftGain.target;
        const float gr = mLastPosition;
        for (int i = 0; i < frames; ++i)
        {
            outL[i] = in[i] * gl;
            outR[i] = in[i] * gr;
        }
    }
    else
    {
        for (int i = 0; i < frames; ++i)
        {
            // During a ramp each sample takes the next left gain, and the right gain is its
            // complement, so the sides still add up to 1.
            const float g = mLeftGain.next();
            outL[i] = in[i] * g;
            outR[i] = in[i] * (1.0f - g);
        }
    }
    // The latency received is passed on unchanged.
    return mOut->pushScratch(outL, outR, frames, latency);
}

// ---------------------------------------------------------------- PannerS

PannerS::PannerS(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : APannerBase(typeId, std::move(name), sampleRate, owner)
{
    makeStereoInput("In", StereoRoutine::bind<&PannerS::receiveIn>(this));
    mOut = makeStereoOutput("Out");
    finishConstruction("PannerS", "PannerSA");
}

int PannerS::receiveIn(const float* left, const float* right, int frames, int latency)
{
    float outL[kBlockSize];
    float outR[kBlockSize];
    if (!mLeftGain.ramping())
    {
        // Each side is scaled by its own gain, so at the centre (0.5) both sides are halved, not
        // passed through.
        const float gl = mLeftGain.target;
        const float gr = mLastPosition;
        for (int i = 0; i < frames; ++i)
        {
            outL[i] = left[i] * gl;
            outR[i] = right[i] * gr;
        }
    }
    else
    {
        for (int i = 0; i < frames; ++i)
        {
            const float g = mLeftGain.next();
            outL[i] = left[i] * g;
            // As in Panner, the right gain is the complement of each ramp step.
            outR[i] = right[i] * (1.0f - g);
        }
    }
    return mOut->pushScratch(outL, outR, frames, latency);
}

// ---------------------------------------------------------------- factory

void registerPannerModules()
{
    joinFactory({
        {moduletype::kPanner, ownerOnly<Panner>()},
        {moduletype::kPannerS, ownerOnly<PannerS>()},
    });
}
