// The effect object with the engine, created in this process through our
// test host: which effect it finds and loads, what it says when it cannot,
// the clock it brings to the host's position, the latency it reports and
// pads, MIDI, programs and what a preset tells the host.
#include "engine/DspModuleFactory.h"
#include "plugin/MyPlug.h"
#include "plugin/PluginLibrary.h"
#include "services/EffectRegistry.h"
#include "services/GlobalClock.h"
#include "services/Preferences.h"
#include "services/ProcessRole.h"
#include "support/AllocationCounter.h"
#include "support/RecordingMessages.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/vsthost/host/VstHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <thread>

using namespace plugtest;

namespace
{

// The library file the next instance believes it was loaded from.
std::string gLibraryPath;

vst::AEffect* inProcessEntry(vst::HostCallback host)
{
    return (new MyPlugEdit(host, gLibraryPath))->getAeffect();
}

class EffectObject : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(startPluginLibrary()); }
    void SetUp() override
    {
        setInitialPreferences();
        clearInstallationBroken();
    }
    void TearDown() override { clearInstallationBroken(); }

    // Saves the effect as a user effect and records it as the workbench's
    // publishing does.
    std::string publish(CompoundModule& fx, const std::string& fileName, bool scramble = false)
    {
        const std::string path = box.userEffect(fileName).string();
        EXPECT_TRUE(fx.saveToFile(path, scramble));
        record(fileName.substr(0, fileName.size() - 4), path);
        return path;
    }
    void record(const std::string& name, const std::string& path)
    {
        setProcessRole(ProcessRole::Workbench);
        int auid = 0, id = 0;
        assignVstId(name, path, false, auid, id);
        setProcessRole(ProcessRole::Plugin);
    }
    std::unique_ptr<VstTestHost> open(const std::string& effectName)
    {
        gLibraryPath = "/somewhere/vst/" + effectName + ".so";
        std::string error;
        auto host = VstTestHost::fromEntry(&inProcessEntry, &error);
        EXPECT_TRUE(host) << error;
        return host;
    }
    static MyPlug& plugOf(VstTestHost& host)
    {
        return *static_cast<MyPlug*>(vst::VstEffect::fromAeffect(host.effect()));
    }

    Sandbox box;
    RecordingMessages messages;
};

std::vector<float> impulse(size_t length)
{
    std::vector<float> x(length, 0.0f);
    x[0] = 1.0f;
    return x;
}

// Where the first sample louder than -40 dB is (-1 when none).
long firstLoud(const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > 0.01f)
            return static_cast<long>(i);
    return -1;
}

} // namespace

// ---------------------------------------------------------------- finding and loading

TEST_F(EffectObject, SettingsAreReadBeforeTheEffectLoadsSoTheDefaultEffectIsFound)
{
    // No record for this name: the installation's default effect, quietly.
    auto host = open("Nobody Published Me");
    MyPlug& plug = plugOf(*host);
    ASSERT_NE(plug.getEffect(), nullptr);
    EXPECT_EQ(plug.getEffect()->getFilePath(), (box.install / "default.pub").string());
    EXPECT_TRUE(messages.requests.empty());
    EXPECT_EQ(host->uniqueId(), 0);
    EXPECT_EQ(host->numParams(), 0);
    EXPECT_EQ(gInstallDir, box.install.string());
}

TEST_F(EffectObject, AFoundEffectLoadsWithItsIdParametersAndPanel)
{
    auto fx = buildShowcase(100);
    fx->setPanelWidth(321);
    fx->setPanelHeight(123);
    const std::string path = publish(*fx, "Showcase.pub");
    auto host = open("Showcase");
    MyPlug& plug = plugOf(*host);
    ASSERT_NE(plug.getEffect(), nullptr);
    EXPECT_EQ(plug.getEffectPath(), path);
    EXPECT_EQ(host->uniqueId(), kFirstVstId);
    EXPECT_EQ(host->numParams(), 2);
    EXPECT_EQ(plug.getPanelWidth(), 321);
    EXPECT_EQ(plug.getPanelHeight(), 123);
    EXPECT_TRUE(messages.requests.empty());
    // Every program starts with the values the effect was loaded with.
    for (int p = 0; p < 16; ++p)
    {
        EXPECT_FLOAT_EQ(plug.getProgramAt(p).values.at(0), 0.5f);
        EXPECT_FLOAT_EQ(plug.getProgramAt(p).values.at(1), 0.005f);
        EXPECT_EQ(plug.getProgramAt(p).name, "Default");
    }
}

