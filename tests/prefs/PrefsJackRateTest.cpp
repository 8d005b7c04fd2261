// A device that runs at another rate than the one in force, on a real JACK
// server of the test's own (dummy driver, 48000 Hz, a private server name):
// opening it fails with the message that sends the user to the preferences,
// the audio page offers the rate the device runs at, and choosing it there
// opens the device with the open effect running at that rate. The same for
// PortAudio's JACK device and for ALSA's JACK plug-in device, the one a first
// start picks on a machine whose sound goes through JACK. Skips when jackd
// cannot start.
#include "workbench/dialogs/PreferencesDialog.h"

#include "audio/AudioHandler.h"
#include "audio/JackServer.h"
#include "engine/CompoundModule.h"
#include "engine/Terminators.h"
#include "services/Preferences.h"
#include "services/SettingsStore.h"
#include "support/RecordingMessages.h"
#include "tests/prefs/PrefsTestSupport.h"

#include <gtest/gtest.h>
#include <wx/choice.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace prefstest;

namespace
{

constexpr int kServerRate = 48000;
const std::string kJackDevice = "[JACK Audio Connection Kit] system";
const std::string kAlsaJackDevice = "[ALSA] jack";

std::vector<std::string> items(const wxChoice* list)
{
    std::vector<std::string> out;
    for (unsigned i = 0; i < list->GetCount(); ++i)
        out.push_back(list->GetString(i).utf8_string());
    return out;
}

bool listed(AudioHandler* audio, const std::string& name)
{
    for (int i = 0; i < audio->deviceCount(0); ++i)
        if (audio->deviceDisplayName(i, 0) == name)
            return true;
    return false;
}

// A JACK server of the test's own at kServerRate, and the audio host
// listing its devices: ALSA's JACK plug-in device, besides a silent default
// that takes every rate, in a configuration of the test's own; both JACK
// clients find the private server by name. Empty, or why the test skips.
std::string startJack(std::unique_ptr<audiotest::JackServer>& jack, AudioHandler*& audio)
{
    static int servers = 0;
    const std::string serverName = "sdx-rate-" + std::to_string(getpid()) + "-" + std::to_string(++servers);
    const std::string conf =
        "pcm.null { type null }\n"
        "pcm.jack {\n  type jack\n  playback_ports { 0 system:playback_1 1 system:playback_2 }\n"
        "  capture_ports { 0 system:capture_1 1 system:capture_2 }\n}\n"
        "pcm.default pcm.null\n";
    audiotest::writeBytes(runDir().file("jack-asound.conf"), std::vector<uint8_t>(conf.begin(), conf.end()));
    setenv("ALSA_CONFIG_PATH", runDir().file("jack-asound.conf").c_str(), 1);
    setenv("JACK_DEFAULT_SERVER", serverName.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);

    jack = std::make_unique<audiotest::JackServer>(serverName, kServerRate);
    if (!jack->started())
        return "jackd is not installed";
    // PortAudio sees the JACK devices only when the server runs as it starts
    // (ALSA's only once the server's ports are there): start it again until
    // both are listed.
    const auto bothListed = [&] { return listed(audio, kJackDevice) && listed(audio, kAlsaJackDevice); };
    sdxtest::waitUntil(
        [&]
        {
            AudioHandler::destroyInstance();
            audio = AudioHandler::instance();
            return bothListed() || !jack->alive();
        },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    if (!jack->alive())
        return "jackd did not start";
    EXPECT_TRUE(bothListed()) << "the server runs, but PortAudio does not list its devices";
    return bothListed() ? "" : "no JACK devices";
}

// Each case runs with a display and a private JACK server that PortAudio
// lists, or skips saying which is missing.
class PrefsJackRate : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!guiReady())
            GTEST_SKIP() << "no display";
        if (const std::string skip = startJack(jack, audio); !skip.empty())
            GTEST_SKIP() << skip;
    }

    std::unique_ptr<audiotest::JackServer> jack;
    AudioHandler* audio = nullptr;
};

