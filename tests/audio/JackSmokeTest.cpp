// A smoke test on a real-time audio server: JACK with its dummy driver, which
// keeps time like a sound card without needing one. The effect plays at the
// pace of the clock (not faster, as the file devices of the other tests do)
// and PortAudio measures a CPU load for it. Skips when jackd cannot start.
#include "audio/AudioHandler.h"

#include "engine/CompoundModule.h"
#include "engine/Terminators.h"
#include "services/Preferences.h"

#include "audio/AudioTestSupport.h"
#include "audio/JackServer.h"
#include "support/Processes.h"
#include "support/RecordingMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace audiotest;

namespace
{

constexpr int kRate = 44100;
constexpr const char* kJackOutput = "[JACK Audio Connection Kit] system";

int findDevice(AudioHandler* h, const std::string& name)
{
    for (int i = 0; i < h->deviceCount(0); ++i)
        if (h->deviceDisplayName(i, 0) == name)
            return i;
    return -1;
}

TEST(JackSmoke, PlaysAtTheClocksPaceWithACpuLoad)
{
    TempDir dir;
    // ALSA gets a configuration without hardware, so only JACK is real here.
    const std::string conf = "pcm.null { type null }\npcm.default pcm.null\n";
    writeBytes(dir.file("asound.conf"), std::vector<uint8_t>(conf.begin(), conf.end()));
    setenv("ALSA_CONFIG_PATH", dir.file("asound.conf").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    const std::string serverName = "sdx-smoke-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", serverName.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);

    JackServer jack(serverName, kRate);
    if (!jack.started())
        GTEST_SKIP() << "jackd is not installed";
    RecordingMessages messages;
    // PortAudio sees JACK only when the server runs at its start: try until
    // the server answers.
    AudioHandler* h = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && jack.alive())
    {
        h = AudioHandler::instance();
        if (findDevice(h, kJackOutput) >= 0)
            break;
        AudioHandler::destroyInstance();
        h = nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (!h)
        GTEST_SKIP() << "jackd did not start";

    setInitialPreferences();
    gSampleRate = kRate;
    WavSpec w;
    for (int k = 0; k < 4410; ++k)
        putLe(w.data, uint32_t(uint16_t(int16_t((k % 100) * 100))) * 0x10001u, 4);
    writeBytes(dir.file("take.wav"), makeWav(w));
    ASSERT_TRUE(h->loadSoundFile(nullptr, dir.file("take.wav").c_str()));
    ASSERT_TRUE(h->selectOutputDevice(kJackOutput));

    auto fx = std::make_unique<CompoundModule>(kCompoundTypeId, "Identity", unsigned(kRate), nullptr);
    auto* in = static_cast<TerminatorS*>(fx->adoptModule(
        std::make_unique<TerminatorS>(kStereoAudioInTypeId, "Audio In", double(kRate), 1, fx.get())));
    auto* out = static_cast<TerminatorS*>(fx->adoptModule(
        std::make_unique<TerminatorS>(kStereoAudioOutTypeId, "Audio Out", double(kRate), 0, fx.get())));
    in->getOutputPin()->connect(out->getInputPin());
    h->setEffect(fx.get());

    h->startPlayback();
    ASSERT_TRUE(h->isPlaying());
    // Pacing is measured over wall-clock time here: that is what is tested.

    {
        const auto t0 = std::chrono::steady_clock::now();
        const uint64_t f0 = h->framesProcessed();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double rate = double(h->framesProcessed() - f0) / seconds;
        const double load = h->getCpuLoad();
        RecordProperty("frames_per_second", std::to_string(rate));
        RecordProperty("cpu_load", std::to_string(load));
        std::printf("JACK dummy: %.0f frames per second, CPU load %.4f\n", rate, load);
        // Real time: nowhere near the thousands of times faster a file device
        // runs, nor stalled. The bounds are wide for busy machines.
        EXPECT_GT(rate, kRate * 0.5);
        EXPECT_LT(rate, kRate * 1.5);
        EXPECT_GE(load, 0.0);
        EXPECT_LE(load, 1.0);
    }
    h->stop();
    EXPECT_FALSE(h->isPlaying());
    EXPECT_TRUE(messages.requests.empty());

    // Live input from another host API than the output cannot be joined in
    // one stream: the host says which choice to change.
    ASSERT_TRUE(h->selectInputDevice("[ALSA] default"));
    messages.clear();
    h->startMonitoring();
    EXPECT_FALSE(h->isMonitoring());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Failed connecting to audio hardware\n\nGo to Options->Preferences and ensure you have not "
         "selected\ndifferent types for the live input and playback devices.\nFor example, if you have an "
         "ASIO live input device, be sure\nto select an ASIO playback device as well.",
         "Oops"},
        {"Failed to start monitoring live input", "Error"}};
    EXPECT_EQ(messages.shown(), expected);
    h->setEffect(nullptr);
    AudioHandler::destroyInstance();
}

} // namespace
