// Machine settings: first run, partial and damaged settings, the stored
// devices and their notice, writing and reading back.
#include "FakeDevices.h"
#include "ServicesTestSupport.h"
#include "support/RecordingMessages.h"

#include "services/Preferences.h"

#include <algorithm>
#include <map>

using sdxtest::readFile;
using sdxtest::ServicesTest;
using sdxtest::writeFile;

namespace
{

// Pairs an integer global with the two values the tests expect of it, so that expectGroup can pick
// one of them by whether the setting's group was read.
struct IntSetting
{
    const char* name;
    int* global;
    int initial;         // before any read, and when its group is not read
    int defaultWhenRead; // when its group is read and the value is absent or unreadable
};

// The test expects these values to switch to defaultWhenRead whenever the file holds a device
// name, for example OutputDeviceName. InputDeviceChRight is the only entry whose two values differ
// (1 before a read, 0 after one), so it alone shows whether the group was read. The array's eight
// entries must match the expectGroup overload that takes an array of 8.
const IntSetting kDeviceGroup[] = {
    {"OutputDeviceChLeft", &gOutputDeviceChLeft, 0, 0},
    {"OutputDeviceChRight", &gOutputDeviceChRight, 1, 1},
    {"InputDeviceChLeft", &gInputDeviceChLeft, 0, 0},
    {"InputDeviceChRight", &gInputDeviceChRight, 1, 0},
    {"OutputBufferMs", &gOutputBufferMs, 100, 100},
    {"TipsActive", &gTipsActive, 1, 1},
    {"SnapToGrid", &gSnapToGrid, 0, 0},
    {"BugOff", &gBugOff, 0, 0},
};

// These values are read only when the file holds SampleRate. autoSaveTime (0 to 1), vstPdcActive,
// dxPdcActive and toolbarSmall (1 to 0 each) differ between their two values, so they show whether
// the group was read. The array has eleven entries, matching the second expectGroup overload.
const IntSetting kSampleRateGroup[] = {
    {"SampleRate", &gSampleRate, 44100, 44100},   {"autoSaveTime", &gAutoSaveTime, 0, 1},
    {"doFileBackups", &gDoFileBackups, 1, 1},     {"algoCurvyPref", &gAlgoCurvyPref, 1, 1},
    {"algoSpacingPref", &gAlgoSpacingPref, 5, 5}, {"vstPdcMin", &gVstPdcMin, 22, 22},
    {"vstPdcActive", &gVstPdcActive, 1, 0},       {"vstPdcStatic", &gVstPdcStatic, 0, 0},
    {"dxPdcActive", &gDxPdcActive, 1, 0},         {"toolbarSmall", &gToolbarSmall, 1, 0},
    {"toolbarText", &gToolbarText, 0, 0},
};

// writePreferences stores these, since the round-trip test finds every snapshot name but
// InstallDir in the file. Yet readPreferences leaves them at their initial values whatever the
// file holds.
const IntSetting kNeverRead[] = {
    {"MaxPluginWidth", &gMaxPluginWidth, 597, 597},
    {"MaxPluginHeight", &gMaxPluginHeight, 396, 396},
};

// Text settings carry no expected defaults; they are only compared as part of a snapshot.
struct TextSetting
{
    const char* name;
    std::string* global;
};
// Each of these names must appear in the written file, as the round-trip test checks through the
// snapshot.
const TextSetting kTexts[] = {
    {"VstDir", &gVstDir},
    {"OutputDeviceName", &gOutputDeviceName},
    {"MidiInputDeviceName", &gMidiInputDeviceName},
    {"InputDeviceName", &gInputDeviceName},
    {"LastWaveDir", &gLastWaveDir},
};

// Every setting by name, to compare whole states.
std::map<std::string, std::string> snapshot()
{
    // A map is ordered by name, so two snapshots compare equal however the tables are ordered.
    std::map<std::string, std::string> all;
    for (const auto& s : kDeviceGroup)
        all[s.name] = std::to_string(*s.global);
    for (const auto& s : kSampleRateGroup)
        all[s.name] = std::to_string(*s.global);
    for (const auto& s : kNeverRead)
        all[s.name] = std::to_string(*s.global);
    for (const auto& s : kTexts)
        all[s.name] = *s.global;
    // InstallDir is in no table because it is never written. The round-trip test expects it to be
    // absent from the file, and so sets it by hand before comparing.
    all["InstallDir"] = gInstallDir;
    return all;
}

// A reference to an array binds only to its exact length. So each group size needs its own
// overload, and resizing a table without one fails to compile.
void expectGroup(const IntSetting (&group)[8], bool read)
{
    for (const auto& s : group)
        EXPECT_EQ(*s.global, read ? s.defaultWhenRead : s.initial) << s.name;
}
void expectGroup(const IntSetting (&group)[11], bool read)
{
    for (const auto& s : group)
        EXPECT_EQ(*s.global, read ? s.defaultWhenRead : s.initial) << s.name;
}

// Each test gets fresh fakes and a fresh message recorder. The tests read the calls and requests
// recorded on these members to see what readPreferences and writePreferences did.
class PreferencesTest : public ServicesTest
{
  protected:
    FakeAudio audio;
    FakeMidi midi;
    RecordingMessages messages;
};

// Which groups a read takes, and the value each setting then has, for files
// holding only some of the values.
TEST_F(PreferencesTest, AbsentValuesTakeTheirDefaultsGroupByGroup)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> lines;
        bool deviceGroupRead;
        bool sampleRateGroupRead;
    };
    // The four cases cover each combination of the two triggers: a device name causes the device
    // group to be read, and SampleRate causes the sample-rate group to be read.
    const Case cases[] = {
        {"no settings file (first run)", {}, false, false},
        {"device name only (no SampleRate: first run)",
         {"text OutputDeviceName=[ALSA] Speakers"},
         true,
         false},
        {"SampleRate only", {"number SampleRate=44100"}, false, true},
        {"device name and SampleRate",
         {"text OutputDeviceName=[ALSA] Speakers", "number SampleRate=44100"},
         true,
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Only the first read after a reset has any effect, as OnlyTheFirstReadHasAnEffect shows.
        // Without this reset, every case after the first would see the first case's values.
        setInitialPreferences();
        // This removes the previous case's file, so that the first case really has no settings
        // file at all.
        std::filesystem::remove_all(configHome);
        // An empty case writes nothing rather than an empty file, which keeps "no file" distinct
        // from "a file with no lines".
        if (!c.lines.empty())
        {
            std::string text;
            for (const auto& l : c.lines)
                text += l + "\n";
            writeFile(SettingsKey::filePath(), text);
        }
        // The earlier cases' calls and notices are cleared, so the checks below see only this
        // read.
        audio.calls.clear();
        messages.clear();

        readPreferences();

        EXPECT_TRUE(gPreferencesRead);
        EXPECT_EQ(gInstallDir, builtInInstallDir());
        // A read counts as a first run, which asks for hardware to be chosen, exactly when
        // SampleRate was not read.
        EXPECT_EQ(gChooseHardware, !c.sampleRateGroupRead);
        expectGroup(kDeviceGroup, c.deviceGroupRead);
        expectGroup(kSampleRateGroup, c.sampleRateGroupRead);
        for (const auto& s : kNeverRead)
            EXPECT_EQ(*s.global, s.initial) << s.name;
        // Devices are applied only when the sample-rate group was read.
        bool applied =
            std::find(audio.calls.begin(), audio.calls.end(), "setBufferMs 100") != audio.calls.end();
        EXPECT_EQ(applied, c.sampleRateGroupRead);
        // The library is initialised first on every path, including a first run without a file.
        EXPECT_EQ(audio.calls.front(), "initLibrary");
    }
}

