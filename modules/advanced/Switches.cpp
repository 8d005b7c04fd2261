// Switches: the 2-way switch, the N-to-1 switch and the crossfading 1-to-N
// switch.
#include "modules/advanced/Switches.h"

#include "engine/EditLock.h"
#include "modules/advanced/ControlsCommon.h"
#include "modules/advanced/ControlsRegistration.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace
{
// Index 0 is "OFF" and index 1 is "ON". Switch2::paramClockTick treats any index other than 0 as
// on.
constexpr const char* kOnOffItems[] = {"OFF", "ON"};

// The texts of a "State" choice list, one per pin, in pin order.
template <class Pin> std::vector<std::string> pinNames(const std::vector<Pin*>& pins)
{
    // Names are collected in pin order, so choice k of "State" names pin k. clampIndex then turns
    // that same k into the pin that is routed.
    std::vector<std::string> names;
    names.reserve(pins.size());
    for (const Pin* p : pins)
        names.push_back(p->getName());
    return names;
}

// A new "State" parameter whose choices are the given texts.
EnumParam* makeStateParam(ADspModule* module, const std::vector<std::string>& names)
{
    // items borrows the c_str pointers of names, which outlives this function because it is a
    // reference to the caller's list.
    std::vector<const char*> items;
    for (const std::string& n : names)
        items.push_back(n.c_str());
    return module->makeParam<EnumParam>("State", items.data(), static_cast<int>(items.size()));
}

// Replaces the choice texts. The audio thread reads the list in its
// parameter update, so the list is swapped while no block is processed.
void renameChoices(ADspModule* module, EnumParam* state, std::vector<std::string> names)
{
    // names is taken by value, so the caller's freshly built list can be moved into the parameter
    // rather than copied.
    EditLock::Guard guard(module->getEditLock());
    state->setItems(std::move(names));
    state->markChanged();
}

// Keeps a choice index within 0 .. count - 1. For example, index 9 with count 4 gives 3, and -1
// gives 0. Both N-pin constructors clamp count to at least 1, so the bounds handed to std::clamp
// are never reversed.
int clampIndex(int index, int count)
{
    return std::clamp(index, 0, count - 1);
}
} // namespace

// ---------------------------------------------------------------- Switch2

Switch2::Switch2(int typeId, std::string name, double sampleRate, int stereo, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true)
{
    // Only the pins and output of one kind are made, so exactly one of mOutM and mOutS stays null.
    // Only the routines of the matching kind are bound, so each passes through the output that
    // exists.
    if (stereo)
    {
        makeStereoInput("On", StereoRoutine::bind<&Switch2::receiveOnS>(this));
        makeStereoInput("Off", StereoRoutine::bind<&Switch2::receiveOffS>(this));
        mOutS = makeStereoOutput("Out");
    }
    else
    {
        makeMonoInput("On", MonoRoutine::bind<&Switch2::receiveOnM>(this));
        makeMonoInput("Off", MonoRoutine::bind<&Switch2::receiveOffM>(this));
        mOutM = makeMonoOutput("Out");
    }
    mState = makeParam<EnumParam>("State", kOnOffItems, 2);
    // The update is not run here: a new switch starts on the "OFF" path.
    getParamClock()->addObserver(this);
    setHelpKey("Switch2");
    mState->setHelpKey("Switch2A");
}

void Switch2::paramClockTick(int)
{
    // The block length is not needed: the flag only picks which of the two receive routines passes
    // its block on.
    mOn = mState->getIndex() != 0;
}

int Switch2::passM(const float* in, int frames, int latency)
{
    // The input block is copied into a local block of kBlockSize floats, and pushScratch is given
    // that copy. n comes from controls::blockFrames.
    const int n = controls::blockFrames(frames);
    float block[kBlockSize];
    std::copy_n(in, n, block);
    return mOutM->pushScratch(block, n, latency);
}

int Switch2::passS(const float* left, const float* right, int frames, int latency)
{
    const int n = controls::blockFrames(frames);
    float l[kBlockSize];
    float r[kBlockSize];
    std::copy_n(left, n, l);
    std::copy_n(right, n, r);
    return mOutS->pushScratch(l, r, n, latency);
}

int Switch2::receiveOnM(const float* in, int frames, int latency)
{
    // The input that is not chosen returns -1, the same "no path" answer that Switch1N treats as
    // winning over any other.
    return mOn ? passM(in, frames, latency) : -1;
}

int Switch2::receiveOffM(const float* in, int frames, int latency)
{
    return mOn ? -1 : passM(in, frames, latency);
}