TEST_F(PrefsJackRate, ADeviceAtAnotherRateOpensOnceThePreferencesChooseItsRate)
{
    for (const std::string& device : {kJackDevice, kAlsaJackDevice})
    {
        SCOPED_TRACE(device);
        audio->closeStream();
        freshSettings(); // the first start's rate: 44100 Hz
        ASSERT_EQ(gSampleRate, 44100);
        CompoundModule effect(kCompoundTypeId, "Open effect", 44100u, nullptr);
        ADspModule* out = effect.adoptModule(
            std::make_unique<TerminatorS>(kStereoAudioOutTypeId, "Audio Out", 44100.0, 0, &effect));
        audio->setEffect(&effect);

        RecordingMessages messages;
        ASSERT_TRUE(audio->selectOutputDevice(device));
        const std::vector<std::pair<std::string, std::string>> refused = {
            {"Failed connecting to audio hardware - sample rate not supported.\n\n"
             "Go to Options->Preferences and select a different sample rate.",
             "Oops"}};
        EXPECT_EQ(messages.shown(), refused);
        EXPECT_FALSE(audio->hasStream());

        {
            CPreferencesDlg dlg(nullptr, "Preferences");
            EXPECT_EQ(items(dlg.sampleRateList()), (std::vector<std::string>{"44100 Hz", "48000 Hz"}))
                << "the rate in force and the one the device runs at";
            EXPECT_EQ(dlg.sampleRateList()->GetStringSelection(), "44100 Hz");
            choose(&dlg, kPrefsSampleRateId, 1);
            click(&dlg, wxID_OK);
        }
        EXPECT_EQ(messages.shown(), refused) << "nothing more went wrong";
        EXPECT_TRUE(audio->hasStream());
        EXPECT_EQ(gSampleRate, kServerRate);
        EXPECT_EQ(storedNumber("SampleRate"), kServerRate);
        EXPECT_EQ(storedText("OutputDeviceName"), device);
        EXPECT_EQ(effect.getSampleRateHz(), unsigned(kServerRate));
        EXPECT_EQ(out->getSampleRateHz(), unsigned(kServerRate));

        // And it plays, at the server's pace.
        audio->startPlayback();
        EXPECT_TRUE(audio->isPlaying());
        EXPECT_TRUE(sdxtest::waitUntil([&] { return audio->framesProcessed() >= uint64_t(kServerRate) / 10; },
                                       [] {}));
        audio->stop();
        audio->setEffect(nullptr);
        EXPECT_EQ(messages.shown(), refused);
    }

    // A start with the device stored at a rate it refuses: each stored
    // setting opens the stream again, and the refusal is told once.
    {
        SCOPED_TRACE("start-up");
        audio->closeStream();
        freshSettings();
        SettingsKey key = SettingsKey::open();
        ASSERT_TRUE(key.writeNumber("SampleRate", 44100));
        ASSERT_TRUE(key.writeText("OutputDeviceName", kAlsaJackDevice));
        ASSERT_TRUE(key.writeNumber("InputDeviceChLeft", 0));
        ASSERT_TRUE(key.writeNumber("InputDeviceChRight", 1));
        ASSERT_TRUE(key.writeNumber("OutputBufferMs", 50));
        RecordingMessages messages;
        readPreferences();
        EXPECT_EQ(messages.shown(),
                  (std::vector<std::pair<std::string, std::string>>{
                      {"Failed connecting to audio hardware - sample rate not supported.\n\n"
                       "Go to Options->Preferences and select a different sample rate.",
                       "Oops"}}));
        EXPECT_FALSE(audio->hasStream());
    }
    AudioHandler::destroyInstance();
}

// The audio page offers the rates of the output chosen in its list: none
// but the server's (and the rate in force) for the JACK device, every
// common one for a device that takes them all. Device and rate changed in one OK
// open the stream once, with the chosen device at the chosen rate: neither
// the old device at the new rate nor the new device at the old rate is
// tried, so nothing is refused and what played plays on. Cancel after Apply
// goes back the same way.
TEST_F(PrefsJackRate, DeviceAndRateChangedTogetherOpenTheStreamOnceAtTheChosenRate)
{
    const std::string silent = "[ALSA] default"; // the silent device: it takes every rate
    ASSERT_TRUE(listed(audio, silent));
    const std::vector<std::string> common = {"44100 Hz", "48000 Hz", "88200 Hz", "96000 Hz"};

    freshSettings();
    CompoundModule effect(kCompoundTypeId, "Open effect", 44100u, nullptr);
    audio->setEffect(&effect);
    audiotest::WavSpec take;
    take.data.assign(4 * 4410, 0x10);
    audiotest::writeBytes(runDir().file("take.wav"), audiotest::makeWav(take));
    audio->setSampleRate(kServerRate);
    ASSERT_TRUE(audio->selectOutputDevice(kJackDevice));
    ASSERT_TRUE(audio->loadSoundFile(nullptr, runDir().file("take.wav").c_str()));
    audio->startPlayback();
    ASSERT_TRUE(audio->isPlaying());

    // From the JACK device at its rate to the silent device at 44100 Hz.
    RecordingMessages messages;
    const auto runsOn = [&](const std::string& device, int rate)
    {
        EXPECT_EQ(messages.shown(), (std::vector<std::pair<std::string, std::string>>{}))
            << "nothing refused";
        EXPECT_TRUE(audio->isPlaying()) << "what played plays on";
        EXPECT_EQ(audio->outputDeviceName(), device);
        EXPECT_EQ(gSampleRate, rate);
        EXPECT_EQ(effect.getSampleRateHz(), unsigned(rate));
        const uint64_t counted = audio->framesProcessed();
        EXPECT_TRUE(sdxtest::waitUntil([&] { return audio->framesProcessed() > counted + 4096; }, [] {}))
            << "the stream runs";
    };
    {
        CPreferencesDlg dlg(nullptr, "Preferences");
        EXPECT_EQ(items(dlg.sampleRateList()), (std::vector<std::string>{"48000 Hz"}));
        choose(&dlg, kPrefsOutputDeviceId, dlg.outputDeviceList()->FindString(silent, true));
        EXPECT_EQ(items(dlg.sampleRateList()), common);
        choose(&dlg, kPrefsSampleRateId, 0);
        click(&dlg, wxID_OK);
    }
    runsOn(silent, 44100);
    EXPECT_EQ(storedNumber("SampleRate"), 44100);
    EXPECT_EQ(storedText("OutputDeviceName"), silent);

    // To the JACK device at its rate, applied; then Cancel, back again.
    {
        CPreferencesDlg dlg(nullptr, "Preferences");
        EXPECT_EQ(items(dlg.sampleRateList()), common);
        choose(&dlg, kPrefsOutputDeviceId, dlg.outputDeviceList()->FindString(kJackDevice, true));
        EXPECT_EQ(items(dlg.sampleRateList()), (std::vector<std::string>{"44100 Hz", "48000 Hz"}))
            << "the rate in force and the one the device runs at";
        choose(&dlg, kPrefsSampleRateId, 1);
        click(&dlg, wxID_APPLY);
        runsOn(kJackDevice, kServerRate);
        click(&dlg, wxID_CANCEL);
    }
    runsOn(silent, 44100);
    EXPECT_EQ(storedNumber("SampleRate"), 44100);
    EXPECT_EQ(storedText("OutputDeviceName"), silent);
    audio->stop();
    audio->setEffect(nullptr);
    AudioHandler::destroyInstance();
}

} // namespace
