/*
 * Loads a plug-in, either from a shared library with dlopen or from an entry function in this
 * process, and calls its entry with a static host callback. It then drives the returned record
 * through its dispatcher and routine pointers. Every call the plug-in makes back is recorded in
 * calls, marked if it arrived while a process call was under way, and answered from the host's own
 * settings. Text and pin queries get guarded fields whose overruns land in fieldOverruns, and
 * runStrict checks audio buffers for writes outside their frames, into inputs and into an earlier
 * call's buffers. The expected order is load or fromEntry, then startUp, then processing, and
 * finally close or destruction.
 */
#include "tests/vsthost/host/VstHost.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <string>

namespace
{

// The instance being created: a plug-in may call its host from inside the
// entry, before the host knows the record (and often with a null record).
thread_local VstTestHost* tCreating = nullptr;

// A field the host hands the plug-in to fill: its length as the interface
// gives it, zeroed, then a guard zone of marked bytes. Text that runs into
// the guard is still read whole (a plug-in that overruns still tells its
// name), and the run is reported.
class GuardedField
{
  public:
    // Bytes of guard after the field, so overrun() can report at most this many.
    static constexpr size_t kGuard = 256;
    // A plug-in that writes exactly this byte value into the guard leaves no trace there.
    static constexpr unsigned char kMark = 0xa5;

    // The whole store starts marked and only the field's own bytes are zeroed, so a plug-in that
    // writes nothing yields an empty string.
    explicit GuardedField(size_t length) : mLength(length), mStore(length + kGuard, kMark)
    {
        std::fill(mStore.begin(), mStore.begin() + static_cast<std::ptrdiff_t>(length), 0);
    }
    void* data() { return mStore.data(); }
    // How far past the field's end the last changed byte of the guard lies
    // (0: untouched).
    size_t overrun() const
    {
        // Scans backwards so the farthest changed byte decides. For example, with a field of 8
        // bytes and a plug-in writing 11 letters plus a zero at index 11, bytes 8 to 11 differ,
        // the loop stops at i = 12, and it returns 4.
        for (size_t i = mStore.size(); i > mLength; --i)
            if (mStore[i - 1] != kMark)
                return i - mLength;
        return 0;
    }
    std::string text()
    {
        // The last guard byte is forced to zero so the read below ends inside the store, even when
        // the plug-in wrote no terminator; text that ran into the guard still comes back whole.
        mStore.back() = 0;
        return reinterpret_cast<const char*>(mStore.data());
    }

  private:
    size_t mLength;
    std::vector<unsigned char> mStore;
};

// The interface's length of the text a query asks for, terminating zero
// included, and the query's name.
struct TextQuery
{
    int32_t opcode;
    size_t length;
    const char* name;
};
// Opcodes missing from this table are given the general name length by textQuery.
constexpr TextQuery kTextQueries[] = {
    {vst::effGetProgramName, vst::kVstMaxProgNameLen, "effGetProgramName"},
    {vst::effGetParamLabel, vst::kVstMaxParamStrLen, "effGetParamLabel"},
    {vst::effGetParamDisplay, vst::kVstMaxParamStrLen, "effGetParamDisplay"},
    {vst::effGetParamName, vst::kVstMaxParamStrLen, "effGetParamName"},
    {vst::effGetProgramNameIndexed, vst::kVstMaxProgNameLen, "effGetProgramNameIndexed"},
    {vst::effGetEffectName, vst::kVstMaxEffectNameLen, "effGetEffectName"},
    {vst::effGetVendorString, vst::kVstMaxVendorStrLen, "effGetVendorString"},
    {vst::effGetProductString, vst::kVstMaxProductStrLen, "effGetProductString"},
};

// A linear lookup; an unknown opcode gets kVstMaxNameLen and a generic name, so askText works for
// any opcode.
const TextQuery& textQuery(int32_t opcode)
{
    for (const TextQuery& q : kTextQueries)
        if (q.opcode == opcode)
            return q;
    static const TextQuery kOther{0, vst::kVstMaxNameLen, "text query"};
    return kOther;
}

} // namespace

