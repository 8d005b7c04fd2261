// The 3-way crossover.
#include "modules/advanced/Crossover.h"

#include "modules/advanced/AnalysisRegistration.h"
#include "modules/advanced/TapCommon.h"

#include <algorithm>

namespace
{
// The rate the filters are made for before the first reset brings the real one.
constexpr float kInitialFilterRate = 44100.0f;
} // namespace

// The filters are built at kInitialFilterRate, and reset() at the end of the constructor moves
// them to the module's own rate.
Crossover3Module::Crossover3Module(int typeId, std::string name, float sampleRate, bool stereo,
                                   CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true),
      mLow(kIirButterworth, kIirLowPass, 1, kInitialFilterRate),
      mHigh(kIirButterworth, kIirHighPass, 1, kInitialFilterRate)
{
    if (stereo)
    {
        makeStereoInput("In", StereoRoutine::bind<&Crossover3Module::receiveStereo>(this));
        mOutLS = makeStereoOutput("Out L");
        mOutMS = makeStereoOutput("Out M");
        mOutHS = makeStereoOutput("Out H");
    }
    else
    {
        makeMonoInput("In", MonoRoutine::bind<&Crossover3Module::receiveMono>(this));
        mOutL = makeMonoOutput("Out L");
        mOutM = makeMonoOutput("Out M");
        mOutH = makeMonoOutput("Out H");
    }
    mF1 = makeParam<FreqParam>("F1", 20.0f, 20000.0f, 500.0f);
    mF2 = makeParam<FreqParam>("F2", 20.0f, 20000.0f, 2000.0f);
    // reset() loads the corners and the rate and clears the filter state before the clock observer
    // is added and ticks can arrive.
    reset();
    getParamClock()->addObserver(this);
    setHelpKey("Crossover3Module");
    mF1->setHelpKey("Crossover3ModuleA");
    mF2->setHelpKey("Crossover3ModuleB");
}

// F1 sets the low-pass corner and F2 the high-pass corner. Both are read at frame 0 on every tick.
void Crossover3Module::updateCorners()
{
    mLow.setFrequency(mF1->getValue(0));
    mHigh.setFrequency(mF2->getValue(0));
}

void Crossover3Module::paramClockTick(int)
{
    updateCorners();
}

void Crossover3Module::reset()
{
    updateCorners();
    mLow.setSampleRate(static_cast<float>(mSampleRate));
    mHigh.setSampleRate(static_cast<float>(mSampleRate));
    mLow.clear();
    mHigh.clear();
}

int Crossover3Module::receiveMono(const float* samples, int frames, int latency)
{
    // A zero-frame probe is forwarded to all three outputs, and their answers are combined into
    // one.
    if (frames == 0)
    {
        const int l = mOutL->push(samples, 0, latency);
        const int m = mOutM->push(samples, 0, latency);
        const int h = mOutH->push(samples, 0, latency);
        return combineLatencyAnswers({l, m, h});
    }
    // The block is capped at kBlockSize so the stack arrays below cannot overflow.
    const int n = std::min(frames, kBlockSize);
    float x[kBlockSize], r[kBlockSize], m[kBlockSize];
    std::copy_n(samples, n, x);
    for (int i = 0; i < n; ++i)
    {
        // x: low band; r: input minus low band, then its high band; m: the rest.
        mLow.splitSample1(&x[i], &r[i]);
        // The second split works on the residual r: r keeps its high band, which goes to "Out H",
        // and m gets what remains, which goes to "Out M".
        mHigh.splitSample1(&r[i], &m[i]);
    }
    // The low band x goes to "Out L". These three pushes ignore their answers.
    mOutL->push(x, n, latency);
    mOutM->push(m, n, latency);
    mOutH->push(r, n, latency);
    return 0;
}

int Crossover3Module::receiveStereo(const float* left, const float* right, int frames, int latency)
{
    if (frames == 0)
    {
        const int l = mOutLS->push(left, right, 0, latency);
        const int m = mOutMS->push(left, right, 0, latency);
        const int h = mOutHS->push(left, right, 0, latency);
        return combineLatencyAnswers({l, m, h});
    }
    const int n = std::min(frames, kBlockSize);
    float xl[kBlockSize], rl[kBlockSize], ml[kBlockSize];
    float xr[kBlockSize], rr[kBlockSize], mr[kBlockSize];
    std::copy_n(left, n, xl);
    std::copy_n(right, n, xr);
    for (int i = 0; i < n; ++i)
    {
        // Each filter splits the left and right samples in one call; the steps and roles of the
        // buffers match the mono routine.
        mLow.splitPair1(&xl[i], &rl[i], &xr[i], &rr[i]);
        mHigh.splitPair1(&rl[i], &ml[i], &rr[i], &mr[i]);
    }
    mOutLS->push(xl, xr, n, latency);
    mOutMS->push(ml, mr, n, latency);
    mOutHS->push(rl, rr, n, latency);
    return latency;
}

// ---------------------------------------------------------------- factory

void registerCrossoverModules()
{
    creators::joinFactory({
        {moduletype::kCrossover3ModuleMono, creators::flagThenOwner<Crossover3Module, 0, float>()},
        {moduletype::kCrossover3ModuleStereo, creators::flagThenOwner<Crossover3Module, 1, float>()},
    });
}
