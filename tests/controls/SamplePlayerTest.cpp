// Sample player: forward, reverse, pitch, channels, trigger restart,
// damaged files, where loading happens, and a sample kept through saving
// and opening the effect.
#include "modules/advanced/SamplePlayer.h"
#include "controls/ControlsTestSupport.h"
#include "engine/EditLock.h"
#include "support/RecordingMessages.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <thread>

using namespace controlstest;
using harness::constant;

namespace
{

class SamplePlayerTest : public ::testing::Test
{
  protected:
    // A player of the given form with a file of the given frames loaded.
    SamplePlayer* makePlayer(bool stereoOut, int frames, int channels = 1)
    {
        auto* p = h.create<SamplePlayer>(stereoOut ? 64 : 63);
        EXPECT_NE(p, nullptr);
        WavSpec spec;
        spec.channels = static_cast<std::uint16_t>(channels);
        spec.samples = countingSamples(frames, channels);
        p->getFileParam()->setFileName(folder.write("sample.wav", makeWav(spec)));
        return p;
    }
    // Frame i of the counting sample, as the player plays it.
    static float frame(int i, int channel = 0) { return pcm(countingSamples(i + 1, 2)[2 * i + channel]); }

    RecordingMessages messages;
    TempFolder folder;
    ControlsHarness h;
};

TEST_F(SamplePlayerTest, ForwardRepeatsTheFileEvery1000Samples)
{
    SamplePlayer* p = makePlayer(false, 1000);
    ASSERT_NE(p->getSample(), nullptr);
    EXPECT_EQ(p->getSample()->frames, 1000);
    EXPECT_TRUE(messages.requests.empty());
    auto* out = h.captureMono(p->getMonoOutput(0));
    h.runSamples(2112);
    ASSERT_EQ(out->left.size(), 2112u);
    for (size_t i = 0; i < out->left.size(); ++i)
        ASSERT_EQ(out->left[i], frame(static_cast<int>(i % 1000))) << i;
    EXPECT_EQ(out->latencies, std::vector<int>(66, 0));
}

TEST_F(SamplePlayerTest, ReverseStartsAtFrameZeroThenRunsBackwards)
{
    for (const char* direction : {"Reverse", "PingPong"})
    {
        SamplePlayer* p = makePlayer(false, 1000);
        choose(param(p, "Direction"), direction);
        auto* out = h.captureMono(p->getMonoOutput(0));
        h.runSamples(1024);
        ASSERT_EQ(out->left.size(), 1024u);
        EXPECT_EQ(out->left[0], frame(0)) << direction;
        for (size_t i = 1; i < 1001; ++i)
            ASSERT_EQ(out->left[i], frame(static_cast<int>(1000 - i))) << direction << " " << i;
        EXPECT_EQ(out->left[1001], frame(999)) << direction; // and round again
        h.effect().deleteModule(out);
        h.effect().deleteModule(p);
    }
}

TEST_F(SamplePlayerTest, PitchTwelveStepsBy1_99999AndInterpolates)
{
    // The stereo form plays a two-channel file: each side interpolates its own channel.
    for (bool stereo : {false, true})
    {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        SamplePlayer* p = makePlayer(stereo, 1000, stereo ? 2 : 1);
        param(p, "Pitch")->setValue(12.0f);
        auto* out = stereo ? h.captureStereo(p->getStereoOutput(0)) : h.captureMono(p->getMonoOutput(0));
        h.runSamples(64);
        const auto step = static_cast<float>(std::exp(12.0 * 0.057761885));
        EXPECT_NEAR(step, 1.99999f, 1e-5f);
        EXPECT_LT(step, 2.0f);
        double pos = 0.0;
        for (size_t i = 0; i < 64; ++i)
        {
            const int i0 = static_cast<int>(pos);
            const auto f = static_cast<float>(pos - std::floor(pos));
            EXPECT_FLOAT_EQ(out->left[i], (1.0f - f) * frame(i0) + f * frame(i0 + 1)) << i;
            if (stereo)
            {
                EXPECT_FLOAT_EQ(out->right[i], (1.0f - f) * frame(i0, 1) + f * frame(i0 + 1, 1)) << i;
            }
            pos += step;
        }
        // Between frames: the second sample lies just short of frame 2.
        EXPECT_LT(out->left[1], frame(2));
        EXPECT_GT(out->left[1], frame(1));
        h.effect().deleteModule(out);
        h.effect().deleteModule(p);
    }
}

TEST_F(SamplePlayerTest, StepLongerThanTheSampleStaysInside)
{
    // Three frames at +48 semitones (a step of 16 frames), both directions:
    // every output lies between the sample's values, nothing is read outside.
    for (const char* direction : {"Forward", "Reverse"})
    {
        SamplePlayer* p = makePlayer(false, 3);
        param(p, "Pitch")->setMax(48.0f);
        param(p, "Pitch")->setValue(48.0f);
        choose(param(p, "Direction"), direction);
        auto* out = h.captureMono(p->getMonoOutput(0));
        h.runBlocks(4);
        ASSERT_EQ(out->left.size(), 128u);
        for (float v : out->left)
        {
            EXPECT_GE(v, frame(0)) << direction;
            EXPECT_LE(v, frame(2)) << direction;
        }
        EXPECT_GE(p->getPlayPosition(), 0.0);
        EXPECT_LT(p->getPlayPosition(), 3.0);
        h.effect().deleteModule(out);
        h.effect().deleteModule(p);
    }
}

TEST_F(SamplePlayerTest, ChannelsOfFileAndForm)
{
    struct Case
    {
        bool stereoOut;
        int channels;
        int leftChannel, rightChannel; // which file channel each side plays
    };
    const Case cases[] = {{false, 2, 0, 0}, {true, 1, 0, 0}, {true, 2, 0, 1}, {false, 1, 0, 0}};
    for (const auto& c : cases)
    {
        ControlsHarness fresh;
        auto* p = fresh.create<SamplePlayer>(c.stereoOut ? 64 : 63);
        WavSpec spec;
        spec.channels = static_cast<std::uint16_t>(c.channels);
        spec.samples = countingSamples(100, c.channels);
        p->getFileParam()->setFileName(folder.write("ch.wav", makeWav(spec)));
        harness::Capture* out =
            c.stereoOut ? fresh.captureStereo(p->getStereoOutput(0)) : fresh.captureMono(p->getMonoOutput(0));
        fresh.runBlock();
        ASSERT_EQ(out->left.size(), 32u);
        for (int i = 0; i < 32; ++i)
        {
            const float l = pcm(spec.samples[static_cast<size_t>(i * c.channels + c.leftChannel)]);
            EXPECT_EQ(out->left[static_cast<size_t>(i)], l);
            if (c.stereoOut)
            {
                const float r = pcm(spec.samples[static_cast<size_t>(i * c.channels + c.rightChannel)]);
                EXPECT_EQ(out->right[static_cast<size_t>(i)], r);
            }
        }
    }
}

TEST_F(SamplePlayerTest, MoreThanTwoChannelsLoadButStaySilent)
{
    SamplePlayer* p = makePlayer(false, 50, 3);
    ASSERT_NE(p->getSample(), nullptr);
    EXPECT_EQ(p->getSample()->channels, 3);
    auto* out = h.captureMono(p->getMonoOutput(0));
    h.runBlocks(2);
    EXPECT_TRUE(out->left.empty());
}

TEST_F(SamplePlayerTest, NothingLoadedPushesNothing)
{
    auto* p = h.create<SamplePlayer>(63);
    auto* out = h.captureMono(p->getMonoOutput(0));
    h.runBlocks(3);
    EXPECT_TRUE(out->blockSizes.empty());
    EXPECT_TRUE(p->isSource());
}

TEST_F(SamplePlayerTest, TriggerRestartsAtFrameZeroOnceWhileHeld)
{
    SamplePlayer* p = makePlayer(false, 1000);
    auto* out = h.captureMono(p->getMonoOutput(0));
    // Exactly at the level is not above it: no restart.
    auto* trig = h.feedMono(p->getMonoInput(0), constant(96, 0.5f));
    h.runBlocks(3); // frames 0 .. 95
    EXPECT_EQ(out->left[64], frame(64));
    // Block 3 rises above 0.5 at sample 10; it arrives after the player's
    // generate, so block 4 starts again at frame 0.
    std::vector<float> rise(32, 0.0f);
    std::fill(rise.begin() + 10, rise.end(), 0.75f);
    trig->setSignal(rise);
    h.runBlock();
    EXPECT_EQ(out->left[96], frame(96));
    trig->setSignal(constant(64, 0.75f)); // held high
    h.runBlock();
    EXPECT_EQ(out->left[128], frame(0));
    EXPECT_EQ(out->left[159], frame(31));
    h.runBlock();
    EXPECT_EQ(out->left[160], frame(32)); // no second restart
    // Falling to the level re-arms; the next rise restarts again.
    trig->setSignal(constant(32, 0.5f));
    h.runBlock();
    trig->setSignal(constant(32, 1.0f));
    h.runBlock();
    h.runBlock();
    EXPECT_EQ(out->left[256], frame(0));
    EXPECT_EQ(h.probe(trig, 21), 21);
}

TEST_F(SamplePlayerTest, DamagedFilesAreReportedAndTheOldSampleKeepsPlaying)
{
    struct Case
    {
        const char* what;
        WavSpec spec;
        const char* message; // "" when the file loads
        int frames;          // frames loaded when it does
    };
    auto spec = [](auto&& tweak)
    {
        WavSpec s;
        s.samples = countingSamples(100);
        tweak(s);
        return s;
    };
    const Case cases[] = {
        {"block align 0", spec([](WavSpec& s) { s.blockAlign = 0; }), "Bad wave file", 0},
        {"8-bit samples", spec([](WavSpec& s) { s.bits = 8; }), "Bad wave file", 0},
        {"cut inside the header", spec([](WavSpec& s) { s.cutAt = 30; }), "Bad wave file", 0},
        {"empty data chunk", spec([](WavSpec& s) { s.samples.clear(); }), "Wave file blank", 0},
        {"data claims 0 bytes", spec([](WavSpec& s) { s.dataDeclared = 0; }), "Wave file blank", 0},
        {"half a frame of data", spec([](WavSpec& s) { s.cutAt = 44 + 1; }), "Wave file blank", 0},
        {"data cut short", spec([](WavSpec& s) { s.cutAt = 44 + 2 * 60; }), "", 60},
        {"data claims more than the file", spec([](WavSpec& s) { s.dataDeclared = 5000; }), "", 100},
        {"data claims 4 GiB", spec([](WavSpec& s) { s.dataDeclared = 0xFFFFFFFFll; }), "", 100},
        {"RIFF claims 4 GiB", spec([](WavSpec& s) { s.riffDeclared = 0xFFFFFFFFll; }), "", 100},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ControlsHarness fresh;
        auto* p = fresh.create<SamplePlayer>(63);
        WavSpec good;
        good.samples = countingSamples(10);
        p->getFileParam()->setFileName(folder.write("good" + std::to_string(n) + ".wav", makeWav(good)));
        ASSERT_NE(p->getSample(), nullptr);
        messages.clear();
        p->getFileParam()->setFileName(folder.write("case" + std::to_string(n++) + ".wav", makeWav(c.spec)));
        if (*c.message)
        {
            ASSERT_EQ(messages.shown().size(), 1u);
            EXPECT_EQ(messages.shown()[0], (std::pair<std::string, std::string>{c.message, "Oops"}));
            EXPECT_EQ(messages.requests[0].kind, MessageKind::Message);
            // The sample loaded before stays, and plays.
            EXPECT_EQ(p->getSample()->frames, 10);
            auto* out = fresh.captureMono(p->getMonoOutput(0));
            fresh.runBlock();
            EXPECT_EQ(out->left[3], frame(3));
        }
        else
        {
            EXPECT_TRUE(messages.requests.empty());
            ASSERT_NE(p->getSample(), nullptr);
            EXPECT_EQ(p->getSample()->frames, c.frames);
        }
    }
}

TEST_F(SamplePlayerTest, NamesThatAreNoWaveFile)
{
    auto* p = h.create<SamplePlayer>(63);
    for (const std::string& name : {folder.file("missing.wav"), folder.path(), std::string("/dev/null")})
    {
        messages.clear();
        p->getFileParam()->setFileName(name);
        EXPECT_EQ(messages.shown(),
                  (std::vector<std::pair<std::string, std::string>>{{"Bad wave file", "Oops"}}))
            << name;
        EXPECT_EQ(p->getSample(), nullptr);
    }
}

TEST_F(SamplePlayerTest, LoadsOnlyANewNonEmptyName)
{
    SamplePlayer* p = makePlayer(false, 100);
    const PlayerSample* first = p->getSample();
    ASSERT_NE(first, nullptr);
    // Other value changes of the parameter (a preset, a controller) do not
    // read the file again, nor does the same name chosen again.
    WavSpec other;
    other.samples = countingSamples(20);
    folder.write("sample.wav", makeWav(other)); // same name, new content
    p->getFileParam()->setValue(0.0f);
    p->getFileParam()->setFileName(p->getFileParam()->getFileName());
    EXPECT_EQ(p->getSample(), first);
    EXPECT_EQ(p->getSample()->frames, 100);
    // An empty name keeps what is loaded.
    p->getFileParam()->setFileName("");
    EXPECT_EQ(p->getSample(), first);
    // A broken file is reported once, not at every later value change.
    p->getFileParam()->setFileName(folder.file("nothing-here.wav"));
    p->getFileParam()->setValue(0.0f);
    p->getFileParam()->setValue(0.0f);
    EXPECT_EQ(messages.requests.size(), 1u);
    // A new name loads.
    p->getFileParam()->setFileName(folder.write("other.wav", makeWav(other)));
    EXPECT_EQ(p->getSample()->frames, 20);
}

TEST_F(SamplePlayerTest, NotificationsFromTheProcessingThreadNeverReadTheFile)
{
    auto* p = h.create<SamplePlayer>(63);
    WavSpec spec;
    spec.samples = countingSamples(30);
    const std::string path = folder.write("late.wav", makeWav(spec));
    EditLock* lock = h.effect().getEditLock();
    ASSERT_NE(lock, nullptr);
    // A block is being processed on this thread: a name set here (as a
    // chaos or modulation notification would arrive) is not loaded here.
    ASSERT_TRUE(lock->tryBeginProcessing());
    p->getFileParam()->setFileName(path);
    EXPECT_EQ(p->getSample(), nullptr);
    lock->endProcessing();
    // The next notification on the editing side loads it.
    p->getFileParam()->setValue(0.0f);
    ASSERT_NE(p->getSample(), nullptr);
    EXPECT_EQ(p->getSample()->frames, 30);
}

TEST_F(SamplePlayerTest, SwappingSamplesWhileTheEffectRuns)
{
    // The effect runs on its own thread while the editing side loads one
    // file after the other: every block plays one whole sample, never freed
    // memory (the sanitizer would stop the test).
    CompoundModule& fx = h.effect();
    ADspModule* in = h.create(moduletype::kMonoAudioIn);
    ADspModule* out = h.create(moduletype::kMonoAudioOut);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    auto* p = h.create<SamplePlayer>(63);
    p->getMonoOutput(0)->connect(out->getMonoInput(0));
    WavSpec a;
    a.samples = std::vector<std::int16_t>(300, 1000);
    WavSpec b;
    b.samples = std::vector<std::int16_t>(700, -2000);
    const std::string pathA = folder.write("a.wav", makeWav(a));
    const std::string pathB = folder.write("b.wav", makeWav(b));
    fx.setRunning(true);

    std::atomic<bool> stop{false};
    std::set<float> heard;
    std::thread audio(
        [&]
        {
            std::vector<float> l(256), r(256);
            while (!stop.load())
            {
                std::fill(l.begin(), l.end(), 0.0f);
                std::fill(r.begin(), r.end(), 0.0f);
                fx.process(l.data(), r.data(), l.data(), r.data(), 256, false);
                heard.insert(l.begin(), l.end());
            }
        });
    for (int i = 0; i < 40; ++i)
    {
        p->getFileParam()->setFileName(i % 2 ? pathB : pathA);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop = true;
    audio.join();
    fx.setRunning(false);
    for (float v : heard)
        EXPECT_TRUE(v == 0.0f || v == pcm(1000) || v == pcm(-2000)) << v;
    EXPECT_TRUE(heard.count(pcm(1000)) + heard.count(pcm(-2000)) > 0);
    EXPECT_TRUE(messages.requests.empty());
}

} // namespace