// The host is made before the library is opened so that it owns the handle; on every failure below
// the empty return destroys it, and its destructor closes whatever library was opened.
std::unique_ptr<VstTestHost> VstTestHost::load(const std::string& path, std::string* error,
                                               VstEntryChoice entry, int32_t hostVersion)
{
    auto fail = [&](const std::string& why)
    {
        if (error)
            *error = why;
        return std::unique_ptr<VstTestHost>();
    };
    std::unique_ptr<VstTestHost> host(new VstTestHost());
    host->hostVersion = hostVersion;
    host->mPath = path;
    // The directory is the path up to its last slash, or "." without one:
    // "/usr/lib/vst/MaFreeverb-vst.so" gives "/usr/lib/vst". It is what audioMasterGetDirectory
    // answers.
    const auto slash = path.find_last_of('/');
    host->mDirectory = slash == std::string::npos ? "." : path.substr(0, slash);

    // RTLD_NOW makes unresolved symbols fail here, at load, rather than at the first call that
    // needs them.
    host->mLibrary = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!host->mLibrary)
    {
        const char* why = dlerror();
        // dlerror can give nothing, and then the path stands in for the reason.
        return fail(std::string("cannot load: ") + (why ? why : path));
    }

    // Standard tries VSTPluginMain before main, MainOnly tries only main, and VstPluginMainOnly
    // tries only VSTPluginMain; the first symbol found wins and its name is kept for entryName.
    std::vector<const char*> names;
    if (entry != VstEntryChoice::MainOnly)
        names.push_back("VSTPluginMain");
    if (entry != VstEntryChoice::VstPluginMainOnly)
        names.push_back("main");
    vst::PluginEntryProc proc = nullptr;
    for (const char* name : names)
    {
        if (void* sym = dlsym(host->mLibrary, name))
        {
            proc = reinterpret_cast<vst::PluginEntryProc>(sym);
            host->mEntryName = name;
            break;
        }
    }
    if (!proc)
        return fail("no entry point");
    return create(std::move(host), proc, error);
}

// No library is involved here, so the destructor has nothing to close beyond the record.
std::unique_ptr<VstTestHost> VstTestHost::fromEntry(vst::PluginEntryProc entry, std::string* error,
                                                    int32_t hostVersion)
{
    std::unique_ptr<VstTestHost> host(new VstTestHost());
    host->hostVersion = hostVersion;
    host->mEntryName = "(in process)";
    host->mDirectory = ".";
    if (!entry)
    {
        if (error)
            *error = "no entry point";
        return nullptr;
    }
    return create(std::move(host), entry, error);
}

// tCreating is set only for the span of the entry call, so calls the plug-in makes before its
// record carries user are charged to this host, and later calls with neither are charged to none.
std::unique_ptr<VstTestHost> VstTestHost::create(std::unique_ptr<VstTestHost> host, vst::PluginEntryProc proc,
                                                 std::string* error)
{
    auto fail = [&](const std::string& why)
    {
        if (error)
            *error = why;
        return std::unique_ptr<VstTestHost>();
    };
    tCreating = host.get();
    vst::AEffect* effect = proc(&VstTestHost::hostCallback);
    tCreating = nullptr;
    if (!effect)
        return fail("the entry returned no effect");
    // The magic is checked before user is written, so a record without it is never changed.
    if (effect->magic != vst::kEffectMagic)
        return fail("the entry returned a record without the effect magic");
    // From here on hostCallback finds the host through the record rather than through tCreating.
    effect->user = host.get();
    host->mEffect = effect;
    return host;
}

// close runs first, while the library is still mapped, since the dispatcher it calls lives in that
// library.
VstTestHost::~VstTestHost()
{
    close();
    // SDX_VSTHOST_KEEP_LOADED keeps files mapped, so that leak reports at exit can name their code.
    if (mLibrary && !std::getenv("SDX_VSTHOST_KEEP_LOADED"))
        dlclose(mLibrary);
}

