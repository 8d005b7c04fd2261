// Effects built with the engine, saved, published by the publishing code and
// run by our test host from their copies in the VST folder, as a sequencer
// would: what the host learns of their parameters, their latency, their
// sound next to the same effect run directly, their chunks, what copies
// share, and what a broken effect or installation says.
#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "modules/ModuleLibraries.h"
#include "services/EffectRegistry.h"
#include "services/GlobalClock.h"
#include "services/Installation.h"
#include "services/Preferences.h"
#include "support/PublishedPluginFixture.h"
#include "support/RecordingMessages.h"
#include "support/RenamedFactoryEffect.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/vsthost/host/VstHost.h"
#include "workbench/dialogs/Publishing.h"

#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/string.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

using namespace plugtest;

namespace
{

using Signal = std::vector<std::vector<float>>;

// The low 32 bits of a position in samples, as the clock keeps it.
uint32_t lowBits(double samples)
{
    double t = std::fmod(std::trunc(samples), 4294967296.0);
    if (t < 0.0)
        t += 4294967296.0;
    return static_cast<uint32_t>(t);
}

Signal noise(size_t length, uint32_t seed)
{
    Signal s(2, std::vector<float>(length));
    for (auto& channel : s)
        for (float& v : channel)
        {
            seed = seed * 214013u + 2531011u;
            v = static_cast<float>((seed >> 16) & 0x7FFF) / 16384.0f - 1.0f;
        }
    return s;
}

Signal impulse(size_t length)
{
    Signal s(2, std::vector<float>(length, 0.0f));
    s[0][0] = 1.0f;
    s[1][0] = -1.0f;
    return s;
}

long loudest(const std::vector<float>& x)
{
    size_t best = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best]))
            best = i;
    return static_cast<long>(best);
}

// The same effect file run directly through the engine in this process,
// prepared as the plug-in prepares it when a host starts it: dynamic delay
// compensation probes it at construction, on the host's rate and block
// size and on resume.
class DirectRun
{
  public:
    explicit DirectRun(const std::string& path) : fx(newEffect())
    {
        EXPECT_TRUE(fx->loadFromFile(path));
        fx->getLatency(true);
        fx->reset();
        fx->setRunning(false);
        for (int probe = 0; probe < 3; ++probe)
            fx->getLatency(true);
        fx->reset();
        fx->setRunning(true);
    }
    // One host buffer; clock: where the host's position puts the clock
    // (none: the clock runs on by itself).
    void block(const Signal& in, Signal& out, size_t from, size_t n, const std::optional<uint32_t>& clock)
    {
        if (clock)
        {
            GlobalClock::instance().reset();
            GlobalClock::instance().advance(*clock);
        }
        fx->process(in[0].data() + from, in[1].data() + from, out[0].data() + from, out[1].data() + from,
                    static_cast<int>(n), false);
    }
    std::unique_ptr<CompoundModule> fx;
};

class PublishedEffect : public PublishedPluginFixture
{
  protected:
    static std::unique_ptr<VstTestHost> load(const std::string& library)
    {
        std::string error;
        auto host = VstTestHost::load(library, &error);
        EXPECT_TRUE(host) << error;
        return host;
    }
};

} // namespace

TEST_F(PublishedEffect, AnswersTheHostAboutItsParameters)
{
    auto fx = buildShowcase(100);
    auto host = load(publish(*fx, "Showcase.pub"));
    host->startUp();
    EXPECT_EQ(host->numParams(), 2);
    EXPECT_EQ(host->plugCategory(), vst::kPlugCategUnknown);
    EXPECT_EQ(host->uniqueId(), kFirstVstId);
    struct Case
    {
        int32_t index;
        const char* name;
        float value;
        const char* display;
    };
    const Case cases[] = {
        {0, "Vol", 0.5f, "-30.00"},
        {1, "Samples", 0.005f, "100"},
        {7, "Unused ", 0.0f, "---"},
        {-1, "Unused ", 0.0f, "---"}, // "Unused 8" and "Unused 0", cut to the interface's 8 bytes
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(host->paramName(c.index), c.name);
        EXPECT_EQ(host->paramLabel(c.index), c.index >= 0 && c.index < 2 ? c.name : "---");
        EXPECT_FLOAT_EQ(host->getParameter(c.index), c.value);
        EXPECT_EQ(host->paramDisplay(c.index), c.display);
    }
    host->setParameter(1, 0.5f);
    EXPECT_EQ(host->paramDisplay(1), "10000");
    host->setParameter(0, 0.9f);
    EXPECT_EQ(host->paramDisplay(0), "-6.00");
}