// Names with accented letters reach the host in plain ASCII, each byte past
// it written out, however short its field: the effect's name (32 bytes), a
// parameter's name and label (8), a program's name (24); a character is
// written out whole or not at all.
TEST_F(EffectObject, TextForTheHostsFieldsIsAsciiCutBetweenCharacters)
{
    auto fx = buildShowcase(100);
    fx->getParams().at(0)->setName("Grain \u00e9\u00e9");
    const std::string name = "Delay de la r\u00e9verb\u00e9ration \u00e9\u00e9\u00e9"; // 34 bytes
    publish(*fx, name + ".pub");
    auto host = open(name);
    ASSERT_EQ(host->numParams(), 2);
    host->setProgramName("Chaleur d'\u00e9t\u00e9 \u00e9\u00e9\u00e9\u00e9\u00e9");
    std::string indexed;
    EXPECT_TRUE(host->programNameIndexed(0, indexed));
    vst::VstPinProperties pin{};
    ASSERT_TRUE(host->pinProperties(false, 0, pin));
    const std::string inFull = R"(Delay de la r\xC3\xA9verb\xC3\xA9ration \xC3\xA9\xC3\xA9)"; // 63 of 64
    const std::pair<std::string, std::string> answers[] = {
        {host->effectName(), R"(Delay de la r\xC3\xA9verb)"},
        {host->productString(), inFull},
        {pin.label, inFull},
        {host->paramName(0), "Grain "},
        {host->paramLabel(0), "Grain "},
        {host->programName(), R"(Chaleur d'\xC3\xA9t)"},
        {indexed, R"(Chaleur d'\xC3\xA9t)"},
    };
    for (const auto& [answer, expected] : answers)
        EXPECT_EQ(answer, expected);
    // The program keeps the host's bytes; only what the host is shown is ASCII.
    EXPECT_EQ(plugOf(*host).getProgramAt(0).name,
              "Chaleur d'\u00e9t\u00e9 \u00e9\u00e9\u00e9\u00e9"); // 24 bytes
}

TEST_F(EffectObject, LoaderFallbacksAndTheirMessages)
{
    const std::string missing = box.userEffect("Gone.pub").string();
    const std::string damaged = box.userEffect("Damaged.enc").string();
    writeFile(damaged, std::string(300, '\x5a'));

    struct Case
    {
        const char* name;
        std::string recordedPath;
        bool removeDefault;
        bool effectLoaded;
        std::vector<std::pair<std::string, std::string>> shown;
    };
    const std::string couldNotOpen =
        "Could not open effect [" + missing + "]\nLoading empty Sonadrix effect instead";
    const std::string noDefault = "Could not find default effect! Please reinstall Sonadrix!";
    const Case cases[] = {
        {"Gone", missing, false, true, {{couldNotOpen, "Error"}}},
        {"Gone", missing, true, false, {{couldNotOpen, "Error"}, {noDefault, "Error"}}},
        {"Damaged", damaged, false, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.removeDefault ? " without default" : ""));
        setInitialPreferences();
        messages.clear();
        record(c.name, c.recordedPath);
        if (c.removeDefault)
            fs::remove(box.install / "default.pub");
        auto host = open(c.name);
        MyPlug& plug = plugOf(*host);
        EXPECT_EQ(plug.getEffect() != nullptr, c.effectLoaded);
        EXPECT_EQ(messages.shown(), c.shown);
        // Whatever happened, the host goes on: sound passes, queries answer.
        host->startUp();
        std::vector<std::vector<float>> in(2, std::vector<float>(300, 0.25f));
        const auto out = host->run(in, {100});
        if (!c.effectLoaded)
        {
            EXPECT_EQ(out, in);
        }
        EXPECT_EQ(host->effectName(), c.name);
    }
}

TEST_F(EffectObject, ABrokenInstallationLoadsNothingAndKeepsTheHostRunning)
{
    auto fx = buildShowcase(100);
    publish(*fx, "Showcase.pub");
    // An installation folder setting that is not a text.
    fs::remove(SettingsKey::filePath());
    Sandbox::settings().writeNumber("InstallDir", 7);

    for (int instance = 0; instance < 2; ++instance)
    {
        SCOPED_TRACE(instance);
        auto host = open("Showcase");
        MyPlug& plug = plugOf(*host);
        EXPECT_EQ(plug.getEffect(), nullptr);
        EXPECT_EQ(host->numParams(), 0);
        EXPECT_EQ(host->initialDelay(), 0);
        host->startUp();
        std::vector<std::vector<float>> in(2, std::vector<float>(100, -0.5f));
        EXPECT_EQ(host->run(in, {33}), in);
    }
    // Said once: the settings are read once per process.
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].text, "Problem reading configuration! Please reinstall Sonadrix.");
    EXPECT_EQ(messages.requests[0].title, "Fatal Error");
}