// After effClose the record is forgotten and never touched again, since effClose may free it; the
// probe effect's instance is deleted by it. A second close does nothing.
void VstTestHost::close()
{
    if (!mEffect)
        return;
    mEffect->dispatcher(mEffect, vst::effClose, 0, 0, nullptr, 0.0f);
    mEffect = nullptr;
}

int VstTestHost::countCalls(int32_t opcode) const
{
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [&](const VstHostCall& c) { return c.opcode == opcode; }));
}

// The time signature is always set to 4/4 and marked valid; the other flags follow the arguments.
// With ppqValid and tempoValid set and playing clear, for instance, flags are TimeSigValid |
// PpqPosValid | TempoValid.
void VstTestHost::setTransport(double samplePos, double ppqPos, double tempo, bool ppqValid, bool tempoValid,
                               bool playing)
{
    time.samplePos = samplePos;
    time.ppqPos = ppqPos;
    time.tempo = tempo;
    time.timeSigNumerator = 4;
    time.timeSigDenominator = 4;
    time.flags = vst::kVstTimeSigValid | (ppqValid ? vst::kVstPpqPosValid : 0) |
                 (tempoValid ? vst::kVstTempoValid : 0) | (playing ? vst::kVstTransportPlaying : 0);
    timeAvailable = true;
}

// When no host can be found, only the version query gets an answer (kVstVersion) and nothing is
// recorded.
vst::IntPtr VstTestHost::hostCallback(vst::AEffect* effect, int32_t opcode, int32_t index, vst::IntPtr value,
                                      void* ptr, float opt)
{
    // A record without user falls back to the instance being created; the call is also noted as
    // having come with a null record.
    VstTestHost* host = effect && effect->user ? static_cast<VstTestHost*>(effect->user) : tCreating;
    VstHostCall call{opcode, index, value, opt, effect == nullptr};
    if (!host)
        return opcode == vst::audioMasterVersion ? vst::kVstVersion : 0;
    // The flag comes from process and runStrict, which set mInProcess around the plug-in's
    // routine.
    call.duringProcess = host->mInProcess;
    host->calls.push_back(call);
    return host->answer(call, ptr);
}

vst::IntPtr VstTestHost::answer(const VstHostCall& call, void* ptr)
{
    using namespace vst;
    switch (call.opcode)
    {
    case audioMasterVersion:
        return hostVersion;
    case audioMasterAutomate:
        automation.emplace_back(call.index, call.opt);
        return 1;
    // The request is counted and its mask kept even when no time is available.
    case audioMasterGetTime:
        ++timeRequests;
        lastTimeMask = static_cast<int32_t>(call.value);
        if (!timeAvailable)
            return 0;
        // The answer is a copy in a member, so the pointer stays valid after this returns and the
        // plug-in cannot change the host's own transport through it.
        mTimeAnswer = time;
        mTimeAnswer.sampleRate = sampleRate;
        return reinterpret_cast<IntPtr>(&mTimeAnswer);
    case audioMasterIOChanged:
        ++ioChangedCount;
        return 1;
    case audioMasterGetSampleRate:
        // The rate is truncated to an integer, so 44100.0 gives 44100.
        return static_cast<IntPtr>(sampleRate);
    case audioMasterGetBlockSize:
        return blockSize;
    case audioMasterGetCurrentProcessLevel:
        // 2 while a process call is under way, 1 otherwise.
        return mInProcess ? 2 : 1;
    case audioMasterGetAutomationState:
        return 1;
    case audioMasterGetVendorString:
        copyString(static_cast<char*>(ptr), "Sonadrix", kVstMaxVendorStrLen);
        // The return reports whether there was a buffer to fill.
        return ptr ? 1 : 0;
    case audioMasterGetProductString:
        copyString(static_cast<char*>(ptr), "Sonadrix test host", kVstMaxProductStrLen);
        return ptr ? 1 : 0;
    case audioMasterGetVendorVersion:
        return 1;
    case audioMasterCanDo:
    {
        // Without text there is nothing to match, so the answer is no.
        if (!ptr)
            return 0;
        static const char* const kYes[] = {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo",
                                           "sizeWindow",    "startStopProcess", "acceptIOChanges"};
        const char* text = static_cast<const char*>(ptr);
        // strncmp reads at most 64 bytes of the plug-in's text; anything not in kYes is answered
        // 0.
        for (const char* y : kYes)
            if (std::strncmp(text, y, 64) == 0)
                return 1;
        return 0;
    }
    case audioMasterGetLanguage:
        return 1;
    case audioMasterGetDirectory:
        // Points into mDirectory, so it stays valid as long as this host lives and the path is
        // unchanged.
        return reinterpret_cast<IntPtr>(mDirectory.c_str());
    // Accepted and answered 1; besides the entry in calls nothing is kept.
    case audioMasterWantMidi:
    case audioMasterUpdateDisplay:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
    case audioMasterSizeWindow:
        return 1;
    default:
        return 0;
    }
}

