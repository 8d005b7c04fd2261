#include "services/Preferences.h"

#include "services/DeviceHooks.h"
#include "services/HtmlPage.h"
#include "services/Messages.h"
#include "services/ProcessRole.h"

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

std::string gInstallDir;
std::string gVstDir;
std::string gOutputDeviceName;
std::string gMidiInputDeviceName;
std::string gInputDeviceName;
std::string gLastWaveDir;

int gOutputDeviceChLeft = 0;
int gOutputDeviceChRight = 1;
int gInputDeviceChLeft = 0;
int gInputDeviceChRight = 1;
int gOutputBufferMs = 100;
int gTipsActive = 1;
int gSnapToGrid = 0;
int gBugOff = 0;
int gSampleRate = 44100;
int gAutoSaveTime = 0;
int gDoFileBackups = 1;
int gAlgoCurvyPref = 1;
int gAlgoSpacingPref = 5;
int gVstPdcMin = 22;
int gVstPdcActive = 1;
int gVstPdcStatic = 0;
int gDxPdcActive = 1;
int gToolbarSmall = 1;
int gToolbarText = 0;
int gMaxPluginWidth = 597;
int gMaxPluginHeight = 396;

bool gChooseHardware = false;
bool gPreferencesRead = false;

namespace
{

constexpr int kDefaultSampleRate = 44100;
// A stored rate outside this range cannot be a real one (a damaged file): the
// engine sizes its buffers by the rate, so such a value reads as the default.
constexpr int kLowestSampleRate = 1000;
constexpr int kHighestSampleRate = 1000000;

const char* const kNoInstallation = "Problem reading configuration! Please reinstall Sonadrix.";

bool gPluginSettingsRead = false;

// A stored MIDI input that was missing at start-up keeps its name in the
// settings until the user chooses another input: while the handler still
// answers the input it fell back to, that fallback is not stored.
struct MissingMidiInput
{
    bool pending = false;
    std::string fallbackName;
};
MissingMidiInput gMissingMidi;

// The values of the "SampleRate" group, with their defaults (the plug-in reads the same).
void readSampleRateGroup(const SettingsKey& key)
{
    readRegLong(key, "SampleRate", gSampleRate, kDefaultSampleRate);
    if (gSampleRate < kLowestSampleRate || gSampleRate > kHighestSampleRate)
        gSampleRate = kDefaultSampleRate;
    readRegLong(key, "autoSaveTime", gAutoSaveTime, 1);
    readRegLong(key, "doFileBackups", gDoFileBackups, 1);
    readRegLong(key, "algoCurvyPref", gAlgoCurvyPref, 1);
    readRegLong(key, "algoSpacingPref", gAlgoSpacingPref, 5);
    readRegLong(key, "vstPdcMin", gVstPdcMin, 22);
    readRegLong(key, "vstPdcActive", gVstPdcActive, 0);
    readRegLong(key, "vstPdcStatic", gVstPdcStatic, 0);
    readRegLong(key, "dxPdcActive", gDxPdcActive, 0);
    readRegLong(key, "toolbarSmall", gToolbarSmall, 0);
    readRegLong(key, "toolbarText", gToolbarText, 0);
}

void readDeviceGroup(const SettingsKey& key)
{
    readRegString(key, "OutputDeviceName", gOutputDeviceName, "");
    readRegLong(key, "OutputDeviceChLeft", gOutputDeviceChLeft, 0);
    readRegLong(key, "OutputDeviceChRight", gOutputDeviceChRight, 1);
    readRegString(key, "MidiInputDevicename", gMidiInputDeviceName, "");
    readRegString(key, "InputDeviceName", gInputDeviceName, "");
    readRegLong(key, "InputDeviceChLeft", gInputDeviceChLeft, 0);
    readRegLong(key, "InputDeviceChRight", gInputDeviceChRight, 0);
    readRegLong(key, "OutputBufferMs", gOutputBufferMs, 100);
    // Stored by an earlier version, which took any length typed.
    gOutputBufferMs = std::clamp(gOutputBufferMs, kShortestBufferMs, kLongestBufferMs);
    readRegLong(key, "TipsActive", gTipsActive, 1);
    readRegLong(key, "SnapToGrid", gSnapToGrid, 0);
    readRegLong(key, "BugOff", gBugOff, 0);
    readRegString(key, "LastWaveDir", gLastWaveDir, "");
}

// The page naming the stored devices that were not found and the ones used instead.
std::string deviceNotice(bool inputMissing, bool outputMissing)
{
    const std::string kDeviceColour = "#0000CC";
    AudioDeviceHooks& audio = audioDeviceHooks();
    HtmlPage page("Sonadrix Info");
    page.setBackground("#ABD3E6");
    page.addText("We cannot find your preferred soundcard hardware:", true, "", false, true);
    if (inputMissing)
        page.addText("Input: " + escapeHtml(gInputDeviceName), true, kDeviceColour, true, true);
    if (outputMissing)
        page.addText("Output: " + escapeHtml(gOutputDeviceName), true, kDeviceColour, true, true);
    page.addBreak();
    page.addText("We are instead using these devices", true, "", false, true);
    if (inputMissing)
        page.addText("Input: " + escapeHtml(audio.defaultInputDeviceName()), true, kDeviceColour, true, true);
    if (outputMissing)
        page.addText("Output: " + escapeHtml(audio.defaultOutputDeviceName()), true, kDeviceColour, true,
                     true);
    page.addBreak();
    page.addText("If you want to choose this hardware permanently, please use the Preferences menu option.",
                 true, "", false, true);
    return page.build();
}

// Applies the stored devices; a device that is not found leaves the handler on
// its default device with the stored name kept, and is named in the notice.
void applyDevices()
{
    AudioDeviceHooks& audio = audioDeviceHooks();
    MidiDeviceHooks& midi = midiDeviceHooks();
    // A blank name chose no device: it is what gets stored where there was
    // none to choose (a machine without a capture device gives a blank
    // input). The handler takes the default; nothing preferred is missing.
    audio.beginSettings();
    bool outputMissing = !audio.selectOutputDevice(gOutputDeviceName) && !gOutputDeviceName.empty();
    audio.setBufferMs(gOutputBufferMs);
    audio.setOutputChLeft(gOutputDeviceChLeft);
    audio.setOutputChRight(gOutputDeviceChRight);
    bool inputMissing = !audio.selectInputDevice(gInputDeviceName) && !gInputDeviceName.empty();
    audio.setInputChLeft(gInputDeviceChLeft);
    audio.setInputChRight(gInputDeviceChRight);
    audio.endSettings();
    bool midiFound = midi.hasInputDevices() && midi.selectInputDevice(gMidiInputDeviceName);
    gMissingMidi.pending = !midiFound;
    gMissingMidi.fallbackName = midiFound ? std::string() : midi.getDeviceName();

    if (outputMissing || inputMissing)
        showHtmlPage(deviceNotice(inputMissing, outputMissing), "Sonadrix Info");
}

// "VstDir", or the default folder when none (or an empty one) is stored.
void readVstDir(const SettingsKey& key)
{
    readRegString(key, "VstDir", gVstDir, "");
    if (gVstDir.empty())
        gVstDir = defaultVstDir();
}

void writeDeviceName(SettingsKey& key, const char* name, const std::string& value)
{
    if (!key.writeText(name, value))
        showMessage("PROBLEM WRITING PREFERENCES!", "Error", true);
}

} // namespace

