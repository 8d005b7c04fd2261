#include "plugin/MyPlug.h"

#include "engine/CompoundModule.h"
#include "plugin/MyPlugEditor.h"
#include "plugin/PluginLibrary.h"
#include "services/EffectRegistry.h"
#include "services/GlobalClock.h"
#include "services/Preferences.h"
#include "services/ProcessRole.h"
#include "services/VisibleText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <malloc.h>
#include <thread>

namespace
{

// The capabilities a host may ask about, answered yes; everything else no
// (compared exactly, letter case included).
const char* const kCanDo[] = {
    "sendVstEvents",       "sendVstMidiEvent", "receiveVstEvents", "receiveVstMidiEvent",
    "plugAsChannelInsert", "1in1out",          "1in2out",          "2in2out"};

// Host tempos outside this range are not taken (a tempo of 0 would put the
// clock nowhere; beyond it the value is not a tempo).
constexpr double kMaxHostTempo = 100000.0;

// The sound passes unchanged (an effect that cannot run, or none at all),
// so a host never plays what its output buffers held before.
void passThrough(const float* in, float* out, int32_t frames, bool accumulate)
{
    if (accumulate)
    {
        for (int32_t i = 0; i < frames; ++i)
            out[i] += in[i];
    }
    else if (out != in)
    {
        std::memmove(out, in, sizeof(float) * static_cast<size_t>(frames));
    }
}

DelayCompensation compensationFromSettings()
{
    if (gVstPdcStatic)
        return DelayCompensation::Static;
    return gVstPdcActive ? DelayCompensation::Dynamic : DelayCompensation::None;
}

} // namespace

void setClockFromSamplePos(double samplePos)
{
    // Only the low 32 bits count: the clock is an unsigned 32-bit counter.
    uint32_t low = 0;
    if (std::isfinite(samplePos))
    {
        double t = std::fmod(std::trunc(samplePos), 4294967296.0);
        if (t < 0.0)
            t += 4294967296.0;
        low = t >= 4294967296.0 ? 0u : static_cast<uint32_t>(t);
    }
    GlobalClock& clock = GlobalClock::instance();
    clock.reset();
    clock.advance(low);
}

MyPlug::MyPlug(vst::HostCallback host, const std::string& libraryPath)
    : VstEffect(host, kProgramCount, kPlugDeclaredParams)
{
    effectName = effectNameFromLibraryPath(libraryPath.empty() ? ownLibraryPath() : libraryPath);

    // The settings come first: the loader's default effect lies in the
    // installation folder they name.
    loadPluginSettings();

    int vstId = 0;
    if (!lookupEffect(effectName, effectPath, vstId))
    {
        effectPath.clear();
        vstId = 0;
    }
    // Without its installation the plug-in loads nothing and runs as a
    // plain pass-through; the host goes on.
    if (!installationBroken())
        loadEffect(effectPath);
    setUniqueID(vstId);

    if (effect)
    {
        const std::vector<ADspParam*> exposed = effect->getParams();
        for (size_t i = 0; i < exposed.size(); ++i)
        {
            const int index = static_cast<int>(i);
            params[index] = std::make_unique<SdxParam>(this, index, effect.get(), exposed[i]);
        }
    }
    paramCount = static_cast<int>(params.size());
    setNumParams(paramCount);

    for (MyPlugProgram& program : programs)
        for (const auto& [index, param] : params)
            program.values[index] = param->value;

    scratchL.assign(PdcRing::kSlice, 0.0f);
    scratchR.assign(PdcRing::kSlice, 0.0f);
    pdcMode = compensationFromSettings();
    if (effect)
    {
        if (pdcMode == DelayCompensation::Static)
        {
            staticLatency = computeStaticLatency(getSampleRate());
            ring.ensure(staticLatency);
            reportStaticLatency(true);
        }
        else if (pdcMode == DelayCompensation::Dynamic)
        {
            reportDynamicLatency(true);
        }
    }
    setNumInputs(kPlugPins);
    setNumOutputs(kPlugPins);
    hasClip(false);
    hasVu(true);
    canProcessReplacing(true);
    programsAreChunks(true);

    if (effect)
    {
        effect->reset();
        effect->setRunning(false);
    }
    GlobalClock::instance().reset();
}

MyPlug::~MyPlug()
{
    // The editor shows the effect's parameters: it goes before they do.
    setEditor(nullptr);
    lastAutomated = nullptr;
    params.clear();
    if (effect)
    {
        effect->detach(this);
        effect.reset();
    }
    // The allocator keeps what an effect freed for later use, so a host that
    // closed many instances would stay as large as it was with all of them
    // open: give the free memory back to the system (host's GUI thread).
    malloc_trim(0);
}

