// Every factory effect of the installation, loaded the way the workbench
// loads it and the way a host loads its published plug-in: it loads without a
// message, has its panel, description and presets, turns a test signal into a
// finite, audible output, and its presets apply; and its wires, as the canvas
// paints them, can be followed.
#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "engine/ModuleTypes.h"
#include "engine/Params.h"
#include "modules/ModuleLibraries.h"
#include "services/Installation.h"
#include "services/Preferences.h"
#include "support/PublishedPluginFixture.h"
#include "support/RecordingMessages.h"
#include "tests/content/ContentTestSupport.h"
#include "tests/content/WireLayout.h"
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

// Every wire of every factory effect, as the canvas paints it in its
// default style, can be followed from one pin to the other: it passes over
// no box or pin it does not connect to, runs behind no box, and runs along
// no other wire (dry wires behind the effect's boxes, looking wired to a
// parameter, and three wires on one line were all shown).
TEST_F(FactoryEffects, EveryWireCanBeFollowedFromPinToPin)
{
    for (const auto& e : factoryEffects())
    {
        SCOPED_TRACE(e.file.stem().string());
        auto fx = loadDirect(e.file);
        const wirelayout::Layout layout = wirelayout::layoutOf(*fx);
        EXPECT_GE(layout.wires.size(), 2u);
        for (const std::string& fault : wirelayout::faults(layout))
            ADD_FAILURE() << fault;
    }
}

// The check sees what misleads: boxes over each other, a wire over a box or
// pin it does not join, a wire hidden behind its own box at a pin, two wires
// along one line; and lets pass wires that cross, and wires that leave one
// pin together and part.
TEST_F(FactoryEffects, TheWireCheckSeesWiresThatMislead)
{
    struct Placed
    {
        int x, y;
    };
    struct BoxCase
    {
        const char* what;
        std::vector<Placed> volumes; // mono volumes; the first one's output feeds the last one's input
        const char* fault;           // a part of the one fault expected, or none
    };
    const BoxCase boxCases[] = {
        {"a wire clear of the boxes", {{20, 100}, {170, 100}}, nullptr},
        {"a wire straight through a box between",
         {{20, 100}, {170, 100}, {320, 100}},
         "passes over Volume 2"},
        {"a wire over a pin of a box below", {{20, 100}, {170, 110}, {320, 100}}, "passes over Volume 2"},
        {"a source flush against its target", {{20, 100}, {135, 100}}, "runs behind its own box"},
        {"a box over another", {{20, 100}, {100, 120}, {320, 100}}, "Volume 1 lies over Volume 2"},
    };
    for (const BoxCase& c : boxCases)
    {
        SCOPED_TRACE(c.what);
        CompoundModule fx(kCompoundTypeId, "Check", 44100u, nullptr, 0);
        std::vector<ADspModule*> volumes;
        for (const Placed& at : c.volumes)
        {
            ADspModule* v = fx.addModule(moduletype::kVolume);
            ASSERT_NE(v, nullptr);
            v->setName("Volume " + std::to_string(volumes.size() + 1));
            v->setPosition(at.x, at.y);
            volumes.push_back(v);
        }
        volumes.front()->getMonoOutputs().front()->connect(volumes.back()->getMonoInputs().front());
        const wirelayout::Layout layout = wirelayout::layoutOf(fx);
        ASSERT_EQ(layout.wires.size(), 1u);
        const auto faults = wirelayout::faults(layout);
        if (!c.fault)
        {
            EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
            continue;
        }
        EXPECT_TRUE(std::any_of(faults.begin(), faults.end(),
                                [&](const std::string& f) { return f.find(c.fault) != std::string::npos; }))
            << ::testing::PrintToString(faults);
    }

    using P = canvas::PointF;
    struct LineCase
    {
        const char* what;
        std::vector<P> first, second;
        bool shareALine;
    };
    const LineCase lineCases[] = {
        {"two wires 2 pixels apart", {{0, 100}, {200, 100}}, {{0, 102}, {200, 102}}, true},
        {"two wires 13 pixels apart", {{0, 100}, {200, 100}}, {{0, 113}, {200, 113}}, false},
        {"a crossing at a right angle", {{0, 100}, {200, 100}}, {{100, 0}, {100, 200}}, false},
        {"a crossing so flat that they merge", {{0, 100}, {200, 100}}, {{0, 92}, {200, 108}}, true},
        {"one pin's wires parting", {{0, 100}, {200, 100}}, {{0, 100}, {20, 100}, {60, 160}}, false},
        {"one pin's wires together too long",
         {{0, 100}, {400, 100}},
         {{0, 100}, {300, 100}, {350, 200}},
         true},
    };
    for (const LineCase& c : lineCases)
    {
        SCOPED_TRACE(c.what);
        wirelayout::Layout layout;
        auto at = [](P p) { return canvas::Point{int(p.x), int(p.y)}; };
        layout.wires.push_back({0, 0, "first", at(c.first.front()), at(c.first.back()), c.first});
        layout.wires.push_back({0, 0, "second", at(c.second.front()), at(c.second.back()), c.second});
        const auto faults = wirelayout::faults(layout);
        EXPECT_EQ(faults.size(), c.shareALine ? 1u : 0u) << ::testing::PrintToString(faults);
    }
}