std::string defaultVstDir()
{
    if (const char* list = std::getenv("VST_PATH"))
    {
        const std::string paths = list;
        for (size_t start = 0; start <= paths.size();)
        {
            size_t end = paths.find(':', start);
            if (end == std::string::npos)
                end = paths.size();
            if (end > start)
                return paths.substr(start, end - start);
            start = end + 1;
        }
    }
    const char* home = std::getenv("HOME");
    if (!home || !home[0])
    {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw ? pw->pw_dir : "/tmp";
    }
    return std::string(home) + "/.vst";
}

bool readRegLong(const SettingsKey& key, const std::string& name, int& out, int def)
{
    out = def;
    return key.readNumber(name, out);
}

bool readRegString(const SettingsKey& key, const std::string& name, std::string& out, const std::string& def)
{
    out = def;
    return key.readText(name, out);
}

void readPreferences()
{
    SettingsKey key = SettingsKey::open();
    if (gPreferencesRead)
        return;

    std::string installDir;
    if (!readRegString(key, "InstallDir", installDir, ""))
    {
        stopOnFatal(kNoInstallation, "Fatal Error", true);
        return; // only when this runs inside the plug-in
    }
    gInstallDir = installDir;
    readVstDir(key);

    // A library that fails reports it itself; the settings are read all the same.
    midiDeviceHooks().init();
    audioDeviceHooks().initLibrary();

    if (key.has("OutputDeviceName"))
        readDeviceGroup(key);
    gPreferencesRead = true;

    if (!key.has("SampleRate"))
    {
        gChooseHardware = true; // first run: the user chooses the hardware, nothing is applied
        return;
    }
    readSampleRateGroup(key);
    applyDevices();
}

