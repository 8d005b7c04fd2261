// The compressor and expander modules, plain and sidechain-keyed.
#include "modules/advanced/Compressors.h"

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

// Clamping to 0..kBlockSize means a negative frame count gives an empty block, and an oversized
// one never runs past the fixed stack arrays in the block routines below.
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
    // n bounds the loop and both pushes. Copying into the local block lets the step rewrite each
    // sample in place without touching the caller's input buffer.
    const int n = blockFrames(frames);
    float block[kBlockSize];
    float gains[kBlockSize];
    for (int i = 0; i < n; ++i)
    {
        block[i] = in[i];
        // The step takes block[i] by reference, so the core writes the processed sample straight
        // back into the block. The index i lets the keyed steps read the sidechain sample at the
        // same position.
        gains[i] = step(block[i], i);
    }
    // Only the "Out" push decides the answer. The "Gain" pin's answer is dropped, and the pin is
    // skipped entirely for the plain expander, whose mGainOut stays null.
    const int answer = out->push(block, n, latency);
    if (gainOut)
        gainOut->push(gains, n, latency);
    return answer;
}

// This is the stereo form of processMonoBlock: both channels are copied and processed together,
// and one gain per frame is sent on "Gain".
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

// At most kBlockSize samples are copied. Entries past n keep the previous block's values, or the
// zeros reset() wrote.
void storeSidechain(std::array<float, kBlockSize>& buffer, const float* in, int frames)
{
    const int n = blockFrames(frames);
    std::copy(in, in + n, buffer.begin());
}

// "Thresh" is held in dB, but the core's constructor takes a linear threshold, so it is converted
// here. Later changes go through setThresholdDb, which takes dB.
float thresholdOf(const VolParam* thresh)
{
    return basic::dbToGain(thresh->getValue(0));
}

// The compare-and-set steps shared by all four: a value that differs from
// the core's is stored, and each store rebuilds the core's curve.
void updateThreshold(Compressor& core, const VolParam* p)
{
    // The value at frame 0 is enough because these parameters never glide, so it holds for the
    // whole block.
    const float v = p->getValue(0);
    // An exact float compare is enough here. An unchanged value must skip the setter, since every
    // setter rebuilds the 10000-entry gain table.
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
    // The enum index is compared, not its value: index 0 is "OFF", and any other index turns
    // makeup on.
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
} // namespace

// ---------------------------------------------------------------- shared part

