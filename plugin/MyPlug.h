// MyPlug: the VST 2.4 effect a host sees for one published effect.
//
// It finds the published effect that belongs to the library file it was
// loaded from (the file's own name), loads it with the shared engine,
// exposes one host parameter per exposed effect parameter and 16 programs,
// answers the host's queries and feeds host MIDI to the effect.
// MyPlugEdit adds the front-panel editor.
//
// Threads: construction, destruction, queries, programs and chunks on the
// host's threads; processReplacing and processEvents on its audio thread.
#pragma once

#include "platform/vst/VstEffect.h"
#include "plugin/HostParams.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

// What a host learns of the plug-in whatever effect it runs.
constexpr const char* kPlugVendor = "orbenic";
constexpr int32_t kPlugVendorVersion = 0x2320000;
constexpr int32_t kPlugDeclaredParams = 64;
constexpr int kPlugPins = 2;

class MyPlug : public vst::VstEffect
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
    void processCore(float** inputs, float** outputs, int32_t frames, bool accumulate);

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

    // The front panel's size (100 x 100 without an effect).
    int getPanelWidth() const;
    int getPanelHeight() const;

    // The effect name taken from the library file's name.
    const std::string& getEffectNameText() const { return effectName; }
    // The effect file the published-effect record names (empty when none).
    const std::string& getEffectPath() const { return effectPath; }
    int getParamCount() const { return paramCount; }
    const MyPlugProgram& getProgramAt(int index) const { return programs[static_cast<size_t>(index)]; }

  protected:
    // TODO(engine): loads path into the effect (creating it first), or
    // leaves no effect when that fails.
    bool loadEffect(const std::string& path);
    bool hasEffect() const { return false; /* TODO(engine): effect != nullptr */ }

  private:
    void fillPinProperties(int32_t index, bool input, vst::VstPinProperties& properties) const;

    std::map<int, std::unique_ptr<Param>> params;
    int paramCount = 0;
    std::array<MyPlugProgram, kProgramCount> programs;
    std::string effectName;
    std::string effectPath;
    std::vector<char> chunk;
    // TODO(engine): CompoundModule* effect (owned), delay-compensation rings.
};

// MyPlug with its front-panel editor. The editor comes with the panel; until
// then the plug-in reports none.
class MyPlugEdit final : public MyPlug
{
  public:
    explicit MyPlugEdit(vst::HostCallback host, const std::string& libraryPath = {});
};

// A new instance for the host (null when the library could not start).
MyPlug* createEffectInstance(vst::HostCallback host);