bool MyPlug::loadEffect(const std::string& path)
{
    if (!effect)
        effect = std::make_unique<CompoundModule>(kCompoundTypeId, std::string(), 44100u, nullptr, 0);
    effect->attach(this);
    if (effect->loadFromFile(path))
        return true;
    effect->detach(this);
    effect.reset();
    return false;
}

// --- host processing ---------------------------------------------------------

int MyPlug::computeStaticLatency(float rate) const
{
    const double samples = std::trunc(static_cast<double>(rate) * gVstPdcMin / 1000.0);
    if (!(samples > 0.0))
        return 0;
    return samples > kMaxStaticLatency ? kMaxStaticLatency : static_cast<int>(samples);
}

void MyPlug::reportDynamicLatency(bool tellHost)
{
    setInitialDelay(effect->getLatency(true));
    if (tellHost)
        ioChanged();
}

void MyPlug::reportStaticLatency(bool tellHost)
{
    setInitialDelay(staticLatency);
    if (tellHost)
        ioChanged();
}

void MyPlug::setRingOffset()
{
    ring.restart(staticLatency - effect->getLatency(true));
}

void MyPlug::suspend()
{
    if (effect)
    {
        if (pdcMode == DelayCompensation::Dynamic)
            reportDynamicLatency(false);
        effect->reset();
        effect->setRunning(false);
    }
    GlobalClock::instance().reset();
}

void MyPlug::resume()
{
    if (effect)
    {
        // The effect takes the host's rate before its latency is measured:
        // delays set in milliseconds are that many samples only at the rate
        // the sound will run at. An unchanged rate needs no new buffers.
        const float hostRate = getSampleRate();
        const auto rate = hostRate >= 1.0f ? static_cast<unsigned>(hostRate) : 0u;
        if (rate != 0 && rate != effect->getSampleRateHz())
            effect->setSampleRate(rate);
        if (pdcMode == DelayCompensation::Static)
        {
            if (gVstPdcActive)
                staticLatency = computeStaticLatency(hostRate);
            ring.ensure(staticLatency);
            setRingOffset();
            if (gVstPdcActive)
                reportStaticLatency(false);
        }
        else if (pdcMode == DelayCompensation::Dynamic)
        {
            reportDynamicLatency(false);
        }
        effect->reset();
        effect->setRunning(true);
    }
    GlobalClock::instance().reset();
    VstEffect::resume();
}

void MyPlug::setSampleRate(float rate)
{
    VstEffect::setSampleRate(rate);
    // A host may set a new rate while the plug-in runs, without suspending
    // it: the rate takes effect before the next processed block, exactly as
    // a suspend and a resume would apply it.
    if (effect && effect->isRunning() && rate >= 1.0f &&
        static_cast<unsigned>(rate) != effect->getSampleRateHz())
    {
        const Reconfiguring scope(*this);
        suspend();
        resume();
        return;
    }
    if (!effect || !gVstPdcActive)
        return;
    if (pdcMode == DelayCompensation::Static)
    {
        staticLatency = computeStaticLatency(rate);
        reportStaticLatency(false);
    }
    else if (pdcMode == DelayCompensation::Dynamic)
    {
        reportDynamicLatency(false);
    }
}

void MyPlug::setBlockSize(int32_t frames)
{
    VstEffect::setBlockSize(frames);
    if (effect && pdcMode == DelayCompensation::Dynamic)
        reportDynamicLatency(true);
}

void MyPlug::processReplacing(float** inputs, float** outputs, int32_t frames)
{
    processCore(inputs, outputs, frames, false);
}

MyPlug::Reconfiguring::Reconfiguring(MyPlug& plug) : mPlug(plug)
{
    int expected = GateIdle;
    while (!mPlug.gate.compare_exchange_weak(expected, GateReconfiguring, std::memory_order_acquire))
    {
        // Another reconfiguration on this thread holds it already.
        if (expected == GateReconfiguring && mPlug.reconfigurer.load() == std::this_thread::get_id())
        {
            mNested = true;
            return;
        }
        expected = GateIdle;
        std::this_thread::yield();
    }
    mPlug.reconfigurer.store(std::this_thread::get_id());
}

MyPlug::Reconfiguring::~Reconfiguring()
{
    if (mNested)
        return;
    mPlug.reconfigurer.store(std::thread::id());
    mPlug.gate.store(GateIdle, std::memory_order_release);
}

bool MyPlug::tryEnterProcessing()
{
    int expected = GateIdle;
    return gate.compare_exchange_strong(expected, GateProcessing, std::memory_order_acquire);
}