// Without a record every opcode answers 0 and reaches nothing. effClose goes through close so that
// mEffect is cleared, and later dispatches then answer 0.
vst::IntPtr VstTestHost::dispatch(int32_t opcode, int32_t index, vst::IntPtr value, void* ptr, float opt)
{
    if (!mEffect)
        return 0;
    if (opcode == vst::effClose)
    {
        close();
        return 1;
    }
    return mEffect->dispatcher(mEffect, opcode, index, value, ptr, opt);
}

// startUp sends rate and block size after open and before resume, and startProcess comes last.
void VstTestHost::startUp()
{
    open();
    setSampleRate(static_cast<float>(sampleRate));
    setBlockSize(blockSize);
    resume();
    startProcess();
}

void VstTestHost::setSampleRate(float rate)
{
    // The rate is stored before dispatching, so an audioMasterGetSampleRate made during the call
    // already gets the new value.
    sampleRate = rate;
    dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate);
}

void VstTestHost::setBlockSize(int32_t frames)
{
    blockSize = frames;
    dispatch(vst::effSetBlockSize, 0, frames);
}

int32_t VstTestHost::numInputs() const
{
    return mEffect ? mEffect->numInputs : 0;
}
int32_t VstTestHost::numOutputs() const
{
    return mEffect ? mEffect->numOutputs : 0;
}
int32_t VstTestHost::numParams() const
{
    return mEffect ? mEffect->numParams : 0;
}
int32_t VstTestHost::numPrograms() const
{
    return mEffect ? mEffect->numPrograms : 0;
}
int32_t VstTestHost::flags() const
{
    return mEffect ? mEffect->flags : 0;
}
int32_t VstTestHost::uniqueId() const
{
    return mEffect ? mEffect->uniqueID : 0;
}
int32_t VstTestHost::initialDelay() const
{
    return mEffect ? mEffect->initialDelay : 0;
}

// Each query gets a fresh field sized for its opcode. An overrun is noted under the query's name
// and index, such as "effGetParamName 3", and the text is returned all the same.
std::string VstTestHost::askText(int32_t opcode, int32_t index, vst::IntPtr value, vst::IntPtr* answer)
{
    const TextQuery& query = textQuery(opcode);
    GuardedField field(query.length);
    const vst::IntPtr result = dispatch(opcode, index, value, field.data());
    if (answer)
        *answer = result;
    noteOverrun(field.overrun(), query.length, std::string(query.name) + " " + std::to_string(index));
    return field.text();
}

void VstTestHost::noteOverrun(size_t bytes, size_t length, const std::string& what)
{
    if (bytes > 0)
        fieldOverruns.push_back(what + ": written up to " + std::to_string(bytes) + " past the end of its " +
                                std::to_string(length) + " bytes");
}