// The factory Slapback as an effect file edited elsewhere leaves it: its
// own name and its Time in bytes that are no plain ASCII. A host may read
// names through a locale of plain ASCII and give up on any other byte (an
// abort, a session that no longer loads), so every text it reads is ASCII:
// each byte past it written out as the panel writes it, whole characters
// or none at the end of a field. The effect file and the chunk keep the
// bytes, and a chunk restores the parameter by its own name.
TEST_F(PublishedEffect, EveryTextAHostReadsIsAsciiWhateverBytesTheNamesHold)
{
    struct Case
    {
        const char* what;
        std::string name;        // Time's
        std::string nameShown;   // in a parameter's field (7 characters)
        std::string nameWhole;   // in a program's (23)
        std::string effect;      // the effect's own name
        std::string effectShown; // in the effect name's field (31)
        std::string effectWhole; // in the product's (63)
    };
    const Case cases[] = {
        // The store of published effects keeps UTF-8 names only: the
        // effect's name in Latin-1 comes from a copy renamed by hand, below.
        {"Latin-1", "Tim\xE9", R"(Tim\xE9)", R"(Tim\xE9)", "Slap Latin", "Slap Latin", "Slap Latin"},
        {"UTF-8", "Tim\xC3\xA9", "Tim", R"(Tim\xC3\xA9)", "Slap\xC3\xA9", R"(Slap\xC3\xA9)",
         R"(Slap\xC3\xA9)"},
        {"a noncharacter", "Tim\xEF\xBF\xBE", "Tim", R"(Tim\xEF\xBF\xBE)", "Slap\xEF\xBF\xBE",
         R"(Slap\xEF\xBF\xBE)", R"(Slap\xEF\xBF\xBE)"},
        {"past the fields, a character at their end", "Verz\xC3\xB6gerung", "Verz", R"(Verz\xC3\xB6gerung)",
         "Slapback Verz\xC3\xB6gerung \xC3\xBC"
         "ber",
         R"(Slapback Verz\xC3\xB6gerung )", R"(Slapback Verz\xC3\xB6gerung \xC3\xBCber)"},
        {"typed as a written-out byte", "T\\xE9", R"(T\\xE9)", R"(T\\xE9)", "Slap typed", "Slap typed",
         "Slap typed"},
        {"a backslash before the byte", "T\\\xE9", R"(T\\\xE9)", R"(T\\\xE9)", "Slap before", "Slap before",
         "Slap before"},
        {"a backslash alone", "L\\R", "L\\R", "L\\R", "Slap alone", "Slap alone", "Slap alone"},
    };
    const auto ascii = [](const std::string& text)
    {
        return std::all_of(text.begin(), text.end(),
                           [](char b) { return static_cast<unsigned char>(b) < 0x80 && b != 0; });
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string file = box.userEffect(c.effect + ".pub").string();
        const std::string written =
            sdxtest::factoryEffectWithParamRenamed("Delays/Slapback.pub", c.effect, "Time", c.name);
        ASSERT_EQ(sdxtest::fieldsReading(written, c.name), 5); // its row, the panel, three presets
        writeFile(file, written);
        auto host = load(publishFile(c.effect + ".pub"));
        ASSERT_TRUE(host);
        host->startUp();
        ASSERT_EQ(host->numParams(), 3); // Time, Tone, Mix
        host->setProgramName(c.name);

        EXPECT_EQ(host->paramName(0), c.nameShown);
        EXPECT_EQ(host->paramLabel(0), c.nameShown);
        EXPECT_EQ(host->programName(), c.nameWhole);
        std::string indexed;
        ASSERT_TRUE(host->programNameIndexed(0, indexed));
        EXPECT_EQ(indexed, c.nameWhole);
        EXPECT_EQ(host->effectName(), c.effectShown);
        EXPECT_EQ(host->productString(), c.effectWhole);
        vst::VstPinProperties pin{};
        ASSERT_TRUE(host->pinProperties(true, 1, pin));
        EXPECT_EQ(std::string(pin.label), c.effectWhole + " 2 In");

        // Every other text too, within its field.
        std::vector<std::string> texts{host->vendorString()};
        for (int32_t i = -1; i <= host->numParams(); ++i)
            texts.insert(texts.end(), {host->paramName(i), host->paramLabel(i), host->paramDisplay(i)});
        for (int32_t p = 0; p < host->numPrograms(); ++p)
            if (host->programNameIndexed(p, indexed))
                texts.push_back(indexed);
        for (bool input : {true, false})
            for (int32_t i = 0; i < 2; ++i)
                if (host->pinProperties(input, i, pin))
                    texts.emplace_back(pin.label);
        for (const std::string& text : texts)
            EXPECT_TRUE(ascii(text)) << text;
        EXPECT_TRUE(host->fieldOverruns.empty());

        // The bytes stay where the effect keeps them: a chunk names the
        // parameter as the file does and restores it by that name.
        host->setParameter(0, 0.25f);
        const std::vector<uint8_t> chunk = host->getChunk();
        const ChunkText text = ChunkText::parse(chunk);
        ASSERT_FALSE(text.entries.empty());
        EXPECT_EQ(text.entries[0].name, c.name);
        host->setParameter(0, 0.75f);
        host->setChunk(chunk);
        EXPECT_FLOAT_EQ(host->getParameter(0), 0.25f);
        EXPECT_EQ(host->getChunk(), chunk);
        host.reset();
        EXPECT_EQ(readFile(file), written);
    }

    // A published copy renamed by hand in Latin-1 bytes: no effect is
    // published under that name (the default one loads), and the host
    // reads the name written out.
    const std::filesystem::path copy = std::filesystem::path(gVstDir) / "Slap\xE9.so";
    std::filesystem::copy_file(SDX_PLUGCASE_PATH, copy);
    auto host = load(copy.string());
    ASSERT_TRUE(host);
    EXPECT_EQ(host->effectName(), R"(Slap\xE9)");
    EXPECT_EQ(host->productString(), R"(Slap\xE9)");
    vst::VstPinProperties pin{};
    ASSERT_TRUE(host->pinProperties(false, 0, pin));
    EXPECT_EQ(std::string(pin.label), R"(Slap\xE9 1 Out)");
}

