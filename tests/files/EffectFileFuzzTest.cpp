// Hostile effect files: a seeded mutation loop over real effect texts, and
// every input that once broke a reader kept as a fixture ("crash-*.pub").
//
// When a case brings the process down, the input is in the file named at
// the start of the run ("current case"): copy it to fixtures/crash-<what>.pub.
#include "FilesTestSupport.h"

#include "EffectMutator.h"
#include "engine/EffectFileWrapper.h"

#include <chrono>
#include <cstdlib>
#include <iostream>

using namespace filestest;

namespace
{

// A longer or different run: SDX_FUZZ_CASES=100000 SDX_FUZZ_SEED=7.
constexpr unsigned kSeed = 20260214;
constexpr int kCases = 3000;

unsigned fromEnvironment(const char* name, unsigned fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : fallback;
}

// Effects that cover the format: nested effects (twice the same), presets,
// panel records, modulation, a description of several lines.
std::string richEffectText()
{
    auto fx = newEffect("Subject");
    buildThru(*fx);
    ADspModule* a = fx->addModule(ParamZoo::kTypeId, nullptr);
    ADspModule* b = fx->addModule(ParamZoo::kTypeId, nullptr);
    a->getMonoOutput(0)->connect(b->getMonoInput(0));
    a->getMonoOutput(0)->connectParam(b->getParams()[3]);
    fx->setParamExported(a->getParams()[5], true);
    fx->setParamExported(b->getParams()[8], true);
    fx->setControlGraphic(a->getParams()[5], "knob-060.bmp");
    for (int n = 0; n < 2; ++n)
    {
        auto* echo = dynamic_cast<CompoundModule*>(fx->addModule(kCompoundTypeId, nullptr));
        echo->setName("Echo");
        ADspModule* in = echo->addModule(moduletype::kStereoAudioIn, nullptr);
        ADspModule* zoo = echo->addModule(ParamZoo::kTypeId, nullptr);
        in->getStereoOutput(0)->connect(zoo->getStereoInput(0));
        echo->setParamExported(zoo->getParams()[1], true);
        echo->setPinExported(zoo->getMonoOutput(0), true);
        echo->rebuildExports();
    }
    fx->rebuildExports();
    CmPreset p = fx->captureCurrentPreset();
    p.setName("One");
    fx->appendPreset(p);
    p.setName("Two");
    p.updateParam(p.getEntries().at(0).name, 3.0f, 10);
    fx->appendPreset(p);
    fx->setDescription("first\nsecond\n");
    std::string text;
    fx->serialize(text);
    return text;
}

class EffectFileFuzz : public FilesTest
{
};

TEST_F(EffectFileFuzz, MutatedFilesNeverBreakTheReaders)
{
    std::vector<std::string> seeds = {kThruText, richEffectText(), readFile(fixturePath("Old Three.pub")),
                                      readFile(fixturePath("Old Five.pub"))};
    for (auto& s : seeds)
    {
        // Every seed reads under the name "Subject".
        for (const char* name : {"N|Thru", "N|Old Three", "N|Old Five"})
            for (std::size_t at = s.find(name); at != std::string::npos; at = s.find(name))
                s.replace(at, std::string(name).size(), "N|Subject");
    }
    const std::string current = path("current case.pub");
    std::cout << "current case: " << current << std::endl;

    Mutator mutator(fromEnvironment("SDX_FUZZ_SEED", kSeed));
    const int cases = static_cast<int>(fromEnvironment("SDX_FUZZ_CASES", kCases));
    int read = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < cases; ++n)
    {
        const std::string& seed = seeds[static_cast<std::size_t>(n) % seeds.size()];
        const std::string input = mutator.mutate(seed);
        writeFile(current, input);
        messages.clear();

        auto fx = newEffect("Subject");
        read += fx->loadFromText(input);
        // Whatever was read writes and reads again.
        std::string written;
        fx->serialize(written);
        auto again = newEffect("Subject");
        again->loadFromText(written);
        EXPECT_FALSE(fx->isLoading());

        // The same bytes as a chunk, and scrambled into the plug-in's reader.
        fx->presetFromText(input.data(), static_cast<int>(input.size()));
        if (n % 10 == 0)
        {
            setProcessRole(ProcessRole::Plugin);
            DiskImageStore::instance()->addImage("fuzz/Subject.enc",
                                                 scrambleEffectText(input, effectScrambleKey()));
            auto plugin = newEffect("");
            plugin->loadFromFile("fuzz/Subject.enc");
            DiskImageStore::instance()->removeImage("fuzz/Subject.enc");
            setProcessRole(ProcessRole::Workbench);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << cases << " cases (" << read << " read in full) in " << seconds << " s" << std::endl;
}

TEST_F(EffectFileFuzz, KeptHostileInputsStayHarmless)
{
    // "crash-*": inputs that once broke a reader; "hostile-*": the kinds of
    // damage a reader must survive, written by hand.
    int count = 0;
    for (auto& entry : std::filesystem::directory_iterator(fixturePath("")))
    {
        const std::string name = entry.path().filename().string();
        if (name.rfind("crash-", 0) != 0 && name.rfind("hostile-", 0) != 0)
            continue;
        SCOPED_TRACE(name);
        ++count;
        const std::string input = readFile(entry.path().string());
        auto fx = newEffect("Subject");
        fx->loadFromText(input);
        std::string written;
        fx->serialize(written);
        auto again = newEffect("Subject");
        again->loadFromText(written);
        // Opened as a file, plain in the workbench and encrypted in the plug-in.
        const std::string file = path("Subject.pub");
        writeFile(file, input);
        auto opened = newEffect("");
        opened->loadFromFile(file);
        EXPECT_FALSE(opened->isLoading());
        setProcessRole(ProcessRole::Plugin);
        writeFile(path("Subject.enc"), scrambleEffectText(input, effectScrambleKey()));
        auto plugin = newEffect("");
        plugin->loadFromFile(path("Subject.enc"));
        setProcessRole(ProcessRole::Workbench);
        messages.clear();
    }
    EXPECT_GE(count, 8);
}

// Nested effects whose every level holds the next one twice, levels deep.
std::string doublingNest(int levels)
{
    std::string text = "V|8\n";
    for (int i = 0; i < levels; ++i)
    {
        const std::string name = i == 0 ? "Subject" : "L" + std::to_string(i);
        const std::string next = "L" + std::to_string(i + 1);
        if (i + 1 < levels)
        {
            const std::string block = "20002|0|0|" + next + "\n" + next + "\n0\nIM|0\nIS|0\nOM|0\nOS|0\n";
            text += "N|" + name + "\n2\n" + block + block + "0\n0\n";
        }
        else
            text += "N|" + name + "\n1\n0|0|0|Audio In\n0\nIM|0\nIS|0\nOM|0\nOS|0\n0\n0\n";
    }
    return text;
}

TEST_F(EffectFileFuzz, ReadsDoBoundedWork)
{
    struct Case
    {
        int levels;
        std::string message;
    };
    const Case cases[] = {
        // 2^30 modules if read in full.
        {30, "Effect [Subject] holds too many modules to be read"},
        {40, "Nested effect [L32] lies too deep inside other nested effects to be read"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.levels);
        messages.clear();
        auto fx = newEffect("Subject");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(fx->loadFromText(doublingNest(c.levels)));
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 120.0);
        EXPECT_EQ(messages.shown(), (std::vector<std::pair<std::string, std::string>>{{c.message, "Error"}}));
    }
    // Within the bounds, the same shape reads in full.
    messages.clear();
    auto fx = newEffect("Subject");
    EXPECT_TRUE(fx->loadFromText(doublingNest(8)));
    EXPECT_TRUE(messages.requests.empty());
}

} // namespace