TEST_F(PreferencesTest, FirstRunSelectsNoDeviceAndShowsNothing)
{
    // The fixture wrote no file, so this is a first run. autoSaveTime 0 and vstPdcActive 1 are the
    // initial values, not the read defaults of 1 and 0.
    readPreferences();
    EXPECT_TRUE(gChooseHardware);
    EXPECT_EQ(audio.calls, std::vector<std::string>{"initLibrary"});
    EXPECT_EQ(midi.calls, std::vector<std::string>{"init"});
    EXPECT_TRUE(messages.requests.empty());
    EXPECT_EQ(gAutoSaveTime, 0);
    EXPECT_EQ(gVstPdcActive, 1);
}

TEST_F(PreferencesTest, DamagedValuesReadAsTheirDefaults)
{
    // Each damaged line falls back to its group default: an overflowing SampleRate, a text value
    // where a number belongs, exponent and hex forms, and a padded number. The garbage line is
    // skipped, and the well-formed toolbarText=1 next to the damaged lines is still read.
    writeSettings({"text OutputDeviceName=[ALSA] Speakers", "number SampleRate=99999999999",
                   "text autoSaveTime=five", "number InputDeviceChRight=1e3", "garbage line",
                   "number BugOff=0x10", "number toolbarText=1", "number algoSpacingPref=   12  "});
    readPreferences();
    EXPECT_FALSE(gChooseHardware); // a SampleRate that is present, even unreadable, is no first run
    EXPECT_EQ(gSampleRate, 44100);
    // A value of the wrong type counts as absent in a read group, so it becomes 1 here, not the
    // initial 0.
    EXPECT_EQ(gAutoSaveTime, 1);
    // The stored 1e3 is not a plain decimal, so it reads as the read default 0.
    EXPECT_EQ(gInputDeviceChRight, 0);
    EXPECT_EQ(gBugOff, 0);
    EXPECT_EQ(gToolbarText, 1);
    EXPECT_EQ(gAlgoSpacingPref, 5); // numbers are plain decimals
}

