// Hostile effect files that are run: effects of the real module library,
// damaged by the mutator and with every parameter line given hostile
// numbers, are loaded and then process sound. Whatever loaded, the output
// is finite (the sanitizer build adds: no memory error, no undefined
// behaviour).
#include "EffectMutator.h"
#include "FilesTestSupport.h"
#include "modules/ModuleLibraries.h"

#include <cmath>
#include <cstdlib>

using namespace filestest;

namespace
{

constexpr unsigned kSeed = 20261214;
constexpr int kCases = 400;
constexpr int kFrames = 700; // more than a block, not a multiple of one

// Type ids of library modules with a stereo input and a stereo output.
std::vector<int> stereoModuleTypes()
{
    std::vector<int> ids;
    for (int id = 2; id < 20100; ++id)
    {
        if (id == kCompoundTypeId || !DspModuleFactory::instance().hasCreator(id))
            continue;
        auto probe = std::make_unique<CompoundModule>(kCompoundTypeId, "Probe", 44100u, nullptr, 0);
        ADspModule* m = probe->addModule(id, nullptr);
        if (m && !m->getStereoInputs().empty() && !m->getStereoOutputs().empty())
            ids.push_back(id);
    }
    return ids;
}

// Stereo In -> the modules in a row -> Stereo Out, every parameter exposed.
std::string chainText(const std::vector<int>& types)
{
    auto fx = std::make_unique<CompoundModule>(kCompoundTypeId, "Subject", 44100u, nullptr, 0);
    ADspModule* prev = fx->addModule(moduletype::kStereoAudioIn, nullptr);
    for (int id : types)
    {
        ADspModule* m = fx->addModule(id, nullptr);
        prev->getStereoOutput(0)->connect(m->getStereoInput(0));
        for (ADspParam* p : m->getParams())
            fx->setParamExported(p, true);
        prev = m;
    }
    prev->getStereoOutput(0)->connect(fx->addModule(moduletype::kStereoAudioOut, nullptr)->getStereoInput(0));
    fx->rebuildExports();
    std::string text;
    fx->serialize(text);
    return text;
}

// Every parameter line (value|min|max|...) given the same hostile numbers.
std::string withHostileParameters(const std::string& text, const std::string& value, const std::string& min,
                                  const std::string& max)
{
    std::vector<std::string> lines = splitLines(text);
    for (std::string& l : lines)
    {
        // A parameter line: three numbers, then the reserved and exported fields.
        char* end = nullptr;
        std::strtod(l.c_str(), &end);
        if (end == l.c_str() || *end != '|' || std::count(l.begin(), l.end(), '|') < 5)
            continue;
        const std::size_t third = l.find('|', l.find('|', l.find('|') + 1) + 1);
        l = value + "|" + min + "|" + max + l.substr(third);
    }
    return joinLines(lines);
}

class EffectRunFuzz : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { registerAllModules(); }
    void SetUp() override
    {
        char pattern[] = "/tmp/sdx-runfuzz-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        gInstallDir = root;
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // Loads the text and runs noise through whatever loaded; false when a
    // sample came out that is not finite.
    static bool runsFinite(const std::string& text)
    {
        auto fx = std::make_unique<CompoundModule>(kCompoundTypeId, "Subject", 44100u, nullptr, 0);
        fx->loadFromText(text);
        fx->reset();
        fx->setRunning(true);
        std::vector<float> inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames);
        uint32_t seed = 1;
        for (int i = 0; i < kFrames; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            inL[static_cast<size_t>(i)] = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
            inR[static_cast<size_t>(i)] = -inL[static_cast<size_t>(i)];
        }
        for (int call = 0; call < 3; ++call)
        {
            fx->process(inL.data(), inR.data(), outL.data(), outR.data(), kFrames, false);
            for (int i = 0; i < kFrames; ++i)
                if (!std::isfinite(outL[static_cast<size_t>(i)]) ||
                    !std::isfinite(outR[static_cast<size_t>(i)]))
                    return false;
        }
        return true;
    }

    RecordingMessages messages;
    std::string root;
};

} // namespace

TEST_F(EffectRunFuzz, HostileNumbersInEveryParameterLineGiveFiniteSound)
{
    const std::vector<int> types = stereoModuleTypes();
    ASSERT_GT(types.size(), 10u);
    const std::string every = chainText(types);
    const struct
    {
        const char *value, *min, *max;
    } numbers[] = {
        {"1e30", "1e30", "1e30"},        {"-6", "3000", "12"},  {"0", "1e39", "-1e39"},
        {"1e39", "-1e39", "1e39"},       {"nan", "nan", "nan"}, {"-1e30", "1e30", "-1e30"},
        {"3.4e38", "-3.4e38", "3.4e38"},
    };
    for (const auto& n : numbers)
    {
        SCOPED_TRACE(std::string(n.value) + "|" + n.min + "|" + n.max);
        EXPECT_TRUE(runsFinite(withHostileParameters(every, n.value, n.min, n.max)));
        // Each module alone too: one that fails is named.
        for (int id : types)
            EXPECT_TRUE(runsFinite(withHostileParameters(chainText({id}), n.value, n.min, n.max)))
                << "type " << id;
    }
}

TEST_F(EffectRunFuzz, MutatedEffectsOfTheLibraryGiveFiniteSound)
{
    const std::vector<int> types = stereoModuleTypes();
    std::vector<std::string> seeds;
    for (size_t from = 0; from < types.size(); from += 6)
        seeds.push_back(
            chainText(std::vector<int>(types.begin() + static_cast<long>(from),
                                       types.begin() + static_cast<long>(std::min(types.size(), from + 6)))));
    for (auto& entry : std::filesystem::directory_iterator(fixturePath("")))
        if (entry.path().filename().string().rfind("hostile-", 0) == 0)
            seeds.push_back(readFile(entry.path().string()));
    const char* seedText = std::getenv("SDX_FUZZ_SEED");
    const char* casesText = std::getenv("SDX_FUZZ_CASES");
    Mutator mutator(seedText && *seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10))
                                          : kSeed);
    const int cases = casesText && *casesText ? std::atoi(casesText) : kCases;
    for (int n = 0; n < cases; ++n)
    {
        const std::string input = mutator.mutate(seeds[static_cast<size_t>(n) % seeds.size()]);
        ASSERT_TRUE(runsFinite(input)) << "case " << n << ":\n" << input.substr(0, 4000);
        messages.clear();
    }
}