CompressorCoreModule::CompressorCoreModule(int typeId, std::string name, float sampleRate, bool stereo,
                                           CompoundModule* owner, Kind kind)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true),
      mKeyed(kind == Kind::KeyedCompressor || kind == Kind::KeyedExpander)
{
    // Keyed and plain expanders share the expander mode of the core; keying only changes where the
    // level comes from.
    const bool expander = kind == Kind::Expander || kind == Kind::KeyedExpander;
    if (stereo)
    {
        // The "In" routine is bound to this object. For keyed kinds, "Sidechain" gets its own
        // routine, which only stores the block.
        mIn = makeStereoInput("In", StereoRoutine::bind<&CompressorCoreModule::receiveStereo>(this));
        if (mKeyed)
            mSide = makeStereoInput("Sidechain",
                                    StereoRoutine::bind<&CompressorCoreModule::receiveSidechainStereo>(this));
        // mOut and mOutS point to the same pin. mOut is the untyped handle the subclasses use for
        // help keys, while mOutS is used for pushing.
        mOut = mOutS = makeStereoOutput("Out");
    }
    else
    {
        mIn = makeMonoInput("In", MonoRoutine::bind<&CompressorCoreModule::receiveMono>(this));
        if (mKeyed)
            mSide = makeMonoInput("Sidechain",
                                  MonoRoutine::bind<&CompressorCoreModule::receiveSidechainMono>(this));
        mOut = mOutM = makeMonoOutput("Out");
    }
    // Only Kind::Expander lacks "Gain", so for it mGainOut stays null and the block routines skip
    // the gain push.
    if (kind != Kind::Expander)
        mGainOut = makeMonoOutput("Gain");

    mThresh = makeParam<VolParam>("Thresh", -60.0f, 0.0f, -6.0f, kVisible, kNoGlide);
    if (expander)
    {
        mRatio = makeParam<RatioParam>("Ratio", 0.01f, 1.0f, 0.5f, kVisible, kNoGlide);
        mAttack = makeParam<TimeParam>("Attack", 0.1f, 600000.0f, 0.1f, kVisible, kNoGlide);
        mAttack->setRange(0.1f, 50.0f);
        mRelease = makeParam<TimeParam>("Release", 0.1f, 60000.0f, 0.5f, kVisible, kNoGlide);
        mRelease->setRange(0.5f, 1000.0f);
        mHold = makeParam<TimeParam>("Hold", 0.0f, 100.0f, 0.0f, kVisible, kNoGlide);
        if (mKeyed)
            mFloorParam = makeParam<VolParam>("Floor", -144.0f, 0.0f, -144.0f, kVisible, kNoGlide);
    }
    else
    {
        mRatio = makeParam<RatioParam>("Ratio", 1.0f, 0.01f, 0.5f, kVisible, kNoGlide);
        // A keyed compressor may react at once: its attack goes down to 0.
        const float attackMin = mKeyed ? 0.0f : 0.1f;
        mAttack = makeParam<TimeParam>("Attack", attackMin, 1000.0f, 0.1f, kVisible, kNoGlide);
        mAttack->setRange(attackMin, 50.0f);
        mRelease = makeParam<TimeParam>("Release", 0.1f, 60000.0f, 100.0f, kVisible, kNoGlide);
        mRelease->setRange(0.1f, 1000.0f);
        mKnee = makeParam<ADspParam>("Knee", 0.0f, 40.0f, 0.0f, kVisible, kNoGlide);
        mAutoGain = makeParam<EnumParam>("AutoGain", kOffOn, kOffOnCount);
        if (!mKeyed)
            mRmsTime = makeParam<TimeParam>("RMS Time", 0.0f, 50.0f, 1.0f, kVisible, kNoGlide);
    }

    // Expanders have no "Knee" or "AutoGain", so the core starts with a 0 dB knee and makeup off.
    const float knee = mKnee ? mKnee->getValue(0) : 0.0f;
    const bool autoGain = mAutoGain && mAutoGain->getValue(0) > 0.5f;
    mCore =
        std::make_unique<Compressor>(sampleRate, thresholdOf(mThresh), mRatio->getValue(0),
                                     mAttack->getValue(0), mRelease->getValue(0), knee, autoGain, expander);
    // The core starts with an empty detector, a gain of 1.0 and no hold pending.
    mCore->reset();
    // Last: from here on the audio thread may tick this module.
    getParamClock()->addObserver(this);
}

CompressorCoreModule::~CompressorCoreModule()
{
    // getParamClock() is checked for null before the observer is removed.
    if (ParamClock* clock = getParamClock())
        clock->removeObserver(this);
}

// This runs once per parameter clock tick, and the frame count is not used. When several settings
// change in one tick, each setter rebuilds the table in turn.
void CompressorCoreModule::paramClockTick(int)
{
    Compressor& core = *mCore;
    updateThreshold(core, mThresh);
    updateRatio(core, mRatio);
    if (mKnee)
        updateKnee(core, mKnee);
    updateAttack(core, mAttack);
    updateRelease(core, mRelease);
    if (mAutoGain)
        updateAutoGain(core, mAutoGain);
    if (mHold)
        updateHold(core, mHold);
    // Only the plain compressor has "RMS Time"; for the other kinds mRmsTime is null and the
    // detector window keeps its value.
    if (mRmsTime)
    {
        const float window = mRmsTime->getValue(0);
        if (window != core.rmsWindow())
            core.setRmsWindow(window);
    }
    // The floor is converted on every tick without a compare, because it is a single conversion
    // and no table is rebuilt. Without "Floor", mFloor stays 0.
    if (mFloorParam)
        mFloor = basic::dbToGain(mFloorParam->getValue(0));
}

