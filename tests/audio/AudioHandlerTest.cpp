// The audio host on an ALSA test device of our own (no sound card needed):
// a duplex device whose playback is written to a file of raw float32 frames
// and whose capture reads a file. Such a device runs faster than real time,
// so every test waits for a counted number of frames, never for a time.
//
// PortAudio primes the output with silence, so the output file starts with
// some silent frames: comparisons align on the first frame with sound.
#include "audio/AudioHandler.h"
#include "audio/MidiHandler.h"

#include "engine/CompoundModule.h"
#include "engine/Terminators.h"
#include "services/DeviceHooks.h"
#include "services/GlobalClock.h"
#include "services/Preferences.h"
#include "services/SettingsStore.h"

#include "audio/AudioTestSupport.h"
#include "support/RecordingMessages.h"
#include "support/WaitUntil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

using namespace audiotest;

namespace
{

// ---------------------------------------------------------------------------
// The test device, chosen before PortAudio starts for the first time.

TempDir& deviceDir()
{
    static TempDir dir;
    return dir;
}
std::string outFile()
{
    return deviceDir().file("out.raw");
}
std::string inFile()
{
    return deviceDir().file("in.raw");
}

class AlsaTestDevice : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        const std::string capture =
            "  capture.pcm {\n    type file\n    slave.pcm \"null\"\n    file \"/dev/null\"\n"
            "    infile \"" +
            inFile() + "\"\n    format \"raw\"\n  }\n";
        const std::string conf = "pcm.null { type null }\n"
                                 "pcm.sdxtest {\n  type asym\n  playback.pcm {\n    type file\n"
                                 "    slave.pcm \"null\"\n    file \"" +
                                 outFile() + "\"\n    format \"raw\"\n  }\n" + capture +
                                 "}\n"
                                 "pcm.sdxcapture {\n  type asym\n" +
                                 capture +
                                 "}\n"
                                 "pcm.default pcm.sdxtest\n";
        const std::string path = deviceDir().file("asound.conf");
        writeBytes(path, std::vector<uint8_t>(conf.begin(), conf.end()));
        writeFloats(inFile(), std::vector<float>(44100 * 4, 0.0f));
        setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        setenv("XDG_CONFIG_HOME", deviceDir().file("config").c_str(), 1);
    }
};

[[maybe_unused]] const auto* const gDevice = ::testing::AddGlobalTestEnvironment(new AlsaTestDevice);

// ---------------------------------------------------------------------------
// Effects with a known response.

// Left at half level, right inverted; counts the host's calls.
struct HalfAndInvert final : public AudioEffectTarget
{
    void process(float* left, float* right, int frames) override
    {
        for (int i = 0; i < frames; ++i)
        {
            left[i] *= 0.5f;
            right[i] = -right[i];
        }
    }
    void setRunning(bool r) override
    {
        running = r;
        ++runningCalls;
    }
    void reset() override { ++resets; }
    void setSampleRate(unsigned r) override { rate = r; }
    bool running = false;
    int runningCalls = 0;
    int resets = 0;
    unsigned rate = 0; // the last rate the host switched it to
};

// An effect of the engine that passes its stereo input to its output
// (Audio In wired to Audio Out): the sound comes out 32 samples later.
struct IdentityEffect
{
    std::unique_ptr<CompoundModule> fx =
        std::make_unique<CompoundModule>(kCompoundTypeId, "Identity", 44100u, nullptr);
    IdentityEffect()
    {
        auto* in = static_cast<TerminatorS*>(fx->adoptModule(
            std::make_unique<TerminatorS>(kStereoAudioInTypeId, "Audio In", 44100.0, 1, fx.get())));
        auto* out = static_cast<TerminatorS*>(fx->adoptModule(
            std::make_unique<TerminatorS>(kStereoAudioOutTypeId, "Audio Out", 44100.0, 0, fx.get())));
        in->getOutputPin()->connect(out->getInputPin());
    }
};
constexpr int kEngineDelay = 32;

// ---------------------------------------------------------------------------
// Sound files and checks.

// A stereo 16-bit WAV whose every sample is non-zero and differs from its
// neighbours, so that a gap or a repeated block shows.
struct TestSound
{
    std::vector<float> left, right;
    std::string path;
};

TestSound makeSound(const std::string& path, int frames)
{
    TestSound s;
    s.path = path;
    WavSpec w;
    for (int k = 0; k < frames; ++k)
    {
        const int l = 100 + (k * 37) % 20000;
        const int r = -(200 + (k * 53) % 15000);
        putLe(w.data, uint16_t(int16_t(l)), 2);
        putLe(w.data, uint16_t(int16_t(r)), 2);
        s.left.push_back(float(l) / 32768.0f);
        s.right.push_back(float(r) / 32768.0f);
    }
    writeBytes(path, makeWav(w));
    return s;
}

// Waits until the callback has run at least this many frames.
void runFrames(AudioHandler* h, uint64_t frames)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (h->framesProcessed() < frames)
    {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the stream stopped running";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The output file as frames of `channels` floats.
struct Output
{
    std::vector<float> samples;
    int channels = 2;
    size_t frames() const { return samples.size() / size_t(channels); }
    float at(size_t frame, int ch) const { return samples[frame * size_t(channels) + size_t(ch)]; }
    // The first frame where any channel has sound.
    size_t firstSound() const
    {
        for (size_t f = 0; f < frames(); ++f)
            for (int c = 0; c < channels; ++c)
                if (at(f, c) != 0.0f)
                    return f;
        return frames();
    }
};

// Stops, closes the stream (the device writes its last frames) and reads.
Output finish(AudioHandler* h, int channels)
{
    h->stop();
    h->closeStream();
    Output o;
    o.samples = readFloats(outFile());
    o.channels = channels;
    return o;
}

void clearOutput()
{
    writeBytes(outFile(), {});
}

class AudioHandlerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        setInitialPreferences();
        gSampleRate = 44100;
        clearOutput();
        h = AudioHandler::instance();
    }
    void TearDown() override
    {
        AudioHandler::destroyInstance();
        setAudioDeviceHooks(nullptr);
        setMidiDeviceHooks(nullptr);
        MidiHandler::destroyInstance();
    }
    int deviceIndex(const std::string& displayName)
    {
        for (int i = 0; i < h->deviceCount(0); ++i)
            if (h->deviceDisplayName(i, 0) == displayName)
                return i;
        return -1;
    }

    RecordingMessages messages;
    AudioHandler* h = nullptr;
    TempDir dir;
};

// ---------------------------------------------------------------------------

