/*
 * Builds the shared world of the preferences tests: a GUI test environment whose set-up writes an
 * ALSA configuration of file-backed and null devices, points ALSA at it before PortAudio starts,
 * creates an installation folder and fresh settings, and installs the audio and MIDI device hooks.
 * The settings helpers give each call its own config folder, so no test reads another's values. A
 * fake MIDI port answers from a fixed device table and remembers which input is open.
 */
#include "tests/prefs/PrefsTestSupport.h"

#include "audio/AudioHandler.h"
#include "services/Preferences.h"
#include "services/SettingsStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace prefstest
{

namespace
{

void writeText(const std::string& path, const std::string& text)
{
    audiotest::writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// What must be in place before the toolkit and PortAudio start.
void prepareDevicesAndFolders()
{
    // The test device, chosen before PortAudio first starts: a duplex
    // device writing to a file and a capture-only device.
    const std::string out = runDir().file("out.raw");
    const std::string in = runDir().file("in.raw");
    // The same capture block goes into both sdxtest and sdxcapture: it reads raw samples from
    // in.raw and writes what it is given to /dev/null.
    const std::string capture =
        "  capture.pcm {\n    type file\n    slave.pcm \"null\"\n    file \"/dev/null\"\n"
        "    infile \"" +
        in + "\"\n    format \"raw\"\n  }\n";
    const std::string conf = "pcm.null { type null }\n"
                             "pcm.sdxtest {\n  type asym\n  playback.pcm {\n    type file\n"
                             "    slave.pcm \"null\"\n    file \"" +
                             out + "\"\n    format \"raw\"\n  }\n" + capture +
                             "}\n"
                             "pcm.sdxcapture {\n  type asym\n" +
                             capture +
                             "}\n"
                             // Output devices with exactly two and one channels.
                             "pcm.sdxstereo {\n  type multi\n  slaves.a { pcm \"null\" channels 2 }\n"
                             "  bindings.0 { slave a channel 0 }\n  bindings.1 { slave a channel 1 }\n}\n"
                             "pcm.sdxmono {\n  type multi\n  slaves.a { pcm \"null\" channels 1 }\n"
                             "  bindings.0 { slave a channel 0 }\n}\n"
                             "pcm.default pcm.sdxtest\n";
    writeText(runDir().file("asound.conf"), conf);
    // The capture file holds 44100 zero floats, so a capture device reads silence rather than
    // hitting an empty file.
    audiotest::writeFloats(in, std::vector<float>(44100, 0.0f));
    // The environment variables are overwritten (the last argument is 1), so an outer ALSA or JACK
    // setting cannot leak into the run.
    setenv("ALSA_CONFIG_PATH", runDir().file("asound.conf").c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);

    const std::string install = installDir();
    ::mkdir(install.c_str(), 0755);
    ::mkdir((install + "/Factory Effects").c_str(), 0755);
    ::mkdir((install + "/User Effects").c_str(), 0755);
    ::mkdir((install + "/Graphics").c_str(), 0755);
    ::mkdir((install + "/Help").c_str(), 0755);
    // The plug-in library is only a text file; it exists so the folder has a file of that name.
    writeText(install + "/plugcase.so", "plug-in library image");
    setBuiltInInstallDir(install);
    // Settings are made fresh before the hooks, so the hooks attach to an empty set of
    // preferences.
    freshSettings();
    // The settings take the devices from the audio and MIDI handlers, as in the workbench.
    installAudioMidiDeviceHooks();
}
// Registered during static initialisation, so the set-up runs once for the whole test binary; the
// pointer is kept only to make that call.
[[maybe_unused]] auto* const gEnv = wxtest::addGuiEnvironment("prefs_dialogs_test", prepareDevicesAndFolders);

class FakeMidiPort final : public MidiPort
{
  public:
    explicit FakeMidiPort(std::vector<FakeMidiDevice> devices) : mDevices(std::move(devices)) {}
    bool initialize() override { return true; }
    void terminate() override { mOpen = -1; }
    int countDevices() override { return int(mDevices.size()); }
    // The first input in the table is the default; a table with no input gives -1.
    int defaultInputDeviceId() override
    {
        for (size_t i = 0; i < mDevices.size(); ++i)
            if (mDevices[i].input)
                return int(i);
        return -1;
    }
    // An id outside the table fails; each device counts as either input or output, never both.
    bool deviceInfo(int id, DeviceInfo& out) override
    {
        if (id < 0 || id >= int(mDevices.size()))
            return false;
        out.interfaceName = mDevices[size_t(id)].interfaceName;
        out.name = mDevices[size_t(id)].name;
        out.input = mDevices[size_t(id)].input;
        out.output = !out.input;
        return true;
    }
    void startTimer() override {}
    // Only the id is recorded, so opening another input replaces the one open before.
    bool openInput(int id, int) override
    {
        mOpen = id;
        return true;
    }
    bool isOpen() const override { return mOpen >= 0; }
    void setFilter(int32_t) override {}
    PollResult poll() override { return PollResult::NoData; }
    bool read(uint32_t&) override { return false; }
    bool closeInput() override
    {
        mOpen = -1;
        return true;
    }

  private:
    std::vector<FakeMidiDevice> mDevices;
    int mOpen = -1;
};

// Counts freshSettings calls, so the folders are named config1, config2 and so on.
int gSettingsRound = 0;

} // namespace

audiotest::TempDir& runDir()
{
    // A function-local static, made on first call and shared by every test of the run.
    static audiotest::TempDir dir;
    return dir;
}

std::string installDir()
{
    return runDir().file("install");
}

void freshSettings()
{
    const std::string folder = runDir().file("config" + std::to_string(++gSettingsRound));
    ::mkdir(folder.c_str(), 0755);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    setInitialPreferences();
    gInstallDir = installDir();
}

std::string storedText(const std::string& name)
{
    std::string out;
    // When the value is absent or the read fails, out stays empty and "" is returned.
    SettingsKey::open().readText(name, out);
    return out;
}

int storedNumber(const std::string& name)
{
    // -999 stays when the read fails, marking an absent number.
    int out = -999;
    SettingsKey::open().readNumber(name, out);
    return out;
}

std::unique_ptr<MidiPort> makeFakeMidiPort(std::vector<FakeMidiDevice> devices)
{
    return std::make_unique<FakeMidiPort>(std::move(devices));
}

} // namespace prefstest
