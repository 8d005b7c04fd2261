// Writes the installation's module help: one page per help key that a module,
// pin or parameter of the factory gives ("Mods/<key>.html"), the pages the
// library's catalogue names, and one page per catalogue folder
// ("<folder label>.html"). The facts (types, pins, parameters, ranges,
// defaults, latency) come from the modules themselves; the prose comes from
// help-texts.txt. Run by hand after a module or a text changes:
//
//   sdx_help_generator data/help/help-texts.txt data/install/Help
//
// The program refuses to write anything while a key has no text.
#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "engine/Params.h"
#include "modules/ModuleLibraries.h"
#include "workbench/shell/Catalogue.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// ---------------------------------------------------------------- the catalogue

struct Entry
{
    std::string label;
    int typeId;
    std::string page; // under "Mods/", without ".html"
};

// One catalogue folder, with its entries in catalogue order. Several Folder records may share a
// label, and main merges them into one folder page.
struct Folder
{
    std::string label;
    std::string parent; // "" directly below "Basic modules"
    std::vector<Entry> entries;
};

// The library tree's folders in tree order, with their module entries, from
// the library's own catalogue.
const std::vector<Folder>& catalogue()
{
    // Built once on the first call and kept for the program's life. Nodes are read in order: a
    // node without a module type opens a folder, and any other node joins its parent's folder. A
    // module node must come after that folder, or folderOfNode.at throws.
    static const std::vector<Folder> folders = []
    {
        std::vector<Folder> list;
        const std::vector<CatalogueNode>& nodes = moduleCatalogue();
        std::map<int, size_t> folderOfNode;
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            const CatalogueNode& n = nodes[i];
            if (n.typeId == kNoModuleTypeId)
            {
                folderOfNode[static_cast<int>(i)] = list.size();
                list.push_back(
                    {n.label, n.parent < 0 ? std::string() : nodes[static_cast<size_t>(n.parent)].label, {}});
                continue;
            }
            // The page is the help path after its first '/' with the last ".html" cut off:
            // "Mods/Delay.html" gives "Delay". Without a '/', npos + 1 wraps to 0, and the whole
            // path is kept.
            std::string page = n.helpPage.substr(n.helpPage.find('/') + 1);
            page = page.substr(0, page.rfind(".html"));
            list[folderOfNode.at(n.parent)].entries.push_back({n.label, n.typeId, page});
        }
        return list;
    }();
    return folders;
}

// ---------------------------------------------------------------- prose

// help-texts.txt: "[key]" opens a section, "field: text" lines fill it.
using Section = std::map<std::string, std::string>;

// Parses the help texts into key, then field, then text. Blank lines and lines starting with '#'
// are skipped, and a field line replaces any earlier value of that field. Throws runtime_error
// when the file cannot be opened.
std::map<std::string, Section> readTexts(const std::string& path)
{
    std::map<std::string, Section> texts;
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::string line, current, field;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[' && line.back() == ']')
        {
            current = line.substr(1, line.size() - 2);
            // The section exists even if no field follows, and clearing the field stops
            // continuation lines from running on into the new section.
            texts[current];
            field.clear();
            continue;
        }
        const size_t colon = line.find(": ");
        // A field name is the text before the first ": ", which must start within the first 12
        // characters and contain no space: "about: Mixes two inputs" is a field, "to mix: x" is a
        // continuation. Fields before any section land in the section whose key is the empty
        // string.
        const bool isField = colon != std::string::npos && colon < 12 && line.find(' ') >= colon;
        if (isField)
        {
            field = line.substr(0, colon);
            texts[current][field] = line.substr(colon + 2);
        }
        else if (!field.empty()) // a continuation line
            texts[current][field] += " " + line;
    }
    return texts;
}

// ---------------------------------------------------------------- facts from the modules

struct ItemFacts
{
    std::string name;
    std::string kind;  // "mono input", "stereo output", "parameter"
    std::string range; // parameters
    std::string deflt; // parameters
    // The help key; it also names the item's page under Mods.
    std::string key;
};

