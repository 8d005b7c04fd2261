#include "workbench/shell/Catalogue.h"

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
    struct Row
    {
        const char* label;
        int typeId;
    };

    // Opens a folder below parent (-1: "Basic modules") and answers its index.
    int folder(const char* label, int parent = -1)
    {
        const int index = static_cast<int>(nodes.size());
        nodes.push_back({label, kNoModuleTypeId, kFolderImage, catalogueFolderHelp(label), parent});
        return index;
    }

    void rows(int folderIndex, LibraryImage icon, const char* help, std::initializer_list<Row> entries)
    {
        for (const Row& r : entries)
            nodes.push_back({r.label, r.typeId, icon, std::string("Mods/") + help + ".html", folderIndex});
    }
    void mono(int folderIndex, const char* help, std::initializer_list<Row> entries)
    {
        rows(folderIndex, kMonoModuleImage, help, entries);
    }
    void stereo(int folderIndex, const char* help, std::initializer_list<Row> entries)
    {
        rows(folderIndex, kStereoModuleImage, help, entries);
    }

    std::vector<CatalogueNode> nodes;
};

std::vector<CatalogueNode> buildCatalogue()
{
    CatalogueBuilder b;

    const int routing = b.folder("Signal routing");
    b.mono(routing, "StereoSplitter", {{"Stereo -> 2 x Mono", 31}});
    b.mono(routing, "MonoCombiner", {{"2 x Mono -> Stereo", 32}});
    b.mono(routing, "StereoMono", {{"Stereo -> 1 x Mono", 47}});
    b.mono(routing, "MonoStereo", {{"1 x Mono -> Stereo", 48}});
    b.mono(routing, "InvertPhaseB", {{"Phase invert", 49}});
    b.stereo(routing, "InvertPhase", {{"Phase invert S", 50}});
    b.mono(routing, "MSEncoder", {{"M-S Encoder", 98}});
    b.stereo(routing, "MSDecoder", {{"M-S Decoder", 99}});
    b.mono(routing, "Sidechain", {{"Mono Sidechain", 147}});
    b.stereo(routing, "Sidechain", {{"Stereo Sidechain", 148}});

    const int switches = b.folder("Switches");
    b.mono(b.folder("Mono 1-N", switches), "Switch1N",
           {{"1-2 Switch", 102},
            {"1-3 Switch", 103},
            {"1-4 Switch", 104},
            {"1-5 Switch", 105},
            {"1-6 Switch", 106},
            {"1-7 Switch", 107},
            {"1-8 Switch", 108}});
    b.mono(b.folder("Mono N-1", switches), "SwitchN1",
           {{"2-1 Switch", 120},
            {"3-1 Switch", 121},
            {"4-1 Switch", 122},
            {"5-1 Switch", 123},
            {"6-1 Switch", 124},
            {"7-1 Switch", 125},
            {"8-1 Switch", 126}});
    b.stereo(b.folder("Stereo 1-N", switches), "Switch1N",
             {{"1-2 Switch", 109},
              {"1-3 Switch", 110},
              {"1-4 Switch", 111},
              {"1-5 Switch", 112},
              {"1-6 Switch", 113},
              {"1-7 Switch", 114},
              {"1-8 Switch", 115}});
    b.stereo(b.folder("Stereo N-1", switches), "SwitchN1",
             {{"2-1 Switch", 127},
              {"3-1 Switch", 128},
              {"4-1 Switch", 129},
              {"5-1 Switch", 130},
              {"6-1 Switch", 131},
              {"7-1 Switch", 132},
              {"8-1 Switch", 133}});

    const int volume = b.folder("Volume");
    b.mono(volume, "Volume", {{"Mono Volume", 2}});
    b.stereo(volume, "Volume", {{"Stereo Volume", 3}});
    b.mono(volume, "Panner", {{"Mono Panner", 11}});
    b.stereo(volume, "PannerS", {{"Stereo Panner", 139}});
    b.mono(volume, "Saturate", {{"Mono Saturation", 28}});
    b.stereo(volume, "Saturate", {{"Stereo Saturation", 40}});

    const int eq = b.folder("EQ");
    b.mono(eq, "EqFilter1", {{"Low shelf Mono", 59}});
    b.stereo(eq, "EqFilter1", {{"Low shelf Stereo", 60}});
    b.mono(eq, "EqFilter2", {{"High shelf Mono", 57}});
    b.stereo(eq, "EqFilter2", {{"High shelf Stereo", 58}});
    b.mono(eq, "EqFilter3", {{"Parametric Mono", 61}});
    b.stereo(eq, "EqFilter3", {{"Parametric Stereo", 62}});

    const int filters = b.folder("Filters");
    const int monoFilters = b.folder("Mono filters", filters);
    b.mono(monoFilters, "MultimodeModule", {{"Multimode", 118}});
    b.mono(monoFilters, "LpModule", {{"Low Pass", 7}});
    b.mono(monoFilters, "HpModule", {{"High Pass", 8}});
    b.mono(monoFilters, "BsModule", {{"Notch", 24}});
    b.mono(monoFilters, "BpModule", {{"Band Pass", 23}});
    b.mono(monoFilters, "LpFir", {{"Linear Phase LP", 29}});
    b.mono(monoFilters, "HpFir", {{"Linear Phase HP", 82}});
    b.mono(monoFilters, "AllPass", {{"Allpass", 18}});
    b.mono(monoFilters, "AllPassBank", {{"Allpass Bank", 140}});
    b.mono(monoFilters, "Comb", {{"Comb", 19}});
    b.mono(monoFilters, "CombBank", {{"Comb Bank", 142}});
    b.mono(monoFilters, "DcFilter", {{"DC filter", 100}});
    const int stereoFilters = b.folder("Stereo filters", filters);
    b.stereo(stereoFilters, "MultimodeModule", {{"Multimode", 119}});
    b.stereo(stereoFilters, "LpModule", {{"Low Pass", 33}});
    b.stereo(stereoFilters, "HpModule", {{"High Pass", 34}});
    b.stereo(stereoFilters, "BsModule", {{"Notch", 36}});
    b.stereo(stereoFilters, "BpModule", {{"Band Pass", 35}});
    b.stereo(stereoFilters, "LpFir", {{"Linear Phase LP", 38}});
    b.stereo(stereoFilters, "HpFir", {{"Linear Phase HP", 83}});
    b.stereo(stereoFilters, "AllPass", {{"Allpass", 116}});
    b.stereo(stereoFilters, "AllPassBank", {{"Allpass Bank", 141}});
    b.stereo(stereoFilters, "Comb", {{"Comb", 117}});
    b.stereo(stereoFilters, "CombBank", {{"Comb Bank", 143}});
    b.stereo(stereoFilters, "DcFilter", {{"DC Filter", 101}});
    const int crossovers = b.folder("Crossovers", filters);
    b.mono(crossovers, "Crossover3Module", {{"3-way vintage 6dB", 9}});
    b.stereo(crossovers, "Crossover3Module", {{"3-way vintage 6dB", 39}});
    b.mono(crossovers, "FirCrossover", {{"2-way linear phase", 53}});
    b.stereo(crossovers, "FirCrossover", {{"2-way linear phase", 54}});

    const int mixers = b.folder("Mixers");
    b.mono(b.folder("Simple mono mixers", mixers), "AMixer",
           {{"2-1", 4}, {"3-1", 14}, {"4-1", 15}, {"5-1", 86}, {"6-1", 16}, {"8-1", 17}});
    b.mono(b.folder("Mono mixers with volume", mixers), "AMixer",
           {{"2-1", 71}, {"3-1", 72}, {"4-1", 73}, {"5-1", 88}, {"6-1", 74}, {"8-1", 75}});
    b.stereo(b.folder("Simple stereo mixers", mixers), "AMixerS",
             {{"2-1", 41}, {"3-1", 30}, {"4-1", 42}, {"5-1", 87}, {"6-1", 43}, {"8-1", 44}});
    b.stereo(b.folder("Stereo mixers with volume", mixers), "AMixerS",
             {{"2-1", 76}, {"3-1", 77}, {"4-1", 78}, {"5-1", 89}, {"6-1", 79}, {"8-1", 80}});
    b.mono(mixers, "CrossfaderM", {{"Cross fader", 6}});
    b.stereo(mixers, "CrossfaderS", {{"Cross fader", 21}});

    const int delays = b.folder("Delays");
    b.mono(delays, "Del", {{"Time delay", 5}});
    b.stereo(delays, "Del", {{"Time delay", 45}});
    b.mono(delays, "ModDelay", {{"Sample delay", 84}});
    b.stereo(delays, "ModDelay", {{"Sample delay", 85}});

    const int dynamics = b.folder("Dynamics");
    b.mono(dynamics, "CompressorModule", {{"Compressor", 27}});
    b.stereo(dynamics, "CompressorModule", {{"Compressor", 37}});
    b.mono(dynamics, "CompressorScModule", {{"Compressor with sidechain", 92}});
    b.stereo(dynamics, "CompressorScModule", {{"Compressor with sidechain", 93}});
    b.mono(dynamics, "GateModule", {{"Expander", 51}});
    b.stereo(dynamics, "GateModule", {{"Expander", 52}});
    b.mono(dynamics, "GateScModule", {{"Expander with sidechain", 156}});
    b.stereo(dynamics, "GateScModule", {{"Expander with sidechain", 157}});
    b.mono(dynamics, "LimiterModule", {{"Lookahead limiter", 46}});
    b.stereo(dynamics, "LimiterModule", {{"Lookahead limiter", 10}});
    b.stereo(dynamics, "DitherModule", {{"Dither", 13}});

    const int fancy = b.folder("Fancy stuff");
    b.mono(fancy, "EnvFollower", {{"Envelope follower", 10001}});
    b.mono(fancy, "SampleAndHold", {{"Sample & Hold", 65}});
    b.mono(fancy, "BitCrusher", {{"Bit crusher", 134}});
    b.stereo(fancy, "BitCrusher", {{"Bit crusher", 135}});
    b.mono(fancy, "Chaos", {{"Chaos", 144}});
    b.mono(fancy, "Rectify", {{"Rectify", 145}});
    b.stereo(fancy, "Rectify", {{"Rectify", 146}});
    b.stereo(fancy, "Comparator", {{"Comparator", 155}});

    const int generators = b.folder("Generators");
    b.mono(generators, "NoiseGenerator", {{"Noise Generator", 10008}});
    b.mono(generators, "DspModulator2", {{"Oscillator", 10007}});
    b.mono(generators, "StepSeq", {{"8 step sequencer", 136}, {"16 step sequencer", 137}, {"32 step sequencer", 138}});

    const int controllers = b.folder("Controllers");
    b.mono(controllers, "UserControlFloat", {{"Real Number", 10004}});
    b.mono(controllers, "EnumParam", {{"Integer Number", 10005}});
    b.mono(controllers, "TempoControl", {{"Tempo Control", 94}});
    b.mono(controllers, "FreqControl", {{"Frequency Control", 95}});
    b.mono(controllers, "NoteControl", {{"Note Control", 96}});
    b.mono(controllers, "MathModule1", {{"1-Op Math", 70}});
    b.mono(controllers, "MathModule2", {{"2-Op Math", 81}});

    b.mono(b.folder("Graphical modules"), "VuMeter", {{"Meter", 97}});

    const int midi = b.folder("MIDI");
    b.mono(midi, "MidiNote", {{"MIDI Notes", 152}});
    b.mono(midi, "MidiController", {{"MIDI Controller", 151}});

    return std::move(b.nodes);
}

void listInto(const std::filesystem::path& folder, const std::string& folderText, int depth,
              std::vector<EffectFolderEntry>& out)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return;
    for (const fs::directory_entry& entry : it)
    {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        EffectFolderEntry e;
        e.label = name;
        e.path = folderText + "/" + name;
        std::error_code typeError;
        e.isFolder = entry.is_directory(typeError);
        if (e.isFolder && depth < kMaxEffectFolderDepth)
            listInto(entry.path(), e.path, depth + 1, e.children);
        out.push_back(std::move(e));
    }
}

} // namespace

const std::vector<CatalogueNode>& moduleCatalogue()
{
    static const std::vector<CatalogueNode> catalogue = buildCatalogue();
    return catalogue;
}

std::string catalogueFolderHelp(const std::string& label)
{
    return label + ".html";
}

std::vector<EffectFolderEntry> listEffectFolder(const std::string& folder)
{
    std::vector<EffectFolderEntry> out;
    if (!folder.empty())
        listInto(std::filesystem::path(folder), folder, 1, out);
    return out;
}
