// The envelope follower.
#include "modules/basic/EnvelopeFollower.h"

#include "modules/basic/ModuleCommon.h"
#include "modules/basic/Registration.h"

#include <cmath>
#include <limits>

using namespace basic;

namespace
{
// The follower's coefficient for a time constant in milliseconds.
float coefficientFor(float ms, unsigned sampleRate)
{
    // The time constant in samples is ms * rate / 1000, so q is minus its reciprocal. For example,
    // 10 ms at 48000 Hz is 480 samples, q ≈ -0.002083 and the coefficient ≈ 0.99792, which is the
    // share of the old envelope kept each sample.
    const float q = -1000.0f / (ms * static_cast<float>(sampleRate));
    return static_cast<float>(std::exp(static_cast<double>(q)));
}
} // namespace

EnvFollower::EnvFollower(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true)
{
    makeMonoInput("In", MonoRoutine::bind<&EnvFollower::receiveIn>(this));
    mOut = makeMonoOutput("Out");
    mAttack = makeParam<TimeParam>("Attack", 0.1f, 2000.0f, 10.0f);
    mRelease = makeParam<TimeParam>("Release", 0.1f, 2000.0f, 100.0f);
    mGain = makeParam<ADspParam>("Gain", 0.0f, std::numeric_limits<float>::max(), 1.0f);
    mGain->setRange(0.01f, 100.0f);
    mEnvelope = 0.0f;
    // No time can equal -1, so the tick below computes both coefficients before the first block.
    mAttackTime = mReleaseTime = -1.0f;
    paramClockTick(kBlockSize);
    getParamClock()->addObserver(this);
    setHelpKey("EnvFollower");
    mAttack->setHelpKey("EnvFollowerA");
    mRelease->setHelpKey("EnvFollowerB");
    mGain->setHelpKey("EnvFollowerC");
}

void EnvFollower::paramClockTick(int)
{
    // A coefficient is recomputed only when its time changes, so a tick with unchanged times costs
    // no exp.
    const float a = mAttack->getValue(0);
    if (a != mAttackTime)
    {
        mAttackTime = a;
        mAttackCoef = coefficientFor(a, mSampleRate);
    }
    const float r = mRelease->getValue(0);
    if (r != mReleaseTime)
    {
        mReleaseTime = r;
        mReleaseCoef = coefficientFor(r, mSampleRate);
    }
    mGainValue = mGain->getValue(0);
}

void EnvFollower::reset()
{
    mEnvelope = 0.0f;
    // Clearing the remembered times forces both coefficients to be recomputed from mSampleRate,
    // which may differ from the rate they were made for.
    mAttackTime = mReleaseTime = -1.0f;
    paramClockTick(kBlockSize);
}

int EnvFollower::receiveIn(const float* in, int frames, int latency)
{
    // Bypassed, the input goes on unchanged and the envelope state is left as it was.
    if (isBypassed())
        return mOut->push(in, frames, latency);
    float out[kBlockSize];
    float env = mEnvelope;
    for (int i = 0; i < frames; ++i)
    {
        const float r = std::fabs(in[i]);
        // A rising magnitude follows with the attack coefficient, a falling one with the release
        // coefficient.
        const float e = r > env ? mAttackCoef : mReleaseCoef;
        const float held = env * e;
        // One-pole step env = e*env + (1-e)*r. From env 0 with r = 1 and e = 0.99792, one sample
        // gives about 0.00208.
        env = held + r * (1.0f - e);
        env = env + kDenormalGuard;
        out[i] = mGainValue * env;
    }
    // The envelope carries over into the next block, so blocks join without a step.
    mEnvelope = env;
    return mOut->pushScratch(out, frames, latency);
}

// ---------------------------------------------------------------- factory

void registerEnvelopeFollowerModules()
{
    joinFactory({
        {moduletype::kEnvFollower, ownerOnly<EnvFollower>()},
    });
}
