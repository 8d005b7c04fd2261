// A small VST 2.4 host for tests: loads one plug-in file, creates one
// instance, drives it through the dispatcher the way a sequencer does, runs
// audio and MIDI through it and records what the plug-in asks of its host.
//
// One VstTestHost = one plug-in instance in one loaded library file. Several
// may live side by side (the same file twice shares the library, as a real
// host's process would). Not thread-safe: tests call it from one thread.
#pragma once

#include "platform/vst/VstAbi.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Which exported names the host tries, in order.
enum class VstEntryChoice
{
    Standard,          // "VSTPluginMain", then "main"
    VstPluginMainOnly, // "VSTPluginMain"
    MainOnly,          // "main"
};

// One call the plug-in made to the host.
struct VstHostCall
{
    int32_t opcode = 0;
    int32_t index = 0;
    vst::IntPtr value = 0;
    float opt = 0.0f;
    bool effectWasNull = false;
    // Made from inside a process call.
    bool duringProcess = false;
};

// One short MIDI message for sendMidi.
struct VstTestMidi
{
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    int32_t deltaFrames = 0;
};

// What a strict run (VstTestHost::runStrict) found the plug-in writing where
// it must not: past either end of the frames asked for, into its inputs
// (given apart from the outputs), or into the buffers of the call before,
// after that call returned. The first few are described.
struct VstBufferFaults
{
    long outsideFrames = 0;
    long intoInputs = 0;
    long afterReturn = 0;
    std::vector<std::string> first;
    bool any() const { return outsideFrames || intoInputs || afterReturn; }
};

class VstTestHost
{
  public:
    // Loads the file and creates one instance through its entry. On failure
    // answers null and says why in *error (when given).
    static std::unique_ptr<VstTestHost> load(const std::string& path, std::string* error = nullptr,
                                             VstEntryChoice entry = VstEntryChoice::Standard,
                                             int32_t hostVersion = vst::kVstVersion);
    // Creates one instance through an entry function already in this process
    // (for plug-in classes linked into a test).
    static std::unique_ptr<VstTestHost> fromEntry(vst::PluginEntryProc entry, std::string* error = nullptr,
                                                  int32_t hostVersion = vst::kVstVersion);
    // Closes the instance (when still open) and unloads the file.
    ~VstTestHost();
    VstTestHost(const VstTestHost&) = delete;
    VstTestHost& operator=(const VstTestHost&) = delete;

    // --- what the host answers (set before the calls that ask) -----------
    int32_t hostVersion = vst::kVstVersion;
    double sampleRate = 44100.0;
    int32_t blockSize = 512;
    // audioMasterGetTime answers this record (sampleRate filled in) when
    // timeAvailable, else 0.
    vst::VstTimeInfo time{};
    bool timeAvailable = true;
    // Sets the transport: sample position, quarter-note position, tempo, and
    // which of them the host says are valid.
    void setTransport(double samplePos, double ppqPos, double tempo, bool ppqValid = true,
                      bool tempoValid = true, bool playing = true);
    // run() moves time.samplePos (and ppqPos at the tempo) on by each block.
    bool advanceTransport = false;

    // --- what the plug-in asked ----------------------------------------
    std::vector<VstHostCall> calls;
    // (index, value) of every audioMasterAutomate.
    std::vector<std::pair<int32_t, float>> automation;
    int ioChangedCount = 0;
    int timeRequests = 0;
    int32_t lastTimeMask = 0;
    // Every query the plug-in answered past the end of the field the host
    // handed it: text in a buffer of the interface's length for that query,
    // a pin record of the record's size; each followed by a guard zone that
    // is checked after the call. One line per query that wrote there.
    std::vector<std::string> fieldOverruns;
    // Calls of one opcode so far.
    int countCalls(int32_t opcode) const;

    // --- the instance ---------------------------------------------------
    vst::AEffect* effect() { return mEffect; }
    // The exported name the instance was created through.
    const std::string& entryName() const { return mEntryName; }
    const std::string& path() const { return mPath; }
    bool isOpen() const { return mEffect != nullptr; }

    vst::IntPtr dispatch(int32_t opcode, int32_t index = 0, vst::IntPtr value = 0, void* ptr = nullptr,
                         float opt = 0.0f);

