/*
 * Builds the table of library folders and module entries that the library tree shows, and lists
 * effect folders on disk into nested entries. A builder appends a folder node and returns its
 * index. Later rows and sub-folders name that index as their parent, so a parent always has a
 * smaller index than its children. Each module row gets a mono or stereo icon and a help page made
 * from a page name under "Mods/". moduleCatalogue keeps the built table in a function-local
 * static, so the build runs on the first call only. listEffectFolder walks a disk folder
 * recursively, skips dot-names and stops descending at a fixed depth.
 */
#include "workbench/shell/Catalogue.h"

#include "engine/ModuleTypes.h"
#include "workbench/shell/LibraryItemData.h"

#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <utility>

namespace
{

// Builds the table: each folder is opened below a parent, then its rows are
// added; rows of one line share folder, icon and help page.
class CatalogueBuilder
{
  public:
    // A module of the library: its label in the tree and its id in the
    // factory's type table (checked against the table when compiled).
    struct Row
    {
        // Tree text only, so the same label can appear in several folders, such as "Multimode"
        // under both mono and stereo filters.
        const char* label;
        // Copied unchanged into the node's typeId; the factory resolves it when the entry is added
        // to an effect.
        TableTypeId typeId;
    };

    // Opens a folder below parent (-1: "Basic modules") and answers its index.
    int folder(const char* label, int parent = -1)
    {
        // The index is taken before the push, so it is the slot the new folder lands in. For
        // example, "Signal routing" gets 0, its ten rows take 1 to 10, and "Switches" then gets
        // 11.
        const int index = static_cast<int>(nodes.size());
        // A folder node carries kNoModuleTypeId and the folder image. Its help page comes from
        // catalogueFolderHelp, so "EQ" gets "EQ.html".
        nodes.push_back({label, kNoModuleTypeId, kFolderImage, catalogueFolderHelp(label), parent});
        return index;
    }

    // Appends the entries in list order, all under folderIndex, sharing the icon and the help page
    // "Mods/" + help + ".html". For example, help "Volume" gives "Mods/Volume.html". An empty list
    // adds nothing.
    void rows(int folderIndex, LibraryImage icon, const char* help, std::initializer_list<Row> entries)
    {
        for (const Row& r : entries)
            nodes.push_back({r.label, r.typeId, icon, std::string("Mods/") + help + ".html", folderIndex});
    }
    // Picks only the mono icon; the caller supplies the help page name, so a mono and a stereo row
    // can share one page.
    void mono(int folderIndex, const char* help, std::initializer_list<Row> entries)
    {
        rows(folderIndex, kMonoModuleImage, help, entries);
    }
    // Picks only the stereo icon. For example, "Sidechain" is used by both the mono and the stereo
    // sidechain rows.
    void stereo(int folderIndex, const char* help, std::initializer_list<Row> entries)
    {
        rows(folderIndex, kStereoModuleImage, help, entries);
    }

