// MyPlug: the VST 2.4 effect a host sees for one published effect.
//
// It finds the published effect that belongs to the library file it was
// loaded from (the file's own name), loads it with the shared engine,
// exposes one host parameter per exposed effect parameter and 16 programs,
// answers the host's queries and feeds host MIDI to the effect. Each host
// process call first brings the effect's tempo and the global sample clock
// to the host's position, then runs the effect in 32-sample blocks as the
// workbench does. The latency it reports is the effect's own (dynamic delay
// compensation) or a fixed one that it pads the signal up to (static).
// MyPlugEdit adds the front-panel editor.
//
// Threads: construction, destruction, queries, programs, chunks, suspend,
// resume, rate and block size on the host's threads; processReplacing and
// processEvents on its audio thread. The host's own ordering (suspend before
// configuration changes) keeps them apart; MIDI that arrives while a preset
// is being applied waits for the next call instead of waiting for the edit.
// setParameter and getParameter may come from any thread at any time and
// never wait: the editor's views catch up with the values at its next idle.
#pragma once

#include "engine/Observable.h"
#include "platform/vst/VstEffect.h"
#include "plugin/HostParams.h"
#include "plugin/MidiQueue.h"
#include "plugin/PdcRing.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class ADspParam;
class CompoundModule;

// What a host learns of the plug-in whatever effect it runs.
constexpr const char* kPlugVendor = "orbenic";
constexpr int32_t kPlugVendorVersion = 0x2320000;
constexpr int32_t kPlugDeclaredParams = 64;
constexpr int kPlugPins = 2;
// The chunk handed to the host is at least this long, zero-filled after the text.
constexpr size_t kChunkBytes = 5000;
// The longest fixed latency (ten seconds at 192 kHz); larger settings are cut.
constexpr int kMaxStaticLatency = 1920000;

// The delay compensation the settings ask for (gVstPdcActive, gVstPdcStatic).
enum class DelayCompensation
{
    None,    // nothing reported
    Dynamic, // the effect's measured latency is reported
    Static,  // a fixed latency is reported and the signal padded up to it
};

class MyPlug : public vst::VstEffect, public Observer
{
  public:
    // libraryPath: the file the host loaded; empty means "ask the system"
    // (tests pass a path of their choosing).
    explicit MyPlug(vst::HostCallback host, const std::string& libraryPath = {});
    ~MyPlug() override;