    // The usual start: effOpen, sample rate, block size, resume, start process.
    void startUp();
    void open() { dispatch(vst::effOpen); }
    void setSampleRate(float rate);
    void setBlockSize(int32_t frames);
    void resume() { dispatch(vst::effMainsChanged, 0, 1); }
    void suspend() { dispatch(vst::effMainsChanged, 0, 0); }
    void startProcess() { dispatch(vst::effStartProcess); }
    void stopProcess() { dispatch(vst::effStopProcess); }
    // effClose; the record is gone afterwards (isOpen() false).
    void close();

    int32_t numInputs() const;
    int32_t numOutputs() const;
    int32_t numParams() const;
    int32_t numPrograms() const;
    int32_t flags() const;
    int32_t uniqueId() const;
    int32_t initialDelay() const;

    std::string effectName();
    std::string vendorString();
    std::string productString();
    int32_t vendorVersion();
    int32_t vstVersion();
    int32_t plugCategory();
    // 1 yes, -1 no, 0 unknown.
    vst::IntPtr canDo(const std::string& text);

    std::string paramName(int32_t index);
    std::string paramLabel(int32_t index);
    std::string paramDisplay(int32_t index);
    float getParameter(int32_t index);
    void setParameter(int32_t index, float value);

    void setProgram(int32_t program);
    int32_t getProgram();
    std::string programName();
    void setProgramName(const std::string& name);
    // False when the plug-in says there is no such program.
    bool programNameIndexed(int32_t index, std::string& name);

    // A copy of the chunk the plug-in hands out (empty when none).
    std::vector<uint8_t> getChunk(bool programOnly = false);
    vst::IntPtr setChunk(const std::vector<uint8_t>& data, bool programOnly = false);
    vst::IntPtr setChunkRaw(const void* data, vst::IntPtr size, bool programOnly = false);

    bool pinProperties(bool input, int32_t index, vst::VstPinProperties& properties);

    // Sends the messages as one event list before the next process call.
    vst::IntPtr sendMidi(const std::vector<VstTestMidi>& messages);
    // Sends a prepared list as it is (for lists a host should never send).
    vst::IntPtr sendEvents(vst::VstEvents* events);

    // One process call. inputs / outputs hold one vector per pin, each at
    // least `frames` long; outputs are overwritten (replacing mode).
    void process(std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs,
                 int32_t frames);
    // Runs a whole signal (one vector per input pin) through in blocks whose
    // sizes cycle through blockSizes; answers one vector per output pin.
    std::vector<std::vector<float>> run(const std::vector<std::vector<float>>& input,
                                        const std::vector<int32_t>& blockSizes);

    // Runs a signal through as run() does, handing out buffers the way a
    // host that owns its memory strictly would: every call gets buffers of
    // its own between guard zones, the outputs the very input buffers
    // (inPlace) or buffers apart; after the call the buffers are marked, and
    // checked unmarked-over after the next call, then freed (a sanitizer
    // build then reports any later write). What went wrong is counted.
    std::vector<std::vector<float>> runStrict(const std::vector<std::vector<float>>& input,
                                              const std::vector<int32_t>& blockSizes, bool inPlace,
                                              VstBufferFaults& faults);

    bool editorRect(vst::ERect& rect);
    bool openEditor(void* parent);
    void closeEditor() { dispatch(vst::effEditClose); }
    void editorIdle() { dispatch(vst::effEditIdle); }

    // The host callback every instance gets (public for tests that call an
    // entry themselves).
    static vst::IntPtr hostCallback(vst::AEffect* effect, int32_t opcode, int32_t index, vst::IntPtr value,
                                    void* ptr, float opt);

  private:
    // Moves the host's time past a call of the given frames, when it runs.
    void moveTransport(size_t frames);
    VstTestHost() = default;
    static std::unique_ptr<VstTestHost> create(std::unique_ptr<VstTestHost> host, vst::PluginEntryProc proc,
                                               std::string* error);
    vst::IntPtr answer(const VstHostCall& call, void* ptr);
    // A text query answered in a guarded field of the interface's length
    // for it; answer receives what the dispatcher returned.
    std::string askText(int32_t opcode, int32_t index = 0, vst::IntPtr value = 0,
                        vst::IntPtr* answer = nullptr);
    void noteOverrun(size_t bytes, size_t length, const std::string& what);

    void* mLibrary = nullptr;
    vst::AEffect* mEffect = nullptr;
    std::string mEntryName;
    std::string mPath;
    std::string mDirectory;
    vst::VstTimeInfo mTimeAnswer{};
    bool mInProcess = false;
};