std::string VstTestHost::effectName()
{
    return askText(vst::effGetEffectName);
}
std::string VstTestHost::vendorString()
{
    return askText(vst::effGetVendorString);
}
std::string VstTestHost::productString()
{
    return askText(vst::effGetProductString);
}
int32_t VstTestHost::vendorVersion()
{
    return static_cast<int32_t>(dispatch(vst::effGetVendorVersion));
}
int32_t VstTestHost::vstVersion()
{
    return static_cast<int32_t>(dispatch(vst::effGetVstVersion));
}
int32_t VstTestHost::plugCategory()
{
    return static_cast<int32_t>(dispatch(vst::effGetPlugCategory));
}

vst::IntPtr VstTestHost::canDo(const std::string& text)
{
    std::string copy = text; // the plug-in gets a writable, terminated string
    return dispatch(vst::effCanDo, 0, 0, copy.data());
}

std::string VstTestHost::paramName(int32_t index)
{
    return askText(vst::effGetParamName, index);
}
std::string VstTestHost::paramLabel(int32_t index)
{
    return askText(vst::effGetParamLabel, index);
}
std::string VstTestHost::paramDisplay(int32_t index)
{
    return askText(vst::effGetParamDisplay, index);
}

// Parameters go through the record's own routines, not the dispatcher.
float VstTestHost::getParameter(int32_t index)
{
    return mEffect ? mEffect->getParameter(mEffect, index) : 0.0f;
}

void VstTestHost::setParameter(int32_t index, float value)
{
    if (mEffect)
        mEffect->setParameter(mEffect, index, value);
}

// The choice is wrapped in the begin and end opcodes, as a host brackets a program change.
void VstTestHost::setProgram(int32_t program)
{
    dispatch(vst::effBeginSetProgram);
    dispatch(vst::effSetProgram, 0, program);
    dispatch(vst::effEndSetProgram);
}

int32_t VstTestHost::getProgram()
{
    return static_cast<int32_t>(dispatch(vst::effGetProgram));
}
std::string VstTestHost::programName()
{
    return askText(vst::effGetProgramName);
}

void VstTestHost::setProgramName(const std::string& name)
{
    std::string copy = name;
    dispatch(vst::effSetProgramName, 0, 0, copy.data());
}

bool VstTestHost::programNameIndexed(int32_t index, std::string& name)
{
    vst::IntPtr answer = 0;
    // The value passed is -1, and a nonzero answer from the plug-in means the index had a name.
    name = askText(vst::effGetProgramNameIndexed, index, -1, &answer);
    return answer != 0;
}