TEST_F(AudioHandlerTest, ListsTheDevicesByHostApiAndName)
{
    const int test = deviceIndex("[ALSA] sdxtest");
    const int captureOnly = deviceIndex("[ALSA] sdxcapture");
    ASSERT_GE(test, 0);
    ASSERT_GE(captureOnly, 0);
    EXPECT_EQ(h->hostApiName(test), "ALSA");
    EXPECT_EQ(h->deviceName(test, 0), "sdxtest");
    EXPECT_GT(h->maxOutputChannels(test), 2);
    EXPECT_GT(h->maxInputChannels(test), 0);
    EXPECT_EQ(h->maxOutputChannels(captureOnly), 0);
    EXPECT_GT(h->maxInputChannels(captureOnly), 0);
    EXPECT_EQ(h->defaultOutputDeviceName(), "[ALSA] default");
    EXPECT_EQ(h->deviceDisplayName(h->getOutputDevice(), 0), "[ALSA] default");
    // Indices without a device have no name and no channels.
    EXPECT_EQ(h->deviceDisplayName(h->deviceCount(0), 0), "");
    EXPECT_EQ(h->maxOutputChannels(-1), 0);
    EXPECT_TRUE(h->initLibrary());
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(AudioHandlerTest, ASoundFilePlaysThroughTheEffectAndLoops)
{
    const TestSound sound = makeSound(dir.file("take.wav"), 3001);
    ASSERT_TRUE(h->loadSoundFile(nullptr, sound.path.c_str()));
    HalfAndInvert effect;
    h->setEffectTarget(&effect);
    EXPECT_EQ(effect.resets, 1);
    GlobalClock::instance().advance(1234);
    h->startPlayback();
    ASSERT_TRUE(h->isPlaying());
    EXPECT_FALSE(h->isMonitoring());
    EXPECT_TRUE(h->isRunning());
    EXPECT_TRUE(effect.running);
    EXPECT_EQ(effect.resets, 2);
    EXPECT_EQ(GlobalClock::instance().getSamplePos(), 0u); // no engine here advances it
    runFrames(h, 12000);
    const Output out = finish(h, 2);
    EXPECT_FALSE(effect.running);
    EXPECT_FALSE(h->isPlaying());

    const size_t start = out.firstSound();
    ASSERT_GT(out.frames(), start + 9000);
    for (size_t m = 0; m < 9000; ++m)
    {
        const size_t k = m % sound.left.size();
        ASSERT_EQ(out.at(start + m, 0), sound.left[k] * 0.5f) << "frame " << m;
        ASSERT_EQ(out.at(start + m, 1), -sound.right[k]) << "frame " << m;
    }
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(AudioHandlerTest, AnEngineEffectPlaysTheFile32SamplesLate)
{
    const TestSound sound = makeSound(dir.file("take.wav"), 2000);
    ASSERT_TRUE(h->loadSoundFile(nullptr, sound.path.c_str()));
    IdentityEffect identity;
    h->setEffect(identity.fx.get());
    EXPECT_EQ(h->getEffect(), identity.fx.get());
    h->startPlayback();
    ASSERT_TRUE(h->isPlaying());
    EXPECT_TRUE(identity.fx->isRunning());
    runFrames(h, 8000);
    const Output out = finish(h, 2);
    EXPECT_FALSE(identity.fx->isRunning());
    EXPECT_GE(GlobalClock::instance().getSamplePos(), 8000u - kEngineDelay); // the engine counts its blocks

    const size_t start = out.firstSound();
    ASSERT_GT(out.frames(), start + 5000);
    for (size_t m = 0; m < 5000; ++m)
    {
        const size_t k = m % sound.left.size();
        ASSERT_EQ(out.at(start + m, 0), sound.left[k]) << "frame " << m;
        ASSERT_EQ(out.at(start + m, 1), sound.right[k]) << "frame " << m;
    }
    h->setEffect(nullptr);
}

// An effect as a designer has it before the first wire: where its Audio In
// and Audio Out are there but nothing reaches Audio Out, the file is not
// heard, only silence (the callback processes in place: never the file's
// samples left standing in the buffer). An effect without a pair of
// terminals has nothing to run, and the file plays as it is.
TEST_F(AudioHandlerTest, AnEffectWhoseAudioOutNothingReachesPlaysSilenceOneWithoutTerminalsLetsTheFilePass)
{
    struct Case
    {
        const char* name;
        bool mono, stereo; // the pairs of terminals the effect has, none wired
    };
    const Case cases[] = {
        {"mono pair", true, false},
        {"stereo pair", false, true},
        {"no terminals", false, false},
    };
    const TestSound sound = makeSound(dir.file("take.wav"), 2000);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioHandler::destroyInstance();
        clearOutput();
        h = AudioHandler::instance();
        ASSERT_TRUE(h->loadSoundFile(nullptr, sound.path.c_str()));
        CompoundModule fx(kCompoundTypeId, "Unwired", 44100u, nullptr);
        if (c.mono)
            for (auto [type, input] : {std::pair{kMonoAudioInTypeId, 1}, std::pair{kMonoAudioOutTypeId, 0}})
                fx.adoptModule(std::make_unique<Terminator>(type, input ? "Audio In" : "Audio Out", 44100.0,
                                                            input, &fx));
        if (c.stereo)
            for (auto [type, input] :
                 {std::pair{kStereoAudioInTypeId, 1}, std::pair{kStereoAudioOutTypeId, 0}})
                fx.adoptModule(std::make_unique<TerminatorS>(type, input ? "Audio In" : "Audio Out", 44100.0,
                                                             input, &fx));
        h->setEffect(&fx);
        h->startPlayback();
        ASSERT_TRUE(h->isPlaying());
        runFrames(h, 8000);
        const Output out = finish(h, 2);
        h->setEffect(nullptr);
        ASSERT_GE(out.frames(), 8000u);
        if (c.mono || c.stereo)
        {
            EXPECT_EQ(out.firstSound(), out.frames()) << "heard: " << out.at(out.firstSound(), 0);
            continue;
        }
        const size_t start = out.firstSound();
        ASSERT_GT(out.frames(), start + 5000);
        for (size_t m = 0; m < 5000; ++m)
        {
            ASSERT_EQ(out.at(start + m, 0), sound.left[m % sound.left.size()]) << "frame " << m;
            ASSERT_EQ(out.at(start + m, 1), sound.right[m % sound.right.size()]) << "frame " << m;
        }
    }
}

// Live input comes out unchanged, with no effect and with an identity effect,
// and the input channels are read as chosen.
TEST_F(AudioHandlerTest, LiveInputPassesThrough)
{
    struct
    {
        const char* name;
        bool engineEffect;
        bool halfAndInvert; // a plain target with a known response instead
        int inLeft, inRight;
    } cases[] = {{"NoEffect", false, false, 0, 1},
                 {"IdentityEffect", true, false, 0, 1},
                 {"SwappedInputs", false, false, 1, 0},
                 {"HalfAndInvertTarget", false, true, 0, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioHandler::destroyInstance();
        clearOutput();
        h = AudioHandler::instance();
        // Input frames of the test device: two channels, every sample non-zero.
        std::vector<float> input;
        const size_t frames = 44100 * 2;
        for (size_t k = 0; k < frames; ++k)
        {
            input.push_back(float(k + 1) / 200000.0f);
            input.push_back(-float(k + 1) / 400000.0f);
        }
        writeFloats(inFile(), input);
        ASSERT_TRUE(h->selectOutputDevice("[ALSA] sdxtest"));
        ASSERT_TRUE(h->selectInputDevice("[ALSA] sdxtest"));
        h->setInputChLeft(c.inLeft);
        h->setInputChRight(c.inRight);
        IdentityEffect identity;
        if (c.engineEffect)
            h->setEffect(identity.fx.get());
        HalfAndInvert half;
        if (c.halfAndInvert)
            h->setEffectTarget(&half);
        h->startMonitoring();
        ASSERT_TRUE(h->isMonitoring());
        EXPECT_FALSE(h->isPlaying());
        if (c.halfAndInvert)
        {
            // Reset once when attached and once as live input starts; running
            // from the start of the stream.
            EXPECT_EQ(half.resets, 2);
            EXPECT_TRUE(half.running);
        }
        runFrames(h, 20000);
        const Output out = finish(h, 2);
        h->setEffect(nullptr);

        const float leftGain = c.halfAndInvert ? 0.5f : 1.0f;
        const float rightGain = c.halfAndInvert ? -1.0f : 1.0f;
        const size_t start = out.firstSound();
        ASSERT_GT(out.frames(), start + 15000);
        for (size_t m = 0; m < 15000; ++m)
        {
            ASSERT_EQ(out.at(start + m, 0), input[m * 2 + size_t(c.inLeft)] * leftGain) << "frame " << m;
            ASSERT_EQ(out.at(start + m, 1), input[m * 2 + size_t(c.inRight)] * rightGain) << "frame " << m;
        }
    }
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(AudioHandlerTest, OutputChannelsGoWhereChosen)
{
    const TestSound sound = makeSound(dir.file("take.wav"), 1000);
    ASSERT_TRUE(h->loadSoundFile(nullptr, sound.path.c_str()));
    h->setOutputChLeft(3);
    h->setOutputChRight(0);
    h->startPlayback();
    ASSERT_TRUE(h->isPlaying());
    EXPECT_EQ(h->getOutputChannelCount(), 4);
    runFrames(h, 6000);
    const Output out = finish(h, 4);

    const size_t start = out.firstSound();
    ASSERT_GT(out.frames(), start + 4000);
    for (size_t m = 0; m < 4000; ++m)
    {
        const size_t k = m % sound.left.size();
        ASSERT_EQ(out.at(start + m, 3), sound.left[k]) << "frame " << m;
        ASSERT_EQ(out.at(start + m, 0), sound.right[k]) << "frame " << m;
    }
    // Channels 1 and 2 get nothing from the host, not even noise.
    for (size_t f = 0; f < out.frames(); ++f)
    {
        ASSERT_EQ(out.at(f, 1), 0.0f) << "frame " << f;
        ASSERT_EQ(out.at(f, 2), 0.0f) << "frame " << f;
    }
    // The driver's buffer may hold anything when the callback gets it: the
    // callback itself clears the channels it does not play on.
    std::vector<float> buffer(64 * 4, 7.0f);
    h->processBuffer(nullptr, buffer.data(), 64);
    for (size_t f = 0; f < 64; ++f)
    {
        EXPECT_EQ(buffer[f * 4 + 1], 0.0f) << "frame " << f;
        EXPECT_EQ(buffer[f * 4 + 2], 0.0f) << "frame " << f;
        EXPECT_LT(buffer[f * 4 + 3], 1.0f) << "frame " << f; // the sound, not what was there
        EXPECT_LT(buffer[f * 4 + 0], 0.0f) << "frame " << f;
    }
    EXPECT_TRUE(messages.requests.empty());
}

// A stored device that is not there: the default device plays, and the name
// the user chose stays in the settings for the day the device is back.
TEST_F(AudioHandlerTest, AMissingDeviceFallsBackToTheDefaultAndKeepsItsName)
{
    EXPECT_FALSE(h->selectOutputDevice("[ALSA] Scarlett 2i2 USB"));
    EXPECT_TRUE(h->isOutputMissing());
    EXPECT_EQ(h->deviceDisplayName(h->getOutputDevice(), 0), "[ALSA] default");
    EXPECT_EQ(h->outputDeviceName(), "[ALSA] Scarlett 2i2 USB");
    EXPECT_FALSE(h->selectInputDevice("[ALSA] Line In 3/4"));
    EXPECT_TRUE(h->isInputMissing());
    EXPECT_EQ(h->deviceDisplayName(h->getInputDevice(), 1), "[ALSA] default");
    EXPECT_EQ(h->inputDeviceName(), "[ALSA] Line In 3/4");

    // The default device plays meanwhile.
    const TestSound sound = makeSound(dir.file("take.wav"), 500);
    ASSERT_TRUE(h->loadSoundFile(nullptr, sound.path.c_str()));
    h->startPlayback();
    ASSERT_TRUE(h->isPlaying());
    runFrames(h, 3000);
    const Output out = finish(h, 2);
    EXPECT_LT(out.firstSound(), out.frames());

    // The settings store the names that were asked for.
    installAudioMidiDeviceHooks();
    writePreferences();
    std::string stored;
    ASSERT_TRUE(SettingsKey::open().readText("OutputDeviceName", stored));
    EXPECT_EQ(stored, "[ALSA] Scarlett 2i2 USB");
    ASSERT_TRUE(SettingsKey::open().readText("InputDeviceName", stored));
    EXPECT_EQ(stored, "[ALSA] Line In 3/4");
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(AudioHandlerTest, DevicesAreChosenByExactNameAndOnlyWithChannelsInThatDirection)
{
    struct
    {
        const char* name;
        bool output; // else input
        bool taken;
    } cases[] = {
        {"[ALSA] sdxtest", true, true},     {"[ALSA] sdxtest", false, true},
        {"[ALSA] sdxcapture", true, false}, {"[ALSA] sdxcapture", false, true},
        {"[ALSA] SDXTEST", true, false},    {"[ALSA] sdxtest ", false, false},
        {"sdxtest", true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.output ? " for output" : " for input"));
        const bool taken = c.output ? h->selectOutputDevice(c.name) : h->selectInputDevice(c.name);
        EXPECT_EQ(taken, c.taken);
        if (c.taken)
            EXPECT_EQ(c.output ? h->outputDeviceName() : h->inputDeviceName(), c.name);
        else
            EXPECT_EQ(c.output ? h->outputDeviceName() : h->inputDeviceName(),
                      c.name); // kept for the settings
    }
    // An empty name is missing too; with nothing asked for, the default's
    // name is the one to store.
    EXPECT_FALSE(h->selectOutputDevice(""));
    EXPECT_EQ(h->outputDeviceName(), "[ALSA] default");
    EXPECT_FALSE(h->selectInputDevice(""));
    EXPECT_EQ(h->inputDeviceName(), "[ALSA] default");
    EXPECT_TRUE(messages.requests.empty());
}

// Settings no device can follow give the host's messages, and nothing plays.
TEST_F(AudioHandlerTest, ImpossibleRatesAndChannelsAreReported)
{
    const std::string rateText = "Failed connecting to audio hardware - sample rate not supported.\n\n"
                                 "Go to Options->Preferences and select a different sample rate.";
    const std::string openText = "Failed opening audio device.";
    struct
    {
        const char* name;
        int rate;
        int outLeft, inRight;
        bool monitoring;
        std::string openMessage;
        std::string startMessage;
    } cases[] = {
        {"RateTooHigh", 1000000, 0, 1, false, rateText, "Failed to start playback"},
        {"RateTooLow", 100, 0, 1, false, rateText, "Failed to start playback"},
        {"OutputChannelBeyondTheDevice", 44100, 200, 1, false, openText, "Failed to start playback"},
        {"NegativeOutputChannel", 44100, -1, 1, false, openText, "Failed to start playback"},
        {"HugeOutputChannel", 44100, 2147483647, 1, false, openText, "Failed to start playback"},
        {"InputChannelBeyondTheDevice", 44100, 0, 500, true, openText,
         "Failed to start monitoring live input"},
    };
    const TestSound sound = makeSound(dir.file("take.wav"), 500);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioHandler::destroyInstance();
        h = AudioHandler::instance();
        ASSERT_TRUE(h->loadSoundFile(nullptr, sound.path.c_str()));
        ASSERT_TRUE(h->selectOutputDevice("[ALSA] sdxtest"));
        ASSERT_TRUE(h->selectInputDevice("[ALSA] sdxtest"));
        ASSERT_TRUE(h->hasStream()); // open, output only
        // A channel setting reopens at once (and reports the failure then).
        h->setInputChRight(c.inRight);
        h->setOutputChLeft(c.outLeft);
        messages.clear();
        gSampleRate = c.rate;
        if (c.monitoring)
            h->startMonitoring();
        else
            h->startPlayback();
        EXPECT_FALSE(h->isPlaying());
        EXPECT_FALSE(h->isMonitoring());
        EXPECT_FALSE(h->hasStream());
        const std::vector<std::pair<std::string, std::string>> expected = {{c.openMessage, "Oops"},
                                                                           {c.startMessage, "Error"}};
        EXPECT_EQ(messages.shown(), expected);
        for (const auto& r : messages.requests)
            EXPECT_TRUE(r.centred);
        gSampleRate = 44100;
    }
}

TEST_F(AudioHandlerTest, StopAndRestartRules)
{
    // Nothing open: stopping answers false and says nothing.
    AudioHandler::destroyInstance();
    h = AudioHandler::instance();
    EXPECT_FALSE(h->hasStream());
    EXPECT_FALSE(h->stopStream());
    EXPECT_FALSE(h->abortStream());
    EXPECT_EQ(h->getCpuLoad(), 0.0);
    // Live input cannot start without a stream to start from.
    h->startMonitoring();
    EXPECT_FALSE(h->isMonitoring());
    EXPECT_TRUE(messages.requests.empty());

    const TestSound sound = makeSound(dir.file("take.wav"), 700);
    ASSERT_TRUE(h->loadSoundFile(nullptr, sound.path.c_str()));
    ASSERT_TRUE(h->selectOutputDevice("[ALSA] sdxtest"));
    EXPECT_TRUE(h->hasStream());  // open, not started
    EXPECT_TRUE(h->stopStream()); // an open, stopped stream stops fine

    IdentityEffect identity;
    h->setEffect(identity.fx.get());
    h->startPlayback();
    ASSERT_TRUE(h->isPlaying());
    runFrames(h, 4000);
    const double load = h->getCpuLoad();
    EXPECT_GE(load, 0.0);
    EXPECT_LE(load, 1.0);

    // The same setting again does not touch the stream: its count goes on.
    const uint64_t before = h->framesProcessed();
    h->setBufferMs(500);
    h->setOutputChLeft(0);
    h->setInputChRight(1);
    EXPECT_GE(h->framesProcessed(), before);
    EXPECT_TRUE(h->isPlaying());
    // A new value reopens and restarts what ran.
    h->setBufferMs(200);
    EXPECT_TRUE(h->isPlaying());
    runFrames(h, 2000);

    // From playback to live input: the sample clock is not started again.
    ASSERT_TRUE(h->selectInputDevice("[ALSA] sdxtest"));
    EXPECT_TRUE(h->isPlaying()); // the reopen restarted playback (and its clock)
    runFrames(h, 2000);
    const uint32_t clock = GlobalClock::instance().getSamplePos();
    EXPECT_GT(clock, 0u);
    h->startMonitoring();
    ASSERT_TRUE(h->isMonitoring());
    EXPECT_FALSE(h->isPlaying());
    EXPECT_GE(GlobalClock::instance().getSamplePos(), clock);

    // Suspend remembers live input, resume brings it back.
    h->suspend();
    EXPECT_FALSE(h->isRunning());
    EXPECT_FALSE(identity.fx->isRunning());
    h->resume();
    EXPECT_TRUE(h->isMonitoring());
    h->stop();
    EXPECT_FALSE(h->isRunning());
    h->stop();   // already stopped: fine, no message
    h->resume(); // nothing remembered now
    EXPECT_FALSE(h->isRunning());

    h->startPlayback();
    ASSERT_TRUE(h->isPlaying());
    h->abort();
    EXPECT_FALSE(h->isRunning());
    EXPECT_TRUE(messages.requests.empty());
    h->setEffect(nullptr);
}

// The effect can be swapped while the stream runs (the algorithm frame does
// so); the callback never sees half a change.
TEST_F(AudioHandlerTest, EffectsCanBeAttachedWhileTheStreamRuns)
{
    const TestSound sound = makeSound(dir.file("take.wav"), 700);
    ASSERT_TRUE(h->loadSoundFile(nullptr, sound.path.c_str()));
    h->startPlayback();
    ASSERT_TRUE(h->isPlaying());
    for (int i = 0; i < 200; ++i)
    {
        IdentityEffect identity;
        HalfAndInvert half;
        h->setEffect(identity.fx.get());
        h->setEffectTarget(&half);
        h->setEffectTarget(nullptr);
        // Loading a sound file meanwhile is safe as well.
        if (i % 50 == 0)
        {
            ASSERT_TRUE(h->loadSoundFile(nullptr, sound.path.c_str()));
        }
    }
    runFrames(h, 2000);
    h->stop();
    EXPECT_TRUE(messages.requests.empty());
}

// Ten minutes of playback, simulated buffer by buffer with irregular sizes:
// the looping file comes out without a dropped or repeated frame, through
// the engine's 32-sample delay.
TEST_F(AudioHandlerTest, TenMinutesOfLoopingPlaybackStayContinuous)
{
    const TestSound sound = makeSound(dir.file("loop.wav"), 4417);
    ASSERT_TRUE(h->loadSoundFile(nullptr, sound.path.c_str()));
    IdentityEffect identity;
    h->setEffect(identity.fx.get());
    identity.fx->setRunning(true);
    const uint64_t total = 10ull * 60 * 44100;
    const unsigned long sizes[] = {512, 441, 64, 1, 1000, 4096, 5000, 33, 2048, 97};
    std::vector<float> out(5000 * 2);
    uint64_t n = 0;
    size_t which = 0;
    uint64_t bad = 0;
    while (n < total)
    {
        const unsigned long frames = sizes[which++ % (sizeof sizes / sizeof *sizes)];
        h->processBuffer(nullptr, out.data(), frames);
        for (unsigned long i = 0; i < frames; ++i, ++n)
        {
            float l = 0.0f, r = 0.0f;
            if (n >= uint64_t(kEngineDelay))
            {
                const size_t k = size_t((n - kEngineDelay) % sound.left.size());
                l = sound.left[k];
                r = sound.right[k];
            }
            if (out[i * 2] != l || out[i * 2 + 1] != r)
                ++bad;
        }
        ASSERT_EQ(bad, 0u) << "at frame " << n;
    }
    h->setEffect(nullptr);
}

// A tone burst as the output carries it: where it starts and ends (first and
// last sample above a threshold) and its frequency from its zero crossings.
struct Burst
{
    size_t first = 0, last = 0;
    double hertz = 0.0;
};

// The whole bursts of the left channel, each followed by silence.
std::vector<Burst> tonesIn(const Output& out, int rate)
{
    constexpr float kLoud = 0.1f;         // the tones are at half scale
    const size_t gap = size_t(rate / 50); // 20 ms of quiet ends a burst
    std::vector<Burst> bursts;
    bool inBurst = false;
    Burst b;
    for (size_t f = 0; f < out.frames(); ++f)
    {
        if (std::fabs(out.at(f, 0)) > kLoud)
        {
            if (!inBurst)
                b.first = f;
            inBurst = true;
            b.last = f;
        }
        else if (inBurst && f - b.last > gap)
        {
            inBurst = false;
            // Rising zero crossings 10 ms inside both ends, placed between samples.
            const size_t margin = size_t(rate / 100);
            double firstCross = -1.0, lastCross = -1.0;
            int crossings = 0;
            for (size_t k = b.first + margin; k + 1 < b.last - margin; ++k)
            {
                const float x0 = out.at(k, 0), x1 = out.at(k + 1, 0);
                if (x0 < 0.0f && x1 >= 0.0f)
                {
                    const double at = double(k) + double(x0) / double(x0 - x1);
                    if (firstCross < 0.0)
                        firstCross = at;
                    lastCross = at;
                    ++crossings;
                }
            }
            if (crossings > 1)
                b.hertz = double(crossings - 1) * rate / (lastCross - firstCross);
            bursts.push_back(b);
        }
    }
    return bursts;
}

// Tone files of every kind, at the common rates, through the real stream at
// 44.1 and 48 kHz: the tone keeps its pitch and its length, and the file its
// length as it loops.
TEST_F(AudioHandlerTest, ToneFilesPlayAtTheirOwnPitchAndLengthAtEveryRate)
{
    constexpr double kTone = 1000.0, kToneSeconds = 0.2, kFileSeconds = 0.3;
    struct ToneFile
    {
        std::string path;
        int rate;
    };
    std::vector<ToneFile> files;
    for (const char* ext : {"wav", "aif", "ogg"})
        for (int rate : {44100, 48000, 96000})
        {
            const std::string path = dir.file("tone" + std::to_string(rate) + "." + ext);
            const int rc = TempDir::run({"sox", "-n", "-r", std::to_string(rate), "-c", "2", "-b", "16", path,
                                         "synth", "0.2", "sine", "1000", "vol", "0.5", "pad", "0", "0.1"});
            if (rc == -1)
                GTEST_SKIP() << "sox is not installed";
            ASSERT_EQ(rc, 0) << path;
            files.push_back({path, rate});
        }
    for (int running : {44100, 48000})
    {
        gSampleRate = running;
        for (const ToneFile& file : files)
        {
            SCOPED_TRACE(file.path + " at " + std::to_string(running) + " Hz");
            clearOutput();
            ASSERT_TRUE(h->loadSoundFile(nullptr, file.path.c_str()));
            h->startPlayback();
            ASSERT_TRUE(h->isPlaying());
            runFrames(h, uint64_t(running * kFileSeconds * 3.5));
            const Output out = finish(h, 2);
            const std::vector<Burst> bursts = tonesIn(out, running);
            ASSERT_GE(bursts.size(), 2u);
            const double tolerance = 0.003 * running; // 3 ms
            for (size_t i = 0; i < bursts.size(); ++i)
            {
                const Burst& b = bursts[i];
                EXPECT_NEAR(double(b.last - b.first + 1), kToneSeconds * running, tolerance) << "burst " << i;
                EXPECT_NEAR(b.hertz, kTone, 2.0) << "burst " << i;
                if (i > 0)
                {
                    EXPECT_NEAR(double(b.first - bursts[i - 1].first), kFileSeconds * running, tolerance)
                        << "burst " << i;
                }
            }
        }
    }
    EXPECT_TRUE(messages.requests.empty());
}

// A new rate reaches everything that plays: the stream, the effect and the
// sound file, which goes on at its own pitch and length at the new rate.
TEST_F(AudioHandlerTest, ARateChangeRestartsWhatRanWithTheEffectAndTheSoundFileAtTheNewRate)
{
    constexpr double kTone = 1000.0, kToneSeconds = 0.2, kFileSeconds = 0.3;
    const std::string path = dir.file("tone44100.wav");
    const int rc = TempDir::run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth", "0.2",
                                 "sine", "1000", "vol", "0.5", "pad", "0", "0.1"});
    if (rc == -1)
        GTEST_SKIP() << "sox is not installed";
    ASSERT_EQ(rc, 0);
    IdentityEffect identity;
    h->setEffect(identity.fx.get());
    ASSERT_TRUE(h->selectOutputDevice("[ALSA] sdxtest"));
    ASSERT_TRUE(h->loadSoundFile(nullptr, path.c_str()));
    h->startPlayback();
    ASSERT_TRUE(h->isPlaying());
    runFrames(h, 10000);

    h->setSampleRate(48000);
    EXPECT_EQ(gSampleRate, 48000);
    EXPECT_TRUE(h->isPlaying());
    EXPECT_EQ(identity.fx->getSampleRateHz(), 48000u);
    for (const auto& child : identity.fx->getChildren())
        EXPECT_EQ(child->getSampleRateHz(), 48000u) << child->getName();
    runFrames(h, uint64_t(48000 * kFileSeconds * 3.5));
    // The same rate again touches nothing: the stream keeps counting.
    const uint64_t counted = h->framesProcessed();
    h->setSampleRate(48000);
    EXPECT_GE(h->framesProcessed(), counted);

    // The device's file holds what the stream reopened at 48000 Hz played.
    const Output out = finish(h, 2);
    const std::vector<Burst> bursts = tonesIn(out, 48000);
    ASSERT_GE(bursts.size(), 2u);
    const double tolerance = 0.003 * 48000; // 3 ms
    for (size_t i = 0; i < bursts.size(); ++i)
    {
        EXPECT_NEAR(double(bursts[i].last - bursts[i].first + 1), kToneSeconds * 48000, tolerance) << i;
        EXPECT_NEAR(bursts[i].hertz, kTone, 2.0) << i;
        if (i > 0)
        {
            EXPECT_NEAR(double(bursts[i].first - bursts[i - 1].first), kFileSeconds * 48000, tolerance) << i;
        }
    }

    // Live input goes on as live input.
    ASSERT_TRUE(h->selectInputDevice("[ALSA] sdxtest"));
    h->startMonitoring();
    ASSERT_TRUE(h->isMonitoring());
    h->setSampleRate(44100);
    EXPECT_TRUE(h->isMonitoring());
    EXPECT_FALSE(h->isPlaying());
    EXPECT_EQ(identity.fx->getSampleRateHz(), 44100u);
    runFrames(h, 4410);
    h->stop();
    h->setEffect(nullptr);
    EXPECT_TRUE(messages.requests.empty());
}

