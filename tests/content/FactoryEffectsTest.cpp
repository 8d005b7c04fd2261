// Every factory effect of the installation, loaded the way the workbench
// loads it and the way a host loads its published plug-in: it loads without a
// message, has its panel, description and presets, turns a test signal into a
// finite, audible output, and its presets apply.
#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "engine/Params.h"
#include "modules/ModuleLibraries.h"
#include "services/Installation.h"
#include "services/Preferences.h"
#include "support/PublishedPluginFixture.h"
#include "support/RecordingMessages.h"
#include "tests/content/ContentTestSupport.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/vsthost/host/VstHost.h"
#include "workbench/dialogs/Publishing.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <cmath>
#include <set>

// Each published copy that is unloaded leaves the services' process-wide
// objects behind on purpose; leak checks would only name those.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace
{

namespace fs = std::filesystem;
using Signal = std::vector<std::vector<float>>;
constexpr int kRate = 44100;

struct FactoryEffect
{
    fs::path file;
    std::string theme; // the sub-folder
};

std::vector<FactoryEffect> factoryEffects()
{
    std::vector<FactoryEffect> list;
    const fs::path root = content::installDir() / "Factory Effects";
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".pub")
            list.push_back({e.path(), fs::relative(e.path().parent_path(), root).string()});
    std::sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.file < b.file; });
    return list;
}

// A test signal a designer would audition with: a plucked tone and a noise
// burst repeating, on both sides (the right a little different).
Signal testSignal(int frames)
{
    Signal s(2, std::vector<float>(static_cast<size_t>(frames)));
    uint32_t seed = 12345;
    for (int i = 0; i < frames; ++i)
    {
        const int t = i % (kRate / 4);
        const float decay = std::exp(-static_cast<float>(t) / (kRate / 10.0f));
        seed = seed * 1664525u + 1013904223u;
        const float noise = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * (t < 2000 ? 0.4f : 0.0f);
        const float tone = 0.35f * std::sin(2.0f * 3.14159265f * 220.0f * static_cast<float>(i) / kRate);
        s[0][static_cast<size_t>(i)] = decay * tone + noise;
        s[1][static_cast<size_t>(i)] = decay * 0.8f * tone - noise;
    }
    return s;
}

// Finite, within a sane level, and audible over the second half.
void expectSoundOutput(const Signal& out, const std::string& what)
{
    double energy = 0.0;
    float peak = 0.0f;
    size_t counted = 0;
    for (const auto& channel : out)
        for (size_t i = 0; i < channel.size(); ++i)
        {
            const float v = channel[i];
            ASSERT_TRUE(std::isfinite(v)) << what << " sample " << i;
            peak = std::max(peak, std::fabs(v));
            if (i >= channel.size() / 2)
            {
                energy += static_cast<double>(v) * v;
                ++counted;
            }
        }
    EXPECT_LT(peak, 16.0f) << what << " runs away";
    EXPECT_GT(std::sqrt(energy / static_cast<double>(counted)), 1e-3) << what << " is silent";
}

Signal runDirect(CompoundModule& fx, const Signal& in)
{
    Signal out(2, std::vector<float>(in[0].size()));
    const int n = static_cast<int>(in[0].size());
    for (int from = 0; from < n; from += 512)
    {
        const int count = std::min(512, n - from);
        fx.process(in[0].data() + from, in[1].data() + from, out[0].data() + from, out[1].data() + from,
                   count, false);
    }
    return out;
}

ADspParam* findParam(CompoundModule& fx, const std::string& name)
{
    for (ADspParam* p : fx.getParams())
        if (p->getName() == name)
            return p;
    return nullptr;
}

std::unique_ptr<CompoundModule> loadDirect(const fs::path& file)
{
    auto fx = plugtest::newEffect();
    EXPECT_TRUE(fx->loadFromFile(file.string())) << file;
    fx->getLatency(true);
    fx->reset();
    fx->setRunning(true);
    return fx;
}

class FactoryEffects : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        static wxInitializer toolkit;
        registerAllModules();
    }
    RecordingMessages messages;
};

TEST_F(FactoryEffects, TheLibraryCoversItsThemes)
{
    const auto effects = factoryEffects();
    EXPECT_GE(effects.size(), 24u);
    std::set<std::string> themes;
    for (const auto& e : effects)
        themes.insert(e.theme);
    EXPECT_EQ(themes, (std::set<std::string>{"Delays", "Distortion", "Dynamics", "Filters and EQ", "MIDI",
                                             "Modulation", "Reverbs", "Stereo Tools"}));
}