void writePreferences()
{
    AudioDeviceHooks& audio = audioDeviceHooks();
    MidiDeviceHooks& midi = midiDeviceHooks();
    gOutputDeviceName = audio.outputDeviceName();
    gOutputDeviceChLeft = audio.getOutputChLeft();
    gOutputDeviceChRight = audio.getOutputChRight();
    gInputDeviceName = audio.inputDeviceName();
    gInputDeviceChLeft = audio.getInputChLeft();
    gInputDeviceChRight = audio.getInputChRight();
    std::string midiName = midi.getDeviceName();
    if (!gMissingMidi.pending || midiName != gMissingMidi.fallbackName)
    {
        gMidiInputDeviceName = midiName;
        gMissingMidi.pending = false;
    }
    audio.getBufferMs(gOutputBufferMs);

    SettingsKey key = SettingsKey::open();
    writeDeviceName(key, "OutputDeviceName", gOutputDeviceName);
    key.writeNumber("OutputDeviceChLeft", gOutputDeviceChLeft);
    key.writeNumber("OutputDeviceChRight", gOutputDeviceChRight);
    writeDeviceName(key, "MidiInputDeviceName", gMidiInputDeviceName);
    writeDeviceName(key, "InputDeviceName", gInputDeviceName);
    key.writeNumber("InputDeviceChLeft", gInputDeviceChLeft);
    key.writeNumber("InputDeviceChRight", gInputDeviceChRight);
    key.writeNumber("OutputBufferMs", gOutputBufferMs);
    key.writeNumber("TipsActive", gTipsActive);
    key.writeNumber("SnapToGrid", gSnapToGrid);
    key.writeNumber("BugOff", gBugOff);
    key.writeText("LastWaveDir", gLastWaveDir);
    key.writeText("VstDir", gVstDir);
    key.writeNumber("autoSaveTime", gAutoSaveTime);
    key.writeNumber("doFileBackups", gDoFileBackups);
    key.writeNumber("algoCurvyPref", gAlgoCurvyPref);
    key.writeNumber("algoSpacingPref", gAlgoSpacingPref);
    key.writeNumber("vstPdcMin", gVstPdcMin);
    key.writeNumber("vstPdcActive", gVstPdcActive);
    key.writeNumber("vstPdcStatic", gVstPdcStatic);
    key.writeNumber("dxPdcActive", gDxPdcActive);
    key.writeNumber("MaxPluginWidth", gMaxPluginWidth);
    key.writeNumber("MaxPluginHeight", gMaxPluginHeight);
    key.writeNumber("SampleRate", gSampleRate);
    key.writeNumber("toolbarSmall", gToolbarSmall);
    key.writeNumber("toolbarText", gToolbarText);
}

void loadPluginSettings()
{
    SettingsKey key = SettingsKey::open();
    if (gPluginSettingsRead)
        return;
    gPluginSettingsRead = true;

    std::string installDir;
    if (!readRegString(key, "InstallDir", installDir, ""))
    {
        stopOnFatal(kNoInstallation, "Fatal Error", true);
        return;
    }
    gInstallDir = installDir;
    readVstDir(key);
    if (key.has("SampleRate"))
        readSampleRateGroup(key);
}

bool isHintSuppressed(int n)
{
    unsigned bit = unsigned(n) % 32u;
    return (unsigned(gBugOff) >> bit) & 1u;
}

void setHintSuppressed(int n, bool suppressed)
{
    unsigned bit = 1u << (unsigned(n) % 32u);
    unsigned mask = unsigned(gBugOff);
    mask = suppressed ? (mask | bit) : (mask & ~bit);
    gBugOff = int(mask);
    writePreferences();
}

void setInitialPreferences()
{
    gInstallDir.clear();
    gVstDir.clear();
    gOutputDeviceName.clear();
    gMidiInputDeviceName.clear();
    gInputDeviceName.clear();
    gLastWaveDir.clear();
    gOutputDeviceChLeft = 0;
    gOutputDeviceChRight = 1;
    gInputDeviceChLeft = 0;
    gInputDeviceChRight = 1;
    gOutputBufferMs = 100;
    gTipsActive = 1;
    gSnapToGrid = 0;
    gBugOff = 0;
    gSampleRate = kDefaultSampleRate;
    gAutoSaveTime = 0;
    gDoFileBackups = 1;
    gAlgoCurvyPref = 1;
    gAlgoSpacingPref = 5;
    gVstPdcMin = 22;
    gVstPdcActive = 1;
    gVstPdcStatic = 0;
    gDxPdcActive = 1;
    gToolbarSmall = 1;
    gToolbarText = 0;
    gMaxPluginWidth = 597;
    gMaxPluginHeight = 396;
    gChooseHardware = false;
    gPreferencesRead = false;
    gPluginSettingsRead = false;
    gMissingMidi = MissingMidiInput{};
}