// A damaged file can hold a rate no sound card has; buffers sized from it
// would be empty or enormous, so such a rate reads as the default.
TEST_F(PreferencesTest, ImpossibleSampleRatesReadAsTheDefault)
{
    // Stored rates from 1000 up to at least 1000000 are kept, 1000 included. Rates below 1000, and
    // 2000000000, read as 44100.
    const std::pair<int, int> cases[] = {{0, 44100},     {-48000, 44100},    {999, 44100},       {1000, 1000},
                                         {48000, 48000}, {1000000, 1000000}, {2000000000, 44100}};
    for (auto [stored, expected] : cases)
    {
        SCOPED_TRACE(stored);
        setInitialPreferences();
        writeSettings({"number SampleRate=" + std::to_string(stored)});
        readPreferences();
        EXPECT_EQ(gSampleRate, expected);
    }
}

// An earlier version stored any buffer length typed: one outside the range
// the stream is opened with reads, and is applied, as the nearest end.
TEST_F(PreferencesTest, BufferLengthsOutsideTheirRangeReadAsTheNearestEnd)
{
    // The allowed range is 5 to 1000, with both ends included. For example, -20 and 4 read as 5,
    // and 1001 and 2147483647 read as 1000.
    const std::pair<long long, int> cases[] = {{-20, 5},     {0, 5},           {4, 5},
                                               {5, 5},       {120, 120},       {1000, 1000},
                                               {1001, 1000}, {99999999, 1000}, {2147483647, 1000}};
    for (auto [stored, expected] : cases)
    {
        SCOPED_TRACE(stored);
        setInitialPreferences();
        audio.calls.clear();
        // The device name and SampleRate are needed because devices are applied only when the
        // sample-rate group is read, and OutputBufferMs belongs to the device group.
        writeSettings({"text OutputDeviceName=[ALSA] Speakers", "number SampleRate=44100",
                       "number OutputBufferMs=" + std::to_string(stored)});
        readPreferences();
        EXPECT_EQ(gOutputBufferMs, expected);
        const std::string applied = "setBufferMs " + std::to_string(expected);
        // The clamped value, not the stored one, must reach the audio device.
        EXPECT_NE(std::find(audio.calls.begin(), audio.calls.end(), applied), audio.calls.end());
    }
}

TEST_F(PreferencesTest, OutputDeviceWithoutInputChannelRightReadsZero)
{
    // No input device name is stored, yet the device group is still read, so InputDeviceChRight
    // takes its read default of 0 rather than its initial 1.
    writeSettings({"text OutputDeviceName=[ALSA] Speakers", "number SampleRate=48000"});
    readPreferences();
    EXPECT_EQ(gInputDeviceChRight, 0);
}

