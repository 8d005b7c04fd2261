// The plug-in side of the VST 2.4 interface: one effect instance as a C++
// object. VstEffect owns the effect record the host drives, turns every
// dispatcher opcode into a virtual operation, and wraps the calls an effect
// makes back to its host. A plug-in derives from it and overrides what it
// answers; everything it leaves alone gets the neutral answer of the
// interface (0, empty text, "don't know").
//
// The translation is defensive: null buffers, negative indexes, negative
// chunk sizes and null event lists from a host are answered with 0 and never
// reach the derived class. Text answers are cut to the interface's limits.
#pragma once

#include "platform/vst/VstAbi.h"

#include <memory>
#include <string>
#include <string_view>

namespace vst
{

// A plug-in editor as the host sees it: a rectangle, open into a parent
// window, idle calls, close. All on the host's GUI thread.
class EditorHooks
{
  public:
    virtual ~EditorHooks() = default;
    // The editor's size; the rectangle stays owned by the editor.
    virtual bool getRect(ERect** rect) = 0;
    // parent: the host's window (an X11 window id on Linux).
    virtual bool open(void* parent) = 0;
    virtual void close() = 0;
    virtual void idle() {}
    virtual bool setKnobMode(int mode)
    {
        (void)mode;
        return false;
    }
};

// Text limits this layer writes into host buffers, terminating zero included.
constexpr size_t kParamStringCapacity = kVstMaxParamStrLen;
constexpr size_t kProgramNameCapacity = kVstMaxProgNameLen;
constexpr size_t kEffectNameCapacity = kVstMaxEffectNameLen;
constexpr size_t kVendorCapacity = kVstMaxVendorStrLen;
constexpr size_t kProductCapacity = kVstMaxProductStrLen;
constexpr size_t kPinLabelCapacity = kVstMaxLabelLen;

class VstEffect
{
  public:
    // numPrograms and numParams are what the host sees until changed.
    VstEffect(HostCallback host, int32_t numPrograms, int32_t numParams);
    virtual ~VstEffect();
    VstEffect(const VstEffect&) = delete;
    VstEffect& operator=(const VstEffect&) = delete;

    // The record to hand to the host; it lives as long as this object.
    AEffect* getAeffect() { return &mRecord; }
    // The instance behind a record made by this class (null for null).
    static VstEffect* fromAeffect(AEffect* record);

    // --- set-up, normally from the derived constructor -------------------
    void setNumInputs(int32_t n) { mRecord.numInputs = n; }
    void setNumOutputs(int32_t n) { mRecord.numOutputs = n; }
    void setNumParams(int32_t n) { mRecord.numParams = n; }
    void setUniqueID(int32_t id) { mRecord.uniqueID = id; }
    void setVersion(int32_t v) { mRecord.version = v; }
    void setFlag(int32_t flag, bool on);
    void canProcessReplacing(bool on) { setFlag(effFlagsCanReplacing, on); }
    void programsAreChunks(bool on) { setFlag(effFlagsProgramChunks, on); }
    void hasVu(bool on) { setFlag(effFlagsHasVu, on); }
    void hasClip(bool on) { setFlag(effFlagsHasClip, on); }
    void isSynth(bool on) { setFlag(effFlagsIsSynth, on); }
    // The latency the host compensates, in samples (tell the host with ioChanged).
    void setInitialDelay(int32_t samples) { mRecord.initialDelay = samples; }
    int32_t getInitialDelay() const { return mRecord.initialDelay; }
    // Installs the editor (owned; deleted with the effect) and sets the editor flag.
    void setEditor(std::unique_ptr<EditorHooks> editor);
    EditorHooks* getEditor() { return mEditor.get(); }

    float getSampleRate() const { return mSampleRate; }
    int32_t getBlockSize() const { return mBlockSize; }
    int32_t getCurrentProgram() const { return mCurProgram; }

    // --- calls to the host ----------------------------------------------
    // Each answers 0 when the host gave no callback.
    IntPtr callHost(int32_t opcode, int32_t index = 0, IntPtr value = 0, void* ptr = nullptr,
                    float opt = 0.0f);
    // The host's interface version (0: a host older than 2.0).
    int32_t getHostVersion() { return static_cast<int32_t>(callHost(audioMasterVersion)); }
    // The host's transport with the fields of `mask` (TimeInfoFlags) asked
    // for; null when the host gives none. Valid until the next process call.
    VstTimeInfo* getTimeInfo(int32_t mask);
    // Tells the host that pins or latency changed; true when it took note.
    bool ioChanged() { return callHost(audioMasterIOChanged) != 0; }
    // A parameter moved by the plug-in's own controls: sets it, then tells the host.
    void setParameterAutomated(int32_t index, float value);
    bool beginEdit(int32_t index) { return callHost(audioMasterBeginEdit, index) != 0; }
    bool endEdit(int32_t index) { return callHost(audioMasterEndEdit, index) != 0; }
    // Asks the host to send MIDI events (the deprecated request hosts still honour).
    void wantEvents() { callHost(audioMasterWantMidi, 0, 1); }
    // The host's answer to a canDo string: 1 yes, anything else no.
    bool hostCanDo(const char* text)
    {
        return callHost(audioMasterCanDo, 0, 0, const_cast<char*>(text)) == 1;
    }