TEST_F(EffectObject, AnEncryptedEffectLoadsAsItsPlainFileDoes)
{
    auto fx = buildShowcase(250);
    publish(*fx, "Plain.pub");
    publish(*fx, "Secret.enc", true);
    auto plain = open("Plain");
    auto secret = open("Secret");
    ASSERT_NE(plugOf(*secret).getEffect(), nullptr);
    EXPECT_TRUE(messages.requests.empty());
    EXPECT_EQ(secret->numParams(), plain->numParams());
    for (int i = 0; i < plain->numParams(); ++i)
    {
        EXPECT_EQ(secret->paramName(i), plain->paramName(i));
        EXPECT_EQ(secret->paramDisplay(i), plain->paramDisplay(i));
    }
    plain->startUp();
    secret->startUp();
    std::vector<std::vector<float>> in(2, impulse(400));
    EXPECT_EQ(secret->run(in, {64}), plain->run(in, {64}));
}

// ---------------------------------------------------------------- the clock

TEST_F(EffectObject, TheClockFollowsTheHostsQuarterNotesOrSamples)
{
    auto fx = buildClockFollower();
    publish(*fx, "Clock.pub");
    auto host = open("Clock");
    MyPlug& plug = plugOf(*host);
    ASSERT_NE(plug.getEffect(), nullptr);
    constexpr double k32 = 4294967296.0;

    struct Case
    {
        const char* what;
        bool timeGiven;
        double samplePos, ppq, tempo;
        bool ppqValid, tempoValid;
        uint32_t clock;
        float tempoAfter;
    };
    // In order: each case starts where the one before left the effect's tempo.
    const Case cases[] = {
        {"no tempo known yet: samples", true, 1234.0, 8.0, 0.0, true, false, 1234u, -1.0f},
        {"tempo 0 is not taken", true, 777.0, 8.0, 0.0, true, true, 777u, -1.0f},
        {"2 quarters at 120 bpm", true, 5.0, 2.0, 120.0, true, true, 44100u, 120.0f},
        {"the older tempo serves", true, 5.0, 1.0, 0.0, true, false, 22050u, 120.0f},
        {"a negative tempo is not taken", true, 5.0, 1.0, -90.0, true, true, 22050u, 120.0f},
        {"no quarter notes: samples", true, 99.0, 1.0, 60.0, false, true, 99u, 60.0f},
        {"negative quarters wrap", true, 0.0, -1.0, 60.0, true, true, static_cast<uint32_t>(k32 - 44100.0),
         60.0f},
        {"negative samples wrap", true, -5000.0, 0.0, 60.0, false, true, static_cast<uint32_t>(k32 - 5000.0),
         60.0f},
        {"beyond 2^32 samples wraps", true, k32 + 7.0, 0.0, 60.0, false, true, 7u, 60.0f},
        {"not a number", true, NAN, NAN, NAN, false, true, 0u, 60.0f},
        {"no time data: untouched", false, 31.0, 0.0, 200.0, false, true, 0u, 60.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        host->setTransport(c.samplePos, c.ppq, c.tempo, c.ppqValid, c.tempoValid);
        host->timeAvailable = c.timeGiven;
        plug.syncHostClock();
        EXPECT_EQ(GlobalClock::instance().getSamplePos(), c.clock);
        EXPECT_FLOAT_EQ(plug.getEffect()->getHostTempo(), c.tempoAfter);
        EXPECT_EQ(host->lastTimeMask, vst::kVstTempoValid | vst::kVstPpqPosValid);
    }

    // Every process call starts from the host's position.
    host->timeAvailable = true;
    host->startUp();
    host->setTransport(88200.0, 0.0, 120.0, false, true);
    std::vector<std::vector<float>> in(2, std::vector<float>(64)), out = in;
    host->process(in, out, 64);
    // The engine then ran whole blocks on from there.
    EXPECT_EQ((GlobalClock::instance().getSamplePos() - 88200u) % 32u, 0u);
    EXPECT_LE(GlobalClock::instance().getSamplePos() - 88200u, 64u);
}

TEST_F(EffectObject, ConstructionSuspendAndResumeSetTheClockTo0)
{
    auto fx = buildShowcase(10);
    publish(*fx, "Showcase.pub");
    GlobalClock::instance().advance(1000);
    auto host = open("Showcase");
    EXPECT_EQ(GlobalClock::instance().getSamplePos(), 0u);
    for (bool on : {true, false})
    {
        GlobalClock::instance().advance(1000);
        on ? host->resume() : host->suspend();
        EXPECT_EQ(GlobalClock::instance().getSamplePos(), 0u) << on;
    }
}

// ---------------------------------------------------------------- delay compensation

TEST_F(EffectObject, LatencyIsReportedAndPaddedAsTheSettingsSay)
{
    const std::string thru = box.userEffect("Thru.pub").string();
    fs::copy_file(box.install / "default.pub", thru);
    // default.pub's own section is named "default": the copy is renamed.
    std::string text = readFile(thru);
    text.replace(text.find("N|default"), 9, "N|Thru");
    writeFile(thru, text);
    record("Thru", thru);
    auto delayed = buildShowcase(1136); // 1136 + 32 + 32 = 1200
    publish(*delayed, "Slow.pub");
    auto quick = buildShowcase(100); // 164
    publish(*quick, "Quick.pub");

    struct Case
    {
        const char* effect;
        int active, fixed, minMs;
        bool settingsStored;
        float hostRate;
        int reported, ringDelay;
        int heard = -1; // where an impulse comes out, when not where reported
    };
    const Case cases[] = {
        {"Thru", 1, 1, 22, true, 44100.0f, 970, 938},
        {"Quick", 1, 1, 22, true, 44100.0f, 970, 806},
        {"Quick", 1, 1, 22, true, 96000.0f, 2112, 1948},
        {"Slow", 1, 1, 22, true, 44100.0f, 970, 0, 1200}, // longer than the fixed latency: its own
        {"Quick", 0, 1, 22, true, 96000.0f, 970, 806},    // fixed at construction, not followed
        {"Quick", 1, 0, 22, true, 44100.0f, 164, 0},
        {"Slow", 1, 0, 22, true, 96000.0f, 1200, 0},
        {"Quick", 0, 0, 22, true, 44100.0f, 0, 0},
        {"Quick", 0, 0, 22, false, 44100.0f, 164, 0}, // no settings stored: reported
        {"Quick", 1, 1, -5, true, 44100.0f, 0, 0},
        {"Quick", 1, 1, 1000000000, true, 44100.0f, kMaxStaticLatency, kMaxStaticLatency - 164},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.effect) + " active " + std::to_string(c.active) + " static " +
                     std::to_string(c.fixed) + " at " + std::to_string(c.hostRate));
        setInitialPreferences();
        fs::remove(SettingsKey::filePath());
        Sandbox::settings().writeText("InstallDir", box.install.string());
        if (c.settingsStored)
            Sandbox::setDelayCompensation(c.active, c.fixed, c.minMs);
        auto host = open(c.effect);
        MyPlug& plug = plugOf(*host);
        ASSERT_NE(plug.getEffect(), nullptr);
        host->sampleRate = c.hostRate;
        host->startUp();
        EXPECT_EQ(host->initialDelay(), c.reported);
        EXPECT_EQ(plug.getRingDelay(), c.ringDelay);
        if (c.reported > 0 && c.reported < 5000)
        {
            // An impulse comes out exactly as late as reported, whatever the host's blocks.
            std::vector<std::vector<float>> in(2, impulse(6000));
            const auto out = host->run(in, {1, 127, 32, 512, 33});
            const int heard = c.heard >= 0 ? c.heard : c.reported;
            EXPECT_EQ(firstLoud(out[0]), heard);
            EXPECT_EQ(firstLoud(out[1]), heard);
        }
        else
        {
            // Sizes the rings cannot be tripped by.
            std::vector<std::vector<float>> in(2, std::vector<float>(20000, 0.1f));
            host->run(in, {8192, 4097, 1});
        }
    }
}

