#include "plugin/MyPlug.h"

#include "plugin/PluginLibrary.h"
#include "services/EffectRegistry.h"
#include "services/GlobalClock.h"
#include "services/Preferences.h"

#include <algorithm>
#include <cstring>

namespace
{

// The capabilities a host may ask about, answered yes; everything else no
// (compared exactly, letter case included).
const char* const kCanDo[] = {
    "sendVstEvents",       "sendVstMidiEvent", "receiveVstEvents", "receiveVstMidiEvent",
    "plugAsChannelInsert", "1in1out",          "1in2out",          "2in2out"};

} // namespace

MyPlug::MyPlug(vst::HostCallback host, const std::string& libraryPath)
    : VstEffect(host, kProgramCount, kPlugDeclaredParams)
{
    effectName = effectNameFromLibraryPath(libraryPath.empty() ? ownLibraryPath() : libraryPath);

    int vstId = 0;
    if (!lookupEffect(effectName, effectPath, vstId))
        effectPath.clear();
    loadEffect(effectPath);
    setUniqueID(vstId);

    // TODO(engine): one SdxParam per exposed parameter of the effect
    // (ADspModule::getParams), entered under its host index.
    paramCount = static_cast<int>(params.size());
    setNumParams(paramCount);

    for (MyPlugProgram& program : programs)
        for (const auto& [index, param] : params)
            program.values[index] = param->value;

    loadPluginSettings();

    // TODO(engine): latency report and delay-compensation rings.
    setNumInputs(kPlugPins);
    setNumOutputs(kPlugPins);
    hasClip(false);
    hasVu(true);
    canProcessReplacing(true);
    programsAreChunks(true);

    // TODO(engine): reset every module and stop processing.
    GlobalClock::instance().reset();
}

MyPlug::~MyPlug()
{
    params.clear();
    // TODO(engine): detach from the effect and delete it.
}

bool MyPlug::loadEffect(const std::string& path)
{
    (void)path;
    // TODO(engine): new CompoundModule(20002, "", 44100, nullptr) when none,
    // observe it, loadFromFile(path) (the plug-in build falls back to the
    // default effect); on failure detach and delete it.
    return false;
}

// --- host processing ---------------------------------------------------------

void MyPlug::suspend()
{
    // TODO(engine): dynamic latency report, reset every module, stop processing.
    GlobalClock::instance().reset();
}

void MyPlug::resume()
{
    // TODO(engine): ring offset, latency report, take the host's rate,
    // reset every module, start processing.
    GlobalClock::instance().reset();
    VstEffect::resume();
}

void MyPlug::setSampleRate(float rate)
{
    VstEffect::setSampleRate(rate);
    // TODO(engine): report the latency again (static or dynamic mode).
}

void MyPlug::setBlockSize(int32_t frames)
{
    VstEffect::setBlockSize(frames);
    // TODO(engine): dynamic mode reports the latency and tells the host.
}

void MyPlug::processReplacing(float** inputs, float** outputs, int32_t frames)
{
    processCore(inputs, outputs, frames, false);
}

void MyPlug::processCore(float** inputs, float** outputs, int32_t frames, bool accumulate)
{
    if (!hasEffect())
    {
        // Without an effect the sound passes through unchanged, as in the
        // workbench, so a host never plays what its buffers held before.
        for (int c = 0; c < kPlugPins; ++c)
        {
            if (accumulate)
                for (int32_t i = 0; i < frames; ++i)
                    outputs[c][i] += inputs[c][i];
            else if (outputs[c] != inputs[c])
                std::memmove(outputs[c], inputs[c], sizeof(float) * static_cast<size_t>(frames));
        }
        return;
    }
    // TODO(engine): rings, syncHostClock, CompoundModule::process.
}

// --- host parameters and programs -------------------------------------------

void MyPlug::setParameter(int32_t index, float value)
{
    if (index < 0 || index >= paramCount)
        return;
    programs[static_cast<size_t>(getCurrentProgram())].values[index] = value;
    params[index]->setValue(value, true);
}

float MyPlug::getParameter(int32_t index)
{
    if (index < 0 || index >= paramCount)
        return 0.0f;
    return params[index]->value;
}

void MyPlug::getParameterName(int32_t index, std::string& text)
{
    if (index < 0 || index >= paramCount)
        text = "Unused " + std::to_string(static_cast<long long>(index) + 1);
    else
        text = params[index]->name;
}