TEST_F(PublishedEffect, AnImpulseComesOutAfterTheReportedLatency)
{
    struct Case
    {
        const char* file;
        std::unique_ptr<CompoundModule> fx;
        int latency; // -1: whatever the effect reports
    };
    std::vector<Case> cases;
    cases.push_back({"Short.pub", buildShowcase(0), 64});
    cases.push_back({"Long.pub", buildShowcase(1000), 1064});
    // A linear-phase filter: its peak lies at the latency it reports.
    if (DspModuleFactory::instance().hasCreator(38))
    {
        auto fir = newEffect();
        ADspModule* in = fir->addModule(moduletype::kStereoAudioIn);
        ADspModule* lp = fir->addModule(moduletype::kLpFirStereo);
        ADspModule* out = fir->addModule(moduletype::kStereoAudioOut);
        in->getStereoOutput(0)->connect(lp->getStereoInput(0));
        lp->getStereoOutput(0)->connect(out->getStereoInput(0));
        paramNamed(lp, "Freq")->setValue(20000.0f);
        cases.push_back({"Fir.pub", std::move(fir), -1});
    }
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        auto host = load(publish(*c.fx, c.file));
        host->startUp();
        const int reported = host->initialDelay();
        if (c.latency >= 0)
        {
            EXPECT_EQ(reported, c.latency);
        }
        EXPECT_GT(reported, 32);
        const Signal out = host->run(impulse(4000), {1, 100, 32, 1000, 31});
        EXPECT_EQ(loudest(out[0]), reported);
        EXPECT_EQ(loudest(out[1]), reported);
        EXPECT_GT(out[0][static_cast<size_t>(reported)], 0.01f);
        EXPECT_LT(out[1][static_cast<size_t>(reported)], -0.01f);
    }
}