    // --- what the host asks; override what the plug-in answers -------------
    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    // Asks the host for MIDI when the plug-in answers canDo("receiveVstMidiEvent").
    virtual void resume();
    virtual void setSampleRate(float rate) { mSampleRate = rate; }
    virtual void setBlockSize(int32_t frames) { mBlockSize = frames; }
    // Real-time: no allocation, no lock, no I/O. Arrays hold numInputs /
    // numOutputs channel pointers (never null here).
    virtual void processReplacing(float** inputs, float** outputs, int32_t frames) = 0;
    virtual void startProcess() {}
    virtual void stopProcess() {}

    virtual void setParameter(int32_t index, float value)
    {
        (void)index;
        (void)value;
    }
    virtual float getParameter(int32_t index)
    {
        (void)index;
        return 0.0f;
    }
    virtual void getParameterLabel(int32_t index, std::string& text)
    {
        (void)index;
        text.clear();
    }
    virtual void getParameterDisplay(int32_t index, std::string& text)
    {
        (void)index;
        text.clear();
    }
    virtual void getParameterName(int32_t index, std::string& text)
    {
        (void)index;
        text.clear();
    }
    virtual bool canParameterBeAutomated(int32_t index) { return index >= 0 && index < mRecord.numParams; }
    virtual bool string2parameter(int32_t index, const char* text)
    {
        (void)index;
        (void)text;
        return false;
    }

    virtual void setProgram(int32_t program) { mCurProgram = program; }
    virtual int32_t getProgram() { return mCurProgram; }
    virtual void setProgramName(const char* name) { (void)name; }
    virtual void getProgramName(std::string& text) { text.clear(); }
    virtual bool getProgramNameIndexed(int32_t category, int32_t index, std::string& text)
    {
        (void)category;
        (void)index;
        text.clear();
        return false;
    }

    // Chunks: *data receives a buffer that stays the plug-in's; the answer is its size.
    virtual int32_t getChunk(void** data, bool isPreset)
    {
        (void)data;
        (void)isPreset;
        return 0;
    }
    // data holds size bytes (size > 0 here); the answer is 1 when taken.
    virtual int32_t setChunk(const void* data, int32_t size, bool isPreset)
    {
        (void)data;
        (void)size;
        (void)isPreset;
        return 0;
    }

    // events is never null here; its event pointers may be. Real-time.
    virtual int32_t processEvents(const VstEvents* events)
    {
        (void)events;
        return 0;
    }

    virtual bool getInputProperties(int32_t index, VstPinProperties& properties)
    {
        (void)index;
        (void)properties;
        return false;
    }
    virtual bool getOutputProperties(int32_t index, VstPinProperties& properties)
    {
        (void)index;
        (void)properties;
        return false;
    }
    virtual bool getEffectName(std::string& text)
    {
        text.clear();
        return false;
    }
    virtual bool getVendorString(std::string& text)
    {
        text.clear();
        return false;
    }
    virtual bool getProductString(std::string& text)
    {
        text.clear();
        return false;
    }
    virtual int32_t getVendorVersion() { return 0; }
    // 1 yes, -1 no, 0 don't know.
    virtual int32_t canDo(const char* text)
    {
        (void)text;
        return 0;
    }
    virtual int32_t getPlugCategory();
    virtual float getVu() { return 0.0f; }
    virtual int32_t getTailSize() { return 0; }
    virtual bool setBypass(bool on)
    {
        (void)on;
        return false;
    }
    virtual int32_t getVstVersion() { return kVstVersion; }
    virtual int32_t getNumMidiInputChannels() { return 0; }
    virtual int32_t getNumMidiOutputChannels() { return 0; }

    // The text a host's field of `capacity` bytes (the terminating zero
    // included) is handed for text; the field then takes its first whole
    // characters. By default the text as it is: a plug-in whose texts may
    // hold what a host cannot read makes them fit here.
    virtual std::string textForHost(std::string_view text, size_t capacity) const;

    // One opcode from the host; public so that tests can drive it directly.
    IntPtr dispatch(int32_t opcode, int32_t index, IntPtr value, void* ptr, float opt);

  private:
    static IntPtr dispatcherProc(AEffect* e, int32_t opcode, int32_t index, IntPtr value, void* ptr,
                                 float opt);
    static void processReplacingProc(AEffect* e, float** inputs, float** outputs, int32_t frames);
    static void setParameterProc(AEffect* e, int32_t index, float value);
    static float getParameterProc(AEffect* e, int32_t index);

    AEffect mRecord{};
    HostCallback mHost = nullptr;
    std::unique_ptr<EditorHooks> mEditor;
    float mSampleRate = 44100.0f;
    int32_t mBlockSize = 1024;
    int32_t mCurProgram = 0;
};

} // namespace vst
