// The compressor and expander modules, plain and sidechain-keyed.
#include "modules/advanced/Compressors.h"

#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "modules/advanced/DynamicsRegistration.h"
#include "modules/basic/ModuleCommon.h"

#include <algorithm>

namespace
{
constexpr const char* kOffOn[] = {"OFF", "ON"};
constexpr int kOffOnCount = 2;

// Parameters of the dynamics modules never glide: a threshold that slid
// would rebuild the gain table on every block of the glide.
constexpr bool kVisible = false; // the "hidden" flag
constexpr bool kNoGlide = false; // the "smoothable" flag

int blockFrames(int frames)
{
    return std::clamp(frames, 0, kBlockSize);
}

// Runs one "In" block through a per-sample step that works in place and
// answers the gain, then pushes the block to "Out" and the gains to "Gain"
// (when the module has one). A probe of 0 frames passes straight on.
template <class Step>
int processMonoBlock(const float* in, int frames, int latency, OutputPinM* out, OutputPinM* gainOut,
                     Step step)
{
    const int n = blockFrames(frames);
    float block[kBlockSize];
    float gains[kBlockSize];
    for (int i = 0; i < n; ++i)
    {
        block[i] = in[i];
        gains[i] = step(block[i], i);
    }
    const int answer = out->push(block, n, latency);
    if (gainOut)
        gainOut->push(gains, n, latency);
    return answer;
}

template <class Step>
int processStereoBlock(const float* left, const float* right, int frames, int latency, OutputPinS* out,
                       OutputPinM* gainOut, Step step)
{
    const int n = blockFrames(frames);
    float l[kBlockSize];
    float r[kBlockSize];
    float gains[kBlockSize];
    for (int i = 0; i < n; ++i)
    {
        l[i] = left[i];
        r[i] = right[i];
        gains[i] = step(l[i], r[i], i);
    }
    const int answer = out->push(l, r, n, latency);
    if (gainOut)
        gainOut->push(gains, n, latency);
    return answer;
}

void storeSidechain(std::array<float, kBlockSize>& buffer, const float* in, int frames)
{
    const int n = blockFrames(frames);
    std::copy(in, in + n, buffer.begin());
}

float thresholdOf(const VolParam* thresh)
{
    return basic::dbToGain(thresh->getValue(0));
}

// The compare-and-set steps shared by all four: a value that differs from
// the core's is stored, and each store rebuilds the core's curve.
void updateThreshold(Compressor& core, const VolParam* p)
{
    const float v = p->getValue(0);
    if (v != core.thresholdDb())
        core.setThresholdDb(v);
}

void updateRatio(Compressor& core, const RatioParam* p)
{
    const float v = p->getValue(0);
    if (v != core.ratio())
        core.setRatio(v);
}

void updateKnee(Compressor& core, const ADspParam* p)
{
    const float v = p->getValue(0);
    if (v != core.knee())
        core.setKnee(v);
}

void updateAttack(Compressor& core, const TimeParam* p)
{
    const float v = p->getValue(0);
    if (v != core.attack())
        core.setAttackTime(v);
}

void updateRelease(Compressor& core, const TimeParam* p)
{
    const float v = p->getValue(0);
    if (v != core.release())
        core.setReleaseTime(v);
}

void updateAutoGain(Compressor& core, const EnumParam* p)
{
    const bool on = p->getIndex() != 0;
    if (on != core.autoGain())
        core.setAutoGain(on);
}

void updateHold(Compressor& core, const TimeParam* p)
{
    const float v = p->getValue(0);
    if (v != core.hold())
        core.setHoldTime(v);
}

void leaveClock(ADspModule* module)
{
    if (ParamClock* clock = module->getParamClock())
        clock->removeObserver(module);
}
} // namespace

// ---------------------------------------------------------------- Compressor