int Switch2::receiveOnS(const float* left, const float* right, int frames, int latency)
{
    return mOn ? passS(left, right, frames, latency) : -1;
}

int Switch2::receiveOffS(const float* left, const float* right, int frames, int latency)
{
    return mOn ? -1 : passS(left, right, frames, latency);
}

// ---------------------------------------------------------------- SwitchN1

SwitchN1::SwitchN1(int typeId, std::string name, double sampleRate, int stereo, CompoundModule* owner,
                   int count)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true),
      mCount(std::clamp(count, 1, kMaxSwitchPins)), mStereo(stereo != 0)
{
    // Each input's routine gets the address of its slot as context; the slot holds this switch and
    // the 0-based index k. mSlots is a member array, so these addresses stay fixed for the
    // switch's life. Pins are named "In 1" .. "In N", one more than the index.
    for (int k = 0; k < mCount; ++k)
    {
        mSlots[static_cast<size_t>(k)] = {this, k};
        void* slot = &mSlots[static_cast<size_t>(k)];
        char pinName[16];
        std::snprintf(pinName, sizeof pinName, "In %d", k + 1);
        if (mStereo)
        {
            // The lambda captures nothing, so it can serve as a plain function pointer. It
            // recovers the slot from the context pointer and forwards the index to passS.
            StereoRoutine routine{slot,
                                  [](void* o, const float* l, const float* r, int n, int lat) -> int
                                  {
                                      auto* s = static_cast<Slot*>(o);
                                      return s->self->passS(s->index, l, r, n, lat);
                                  }};
            InputPinS* pin = makeStereoInput(pinName, routine);
            mInputsS.push_back(pin);
            // Attaching makes this switch an observer of the pin, so a rename reaches update. The
            // destructor detaches it again.
            pin->attach(this);
        }
        else
        {
            MonoRoutine routine{slot,
                                [](void* o, const float* in, int n, int lat) -> int
                                {
                                    auto* s = static_cast<Slot*>(o);
                                    return s->self->passM(s->index, in, n, lat);
                                }};
            InputPinM* pin = makeMonoInput(pinName, routine);
            mInputsM.push_back(pin);
            pin->attach(this);
        }
    }
    if (mStereo)
        mOutS = makeStereoOutput("Output");
    else
        mOutM = makeMonoOutput("Output");
    // The choices are built from the pins just made, so choice k selects input k.
    mState = mStereo ? makeStateParam(this, pinNames(mInputsS)) : makeStateParam(this, pinNames(mInputsM));
    getParamClock()->addObserver(this);
    setHelpKey("SwitchN1");
    mState->setHelpKey("SwitchN1A");
    // The selection is set from the stored choice now, so blocks that arrive before the first
    // parameter tick already use it.
    mSelected = clampIndex(mState->getIndex(), mCount);
}

SwitchN1::~SwitchN1()
{
    // The pins outlive this part of the module: they must not call back.
    for (InputPinM* pin : mInputsM)
        pin->detach(this);
    for (InputPinS* pin : mInputsS)
        pin->detach(this);
}

void SwitchN1::paramClockTick(int)
{
    // Called on the audio thread each parameter tick; only the input whose index equals mSelected
    // passes blocks on.
    mSelected = clampIndex(mState->getIndex(), mCount);
}

void SwitchN1::update(Observable*, int)
{
    renameChoices(this, mState, mStereo ? pinNames(mInputsS) : pinNames(mInputsM));
}

int SwitchN1::passM(int index, const float* in, int frames, int latency)
{
    // An unselected input answers a call with frames (n > 0) with 0 and pushes nothing.
    if (index != mSelected)
        return frames == 0 ? -1 : 0; // a probe finds no path through an unselected input
    // A zero-frame probe through the selected input is forwarded as an empty push, so the answer
    // comes from what lies downstream.
    if (frames == 0)
        return mOutM->push(controls::kSilentBlock, 0, latency);
    const int n = controls::blockFrames(frames);
    float block[kBlockSize];
    std::copy_n(in, n, block);
    return mOutM->pushScratch(block, n, latency);
}

int SwitchN1::passS(int index, const float* left, const float* right, int frames, int latency)
{
    // The same three cases as passM: unselected probe, unselected block, selected probe or block.
    if (index != mSelected)
        return frames == 0 ? -1 : 0;
    if (frames == 0)
        return mOutS->push(controls::kSilentBlock, controls::kSilentBlock, 0, latency);
    const int n = controls::blockFrames(frames);
    float l[kBlockSize];
    float r[kBlockSize];
    std::copy_n(left, n, l);
    std::copy_n(right, n, r);
    return mOutS->pushScratch(l, r, n, latency);
}