TEST_F(PublishedEffect, SoundsExactlyLikeTheEngineRunDirectly)
{
    struct Case
    {
        const char* file;
        std::unique_ptr<CompoundModule> fx;
        bool scramble;
        bool transport; // the host plays: the clock follows its quarter notes
    };
    std::vector<Case> cases;
    cases.push_back({"Showcase.pub", buildShowcase(700), false, true});
    cases.push_back({"Sealed.enc", buildShowcase(33), true, false});
    cases.push_back({"Clock.pub", buildClockFollower(), false, true});
    const std::vector<int32_t> blocks = {1, 31, 32, 33, 500, 64, 4096};
    constexpr double kTempo = 137.5;
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        auto host = load(publish(*c.fx, c.file, c.scramble));
        const Signal in = noise(12000, 7);
        host->startUp();
        if (c.transport)
            host->setTransport(3.0 * 44100.0, 2.75, kTempo, true, true);
        host->advanceTransport = true;
        const Signal played = host->run(in, blocks);

        // The same file through the engine, the clock put where the host's
        // position says before each buffer.
        const std::string file = box.userEffect(c.file).string();
        if (c.scramble)
        {
            // This process is the workbench, which does not open encrypted
            // effects: the plain text of the same effect stands in.
            c.fx->saveToFile(box.userEffect("Sealed.pub").string(), false);
        }
        DirectRun direct(c.scramble ? box.userEffect("Sealed.pub").string() : file);
        Signal expected(2, std::vector<float>(in[0].size(), 0.0f));
        double samplePos = c.transport ? 3.0 * 44100.0 : 0.0;
        double ppq = 2.75;
        size_t pos = 0;
        for (size_t k = 0; pos < in[0].size(); ++k)
        {
            const size_t n =
                std::min<size_t>(in[0].size() - pos, static_cast<size_t>(blocks[k % blocks.size()]));
            const double clock =
                c.transport ? ppq * 44100.0 / (static_cast<double>(static_cast<float>(kTempo)) / 60.0)
                            : samplePos;
            direct.block(in, expected, pos, n, lowBits(clock));
            samplePos += static_cast<double>(n);
            if (c.transport)
                ppq += static_cast<double>(n) / 44100.0 * kTempo / 60.0;
            pos += n;
        }
        EXPECT_EQ(played, expected);
        EXPECT_NE(played, in);
    }
}

TEST_F(PublishedEffect, TheClockFollowsWhereTheHostPlays)
{
    // The same clock-following effect from two song positions sounds different:
    // the host's position, not the plug-in's own count, sets its phase.
    auto fx = buildClockFollower();
    const std::string library = publish(*fx, "Clock.pub");
    const Signal in(2, std::vector<float>(2048, 0.0f));
    Signal first, again, elsewhere;
    for (auto* out : {&first, &again, &elsewhere})
    {
        auto host = load(library);
        host->startUp();
        host->setTransport(0.0, out == &elsewhere ? 1.5 : 4.0, 90.0);
        host->advanceTransport = true;
        *out = host->run(in, {256});
    }
    EXPECT_EQ(first, again);
    EXPECT_NE(first, elsewhere);
}

TEST_F(PublishedEffect, AChunkSavedAndRestoredGivesTheSameValuesAndControllers)
{
    // Controllers whose raw byte would break a line (0, LF, CR) among others.
    auto fx = buildLevels({0, 10, 13, 127, -1});
    auto host = load(publish(*fx, "Levels.pub"));
    host->startUp();

    const std::vector<uint8_t> saved = host->getChunk();
    ASSERT_EQ(saved.size(), 5000u);
    const ChunkText text = ChunkText::parse(saved);
    EXPECT_EQ(text.presetName, "Current Preset");
    EXPECT_EQ(text.count, "5");
    ASSERT_EQ(text.entries.size(), 5u);
    const char* const names[] = {"Level 1", "Level 2", "Level 3", "Level 4", "Level 5"};
    const char* const values[] = {"-1", "-2", "-3", "-4", "-5"};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(text.entries[i].name, names[i]);
        EXPECT_EQ(text.entries[i].value, values[i]);
    }
    // Controller 7 style entries are their raw byte; the line breakers are spelled out.
    EXPECT_EQ(text.entries[0].controller, "~0");
    EXPECT_EQ(text.entries[1].controller, "~10");
    EXPECT_EQ(text.entries[2].controller, "~13");
    EXPECT_EQ(text.entries[3].controller, "\x7f");
    EXPECT_EQ(text.entries[4].controller, "\xff");

    std::vector<float> before;
    for (int i = 0; i < 5; ++i)
        before.push_back(host->getParameter(i));
    host->suspend(); // values are stored at once, without a glide
    for (int i = 0; i < 5; ++i)
        host->setParameter(i, 0.9f);
    EXPECT_NE(host->getChunk(), saved);
    EXPECT_EQ(host->setChunk(saved), 1);
    EXPECT_EQ(host->getChunk(), saved);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(host->getParameter(i), before[static_cast<size_t>(i)]) << i;

    // Controllers travel with the chunk too.
    ChunkText moved = text;
    moved.entries[0].controller = "\x07";
    moved.entries[4].controller = "~10";
    host->setChunk(moved.bytes());
    const ChunkText back = ChunkText::parse(host->getChunk());
    EXPECT_EQ(back.entries[0].controller, "\x07");
    EXPECT_EQ(back.entries[4].controller, "~10");
    EXPECT_EQ(back.entries[1].controller, "~10");
}