void MyPlug::leaveProcessing()
{
    gate.store(GateIdle, std::memory_order_release);
}

void MyPlug::processCore(float** inputs, float** outputs, int32_t frames, bool accumulate)
{
    if (!effect || !tryEnterProcessing())
    {
        for (int c = 0; c < kPlugPins; ++c)
            passThrough(inputs[c], outputs[c], frames, accumulate);
        return;
    }
    deliverPendingMidi();
    if (ring.isActive())
        processThroughRings(inputs, outputs, frames, accumulate);
    else
    {
        syncHostClock();
        runEffect(inputs[0], inputs[1], outputs[0], outputs[1], frames, accumulate);
    }
    leaveProcessing();
}

void MyPlug::runEffect(const float* inL, const float* inR, float* outL, float* outR, int frames,
                       bool accumulate)
{
    if (effect->process(inL, inR, outL, outR, frames, accumulate))
        return;
    // An effect with neither a mono nor a stereo pair of terminals lets the
    // sound pass, as in the workbench.
    passThrough(inL, outL, frames, accumulate);
    passThrough(inR, outR, frames, accumulate);
}

void MyPlug::processThroughRings(float** inputs, float** outputs, int32_t frames, bool accumulate)
{
    syncHostClock();
    float* sL = scratchL.data();
    float* sR = scratchR.data();
    for (int32_t done = 0; done < frames;)
    {
        const int n = std::min<int32_t>(frames - done, PdcRing::kSlice);
        ring.pass(inputs[0] + done, inputs[1] + done, sL, sR, n);
        runEffect(sL, sR, outputs[0] + done, outputs[1] + done, n, accumulate);
        done += n;
    }
}

void MyPlug::syncHostClock()
{
    if (!effect)
        return;
    const vst::VstTimeInfo* time = getTimeInfo(vst::kVstTempoValid | vst::kVstPpqPosValid);
    if (!time)
        return;
    if ((time->flags & vst::kVstTempoValid) && std::isfinite(time->tempo) && time->tempo > 0.0 &&
        time->tempo <= kMaxHostTempo)
        effect->setHostTempo(time->tempo);
    // Quarter notes mean nothing without a tempo: the sample position,
    // which a host always gives, stands in for them then.
    if ((time->flags & vst::kVstPpqPosValid) && effect->hasHostTempo())
        effect->setClockFromPpq(time->ppqPos);
    else
        setClockFromSamplePos(time->samplePos);
}

// --- host parameters and programs -------------------------------------------

void MyPlug::setParameter(int32_t index, float value)
{
    // Any thread, at any time: lookups only (every program holds every
    // index from the start), and a value stored without a lock.
    if (index < 0 || index >= paramCount)
        return;
    std::map<int, float>& values = programs[static_cast<size_t>(getCurrentProgram())].values;
    if (auto stored = values.find(index); stored != values.end())
        stored->second = value;
    if (auto param = params.find(index); param != params.end())
        param->second->setValue(value, true);
}

float MyPlug::getParameter(int32_t index)
{
    if (index < 0 || index >= paramCount)
        return 0.0f;
    const auto param = params.find(index);
    return param == params.end() ? 0.0f : param->second->value;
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
    // The audio passes through meanwhile: every module is reset and set.
    const Reconfiguring scope(*this);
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
    (void)isPreset; // bank and program chunks are the same
    if (!effect || !data)
        return 0;
    CmPreset preset = effect->captureCurrentPreset();
    // What a project keeps is each parameter's saved value: the value it
    // glides to, not where the glide is now (a host that saves right after
    // moving a parameter must get the new value back).
    const std::vector<ADspParam*>& exposed = effect->getParams();
    std::vector<CmPresetParam>& entries = preset.getEntries();
    for (size_t i = 0; i < entries.size() && i < exposed.size(); ++i)
        if (entries[i].name == exposed[i]->getName())
            entries[i].value = exposed[i]->getTargetValue();
    const std::string text = effect->presetToText(preset);
    // Never shorter than the size hosts have always been given; a longer
    // preset gets a longer chunk, never a cut one.
    chunk.assign(std::max(kChunkBytes, text.size() + 1), '\0');
    std::copy(text.begin(), text.end(), chunk.begin());
    *data = chunk.data();
    return static_cast<int32_t>(chunk.size());
}