struct ModuleFacts
{
    std::string key;
    // Every factory type id that has this help key, in increasing order, because collectModules
    // walks the ids upward.
    std::vector<int> ids;
    std::vector<std::string> displayNames;
    // mono is set by a type with no stereo pin, stereo by a type with at least one.
    bool mono = false, stereo = false;
    std::vector<ItemFacts> items; // union over the key's types, first seen first
    // Set from the first type of the key whose latency could be measured; stays empty when no type
    // has an audio path.
    std::string latency;
};

// Only <, > and & are replaced; quotes pass through unchanged.
std::string escape(const std::string& s)
{
    std::string out;
    for (char c : s)
    {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

// Only VolParam gets a unit appended here; every other parameter gets none.
std::string unitOf(ADspParam* p)
{
    if (dynamic_cast<VolParam*>(p))
        return " dB";
    return "";
}

// Takes range and default from the parameter itself. A choice parameter lists its items and takes
// the display text of the freshly built module as its default. A numeric one shows its limits, and
// adds the knob range when that differs from the limits.
ItemFacts paramFacts(ADspParam* p)
{
    ItemFacts f;
    f.name = p->getName();
    f.kind = "parameter";
    f.key = p->getHelpKey();
    if (auto* e = dynamic_cast<EnumParam*>(p))
    {
        std::string list;
        for (const std::string& item : e->getItems())
            list += (list.empty() ? "" : ", ") + item;
        f.range = "choice of " + list;
        f.deflt = e->getDisplayText();
        return f;
    }
    const std::string unit = unitOf(p);
    // A ratio is kept as its inverse: the smallest ratio is the largest value.
    const bool inverse = dynamic_cast<RatioParam*>(p) != nullptr;
    // For a ratio the ends are swapped when lo < hi: limits 0.1 and 1 print as valueToText(1) to
    // valueToText(0.1).
    auto span = [&](float lo, float hi)
    {
        if (inverse && lo < hi)
            std::swap(lo, hi);
        return p->valueToText(lo) + unit + " to " + p->valueToText(hi) + unit;
    };
    f.range = span(p->getMinLimit(), p->getMaxLimit());
    // The comparison is exact, so any difference between the knob range and the limits adds the
    // knob span.
    if (p->getMin() != p->getMinLimit() || p->getMax() != p->getMaxLimit())
        f.range += " (knob: " + span(p->getMin(), p->getMax()) + ")";
    f.deflt = p->valueToText(p->getDefaultValue()) + unit;
    return f;
}

} // namespace

namespace
{

// Every factory type with a creator, built in a scratch effect.
struct Probe
{
    // Each Probe owns a fresh compound effect. Modules added for one listing or measurement never
    // share a graph with another, and they go away with the Probe.
    std::unique_ptr<CompoundModule> fx =
        std::make_unique<CompoundModule>(kCompoundTypeId, "probe", 44100u, nullptr, 0);
};

// Adds a visible pin to the module's table once. A pin that matches an earlier item by name, help
// key and direction (the text after the first space, " input" or " output") is merged instead.
// kind must contain a space.
void addPin(ModuleFacts& m, const ADspConnectable* pin, const std::string& kind)
{
    if (pin->isHidden())
        return;
    for (ItemFacts& i : m.items)
        if (i.name == pin->getName() && i.key == pin->getHelpKey() &&
            i.kind.find(kind.substr(kind.find(' '))) != std::string::npos)
        {
            // If the mono/stereo form differs, the item becomes "mono or stereo …": a mono "In"
            // after a stereo "In" turns "stereo input" into "mono or stereo input".
            if (i.kind != kind && i.kind.rfind("mono or stereo", 0) != 0)
                i.kind = "mono or stereo" + kind.substr(kind.find(' '));
            return;
        }
    m.items.push_back({pin->getName(), kind, "", "", pin->getHelpKey()});
}

// The delay that the module adds between its first audio input and its first
// audio output, found with the engine's latency probe; -1 when the module has
// no such path.
int measureLatency(int typeId)
{
    // Builds a throwaway effect with an input and an output module of the probe's form: types 0
    // and 1 for the stereo form, 25 and 26 otherwise. It answers the effect's latency. Without the
    // module, input is wired straight to output as the baseline.
    auto run = [&](bool withModule) -> int
    {
        Probe p;
        ADspModule* probe = p.fx->addModule(typeId);
        // A module is probed as stereo only when it has stereo inputs and no mono inputs; one with
        // both kinds is probed through its first mono pins.
        const bool stereo = probe && probe->getMonoInputs().empty() && !probe->getStereoInputs().empty();
        ADspModule* in = p.fx->addModule(stereo ? 0 : 25);
        ADspModule* out = p.fx->addModule(stereo ? 1 : 26);
        if (!withModule)
        {
            if (stereo)
                in->getStereoOutput(0)->connect(out->getStereoInput(0));
            else
                in->getMonoOutput(0)->connect(out->getMonoInput(0));
            return p.fx->getLatency(true);
        }
        // A type that could not be built, or that lacks a first input and output of the probed
        // form, has no path and answers -1.
        if (!probe)
            return -1;
        if (stereo)
        {
            if (probe->getStereoOutputs().empty())
                return -1;
            in->getStereoOutput(0)->connect(probe->getStereoInput(0));
            probe->getStereoOutput(0)->connect(out->getStereoInput(0));
        }
        else
        {
            if (probe->getMonoInputs().empty() || probe->getMonoOutputs().empty())
                return -1;
            in->getMonoOutput(0)->connect(probe->getMonoInput(0));
            probe->getMonoOutput(0)->connect(out->getMonoInput(0));
        }
        return p.fx->getLatency(true);
    };
    const int with = run(true);
    if (with < 0)
        return -1;
    // Subtracting the bare-wire baseline cancels whatever the input and output modules add
    // themselves: 128 with the module and 0 without gives 128.
    return with - run(false);
}

// Builds each factory type from 0 to the compound type id in its own probe and groups the types by
// help key. itemByKey gets the first facts seen for each pin and parameter key, and usedBy gets
// the module keys that use it in first-use order. Hidden pins and parameters enter these two maps
// but not a module's table.
std::map<std::string, ModuleFacts> collectModules(std::map<std::string, std::vector<std::string>>& usedBy,
                                                  std::map<std::string, ItemFacts>& itemByKey)
{
    std::map<std::string, ModuleFacts> modules;
    DspModuleFactory& factory = DspModuleFactory::instance();
    for (int id = 0; id <= kCompoundTypeId; ++id)
    {
        if (!factory.hasCreator(id))
            continue;
        Probe p;
        ADspModule* m = p.fx->addModule(id);
        if (!m)
            continue;
        // Types with the same help key share one entry: a mono and a stereo form of a module end
        // up in one ModuleFacts with both ids.
        ModuleFacts& f = modules[m->getHelpKey()];
        f.key = m->getHelpKey();
        f.ids.push_back(id);
        if (std::find(f.displayNames.begin(), f.displayNames.end(), m->getName()) == f.displayNames.end())
            f.displayNames.push_back(m->getName());
        // Any stereo pin makes the type stereo, so a key shows "mono and stereo forms" once types
        // of both kinds share it.
        const bool stereo = !m->getStereoInputs().empty() || !m->getStereoOutputs().empty();
        (stereo ? f.stereo : f.mono) = true;
        // Stereo pins come before mono ones and inputs before outputs, which sets the row order of
        // the module page's pin table.
        for (const InputPinS* pin : m->getStereoInputs())
            addPin(f, pin, "stereo input");
        for (const InputPinM* pin : m->getMonoInputs())
            addPin(f, pin, "mono input");
        for (const OutputPinS* pin : m->getStereoOutputs())
            addPin(f, pin, "stereo output");
        for (const OutputPinM* pin : m->getMonoOutputs())
            addPin(f, pin, "mono output");
        for (ADspParam* param : m->getParams())
        {
            ItemFacts facts = paramFacts(param);
            // emplace keeps the first facts for a key, so a parameter key shared by several
            // modules shows the range and default of the lowest type id that uses it.
            itemByKey.emplace(facts.key, facts);
            auto& users = usedBy[facts.key];
            if (std::find(users.begin(), users.end(), f.key) == users.end())
                users.push_back(f.key);
            if (param->isHidden())
                continue;
            // Parameters are matched by name alone, so a second type's parameter of the same name
            // adds no row even if its help key or range differs.
            bool known = false;
            for (const ItemFacts& i : f.items)
                known = known || (i.kind == "parameter" && i.name == facts.name);
            if (!known)
                f.items.push_back(facts);
        }
        auto note = [&](const ADspConnectable* pin, const std::string& kind)
        {
            itemByKey.emplace(pin->getHelpKey(), ItemFacts{pin->getName(), kind, "", "", pin->getHelpKey()});
            auto& users = usedBy[pin->getHelpKey()];
            if (std::find(users.begin(), users.end(), f.key) == users.end())
                users.push_back(f.key);
        };
        for (const InputPinS* pin : m->getStereoInputs())
            note(pin, "stereo input");
        for (const InputPinM* pin : m->getMonoInputs())
            note(pin, "mono input");
        for (const OutputPinS* pin : m->getStereoOutputs())
            note(pin, "stereo output");
        for (const OutputPinM* pin : m->getMonoOutputs())
            note(pin, "mono output");
        // Latency is measured once per key, from the first type that has an audio path; -1 leaves
        // the text empty, so the key's next type is tried.
        if (f.latency.empty())
        {
            const int samples = measureLatency(id);
            if (samples == 0)
                f.latency = "none: the output is not delayed.";
            else if (samples > 0)
                f.latency =
                    std::to_string(samples) + " samples (reported to the host, which compensates it).";
        }
    }
    return modules;
}

// ---------------------------------------------------------------- pages

const char* const kHead = "<html>\n<head><title>%s</title></head>\n"
                          "<body bgcolor=\"#FFFFCC\" text=\"#000099\" link=\"#0000CC\">\n<font size=\"2\">\n";
const char* const kFoot = "</font>\n</body>\n</html>\n";

std::string head(const std::string& title)
{
    char buf[512];
    // snprintf cuts the result at 511 characters when title and template would exceed the buffer.
    std::snprintf(buf, sizeof buf, kHead, title.c_str());
    return buf;
}

// A link target: spaces become %20 so that the address is a valid URL.
std::string href(const std::string& path)
{
    // Only spaces are encoded: "../Basic modules.html" becomes "../Basic%20modules.html".
    std::string out;
    for (char c : path)
        out += c == ' ' ? std::string("%20") : std::string(1, c);
    return out;
}

// The text is HTML already (escape outside names first).
std::string link(const std::string& path, const std::string& text)
{
    return "<a href=\"" + href(path) + "\">" + text + "</a>";
}

// Writes each page below helpDir, creating its folders; written counts every call to write.
struct Writer
{
    fs::path helpDir;
    int written = 0;
    void write(const std::string& relative, const std::string& text)
    {
        fs::path p = helpDir / relative;
        // Without an error_code argument, create_directories throws filesystem_error on failure,
        // and main does not catch it here.
        fs::create_directories(p.parent_path());
        // Binary mode keeps the "\n" line ends as they are on every platform.
        std::ofstream(p, std::ios::binary) << text;
        ++written;
    }
};

// Holds the texts and the facts gathered by main and builds page text. A missing required text is
// recorded rather than failing at once, so one run can list them all.
struct Site
{
    std::map<std::string, Section> texts;
    std::map<std::string, ModuleFacts> modules;
    std::map<std::string, std::vector<std::string>> usedBy; // item key -> module keys
    std::map<std::string, ItemFacts> items;                 // item key -> facts
    std::map<int, std::string> folderOfType;                // type id -> catalogue folder label
    std::map<int, std::string> labelOfType;                 // type id -> catalogue entry label
    std::vector<std::string> missing;

    // A missing section or field is recorded as "key field" and yields an empty string, so page
    // building goes on.
    std::string text(const std::string& key, const std::string& field)
    {
        auto s = texts.find(key);
        if (s == texts.end() || !s->second.count(field))
        {
            missing.push_back(key + " " + field);
            return "";
        }
        return s->second.at(field);
    }
    // The same lookup without recording anything, for fields that a page can do without.
    std::string optional(const std::string& key, const std::string& field) const
    {
        auto s = texts.find(key);
        if (s == texts.end() || !s->second.count(field))
            return "";
        return s->second.at(field);
    }
    std::string title(const std::string& key) { return text(key, "title"); }

    // fromMods is the prefix from the page's folder to the help root: "../" for pages under Mods.
    std::string footer(const std::string& fromMods)
    {
        return "<hr>\n" + link(fromMods + "Basic modules.html", "All modules") + "\n";
    }

    std::string modulePage(const ModuleFacts& m)
    {
        const std::string t = title(m.key);
        std::string s = head(t);
        s += "<b><font size=\"3\">" + t + "</font></b><br><br>\n";
        s += "<p>" + text(m.key, "about") + "</p>\n";
        // Where it is in the library.
        std::vector<std::string> folders, labels;
        // Gathers the catalogue folders and entry labels of the key's types, each once, in type-id
        // order; types outside the catalogue add nothing.
        for (int id : m.ids)
        {
            if (!folderOfType.count(id))
                continue;
            if (std::find(folders.begin(), folders.end(), folderOfType[id]) == folders.end())
                folders.push_back(folderOfType[id]);
            const std::string label = "\"" + labelOfType[id] + "\"";
            if (std::find(labels.begin(), labels.end(), label) == labels.end())
                labels.push_back(label);
        }
        if (!folders.empty())
        {
            std::string where, named;
            for (const std::string& f : folders)
                where += (where.empty() ? "" : ", ") + link("../" + f + ".html", escape(f));
            for (const std::string& l : labels)
                named += (named.empty() ? "" : ", ") + l;
            s += "<p><b>In the library:</b> " + where + " (" + escape(named) + ").</p>\n";
        }
        else
            s += "<p><b>In the library:</b> not listed; the workbench or an effect file adds it.</p>\n";
        std::string ids;
        for (int id : m.ids)
            ids += (ids.empty() ? "" : ", ") + std::to_string(id);
        std::string names;
        for (const std::string& n : m.displayNames)
            names += (names.empty() ? "" : ", ") + std::string("\"") + n + "\"";
        // The form text follows the flags gathered over all the key's types.
        s += "<p><b>Placed on the canvas as:</b> " + escape(names) + " (type " + ids + ", " +
             (m.mono && m.stereo ? "mono and stereo forms"
              : m.stereo         ? "stereo"
                                 : "mono") +
             ").</p>\n";
        // Pins and parameters.
        std::string pins, params;
        for (const ItemFacts& i : m.items)
        {
            // Item pages live under Mods as <key>.html, next to this page, so the links need no
            // prefix.
            if (i.kind == "parameter")
                params += "<tr><td>" + link(i.key + ".html", escape(i.name)) + "</td><td>" + escape(i.range) +
                          "</td><td>" + escape(i.deflt) + "</td></tr>\n";
            else
                pins += "<tr><td>" + link(i.key + ".html", escape(i.name)) + "</td><td>" + i.kind +
                        "</td></tr>\n";
        }
        if (!pins.empty())
            s += "<p><b>Pins</b></p>\n<table border=\"1\" cellpadding=\"2\" cellspacing=\"0\">\n"
                 "<tr><th>pin</th><th>kind</th></tr>\n" +
                 pins + "</table>\n";
        if (!params.empty())
            s += "<p><b>Parameters</b></p>\n<table border=\"1\" cellpadding=\"2\" cellspacing=\"0\">\n"
                 "<tr><th>parameter</th><th>range</th><th>default</th></tr>\n" +
                 params + "</table>\n";
        // A latency field in the texts overrides the measurement. When nothing was measured, no
        // type of the key had an audio path, and the page calls it a control source.
        std::string latency = optional(m.key, "latency");
        if (latency.empty())
            latency =
                m.latency.empty() ? "none: a control source, its output is not an audio path." : m.latency;
        s += "<p><b>Latency:</b> " + latency + "</p>\n";
        s += "<p><b>Example:</b> " + text(m.key, "example") + "</p>\n";
        const std::string see = optional(m.key, "see");
        if (!see.empty())
        {
            std::string links;
            // "see" is a space-separated list of keys. Each becomes a link named by that key's
            // title, which is itself a required text.
            std::istringstream list(see);
            std::string other;
            while (list >> other)
                links += (links.empty() ? "" : ", ") + link(other + ".html", title(other));
            s += "<p><b>See also:</b> " + links + ".</p>\n";
        }
        return s + footer("../") + kFoot;
    }

    std::string itemPage(const std::string& key)
    {
        // at throws for a key without facts; main calls this only for keys taken from items.
        const ItemFacts& i = items.at(key);
        const std::string t = title(key);
        std::string s = head(t);
        s += "<b><font size=\"3\">" + t + "</font></b><br><br>\n";
        s += "<p>" + text(key, "about") + "</p>\n";
        // operator[] yields an empty list for a key without users instead of failing.
        const auto& users = usedBy[key];
        // The keys that pins and parameters carry by their class alone.
        static const std::set<std::string> kClassKeys = {
            "InputPinM",    "InputPinS", "OutputPinM",   "OutputPinS",    "VolParam", "EnumParam",
            "IntegerParam", "FreqParam", "PercentParam", "FilenameParam", "TimeParam"};
        // A key used by more than three modules, or one of the class keys, gets a "Found on:" list
        // and no range or default; a key used by four modules is generic even if it is not a class
        // key.
        const bool generic = users.size() > 3 || kClassKeys.count(key);
        if (i.kind == "parameter" && !generic)
        {
            s += "<p><b>Range:</b> " + escape(i.range) + ". <b>Default:</b> " + escape(i.deflt) + ".</p>\n";
            s += "<p>Like every parameter it is also a mono input: wire an output to it to drive it from a "
                 "signal (" +
                 link("ParameterInputs.html", "parameter inputs") + ").</p>\n";
        }
        std::string links;
        for (const std::string& u : users)
        {
            // "nohelp" links to its own page but is named by fixed text rather than by a title.
            const std::string name = u == "nohelp" ? "modules without a page of their own" : title(u);
            links += (links.empty() ? "" : ", ") + link(u + ".html", name);
        }
        s += "<p><b>" + std::string(generic ? "Found on:" : "Belongs to:") + "</b> " + links + ".</p>\n";
        return s + footer("../") + kFoot;
    }

    // parts are all catalogue folders that share this label, and their entries are listed together
    // in catalogue order. The about text is required under the section "folder:" plus the label.
    std::string folderPage(const std::string& label, const std::vector<const Folder*>& parts,
                           const std::vector<std::string>& subFolders, const std::string& parent)
    {
        std::string s = head(escape(label));
        s += "<b><font size=\"3\">" + escape(label) + "</font></b><br><br>\n";
        s += "<p>" + text("folder:" + label, "about") + "</p>\n";
        if (!subFolders.empty())
        {
            s += "<p><b>Folders</b></p>\n<ul>\n";
            for (const std::string& sub : subFolders)
                s += "<li>" + link(sub + ".html", escape(sub)) + "</li>\n";
            s += "</ul>\n";
        }
        // Folder pages sit in the help root, so module links need the "Mods/" prefix and folder
        // links need none.
        std::string rows;
        for (const Folder* f : parts)
            for (const Entry& e : f->entries)
                rows += "<tr><td>" + link(std::string("Mods/") + e.page + ".html", escape(e.label)) +
                        "</td><td>" + std::to_string(e.typeId) + "</td></tr>\n";
        if (!rows.empty())
            s += "<p><b>Modules</b></p>\n<table border=\"1\" cellpadding=\"2\" cellspacing=\"0\">\n"
                 "<tr><th>entry</th><th>type</th></tr>\n" +
                 rows + "</table>\n";
        s += "<hr>\n";
        // Top-level folders get no Up link, since their parent is the root that "All modules"
        // leads to; the root itself links to the parameter-inputs page instead.
        if (!parent.empty() && parent != "Basic modules")
            s += link(parent + ".html", "Up: " + escape(parent)) + " | ";
        if (label != "Basic modules")
            s += link("Basic modules.html", "All modules") + "\n";
        else
            s += link("Mods/ParameterInputs.html", "Parameters and their inputs") + "\n";
        return s + kFoot;
    }
};

} // namespace

// Modules are registered before any probe is built, and every page is built in memory first, so
// nothing is written while any required text is missing. Exit code 2 means wrong arguments; 1
// means an unreadable text file or missing texts.
int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: sdx_help_generator <help-texts.txt> <Help folder>\n";
        return 2;
    }
    registerAllModules();
    Site site;
    try
    {
        // Only this read is guarded; its one throw is for a file that cannot be opened.
        site.texts = readTexts(argv[1]);
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }
    site.modules = collectModules(site.usedBy, site.items);

    // Which catalogue folders list each page.
    for (const Folder& f : catalogue())
        for (const Entry& e : f.entries)
        {
            // A type listed in several folders keeps the last folder and label in catalogue order.
            site.folderOfType[e.typeId] = f.label;
            site.labelOfType[e.typeId] = e.label;
        }

    Writer out{argv[2]};
    // Keyed by path, so a later page for the same path replaces the earlier one.
    std::map<std::string, std::string> pages; // relative path -> text

    // Module pages by help key, and the catalogue's own page names.
    for (const auto& [key, m] : site.modules)
    {
        // "nohelp" gets the fixed page built below instead of a module page.
        if (key == "nohelp")
            continue;
        pages["Mods/" + key + ".html"] = site.modulePage(m);
    }
    for (const Folder& f : catalogue())
        for (const Entry& e : f.entries)
        {
            const std::string path = "Mods/" + e.page + ".html";
            // Skips catalogue pages already built under their module's key and pages that name a
            // pin or parameter. Any other page is built from the facts of the help key of a
            // freshly built module of that type, and at throws if that key was not collected.
            if (pages.count(path) || site.items.count(e.page))
                continue;
            // A catalogue page named otherwise than its module's key.
            Probe p;
            const std::string key = p.fx->addModule(e.typeId)->getHelpKey();
            pages[path] = site.modulePage(site.modules.at(key));
        }
    // Pin and parameter pages, and the page of "nohelp".
    for (const auto& [key, facts] : site.items)
        if (!site.modules.count(key) || key == "nohelp")
            pages["Mods/" + key + ".html"] = key == "nohelp" ? std::string() : site.itemPage(key);
    {
        // "nohelp" and "ParameterInputs" are built from their texts alone; module, item and root
        // pages link to them.
        std::string s = head(site.title("nohelp"));
        s += "<b><font size=\"3\">" + site.title("nohelp") + "</font></b><br><br>\n<p>" +
             site.text("nohelp", "about") + "</p>\n" + site.footer("../") + kFoot;
        pages["Mods/nohelp.html"] = s;
        std::string q = head(site.title("ParameterInputs"));
        q += "<b><font size=\"3\">" + site.title("ParameterInputs") + "</font></b><br><br>\n<p>" +
             site.text("ParameterInputs", "about") + "</p>\n<p>" + site.text("ParameterInputs", "example") +
             "</p>\n" + site.footer("../") + kFoot;
        pages["Mods/ParameterInputs.html"] = q;
    }

    // Folder pages, "Basic modules" first.
    std::vector<std::string> order;
    std::map<std::string, std::vector<const Folder*>> parts;
    std::map<std::string, std::vector<std::string>> subs;
    std::map<std::string, std::string> parentOf;
    // Walks the folders in catalogue order. order keeps each label once, parts gathers every
    // folder with that label, subs lists each label under its parent, and parentOf keeps the last
    // parent seen.
    for (const Folder& f : catalogue())
    {
        if (!parts.count(f.label))
            order.push_back(f.label);
        parts[f.label].push_back(&f);
        const std::string parent = f.parent.empty() ? "Basic modules" : f.parent;
        parentOf[f.label] = parent;
        auto& list = subs[parent];
        if (std::find(list.begin(), list.end(), f.label) == list.end())
            list.push_back(f.label);
    }
    // The root page lists only the top-level folders and has no module entries of its own.
    pages["Basic modules.html"] = site.folderPage("Basic modules", {}, subs["Basic modules"], "");
    for (const std::string& label : order)
        pages[label + ".html"] = site.folderPage(label, parts[label], subs[label], parentOf[label]);

    // Any missing text stops the run before a single page is written; each missing key and field
    // is printed once, sorted.
    if (!site.missing.empty())
    {
        std::set<std::string> unique(site.missing.begin(), site.missing.end());
        for (const std::string& m : unique)
            std::cerr << "no text: " << m << "\n";
        return 1;
    }
    // Pages are written in path order, the map's order.
    for (const auto& [path, text] : pages)
        out.write(path, text);
    std::cout << out.written << " pages written\n";
    return 0;
}