TEST_F(FactoryEffects, EachLoadsInTheWorkbenchWithPanelDescriptionAndPresetsAndSounds)
{
    gInstallDir = content::installDir().string();
    const Signal in = testSignal(kRate);
    for (const auto& e : factoryEffects())
    {
        SCOPED_TRACE(e.file.string());
        messages.clear();
        auto fx = loadDirect(e.file);
        EXPECT_TRUE(messages.requests.empty()) << messages.requests.at(0).text;
        EXPECT_EQ(fx->getName(), e.file.stem().string());
        EXPECT_GT(fx->getDescription().size(), 80u);

        // The panel: a background of the installation, every control placed on it with its graphic.
        EXPECT_FALSE(findGraphicFile(fx->getBackground()).empty()) << fx->getBackground();
        ASSERT_FALSE(fx->getParams().empty());
        std::set<std::string> names;
        for (ADspParam* p : fx->getParams())
        {
            SCOPED_TRACE(p->getName());
            EXPECT_TRUE(names.insert(p->getName()).second) << "two controls share a name";
            EXPECT_GE(fx->getControlX(p), 0);
            EXPECT_GE(fx->getControlY(p), 30); // below the bypass, preset and help buttons
            EXPECT_LT(fx->getControlX(p), fx->getPanelWidth());
            EXPECT_LT(fx->getControlY(p), fx->getPanelHeight());
            EXPECT_FALSE(findGraphicFile(fx->getControlGraphic(p)).empty()) << fx->getControlGraphic(p);
        }

        expectSoundOutput(runDirect(*fx, in), "as opened");

        const auto presets = fx->getPresets();
        ASSERT_GE(presets.size(), 3u);
        for (size_t k = 0; k < presets.size(); ++k)
        {
            SCOPED_TRACE(presets[k].getName());
            fx->applyPresetAt(static_cast<int>(k));
            EXPECT_EQ(presets[k].getEntries().size(), fx->getParams().size());
            for (const CmPresetParam& entry : presets[k].getEntries())
            {
                ADspParam* p = findParam(*fx, entry.name);
                ASSERT_NE(p, nullptr) << entry.name;
                if (p->getSource())
                    continue; // a wired parameter (a meter's level) follows its signal
                EXPECT_NEAR(p->getValue(0), entry.value, 1e-3f * std::max(1.0f, std::fabs(entry.value)))
                    << entry.name;
            }
            fx->reset();
            expectSoundOutput(runDirect(*fx, in), presets[k].getName());
        }
        EXPECT_TRUE(messages.requests.empty());
    }
}

TEST_F(FactoryEffects, TheMidiPlayedEffectsFollowWhatIsPlayed)
{
    // A note or a controller move changes what the effect does to the same sound.
    struct Case
    {
        const char* file;
        int status, data1, data2;
    };
    const Case cases[] = {
        {"MIDI/Key Resonator.pub", 0x90, 36, 100}, // a low C: a long loop
        {"MIDI/Wheel Wah.pub", 0xB0, 1, 127},      // the modulation wheel fully up
    };
    gInstallDir = content::installDir().string();
    const Signal in = testSignal(kRate / 2);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const fs::path file = content::installDir() / "Factory Effects" / c.file;
        auto quiet = loadDirect(file);
        const Signal before = runDirect(*quiet, in);
        auto played = loadDirect(file);
        played->handleMidi(c.status, c.data1, c.data2);
        const Signal after = runDirect(*played, in);
        expectSoundOutput(after, "played");
        double diff = 0.0;
        for (size_t i = 0; i < in[0].size(); ++i)
            diff += std::fabs(after[0][i] - before[0][i]);
        EXPECT_GT(diff / static_cast<double>(in[0].size()), 1e-3);
    }
}

TEST_F(FactoryEffects, EachPublishedPluginLoadsInAHostSoundsAndTakesItsPresets)
{
    plugtest::Sandbox box;
    fs::copy(content::installDir() / "Factory Effects", box.install / "Factory Effects",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    plugtest::preparePublishing(box);
    const Signal in = testSignal(kRate / 2);
    for (const auto& e : factoryEffects())
    {
        SCOPED_TRACE(e.file.string());
        CPluginManagerData item = CPluginManagerData::forEffect(
            e.file.filename().string(), getFactoryEffectsDir() + "/" + e.theme, false);
        ASSERT_TRUE(installEffect(item));
        std::string error;
        auto host = VstTestHost::load(publishedLibraryPath(item), &error);
        ASSERT_TRUE(host) << error;
        host->startUp();
        EXPECT_EQ(host->effectName(), e.file.stem().string());

        auto direct = loadDirect(e.file);
        EXPECT_EQ(host->numParams(), static_cast<int32_t>(direct->getParams().size()));
        const auto presets = direct->getPresets();
        for (size_t k = 0; k < presets.size(); ++k)
        {
            // A preset reaches the plug-in as the chunk a host restores (the
            // panel's preset menu applies the same entries).
            SCOPED_TRACE(presets[k].getName());
            const std::string text = direct->presetToText(presets[k]);
            host->setChunk(std::vector<uint8_t>(text.begin(), text.end()));
            direct->applyPresetAt(static_cast<int>(k));
            for (size_t i = 0; i < direct->getParams().size(); ++i)
                EXPECT_NEAR(host->getParameter(static_cast<int32_t>(i)),
                            direct->getParams()[i]->getNormalisedValue(), 1e-4f)
                    << direct->getParams()[i]->getName();
            expectSoundOutput(host->run(in, {512}), "the plug-in");
        }
        EXPECT_TRUE(messages.requests.empty());
    }
}

} // namespace
