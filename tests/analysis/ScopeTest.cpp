// The oscilloscope tap: pass-through, published screens (triggered and
// free-running), capture lengths, the input rules and the display hand-over.
#include "modules/advanced/Scope.h"
#include "AnalysisTestSupport.h"
#include "modules/advanced/TapExchange.h"
#include "support/RecordingMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace analysistest;

namespace
{

struct ScopeRig
{
    ScopeRig()
    {
        registerModules();
        scope = h.create<OscilloscopeModule>(moduletype::kOscilloscopeModule);
    }
    void setXScale(int index)
    {
        scope->getXScaleParam()->setIndex(index);
        scope->paramClockTick(kBlockSize);
    }
    std::vector<float> trace(int n, bool right = false)
    {
        std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
        scope->copyTraces(l.data(), r.data(), n);
        return right ? r : l;
    }
    ModuleHarness h;
    OscilloscopeModule* scope = nullptr;
};

std::vector<float> slice(const std::vector<float>& v, size_t from, size_t n)
{
    return {v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(from + n)};
}

// Low for half the period, high for the other half: one rising crossing of
// level 0 per period, at the last low sample (index period/2 - 1 + k period).
std::vector<float> square(size_t period, size_t length)
{
    std::vector<float> v(length);
    for (size_t i = 0; i < length; ++i)
        v[i] = (i % period) < period / 2 ? -0.5f : 0.5f;
    return v;
}

TEST(Scope, ConstructionMatchesTheWindowsExpectations)
{
    ScopeRig rig;
    OscilloscopeModule* s = rig.scope;
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->isVisible());
    EXPECT_TRUE(s->canBypass());
    ASSERT_EQ(s->getStereoInputs().size(), 1u);
    ASSERT_EQ(s->getMonoInputs().size(), 1u);
    EXPECT_EQ(s->getStereoOutputs().size(), 1u);
    EXPECT_EQ(s->getMonoOutputs().size(), 1u);
    const char* names[] = {"X Scale", "Trigger Value", "Trigger Status", "Channel Mode", "Y Scale", "Y-Pos"};
    ASSERT_EQ(s->getParams().size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(s->getParams()[i]->getName(), names[i]);
    EXPECT_EQ(s->getXScaleParam()->getIndex(), 4);
    EXPECT_EQ(s->getTriggerStatusParam()->getIndex(), 1);
    EXPECT_EQ(s->getChannelModeParam()->getIndex(), 1);
    EXPECT_EQ(s->getChannelModeIndex(), 1);
    EXPECT_EQ(s->getYScaleParam()->getIndex(), 7);
    EXPECT_EQ(s->getYPosParam()->getName(), "Y-Pos");
    EXPECT_EQ(s->getTriggerValueParam()->getName(), "Trigger Value");
    EXPECT_EQ(s->getCaptureLength(), 44);
    EXPECT_FLOAT_EQ(s->getYGain(), 1.0f);
    EXPECT_TRUE(s->isStereo());
    EXPECT_FALSE(s->hasInput());
}

TEST(Scope, XScaleChoicesGiveTheirCaptureLengths)
{
    ScopeRig rig;
    const int expected[] = {2, 4, 8, 22, 44, 88, 220, 441, 882, 2205};
    for (int i = 0; i < 10; ++i)
    {
        rig.setXScale(i);
        EXPECT_EQ(rig.scope->getCaptureLength(), expected[i]) << rig.scope->getXScaleParam()->getItem(i);
    }
}

// The window's time axis counts 44100 samples a second whatever the rate:
// a screen is as many samples at 22.05, 48 or 96 kHz, and a rate changed
// while the tap runs moves nothing.
TEST(Scope, CaptureLengthsAreTheSameAtEveryRate)
{
    const int expected[] = {2, 4, 8, 22, 44, 88, 220, 441, 882, 2205};
    for (const unsigned rate : {22050u, 48000u, 96000u})
    {
        SCOPED_TRACE(rate);
        registerModules();
        ModuleHarness h(rate);
        auto* scope = h.create<OscilloscopeModule>(moduletype::kOscilloscopeModule);
        ASSERT_NE(scope, nullptr);
        for (int i = 0; i < 10; ++i)
        {
            scope->getXScaleParam()->setIndex(i);
            scope->paramClockTick(kBlockSize);
            EXPECT_EQ(scope->getCaptureLength(), expected[i]) << i;
        }
        h.effect().setSampleRate(44100u);
        h.effect().reset();
        scope->paramClockTick(kBlockSize);
        EXPECT_EQ(scope->getCaptureLength(), 2205);
        scope->getXScaleParam()->setIndex(6);
        scope->paramClockTick(kBlockSize);
        h.effect().setSampleRate(rate);
        scope->paramClockTick(kBlockSize);
        EXPECT_EQ(scope->getCaptureLength(), 220);
    }
}

TEST(Scope, YScaleChoicesGiveTheirGains)
{
    ScopeRig rig;
    const std::pair<int, float> cases[] = {{7, 1.0f}, {0, 250.0f}, {19, 0.0001f}, {9, 0.25f}};
    for (auto [index, gain] : cases)
    {
        rig.scope->getYScaleParam()->setIndex(index);
        rig.scope->paramClockTick(kBlockSize);
        EXPECT_FLOAT_EQ(rig.scope->getYGain(), gain);
    }
}

TEST(Scope, ChannelModeIndexFollowsTheParameterAtTheUpdate)
{
    ScopeRig rig;
    rig.scope->getChannelModeParam()->setIndex(2);
    EXPECT_EQ(rig.scope->getChannelModeIndex(), 1);
    rig.h.runBlock();
    EXPECT_EQ(rig.scope->getChannelModeIndex(), 2);
}

struct ScreenCase
{
    const char* what;
    int xScale;      // capture length index
    size_t period;   // of the square wave
    int blocks;      // engine blocks run
    size_t start;    // where the published screen starts in the input
    float threshold; // Trigger Value
};

class ScopeScreens : public ::testing::TestWithParam<ScreenCase>
{
};

// Expected screens worked out by hand from the capture rules.
TEST_P(ScopeScreens, PublishedScreenIsTheExpectedPartOfTheInput)
{
    const ScreenCase& c = GetParam();
    ScopeRig rig;
    std::vector<float> input = square(c.period, 4096);
    rig.scope->getTriggerValueParam()->setValue(c.threshold);
    rig.setXScale(c.xScale);
    rig.h.feedMono(rig.scope->getMonoInput(0), input);
    Capture* out = rig.h.captureMono(rig.scope->getMonoOutput(0));
    rig.h.runBlocks(c.blocks);
    const int length = rig.scope->getCaptureLength();
    EXPECT_EQ(rig.trace(length), slice(input, c.start, static_cast<size_t>(length))) << c.what;
    EXPECT_EQ(out->left, slice(input, 0, static_cast<size_t>(c.blocks) * kBlockSize)) << "passes through";
}

INSTANTIATE_TEST_SUITE_P(Table, ScopeScreens,
                         ::testing::Values(
                             // Period 50, 22-sample screens: the crossing at 24 starts a screen at a
                             // block start, with the sample at the level; it completes in block 1.
                             ScreenCase{"triggered at a block start", 3, 50, 2, 24, 0.0f},
                             // Block 2 finds the crossing at 74 while a free-running screen fills.
                             ScreenCase{"free-running screen discarded", 3, 50, 3, 74, 0.0f},
                             // Period 20, 8-sample screens: after the screen 9..16 the crossing at
                             // 29 is found in the same block; that screen starts above the level.
                             ScreenCase{"triggered right after a screen", 2, 20, 2, 50, 0.0f},
                             ScreenCase{"next block start", 2, 20, 3, 69, 0.0f},
                             // A level of 0.8 is never crossed: screens run free back to back.
                             ScreenCase{"free running", 3, 50, 10, 286, 0.8f}));

TEST(Scope, SineScreensStartAtUpwardZeroCrossings)
{
    ScopeRig rig;
    rig.setXScale(7); // 441 samples
    const std::vector<float> input = sine(441.0, 44100.0, 44100, 0.5, 0.3);
    rig.h.feedMono(rig.scope->getMonoInput(0), input);
    for (int round = 0; round < 20; ++round)
    {
        rig.h.runBlocks(37);
        const std::vector<float> t = rig.trace(441);
        // Find the screen in the input: it is a contiguous part of it.
        size_t at = 0;
        while (at + 441 <= input.size() &&
               !std::equal(t.begin(), t.end(), input.begin() + static_cast<long>(at)))
            ++at;
        ASSERT_LE(at + 441, input.size()) << "screen not found in the input";
        const bool startsAtLevel = t[0] <= 0.0f && 0.0f < t[1];
        const bool startsAboveAfterCrossing = at > 0 && input[at - 1] <= 0.0f && 0.0f < t[0];
        EXPECT_TRUE(startsAtLevel || startsAboveAfterCrossing) << "screen at " << at;
    }
}

TEST(Scope, ShorterXScaleCompletesALongerScreenAtTheNextSample)
{
    ScopeRig rig;
    std::vector<float> ramp = harness::ramp(4096, 0.001f);
    for (float& x : ramp)
        x *= 0.0001f; // always above level 0: no crossing, free running
    rig.setXScale(7);
    rig.h.feedMono(rig.scope->getMonoInput(0), ramp);
    rig.h.runBlocks(10); // 320 samples into a 441-sample screen
    rig.scope->getXScaleParam()->setIndex(4);
    rig.h.runBlock(); // sample 320 completes the screen with its first 44 samples
    EXPECT_EQ(rig.trace(44), slice(ramp, 0, 44));
    rig.h.runBlock();
    EXPECT_EQ(rig.trace(44), slice(ramp, 321, 44)); // back to back from 321
}

TEST(Scope, CrossingThatStraddlesTwoBlocksIsNotDetected)
{
    ScopeRig rig;
    std::vector<float> input(256, 0.5f);
    std::fill(input.begin(), input.begin() + 32, -0.5f);
    rig.setXScale(3);
    rig.h.feedMono(rig.scope->getMonoInput(0), input);
    rig.h.runBlocks(2);
    EXPECT_EQ(rig.trace(22), slice(input, 22, 22)); // free running from 0
}

TEST(Scope, WindowControlsDoNotChangeTheCapture)
{
    std::vector<std::vector<float>> traces;
    for (int variant = 0; variant < 2; ++variant)
    {
        ScopeRig rig;
        if (variant == 1)
        {
            rig.scope->getTriggerStatusParam()->setIndex(0);
            rig.scope->getChannelModeParam()->setIndex(2);
            rig.scope->getYPosParam()->setValue(0.7f);
        }
        rig.h.feedMono(rig.scope->getMonoInput(0), sine(300.0, 44100.0, 8192, 0.5, 0.1));
        rig.h.runBlocks(100);
        traces.push_back(rig.trace(44));
    }
    EXPECT_EQ(traces[0], traces[1]);
}

TEST(Scope, TracesAreScaledByTheYGainAndMonoFillsBoth)
{
    ScopeRig rig;
    const std::vector<float> input = harness::ramp(256, 0.001f);
    rig.scope->getYScaleParam()->setIndex(0); // gain 250
    rig.setXScale(3);
    rig.h.feedMono(rig.scope->getMonoInput(0), input);
    rig.h.runBlocks(2);
    std::vector<float> l(22), r(22);
    EXPECT_EQ(rig.scope->copyTraces(l.data(), r.data(), 22), 22);
    for (size_t i = 0; i < 22; ++i)
    {
        EXPECT_FLOAT_EQ(l[i], input[22 + i] * 250.0f);
        EXPECT_FLOAT_EQ(r[i], l[i]);
    }
}

TEST(Scope, StereoInputKeepsBothTraces)
{
    ScopeRig rig;
    rig.setXScale(3);
    std::vector<float> left = harness::ramp(256, 0.001f), right = harness::ramp(256, 0.5f);
    rig.h.feedStereo(rig.scope->getStereoInput(0), left, right);
    Capture* out = rig.h.captureStereo(rig.scope->getStereoOutput(0));
    rig.h.runBlocks(2);
    EXPECT_EQ(rig.trace(22, false), slice(left, 22, 22));
    EXPECT_EQ(rig.trace(22, true), slice(right, 22, 22));
    EXPECT_EQ(out->right, slice(right, 0, 64));
}

TEST(Scope, OneInputAtATime)
{
    ScopeRig rig;
    OscilloscopeModule* s = rig.scope;
    Feeder* st = rig.h.feedStereo(s->getStereoInput(0));
    EXPECT_TRUE(s->isStereo());
    EXPECT_TRUE(s->hasInput());
    Feeder* mono = rig.h.feedMono(s->getMonoInput(0));
    EXPECT_FALSE(s->isStereo());
    EXPECT_EQ(s->getStereoInput(0)->getSource(), nullptr) << "the stereo input was dropped";
    EXPECT_TRUE(s->hasInput());
    st->stereo()->connect(s->getStereoInput(0));
    EXPECT_TRUE(s->isStereo());
    EXPECT_EQ(s->getMonoInput(0)->getSource(), nullptr);
    (void)mono;
    s->getStereoInput(0)->disconnect();
    EXPECT_FALSE(s->hasInput());
    EXPECT_TRUE(s->isStereo()) << "disconnecting leaves the flag";
}

TEST(Scope, ResetKeepsTheLastScreenAndProbesPassThrough)
{
    ScopeRig rig;
    rig.setXScale(3);
    const std::vector<float> input = harness::ramp(256, 0.001f);
    Feeder* f = rig.h.feedMono(rig.scope->getMonoInput(0), input);
    rig.h.captureMono(rig.scope->getMonoOutput(0));
    rig.h.runBlocks(2);
    rig.scope->reset();
    EXPECT_EQ(rig.trace(22), slice(input, 22, 22));
    EXPECT_EQ(rig.h.probe(f, 7), 7);
    rig.scope->setBypassed(true);
    EXPECT_EQ(rig.h.probe(f, 7), 7);
}

TEST(Scope, CopyLengthIsKeptWithinTheBuffers)
{
    ScopeRig rig;
    std::vector<float> l(OscilloscopeModule::kBufferLength + 100, 9.0f), r(l.size(), 9.0f);
    EXPECT_EQ(rig.scope->copyTraces(l.data(), r.data(), static_cast<int>(l.size())), 44);
    EXPECT_EQ(l.back(), 9.0f) << "nothing written past 44100 samples";
    EXPECT_EQ(rig.scope->copyTraces(l.data(), r.data(), -5), 44);
}

// The hand-over itself: nothing is published while the window copies, and
// a copy never sees a half-written buffer.
TEST(TapDisplay, BusyDropsAndCopiesNeverMix)
{
    TapDisplay d(64);
    std::atomic<bool> busy{false};
    const std::vector<float> a(64, 1.0f), b(64, 2.0f);
    ASSERT_TRUE(d.publish(a.data(), 64, busy));
    busy = true;
    EXPECT_FALSE(d.publish(b.data(), 64, busy));
    std::vector<float> out(64);
    d.copyOut(out.data(), 64);
    EXPECT_EQ(out, a) << "the screen completed while busy was dropped";
    busy = false;
    EXPECT_TRUE(d.publish(b.data(), 64, busy));
    d.copyOut(out.data(), 64);
    EXPECT_EQ(out, b);
}

TEST(Scope, ConcurrentPollsSeeWholeScreens)
{
    ScopeRig rig;
    rig.setXScale(8); // 882 samples
    std::vector<float> input(44100 * 4);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.1f + static_cast<float>(i / 882) * 1e-5f; // one value per screen, never crossing 0
    rig.h.feedMono(rig.scope->getMonoInput(0), input);
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::thread window(
        [&]
        {
            std::vector<float> l(882), r(882);
            while (!done.load())
            {
                rig.scope->copyTraces(l.data(), r.data(), 882);
                for (float x : l)
                    if (x != l[0])
                    {
                        mixed.fetch_add(1);
                        break;
                    }
            }
        });
    rig.h.runSamples(input.size() - 64);
    done = true;
    window.join();
    EXPECT_EQ(mixed.load(), 0);
}

// The tap is never saved, so a file that declares it with parameters shown in
// the plug-in offers the host none of them: they would show values no save
// keeps, change nothing heard and vanish on the next save.
TEST(Scope, AFileThatExportsTheTapsParametersOffersNoneOfThem)
{
    registerModules();
    RecordingMessages messages;
    const std::string text = "V|8\n"
                             "N|Tapped\n"
                             "1\n"
                             "160|10|10|Scope module\n"
                             "2\n"
                             "3.000000|0.000000|9.000000|0|1|X Scale|0|1.000000|0|1|-1\n"
                             "0.500000|-1.000000|1.000000|0|1|Trigger Value|0|1.000000|0|1|21\n"
                             "IM|0\nIS|0\nOM|0\nOS|0\n"
                             "0\n0\n"
                             "1\n"
                             "5|5|Trigger Value||1|1\n"
                             "FP|1\n"
                             "Loud|1\n"
                             "Trigger Value|0.250000|\n"
                             "500|200|bg-standard-v2.bmp\n"
                             "[D]\n\n[EOD]\n";
    CompoundModule fx(kCompoundTypeId, "Tapped", 44100u, nullptr, 0);
    ASSERT_TRUE(fx.loadFromText(text));
    EXPECT_TRUE(messages.requests.empty());
    auto* scope = fx.findScopeModule();
    ASSERT_NE(scope, nullptr);
    EXPECT_FLOAT_EQ(scope->getParam(1)->getValue(0), 0.5f); // the rest of the line still applies
    EXPECT_TRUE(fx.getParams().empty());
    ASSERT_EQ(fx.getPresets().size(), 1u);
    EXPECT_TRUE(fx.getPresets()[0].getEntries().empty());

    // Saved and read again, the effect is the same.
    std::string saved;
    fx.serialize(saved);
    CompoundModule again(kCompoundTypeId, "Tapped", 44100u, nullptr, 0);
    ASSERT_TRUE(again.loadFromText(saved));
    EXPECT_TRUE(again.getParams().empty());
    std::string savedAgain;
    again.serialize(savedAgain);
    EXPECT_EQ(savedAgain, saved);
}

} // namespace