// ---------------------------------------------------------------- Switch1N

Switch1N::Switch1N(int typeId, std::string name, double sampleRate, int stereo, CompoundModule* owner,
                   int count)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true),
      mCount(std::clamp(count, 1, kMaxSwitchPins)), mStereo(stereo != 0)
{
    if (mStereo)
        makeStereoInput("In", StereoRoutine::bind<&Switch1N::receiveS>(this));
    else
        makeMonoInput("In", MonoRoutine::bind<&Switch1N::receiveM>(this));
    // Outputs are named "Out 0" .. "Out N-1", from 0, unlike the N-to-1 switch's "In 1" .. "In N".
    // Each output is attached so its renames reach update.
    for (int k = 0; k < mCount; ++k)
    {
        char pinName[16];
        std::snprintf(pinName, sizeof pinName, "Out %d", k);
        if (mStereo)
        {
            auto* pin = own<OutputPinS>(this, pinName);
            mOutputsS.push_back(pin);
            pin->attach(this);
            addStereoOutput(pin);
        }
        else
        {
            auto* pin = own<OutputPinM>(this, pinName);
            mOutputsM.push_back(pin);
            pin->attach(this);
            addMonoOutput(pin);
        }
    }
    mState = mStereo ? makeStateParam(this, pinNames(mOutputsS)) : makeStateParam(this, pinNames(mOutputsM));
    mSmooth = makeParam<TimeParam>("Smooth", 0.0f, 1000.0f, 10.0f, false, false);
    mSmooth->setRange(0.0f, 50.0f);
    // A new switch fades its first output in from silence.
    paramClockTick(kBlockSize);
    getParamClock()->addObserver(this);
    setHelpKey("Switch1N");
    mState->setHelpKey("Switch1NA");
    mSmooth->setHelpKey("Switch1NB");
}

Switch1N::~Switch1N()
{
    // Only one of the two lists is filled, depending on mStereo. Detaching stops the pins from
    // calling update on a destroyed switch.
    for (OutputPinM* pin : mOutputsM)
        pin->detach(this);
    for (OutputPinS* pin : mOutputsS)
        pin->detach(this);
}

void Switch1N::paramClockTick(int)
{
    // Fade length in samples is Smooth in milliseconds times the sample rate, divided by 1000 and
    // truncated. For example, 10 ms at 48000 Hz gives 480 samples.
    mFadeLength = controls::truncToInt32(static_cast<double>(mSmooth->getValue(0)) *
                                         static_cast<double>(mSampleRate) / 1000.0);
    const int k = clampIndex(mState->getIndex(), mCount);
    // A change during a running fade restarts it at gains 1 and 0, with the output faded until now
    // no longer pushed. The old current output becomes the one faded out.
    if (k != mCurrent)
    {
        mFadeLeft = mFadeLength;
        mPrevious = mCurrent;
        mCurrent = k;
        // With no fade length no fade runs, so the step is never used.
        mFadeStep = mFadeLength > 0 ? 1.0f / static_cast<float>(mFadeLength) : 1.0f;
        mGainPrevious = 1.0f;
        mGainCurrent = 0.0f;
    }
    // The flag is cleared and read in one atomic step, so each reset ends a fade once. It is
    // checked after the choice, so a reset in the same tick as a change jumps straight to the new
    // output.
    if (mResetPending.exchange(false))
        mFadeLeft = 0;
}

void Switch1N::reset()
{
    // Only sets the flag; the next paramClockTick on the audio thread applies it.
    mResetPending = true;
}

void Switch1N::update(Observable*, int)
{
    renameChoices(this, mState, mStereo ? pinNames(mOutputsS) : pinNames(mOutputsM));
}

