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

TEST(PrefsJackRate, ADeviceAtAnotherRateOpensOnceThePreferencesChooseItsRate)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    // ALSA's JACK plug-in device, besides a silent default, in a configuration
    // of the test's own; both JACK clients find the private server by name.
    const std::string serverName = "sdx-rate-" + std::to_string(getpid());
    const std::string conf =
        "pcm.null { type null }\n"
        "pcm.jack {\n  type jack\n  playback_ports { 0 system:playback_1 1 system:playback_2 }\n"
        "  capture_ports { 0 system:capture_1 1 system:capture_2 }\n}\n"
        "pcm.default pcm.null\n";
    audiotest::writeBytes(runDir().file("jack-asound.conf"), std::vector<uint8_t>(conf.begin(), conf.end()));
    setenv("ALSA_CONFIG_PATH", runDir().file("jack-asound.conf").c_str(), 1);
    setenv("JACK_DEFAULT_SERVER", serverName.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);

    audiotest::JackServer jack(serverName, kServerRate);
    if (!jack.started())
        GTEST_SKIP() << "jackd is not installed";
    // PortAudio sees the JACK devices only when the server runs as it starts
    // (ALSA's only once the server's ports are there): start it again until
    // both are listed.
    AudioHandler* audio = nullptr;
    const auto bothListed = [&] { return listed(audio, kJackDevice) && listed(audio, kAlsaJackDevice); };
    sdxtest::waitUntil(
        [&]
        {
            AudioHandler::destroyInstance();
            audio = AudioHandler::instance();
            return bothListed() || !jack.alive();
        },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    if (!jack.alive())
        GTEST_SKIP() << "jackd did not start";
    ASSERT_TRUE(bothListed()) << "the server runs, but PortAudio does not list its devices";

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

} // namespace