// The fixed latency holds each side back in full, from a few hundred samples
// to more than the padding ring starts with, at the rate the plug-in was
// resumed at or one the host sets while it runs, upward or downward. The two
// sides carry unlike impulses: one of opposite sign, a little later, on the
// right.
TEST_F(EffectObject, FixedLatencyPadsEachSideInFullAtEveryRate)
{
    auto quick = buildShowcase(100); // 164
    publish(*quick, "Quick.pub");
    struct Case
    {
        int minMs;
        float startRate;
        float runningRate; // 0: none set while running
        int reported;
    };
    const Case cases[] = {
        {22, 44100.0f, 0.0f, 970},        {1000, 44100.0f, 0.0f, 44100}, // beyond the ring's first size
        {22, 44100.0f, 96000.0f, 2112},                                  // upward while running
        {500, 44100.0f, 96000.0f, 48000},                                // upward, past the ring's first size
        {500, 96000.0f, 44100.0f, 22050},                                // downward
    };
    constexpr int kRightLag = 7;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.minMs << " ms, " << c.startRate << " then " << c.runningRate);
        setInitialPreferences();
        fs::remove(SettingsKey::filePath());
        Sandbox::settings().writeText("InstallDir", box.install.string());
        Sandbox::setDelayCompensation(1, 1, c.minMs);
        auto host = open("Quick");
        host->sampleRate = c.startRate;
        host->startUp();
        std::vector<std::vector<float>> in(2,
                                           std::vector<float>(static_cast<size_t>(c.reported) + 3000, 0.0f));
        if (c.runningRate > 0.0f)
        {
            host->run(in, {512});
            host->setSampleRate(c.runningRate);
        }
        EXPECT_EQ(host->initialDelay(), c.reported);
        in[0][0] = 1.0f;
        in[1][kRightLag] = -0.5f;
        const auto out = host->run(in, {4096, 33, 1000});
        EXPECT_EQ(firstLoud(out[0]), c.reported);
        EXPECT_EQ(firstLoud(out[1]), c.reported + kRightLag);
        EXPECT_GT(out[0].at(static_cast<size_t>(c.reported)), 0.0f);
        EXPECT_LT(out[1].at(static_cast<size_t>(c.reported + kRightLag)), 0.0f);
    }
}