    // --- host processing ----------------------------------------------------
    void suspend() override;
    void resume() override;
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t frames) override;
    void processReplacing(float** inputs, float** outputs, int32_t frames) override;
    // accumulate adds the effect's output to the outputs. Real-time.
    void processCore(float** inputs, float** outputs, int32_t frames, bool accumulate);
    // Takes the host's tempo and brings the global clock to its position
    // (quarter notes when valid and a tempo is known, else samples).
    void syncHostClock();

    // --- host parameters and programs ---------------------------------------
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    void getParameterLabel(int32_t index, std::string& text) override;
    void getParameterDisplay(int32_t index, std::string& text) override;
    void getParameterName(int32_t index, std::string& text) override;
    void setProgram(int32_t program) override;
    void setProgramName(const char* name) override;
    void getProgramName(std::string& text) override;
    bool getProgramNameIndexed(int32_t category, int32_t index, std::string& text) override;
    int32_t getChunk(void** data, bool isPreset) override;
    int32_t setChunk(const void* data, int32_t size, bool isPreset) override;
    // The effect notifies: a preset applied reaches the host as automation.
    void update(Observable* subject, int event) override;
    // A panel control moved dspParam: the host hears of it (editor thread).
    // The effect already has the value; it is not applied to it again.
    void automateFromDspParam(ADspParam* dspParam);
    // Keeps a host parameter's new value in the current program and tells
    // the host, without applying it to the effect.
    void reportAutomation(int32_t index, float value);

    // --- queries --------------------------------------------------------------
    float getVu() override { return 0.0f; }
    bool getInputProperties(int32_t index, vst::VstPinProperties& properties) override;
    bool getOutputProperties(int32_t index, vst::VstPinProperties& properties) override;
    int32_t processEvents(const vst::VstEvents* events) override;
    bool getEffectName(std::string& text) override;
    bool getProductString(std::string& text) override;
    bool getVendorString(std::string& text) override;
    int32_t getVendorVersion() override { return kPlugVendorVersion; }
    int32_t canDo(const char* text) override;
    // Every text a host is handed is plain ASCII: a byte past it written out
    // as the panel writes it ("Tim\xE9"), never cut inside what stands for
    // one byte or one character. A host may read names through its locale
    // and give up on a byte the locale does not know: Ardour 7's session
    // tool, whose locale is plain ASCII, aborts as it inserts a plug-in
    // with a parameter named "Tim\xC3\xA9" (U+00E9), and its window, in a
    // locale that is not UTF-8, will not load a session holding it. The
    // effect's own files and its chunk keep the bytes.
    std::string textForHost(std::string_view text, size_t capacity) const override;

    // The front panel's size (100 x 100 without an effect).
    int getPanelWidth() const;
    int getPanelHeight() const;

    // The effect name taken from the library file's name.
    const std::string& getEffectNameText() const { return effectName; }
    // The effect file the published-effect record names (empty when none).
    const std::string& getEffectPath() const { return effectPath; }
    // The loaded effect, or null when none could be loaded.
    CompoundModule* getEffect() const { return effect.get(); }
    int getParamCount() const { return paramCount; }
    const MyPlugProgram& getProgramAt(int index) const { return programs[static_cast<size_t>(index)]; }
    DelayCompensation getDelayCompensation() const { return pdcMode; }
    // The fixed latency in samples (static delay compensation).
    int getStaticLatency() const { return staticLatency; }
    // The samples the rings hold back before the effect (static mode).
    int getRingDelay() const { return ring.delay(); }

  protected:
    // Loads path into the effect (creating it first); leaves no effect when
    // that fails (the loader has said why).
    bool loadEffect(const std::string& path);
    bool hasEffect() const { return effect != nullptr; }

  private:
    void fillPinProperties(int32_t index, bool input, vst::VstPinProperties& properties) const;
    // trunc(rate x vstPdcMin / 1000), kept within 0..kMaxStaticLatency.
    int computeStaticLatency(float rate) const;
    // Reports the latency the mode asks for; tellHost also says the I/O changed.
    void reportDynamicLatency(bool tellHost);
    void reportStaticLatency(bool tellHost);
    // Static mode on resume: rings cleared, the input held back by what the
    // effect's own latency leaves of the fixed one.
    void setRingOffset();
    void runEffect(const float* inL, const float* inR, float* outL, float* outR, int frames, bool accumulate);
    void processThroughRings(float** inputs, float** outputs, int32_t frames, bool accumulate);
    // MIDI kept back while an edit holds the effect, delivered in order.
    bool deliverPendingMidi();
    // The audio thread's side of the gate that keeps processing and a
    // reconfiguration while running apart: false (the call passes the sound
    // through) while the host's thread reconfigures.
    bool tryEnterProcessing();
    void leaveProcessing();
    // The host's side: held for a scope (a rate set while running, a
    // program or a chunk applied), waiting at most for one process call.
    class Reconfiguring
    {
      public:
        explicit Reconfiguring(MyPlug& plug);
        ~Reconfiguring();
        Reconfiguring(const Reconfiguring&) = delete;
        Reconfiguring& operator=(const Reconfiguring&) = delete;

      private:
        MyPlug& mPlug;
        bool mNested = false;
    };

    std::map<int, std::unique_ptr<SdxParam>> params;
    int paramCount = 0;
    std::array<MyPlugProgram, kProgramCount> programs;
    std::string effectName;
    std::string effectPath;
    std::vector<char> chunk;
    std::unique_ptr<CompoundModule> effect;
    // The host parameter the panel moved last (tried first next time).
    SdxParam* lastAutomated = nullptr;

    // Delay compensation.
    DelayCompensation pdcMode = DelayCompensation::None;
    PdcRing ring;
    int staticLatency = 0;
    std::vector<float> scratchL, scratchR;

    // MIDI waiting for the effect (audio thread only).
    MidiQueue pendingMidi;

    // Processing (audio thread) against a rate set while running (host's
    // thread): the host's call waits at most for one process call to end.
    enum GateState : int
    {
        GateIdle,
        GateProcessing,
        GateReconfiguring,
    };
    std::atomic<int> gate{GateIdle};
    // The thread holding the gate for a reconfiguration.
    std::atomic<std::thread::id> reconfigurer;
};

// MyPlug with its front-panel editor (MyPlugEditor).
class MyPlugEdit final : public MyPlug
{
  public:
    explicit MyPlugEdit(vst::HostCallback host, const std::string& libraryPath = {});
};

// A new instance for the host (null when the library could not start).
MyPlug* createEffectInstance(vst::HostCallback host);

// The global sample clock at a host's sample position: its low 32 bits,
// truncated toward zero (negative and non-finite positions included).
void setClockFromSamplePos(double samplePos);