TEST_F(PublishedEffect, AChunkRestoresByNameAndByPositionOnlyForUnknownNames)
{
    auto fx = buildLevels({-1, -1, -1});
    auto host = load(publish(*fx, "Levels.pub"));
    host->startUp();
    host->suspend();
    ChunkText c;
    c.presetName = "Old project";
    c.count = "5";
    c.entries = {
        {"Level 3", "30", "\xff"},    // by name, out of order
        {"Old Level 2", "0", "~13"},  // renamed since: the second host parameter, by its position
        {"Level 1", "-30", "\xff"},   // by name
        {"Level 9", "12", "\xff"},    // no name, no position: nothing
        {"Level 1", "1e+06", "\xff"}, // a name already restored: the first entry holds
    };
    EXPECT_EQ(host->setChunk(c.bytes()), 1);
    EXPECT_FLOAT_EQ(host->getParameter(0), 0.0f);
    EXPECT_FLOAT_EQ(host->getParameter(1), 0.5f);
    EXPECT_FLOAT_EQ(host->getParameter(2), 1.0f);
    const ChunkText now = ChunkText::parse(host->getChunk());
    ASSERT_EQ(now.entries.size(), 3u);
    EXPECT_EQ(now.entries[0].value, "-30");
    EXPECT_EQ(now.entries[1].value, "0");
    EXPECT_EQ(now.entries[1].controller, "~13");
    EXPECT_EQ(now.entries[2].value, "30");
}

// A second entry of a name already restored is dropped wherever it stands:
// only names matching no parameter fall back to their position.
TEST_F(PublishedEffect, AChunkEntryOfANameAlreadyRestoredNeverFallsBackToItsPosition)
{
    auto fx = buildLevels({-1, -1, -1});
    auto host = load(publish(*fx, "Levels.pub"));
    host->startUp();
    host->suspend();
    const float second = host->getParameter(1);
    ChunkText c;
    c.presetName = "Doubled";
    c.count = "3";
    c.entries = {
        {"Level 3", "30", "\xff"},  // by name
        {"Level 3", "-30", "\xff"}, // the same name again, at the second position: dropped
        {"Level 1", "0", "\xff"},   // by name
    };
    EXPECT_EQ(host->setChunk(c.bytes()), 1);
    EXPECT_FLOAT_EQ(host->getParameter(0), 0.5f);
    EXPECT_FLOAT_EQ(host->getParameter(1), second);
    EXPECT_FLOAT_EQ(host->getParameter(2), 1.0f);
}