void CompressorCoreModule::reset()
{
    // Clearing both sidechain buffers stops a keyed module from taking its level from a signal
    // received before the reset.
    mSideLeft.fill(0.0f);
    mSideRight.fill(0.0f);
    // The gain a loud passage left must not carry on into the next start
    // (a host's resume, a new rate): the module starts as a new one would.
    mCore->reset();
}

void CompressorCoreModule::setSampleRate(unsigned rate)
{
    // The base class takes the new rate first. The core then re-times attack, release, hold and
    // the detector window from it.
    ADspModule::setSampleRate(rate);
    mCore->setSampleRate(static_cast<float>(rate));
}

int CompressorCoreModule::receiveMono(const float* in, int frames, int latency)
{
    // When bypassed, the input goes to "Out" unchanged and nothing is pushed on "Gain".
    if (isBypassed())
        return mOutM->push(in, frames, latency);
    Compressor& core = *mCore;
    if (!mKeyed)
        return processMonoBlock(in, frames, latency, mOutM, mGainOut,
                                [&core](float& x, int) { return core.processMono(x); });
    // The level comes from mSideLeft, which holds whatever block "Sidechain" received most
    // recently.
    const float* side = mSideLeft.data();
    // The floor is copied once per block, so a tick during the block cannot change it mid-block.
    // For the keyed compressor it stays 0.
    const float floor = mFloor;
    return processMonoBlock(in, frames, latency, mOutM, mGainOut,
                            [&core, side, floor](float& x, int i)
                            { return core.processMonoSidechain(x, side[i], floor); });
}

int CompressorCoreModule::receiveStereo(const float* left, const float* right, int frames, int latency)
{
    if (isBypassed())
        return mOutS->push(left, right, frames, latency);
    Compressor& core = *mCore;
    if (!mKeyed)
        return processStereoBlock(left, right, frames, latency, mOutS, mGainOut,
                                  [&core](float& l, float& r, int) { return core.processStereo(l, r); });
    // In stereo, each channel keys from its own stored sidechain channel.
    const float* sideL = mSideLeft.data();
    const float* sideR = mSideRight.data();
    const float floor = mFloor;
    return processStereoBlock(left, right, frames, latency, mOutS, mGainOut,
                              [&core, sideL, sideR, floor](float& l, float& r, int i)
                              { return core.processStereoSidechain(l, r, sideL[i], sideR[i], floor); });
}

// Only the block is stored and nothing is pushed on. The answer is -1.
int CompressorCoreModule::receiveSidechainMono(const float* in, int frames, int)
{
    storeSidechain(mSideLeft, in, frames);
    return -1;
}

// For a stereo sidechain, the left channel goes to mSideLeft and the right to mSideRight.
int CompressorCoreModule::receiveSidechainStereo(const float* left, const float* right, int frames, int)
{
    storeSidechain(mSideLeft, left, frames);
    storeSidechain(mSideRight, right, frames);
    return -1;
}

// ---------------------------------------------------------------- Compressor

CompressorModule::CompressorModule(int typeId, std::string name, float sampleRate, bool stereo,
                                   CompoundModule* owner)
    : CompressorCoreModule(typeId, std::move(name), sampleRate, stereo, owner, Kind::Compressor)
{
    setHelpKey("CompressorModule");
    mThresh->setHelpKey("CompressorModuleA");
    mRatio->setHelpKey("CompressorModuleB");
    mAttack->setHelpKey("CompressorModuleC");
    mRelease->setHelpKey("CompressorModuleD");
    mKnee->setHelpKey("CompressorModuleE");
    mAutoGain->setHelpKey("CompressorModuleF");
    // Kind::Compressor creates both "Gain" and "RMS Time", so neither pointer is null here.
    mGainOut->setHelpKey("CompressorModuleG");
    mRmsTime->setHelpKey("CompressorModuleH");
}