    // Grows in tree order as folder and rows are called; buildCatalogue moves it out when done.
    std::vector<CatalogueNode> nodes;
};

// The call order here is the tree order: each folder is opened before the rows that name it. A
// nested b.folder(...) passed as an argument is evaluated before mono or stereo runs, so that
// sub-folder also comes before its rows. Folders opened without a parent get -1, which the header
// calls "Basic modules".
std::vector<CatalogueNode> buildCatalogue()
{
    CatalogueBuilder b;

    const int routing = b.folder("Signal routing");
    b.mono(routing, "StereoSplitter", {{"Stereo -> 2 x Mono", moduletype::kStereoSplitter}});
    b.mono(routing, "MonoCombiner", {{"2 x Mono -> Stereo", moduletype::kMonoCombiner}});
    b.mono(routing, "StereoMono", {{"Stereo -> 1 x Mono", moduletype::kStereoMono}});
    b.mono(routing, "MonoStereo", {{"1 x Mono -> Stereo", moduletype::kMonoStereo}});
    b.mono(routing, "InvertPhaseB", {{"Phase invert", moduletype::kInvertPhaseMono}});
    b.stereo(routing, "InvertPhase", {{"Phase invert S", moduletype::kInvertPhaseStereo}});
    b.mono(routing, "MSEncoder", {{"M-S Encoder", moduletype::kMSEncoder}});
    b.stereo(routing, "MSDecoder", {{"M-S Decoder", moduletype::kMSDecoder}});
    b.mono(routing, "Sidechain", {{"Mono Sidechain", moduletype::kSidechainMono}});
    b.stereo(routing, "Sidechain", {{"Stereo Sidechain", moduletype::kSidechainStereo}});

    const int switches = b.folder("Switches");
    // These seven switches take the base id plus 0 to 6 rather than named ids. "1-4 Switch" is
    // therefore kSwitch1NMono + 2, and the rows depend on those types being numbered consecutively
    // from the base.
    b.mono(b.folder("Mono 1-N", switches), "Switch1N",
           {{"1-2 Switch", moduletype::kSwitch1NMono},
            {"1-3 Switch", moduletype::kSwitch1NMono + 1},
            {"1-4 Switch", moduletype::kSwitch1NMono + 2},
            {"1-5 Switch", moduletype::kSwitch1NMono + 3},
            {"1-6 Switch", moduletype::kSwitch1NMono + 4},
            {"1-7 Switch", moduletype::kSwitch1NMono + 5},
            {"1-8 Switch", moduletype::kSwitch1NMono + 6}});
    b.mono(b.folder("Mono N-1", switches), "SwitchN1",
           {{"2-1 Switch", moduletype::kSwitchN1Mono},
            {"3-1 Switch", moduletype::kSwitchN1Mono + 1},
            {"4-1 Switch", moduletype::kSwitchN1Mono + 2},
            {"5-1 Switch", moduletype::kSwitchN1Mono + 3},
            {"6-1 Switch", moduletype::kSwitchN1Mono + 4},
            {"7-1 Switch", moduletype::kSwitchN1Mono + 5},
            {"8-1 Switch", moduletype::kSwitchN1Mono + 6}});
    b.stereo(b.folder("Stereo 1-N", switches), "Switch1N",
             {{"1-2 Switch", moduletype::kSwitch1NStereo},
              {"1-3 Switch", moduletype::kSwitch1NStereo + 1},
              {"1-4 Switch", moduletype::kSwitch1NStereo + 2},
              {"1-5 Switch", moduletype::kSwitch1NStereo + 3},
              {"1-6 Switch", moduletype::kSwitch1NStereo + 4},
              {"1-7 Switch", moduletype::kSwitch1NStereo + 5},
              {"1-8 Switch", moduletype::kSwitch1NStereo + 6}});
    b.stereo(b.folder("Stereo N-1", switches), "SwitchN1",
             {{"2-1 Switch", moduletype::kSwitchN1Stereo},
              {"3-1 Switch", moduletype::kSwitchN1Stereo + 1},
              {"4-1 Switch", moduletype::kSwitchN1Stereo + 2},
              {"5-1 Switch", moduletype::kSwitchN1Stereo + 3},
              {"6-1 Switch", moduletype::kSwitchN1Stereo + 4},
              {"7-1 Switch", moduletype::kSwitchN1Stereo + 5},
              {"8-1 Switch", moduletype::kSwitchN1Stereo + 6}});

    const int volume = b.folder("Volume");
    b.mono(volume, "Volume", {{"Mono Volume", moduletype::kVolume}});
    b.stereo(volume, "Volume", {{"Stereo Volume", moduletype::kVolumeSt}});
    b.mono(volume, "Panner", {{"Mono Panner", moduletype::kPanner}});
    b.stereo(volume, "PannerS", {{"Stereo Panner", moduletype::kPannerS}});
    b.mono(volume, "Saturate", {{"Mono Saturation", moduletype::kSaturateMono}});
    b.stereo(volume, "Saturate", {{"Stereo Saturation", moduletype::kSaturateStereo}});

    const int eq = b.folder("EQ");
    b.mono(eq, "EqFilter1", {{"Low shelf Mono", moduletype::kLowShelfMono}});
    b.stereo(eq, "EqFilter1", {{"Low shelf Stereo", moduletype::kLowShelfStereo}});
    b.mono(eq, "EqFilter2", {{"High shelf Mono", moduletype::kHighShelfMono}});
    b.stereo(eq, "EqFilter2", {{"High shelf Stereo", moduletype::kHighShelfStereo}});
    b.mono(eq, "EqFilter3", {{"Parametric Mono", moduletype::kPeakFilterMono}});
    b.stereo(eq, "EqFilter3", {{"Parametric Stereo", moduletype::kPeakFilterStereo}});

    const int filters = b.folder("Filters");
    const int monoFilters = b.folder("Mono filters", filters);
    b.mono(monoFilters, "MultimodeModule", {{"Multimode", moduletype::kMultimodeModuleMono}});
    b.mono(monoFilters, "LpModule", {{"Low Pass", moduletype::kLpModuleMono}});
    b.mono(monoFilters, "HpModule", {{"High Pass", moduletype::kHpModuleMono}});
    b.mono(monoFilters, "BsModule", {{"Notch", moduletype::kBsModuleMono}});
    b.mono(monoFilters, "BpModule", {{"Band Pass", moduletype::kBpModuleMono}});
    b.mono(monoFilters, "LpFir", {{"Linear Phase LP", moduletype::kLpFirMono}});
    b.mono(monoFilters, "HpFir", {{"Linear Phase HP", moduletype::kHpFirMono}});
    b.mono(monoFilters, "AllPass", {{"Allpass", moduletype::kAllPassMono}});
    b.mono(monoFilters, "AllPassBank", {{"Allpass Bank", moduletype::kAllPassBankMono}});
    b.mono(monoFilters, "Comb", {{"Comb", moduletype::kCombMono}});
    b.mono(monoFilters, "CombBank", {{"Comb Bank", moduletype::kCombBankMono}});
    b.mono(monoFilters, "DcFilter", {{"DC filter", moduletype::kDcFilterMono}});
    const int stereoFilters = b.folder("Stereo filters", filters);
    b.stereo(stereoFilters, "MultimodeModule", {{"Multimode", moduletype::kMultimodeModuleStereo}});
    b.stereo(stereoFilters, "LpModule", {{"Low Pass", moduletype::kLpModuleStereo}});
    b.stereo(stereoFilters, "HpModule", {{"High Pass", moduletype::kHpModuleStereo}});
    b.stereo(stereoFilters, "BsModule", {{"Notch", moduletype::kBsModuleStereo}});
    b.stereo(stereoFilters, "BpModule", {{"Band Pass", moduletype::kBpModuleStereo}});
    b.stereo(stereoFilters, "LpFir", {{"Linear Phase LP", moduletype::kLpFirStereo}});
    b.stereo(stereoFilters, "HpFir", {{"Linear Phase HP", moduletype::kHpFirStereo}});
    b.stereo(stereoFilters, "AllPass", {{"Allpass", moduletype::kAllPassStereo}});
    b.stereo(stereoFilters, "AllPassBank", {{"Allpass Bank", moduletype::kAllPassBankStereo}});
    b.stereo(stereoFilters, "Comb", {{"Comb", moduletype::kCombStereo}});
    b.stereo(stereoFilters, "CombBank", {{"Comb Bank", moduletype::kCombBankStereo}});
    b.stereo(stereoFilters, "DcFilter", {{"DC Filter", moduletype::kDcFilterStereo}});
    const int crossovers = b.folder("Crossovers", filters);
    b.mono(crossovers, "Crossover3Module", {{"3-way vintage 6dB", moduletype::kCrossover3ModuleMono}});
    b.stereo(crossovers, "Crossover3Module", {{"3-way vintage 6dB", moduletype::kCrossover3ModuleStereo}});
    b.mono(crossovers, "FirCrossover", {{"2-way linear phase", moduletype::kFirCrossoverMono}});
    b.stereo(crossovers, "FirCrossover", {{"2-way linear phase", moduletype::kFirCrossoverStereo}});

    const int mixers = b.folder("Mixers");
    // The mixer sizes run 2, 3, 4, 5, 6 and 8, each with its own named id; no 7-1 entry is listed
    // in any mixer folder.
    b.mono(b.folder("Simple mono mixers", mixers), "AMixer",
           {{"2-1", moduletype::kMixer2},
            {"3-1", moduletype::kMixer3},
            {"4-1", moduletype::kMixer4},
            {"5-1", moduletype::kMixer5},
            {"6-1", moduletype::kMixer6},
            {"8-1", moduletype::kMixer8}});
    b.mono(b.folder("Mono mixers with volume", mixers), "AMixer",
           {{"2-1", moduletype::kMixer2V},
            {"3-1", moduletype::kMixer3V},
            {"4-1", moduletype::kMixer4V},
            {"5-1", moduletype::kMixer5V},
            {"6-1", moduletype::kMixer6V},
            {"8-1", moduletype::kMixer8V}});
    b.stereo(b.folder("Simple stereo mixers", mixers), "AMixerS",
             {{"2-1", moduletype::kMixer2S},
              {"3-1", moduletype::kMixer3S},
              {"4-1", moduletype::kMixer4S},
              {"5-1", moduletype::kMixer5S},
              {"6-1", moduletype::kMixer6S},
              {"8-1", moduletype::kMixer8S}});
    b.stereo(b.folder("Stereo mixers with volume", mixers), "AMixerS",
             {{"2-1", moduletype::kMixer2SV},
              {"3-1", moduletype::kMixer3SV},
              {"4-1", moduletype::kMixer4SV},
              {"5-1", moduletype::kMixer5SV},
              {"6-1", moduletype::kMixer6SV},
              {"8-1", moduletype::kMixer8SV}});
    // The cross faders sit directly in Mixers. Because they are added after the four sub-folders
    // and their rows, they come last in the Mixers part of the table.
    b.mono(mixers, "CrossfaderM", {{"Cross fader", moduletype::kCrossfaderM}});
    b.stereo(mixers, "CrossfaderS", {{"Cross fader", moduletype::kCrossfaderS}});

    const int delays = b.folder("Delays");
    b.mono(delays, "Del", {{"Time delay", moduletype::kModDelay}});
    b.stereo(delays, "Del", {{"Time delay", moduletype::kModDelaySAlt}});
    b.mono(delays, "ModDelay", {{"Sample delay", moduletype::kModDelaySamples}});
    b.stereo(delays, "ModDelay", {{"Sample delay", moduletype::kModDelaySSamples}});

    const int dynamics = b.folder("Dynamics");
    b.mono(dynamics, "CompressorModule", {{"Compressor", moduletype::kCompressorModuleMono}});
    b.stereo(dynamics, "CompressorModule", {{"Compressor", moduletype::kCompressorModuleStereo}});
    b.mono(dynamics, "CompressorScModule",
           {{"Compressor with sidechain", moduletype::kCompressorScModuleMono}});
    b.stereo(dynamics, "CompressorScModule",
             {{"Compressor with sidechain", moduletype::kCompressorScModuleStereo}});
    b.mono(dynamics, "GateModule", {{"Expander", moduletype::kGateModuleMono}});
    b.stereo(dynamics, "GateModule", {{"Expander", moduletype::kGateModuleStereo}});
    b.mono(dynamics, "GateScModule", {{"Expander with sidechain", moduletype::kGateScModuleMono}});
    b.stereo(dynamics, "GateScModule", {{"Expander with sidechain", moduletype::kGateScModuleStereo}});
    b.mono(dynamics, "LimiterModule", {{"Lookahead limiter", moduletype::kLimiterModuleMono}});
    b.stereo(dynamics, "LimiterModule", {{"Lookahead limiter", moduletype::kLimiterModuleStereo}});
    // Dither is offered only as a stereo entry, as is Comparator below; neither has a mono row.
    b.stereo(dynamics, "DitherModule", {{"Dither", moduletype::kDitherModule}});

    const int fancy = b.folder("Fancy stuff");
    b.mono(fancy, "EnvFollower", {{"Envelope follower", moduletype::kEnvFollower}});
    b.mono(fancy, "SampleAndHold", {{"Sample & Hold", moduletype::kSampleAndHold}});
    b.mono(fancy, "BitCrusher", {{"Bit crusher", moduletype::kBitCrusherMono}});
    b.stereo(fancy, "BitCrusher", {{"Bit crusher", moduletype::kBitCrusherStereo}});
    b.mono(fancy, "Chaos", {{"Chaos", moduletype::kChaos}});
    b.mono(fancy, "Rectify", {{"Rectify", moduletype::kRectifyMono}});
    b.stereo(fancy, "Rectify", {{"Rectify", moduletype::kRectifyStereo}});
    b.stereo(fancy, "Comparator", {{"Comparator", moduletype::kComparator}});

    const int generators = b.folder("Generators");
    b.mono(generators, "NoiseGenerator", {{"Noise Generator", moduletype::kNoiseGenerator}});
    b.mono(generators, "DspModulator2", {{"Oscillator", moduletype::kDspModulator2}});
    // One call with three rows gives three nodes that share the help page "Mods/StepSeq.html".
    b.mono(generators, "StepSeq",
           {{"8 step sequencer", moduletype::kStepSeq8},
            {"16 step sequencer", moduletype::kStepSeq16},
            {"32 step sequencer", moduletype::kStepSeq32}});

    const int controllers = b.folder("Controllers");
    b.mono(controllers, "UserControlFloat", {{"Real Number", moduletype::kUserControlFloat}});
    b.mono(controllers, "EnumParam", {{"Integer Number", moduletype::kUserControlInt}});
    b.mono(controllers, "TempoControl", {{"Tempo Control", moduletype::kTempoControl}});
    b.mono(controllers, "FreqControl", {{"Frequency Control", moduletype::kFreqControl}});
    b.mono(controllers, "NoteControl", {{"Note Control", moduletype::kNoteControl}});
    b.mono(controllers, "MathModule1", {{"1-Op Math", moduletype::kMathModule1}});
    b.mono(controllers, "MathModule2", {{"2-Op Math", moduletype::kMathModule2}});

    // The folder call inside the argument opens the top-level "Graphical modules" folder before
    // its only row is appended.
    b.mono(b.folder("Graphical modules"), "VuMeter", {{"Meter", moduletype::kVuMeter}});

    const int midi = b.folder("MIDI");
    b.mono(midi, "MidiNote", {{"MIDI Notes", moduletype::kMidiNote}});
    b.mono(midi, "MidiController", {{"MIDI Controller", moduletype::kMidiController}});

    // Moving the builder's vector out hands the nodes over without a copy; b is not used after
    // this.
    return std::move(b.nodes);
}

// Appends one entry per visible name in folder, in the order the directory iterator yields them.
// folderText is the path text as the caller gave it, so child paths are joined onto it with "/"
// rather than the platform separator.
void listInto(const std::filesystem::path& folder, const std::string& folderText, int depth,
              std::vector<EffectFolderEntry>& out)
{
    namespace fs = std::filesystem;
    // The error_code overload means a missing or unreadable folder returns quietly instead of
    // throwing, and out is left unchanged.
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return;
    for (const fs::directory_entry& entry : it)
    {
        const std::string name = entry.path().filename().string();
        // Empty names and names starting with "." are skipped, so dot-files and dot-folders never
        // reach the tree.
        if (name.empty() || name[0] == '.')
            continue;
        EffectFolderEntry e;
        e.label = name;
        // For example, folder text "Effects" and name "Rooms" give the path "Effects/Rooms", which
        // becomes the folderText of any recursion into it.
        e.path = folderText + "/" + name;
        std::error_code typeError;
        // A failing status check sets typeError and answers false, so such an entry is listed as a
        // file. The check follows links, so a link to a folder counts as a folder.
        e.isFolder = entry.is_directory(typeError);
        // listEffectFolder starts at depth 1, so recursion continues while depth is below 16. A
        // folder met at depth 16 is still listed as a folder but has no children, which ends a
        // walk through a link back to a parent folder.
        if (e.isFolder && depth < kMaxEffectFolderDepth)
            listInto(entry.path(), e.path, depth + 1, e.children);
        // The entry is moved in only after its children have been filled by the recursion.
        out.push_back(std::move(e));
    }
}

} // namespace

const std::vector<CatalogueNode>& moduleCatalogue()
{
    // Initialised on the first call, and C++ runs that initialisation once even if threads race.
    // Every call returns a reference to the same vector, which lives until the program exits.
    static const std::vector<CatalogueNode> catalogue = buildCatalogue();
    return catalogue;
}

std::string catalogueFolderHelp(const std::string& label)
{
    // Appends only; "Filters" gives "Filters.html", and the label is not escaped or changed.
    return label + ".html";
}

// An empty folder string gives an empty list without touching the file system. Otherwise the
// folder text is used unchanged as the prefix of every entry path.
std::vector<EffectFolderEntry> listEffectFolder(const std::string& folder)
{
    std::vector<EffectFolderEntry> out;
    if (!folder.empty())
        listInto(std::filesystem::path(folder), folder, 1, out);
    return out;
}