CompressorModule::CompressorModule(int typeId, std::string name, float sampleRate, bool stereo,
                                   CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true)
{
    if (stereo)
    {
        makeStereoInput("In", StereoRoutine::bind<&CompressorModule::receiveStereo>(this));
        mOutS = makeStereoOutput("Out");
    }
    else
    {
        makeMonoInput("In", MonoRoutine::bind<&CompressorModule::receiveMono>(this));
        mOutM = makeMonoOutput("Out");
    }
    mGainOut = makeMonoOutput("Gain");
    mThresh = makeParam<VolParam>("Thresh", -60.0f, 0.0f, -6.0f, kVisible, kNoGlide);
    mRatio = makeParam<RatioParam>("Ratio", 1.0f, 0.01f, 0.5f, kVisible, kNoGlide);
    mAttack = makeParam<TimeParam>("Attack", 0.1f, 1000.0f, 0.1f, kVisible, kNoGlide);
    mAttack->setRange(0.1f, 50.0f);
    mRelease = makeParam<TimeParam>("Release", 0.1f, 60000.0f, 100.0f, kVisible, kNoGlide);
    mRelease->setRange(0.1f, 1000.0f);
    mKnee = makeParam<ADspParam>("Knee", 0.0f, 40.0f, 0.0f, kVisible, kNoGlide);
    mAutoGain = makeParam<EnumParam>("AutoGain", kOffOn, kOffOnCount);
    mRmsTime = makeParam<TimeParam>("RMS Time", 0.0f, 50.0f, 1.0f, kVisible, kNoGlide);

    mCore = std::make_unique<Compressor>(sampleRate, thresholdOf(mThresh), mRatio->getValue(0),
                                         mAttack->getValue(0), mRelease->getValue(0), mKnee->getValue(0),
                                         mAutoGain->getValue(0) > 0.5f, false);
    mCore->sensor().clear();
    getParamClock()->addObserver(this);

    setHelpKey("CompressorModule");
    mThresh->setHelpKey("CompressorModuleA");
    mRatio->setHelpKey("CompressorModuleB");
    mAttack->setHelpKey("CompressorModuleC");
    mRelease->setHelpKey("CompressorModuleD");
    mKnee->setHelpKey("CompressorModuleE");
    mAutoGain->setHelpKey("CompressorModuleF");
    mGainOut->setHelpKey("CompressorModuleG");
    mRmsTime->setHelpKey("CompressorModuleH");
}

CompressorModule::~CompressorModule()
{
    leaveClock(this);
}

void CompressorModule::paramClockTick(int)
{
    Compressor& core = *mCore;
    updateThreshold(core, mThresh);
    updateRatio(core, mRatio);
    updateKnee(core, mKnee);
    updateAttack(core, mAttack);
    updateRelease(core, mRelease);
    updateAutoGain(core, mAutoGain);
    const float window = mRmsTime->getValue(0);
    if (window != core.rmsWindow())
        core.setRmsWindow(window);
}

void CompressorModule::reset()
{
    mCore->sensor().clear();
}

void CompressorModule::setSampleRate(unsigned rate)
{
    ADspModule::setSampleRate(rate);
    mCore->setSampleRate(static_cast<float>(rate));
}

int CompressorModule::receiveMono(const float* in, int frames, int latency)
{
    if (isBypassed())
        return mOutM->push(in, frames, latency);
    Compressor& core = *mCore;
    return processMonoBlock(in, frames, latency, mOutM, mGainOut,
                            [&core](float& x, int) { return core.processMono(x); });
}

int CompressorModule::receiveStereo(const float* left, const float* right, int frames, int latency)
{
    if (isBypassed())
        return mOutS->push(left, right, frames, latency);
    Compressor& core = *mCore;
    return processStereoBlock(left, right, frames, latency, mOutS, mGainOut,
                              [&core](float& l, float& r, int) { return core.processStereo(l, r); });
}

// ---------------------------------------------------------------- S/C Compressor