TEST_F(PreferencesTest, WrittenSettingsReadBackIdentically)
{
    gVstDir = "/home/me/.vst";
    gLastWaveDir = "/home/me/Sounds & Loops";
    gTipsActive = 0;
    gSnapToGrid = 1;
    // This sets bit 31 along with bits 2 and 0, so the value is negative as an int. The round trip
    // checks that the sign survives being written and read back.
    gBugOff = int(0x80000005u);
    gSampleRate = 96000;
    gAutoSaveTime = 7;
    gDoFileBackups = 0;
    gAlgoCurvyPref = 0;
    gAlgoSpacingPref = 9;
    gVstPdcMin = 30;
    gVstPdcActive = 0;
    gVstPdcStatic = 1;
    gDxPdcActive = 0;
    gToolbarSmall = 0;
    gToolbarText = 1;
    // Devices and channels are set through the fakes, not the globals. The snapshot after
    // writePreferences shows that the write takes them from the devices.
    ASSERT_TRUE(audio.selectOutputDevice("[JACK] system"));
    ASSERT_TRUE(audio.selectInputDevice("[ALSA] Microphone"));
    audio.setBufferMs(256);
    audio.setOutputChLeft(2);
    audio.setOutputChRight(3);
    audio.setInputChLeft(4);
    audio.setInputChRight(5);
    ASSERT_TRUE(midi.selectInputDevice("[ALSA] Pads"));

    writePreferences();
    EXPECT_TRUE(messages.requests.empty());
    // The read replaces InstallDir with the built-in folder, and it is never stored, so it is set
    // here to match.
    gInstallDir = builtInInstallDir(); // what the read will find
    auto written = snapshot();
    EXPECT_EQ(written["OutputDeviceName"], "[JACK] system");
    EXPECT_EQ(written["MidiInputDeviceName"], "[ALSA] Pads");
    EXPECT_EQ(written["OutputBufferMs"], "256");

    std::string file = readFile(SettingsKey::filePath());
    for (const auto& [name, value] : written)
    {
        // Names follow a space after the type word in the file. The leading space keeps "
        // InputDeviceName=" from matching inside "MidiInputDeviceName=".
        bool stored = file.find(" " + name + "=") != std::string::npos;
        EXPECT_EQ(stored, name != "InstallDir") << name;
    }

    // This resets the globals so that the following read takes effect and must rebuild every value
    // from the file alone.
    setInitialPreferences();
    FakeAudio freshAudio;
    FakeMidi freshMidi;
    // The new fakes replace the fixture's fakes, and freshMidi is expected to receive the MIDI
    // selection.
    readPreferences();
    EXPECT_EQ(snapshot(), written);
    EXPECT_TRUE(messages.requests.empty()); // every stored device was found
    EXPECT_EQ(freshMidi.chosen, "[ALSA] Pads");
}

TEST_F(PreferencesTest, StoredDevicesAreAppliedInOrder)
{
    // OutputBufferMs comes after the input lines in this file, but is applied right after the
    // output device. So the order checked below comes from the read, not from the file.
    writeSettings({"text OutputDeviceName=[JACK] system", "number OutputDeviceChLeft=2",
                   "number OutputDeviceChRight=3", "text InputDeviceName=[JACK] system",
                   "number InputDeviceChLeft=4", "number InputDeviceChRight=5", "number OutputBufferMs=64",
                   "text MidiInputDeviceName=[ALSA] Pads", "number SampleRate=48000"});
    readPreferences();
    const std::vector<std::string> expected = {
        "initLibrary",        "selectOutputDevice [JACK] system", "setBufferMs 64",   "setOutputChLeft 2",
        "setOutputChRight 3", "selectInputDevice [JACK] system",  "setInputChLeft 4", "setInputChRight 5"};
    EXPECT_EQ(audio.calls, expected);
    // MIDI is initialised and selected on its own device, apart from the audio calls.
    EXPECT_EQ(midi.calls, (std::vector<std::string>{"init", "selectInputDevice [ALSA] Pads"}));
    EXPECT_TRUE(messages.requests.empty());
}

// This builds the exact notice text the read is expected to send: the missing devices come first,
// then the devices used in their place, each line centred.
std::string noticePage(const std::vector<std::string>& missingLines,
                       const std::vector<std::string>& usedLines)
{
    std::string page = "<html><head><title>Sonadrix Info</title></head><body bgcolor=#ABD3E6 text=black>"
                       "<center>We cannot find your preferred soundcard hardware:</center><br>";
    for (const auto& l : missingLines)
        page += "<center><font color=#0000CC>" + l + "</font></center><br>";
    page += "<br><center>We are instead using these devices</center><br>";
    for (const auto& l : usedLines)
        page += "<center><font color=#0000CC>" + l + "</font></center><br>";
    page += "<br><center>If you want to choose this hardware permanently, please use the Preferences menu "
            "option.</center><br></body></html>";
    return page;
}

