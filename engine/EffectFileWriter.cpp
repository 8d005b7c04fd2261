// Writing the effect file text: the header, then one section per distinct
// effect (the top-level effect first, then its nested effects depth first).
#include "engine/CompoundModule.h"
#include "engine/EffectFile.h"
#include "engine/NumberFormat.h"

#include <algorithm>

namespace
{

// The position of the first stored module holding the input, or -1 (an
// input of a tap, or of something outside this effect).
template <class Pin, class Lists>
int findOwnerIndex(const std::vector<ADspModule*>& modules, const Pin* input, Lists lists)
{
    for (std::size_t i = 0; i < modules.size(); ++i)
        if (lists(modules[i], input))
            return static_cast<int>(i);
    return -1;
}

bool holdsMonoInput(const ADspModule* m, const InputPinM* input)
{
    const auto& ins = m->getMonoInputs();
    if (std::find(ins.begin(), ins.end(), input) != ins.end())
        return true;
    const auto& params = m->getParams();
    return std::any_of(params.begin(), params.end(),
                       [&](const ADspParam* p) { return static_cast<const InputPinM*>(p) == input; });
}

bool holdsStereoInput(const ADspModule* m, const InputPinS* input)
{
    const auto& ins = m->getStereoInputs();
    return std::find(ins.begin(), ins.end(), input) != ins.end();
}

void line(std::string& out, std::string_view text)
{
    out += text;
    out += '\n';
}

void countLine(std::string& out, std::size_t n)
{
    appendInt(out, static_cast<long long>(n));
    out += '\n';
}

template <class PinList>
void pinLines(std::string& out, const CompoundModule& fx, const char* tag, const PinList& pins)
{
    out += tag;
    appendInt(out, static_cast<long long>(pins.size()));
    out += '\n';
    for (const auto* pin : pins)
    {
        out += fx.isPinExported(pin) ? "1|" : "0|";
        line(out, pin->getName());
    }
}

// The connection lines of one kind, mono or stereo: their count, then
// "source|output|destination|input" for every connection from a module of
// the list to an input of one (modules by position), in module, output and
// connection order.
template <class OutputPin, class Holds>
void connectionLines(std::string& out, const std::vector<ADspModule*>& modules,
                     const std::vector<OutputPin*>& (ADspModule::*outputsOf)() const, Holds holdsInput)
{
    std::string connections;
    std::size_t count = 0;
    for (std::size_t s = 0; s < modules.size(); ++s)
        for (OutputPin* o : (modules[s]->*outputsOf)())
            for (const auto* input : o->getConnections())
            {
                const int d = findOwnerIndex(modules, input, holdsInput);
                if (d < 0)
                    continue;
                appendInt(connections, static_cast<long long>(s));
                connections += '|';
                connections += o->getName();
                connections += '|';
                appendInt(connections, d);
                connections += '|';
                line(connections, input->getName());
                ++count;
            }
    countLine(out, count);
    out += connections;
}

// "%f|%f|%f|%d|%d|%s|%d|%f|%d|%d|%d"
void parameterLine(std::string& out, const CompoundModule& fx, ADspParam* p)
{
    const ParamTweaks* record = fx.getParamTweaks(p);
    appendFixed(out, p->getTargetValue());
    out += '|';
    appendFixed(out, p->getMin());
    out += '|';
    appendFixed(out, p->getMax());
    out += "|0|";
    out += (record && record->isExported()) ? '1' : '0';
    out += '|';
    out += p->getName();
    out += '|';
    out += p->isSmoothing() ? '1' : '0';
    out += '|';
    appendFixed(out, p->getSmoothingRate());
    out += '|';
    appendInt(out, p->getTaper());
    out += '|';
    out += p->isChaosEnabled() ? '1' : '0';
    out += '|';
    appendInt(out, p->getMidiController());
    // The sample file chosen for a file-name parameter, where one is chosen
    // (a field older readers do not look at).
    // A name with a line break in it could not be read back: it is left out.
    if (auto* f = dynamic_cast<FilenameParam*>(p);
        f && !f->getFileName().empty() && f->getFileName().find_first_of("\r\n") == std::string::npos)
    {
        out += '|';
        out += f->getFileName();
    }
    out += '\n';
}

// "%d|%d|%s|%s|%d|%d|%d"
void controlLine(std::string& out, const CompoundModule& fx, ADspParam* p)
{
    const ParamTweaks* r = fx.getParamTweaks(p);
    appendInt(out, r ? r->x : 0);
    out += '|';
    appendInt(out, r ? r->y : 0);
    out += '|';
    out += p->getName();
    out += '|';
    if (r)
        out += r->graphic;
    out += '|';
    out += (r && r->showName) ? '1' : '0';
    out += '|';
    out += (r && r->showValue) ? '1' : '0';
    out += '|';
    appendInt(out, r ? r->behaviour : 0);
    out += '\n';
}

} // namespace

void CompoundModule::serialize(std::string& out, bool scrambled)
{
    out += "V|";
    appendInt(out, kEffectFileVersion);
    out += '\n';
    std::vector<CompoundModule*> compounds;
    collectCompounds(compounds);
    for (CompoundModule* c : compounds)
        c->writeSection(out, scrambled);
}

void CompoundModule::writeSection(std::string& out, bool scrambled)
{
    out += "N|";
    line(out, getName());

    const std::vector<ADspModule*> modules = getVisibleModules();
    countLine(out, modules.size());
    for (ADspModule* m : modules)
    {
        appendInt(out, m->getTypeId());
        out += '|';
        appendInt(out, scrambled ? kScrambledPosition : m->getX());
        out += '|';
        appendInt(out, scrambled ? kScrambledPosition : m->getY());
        out += '|';
        line(out, m->getName());
        if (dynamic_cast<CompoundModule*>(m))
            line(out, m->getName()); // the section the nested effect is read from
        countLine(out, m->getParams().size());
        for (ADspParam* p : m->getParams())
            parameterLine(out, *this, p);
        pinLines(out, *this, "IM|", m->getMonoInputs());
        pinLines(out, *this, "IS|", m->getStereoInputs());
        pinLines(out, *this, "OM|", m->getMonoOutputs());
        pinLines(out, *this, "OS|", m->getStereoOutputs());
    }

    // Mono connections (audio inputs, then modulated parameters), then
    // stereo connections.
    connectionLines(out, modules, &ADspModule::getMonoOutputs, &holdsMonoInput);
    connectionLines(out, modules, &ADspModule::getStereoOutputs, &holdsStereoInput);

    // The panel records of this effect's own (exported) parameters.
    countLine(out, getParams().size());
    for (ADspParam* p : getParams())
        controlLine(out, *this, p);

    out += "FP|";
    appendInt(out, static_cast<long long>(mPresets.size()));
    out += '\n';
    for (const CmPreset& preset : mPresets)
    {
        out += preset.getName();
        out += '|';
        appendInt(out, static_cast<long long>(preset.getEntries().size()));
        out += '\n';
        for (const CmPresetParam& e : preset.getEntries())
        {
            out += e.name;
            out += '|';
            appendFixed(out, e.value);
            out += '|';
            appendControllerField(out, e.controller);
            out += '\n';
        }
    }

    appendInt(out, getPanelWidth());
    out += '|';
    appendInt(out, getPanelHeight());
    out += '|';
    line(out, getBackground());

    line(out, "[D]");
    out += getDescription();
    out += "\n[EOD]\n";
    line(out, kSectionSeparator);
}