int32_t MyPlug::setChunk(const void* data, int32_t size, bool isPreset)
{
    (void)isPreset;
    if (!effect || !data || size <= 0)
        return 0;
    const CmPreset preset = effect->presetFromText(static_cast<const char*>(data), size);
    const Reconfiguring scope(*this);
    effect->applyPreset(preset);

    // The host's values follow. An entry restores the host parameter of its
    // name; only an entry whose name matches none falls back to its position
    // (a parameter renamed since the host saved its project).
    const std::vector<CmPresetParam>& entries = preset.getEntries();
    std::vector<int> target(entries.size(), -1);
    std::vector<bool> taken(static_cast<size_t>(paramCount), false);
    std::vector<bool> nameKnown(entries.size(), false);
    for (size_t e = 0; e < entries.size(); ++e)
        for (const auto& [index, param] : params)
        {
            if (param->name != entries[e].name)
                continue;
            nameKnown[e] = true;
            if (!taken[static_cast<size_t>(index)])
            {
                taken[static_cast<size_t>(index)] = true;
                target[e] = index;
                break;
            }
        }
    for (size_t e = 0; e < entries.size() && e < static_cast<size_t>(paramCount); ++e)
        if (!nameKnown[e] && !taken[e])
        {
            taken[e] = true;
            target[e] = static_cast<int>(e);
            params[static_cast<int>(e)]->getDspParam()->setMidiController(entries[e].controller);
        }
    for (size_t e = 0; e < entries.size(); ++e)
        if (target[e] >= 0)
            setParameter(target[e], params[target[e]]->normalise(entries[e].value));

    if (pdcMode == DelayCompensation::Dynamic)
        reportDynamicLatency(true);
    return 1;
}

void MyPlug::update(Observable* subject, int event)
{
    // Called for every notification of the effect, some on the audio
    // thread; only a preset applied (host or panel thread) matters here.
    if (event != EventPresetApplied || !effect || subject != effect.get())
        return;
    for (const auto& [index, param] : params)
        param->fromDsp();
}

void MyPlug::reportAutomation(int32_t index, float value)
{
    if (index < 0 || index >= paramCount)
        return;
    programs[static_cast<size_t>(getCurrentProgram())].values[index] = value;
    callHost(vst::audioMasterAutomate, index, 0, nullptr, value);
}

void MyPlug::automateFromDspParam(ADspParam* dspParam)
{
    if (!dspParam)
        return;
    if (lastAutomated && lastAutomated->getDspParam() == dspParam)
    {
        lastAutomated->fromDsp();
        return;
    }
    for (const auto& [index, param] : params)
        if (param->getDspParam() == dspParam)
        {
            lastAutomated = param.get();
            param->fromDsp();
            return;
        }
}

// --- queries -------------------------------------------------------------------

void MyPlug::fillPinProperties(int32_t index, bool input, vst::VstPinProperties& properties) const
{
    const std::string label = effectName + " " + std::to_string(index + 1) + (input ? " In" : " Out");
    vst::copyString(properties.label, textForHost(label, vst::kPinLabelCapacity), vst::kPinLabelCapacity);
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
    if (!effect)
        return 1;
    const int32_t count = events->numEvents;
    const vst::VstEvent* const* slots = vst::eventSlots(*events);
    for (int32_t i = 0; i < count; ++i)
    {
        const vst::VstEvent* e = slots[i];
        if (!e || e->type != vst::kVstMidiType)
            continue;
        // The message acts at once; its offset inside the block is not used.
        const auto* midi = reinterpret_cast<const vst::VstMidiEvent*>(e);
        pendingMidi.push(midi->midiData[0], midi->midiData[1], midi->midiData[2]);
    }
    deliverPendingMidi();
    return 1;
}

bool MyPlug::deliverPendingMidi()
{
    if (pendingMidi.empty())
        return true;
    // A preset being applied holds the effect: the audio thread does not
    // wait for it, the messages wait for the next call.
    if (const EditLock* lock = effect->getEditLock(); lock && lock->isEditing())
        return false;
    pendingMidi.drain([this](const MidiQueue::Message& m)
                      { effect->handleMidi(m.status, m.data1, m.data2, 0, 0); });
    return true;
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

std::string MyPlug::textForHost(std::string_view text, size_t capacity) const
{
    return asciiName(text, capacity > 0 ? capacity - 1 : 0);
}

int MyPlug::getPanelWidth() const
{
    return effect ? effect->getPanelWidth() : 100;
}

int MyPlug::getPanelHeight() const
{
    return effect ? effect->getPanelHeight() : 100;
}

// --- with editor ------------------------------------------------------------------

MyPlugEdit::MyPlugEdit(vst::HostCallback host, const std::string& libraryPath) : MyPlug(host, libraryPath)
{
    setEditor(std::make_unique<MyPlugEditor>(this));
}

MyPlug* createEffectInstance(vst::HostCallback host)
{
    return new MyPlugEdit(host);
}