// The rates the preferences offer: what a device takes in each direction.
TEST_F(AudioHandlerTest, TellsWhichRatesADeviceTakes)
{
    const int test = deviceIndex("[ALSA] sdxtest");
    const int captureOnly = deviceIndex("[ALSA] sdxcapture");
    ASSERT_GE(test, 0);
    ASSERT_GE(captureOnly, 0);
    const struct
    {
        int device, direction, rate;
        bool taken;
    } cases[] = {
        {test, 0, 44100, true},        {test, 0, 48000, true},
        {test, 0, 96000, true},        {test, 0, 1000000, false},
        {test, 0, 0, false},           {test, 1, 88200, true},
        {captureOnly, 1, 48000, true}, {captureOnly, 0, 48000, false},
        {-1, 0, 44100, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(h->acceptsSampleRate(c.device, c.direction, c.rate), c.taken)
            << c.device << " " << c.direction << " " << c.rate;
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(AudioHandlerTest, SoundFilesThatCannotPlayAreReported)
{
    WavSpec w500;
    w500.rate = 500; // no rate the workbench runs at: it cannot be converted
    w500.data = std::vector<uint8_t>(40, 1);
    writeBytes(dir.file("rate.wav"), makeWav(w500));
    writeBytes(dir.file("notes.txt"), {'h', 'i'});
    // An MP3 (an ID3 tag, then frames) renamed in a file manager.
    writeBytes(dir.file("song.wav"), {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0, 0xFF, 0xFB, 0x90, 0x64, 0, 0});
    const auto couldNot = [](const std::string& path,
                             const std::string& why) -> std::pair<std::string, std::string> {
        return {"Couldn't load AudioFile [" + path + "]:\n" + why + ".", "Error"};
    };
    struct
    {
        std::string path;
        std::vector<std::pair<std::string, std::string>> shown;
    } cases[] = {
        {dir.file("notes.txt"),
         {{"This file is not supported.", "Audio Engine Info"},
          couldNot(
              dir.file("notes.txt"),
              "its name does not end in .wav, .aif, .aiff or .ogg, the kinds of sound file played here")}},
        {dir.file("missing.wav"),
         {couldNot(dir.file("missing.wav"), "the file does not exist or cannot be read")}},
        {dir.file("song.wav"),
         {couldNot(
             dir.file("song.wav"),
             "its name says WAV but it does not hold WAV sound (is it a file of another kind, renamed?)")}},
        {dir.file("rate.wav"),
         {{"Couldn't load AudioFile [" + dir.file("rate.wav") +
               "]:\nThat wave file has a sample rate of 500 Hz. You can only load files of 1000 to 1000000 "
               "Hz.",
           "Error"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        messages.clear();
        EXPECT_FALSE(h->loadSoundFile(nullptr, c.path.c_str()));
        EXPECT_EQ(messages.shown(), c.shown);
    }
    EXPECT_FALSE(h->hasSoundFile());
}

// Counts what a load tells and cancels at the call asked for (0: never).
struct CancellingProgress final : public SoundLoadProgress
{
    CancellingProgress(int& calls, int cancelAt, bool outOfMemory = false)
        : calls(calls), cancelAt(cancelAt), outOfMemory(outOfMemory)
    {
    }
    // outOfMemory: the display runs out of memory as it is brought up to
    // date that time (it paints, and may allocate), where it cancels without.
    bool update(double) override
    {
        if (++calls == cancelAt && outOfMemory)
            throw std::bad_alloc();
        return calls != cancelAt;
    }
    int& calls;
    int cancelAt;
    bool outOfMemory;
};

// Writes the first part of a sound file into a named pipe and then stalls,
// the pipe held open, until the test is done with it (or its patience is
// spent: the pipe then ends, so a reader that did not hear Cancel loads
// what came instead of hanging the test).
class StalledWriter
{
  public:
    StalledWriter(std::string fifo, std::vector<uint8_t> part)
        : mFifo(std::move(fifo)), mPart(std::move(part)), mThread([this] { run(); })
    {
    }
    ~StalledWriter() { finish(); }
    StalledWriter(const StalledWriter&) = delete;
    StalledWriter& operator=(const StalledWriter&) = delete;

    // The whole part is written and the reader has taken every byte of it:
    // what it reads next it waits for.
    bool stalled()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        int unread = 0;
        return mWritten && mFd >= 0 && ::ioctl(mFd, FIONREAD, &unread) == 0 && unread == 0;
    }

    // Answers whether the whole part was written.
    bool finish()
    {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mDone = true;
        }
        mChanged.notify_all();
        if (mThread.joinable())
            mThread.join();
        return mWritten;
    }

  private:
    void run()
    {
        // A writer opens without waiting only while a reader has the pipe open.
        int fd = -1;
        sdxtest::waitUntil([&] { return (fd = ::open(mFifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }, [] {},
                           sdxtest::kPatience, std::chrono::milliseconds(2));
        if (fd < 0)
            return;
        ::fcntl(fd, F_SETFL, 0);
        size_t at = 0;
        while (at < mPart.size())
        {
            const ssize_t n = ::write(fd, mPart.data() + at, mPart.size() - at);
            if (n <= 0)
                break; // the reader closed its end
            at += size_t(n);
        }
        std::unique_lock<std::mutex> lock(mMutex);
        mFd = fd;
        mWritten = at == mPart.size();
        mChanged.wait_for(lock, sdxtest::kPatience, [this] { return mDone; });
        ::close(fd);
        mFd = -1;
    }

    std::string mFifo;
    std::vector<uint8_t> mPart;
    std::mutex mMutex;
    std::condition_variable mChanged;
    int mFd = -1;
    bool mDone = false;
    bool mWritten = false;
    std::thread mThread; // last: it starts once the rest is made
};

// Presses Cancel once the pipe has stalled part way.
struct CancellingWhenStalled final : public SoundLoadProgress
{
    CancellingWhenStalled(int& calls, StalledWriter& writer) : calls(calls), writer(writer) {}
    bool update(double) override
    {
        ++calls;
        return !writer.stalled();
    }
    int& calls;
    StalledWriter& writer;
};

// A new sound replaces the one loaded only when it is whole: a file refused
// for its length (before any memory is taken), a damaged one (an Ogg file
// whose decoder fails at once, or after its first link), a load the user
// cancels (also one from a named pipe whose writer has stalled part way,
// the sound that came so far held), or one that runs out of memory (here
// where the progress display is brought up to date, in the middle of a
// WAV file's conversion and of an Ogg file's decoding, where the decoder
// reads) leaves the sound loaded before playing as it did.
TEST_F(AudioHandlerTest, AFailedOrCancelledLoadLeavesTheSoundLoadedBefore)
{
    const TestSound sound = makeSound(dir.file("take.wav"), 3001);
    ASSERT_TRUE(h->loadSoundFile(nullptr, sound.path.c_str()));
    writeSilentWav(dir.file("long.wav"), 44100, 1, SoundFileReader::kMaxSeconds * 44100 + 1);
    writeBytes(dir.file("broken.wav"), {'R', 'I', 'F', 'F'});
    WavSpec other;
    other.rate = 48000;
    other.data = std::vector<uint8_t>(4 * 200000, 0x20); // several pieces to convert
    writeBytes(dir.file("other.wav"), makeWav(other));
    const int enc = encodeOggTone(dir.path(), dir.file("short.ogg"), {22050, 1, 6615, 440.0, 440.0, 0.5}, 1);
    if (enc == -1)
        GTEST_SKIP() << "oggenc is not installed";
    ASSERT_EQ(enc, 0);
    ASSERT_EQ(encodeOggTone(dir.path(), dir.file("stereo.ogg"), {44100, 2, 44100, 440.0, 660.0, 0.5}, 2), 0);
    ASSERT_GT(damageSetupHeader(dir.file("short.ogg"), dir.file("damaged.ogg")), 0u);
    ASSERT_GT(damageSetupHeader(dir.file("stereo.ogg"), dir.file("damaged stereo.ogg")), 0u);
    chainFiles({dir.file("short.ogg"), dir.file("damaged stereo.ogg")}, dir.file("damaged chain.ogg"));
    // A pipe whose writer sends the header and part of the sound it states,
    // then stalls.
    const std::string pipe = dir.file("stalled.wav");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::vector<uint8_t> whole = makeWav(other);
    const std::vector<uint8_t> part(whole.begin(), whole.begin() + long(whole.size() / 2));
    struct PipeErrorsNotSignals
    {
        PipeErrorsNotSignals() : before(std::signal(SIGPIPE, SIG_IGN)) {}
        ~PipeErrorsNotSignals() { std::signal(SIGPIPE, before); }
        void (*before)(int);
    } pipeErrors;
    int calls = 0;
    int cancelAt = 0;
    bool outOfMemory = false;
    std::optional<StalledWriter> writer;
    std::vector<std::string> paths;
    h->setSoundLoadProgress(
        [&](wxWindow*, const std::string& path) -> std::unique_ptr<SoundLoadProgress>
        {
            paths.push_back(path);
            if (writer)
                return std::make_unique<CancellingWhenStalled>(calls, *writer);
            return std::make_unique<CancellingProgress>(calls, cancelAt, outOfMemory);
        });
    struct
    {
        std::string path;
        int cancelAt;             // -1: Cancel once the pipe has stalled
        const char* shown;        // the start of the message, or null for none
        bool outOfMemory = false; // at cancelAt, the memory runs out instead
    } cases[] = {
        {dir.file("long.wav"), 0, "That sound file is too long."},
        {dir.file("broken.wav"), 0, "its name says WAV"},
        {dir.file("damaged.ogg"), 0,
         "That Ogg Vorbis file is damaged: decoding stopped 0.00 s into its sound, at byte "},
        {dir.file("damaged chain.ogg"), 0,
         "That Ogg Vorbis file is damaged: decoding stopped 0.30 s into its sound, at byte "},
        {dir.file("other.wav"), 1, nullptr},
        {dir.file("other.wav"), 3, nullptr},
        {pipe, -1, nullptr},
        {dir.file("other.wav"), 2, SoundFileReader::kNoMemoryText, true},
        {dir.file("stereo.ogg"), 2, SoundFileReader::kNoMemoryText, true},
        {dir.file("stereo.ogg"), 8, SoundFileReader::kNoMemoryText, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path + " cancelled at " + std::to_string(c.cancelAt));
        messages.clear();
        paths.clear();
        calls = 0;
        cancelAt = c.cancelAt;
        outOfMemory = c.outOfMemory;
        writer.reset();
        if (c.cancelAt < 0)
            writer.emplace(pipe, part);
        EXPECT_FALSE(h->loadSoundFile(nullptr, c.path.c_str()));
        if (writer)
        {
            EXPECT_TRUE(writer->finish()) << "the reader did not take the part written";
        }
        EXPECT_EQ(paths, std::vector<std::string>{c.path});
        if (writer)
            EXPECT_GT(calls, 3);
        else if (c.cancelAt)
            EXPECT_EQ(calls, c.cancelAt);
        else if (c.path.find(".ogg") == std::string::npos)
        {
            EXPECT_EQ(calls,
                      0); // refused before decoding (an Ogg file tells its progress from its first read)
        }
        if (c.shown)
        {
            ASSERT_EQ(messages.requests.size(), 1u);
            EXPECT_NE(messages.requests[0].text.find(c.shown), std::string::npos)
                << messages.requests[0].text;
        }
        else
            EXPECT_TRUE(messages.requests.empty());

        clearOutput();
        h->startPlayback();
        ASSERT_TRUE(h->isPlaying());
        runFrames(h, 6000);
        const Output out = finish(h, 2);
        const size_t start = out.firstSound();
        ASSERT_GT(out.frames(), start + 4000);
        // Playback goes on where it stopped: the first frame heard tells where.
        size_t from = 0;
        while (from < sound.left.size() && sound.left[from] != out.at(start, 0))
            ++from;
        for (size_t m = 0; m < 4000; ++m)
        {
            const size_t k = (from + m) % sound.left.size();
            ASSERT_EQ(out.at(start + m, 0), sound.left[k]) << "frame " << m;
            ASSERT_EQ(out.at(start + m, 1), sound.right[k]) << "frame " << m;
        }
    }
    // Not cancelled, the new sound takes the old one's place.
    cancelAt = 0;
    outOfMemory = false;
    writer.reset();
    calls = 0;
    EXPECT_TRUE(h->loadSoundFile(nullptr, dir.file("other.wav").c_str()));
    EXPECT_GT(calls, 3);
    h->setSoundLoadProgress(nullptr);
}

// A rate change whose load of the sound file at the new rate is cancelled
// or fails: the sound made for the old rate is set aside (it would play at
// the wrong pitch), playback stops, Play has nothing to play, and one
// message says why. Once a later load of the file completes it plays again.
TEST_F(AudioHandlerTest, ASoundFileThatDoesNotLoadAtANewRateIsSetAsideUntilItLoads)
{
    const TestSound sound = makeSound(dir.file("take.wav"), 3001);
    const std::string aside = dir.file("moved.wav");
    AudioHandler::setSoundFileChooser(
        [&](wxWindow*, const std::string&, const std::string&, const std::string&, std::string& chosen)
        {
            chosen = sound.path;
            return true;
        });
    const std::string why = "\n\nIt was loaded for 44100 Hz and the audio now runs at 48000 Hz, so it cannot "
                            "play until it loads again: open it again to play it.";
    struct
    {
        const char* name;
        bool cancel; // else the file is moved away
        std::pair<std::string, std::string> shown;
    } cases[] = {
        {"cancelled",
         true,
         {"Loading the sound file [" + sound.path + "] again was cancelled." + why, "Audio Engine Info"}},
        {"missing",
         false,
         {"Couldn't load AudioFile [" + sound.path + "]:\nthe file does not exist or cannot be read." + why,
          "Error"}},
    };
    int calls = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        h->openSoundFileDialog(nullptr);
        ASSERT_TRUE(h->hasSoundFile());
        h->startPlayback();
        ASSERT_TRUE(h->isPlaying());
        runFrames(h, 4000);
        messages.clear();

        if (c.cancel) // every load is cancelled at its first piece
            h->setSoundLoadProgress(
                [&](wxWindow*, const std::string&)
                {
                    calls = 0;
                    return std::make_unique<CancellingProgress>(calls, 1);
                });
        else
            std::filesystem::rename(sound.path, aside);
        h->setSampleRate(48000);
        EXPECT_EQ(gSampleRate, 48000);
        EXPECT_FALSE(h->isPlaying()) << "playback stops";
        EXPECT_FALSE(h->hasSoundFile()) << "Play has nothing to play";
        EXPECT_TRUE(h->hasStream());
        EXPECT_EQ(messages.shown(), (std::vector<std::pair<std::string, std::string>>{c.shown}));
        // Nothing of the old sound plays, even when playback is started.
        clearOutput();
        h->startPlayback();
        runFrames(h, 9600);
        const Output silent = finish(h, 2);
        EXPECT_GT(silent.frames(), 9600u);
        EXPECT_EQ(silent.firstSound(), silent.frames()) << "the sound made for 44100 Hz played";
        // Another rate that fails the same way tells nothing more.
        h->setSampleRate(96000);
        EXPECT_FALSE(h->hasSoundFile());
        EXPECT_EQ(messages.requests.size(), 1u);

        // A load that completes makes the file playable again.
        h->setSoundLoadProgress(nullptr);
        if (!c.cancel)
            std::filesystem::rename(aside, sound.path);
        h->setSampleRate(44100);
        EXPECT_TRUE(h->hasSoundFile());
        EXPECT_FALSE(h->isPlaying()) << "what was stopped stays stopped";
        EXPECT_EQ(messages.requests.size(), 1u);
        clearOutput();
        h->startPlayback();
        ASSERT_TRUE(h->isPlaying());
        runFrames(h, 6000);
        const Output out = finish(h, 2);
        const size_t start = out.firstSound();
        ASSERT_GT(out.frames(), start + 3001);
        for (size_t m = 0; m < 3001; ++m)
            ASSERT_EQ(out.at(start + m, 0), sound.left[m]) << "frame " << m;
    }
    AudioHandler::setSoundFileChooser(nullptr);
}

TEST_F(AudioHandlerTest, OpenAudioFileStopsTheAudioAndRemembersTheFolder)
{
    installAudioMidiDeviceHooks();
    const TestSound sound = makeSound(dir.file("take.wav"), 700);
    std::vector<std::string> startFolders;
    std::string answer;
    AudioHandler::setSoundFileChooser(
        [&](wxWindow*, const std::string& message, const std::string& folder, const std::string& wildcard,
            std::string& chosen)
        {
            EXPECT_EQ(message, "Open sound file");
            // Every spelling the reader takes, upper-case and ".aiff" included.
            EXPECT_EQ(wildcard, "Audio files (*.aif;*.aiff;*.wav;*.ogg)|"
                                "*.aif;*.AIF;*.aiff;*.AIFF;*.aifc;*.AIFC;*.wav;*.WAV;*.ogg;*.OGG");
            startFolders.push_back(folder);
            chosen = answer;
            return !answer.empty();
        });

    // Cancelled: nothing loads, nothing is stored.
    answer.clear();
    h->openSoundFileDialog(nullptr);
    EXPECT_FALSE(h->hasSoundFile());
    EXPECT_EQ(gLastWaveDir, "");

    answer = sound.path;
    h->openSoundFileDialog(nullptr);
    EXPECT_TRUE(h->hasSoundFile());
    EXPECT_EQ(gLastWaveDir, dir.path());
    std::string stored;
    ASSERT_TRUE(SettingsKey::open().readText("LastWaveDir", stored));
    EXPECT_EQ(stored, dir.path());

    // Playing: the audio stops and stays stopped; a file that fails leaves
    // the sound loaded before, and still moves the folder and stores the
    // settings.
    h->startPlayback();
    ASSERT_TRUE(h->isPlaying());
    TempDir other;
    writeBytes(other.file("broken.wav"), {'R', 'I', 'F', 'F'});
    answer = other.file("broken.wav");
    h->openSoundFileDialog(nullptr);
    EXPECT_FALSE(h->isPlaying());
    EXPECT_TRUE(h->hasSoundFile());
    EXPECT_EQ(gLastWaveDir, other.path());
    ASSERT_TRUE(SettingsKey::open().readText("LastWaveDir", stored));
    EXPECT_EQ(stored, other.path());
    EXPECT_EQ(messages.shown(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"Couldn't load AudioFile [" + other.file("broken.wav") +
                       "]:\nits name says WAV but it does not hold WAV sound (is it a file of "
                       "another kind, renamed?).",
                   "Error"}}));

    ASSERT_EQ(startFolders.size(), 3u);
    EXPECT_EQ(startFolders[1], startFolders[0]); // the home folder until a file was opened
    EXPECT_EQ(startFolders[2], dir.path());
    AudioHandler::setSoundFileChooser(nullptr);
}

// The start-up path: the settings apply the stored devices through the
// hooks; a missing output plays on the default and keeps its stored name.
TEST_F(AudioHandlerTest, StoredDevicesAreAppliedAtStartUp)
{
    installAudioMidiDeviceHooks();
    {
        SettingsKey key = SettingsKey::open();
        key.writeText("InstallDir", dir.path());
        key.writeNumber("SampleRate", 44100);
        key.writeText("OutputDeviceName", "[ALSA] Gone Interface");
        key.writeNumber("OutputDeviceChLeft", 1);
        key.writeNumber("OutputDeviceChRight", 0);
        key.writeText("InputDeviceName", "[ALSA] sdxtest");
        key.writeNumber("OutputBufferMs", 80);
    }
    setInitialPreferences();
    readPreferences();
    EXPECT_TRUE(h->isOutputMissing());
    EXPECT_FALSE(h->isInputMissing());
    EXPECT_EQ(h->getOutputChLeft(), 1);
    EXPECT_EQ(h->getOutputChRight(), 0);
    int ms = 0;
    h->getBufferMs(ms);
    EXPECT_EQ(ms, 80);
    // The notice names the device that was not found.
    ASSERT_FALSE(messages.requests.empty());
    EXPECT_EQ(messages.requests[0].title, "Sonadrix Info");
    EXPECT_NE(messages.requests[0].text.find("[ALSA] Gone Interface"), std::string::npos);

    writePreferences();
    std::string stored;
    ASSERT_TRUE(SettingsKey::open().readText("OutputDeviceName", stored));
    EXPECT_EQ(stored, "[ALSA] Gone Interface");
    ASSERT_TRUE(SettingsKey::open().readText("InputDeviceName", stored));
    EXPECT_EQ(stored, "[ALSA] sdxtest");
}

} // namespace