int Switch1N::receiveM(const float* in, int frames, int latency)
{
    OutputPinM* current = mOutputsM[static_cast<size_t>(mCurrent)];
    // A probe goes only to the current output; an output being faded out gets no probe.
    if (frames == 0)
        return current->push(controls::kSilentBlock, 0, latency);
    const int n = controls::blockFrames(frames);
    float now[kBlockSize];
    // A fade that has ended, or never began, sends the input unchanged to the current output only.
    if (mFadeLeft < 1)
    {
        std::copy_n(in, n, now);
        return current->push(now, n, latency);
    }
    float before[kBlockSize];
    float gp = mGainPrevious;
    float gc = mGainCurrent;
    // Each sample uses the gains before they step, so the first sample of a fade gets previous 1
    // and current 0. For example, with 480 samples and blocks of 64, the eighth block runs
    // mFadeLeft down to -32 while the gains stay clamped at 0 and 1.
    for (int i = 0; i < n; ++i)
    {
        before[i] = in[i] * gp;
        now[i] = in[i] * gc;
        gp = std::max(gp - mFadeStep, 0.0f);
        gc = std::min(gc + mFadeStep, 1.0f);
        --mFadeLeft;
    }
    mGainPrevious = gp;
    mGainCurrent = gc;
    int previousAnswer = 0;
    // mPrevious is -1 only during the first fade after construction, which fades in from silence.
    if (mPrevious >= 0)
        previousAnswer = mOutputsM[static_cast<size_t>(mPrevious)]->push(before, n, latency);
    // For example, -1 read as unsigned is 4294967295, above any answer of 0 or more. Otherwise the
    // larger of the two answers is returned.
    const int currentAnswer = current->push(now, n, latency);
    // The larger answer, compared unsigned: "no path" (-1) wins.
    return static_cast<uint32_t>(previousAnswer) > static_cast<uint32_t>(currentAnswer) ? previousAnswer
                                                                                        : currentAnswer;
}

int Switch1N::receiveS(const float* left, const float* right, int frames, int latency)
{
    OutputPinS* current = mOutputsS[static_cast<size_t>(mCurrent)];
    if (frames == 0)
        return current->push(controls::kSilentBlock, controls::kSilentBlock, 0, latency);
    const int n = controls::blockFrames(frames);
    float nowL[kBlockSize];
    float nowR[kBlockSize];
    if (mFadeLeft < 1)
    {
        std::copy_n(left, n, nowL);
        std::copy_n(right, n, nowR);
        return current->push(nowL, nowR, n, latency);
    }
    float beforeL[kBlockSize];
    float beforeR[kBlockSize];
    float gp = mGainPrevious;
    float gc = mGainCurrent;
    for (int i = 0; i < n; ++i)
    {
        beforeL[i] = left[i] * gp;
        beforeR[i] = right[i] * gp;
        nowL[i] = left[i] * gc;
        nowR[i] = right[i] * gc;
        gp = std::max(gp - mFadeStep, 0.0f);
        gc = std::min(gc + mFadeStep, 1.0f);
        --mFadeLeft;
    }
    mGainPrevious = gp;
    mGainCurrent = gc;
    int previousAnswer = 0;
    if (mPrevious >= 0)
        previousAnswer = mOutputsS[static_cast<size_t>(mPrevious)]->push(beforeL, beforeR, n, latency);
    const int currentAnswer = current->push(nowL, nowR, n, latency);
    return static_cast<uint32_t>(previousAnswer) > static_cast<uint32_t>(currentAnswer) ? previousAnswer
                                                                                        : currentAnswer;
}

// ---------------------------------------------------------------- factory

namespace
{
// Pin counts 2 .. kMaxSwitchPins make kMaxSwitchPins - 1 counts: 7 when the maximum is 8.
static_assert(kMaxSwitchPins - 1 == moduletype::kSwitchPinCounts, "one type id per count of switched pins");

// Joins one run of switch ids: the first id for 2 pins, then 3, ... 8.
template <class SwitchClass, int Flag, ModuleTypeId FirstId, int... Steps>
void joinCounts(std::integer_sequence<int, Steps...>)
{
    // The pack expands to one entry per step s, with id FirstId + s and a pin count of s + 2. For
    // example, steps 0 .. 6 give ids FirstId .. FirstId + 6 for 2 .. 8 pins.
    controls::joinFactory({{FirstId + Steps, controls::flagOwnerCount<SwitchClass, Flag, Steps + 2>()}...});
}
} // namespace

void registerSwitchModules()
{
    // Flag 0 registers the mono 2-way switch and flag 1 the stereo one.
    controls::joinFactory({
        {moduletype::kSwitch2Mono, controls::flagThenOwner<Switch2, 0>()},
        {moduletype::kSwitch2Stereo, controls::flagThenOwner<Switch2, 1>()},
    });
    const auto steps = std::make_integer_sequence<int, moduletype::kSwitchPinCounts>();
    joinCounts<Switch1N, 0, moduletype::kSwitch1NMono>(steps);
    joinCounts<Switch1N, 1, moduletype::kSwitch1NStereo>(steps);
    joinCounts<SwitchN1, 0, moduletype::kSwitchN1Mono>(steps);
    joinCounts<SwitchN1, 1, moduletype::kSwitchN1Stereo>(steps);
}
