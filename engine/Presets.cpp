// Presets: an effect's named sets of values for the parameters it exports,
// matched to the parameters by name; and the chunk text a host stores.
#include "engine/CompoundModule.h"
#include "engine/EffectFile.h"
#include "engine/NumberFormat.h"

#include <cmath>

namespace
{

constexpr const char* kCapturedName = "Current Preset";
constexpr const char* kChunkPresetName = "Current";
// Chunks shorter than this hold no preset.
constexpr int kMinChunkBytes = 10;
constexpr std::size_t kMaxChunkLine = 10000;

bool validIndex(int index, std::size_t size)
{
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

} // namespace

// Each parameter's own setting, as the effect file keeps it: never what a
// wire or a glide under way makes it sound at this moment, which applying
// the preset later would turn into the setting.
CmPreset CompoundModule::captureCurrentPreset()
{
    CmPreset preset(kCapturedName);
    for (ADspParam* p : getParams())
        preset.addParam(p->getName(), p->getTargetValue(), static_cast<signed char>(p->getMidiController()));
    return preset;
}

// The views of the list (the presets dialog, the front panel's menu) follow
// each change; a load tells them once, with its reload event.
void CompoundModule::presetsChanged()
{
    if (!isLoading())
        notify(EventPresetsChanged);
}

void CompoundModule::appendPreset(const CmPreset& preset)
{
    mPresets.push_back(preset);
    presetsChanged();
}

void CompoundModule::replacePresetAt(int index, const CmPreset& preset)
{
    // An index equal to the length appends; beyond it nothing happens.
    if (index < 0 || static_cast<std::size_t>(index) > mPresets.size())
        return;
    if (validIndex(index, mPresets.size()))
        mPresets.erase(mPresets.begin() + index);
    mPresets.insert(mPresets.begin() + index, preset);
    presetsChanged();
}

void CompoundModule::deletePresetAt(int index)
{
    if (!validIndex(index, mPresets.size()))
        return;
    mPresets.erase(mPresets.begin() + index);
    presetsChanged();
}

void CompoundModule::clearPresets()
{
    if (mPresets.empty())
        return;
    mPresets.clear();
    presetsChanged();
}

void CompoundModule::movePreset(int from, int to)
{
    const std::size_t n = mPresets.size();
    if (from == to || !validIndex(from, n) || !validIndex(to, n))
        return;
    CmPreset moving = mPresets[static_cast<std::size_t>(from)];
    mPresets.erase(mPresets.begin() + from);
    if (static_cast<std::size_t>(to) == n - 1)
        mPresets.push_back(std::move(moving));
    else
        mPresets.insert(mPresets.begin() + to, std::move(moving));
    presetsChanged();
}

void CompoundModule::applyPreset(const CmPreset& preset)
{
    {
        EditLock::Guard guard(getEditLock());
        // A copy: setting values may rebuild nothing, but observers may react.
        const std::vector<ADspParam*> params = getParams();
        for (const CmPresetParam& e : preset.getEntries())
            for (ADspParam* p : params)
                if (p->getName() == e.name)
                {
                    p->setValue(e.value);
                    p->setMidiController(e.controller);
                }
    }
    notify(EventPresetApplied);
}

void CompoundModule::applyPresetAt(int index)
{
    if (!validIndex(index, mPresets.size()))
        return;
    const CmPreset preset = mPresets[static_cast<std::size_t>(index)];
    applyPreset(preset);
}

void CompoundModule::renamePresetEntries(const std::string& oldName, const std::string& newName)
{
    for (CmPreset& preset : mPresets)
        for (CmPresetParam& e : preset.getEntries())
            if (e.name == oldName)
                e.name = newName;
}

// ---------------------------------------------------------------- chunk text

std::string CompoundModule::presetToText(const CmPreset& preset)
{
    std::string text = preset.getName();
    text += '\n';
    appendInt(text, static_cast<long long>(preset.getEntries().size()));
    text += '\n';
    for (const CmPresetParam& e : preset.getEntries())
    {
        text += e.name;
        text += '\n';
        text += formatGeneral(e.value);
        text += '\n';
        appendControllerField(text, e.controller);
        text += '\n';
    }
    return text;
}

CmPreset CompoundModule::presetFromText(const char* data, int size)
{
    CmPreset preset(kChunkPresetName);
    if (!data || size < kMinChunkBytes)
        return preset;
    std::string_view text(data, static_cast<std::size_t>(size));
    std::size_t pos = 0;
    auto nextLine = [&](std::string& line)
    {
        if (pos >= text.size())
            return false;
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\n' && end - pos < kMaxChunkLine)
            ++end;
        std::string_view l = text.substr(pos, end - pos);
        pos = end < text.size() && text[end] == '\n' ? end + 1 : end;
        if (!l.empty() && l.back() == '\r')
            l.remove_suffix(1);
        const std::size_t nul = l.find('\0');
        line.assign(nul == std::string_view::npos ? l : l.substr(0, nul));
        return true;
    };
    std::string line;
    if (!nextLine(line) || line.empty())
        return preset;
    preset.setName(line);
    int count = 0;
    if (!nextLine(line))
        return preset;
    FieldScanner(line).integer(count);
    std::string name, value, controller;
    for (int i = 0; i < count; ++i)
    {
        if (!nextLine(name) || !nextLine(value) || !nextLine(controller))
            break;
        // What a damaged entry cannot tell keeps the parameter's own value
        // and controller, so applying it changes nothing there. An entry of
        // an unknown name stands for the parameter at its position (a host
        // restores it there), so that parameter's own value is kept.
        const std::vector<ADspParam*>& params = getParams();
        ADspParam* own = nullptr;
        for (ADspParam* p : params)
            if (p->getName() == name)
                own = p;
        if (!own && static_cast<std::size_t>(i) < params.size())
            own = params[static_cast<std::size_t>(i)];
        float v = own ? own->getTargetValue() : 0.0f;
        float read = 0.0f;
        if (FieldScanner(value).real(read) && std::isfinite(read))
            v = read;
        signed char cc = own ? static_cast<signed char>(own->getMidiController()) : -1;
        if (!controller.empty())
            cc = parseControllerField(controller);
        preset.addParam(name, v, cc);
    }
    return preset;
}