TEST_F(EffectObject, DynamicLatencyIsReportedAgainWhenTheHostChangesThings)
{
    auto fx = buildShowcase(100);
    publish(*fx, "Quick.pub");
    Sandbox::setDelayCompensation(1, 0, 22);
    auto host = open("Quick");
    // Construction told the host once.
    EXPECT_EQ(host->ioChangedCount, 1);
    EXPECT_EQ(host->initialDelay(), 164);
    host->setBlockSize(256);
    EXPECT_EQ(host->ioChangedCount, 2);
    host->setSampleRate(48000.0f);
    host->resume();
    host->suspend();
    EXPECT_EQ(host->initialDelay(), 164);
    // A chunk that lengthens the delay moves the report (set while
    // suspended, so that the value does not glide).
    host->setParameter(1, 1000.0f / 20000.0f);
    auto chunk = ChunkText::parse(host->getChunk());
    const int before = host->ioChangedCount;
    host->setChunk(chunk.bytes());
    EXPECT_EQ(host->initialDelay(), 1064);
    EXPECT_EQ(host->ioChangedCount, before + 1);
}

// ---------------------------------------------------------------- MIDI, presets, programs

TEST_F(EffectObject, MidiControllersReachTheEffectAndOtherEventsAreSkipped)
{
    auto fx = buildLevels({7, -1});
    publish(*fx, "Levels.pub");
    auto host = open("Levels");
    MyPlug& plug = plugOf(*host);
    ADspParam* first = plug.getEffect()->getParams()[0];
    ADspParam* second = plug.getEffect()->getParams()[1];
    host->startUp();

    vst::VstMidiEvent cc{};
    cc.type = vst::kVstMidiType;
    cc.byteSize = sizeof cc;
    cc.deltaFrames = 17; // not used: the message acts at once
    cc.midiData[0] = 0xB0;
    cc.midiData[1] = 7;
    cc.midiData[2] = 127;
    // Events of other types whose bytes, where a MIDI event holds its
    // message, read "controller 7 to 0": a SysEx event's reserved field, a
    // deprecated type's data. They come after the controller and change nothing.
    for (int32_t type : {int32_t{vst::kVstSysExType}, 2, 3, 4, 5})
    {
        SCOPED_TRACE(type);
        alignas(vst::VstMidiSysexEvent) unsigned char other[sizeof(vst::VstMidiSysexEvent)] = {};
        auto* sysex = reinterpret_cast<vst::VstMidiSysexEvent*>(other);
        sysex->type = type;
        sysex->byteSize = type == vst::kVstSysExType ? int32_t{sizeof *sysex} : int32_t{sizeof cc};
        const unsigned char lookalike[] = {0xB0, 7, 0};
        static_assert(offsetof(vst::VstMidiSysexEvent, resvd1) == offsetof(vst::VstMidiEvent, midiData));
        std::memcpy(other + offsetof(vst::VstMidiEvent, midiData), lookalike, sizeof lookalike);
        vst::VstEvents list{};
        list.numEvents = 2;
        list.events[0] = reinterpret_cast<vst::VstEvent*>(&cc);
        list.events[1] = reinterpret_cast<vst::VstEvent*>(other);
        EXPECT_EQ(host->sendEvents(&list), 1);
        EXPECT_FLOAT_EQ(first->getTargetValue(), first->getMax());
        EXPECT_FLOAT_EQ(second->getTargetValue(), -2.0f);
    }

    // While a preset is being applied elsewhere the message waits for the
    // next call instead of holding up the audio thread.
    {
        EditLock::Guard editing(plug.getEffect()->getEditLock());
        EXPECT_EQ(host->sendMidi({{0xB0, 7, 0, 0}}), 1);
        EXPECT_FLOAT_EQ(first->getTargetValue(), first->getMax());
    }
    std::vector<std::vector<float>> in(2, std::vector<float>(32)), out = in;
    host->process(in, out, 32);
    EXPECT_FLOAT_EQ(first->getTargetValue(), first->getMin());
}