// The dispatcher writes a pointer to the plug-in's bytes into data. They are copied out, so the
// plug-in keeps its own buffer; a null pointer or a size of zero or less gives an empty vector.
std::vector<uint8_t> VstTestHost::getChunk(bool programOnly)
{
    void* data = nullptr;
    const vst::IntPtr size = dispatch(vst::effGetChunk, programOnly ? 1 : 0, 0, &data);
    if (!data || size <= 0)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

vst::IntPtr VstTestHost::setChunk(const std::vector<uint8_t>& data, bool programOnly)
{
    // A private copy, as a host hands over what it read from its project.
    std::vector<uint8_t> copy = data;
    // An empty chunk is passed as a null pointer with size 0.
    return setChunkRaw(copy.empty() ? nullptr : copy.data(), static_cast<vst::IntPtr>(copy.size()),
                       programOnly);
}

// The size goes in value and the program-only choice in index. Unlike setChunk, this passes null
// pointers and negative sizes through unchanged, so tests can try them.
vst::IntPtr VstTestHost::setChunkRaw(const void* data, vst::IntPtr size, bool programOnly)
{
    return dispatch(vst::effSetChunk, programOnly ? 1 : 0, size, const_cast<void*>(data));
}

bool VstTestHost::pinProperties(bool input, int32_t index, vst::VstPinProperties& properties)
{
    // The whole struct is guarded, so a record written 4 bytes past it is reported as "4 past the
    // end of its 128 bytes".
    GuardedField field(sizeof(vst::VstPinProperties));
    const bool ok = dispatch(input ? vst::effGetInputProperties : vst::effGetOutputProperties, index, 0,
                             field.data()) != 0;
    // The field is copied out whether or not the plug-in answered, and on refusal properties holds
    // the zeroed field.
    std::memcpy(&properties, field.data(), sizeof properties);
    noteOverrun(field.overrun(), sizeof properties,
                std::string(input ? "effGetInputProperties " : "effGetOutputProperties ") +
                    std::to_string(index));
    return ok;
}

// The events and the list holding their pointers both live only until this returns, so a plug-in
// must read them within the call.
vst::IntPtr VstTestHost::sendMidi(const std::vector<VstTestMidi>& messages)
{
    std::vector<vst::VstMidiEvent> events(messages.size());
    // Room for the header and every pointer, as hosts allocate the list.
    std::vector<unsigned char> storage(sizeof(vst::VstEvents) + messages.size() * sizeof(vst::VstEvent*));
    auto* list = reinterpret_cast<vst::VstEvents*>(storage.data());
    list->numEvents = static_cast<int32_t>(messages.size());
    // Each slot is pointed at its own event below, in the order of the messages.
    vst::VstEvent** slots = vst::eventSlots(*list);
    for (size_t i = 0; i < messages.size(); ++i)
    {
        vst::VstMidiEvent& e = events[i];
        e.type = vst::kVstMidiType;
        e.byteSize = sizeof(vst::VstMidiEvent);
        e.deltaFrames = messages[i].deltaFrames;
        e.midiData[0] = messages[i].status;
        e.midiData[1] = messages[i].data1;
        e.midiData[2] = messages[i].data2;
        slots[i] = reinterpret_cast<vst::VstEvent*>(&e);
    }
    return sendEvents(list);
}

vst::IntPtr VstTestHost::sendEvents(vst::VstEvents* events)
{
    return dispatch(vst::effProcessEvents, 0, 0, events);
}

// Each side always gets at least one pointer, so the arrays are never empty; channels the caller
// did not supply are passed as null.
void VstTestHost::process(std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs,
                          int32_t frames)
{
    if (!mEffect)
        return;
    std::vector<float*> in(static_cast<size_t>(std::max(numInputs(), 1)));
    std::vector<float*> out(static_cast<size_t>(std::max(numOutputs(), 1)));
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = i < inputs.size() ? inputs[i].data() : nullptr;
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = i < outputs.size() ? outputs[i].data() : nullptr;
    mInProcess = true;
    if (mEffect->flags & vst::effFlagsCanReplacing)
        mEffect->processReplacing(mEffect, in.data(), out.data(), frames);
    else
    {
        // The outputs are cleared first, since the accumulating process adds into what is already
        // there.
        for (float* o : out)
            if (o)
                std::fill(o, o + frames, 0.0f);
        mEffect->process(mEffect, in.data(), out.data(), frames);
    }
    mInProcess = false;
}

// ppqPos advances by frames / rate * tempo / 60: 44100 frames at 44100 Hz and 120 beats per minute
// add 2.0. Without a positive tempo only samplePos moves.
void VstTestHost::moveTransport(size_t frames)
{
    if (!advanceTransport)
        return;
    time.samplePos += static_cast<double>(frames);
    if (time.tempo > 0.0)
        time.ppqPos += static_cast<double>(frames) / sampleRate * time.tempo / 60.0;
}

// The length is that of the longest input channel, and shorter channels are read as zeros. Block
// sizes are used in turn and cycle; a size below 1 counts as 1, and the last block is cut to what
// remains. With 1000 frames and {7, 300, 64} the blocks are 7, 300, 64, 7, 300, 64, 7, 251.
std::vector<std::vector<float>> VstTestHost::run(const std::vector<std::vector<float>>& input,
                                                 const std::vector<int32_t>& blockSizes)
{
    size_t length = 0;
    for (const auto& ch : input)
        length = std::max(length, ch.size());
    std::vector<std::vector<float>> result(static_cast<size_t>(numOutputs()),
                                           std::vector<float>(length, 0.0f));
    // Without a record or without block sizes the result is silence, sized to the output count.
    if (!mEffect || blockSizes.empty())
        return result;
    size_t pos = 0;
    size_t which = 0;
    while (pos < length)
    {
        const size_t n = std::min(length - pos, static_cast<size_t>(std::max(blockSizes[which], 1)));
        which = (which + 1) % blockSizes.size();
        std::vector<std::vector<float>> in(static_cast<size_t>(numInputs()), std::vector<float>(n, 0.0f));
        std::vector<std::vector<float>> out(static_cast<size_t>(numOutputs()), std::vector<float>(n, 0.0f));
        for (size_t c = 0; c < in.size() && c < input.size(); ++c)
            for (size_t i = 0; i < n && pos + i < input[c].size(); ++i)
                in[c][i] = input[c][pos + i];
        process(in, out, static_cast<int32_t>(n));
        for (size_t c = 0; c < out.size(); ++c)
            std::copy(out[c].begin(), out[c].end(), result[c].begin() + static_cast<std::ptrdiff_t>(pos));
        moveTransport(n);
        pos += n;
    }
    return result;
}

namespace
{

// One buffer of a strict run: the frames between two guard zones, all of it
// its own allocation, so that a sanitizer build knows when it is freed.
class GuardedBuffer
{
  public:
    // Samples of guard before and after the frames.
    static constexpr size_t kGuard = 64;
    // An odd finite value (about -1325.18), compared by its bits: adding
    // anything to it changes it, as it would not change a NaN.
    static constexpr uint32_t kMark = 0xc4a5a5a5u;

    // Every sample starts marked; inputs are written over the frames afterwards, while output
    // frames stay marked until the plug-in writes them.
    explicit GuardedBuffer(size_t frames) : mFrames(frames), mStore(new float[frames + 2 * kGuard])
    {
        mark(0, frames + 2 * kGuard);
    }
    // The frames begin after the leading guard.
    float* data() { return mStore.get() + kGuard; }
    size_t frames() const { return mFrames; }
    // Marks every sample, the guards too.
    void markAll() { mark(0, mFrames + 2 * kGuard); }
    // Samples no longer marked, in the guards or in the frames.
    long changedGuards() const { return changed(0, kGuard) + changed(kGuard + mFrames, kGuard); }
    long changedAnywhere() const { return changed(0, mFrames + 2 * kGuard); }

  private:
    void mark(size_t from, size_t n)
    {
        const float m = std::bit_cast<float>(kMark);
        std::fill(mStore.get() + from, mStore.get() + from + n, m);
    }
    long changed(size_t from, size_t n) const
    {
        long count = 0;
        for (size_t i = from; i < from + n; ++i)
            count += std::bit_cast<uint32_t>(mStore[i]) != kMark;
        return count;
    }
    size_t mFrames;
    std::unique_ptr<float[]> mStore;
};

// Every count is added to its counter, but only the first 8 descriptions are kept in faults.first.
void noteFault(VstBufferFaults& faults, long& counter, long count, const std::string& what)
{
    if (count <= 0)
        return;
    counter += count;
    if (faults.first.size() < 8)
        faults.first.push_back(what + ": " + std::to_string(count) + " samples");
}

} // namespace

// Only processReplacing is called. In place, output c shares input c's buffer, which needs at
// least as many inputs as outputs; otherwise, or without a record or block sizes, the result is
// silence.
std::vector<std::vector<float>> VstTestHost::runStrict(const std::vector<std::vector<float>>& input,
                                                       const std::vector<int32_t>& blockSizes, bool inPlace,
                                                       VstBufferFaults& faults)
{
    size_t length = 0;
    for (const auto& ch : input)
        length = std::max(length, ch.size());
    // A negative channel count is taken as none.
    const size_t ins = static_cast<size_t>(std::max(numInputs(), 0));
    const size_t outs = static_cast<size_t>(std::max(numOutputs(), 0));
    std::vector<std::vector<float>> result(outs, std::vector<float>(length, 0.0f));
    if (!mEffect || blockSizes.empty() || (inPlace && ins < outs))
        return result;
    // The buffers of the call before, marked once it returned.
    std::vector<std::unique_ptr<GuardedBuffer>> previous;
    size_t pos = 0;
    size_t which = 0;
    for (long call = 0; pos < length; ++call)
    {
        const size_t n = std::min(length - pos, static_cast<size_t>(std::max(blockSizes[which], 1)));
        which = (which + 1) % blockSizes.size();
        const std::string where = "call " + std::to_string(call) + " (" + std::to_string(n) + " frames)";
        std::vector<std::unique_ptr<GuardedBuffer>> current;
        std::vector<float*> in, out;
        for (size_t c = 0; c < ins; ++c)
        {
            current.push_back(std::make_unique<GuardedBuffer>(n));
            float* d = current.back()->data();
            for (size_t i = 0; i < n; ++i)
                d[i] = c < input.size() && pos + i < input[c].size() ? input[c][pos + i] : 0.0f;
            in.push_back(d);
        }
        for (size_t c = 0; c < outs; ++c)
        {
            if (!inPlace)
                current.push_back(std::make_unique<GuardedBuffer>(n));
            out.push_back(inPlace ? in[c] : current.back()->data());
        }
        // A copy of the inputs as given, compared by bits after the call to find writes into them.
        std::vector<std::vector<float>> given;
        for (size_t c = 0; c < ins; ++c)
            given.emplace_back(in[c], in[c] + n);
        // Like process, at least one pointer per side, null when there are no channels.
        in.resize(std::max<size_t>(in.size(), 1), nullptr);
        out.resize(std::max<size_t>(out.size(), 1), nullptr);

        mInProcess = true;
        mEffect->processReplacing(mEffect, in.data(), out.data(), static_cast<int32_t>(n));
        mInProcess = false;

        // The guards of every buffer of this call are checked, in place or not.
        for (const auto& b : current)
            noteFault(faults, faults.outsideFrames, b->changedGuards(),
                      where + ": outside the frames asked for");
        // Skipped in place, where the outputs are meant to overwrite the inputs.
        for (size_t c = 0; c < ins && !inPlace; ++c)
        {
            long changed = 0;
            for (size_t i = 0; i < n; ++i)
                changed += std::bit_cast<uint32_t>(in[c][i]) != std::bit_cast<uint32_t>(given[c][i]);
            noteFault(faults, faults.intoInputs, changed, where + ": into input " + std::to_string(c));
        }
        // The previous call's buffers were marked once it returned, so any change means the
        // plug-in wrote into buffers it had kept from that call.
        for (const auto& b : previous)
            noteFault(faults, faults.afterReturn, b->changedAnywhere(),
                      where + ": into the previous call's buffers");
        for (size_t c = 0; c < outs; ++c)
            std::copy(out[c], out[c] + n, result[c].begin() + static_cast<std::ptrdiff_t>(pos));
        // The buffers of the call before are freed, this call's marked and kept.
        previous = std::move(current);
        for (const auto& b : previous)
            b->markAll();
        moveTransport(n);
        pos += n;
    }
    return result;
}

// The dispatcher writes a pointer to the editor's rectangle into r; without one there is no
// rectangle, whatever the answer. Otherwise the rectangle is copied out.
bool VstTestHost::editorRect(vst::ERect& rect)
{
    vst::ERect* r = nullptr;
    if (dispatch(vst::effEditGetRect, 0, 0, &r) == 0 && !r)
        return false;
    if (!r)
        return false;
    rect = *r;
    return true;
}

// The parent is passed as the pointer argument, and a nonzero answer counts as the editor being
// open.
bool VstTestHost::openEditor(void* parent)
{
    return dispatch(vst::effEditOpen, 0, 0, parent) != 0;
}