TEST_F(PreferencesTest, MissingDevicesAreNamedInTheNotice)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> lines;
        std::string page; // empty: no notice
    };
    // A SampleRate of 1 is below the 1000 minimum and reads as the default, but it still counts as
    // present, so the devices are applied and checked.
    const Case cases[] = {
        {"both found",
         {"text OutputDeviceName=[ALSA] Speakers", "text InputDeviceName=[ALSA] Microphone",
          "number SampleRate=1"},
         ""},
        {"output missing",
         {"text OutputDeviceName=[ASIO] Gone", "text InputDeviceName=[ALSA] Microphone",
          "number SampleRate=1"},
         noticePage({"Output: [ASIO] Gone"}, {"Output: [ALSA] Speakers"})},
        {"input missing",
         {"text OutputDeviceName=[ALSA] Speakers", "text InputDeviceName=[MME] Old", "number SampleRate=1"},
         noticePage({"Input: [MME] Old"}, {"Input: [ALSA] Microphone"})},
        // A blank name chose no device (none was there to choose): nothing
        // preferred is missing, and the notice would name nothing.
        {"no device names but a SampleRate", {"number SampleRate=44100"}, ""},
        {"a blank input name, stored where no capture device was",
         {"text OutputDeviceName=[ALSA] Speakers", "text InputDeviceName=", "number SampleRate=1"},
         ""},
        {"a blank input name beside a missing output",
         {"text OutputDeviceName=[ASIO] Gone", "text InputDeviceName=", "number SampleRate=1"},
         noticePage({"Output: [ASIO] Gone"}, {"Output: [ALSA] Speakers"})},
        {"device names are shown as written, never as markup",
         {"text OutputDeviceName=[X] <b>Gone</b> & co", "text InputDeviceName=[ALSA] Microphone",
          "number SampleRate=1"},
         noticePage({"Output: [X] &lt;b&gt;Gone&lt;/b&gt; &amp; co"}, {"Output: [ALSA] Speakers"})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        setInitialPreferences();
        std::string text;
        for (const auto& l : c.lines)
            text += l + "\n";
        writeFile(SettingsKey::filePath(), text);
        // Notices from the previous case are cleared, so that only this read's notice is counted.
        messages.clear();
        readPreferences();
        if (c.page.empty())
        {
            EXPECT_TRUE(messages.requests.empty());
            continue;
        }
        // One notice covers every missing device.
        ASSERT_EQ(messages.requests.size(), 1u);
        EXPECT_EQ(messages.requests[0].kind, MessageKind::HtmlPage);
        EXPECT_EQ(messages.requests[0].title, "Sonadrix Info");
        EXPECT_EQ(messages.requests[0].text, c.page);
    }
}

// A user who starts the workbench with an interface unplugged keeps the
// choice: the default devices are used meanwhile, but the stored names stay.
TEST_F(PreferencesTest, MissingDevicesKeepTheirStoredNames)
{
    // None of these names is among the fakes' devices, so the read falls back to a default device
    // for each.
    writeSettings({"text OutputDeviceName=[USB] Interface", "text InputDeviceName=[USB] Interface",
                   "text MidiInputDeviceName=[USB] Keys", "number SampleRate=48000"});
    readPreferences();
    ASSERT_EQ(messages.requests.size(), 1u); // the notice
    EXPECT_EQ(midi.chosen, "[ALSA] Keys");   // the default MIDI input is in use

    // A write made after the fallback stores the names the user chose, not the default devices
    // that are in use.
    writePreferences();
    SettingsKey key = SettingsKey::open();
    std::string out, in, midiName;
    key.readText("OutputDeviceName", out);
    key.readText("InputDeviceName", in);
    key.readText("MidiInputDeviceName", midiName);
    EXPECT_EQ(out, "[USB] Interface");
    EXPECT_EQ(in, "[USB] Interface");
    EXPECT_EQ(midiName, "[USB] Keys");

    // Choosing another input in the preferences replaces the stored one.
    midi.selectInputDevice("[ALSA] Pads");
    // Explicit selections through the devices replace the stored names on the next write.
    audio.selectOutputDevice("[JACK] system");
    writePreferences();
    key = SettingsKey::open();
    key.readText("OutputDeviceName", out);
    key.readText("MidiInputDeviceName", midiName);
    EXPECT_EQ(out, "[JACK] system");
    EXPECT_EQ(midiName, "[ALSA] Pads");
}