CompressorScModule::CompressorScModule(int typeId, std::string name, float sampleRate, bool stereo,
                                       CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true)
{
    ADspConnectable* in = nullptr;
    ADspConnectable* side = nullptr;
    ADspConnectable* out = nullptr;
    if (stereo)
    {
        in = makeStereoInput("In", StereoRoutine::bind<&CompressorScModule::receiveStereo>(this));
        side = makeStereoInput("Sidechain",
                               StereoRoutine::bind<&CompressorScModule::receiveSidechainStereo>(this));
        out = mOutS = makeStereoOutput("Out");
    }
    else
    {
        in = makeMonoInput("In", MonoRoutine::bind<&CompressorScModule::receiveMono>(this));
        side = makeMonoInput("Sidechain", MonoRoutine::bind<&CompressorScModule::receiveSidechainMono>(this));
        out = mOutM = makeMonoOutput("Out");
    }
    mGainOut = makeMonoOutput("Gain");
    mThresh = makeParam<VolParam>("Thresh", -60.0f, 0.0f, -6.0f, kVisible, kNoGlide);
    mRatio = makeParam<RatioParam>("Ratio", 1.0f, 0.01f, 0.5f, kVisible, kNoGlide);
    // A keyed compressor may react at once: its attack goes down to 0.
    mAttack = makeParam<TimeParam>("Attack", 0.0f, 1000.0f, 0.1f, kVisible, kNoGlide);
    mAttack->setRange(0.0f, 50.0f);
    mRelease = makeParam<TimeParam>("Release", 0.1f, 60000.0f, 100.0f, kVisible, kNoGlide);
    mRelease->setRange(0.1f, 1000.0f);
    mKnee = makeParam<ADspParam>("Knee", 0.0f, 40.0f, 0.0f, kVisible, kNoGlide);
    mAutoGain = makeParam<EnumParam>("AutoGain", kOffOn, kOffOnCount);

    mCore = std::make_unique<Compressor>(sampleRate, thresholdOf(mThresh), mRatio->getValue(0),
                                         mAttack->getValue(0), mRelease->getValue(0), mKnee->getValue(0),
                                         mAutoGain->getValue(0) > 0.5f, false);
    mCore->sensor().clear();
    getParamClock()->addObserver(this);

    setHelpKey("CompressorScModule");
    mThresh->setHelpKey("CompressorScModuleA");
    mRatio->setHelpKey("CompressorScModuleB");
    mAttack->setHelpKey("CompressorScModuleC");
    mRelease->setHelpKey("CompressorScModuleD");
    mKnee->setHelpKey("CompressorScModuleE");
    mAutoGain->setHelpKey("CompressorScModuleF");
    in->setHelpKey("CompressorScModuleG");
    side->setHelpKey("CompressorScModuleH");
    out->setHelpKey("CompressorScModuleI");
    mGainOut->setHelpKey("CompressorScModuleJ");
}

CompressorScModule::~CompressorScModule()
{
    leaveClock(this);
}

void CompressorScModule::paramClockTick(int)
{
    Compressor& core = *mCore;
    updateThreshold(core, mThresh);
    updateRatio(core, mRatio);
    updateKnee(core, mKnee);
    updateAttack(core, mAttack);
    updateRelease(core, mRelease);
    updateAutoGain(core, mAutoGain);
}

void CompressorScModule::reset()
{
    mSideLeft.fill(0.0f);
    mSideRight.fill(0.0f);
    mCore->sensor().clear();
}

void CompressorScModule::setSampleRate(unsigned rate)
{
    ADspModule::setSampleRate(rate);
    mCore->setSampleRate(static_cast<float>(rate));
}

int CompressorScModule::receiveMono(const float* in, int frames, int latency)
{
    if (isBypassed())
        return mOutM->push(in, frames, latency);
    Compressor& core = *mCore;
    const float* side = mSideLeft.data();
    return processMonoBlock(in, frames, latency, mOutM, mGainOut,
                            [&core, side](float& x, int i)
                            { return core.processMonoSidechain(x, side[i], 0.0f); });
}

int CompressorScModule::receiveStereo(const float* left, const float* right, int frames, int latency)
{
    if (isBypassed())
        return mOutS->push(left, right, frames, latency);
    Compressor& core = *mCore;
    const float* sideL = mSideLeft.data();
    const float* sideR = mSideRight.data();
    return processStereoBlock(left, right, frames, latency, mOutS, mGainOut,
                              [&core, sideL, sideR](float& l, float& r, int i)
                              { return core.processStereoSidechain(l, r, sideL[i], sideR[i], 0.0f); });
}

int CompressorScModule::receiveSidechainMono(const float* in, int frames, int)
{
    storeSidechain(mSideLeft, in, frames);
    return -1;
}

int CompressorScModule::receiveSidechainStereo(const float* left, const float* right, int frames, int)
{
    storeSidechain(mSideLeft, left, frames);
    storeSidechain(mSideRight, right, frames);
    return -1;
}

// ---------------------------------------------------------------- Expander