void MyPlug::getParameterLabel(int32_t index, std::string& text)
{
    text = (index < 0 || index >= paramCount) ? "---" : params[index]->label;
}

void MyPlug::getParameterDisplay(int32_t index, std::string& text)
{
    text = (index < 0 || index >= paramCount) ? "---" : params[index]->getDisplay();
}

void MyPlug::setProgram(int32_t program)
{
    if (program < 0 || program >= kProgramCount)
        return;
    VstEffect::setProgram(program);
    suspend();
    // A copy: setParameter writes back into the program it reads.
    const std::map<int, float> values = programs[static_cast<size_t>(program)].values;
    for (const auto& [index, value] : values)
        setParameter(index, value);
    resume();
}

void MyPlug::setProgramName(const char* name)
{
    programs[static_cast<size_t>(getCurrentProgram())].setName(name ? name : "");
}

void MyPlug::getProgramName(std::string& text)
{
    text = programs[static_cast<size_t>(getCurrentProgram())].displayName(getCurrentProgram());
}

bool MyPlug::getProgramNameIndexed(int32_t category, int32_t index, std::string& text)
{
    (void)category;
    if (index < 0 || index >= kProgramCount)
        return false;
    text = programs[static_cast<size_t>(index)].name;
    return true;
}

int32_t MyPlug::getChunk(void** data, bool isPreset)
{
    (void)data;
    (void)isPreset;
    // TODO(engine): captureCurrentPreset, presetToText into a buffer of at
    // least 5000 bytes (zero-filled after the text) kept in `chunk`.
    return 0;
}

int32_t MyPlug::setChunk(const void* data, int32_t size, bool isPreset)
{
    (void)data;
    (void)size;
    (void)isPreset;
    // TODO(engine): presetFromText, applyPreset, setParameter per entry of a
    // known host parameter, latency report in dynamic mode.
    return 0;
}

// --- queries -------------------------------------------------------------------

void MyPlug::fillPinProperties(int32_t index, bool input, vst::VstPinProperties& properties) const
{
    const std::string label = effectName + " " + std::to_string(index + 1) + (input ? " In" : " Out");
    vst::copyString(properties.label, label, vst::kPinLabelCapacity);
    properties.flags = vst::kVstPinIsActive | vst::kVstPinIsStereo;
}

bool MyPlug::getInputProperties(int32_t index, vst::VstPinProperties& properties)
{
    if (index < 0 || index >= kPlugPins)
        return false;
    fillPinProperties(index, true, properties);
    return true;
}

bool MyPlug::getOutputProperties(int32_t index, vst::VstPinProperties& properties)
{
    if (index < 0 || index >= kPlugPins)
        return false;
    fillPinProperties(index, false, properties);
    return true;
}

int32_t MyPlug::processEvents(const vst::VstEvents* events)
{
    const int32_t count = events->numEvents;
    for (int32_t i = 0; i < count; ++i)
    {
        const vst::VstEvent* e = events->events[i];
        if (!e || e->type != vst::kVstMidiType)
            continue;
        const auto* midi = reinterpret_cast<const vst::VstMidiEvent*>(e);
        (void)midi;
        // TODO(engine): with an effect, CompoundModule::handleMidi(status,
        // data 1, data 2, 0, 0); the sample offset is not used.
    }
    return 1;
}

bool MyPlug::getEffectName(std::string& text)
{
    text = effectName;
    return true;
}

bool MyPlug::getProductString(std::string& text)
{
    text = effectName;
    return true;
}

bool MyPlug::getVendorString(std::string& text)
{
    text = kPlugVendor;
    return true;
}

int32_t MyPlug::canDo(const char* text)
{
    for (const char* yes : kCanDo)
        if (std::strcmp(text, yes) == 0)
            return 1;
    return 0;
}

int MyPlug::getPanelWidth() const
{
    // TODO(engine): the effect's front-panel width.
    return 100;
}

int MyPlug::getPanelHeight() const
{
    // TODO(engine): the effect's front-panel height.
    return 100;
}

// --- with editor ------------------------------------------------------------------

MyPlugEdit::MyPlugEdit(vst::HostCallback host, const std::string& libraryPath) : MyPlug(host, libraryPath)
{
    // TODO(panel): setEditor(std::make_unique<MyPlugEditor>(this)) once the
    // front panel exists; without it the plug-in works with no editor.
}

MyPlug* createEffectInstance(vst::HostCallback host)
{
    return new MyPlugEdit(host);
}