// ---------------------------------------------------------------- S/C Compressor

CompressorScModule::CompressorScModule(int typeId, std::string name, float sampleRate, bool stereo,
                                       CompoundModule* owner)
    : CompressorCoreModule(typeId, std::move(name), sampleRate, stereo, owner, Kind::KeyedCompressor)
{
    setHelpKey("CompressorScModule");
    mThresh->setHelpKey("CompressorScModuleA");
    mRatio->setHelpKey("CompressorScModuleB");
    mAttack->setHelpKey("CompressorScModuleC");
    mRelease->setHelpKey("CompressorScModuleD");
    mKnee->setHelpKey("CompressorScModuleE");
    mAutoGain->setHelpKey("CompressorScModuleF");
    // Only the keyed kinds set help keys on "In", "Sidechain" and "Out"; the plain kinds leave
    // them unset.
    mIn->setHelpKey("CompressorScModuleG");
    mSide->setHelpKey("CompressorScModuleH");
    mOut->setHelpKey("CompressorScModuleI");
    mGainOut->setHelpKey("CompressorScModuleJ");
}

// ---------------------------------------------------------------- Expander

GateModule::GateModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner)
    : CompressorCoreModule(typeId, std::move(name), sampleRate, stereo, owner, Kind::Expander)
{
    setHelpKey("GateModule");
    mThresh->setHelpKey("GateModuleA");
    mRatio->setHelpKey("GateModuleB");
    mAttack->setHelpKey("GateModuleC");
    mRelease->setHelpKey("GateModuleD");
    // The plain expander has no "Gain", so no help key is set for it.
    mHold->setHelpKey("GateModuleE");
}

// ---------------------------------------------------------------- S/C Expander

GateScModule::GateScModule(int typeId, std::string name, float sampleRate, bool stereo, CompoundModule* owner)
    : CompressorCoreModule(typeId, std::move(name), sampleRate, stereo, owner, Kind::KeyedExpander)
{
    setHelpKey("GateScModule");
    mThresh->setHelpKey("GateScModuleA");
    mRatio->setHelpKey("GateScModuleB");
    mAttack->setHelpKey("GateScModuleC");
    mRelease->setHelpKey("GateScModuleD");
    mHold->setHelpKey("GateScModuleE");
    mIn->setHelpKey("GateScModuleF");
    mSide->setHelpKey("GateScModuleG");
    mOut->setHelpKey("GateScModuleH");
    // The keyed expander shares the keyed compressor's page for "Gain".
    mGainOut->setHelpKey("CompressorScModuleJ");
}

// ---------------------------------------------------------------- factory

void registerCompressorModules()
{
    // Each of the four modules is registered under a mono and a stereo type id. The two entries
    // differ only in the flag template argument, 0 or 1.
    creators::joinFactory({
        {moduletype::kCompressorModuleMono, creators::flagThenOwner<CompressorModule, 0, float>()},
        {moduletype::kCompressorModuleStereo, creators::flagThenOwner<CompressorModule, 1, float>()},
        {moduletype::kCompressorScModuleMono, creators::flagThenOwner<CompressorScModule, 0, float>()},
        {moduletype::kCompressorScModuleStereo, creators::flagThenOwner<CompressorScModule, 1, float>()},
        {moduletype::kGateModuleMono, creators::flagThenOwner<GateModule, 0, float>()},
        {moduletype::kGateModuleStereo, creators::flagThenOwner<GateModule, 1, float>()},
        {moduletype::kGateScModuleMono, creators::flagThenOwner<GateScModule, 0, float>()},
        {moduletype::kGateScModuleStereo, creators::flagThenOwner<GateScModule, 1, float>()},
    });
}