// A host allocates the event list for as many events as the block holds;
// the plug-in reads every one of them, not only the two slots the list
// declares.
TEST_F(EffectObject, EveryEventOfALongListIsDelivered)
{
    constexpr int kEvents = 64;
    std::vector<int> controllers(kEvents);
    for (int k = 0; k < kEvents; ++k)
        controllers[static_cast<size_t>(k)] = k;
    auto fx = buildLevels(controllers);
    publish(*fx, "Levels.pub");
    auto host = open("Levels");
    MyPlug& plug = plugOf(*host);
    host->startUp();

    std::vector<VstTestMidi> block;
    for (int k = 0; k < kEvents; ++k)
        block.push_back({0xB0, static_cast<uint8_t>(k), 127, k});
    EXPECT_EQ(host->sendMidi(block), 1);
    const std::vector<ADspParam*>& params = plug.getEffect()->getParams();
    ASSERT_EQ(params.size(), static_cast<size_t>(kEvents));
    for (ADspParam* p : params)
        EXPECT_FLOAT_EQ(p->getTargetValue(), p->getMax()) << p->getName();
}

TEST_F(EffectObject, APresetAppliedOrAPanelMoveReachesTheHostAsAutomation)
{
    auto fx = buildLevels({-1, -1, -1});
    for (ADspParam* p : fx->getParams())
        p->setSmoothing(true); // a running effect glides to what the preset sets
    publish(*fx, "Levels.pub");
    auto host = open("Levels");
    host->startUp();
    host->run(std::vector<std::vector<float>>(2, std::vector<float>(32, 0.0f)), {32});
    MyPlug& plug = plugOf(*host);
    CompoundModule* effect = plug.getEffect();

    CmPreset preset("Loud");
    preset.addParam("Level 3", 30.0f, -1);
    preset.addParam("Level 1", -30.0f, -1);
    effect->applyPreset(preset);
    ASSERT_NE(effect->getParams()[2]->getValue(0), 30.0f) << "gliding";
    // Every host parameter, in index order, with the value it glides to.
    const std::vector<std::pair<int32_t, float>> expected = {{0, 0.0f}, {1, 28.0f / 60.0f}, {2, 1.0f}};
    ASSERT_EQ(host->automation.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(host->automation[i].first, expected[i].first);
        EXPECT_NEAR(host->automation[i].second, expected[i].second, 1e-6f);
        EXPECT_NEAR(host->getParameter(expected[i].first), expected[i].second, 1e-6f);
    }

    host->automation.clear();
    ADspParam* second = effect->getParams()[1];
    second->setValue(0.0f);
    plug.automateFromDspParam(second);
    plug.automateFromDspParam(second);
    plug.automateFromDspParam(nullptr);
    ASSERT_EQ(host->automation.size(), 2u);
    EXPECT_EQ(host->automation[1].first, 1);
    EXPECT_FLOAT_EQ(host->automation[1].second, 0.5f);
    // Another knob right after: its own host parameter, not the one before.
    ADspParam* first = effect->getParams()[0];
    first->setValue(15.0f);
    plug.automateFromDspParam(first);
    ASSERT_EQ(host->automation.size(), 3u);
    EXPECT_EQ(host->automation[2].first, 0);
    EXPECT_FLOAT_EQ(host->automation[2].second, 0.75f);
    EXPECT_FLOAT_EQ(host->getParameter(1), 0.5f);
}

