// The VST 2.4 binary interface as a Linux x86-64 host and plug-in see it:
// the effect record a host drives, the opcode numbers of both directions, the
// time, event, pin and parameter records, and the flag bits. Written from the
// documented layout; the static_asserts pin every size and offset that a host
// built elsewhere relies on.
//
// Only plain C types cross this boundary: no C++ object, exception or
// allocation ever passes between host and plug-in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vst
{

// Pointer-sized integer of the interface (64 bits here).
using IntPtr = std::intptr_t;

struct AEffect;

// Host -> plug-in and plug-in -> host calls share one shape:
// (effect, opcode, index, value, ptr, opt) -> pointer-sized answer.
using DispatcherProc = IntPtr (*)(AEffect* effect, int32_t opcode, int32_t index, IntPtr value, void* ptr,
                                  float opt);
using HostCallback = DispatcherProc;
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32_t frames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, int32_t frames);
using SetParameterProc = void (*)(AEffect* effect, int32_t index, float value);
using GetParameterProc = float (*)(AEffect* effect, int32_t index);
// The exported entry ("VSTPluginMain", legacy "main"): the effect record or null.
using PluginEntryProc = AEffect* (*)(HostCallback host);

// Four characters packed big-endian into an int32 ('VstP' -> 0x56737450).
constexpr int32_t fourCC(char a, char b, char c, char d)
{
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                static_cast<uint32_t>(static_cast<unsigned char>(d)));
}

constexpr int32_t kEffectMagic = fourCC('V', 's', 't', 'P');
constexpr int32_t kIdentifyAnswer = fourCC('N', 'v', 'E', 'f');
constexpr int32_t kVstVersion = 2400;

// The effect record. The plug-in allocates it, fills it and keeps it alive
// until effClose; the host only reads it (and may use `user`).
struct AEffect
{
    int32_t magic;                 // kEffectMagic
    DispatcherProc dispatcher;     // host -> plug-in opcodes (Opcode)
    ProcessProc process;           // deprecated accumulating process; point it at processReplacing
    SetParameterProc setParameter; // normalised 0..1
    GetParameterProc getParameter; // normalised 0..1
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags; // EffectFlags
    IntPtr resvd1; // reserved for the host
    IntPtr resvd2;
    int32_t initialDelay;                     // latency in samples
    int32_t realQualities;                    // unused
    int32_t offQualities;                     // unused
    float ioRatio;                            // unused
    void* object;                             // the plug-in's own instance
    void* user;                               // free for the host
    int32_t uniqueID;                         // four-char id
    int32_t version;                          // plug-in version
    ProcessProc processReplacing;             // the float process routine
    ProcessDoubleProc processDoubleReplacing; // valid with effFlagsCanDoubleReplacing
    char future[56];                          // zero
};

static_assert(sizeof(AEffect) == 192);
static_assert(offsetof(AEffect, magic) == 0);
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, process) == 16);
static_assert(offsetof(AEffect, setParameter) == 24);
static_assert(offsetof(AEffect, getParameter) == 32);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, numParams) == 44);
static_assert(offsetof(AEffect, numInputs) == 48);
static_assert(offsetof(AEffect, numOutputs) == 52);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, resvd2) == 72);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, realQualities) == 84);
static_assert(offsetof(AEffect, offQualities) == 88);
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, version) == 116);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(offsetof(AEffect, future) == 136);