TEST_F(PreferencesTest, MidiChoiceSurvivesAStartWithoutAnyMidiDevice)
{
    // With no MIDI device at all, the read makes no selection, and the stored name must still
    // survive the write.
    midi.devices.clear();
    writeSettings({"text OutputDeviceName=[ALSA] Speakers", "text InputDeviceName=[ALSA] Microphone",
                   "text MidiInputDeviceName=[USB] Keys", "number SampleRate=48000"});
    readPreferences();
    EXPECT_EQ(midi.calls, std::vector<std::string>{"init"}); // nothing to select from
    writePreferences();
    std::string midiName;
    SettingsKey::open().readText("MidiInputDeviceName", midiName);
    EXPECT_EQ(midiName, "[USB] Keys");
}

TEST_F(PreferencesTest, OnlyTheFirstReadHasAnEffect)
{
    writeSettings({"number SampleRate=48000"});
    readPreferences();
    auto first = snapshot();
    auto calls = audio.calls;
    // The second file differs, and neither it nor its VstDir may change anything, since only the
    // first read after a reset counts.
    writeSettings({"number SampleRate=96000", "text VstDir=/elsewhere"});
    readPreferences();
    EXPECT_EQ(snapshot(), first);
    EXPECT_EQ(audio.calls, calls);
}

TEST_F(PreferencesTest, HintBitsWrapAtThirtyTwoAndAreStoredAtOnce)
{
    // 2 is bit 1 alone. Indices are taken modulo 32, so both 33 and 1 test bit 1.
    gBugOff = 2;
    EXPECT_TRUE(isHintSuppressed(33));
    EXPECT_TRUE(isHintSuppressed(1));
    EXPECT_FALSE(isHintSuppressed(0));

    // Setting bit 31 gives 0x80000002. The new value is written to the settings at once, without a
    // call to writePreferences.
    setHintSuppressed(31, true);
    EXPECT_EQ(unsigned(gBugOff), 0x80000002u);
    int stored = 0;
    EXPECT_TRUE(SettingsKey::open().readNumber("BugOff", stored));
    EXPECT_EQ(unsigned(stored), 0x80000002u);

    // 33 wraps to bit 1, so bit 1 is cleared and only bit 31 is left.
    setHintSuppressed(33, false);
    EXPECT_EQ(unsigned(gBugOff), 0x80000000u);
    EXPECT_TRUE(isHintSuppressed(-1)); // -1 is bit 31, as an unsigned count
}

TEST_F(PreferencesTest, UnwritableSettingsReportEachDeviceNameOnce)
{
    // A plain file stands where the settings folder would go, so the settings can be neither read
    // nor written.
    writeFile(configHome, "a file where the settings folder should be");
    readPreferences(); // nothing readable: a first run with every default
    EXPECT_TRUE(gChooseHardware);
    EXPECT_EQ(gSampleRate, 44100);

    writePreferences();
    using Shown = std::pair<std::string, std::string>;
    // The test expects the same error three times, once for each of the three device-name
    // settings.
    const std::vector<Shown> expected(3, Shown{"PROBLEM WRITING PREFERENCES!", "Error"});
    EXPECT_EQ(messages.shown(), expected);
    EXPECT_TRUE(messages.requests[0].centred);
}

TEST_F(PreferencesTest, UnreadableInstallDirEndsTheWorkbench)
{
    // The threadsafe style runs the death test in a new process, which re-runs the test from the
    // start.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // InstallDir stored as a number cannot be read as text, and that counts as a broken
    // installation.
    writeSettings({"number InstallDir=1"});
    EXPECT_EXIT(
        {
            setMessageService(nullptr); // standard error: the text shows in the death test's output
            readPreferences();
        },
        ::testing::ExitedWithCode(1),
        "\\[Fatal Error\\] Problem reading configuration! Please reinstall Sonadrix\\.");
}

TEST_F(PreferencesTest, UnreadableInstallDirStopsThePluginWithoutEndingTheHost)
{
    // In the plug-in role, the same fault sets installationBroken and shows the error once instead
    // of exiting.
    setProcessRole(ProcessRole::Plugin);
    writeSettings({"number InstallDir=1", "number SampleRate=48000"});
    loadPluginSettings();
    EXPECT_TRUE(installationBroken());
    using Shown = std::pair<std::string, std::string>;
    const std::vector<Shown> expected{
        {"Problem reading configuration! Please reinstall Sonadrix.", "Fatal Error"}};
    EXPECT_EQ(messages.shown(), expected);
    // The read stops at InstallDir, before the sample-rate group, so the stored 48000 is never
    // taken.
    EXPECT_EQ(gSampleRate, 44100);
}