TEST_F(EffectObject, APanelMoveIsNotAppliedBackToTheEffect)
{
    struct Counter : Observer
    {
        int sets = 0;
        void update(Observable*, int event) override { sets += event == EventValueChanged; }
    } counter;
    auto fx = buildLevels({-1});
    publish(*fx, "Levels.pub");
    auto host = open("Levels");
    MyPlug& plug = plugOf(*host);
    ADspParam* level = plug.getEffect()->getParams()[0];
    level->attach(&counter);
    // Values whose normalised form does not come back exactly.
    for (const float v : {-7.3f, 0.1f, 13.3f, -29.9f})
    {
        counter.sets = 0;
        level->setValue(v); // the panel's knob
        plug.automateFromDspParam(level);
        EXPECT_EQ(counter.sets, 1) << v;
        EXPECT_EQ(level->getTargetValue(), v);
        ASSERT_FALSE(host->automation.empty());
        EXPECT_EQ(host->automation.back().second, host->getParameter(0)) << v;
    }
    level->detach(&counter);
}

TEST_F(EffectObject, ProgramsKeepTheirValuesAndAChangeClearsTheEffect)
{
    auto fx = buildShowcase(1000);
    publish(*fx, "Showcase.pub");
    auto host = open("Showcase");
    host->startUp();
    host->setProgram(1);
    host->setParameter(0, 1.0f);
    host->setParameter(1, 0.25f);
    host->setProgram(2);
    // Never touched: the values the effect was loaded with.
    EXPECT_FLOAT_EQ(host->getParameter(0), 0.5f);
    EXPECT_FLOAT_EQ(host->getParameter(1), 0.05f);
    EXPECT_EQ(host->paramDisplay(1), "1000");
    host->setProgram(1);
    EXPECT_FLOAT_EQ(host->getParameter(0), 1.0f);
    EXPECT_EQ(host->paramDisplay(0), "0.00");
    EXPECT_EQ(host->paramDisplay(1), "5000");

    // A program change empties the delay line: nothing of the sound before it comes out after.
    std::vector<std::vector<float>> loud(2, std::vector<float>(3000, 1.0f));
    host->run(loud, {512});
    host->setProgram(1);
    std::vector<std::vector<float>> quiet(2, std::vector<float>(6000, 0.0f));
    const auto after = host->run(quiet, {512});
    EXPECT_EQ(firstLoud(after[0]), -1);
    EXPECT_EQ(firstLoud(after[1]), -1);
}

TEST_F(EffectObject, TheEffectTakesTheHostsRateBeforeItsLatencyIsMeasured)
{
    // A lookahead in milliseconds is more samples at a higher rate.
    if (!DspModuleFactory::instance().hasCreator(10))
        GTEST_SKIP() << "no limiter module yet";
    auto fx = newEffect();
    ADspModule* in = fx->addModule(moduletype::kStereoAudioIn);
    ADspModule* limiter = fx->addModule(moduletype::kLimiterModuleStereo);
    ADspModule* out = fx->addModule(moduletype::kStereoAudioOut);
    in->getStereoOutput(0)->connect(limiter->getStereoInput(0));
    limiter->getStereoOutput(0)->connect(out->getStereoInput(0));
    publish(*fx, "Limit.pub");
    const int at44 = fx->getLatency(true);
    fx->setSampleRate(96000);
    const int at96 = fx->getLatency(true);
    ASSERT_NE(at44, at96);

    Sandbox::setDelayCompensation(1, 0, 22);
    auto host = open("Limit");
    host->sampleRate = 96000.0;
    host->startUp();
    EXPECT_EQ(host->initialDelay(), at96);
    std::vector<std::vector<float>> impulses(2, std::vector<float>(8000, 0.0f));
    impulses[0][0] = impulses[1][0] = 0.5f;
    const auto heard = host->run(impulses, {256, 17});
    EXPECT_EQ(firstLoud(heard[0]), at96);
}

TEST_F(EffectObject, ARateSetWhileRunningActsAsASuspendAndResumeWould)
{
    // A lookahead in milliseconds is more samples at a higher rate.
    if (!DspModuleFactory::instance().hasCreator(10))
        GTEST_SKIP() << "no limiter module yet";
    auto fx = newEffect();
    ADspModule* in = fx->addModule(moduletype::kStereoAudioIn);
    ADspModule* limiter = fx->addModule(moduletype::kLimiterModuleStereo);
    ADspModule* out = fx->addModule(moduletype::kStereoAudioOut);
    in->getStereoOutput(0)->connect(limiter->getStereoInput(0));
    limiter->getStereoOutput(0)->connect(out->getStereoInput(0));
    publish(*fx, "Limit.pub");
    std::vector<std::vector<float>> impulses(2, std::vector<float>(8000, 0.0f));
    impulses[0][0] = impulses[1][0] = 0.5f;

    for (const int fixedMs : {0, 30}) // dynamic, then static delay compensation
    {
        SCOPED_TRACE(fixedMs);
        Sandbox::setDelayCompensation(1, fixedMs > 0 ? 1 : 0, fixedMs);
        auto fresh = open("Limit");
        fresh->sampleRate = 96000.0;
        fresh->startUp();
        const auto expected = fresh->run(impulses, {256, 17});

        // As Audacity does: resumed at 44100, then told 96000 while running.
        auto host = open("Limit");
        host->startUp();
        host->run(impulses, {256});
        host->setSampleRate(96000.0f);
        EXPECT_EQ(plugOf(*host).getEffect()->getSampleRateHz(), 96000u);
        EXPECT_EQ(host->initialDelay(), fresh->initialDelay());
        EXPECT_EQ(host->run(impulses, {256, 17}), expected);
    }
}

