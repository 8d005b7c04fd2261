// Shared ground for the plug-in tests: a private settings folder and
// installation, effects built in code with the engine and saved as effect
// files, and the chunk text read back into entries.
#pragma once

#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "engine/ModuleTypes.h"
#include "engine/Params.h"
#include "services/EffectRegistry.h"
#include "services/ProcessRole.h"
#include "services/SettingsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace plugtest
{

namespace fs = std::filesystem;

inline void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A temporary folder with the settings (XDG_CONFIG_HOME) and an installation
// below it: effects folders and the shipped pass-through default effect.
// The machine settings name that installation.
class Sandbox
{
  public:
    Sandbox()
    {
        char pattern[] = "/tmp/sdx-plugin-XXXXXX";
        if (!::mkdtemp(pattern))
            ADD_FAILURE() << "no temporary folder";
        root = pattern;
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        install = root / "install";
        fs::create_directories(install / "Factory Effects");
        fs::create_directories(install / "User Effects");
        fs::copy_file(fs::path(SDX_SOURCE_DIR) / "data/install/default.pub", install / "default.pub");
        settings().writeText("InstallDir", install.string());
    }
    ~Sandbox()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    static SettingsKey settings() { return SettingsKey::open(); }
    // Delay compensation as the preferences dialog stores it (this also
    // stores a sample rate, which makes the plug-in read the group).
    static void setDelayCompensation(int active, int fixed, int minMs)
    {
        SettingsKey key = settings();
        key.writeNumber("SampleRate", 44100);
        key.writeNumber("vstPdcActive", active);
        key.writeNumber("vstPdcStatic", fixed);
        key.writeNumber("vstPdcMin", minMs);
    }
    fs::path userEffect(const std::string& file) const { return install / "User Effects" / file; }

    fs::path root;
    fs::path install;
};

// Saves the effect as a user effect of the sandbox and records it as
// publishing does; answers the library path a host would load it from.
inline std::string publishUserEffect(const Sandbox& box, CompoundModule& fx, const std::string& name)
{
    const std::string path = box.userEffect(name + ".pub").string();
    EXPECT_TRUE(fx.saveToFile(path, false));
    setProcessRole(ProcessRole::Workbench);
    int auid = 0, id = 0;
    assignVstId(name, path, false, auid, id);
    setProcessRole(ProcessRole::Plugin);
    return "/somewhere/vst/" + name + ".so";
}

// ---------------------------------------------------------------- effects built in code

// Where two recordings (channels of samples) first differ, bit for bit,
// told with what each one is; empty when they are the same.
inline std::string firstUnlikeSample(const std::vector<std::vector<float>>& a,
                                     const std::vector<std::vector<float>>& b, const char* aIs,
                                     const char* bIs)
{
    if (a.size() != b.size())
        return "channel counts differ";
    for (size_t ch = 0; ch < a.size(); ++ch)
    {
        if (a[ch].size() != b[ch].size())
            return "lengths differ";
        for (size_t i = 0; i < a[ch].size(); ++i)
            if (std::memcmp(&a[ch][i], &b[ch][i], sizeof(float)) != 0)
            {
                std::ostringstream s;
                s.precision(9);
                s << "channel " << ch << " sample " << i << ": " << a[ch][i] << " " << aIs << ", " << b[ch][i]
                  << " " << bIs;
                return s.str();
            }
    }
    return {};
}

inline std::unique_ptr<CompoundModule> newEffect()
{
    return std::make_unique<CompoundModule>(kCompoundTypeId, "New Algorithm", 44100u, nullptr, 0);
}

inline ADspParam* paramNamed(ADspModule* m, const std::string& name)
{
    for (ADspParam* p : m->getParams())
        if (p->getName() == name)
            return p;
    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}

// Exported, and gliding to new values where the parameter can, as a
// designer sets up knobs a host will move.
inline void exportGliding(CompoundModule& fx, ADspParam* p)
{
    if (p->isSmoothable())
    {
        p->setSmoothing(true);
        p->setSmoothingRate(0.05f); // a twentieth of the way each block
    }
    fx.setParamExported(p, true);
}

inline void exportAll(CompoundModule& fx, ADspModule* m, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        exportGliding(fx, paramNamed(m, name));
}

// The MIDI modules' own outputs as the sound: a controller's value and
// the notes' frequency, summed.
inline std::unique_ptr<CompoundModule> buildMidiSignals()
{
    auto fx = newEffect();
    fx->addModule(moduletype::kMonoAudioIn);
    ADspModule* controller = fx->addModule(moduletype::kMidiController);
    ADspModule* notes = fx->addModule(moduletype::kMidiNote);
    ADspModule* mixer = fx->addModule(moduletype::kMixer2);
    ADspModule* out = fx->addModule(moduletype::kMonoAudioOut);
    controller->getMonoOutput(0)->connect(mixer->getMonoInput(0));
    notes->getMonoOutput(1)->connect(mixer->getMonoInput(1));
    mixer->getMonoOutput(0)->connect(out->getMonoInput(0));
    exportAll(*fx, controller, {"Min", "Max", "Smooth"});
    exportAll(*fx, notes, {"Legato", "Smooth", "Pitchbend"});
    return fx;
}

// Stereo In -> Volume -> Delay (samples) -> Mixer 2x -> Out: latency
// samples + 32 (mixer) + 32 (block staging). Exposed: "Vol" (range -60..0,
// at -30 dB) and "Samples" (range 0..20000).
inline std::unique_ptr<CompoundModule> buildShowcase(int delaySamples)
{
    auto fx = newEffect();
    ADspModule* in = fx->addModule(moduletype::kStereoAudioIn);
    ADspModule* vol = fx->addModule(moduletype::kVolumeSt);
    ADspModule* delay = fx->addModule(moduletype::kModDelaySSamples);
    ADspModule* mixer = fx->addModule(moduletype::kMixer2S);
    ADspModule* out = fx->addModule(moduletype::kStereoAudioOut);
    in->getStereoOutput(0)->connect(vol->getStereoInput(0));
    vol->getStereoOutput(0)->connect(delay->getStereoInput(0));
    delay->getStereoOutput(0)->connect(mixer->getStereoInput(0));
    mixer->getStereoOutput(0)->connect(out->getStereoInput(0));
    ADspParam* level = paramNamed(vol, "Vol");
    level->setRange(-60.0f, 0.0f);
    level->setValue(-30.0f);
    ADspParam* samples = paramNamed(delay, "Samples");
    samples->setRange(0.0f, 20000.0f);
    samples->setValue(static_cast<float>(delaySamples));
    fx->setParamExported(level, true);
    fx->setParamExported(samples, true);
    return fx;
}

// Mono In, and a synchronised modulator (period 37 ms) into Mono Out: its
// phase follows the global sample clock.
inline std::unique_ptr<CompoundModule> buildClockFollower()
{
    auto fx = newEffect();
    fx->addModule(moduletype::kMonoAudioIn);
    ADspModule* osc = fx->addModule(moduletype::kDspModulator2);
    ADspModule* out = fx->addModule(moduletype::kMonoAudioOut);
    osc->getMonoOutput(0)->connect(out->getMonoInput(0));
    paramNamed(osc, "Period")->setValue(37.0f);
    dynamic_cast<EnumParam*>(paramNamed(osc, "Sync"))->setIndex(1);
    return fx;
}

// Stereo In -> five volumes in a row -> Out, each "Vol" renamed "Level k",
// exposed, with the learned controller of the table (-1: none).
inline std::unique_ptr<CompoundModule> buildLevels(const std::vector<int>& controllers)
{
    auto fx = newEffect();
    ADspModule* prev = fx->addModule(moduletype::kStereoAudioIn);
    std::vector<ADspParam*> levels;
    for (size_t k = 0; k < controllers.size(); ++k)
    {
        ADspModule* vol = fx->addModule(moduletype::kVolumeSt);
        prev->getStereoOutput(0)->connect(vol->getStereoInput(0));
        prev = vol;
        ADspParam* p = paramNamed(vol, "Vol");
        p->setName("Level " + std::to_string(k + 1));
        p->setValue(-static_cast<float>(k + 1));
        p->setMidiController(controllers[k]);
        levels.push_back(p);
    }
    ADspModule* out = fx->addModule(moduletype::kStereoAudioOut);
    prev->getStereoOutput(0)->connect(out->getStereoInput(0));
    for (ADspParam* p : levels)
        fx->setParamExported(p, true);
    return fx;
}

// ---------------------------------------------------------------- chunks

struct ChunkEntry
{
    std::string name;
    std::string value;
    std::string controller;
};

// The chunk text as name, count and (name, value, controller) lines; the
// zero bytes after the text are not part of it.
struct ChunkText
{
    std::string presetName;
    std::string count;
    std::vector<ChunkEntry> entries;

    static ChunkText parse(const std::vector<uint8_t>& bytes)
    {
        std::string text(bytes.begin(), bytes.end());
        text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
        std::vector<std::string> lines;
        size_t pos = 0;
        while (pos < text.size())
        {
            const size_t end = text.find('\n', pos);
            lines.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
            pos = end == std::string::npos ? text.size() : end + 1;
        }
        ChunkText c;
        if (lines.size() >= 2)
        {
            c.presetName = lines[0];
            c.count = lines[1];
        }
        for (size_t i = 2; i + 1 < lines.size(); i += 3)
            c.entries.push_back({lines[i], lines[i + 1], i + 2 < lines.size() ? lines[i + 2] : ""});
        return c;
    }

    std::vector<uint8_t> bytes() const
    {
        std::string text = presetName + "\n" + count + "\n";
        for (const ChunkEntry& e : entries)
            text += e.name + "\n" + e.value + "\n" + e.controller + "\n";
        return std::vector<uint8_t>(text.begin(), text.end());
    }
};

} // namespace plugtest