TEST_F(PublishedEffect, AChunkEntryThatTellsNothingChangesNothing)
{
    auto fx = buildLevels({-1, 21, -1});
    auto host = load(publish(*fx, "Levels.pub"));
    host->startUp();
    host->suspend();
    const std::vector<float> before = {host->getParameter(0), host->getParameter(1), host->getParameter(2)};
    ChunkText c;
    c.presetName = "Damaged";
    c.count = "2";
    c.entries = {
        {"Level 1", "garbage", ""},      // a known name: its own value and controller stay
        {"Unknown", "not a number", ""}, // an unknown name at the second position: that one stays
    };
    EXPECT_EQ(host->setChunk(c.bytes()), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(host->getParameter(i), before[static_cast<size_t>(i)]) << i;
    const ChunkText now = ChunkText::parse(host->getChunk());
    ASSERT_EQ(now.entries.size(), 3u);
    EXPECT_EQ(now.entries[1].value, "-2");
    EXPECT_EQ(now.entries[1].controller, "\x15"); // controller 21, one raw byte
}

TEST_F(PublishedEffect, HostileCallsChangeNothingAndCrashNothing)
{
    auto fx = buildShowcase(100);
    auto host = load(publish(*fx, "Showcase.pub"));
    host->startUp();
    host->suspend(); // chunks are restored without a glide
    const std::vector<uint8_t> saved = host->getChunk();

    // Indexes outside what the plug-in has.
    for (int32_t index : {-1, 2, 64, 1 << 30, -(1 << 30)})
    {
        host->setParameter(index, 0.75f);
        EXPECT_EQ(host->getParameter(index), 0.0f);
    }
    for (int32_t program : {-1, 16, 64, 1 << 30, -(1 << 30)})
    {
        host->dispatch(vst::effSetProgram, 0, program);
        EXPECT_EQ(host->getProgram(), 0);
    }
    // Chunks short, empty, not text, huge, lying about their size.
    std::vector<std::vector<uint8_t>> chunks = {
        {'x'},
        std::vector<uint8_t>(9, 'x'),
        std::vector<uint8_t>(10, 0),
        std::vector<uint8_t>(64, 0xff),
        {'\n', '5', '\n'},
    };
    std::string many = "Many\n2147483647\n";
    for (int i = 0; i < 20000; ++i)
        many += "Vol\n-12\n\xff\n";
    chunks.emplace_back(many.begin(), many.end());
    std::string longLine = "Long\n1\n" + std::string(50000, 'V') + "\nnot a number\n";
    chunks.emplace_back(longLine.begin(), longLine.end());
    chunks.push_back(std::vector<uint8_t>(4 << 20, 'z'));
    for (const auto& chunk : chunks)
        host->setChunk(chunk);
    EXPECT_EQ(host->setChunkRaw(saved.data(), -5), 0);
    EXPECT_EQ(host->setChunkRaw(nullptr, 100), 0);
    // The values that survived are values.
    for (int i = 0; i < 2; ++i)
    {
        const float v = host->getParameter(i);
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << i;
    }
    host->setChunk(saved);
    EXPECT_EQ(host->getChunk(), saved);
    host->resume();

    // Time from a host that cannot count: tempo 0, negative and huge positions.
    const double positions[][3] = {{-5000.0, -3.0, 0.0},
                                   {-1.0, -1e300, 120.0},
                                   {1e300, 1e300, 1e-300},
                                   {0.0, 0.0, -120.0},
                                   {NAN, NAN, NAN},
                                   {INFINITY, INFINITY, INFINITY},
                                   {4294967296.0 * 3.0, 5.0, 1e9}};
    for (const auto& p : positions)
    {
        host->setTransport(p[0], p[1], p[2]);
        const Signal out = host->run(noise(200, 3), {64, 7});
        for (const auto& channel : out)
            for (float v : channel)
                ASSERT_TRUE(std::isfinite(v));
    }
    // Event lists with holes and events of other kinds.
    vst::VstEvents list{};
    list.numEvents = 2;
    EXPECT_EQ(host->sendEvents(&list), 1);
    host->sampleRate = 8000.0;
    host->suspend();
    host->setSampleRate(8000.0f);
    host->resume();
    host->run(noise(300, 5), {300});
}

TEST_F(PublishedEffect, CopiesOfDifferentEffectsShareNothingAndInstancesShareTheirCopy)
{
    auto fx = buildShowcase(100);
    const std::string a = publish(*fx, "A.pub");
    const std::string b = publish(*fx, "B.pub");

    // Settings: each copy reads them when its first instance starts.
    Sandbox::setDelayCompensation(1, 0, 22);
    auto a1 = load(a);
    Sandbox::setDelayCompensation(1, 1, 22);
    auto b1 = load(b);
    auto a2 = load(a);
    for (auto* h : {a1.get(), b1.get(), a2.get()})
        h->startUp();
    EXPECT_EQ(a1->initialDelay(), 164);
    EXPECT_EQ(b1->initialDelay(), 970);
    EXPECT_EQ(a2->initialDelay(), 164);

    // The clock: without time from the host it counts only the blocks that
    // its own copy runs, whichever instance of that copy runs them.
    auto clock = buildClockFollower();
    const std::string c = publish(*clock, "C.pub");
    const std::string d = publish(*clock, "D.pub");
    auto c1 = load(c);
    auto d1 = load(d);
    auto c2 = load(c);
    for (auto* h : {c1.get(), d1.get(), c2.get()})
    {
        h->timeAvailable = false;
        h->startUp();
    }
    const Signal in(2, std::vector<float>(1024, 0.0f));
    const Signal piece(2, std::vector<float>(128, 0.0f));
    Signal outC1(2), outD1(2), outC2(2);
    auto append = [](Signal& out, const Signal& part)
    {
        for (size_t ch = 0; ch < 2; ++ch)
            out[ch].insert(out[ch].end(), part[ch].begin(), part[ch].end());
    };
    for (size_t k = 0; k < 8; ++k)
    {
        append(outC1, c1->run(piece, {128}));
        append(outD1, d1->run(piece, {128}));
        append(outC2, c2->run(piece, {128}));
    }
    // The direct runs: D alone on its clock; the two instances of C one
    // after the other on theirs, 128 samples a turn each.
    DirectRun alone(box.userEffect("D.pub").string());
    DirectRun shared1(box.userEffect("C.pub").string());
    DirectRun shared2(box.userEffect("C.pub").string());
    Signal expD(2, std::vector<float>(1024)), expC1 = expD, expC2 = expD;
    for (uint32_t k = 0; k < 8; ++k)
    {
        shared1.block(in, expC1, k * 128, 128, 256 * k);
        alone.block(in, expD, k * 128, 128, 128 * k);
        shared2.block(in, expC2, k * 128, 128, 256 * k + 128);
    }
    EXPECT_EQ(outD1, expD);
    EXPECT_EQ(outC1, expC1);
    EXPECT_EQ(outC2, expC2);
}

TEST_F(PublishedEffect, BrokenEffectsAndInstallationsAreReportedAndTheHostGoesOn)
{
    auto fx = buildShowcase(100);
    publish(*fx, "Fine.pub");
    const std::string gone = publish(*fx, "Gone.pub");
    fs::remove(box.userEffect("Gone.pub"));
    writeFile(box.userEffect("Damaged.enc"), std::string(500, '\x13'));
    const std::string damaged = publishFile("Damaged.enc");
    const std::string goneFile = box.userEffect("Gone.pub").string();
    const std::string couldNotOpen =
        "[Error] Could not open effect [" + goneFile + "]\nLoading empty Sonadrix effect instead\n";
    const std::string noDefault = "[Error] Could not find default effect! Please reinstall Sonadrix!\n";

    struct Case
    {
        const char* what;
        std::string library;
        std::function<void()> breakIt;
        std::string said;
        bool defaultEffect; // the installation's pass-through runs instead
    };
    const std::string fine = (box.root / "vst/Sonadrix 2/User Effects/Fine.so").string();
    int copy = 0;
    // Each case runs from a fresh copy, which reads the settings anew.
    auto freshCopy = [&](const std::string& library)
    {
        const std::string again = box.root.string() + "/copy" + std::to_string(copy++);
        fs::create_directories(again);
        const std::string target = again + "/" + fs::path(library).filename().string();
        fs::copy_file(library, target);
        return target;
    };
    const Case cases[] = {
        {"missing effect file", gone, [] {}, couldNotOpen, true},
        {"damaged encrypted effect", damaged, [] {}, "", false},
        {"missing effect and default effect", gone, [&] { fs::remove(box.install / "default.pub"); },
         couldNotOpen + noDefault, false},
        {"no installation folder setting", fine,
         [&]
         {
             fs::remove(SettingsKey::filePath());
             Sandbox::settings().writeNumber("InstallDir", 1);
         },
         "[Fatal Error] Problem reading configuration! Please reinstall Sonadrix.\n", false},
        {"installation folder gone", gone,
         [&]
         {
             Sandbox::settings().writeText("InstallDir", box.install.string());
             fs::rename(box.install, box.root / "moved");
         },
         couldNotOpen + noDefault, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.breakIt();
        const std::string library = freshCopy(c.library);
        testing::internal::CaptureStderr();
        auto host = load(library);
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(host);
        EXPECT_EQ(said, c.said);
        host->startUp();
        const Signal in = noise(500, 11);
        const Signal out = host->run(in, {128});
        EXPECT_EQ(host->numParams(), 0);
        if (c.defaultEffect)
        {
            // The default effect: the sound 32 samples late.
            for (size_t ch = 0; ch < 2; ++ch)
                EXPECT_TRUE(std::equal(in[ch].begin(), in[ch].end() - 32, out[ch].begin() + 32));
        }
        else
        {
            EXPECT_EQ(out, in); // the sound passes
            EXPECT_EQ(host->getChunk().size(), 0u);
        }
        host->close();
    }
}

// A tempo-synced oscillator heard through a host that runs at another rate
// than the 44100 Hz the plug-in builds its effect at: a quarter note at 120
// beats per minute is half a second, 6000 samples at 48000 Hz and 12000 at
// 96000 Hz. The output repeats after exactly that many samples and after
// no fewer.
// A config.ini damaged by hand, with a group given twice or a value with no
// name, is read around those lines by a published copy inside a host: the
// copy finds its record, and the toolkit (which the host's process shares)
// never fails on it.
TEST_F(PublishedEffect, AHandDamagedStoreIsReadAroundWithoutToolkitAssertions)
{
    const wxAssertHandler_t before = wxSetAssertHandler(
        [](const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
        {
            ADD_FAILURE() << "toolkit assertion in " << func.utf8_string() << " (" << file.utf8_string()
                          << ":" << line << "): " << cond.utf8_string() << " " << msg.utf8_string();
        });
    const std::string store = (box.root / "config" / "Orbenic" / "Sonadrix 2" / "config.ini").string();
    struct Case
    {
        const char* name;
        std::string damage; // after its record
    };
    const Case cases[] = {
        {"Nameless", "[Others]\n=1402937344\n"},
        {"Twice", "[Effects]\nnextFreeID=1402937400\n"},
        {"Record Twice", "[Effects/Record Twice]\nnote=again\n"},
    };
    int expectedId = kFirstVstId;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto fx = buildShowcase(100);
        const std::string library = publish(*fx, std::string(c.name) + ".pub");
        writeFile(store, readFile(store) + c.damage);
        auto host = load(library);
        ASSERT_TRUE(host);
        host->startUp();
        EXPECT_EQ(host->uniqueId(), expectedId++);
        EXPECT_EQ(host->numParams(), 2);
        host.reset();
        // The next publish starts from a store without the damage.
        std::string text = readFile(store);
        writeFile(store, text.substr(0, text.size() - c.damage.size()));
    }
    wxSetAssertHandler(before);
}

TEST_F(PublishedEffect, ATempoSyncedOscillatorKeepsItsPeriodAtTheHostsRate)
{
    auto fx = newEffect();
    fx->addModule(moduletype::kMonoAudioIn);
    ADspModule* osc = fx->addModule(moduletype::kTempoModulator);
    ADspModule* out = fx->addModule(moduletype::kMonoAudioOut);
    osc->getMonoOutput(0)->connect(out->getMonoInput(0));
    paramNamed(osc, "Tempo")->setValue(120.0f);
    dynamic_cast<EnumParam*>(paramNamed(osc, "Unit"))->setIndex(3); // "1/4"
    dynamic_cast<EnumParam*>(paramNamed(osc, "Type"))->setIndex(3); // "Saw Up": no shorter repeat
    const std::string library = publish(*fx, "Quarter.pub");
    for (const int rate : {48000, 96000})
    {
        SCOPED_TRACE(rate);
        auto host = load(library);
        host->sampleRate = rate;
        host->startUp();
        host->setTransport(0.0, 0.0, 120.0);
        host->advanceTransport = true;
        const Signal played = host->run(Signal(2, std::vector<float>(60000, 0.0f)), {512});
        const std::vector<float>& y = played[0];
        // The shortest lag at which a stretch of two periods repeats exactly.
        const size_t from = 4096, span = 2 * static_cast<size_t>(rate) / 8;
        ASSERT_GT(y.size(), from + 2 * span);
        size_t period = 0;
        for (size_t lag = 1; lag <= span && period == 0; ++lag)
        {
            bool same = true;
            for (size_t i = from; i < from + span && same; ++i)
                same = y[i] == y[i + lag];
            if (same)
                period = lag;
        }
        EXPECT_EQ(period, static_cast<size_t>(rate) * 60 / 120 / 4);
    }
}