TEST_F(EffectObject, AChunkHoldsWhatTheHostSetEvenMidGlideAndGrowsPast5000Bytes)
{
    auto fx = buildLevels({-1, -1, -1, -1, -1});
    const std::vector<ADspParam*> levels = fx->getParams();
    for (size_t k = 0; k < levels.size(); ++k)
    {
        levels[k]->setName(std::string(1500, static_cast<char>('a' + k)));
        levels[k]->setSmoothing(true); // so that a new value glides
    }
    publish(*fx, "Long Names.pub");
    auto host = open("Long Names");
    host->startUp();
    // Running: the new value is where the parameter glides to, not where the
    // glide has got after a block.
    host->setParameter(2, 1.0f);
    host->run(std::vector<std::vector<float>>(2, std::vector<float>(32, 0.0f)), {32});
    ADspParam* gliding = plugOf(*host).getEffect()->getParams()[2];
    ASSERT_TRUE(gliding->isSmoothing());
    ASSERT_LT(gliding->getValue(0), 30.0f) << "still on its way";
    const std::vector<uint8_t> chunk = host->getChunk();
    EXPECT_GT(chunk.size(), 7500u);
    EXPECT_EQ(chunk.back(), 0);
    const ChunkText text = ChunkText::parse(chunk);
    ASSERT_EQ(text.entries.size(), 5u);
    EXPECT_EQ(text.entries[2].name, std::string(1500, 'c'));
    EXPECT_EQ(text.entries[2].value, "30");
    host->suspend();
    host->setParameter(2, 0.0f);
    host->setChunk(chunk);
    EXPECT_FLOAT_EQ(host->getParameter(2), 1.0f);
    EXPECT_EQ(host->getChunk(), chunk);
}

TEST_F(EffectObject, AnEffectWithoutAudioTerminalsLetsTheSoundPass)
{
    auto fx = newEffect();
    fx->addModule(moduletype::kVolumeSt);
    publish(*fx, "Nothing In Nothing Out.pub");
    auto host = open("Nothing In Nothing Out");
    ASSERT_NE(plugOf(*host).getEffect(), nullptr);
    host->startUp();
    std::vector<std::vector<float>> in(2, std::vector<float>(777));
    for (size_t i = 0; i < 777; ++i)
        in[0][i] = static_cast<float>(i), in[1][i] = -static_cast<float>(i);
    EXPECT_EQ(host->run(in, {100, 3}), in);
}

TEST_F(EffectObject, TheAudioThreadAllocatesNothing)
{
    auto fx = buildLevels({7, -1});
    publish(*fx, "Levels.pub");
    for (int fixed : {0, 1})
    {
        SCOPED_TRACE(fixed ? "static" : "dynamic");
        setInitialPreferences();
        Sandbox::setDelayCompensation(1, fixed, 22);
        auto host = open("Levels");
        MyPlug& plug = plugOf(*host);
        host->setTransport(1000.0, 1.0, 120.0);
        host->startUp();
        host->calls.reserve(100000); // the test host's own record of calls
        std::vector<float> inL(9000, 0.25f), inR(9000, -0.25f), outL(9000), outR(9000);
        float* ins[] = {inL.data(), inR.data()};
        float* outs[] = {outL.data(), outR.data()};
        vst::VstMidiEvent cc{};
        cc.type = vst::kVstMidiType;
        cc.byteSize = sizeof cc;
        cc.midiData[0] = 0xB0;
        cc.midiData[1] = 7;
        vst::VstEvents list{};
        list.numEvents = 1;
        list.events[0] = reinterpret_cast<vst::VstEvent*>(&cc);
        const size_t before = allocationsOnThisThread();
        for (int32_t frames : {1, 32, 33, 512, 4096, 4097, 9000, 7})
        {
            cc.midiData[2] = static_cast<uint8_t>(frames & 0x7F);
            plug.processEvents(&list);
            plug.processReplacing(ins, outs, frames);
        }
        EXPECT_EQ(allocationsOnThisThread(), before);
    }
}