// AEffect::flags bits.
enum EffectFlags : int32_t
{
    effFlagsHasEditor = 1 << 0,
    effFlagsHasClip = 1 << 1, // deprecated
    effFlagsHasVu = 1 << 2,   // deprecated
    effFlagsCanMono = 1 << 3, // deprecated
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsExtIsAsync = 1 << 10,   // deprecated
    effFlagsExtHasBuffer = 1 << 11, // deprecated
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Host -> plug-in opcodes (the dispatcher).
enum Opcode : int32_t
{
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9, // deprecated
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effIdentify = 22,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effIdle = 53,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69,
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetTotalSampleToProcess = 73,
    effSetPanLaw = 74,
    effBeginLoadBank = 75,
    effBeginLoadProgram = 76,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// Plug-in -> host opcodes (the host callback).
enum HostOpcode : int32_t
{
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterIOChanged = 13,
    audioMasterNeedIdle = 14,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

// The host's transport, answered to audioMasterGetTime.
struct VstTimeInfo
{
    double samplePos;           // always valid
    double sampleRate;          // always valid
    double nanoSeconds;         // kVstNanosValid
    double ppqPos;              // quarter notes; kVstPpqPosValid
    double tempo;               // BPM; kVstTempoValid
    double barStartPos;         // kVstBarsValid
    double cycleStartPos;       // kVstCyclePosValid
    double cycleEndPos;         // kVstCyclePosValid
    int32_t timeSigNumerator;   // kVstTimeSigValid
    int32_t timeSigDenominator; // kVstTimeSigValid
    int32_t smpteOffset;        // kVstSmpteValid
    int32_t smpteFrameRate;     // kVstSmpteValid
    int32_t samplesToNextClock; // kVstClockValid
    int32_t flags;              // TimeInfoFlags
};

static_assert(sizeof(VstTimeInfo) == 88);
static_assert(offsetof(VstTimeInfo, ppqPos) == 24);
static_assert(offsetof(VstTimeInfo, tempo) == 32);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, smpteOffset) == 72);
static_assert(offsetof(VstTimeInfo, samplesToNextClock) == 80);
static_assert(offsetof(VstTimeInfo, flags) == 84);

enum TimeInfoFlags : int32_t
{
    kVstTransportChanged = 1 << 0,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

// Events passed with effProcessEvents (host -> plug-in) and
// audioMasterProcessEvents (plug-in -> host).
enum EventType : int32_t
{
    kVstMidiType = 1,
    kVstSysExType = 6,
};

struct VstEvent
{
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    char data[16];
};

struct VstMidiEvent
{
    int32_t type; // kVstMidiType
    int32_t byteSize;
    int32_t deltaFrames; // sample offset inside the coming block
    int32_t flags;       // kVstMidiEventIsRealtime
    int32_t noteLength;
    int32_t noteOffset;
    unsigned char midiData[4]; // status, data 1, data 2, 0
    signed char detune;
    signed char noteOffVelocity;
    signed char reserved1;
    signed char reserved2;
};

constexpr int32_t kVstMidiEventIsRealtime = 1;

struct VstMidiSysexEvent
{
    int32_t type; // kVstSysExType
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t dumpBytes;
    IntPtr resvd1;
    char* sysexDump;
    IntPtr resvd2;
};

// A list of events; the host allocates room for numEvents pointers.
struct VstEvents
{
    int32_t numEvents;
    IntPtr reserved;
    VstEvent* events[2];
};

static_assert(sizeof(VstEvent) == 32);
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(offsetof(VstMidiEvent, detune) == 28);
static_assert(sizeof(VstMidiSysexEvent) == 48);
static_assert(offsetof(VstMidiSysexEvent, sysexDump) == 32);
static_assert(offsetof(VstEvents, reserved) == 8);
static_assert(offsetof(VstEvents, events) == 16);

// The event pointers of a list. The declaration names two slots, but a host
// allocates room for numEvents of them after the header: they are reached
// through a pointer to the first slot, never by indexing the two-slot array
// (which is undefined past the second).
inline VstEvent* const* eventSlots(const VstEvents& list)
{
    return reinterpret_cast<VstEvent* const*>(reinterpret_cast<const char*>(&list) +
                                              offsetof(VstEvents, events));
}
inline VstEvent** eventSlots(VstEvents& list)
{
    return reinterpret_cast<VstEvent**>(reinterpret_cast<char*>(&list) + offsetof(VstEvents, events));
}

// Editor rectangle (effEditGetRect).
struct ERect
{
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};
static_assert(sizeof(ERect) == 8);

// String limits of the interface, terminating zero included.
constexpr size_t kVstMaxProgNameLen = 24;
constexpr size_t kVstMaxParamStrLen = 8;
constexpr size_t kVstMaxVendorStrLen = 64;
constexpr size_t kVstMaxProductStrLen = 64;
constexpr size_t kVstMaxEffectNameLen = 32;
constexpr size_t kVstMaxNameLen = 64;
constexpr size_t kVstMaxLabelLen = 64;
constexpr size_t kVstMaxShortLabelLen = 8;
constexpr size_t kVstMaxCategLabelLen = 24;

// Pin properties (effGetInputProperties / effGetOutputProperties).
enum PinFlags : int32_t
{
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

struct VstPinProperties
{
    char label[kVstMaxLabelLen];
    int32_t flags;
    int32_t arrangementType;
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};
static_assert(sizeof(VstPinProperties) == 128);
static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);

// Parameter properties (effGetParameterProperties).
struct VstParameterProperties
{
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[kVstMaxLabelLen];
    int32_t flags;
    int32_t minInteger;
    int32_t maxInteger;
    int32_t stepInteger;
    int32_t largeStepInteger;
    char shortLabel[kVstMaxShortLabelLen];
    int16_t displayIndex;
    int16_t category;
    int16_t numParametersInCategory;
    int16_t reserved;
    char categoryLabel[kVstMaxCategLabelLen];
    char future[16];
};
static_assert(sizeof(VstParameterProperties) == 152);
static_assert(offsetof(VstParameterProperties, label) == 12);
static_assert(offsetof(VstParameterProperties, flags) == 76);
static_assert(offsetof(VstParameterProperties, shortLabel) == 96);
static_assert(offsetof(VstParameterProperties, categoryLabel) == 112);

enum ParameterFlags : int32_t
{
    kVstParameterIsSwitch = 1 << 0,
    kVstParameterUsesIntegerMinMax = 1 << 1,
    kVstParameterUsesFloatStep = 1 << 2,
    kVstParameterUsesIntStep = 1 << 3,
    kVstParameterSupportsDisplayIndex = 1 << 4,
    kVstParameterSupportsDisplayCategory = 1 << 5,
    kVstParameterCanRamp = 1 << 6,
};

// effGetPlugCategory answers.
enum PlugCategory : int32_t
{
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
    kPlugCategAnalysis = 3,
    kPlugCategMastering = 4,
    kPlugCategSpacializer = 5,
    kPlugCategRoomFx = 6,
    kPlugSurroundFx = 7,
    kPlugCategRestoration = 8,
    kPlugCategOfflineProcess = 9,
    kPlugCategShell = 10,
    kPlugCategGenerator = 11,
};

// Speaker arrangements (only those a stereo effect meets).
constexpr int32_t kSpeakerArrUserDefined = -2;
constexpr int32_t kSpeakerArrEmpty = -1;
constexpr int32_t kSpeakerArrMono = 0;
constexpr int32_t kSpeakerArrStereo = 1;

// effCanDo answers.
constexpr IntPtr kCanDoYes = 1;
constexpr IntPtr kCanDoNo = -1;
constexpr IntPtr kCanDoUnknown = 0;

// How many bytes of UTF-8 text fit in limit bytes without cutting a
// character in two: all of it when it fits, else the most whole characters.
size_t wholeCharacters(std::string_view text, size_t limit);

// Copies text into a buffer of `capacity` bytes owned by the other side:
// at most capacity - 1 bytes of whole characters, always zero-terminated. A
// null buffer or zero capacity writes nothing.
void copyString(char* dest, std::string_view text, size_t capacity);

} // namespace vst