TEST_F(PreferencesTest, PluginReadsItsSubsetOnceAndTouchesNoDevice)
{
    setProcessRole(ProcessRole::Plugin);
    // The plug-in reads InstallDir, VstDir and the sample-rate group. It skips the device group,
    // so OutputDeviceName stays empty and OutputBufferMs stays at its initial 100.
    writeSettings({"text InstallDir=" + root, "text VstDir=/v", "text OutputDeviceName=[JACK] system",
                   "number OutputBufferMs=64", "number SampleRate=48000", "number vstPdcMin=40"});
    loadPluginSettings();
    EXPECT_EQ(gInstallDir, root);
    EXPECT_EQ(gVstDir, "/v");
    EXPECT_EQ(gSampleRate, 48000);
    EXPECT_EQ(gVstPdcMin, 40);
    EXPECT_EQ(gVstPdcActive, 0); // the group's default
    EXPECT_EQ(gOutputDeviceName, "");
    EXPECT_EQ(gOutputBufferMs, 100);
    EXPECT_TRUE(audio.calls.empty());
    EXPECT_TRUE(midi.calls.empty());
    EXPECT_TRUE(messages.requests.empty());
    EXPECT_FALSE(installationBroken());

    // A second load does not change the values the first one read.
    writeSettings({"text InstallDir=/elsewhere", "number SampleRate=96000"});
    loadPluginSettings();
    EXPECT_EQ(gSampleRate, 48000);
}

TEST_F(PreferencesTest, PluginWithoutSampleRateKeepsInitialValues)
{
    setProcessRole(ProcessRole::Plugin);
    // Without SampleRate the sample-rate group keeps its initial values, and InstallDir falls back
    // to the built-in folder.
    writeSettings({"text VstDir=/v"});
    loadPluginSettings();
    EXPECT_EQ(gInstallDir, builtInInstallDir());
    expectGroup(kSampleRateGroup, false);
}

// With no VST folder stored (or an empty one), both programs use the first
// entry of $VST_PATH, else ~/.vst; a stored folder holds.
TEST_F(PreferencesTest, VstFolderDefaultsToVstPathElseHomeVst)
{
    // HOME and VST_PATH are saved here and restored at the end, so that later tests see the
    // process environment unchanged.
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* savedPathC = std::getenv("VST_PATH");
    const std::string savedPath = savedPathC ? savedPathC : "";
    struct Case
    {
        const char* vstPath; // null: unset
        std::vector<std::string> lines;
        std::string expected;
    };
    // A line without a type word, such as "VstDir=", counts as absent. An empty VST_PATH acts as
    // if it were unset, and empty entries before the first folder are skipped.
    const Case cases[] = {
        {nullptr, {}, "/home/fresh/.vst"},
        {nullptr, {"VstDir="}, "/home/fresh/.vst"},
        {"", {"text VstDir="}, "/home/fresh/.vst"},
        {"/opt/vst:/usr/lib/vst", {}, "/opt/vst"},
        {"::/opt/vst", {}, "/opt/vst"},
        {"/opt/vst", {"text VstDir=/mine"}, "/mine"},
    };
    setenv("HOME", "/home/fresh", 1);
    // Each case runs in both roles, since the workbench and the plug-in must pick the same folder.
    for (bool plugin : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(plugin ? "plug-in, " : "workbench, ") +
                         (c.vstPath ? c.vstPath : "no VST_PATH"));
            setInitialPreferences();
            setProcessRole(plugin ? ProcessRole::Plugin : ProcessRole::Workbench);
            // The folder is cleared and a file is always written here, so every case reads a file
            // even when it has no lines.
            std::filesystem::remove_all(configHome);
            std::string text;
            for (const auto& l : c.lines)
                text += l + "\n";
            writeFile(SettingsKey::filePath(), text);
            if (c.vstPath)
                setenv("VST_PATH", c.vstPath, 1);
            else
                unsetenv("VST_PATH");
            if (plugin)
                loadPluginSettings();
            else
                readPreferences();
            EXPECT_EQ(gVstDir, c.expected);
        }
    setenv("HOME", savedHome.c_str(), 1);
    if (savedPathC)
        setenv("VST_PATH", savedPath.c_str(), 1);
    else
        unsetenv("VST_PATH");
}

} // namespace