GateModule::GateModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true)
{
    if (stereo)
    {
        makeStereoInput("In", StereoRoutine::bind<&GateModule::receiveStereo>(this));
        mOutS = makeStereoOutput("Out");
    }
    else
    {
        makeMonoInput("In", MonoRoutine::bind<&GateModule::receiveMono>(this));
        mOutM = makeMonoOutput("Out");
    }
    mThresh = makeParam<VolParam>("Thresh", -60.0f, 0.0f, -6.0f, kVisible, kNoGlide);
    mRatio = makeParam<RatioParam>("Ratio", 0.01f, 1.0f, 0.5f, kVisible, kNoGlide);
    mAttack = makeParam<TimeParam>("Attack", 0.1f, 600000.0f, 0.1f, kVisible, kNoGlide);
    mAttack->setRange(0.1f, 50.0f);
    mRelease = makeParam<TimeParam>("Release", 0.1f, 60000.0f, 0.5f, kVisible, kNoGlide);
    mRelease->setRange(0.5f, 1000.0f);
    mHold = makeParam<TimeParam>("Hold", 0.0f, 100.0f, 0.0f, kVisible, kNoGlide);

    mCore = std::make_unique<Compressor>(sampleRate, thresholdOf(mThresh), mRatio->getValue(0),
                                         mAttack->getValue(0), mRelease->getValue(0), 0.0f, false, true);
    mCore->sensor().clear();
    getParamClock()->addObserver(this);

    setHelpKey("GateModule");
    mThresh->setHelpKey("GateModuleA");
    mRatio->setHelpKey("GateModuleB");
    mAttack->setHelpKey("GateModuleC");
    mRelease->setHelpKey("GateModuleD");
    mHold->setHelpKey("GateModuleE");
}

GateModule::~GateModule()
{
    leaveClock(this);
}

void GateModule::paramClockTick(int)
{
    Compressor& core = *mCore;
    updateThreshold(core, mThresh);
    updateRatio(core, mRatio);
    updateAttack(core, mAttack);
    updateRelease(core, mRelease);
    updateHold(core, mHold);
}

void GateModule::reset()
{
    mCore->sensor().clear();
}

void GateModule::setSampleRate(unsigned rate)
{
    ADspModule::setSampleRate(rate);
    mCore->setSampleRate(static_cast<float>(rate));
}

int GateModule::receiveMono(const float* in, int frames, int latency)
{
    if (isBypassed())
        return mOutM->push(in, frames, latency);
    Compressor& core = *mCore;
    return processMonoBlock(in, frames, latency, mOutM, nullptr,
                            [&core](float& x, int) { return core.processMono(x); });
}

int GateModule::receiveStereo(const float* left, const float* right, int frames, int latency)
{
    if (isBypassed())
        return mOutS->push(left, right, frames, latency);
    Compressor& core = *mCore;
    return processStereoBlock(left, right, frames, latency, mOutS, nullptr,
                              [&core](float& l, float& r, int) { return core.processStereo(l, r); });
}

// ---------------------------------------------------------------- S/C Expander

GateScModule::GateScModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true)
{
    ADspConnectable* in = nullptr;
    ADspConnectable* side = nullptr;
    ADspConnectable* out = nullptr;
    if (stereo)
    {
        in = makeStereoInput("In", StereoRoutine::bind<&GateScModule::receiveStereo>(this));
        side = makeStereoInput("Sidechain", StereoRoutine::bind<&GateScModule::receiveSidechainStereo>(this));
        out = mOutS = makeStereoOutput("Out");
    }
    else
    {
        in = makeMonoInput("In", MonoRoutine::bind<&GateScModule::receiveMono>(this));
        side = makeMonoInput("Sidechain", MonoRoutine::bind<&GateScModule::receiveSidechainMono>(this));
        out = mOutM = makeMonoOutput("Out");
    }
    mGainOut = makeMonoOutput("Gain");
    mThresh = makeParam<VolParam>("Thresh", -60.0f, 0.0f, -6.0f, kVisible, kNoGlide);
    mRatio = makeParam<RatioParam>("Ratio", 0.01f, 1.0f, 0.5f, kVisible, kNoGlide);
    mAttack = makeParam<TimeParam>("Attack", 0.1f, 600000.0f, 0.1f, kVisible, kNoGlide);
    mAttack->setRange(0.1f, 50.0f);
    mRelease = makeParam<TimeParam>("Release", 0.1f, 60000.0f, 0.5f, kVisible, kNoGlide);
    mRelease->setRange(0.5f, 1000.0f);
    mHold = makeParam<TimeParam>("Hold", 0.0f, 100.0f, 0.0f, kVisible, kNoGlide);
    mFloorParam = makeParam<VolParam>("Floor", -144.0f, 0.0f, -144.0f, kVisible, kNoGlide);

    mCore = std::make_unique<Compressor>(sampleRate, thresholdOf(mThresh), mRatio->getValue(0),
                                         mAttack->getValue(0), mRelease->getValue(0), 0.0f, false, true);
    mCore->sensor().clear();
    getParamClock()->addObserver(this);

    setHelpKey("GateScModule");
    mThresh->setHelpKey("GateScModuleA");
    mRatio->setHelpKey("GateScModuleB");
    mAttack->setHelpKey("GateScModuleC");
    mRelease->setHelpKey("GateScModuleD");
    mHold->setHelpKey("GateScModuleE");
    in->setHelpKey("GateScModuleF");
    side->setHelpKey("GateScModuleG");
    out->setHelpKey("GateScModuleH");
    mGainOut->setHelpKey("CompressorScModuleJ");
}

