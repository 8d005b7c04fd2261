// Crossfaders: CrossfaderM and CrossfaderS.
#include "modules/basic/Crossfaders.h"

#include "modules/basic/Registration.h"

#include <algorithm>

// ---------------------------------------------------------------- CrossfaderM

CrossfaderM::CrossfaderM(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
    // Both inputs reach the same receive, through receive1 and receive2, which differ only in the
    // index 0 or 1 that picks the gain and the probe flag.
    makeMonoInput("In 1", MonoRoutine::bind<&CrossfaderM::receive1>(this));
    makeMonoInput("In 2", MonoRoutine::bind<&CrossfaderM::receive2>(this));
    mOut = makeMonoOutput("Out");
    mBalance = makeParam<ADspParam>("Balance", 0.0f, 1.0f, 0.5f);
    mConnected = 0;
    // Called directly so mGains follow the Balance default before the first param-clock tick.
    paramClockTick(kBlockSize);
    reset();
    getParamClock()->addObserver(this);
    setHelpKey("CrossfaderM");
    mBalance->setHelpKey("CrossfaderMA");
}

void CrossfaderM::paramClockTick(int)
{
    // Balance 0.25 gives In 1 a gain of 0.25 and In 2 a gain of 0.75; the two gains always sum to
    // 1.
    const float b = mBalance->getValue(0);
    mGains[0] = b;
    mGains[1] = 1.0f - b;
}

void CrossfaderM::reset()
{
    std::fill(std::begin(mAcc), std::end(mAcc), 0.0f);
    mArrivals = 0;
    // Clearing mProbed lets each input forward a latency probe again.
    mProbed[0] = mProbed[1] = false;
}

void CrossfaderM::prepareLatencyProbe()
{
    mProbed[0] = mProbed[1] = false;
}

void CrossfaderM::monoInputConnected(InputPinM*)
{
    // mConnected counts the connected inputs; receive waits for that many arrivals before it emits
    // a block.
    ++mConnected;
}

void CrossfaderM::monoInputDisconnected(InputPinM*)
{
    --mConnected;
}

int CrossfaderM::receive1(const float* in, int frames, int latency)
{
    return receive(0, in, frames, latency);
}

int CrossfaderM::receive2(const float* in, int frames, int latency)
{
    return receive(1, in, frames, latency);
}

int CrossfaderM::receive(int k, const float* in, int frames, int latency)
{
    // A zero-frame block is a latency probe. The first probe from each input is pushed on, and a
    // second one from the same input returns -1 until prepareLatencyProbe clears the flag.
    if (frames == 0)
    {
        if (mProbed[k])
            return -1;
        mProbed[k] = true;
        return mOut->push(in, 0, latency);
    }
    const float g = mGains[k];
    // Each input is weighted as it arrives, so the order in which the two inputs deliver does not
    // matter.
    for (int i = 0; i < frames; ++i)
        mAcc[i] += in[i] * g;
    if (++mArrivals >= mConnected) // never stuck if a wire went mid-block
    {
        float out[kBlockSize];
        // The sum moves to a local block, so mAcc is zeroed and mArrivals reset before push runs.
        std::copy(mAcc, mAcc + frames, out);
        std::fill(mAcc, mAcc + frames, 0.0f);
        mArrivals = 0;
        mOut->push(out, frames, latency);
    }
    // Returns the incoming latency rather than the push's result, so the crossfader reports no
    // delay of its own.
    return latency;
}

// ---------------------------------------------------------------- CrossfaderS

CrossfaderS::CrossfaderS(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
    makeStereoInput("In 1", StereoRoutine::bind<&CrossfaderS::receive1>(this));
    makeStereoInput("In 2", StereoRoutine::bind<&CrossfaderS::receive2>(this));
    mOut = makeStereoOutput("Out");
    mBalance = makeParam<ADspParam>("Balance", 0.0f, 1.0f, 0.5f);
    mConnected = 0;
    paramClockTick(kBlockSize);
    reset();
    getParamClock()->addObserver(this);
    setHelpKey("CrossfaderS");
    mBalance->setHelpKey("CrossfaderSA");
}

void CrossfaderS::paramClockTick(int)
{
    const float b = mBalance->getValue(0);
    mGains[0] = b;
    mGains[1] = 1.0f - b;
}

void CrossfaderS::reset()
{
    std::fill(std::begin(mAccL), std::end(mAccL), 0.0f);
    std::fill(std::begin(mAccR), std::end(mAccR), 0.0f);
    mArrivals = 0;
    mProbed[0] = mProbed[1] = false;
}

void CrossfaderS::prepareLatencyProbe()
{
    mProbed[0] = mProbed[1] = false;
}

void CrossfaderS::stereoInputConnected(InputPinS*)
{
    ++mConnected;
}

void CrossfaderS::stereoInputDisconnected(InputPinS*)
{
    --mConnected;
}

int CrossfaderS::receive1(const float* left, const float* right, int frames, int latency)
{
    return receive(0, left, right, frames, latency);
}

int CrossfaderS::receive2(const float* left, const float* right, int frames, int latency)
{
    return receive(1, left, right, frames, latency);
}

// Follows CrossfaderM::receive, with one accumulator per side and one arrival count shared by
// both.
int CrossfaderS::receive(int k, const float* left, const float* right, int frames, int latency)
{
    if (frames == 0)
    {
        if (mProbed[k])
            return -1;
        mProbed[k] = true;
        return mOut->push(left, right, 0, latency);
    }
    const float g = mGains[k];
    for (int i = 0; i < frames; ++i)
    {
        mAccL[i] += left[i] * g;
        mAccR[i] += right[i] * g;
    }
    if (++mArrivals >= mConnected) // never stuck if a wire went mid-block
    {
        float outL[kBlockSize];
        float outR[kBlockSize];
        std::copy(mAccL, mAccL + frames, outL);
        std::copy(mAccR, mAccR + frames, outR);
        std::fill(mAccL, mAccL + frames, 0.0f);
        std::fill(mAccR, mAccR + frames, 0.0f);
        mArrivals = 0;
        mOut->push(outL, outR, frames, latency);
    }
    return latency;
}

// ---------------------------------------------------------------- factory

void registerCrossfaderModules()
{
    // Both crossfaders are built from their owner alone.
    basic::joinFactory({
        {moduletype::kCrossfaderM, basic::ownerOnly<CrossfaderM>()},
        {moduletype::kCrossfaderS, basic::ownerOnly<CrossfaderS>()},
    });
}
