/*
 * Binds one C++ effect object to the C record a VST 2.4 host drives. The constructor fills the
 * record with static trampolines and points its object field back at this instance, and each
 * trampoline recovers the instance with fromAeffect before calling a virtual operation. Host
 * opcodes pass through dispatcherProc into dispatch, which checks pointers, indexes and sizes
 * before they reach an override, and sends text answers through answerText and textForHost. No
 * exception from an override leaves a trampoline. effClose deletes the instance, so nothing may
 * touch it after that call returns.
 */
#include "platform/vst/VstEffect.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace vst
{

VstEffect::VstEffect(HostCallback host, int32_t numPrograms, int32_t numParams) : mHost(host)
{
    mRecord.magic = kEffectMagic;
    mRecord.dispatcher = &VstEffect::dispatcherProc;
    // The deprecated accumulating entry runs the replacing routine: a 2.4
    // host never calls it, an old one then still gets sound.
    mRecord.process = &VstEffect::processReplacingProc;
    mRecord.setParameter = &VstEffect::setParameterProc;
    mRecord.getParameter = &VstEffect::getParameterProc;
    // Negative counts become 0, so the host never sees a negative program or parameter count.
    mRecord.numPrograms = numPrograms > 0 ? numPrograms : 0;
    mRecord.numParams = numParams > 0 ? numParams : 0;
    // Defaults to one input and two outputs; a derived constructor changes them with setNumInputs
    // and setNumOutputs.
    mRecord.numInputs = 1;
    mRecord.numOutputs = 2;
    mRecord.ioRatio = 1.0f;
    // fromAeffect reads this field back, which is how every trampoline reaches this instance.
    mRecord.object = this;
    mRecord.version = 1;
    mRecord.processReplacing = &VstEffect::processReplacingProc;
    mRecord.processDoubleReplacing = nullptr;
}

VstEffect::~VstEffect() = default;

// A null record gives null, which each trampoline answers with its neutral value.
VstEffect* VstEffect::fromAeffect(AEffect* record)
{
    return record ? static_cast<VstEffect*>(record->object) : nullptr;
}

void VstEffect::setFlag(int32_t flag, bool on)
{
    // Bits other than flag keep their state: flags 0b101 with flag 0b100 turned off gives 0b001.
    if (on)
        mRecord.flags |= flag;
    else
        mRecord.flags &= ~flag;
}

void VstEffect::setEditor(std::unique_ptr<EditorHooks> editor)
{
    mEditor = std::move(editor);
    // The editor flag follows the pointer, so passing null both removes the editor and tells the
    // host there is none.
    setFlag(effFlagsHasEditor, mEditor != nullptr);
}

IntPtr VstEffect::callHost(int32_t opcode, int32_t index, IntPtr value, void* ptr, float opt)
{
    return mHost ? mHost(&mRecord, opcode, index, value, ptr, opt) : 0;
}

VstTimeInfo* VstEffect::getTimeInfo(int32_t mask)
{
    // The host returns the time info's address as its integer answer, so an answer of 0 becomes
    // null.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, mask));
}

void VstEffect::setParameterAutomated(int32_t index, float value)
{
    // The value is set before the host is told, so a host that reads the parameter back while
    // handling the notice gets what setParameter stored.
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void VstEffect::resume()
{
    // Only a definite yes (1) asks for MIDI; 0 (don't know) and -1 do not.
    if (canDo("receiveVstMidiEvent") == 1)
        wantEvents();
}

int32_t VstEffect::getPlugCategory()
{
    // Only the synth flag is consulted: any effect without it reports an unknown category.
    return (mRecord.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

namespace
{

// Text answers go through a string of our own, made fit for the host's
// buffer by the effect, and are cut to its limit.
template <typename Fn> IntPtr answerText(const VstEffect& effect, void* ptr, size_t capacity, Fn&& fill)
{
    // With a null buffer, fill is never called, so the derived class is not asked.
    if (!ptr)
        return 0;
    std::string text;
    const bool ok = fill(text);
    copyString(static_cast<char*>(ptr), effect.textForHost(text, capacity), capacity);
    // The text is written even when fill reports false, so the host gets an empty or partial
    // string rather than stale bytes.
    return ok ? 1 : 0;
}

} // namespace

// The default ignores capacity; an override can use it to make the text fit.
std::string VstEffect::textForHost(std::string_view text, size_t capacity) const
{
    (void)capacity;
    return std::string(text);
}

// Every opcode not listed, and every rejected argument, answers 0.
IntPtr VstEffect::dispatch(int32_t opcode, int32_t index, IntPtr value, void* ptr, float opt)
{
    switch (opcode)
    {
    case effOpen:
        open();
        return 0;
    case effClose:
        // The host lets go of the record: the instance ends here.
        close();
        // This runs the derived destructor and frees mRecord with it, so the host's record pointer
        // is invalid from here on; the return touches no member.
        delete this;
        return 1;
    case effSetProgram:
        // Programs outside 0..numPrograms-1 are dropped: with 4 programs, both 4 and -1 are
        // ignored.
        if (value >= 0 && value < mRecord.numPrograms)
            setProgram(static_cast<int32_t>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (ptr)
        {
            // Never read past the host's name, terminated or not.
            char name[kProgramNameCapacity + 1] = {};
            // strnlen stops at the first zero or after kProgramNameCapacity bytes; the array's
            // extra zeroed byte terminates a full-length name.
            std::memcpy(name, ptr, strnlen(static_cast<const char*>(ptr), kProgramNameCapacity));
            setProgramName(name);
        }
        return 0;
    case effGetProgramName:
        // The answer from answerText is dropped here, so these four opcodes answer 0 whatever the
        // text; the indexed and name opcodes below pass it on.
        answerText(*this, ptr, kProgramNameCapacity,
                   [&](std::string& t)
                   {
                       getProgramName(t);
                       return true;
                   });
        return 0;
    case effGetParamLabel:
        answerText(*this, ptr, kParamStringCapacity,
                   [&](std::string& t)
                   {
                       getParameterLabel(index, t);
                       return true;
                   });
        return 0;
    case effGetParamDisplay:
        answerText(*this, ptr, kParamStringCapacity,
                   [&](std::string& t)
                   {
                       getParameterDisplay(index, t);
                       return true;
                   });
        return 0;
    case effGetParamName:
        answerText(*this, ptr, kParamStringCapacity,
                   [&](std::string& t)
                   {
                       getParameterName(index, t);
                       return true;
                   });
        return 0;
    case effGetVu:
        // Scaled to an integer and truncated: 0.5 gives 16383.5, then 16383.
        return static_cast<IntPtr>(getVu() * 32767.0f);
    case effSetSampleRate:
        // Rates outside (0, 1e7) are dropped, and so is NaN, since both comparisons fail.
        if (opt > 0.0f && opt < 1.0e7f)
            setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        // Only 1..16777216 passes, so the cast to int32_t cannot wrap.
        if (value > 0 && value <= (1 << 24))
            setBlockSize(static_cast<int32_t>(value));
        return 0;
    case effMainsChanged:
        // A nonzero value means the effect is switched on.
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect:
        if (!mEditor || !ptr)
            return 0;
        return mEditor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
        return mEditor && mEditor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (mEditor)
            mEditor->close();
        return 0;
    case effEditIdle:
        if (mEditor)
            mEditor->idle();
        return 0;
    case effIdentify:
        return kIdentifyAnswer;
    case effGetChunk:
        if (!ptr)
            return 0;
        *static_cast<void**>(ptr) = nullptr;
        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        // The size must be positive and fit int32_t before the narrowing cast.
        if (!ptr || value <= 0 || value > INT32_MAX)
            return 0;
        return setChunk(ptr, static_cast<int32_t>(value), index != 0);
    case effProcessEvents:
        if (!ptr)
            return 0;
        return processEvents(static_cast<const VstEvents*>(ptr));
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
        // The index is checked against numParams before the override sees it.
        return ptr && index >= 0 && index < mRecord.numParams &&
                       string2parameter(index, static_cast<const char*>(ptr))
                   ? 1
                   : 0;
    case effGetProgramNameIndexed:
        return answerText(*this, ptr, kProgramNameCapacity,
                          [&](std::string& t)
                          { return getProgramNameIndexed(static_cast<int32_t>(value), index, t); });
    case effGetInputProperties:
    case effGetOutputProperties:
    {
        if (!ptr)
            return 0;
        // Zero-initialised, so fields an override leaves alone reach the host as zeros.
        VstPinProperties p{};
        const bool ok =
            opcode == effGetInputProperties ? getInputProperties(index, p) : getOutputProperties(index, p);
        if (!ok)
            return 0;
        // The last byte of each label is forced to zero, so the host gets terminated text whatever
        // the override wrote.
        p.label[kPinLabelCapacity - 1] = '\0';
        p.shortLabel[kVstMaxShortLabelLen - 1] = '\0';
        // Copied only on success, so a refused request leaves the host's buffer untouched.
        std::memcpy(ptr, &p, sizeof p);
        return 1;
    }
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetBypass:
        return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
        return answerText(*this, ptr, kEffectNameCapacity, [&](std::string& t) { return getEffectName(t); });
    case effGetVendorString:
        return answerText(*this, ptr, kVendorCapacity, [&](std::string& t) { return getVendorString(t); });
    case effGetProductString:
        return answerText(*this, ptr, kProductCapacity, [&](std::string& t) { return getProductString(t); });
    case effGetVendorVersion:
        return getVendorVersion();
    case effCanDo:
        if (!ptr)
            return 0;
        {
            // A canDo string is short; read at most 64 bytes of it.
            char text[65] = {};
            // At most 64 bytes are copied, and the 65th zero byte terminates them; a longer string
            // reaches canDo cut to 64 bytes.
            std::memcpy(text, ptr, strnlen(static_cast<const char*>(ptr), 64));
            return canDo(text);
        }
    case effGetTailSize:
        return getTailSize();
    case effGetVstVersion:
        return getVstVersion();
    case effSetEditKnobMode:
        return mEditor && mEditor->setKnobMode(static_cast<int>(value)) ? 1 : 0;
    case effStartProcess:
        startProcess();
        return 0;
    case effStopProcess:
        stopProcess();
        return 0;
    case effGetNumMidiInputChannels:
        return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels:
        return getNumMidiOutputChannels();
    default:
        return 0;
    }
}

IntPtr VstEffect::dispatcherProc(AEffect* e, int32_t opcode, int32_t index, IntPtr value, void* ptr,
                                 float opt)
{
    VstEffect* self = fromAeffect(e);
    if (!self)
        return 0;
    // Nothing may be thrown into the host: a failed answer is "don't know".
    try
    {
        // dispatch may delete self through effClose, so nothing after this call uses self.
        return self->dispatch(opcode, index, value, ptr, opt);
    }
    catch (...)
    {
        return 0;
    }
}

void VstEffect::processReplacingProc(AEffect* e, float** inputs, float** outputs, int32_t frames)
{
    VstEffect* self = fromAeffect(e);
    // Empty blocks and null channel arrays end the call with the outputs left as they are.
    if (!self || !inputs || !outputs || frames <= 0)
        return;
    // Each channel is checked against the current counts; a single null channel skips the whole
    // block.
    for (int32_t i = 0; i < self->mRecord.numInputs; ++i)
        if (!inputs[i])
            return;
    for (int32_t i = 0; i < self->mRecord.numOutputs; ++i)
        if (!outputs[i])
            return;
    // An exception part-way through leaves the outputs partly written; it is swallowed here.
    try
    {
        self->processReplacing(inputs, outputs, frames);
    }
    catch (...)
    {
    }
}

void VstEffect::setParameterProc(AEffect* e, int32_t index, float value)
{
    if (VstEffect* self = fromAeffect(e))
    {
        try
        {
            self->setParameter(index, value);
        }
        catch (...)
        {
        }
    }
}

float VstEffect::getParameterProc(AEffect* e, int32_t index)
{
    VstEffect* self = fromAeffect(e);
    if (!self)
        return 0.0f;
    try
    {
        // An exception from the override reads as 0.0, the same as an unknown instance.
        return self->getParameter(index);
    }
    catch (...)
    {
        return 0.0f;
    }
}

} // namespace vst