GateScModule::~GateScModule()
{
    leaveClock(this);
}

void GateScModule::paramClockTick(int)
{
    Compressor& core = *mCore;
    updateThreshold(core, mThresh);
    updateRatio(core, mRatio);
    updateAttack(core, mAttack);
    updateRelease(core, mRelease);
    updateHold(core, mHold);
    mFloor = basic::dbToGain(mFloorParam->getValue(0));
}

void GateScModule::reset()
{
    mSideLeft.fill(0.0f);
    mSideRight.fill(0.0f);
    mCore->sensor().clear();
}

void GateScModule::setSampleRate(unsigned rate)
{
    ADspModule::setSampleRate(rate);
    mCore->setSampleRate(static_cast<float>(rate));
}

int GateScModule::receiveMono(const float* in, int frames, int latency)
{
    if (isBypassed())
        return mOutM->push(in, frames, latency);
    Compressor& core = *mCore;
    const float* side = mSideLeft.data();
    const float floor = mFloor;
    return processMonoBlock(in, frames, latency, mOutM, mGainOut,
                            [&core, side, floor](float& x, int i)
                            { return core.processMonoSidechain(x, side[i], floor); });
}

int GateScModule::receiveStereo(const float* left, const float* right, int frames, int latency)
{
    if (isBypassed())
        return mOutS->push(left, right, frames, latency);
    Compressor& core = *mCore;
    const float* sideL = mSideLeft.data();
    const float* sideR = mSideRight.data();
    const float floor = mFloor;
    return processStereoBlock(left, right, frames, latency, mOutS, mGainOut,
                              [&core, sideL, sideR, floor](float& l, float& r, int i)
                              { return core.processStereoSidechain(l, r, sideL[i], sideR[i], floor); });
}

int GateScModule::receiveSidechainMono(const float* in, int frames, int)
{
    storeSidechain(mSideLeft, in, frames);
    return -1;
}

int GateScModule::receiveSidechainStereo(const float* left, const float* right, int frames, int)
{
    storeSidechain(mSideLeft, left, frames);
    storeSidechain(mSideRight, right, frames);
    return -1;
}

// ---------------------------------------------------------------- factory

namespace
{
template <class Module, bool Stereo> DspModuleFactory::Creator dynamicsCreator()
{
    return [](CompoundModule* o, ModuleTypeId id, std::string n, unsigned r) -> std::unique_ptr<ADspModule>
    { return std::make_unique<Module>(id, std::move(n), static_cast<float>(r), Stereo, o); };
}
} // namespace

void registerCompressorModules()
{
    auto& factory = DspModuleFactory::instance();
    factory.registerCreator(27, dynamicsCreator<CompressorModule, false>());
    factory.registerCreator(37, dynamicsCreator<CompressorModule, true>());
    factory.registerCreator(92, dynamicsCreator<CompressorScModule, false>());
    factory.registerCreator(93, dynamicsCreator<CompressorScModule, true>());
    factory.registerCreator(51, dynamicsCreator<GateModule, false>());
    factory.registerCreator(52, dynamicsCreator<GateModule, true>());
    factory.registerCreator(156, dynamicsCreator<GateScModule, false>());
    factory.registerCreator(157, dynamicsCreator<GateScModule, true>());
}
