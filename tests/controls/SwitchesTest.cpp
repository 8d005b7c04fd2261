// Switches: which input or output passes, choices named after the pins
// (following renames), the 1-to-N crossfade and the latency answers.
#include "modules/advanced/Switches.h"
#include "controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

using namespace controlstest;
using harness::constant;
using harness::ramp;

namespace
{

// ---------------------------------------------------------------- Switch2

struct Switch2Case
{
    const char* state;
    int onAnswer;  // what a block on "On" answers
    int offAnswer; // what a block on "Off" answers
    // Which input's constant is expected at the output: 1 for "On", 2 for "Off", with the right
    // side negated.
    const char* passes;
};

// Type 90 is the mono Switch2 and 91 the stereo one. Input 0 ("On") carries 1/-1 and input 1
// ("Off") carries 2/-2. Pushing the selected input answers 0 and the other answers -1.
TEST(Switch2Test, OnlyTheSelectedInputReachesOut)
{
    const Switch2Case cases[] = {
        {"OFF", -1, 0, "Off"},
        {"ON", 0, -1, "On"},
    };
    for (bool stereo : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.state) + (stereo ? " stereo" : " mono"));
            ControlsHarness h;
            auto* sw = h.create<Switch2>(stereo ? 91 : 90);
            ASSERT_NE(sw, nullptr);
            choose(param(sw, "State"), c.state);
            harness::Capture* out =
                stereo ? h.captureStereo(sw->getStereoOutput(0)) : h.captureMono(sw->getMonoOutput(0));
            harness::Feeder* on =
                stereo ? h.feedStereo(sw->getStereoInput(0), constant(32, 1.0f), constant(32, -1.0f))
                       : h.feedMono(sw->getMonoInput(0), constant(32, 1.0f));
            harness::Feeder* off =
                stereo ? h.feedStereo(sw->getStereoInput(1), constant(32, 2.0f), constant(32, -2.0f))
                       : h.feedMono(sw->getMonoInput(1), constant(32, 2.0f));
            // The State choice only takes effect on a parameter tick, so the tick must come before
            // the pushes.
            h.effect().getParamClock()->tick(32);
            EXPECT_EQ(on->push(32), c.onAnswer);
            EXPECT_EQ(off->push(32), c.offAnswer);
            const float expected = std::string(c.passes) == "On" ? 1.0f : 2.0f;
            EXPECT_EQ(out->left, constant(32, expected));
            if (stereo)
            {
                EXPECT_EQ(out->right, constant(32, -expected));
            }
        }
}

// A freshly made switch stays on the "Off" path even with "ON" chosen. isOn turns true only after
// the first tick.
TEST(Switch2Test, StartsOnTheOffPathUntilTheFirstTick)
{
    ControlsHarness h;
    auto* sw = h.create<Switch2>(90);
    choose(param(sw, "State"), "ON");
    EXPECT_FALSE(sw->isOn());
    h.effect().getParamClock()->tick(32);
    EXPECT_TRUE(sw->isOn());
}

// ---------------------------------------------------------------- SwitchN1

TEST(SwitchN1Test, ThirdChoicePassesInputThreeOnly)
{
    for (bool stereo : {false, true})
    {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        ControlsHarness h;
        // Unlike Switch2, pushing an unselected input here answers 0 as well. Only the latency
        // probe below tells the inputs apart.
        auto* sw = h.create<SwitchN1>(stereo ? 128 : 121); // N = 3
        ASSERT_NE(sw, nullptr);
        ASSERT_EQ(sw->getCount(), 3);
        choose(param(sw, "State"), "In 3");
        harness::Capture* out =
            stereo ? h.captureStereo(sw->getStereoOutput(0)) : h.captureMono(sw->getMonoOutput(0));
        std::vector<harness::Feeder*> feeders;
        for (int k = 0; k < 3; ++k)
            feeders.push_back(stereo ? h.feedStereo(sw->getStereoInput(k), constant(32, float(k + 1)),
                                                    constant(32, -0.5f * float(k + 1)))
                                     : h.feedMono(sw->getMonoInput(k), constant(32, float(k + 1))));
        h.effect().getParamClock()->tick(32);
        EXPECT_EQ(feeders[0]->push(32), 0);
        EXPECT_EQ(feeders[1]->push(32), 0);
        EXPECT_EQ(feeders[2]->push(32), 0);
        EXPECT_EQ(out->left, constant(32, 3.0f));
        if (stereo)
        {
            // Input 3 carries -0.5 × 3 = -1.5 on the right.
            EXPECT_EQ(out->right, constant(32, -1.5f));
        }

        // A latency probe: the selected input answers what lies behind it,
        // an unselected one finds no path.
        EXPECT_EQ(h.probe(feeders[2], 7), 7);
        EXPECT_EQ(h.probe(feeders[0], 7), -1);
        EXPECT_EQ(h.probe(feeders[1], 7), -1);
    }
}

// Type 120 has two inputs. A choice made between blocks applies to the whole next block: 32
// samples of 1 followed by 32 samples of 2, with no ramp between them.
TEST(SwitchN1Test, SwitchesAtTheNextBlockWithoutFade)
{
    ControlsHarness h;
    auto* sw = h.create<SwitchN1>(120); // N = 2
    auto* out = h.captureMono(sw->getMonoOutput(0));
    h.feedMono(sw->getMonoInput(0), constant(64, 1.0f));
    h.feedMono(sw->getMonoInput(1), constant(64, 2.0f));
    h.runBlock();
    choose(param(sw, "State"), "In 2");
    h.runBlock();
    std::vector<float> expected = constant(32, 1.0f);
    const auto second = constant(32, 2.0f);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(out->left, expected);
}

// ---------------------------------------------------------------- choices follow the pins

TEST(SwitchChoicesTest, NamedAfterThePinsAndFollowRenames)
{
    // Inputs are named from "In 1" and outputs from "Out 0". Type 124 has 6 inputs, 127 has 2
    // stereo inputs, 104 has 4 outputs and 115 has 8 stereo outputs.
    struct Case
    {
        int typeId;
        bool inputs; // the switched pins are inputs (N-to-1)
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {124, true, {"In 1", "In 2", "In 3", "In 4", "In 5", "In 6"}},
        {127, true, {"In 1", "In 2"}},
        {104, false, {"Out 0", "Out 1", "Out 2", "Out 3"}},
        {115, false, {"Out 0", "Out 1", "Out 2", "Out 3", "Out 4", "Out 5", "Out 6", "Out 7"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typeId);
        ControlsHarness h;
        ADspModule* sw = h.create(c.typeId);
        ASSERT_NE(sw, nullptr);
        auto* state = dynamic_cast<EnumParam*>(param(sw, "State"));
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->getItems(), c.names);

        // Rename the second switched pin: the second choice follows, the
        // selection stays where it was.
        choose(state, c.names[1]);
        // Takes the second switched pin from whichever of the mono or stereo lists is filled. The
        // static_cast gives the conditional operator a common pointer type.
        ADspConnectable* pin = nullptr;
        if (c.inputs)
            pin = sw->getMonoInputs().empty() ? static_cast<ADspConnectable*>(sw->getStereoInput(1))
                                              : sw->getMonoInput(1);
        else
            pin = sw->getMonoOutputs().empty() ? static_cast<ADspConnectable*>(sw->getStereoOutput(1))
                                               : sw->getMonoOutput(1);
        pin->setName("Bass");
        std::vector<std::string> renamed = c.names;
        renamed[1] = "Bass";
        // Only item 1 changes to the new pin name, and the selected index stays at 1.
        EXPECT_EQ(state->getItems(), renamed);
        EXPECT_EQ(state->getIndex(), 1);
    }
}

// ---------------------------------------------------------------- Switch1N crossfade

TEST(Switch1NTest, FadeLengthFollowsSmoothAndRate)
{
    // The fade length is rate × smooth / 1000. For example 48000 × 50 / 1000 = 2400, 96000 × 2.5 /
    // 1000 = 240, and 0 ms gives no fade.
    struct Case
    {
        unsigned rate;
        float smoothMs;
        int fadeLength;
    };
    const Case cases[] = {{44100, 10.0f, 441},
                          {44100, 0.0f, 0},
                          {48000, 50.0f, 2400},
                          {44100, 1000.0f, 44100},
                          {96000, 2.5f, 240}};
    for (const auto& c : cases)
    {
        ControlsHarness h(c.rate);
        auto* sw = h.create<Switch1N>(102);
        ADspParam* smooth = param(sw, "Smooth");
        smooth->setMax(smooth->getMaxLimit()); // the knob range stops at 50 ms, the limit at 1000
        smooth->setValue(c.smoothMs);
        h.effect().getParamClock()->tick(32);
        EXPECT_EQ(sw->getFadeLength(), c.fadeLength) << c.rate << " Hz, " << c.smoothMs << " ms";
    }
}

// Type 103 is mono with 3 outputs. With the default 10 ms at 44100 Hz, a new switch fades output 0
// in from silence, at gain i/441 for sample i. 441 = 13 × 32 + 25, so the block from 416 to 447
// ends near 1. From sample 448 on the input passes exactly.
TEST(Switch1NTest, NewSwitchFadesItsFirstOutputInOver441Samples)
{
    ControlsHarness h;
    auto* sw = h.create<Switch1N>(103); // mono, 3 outputs
    EXPECT_EQ(sw->getCurrentOutput(), 0);
    EXPECT_EQ(sw->getPreviousOutput(), -1);
    EXPECT_EQ(sw->getFadeSamplesLeft(), 441);
    auto* out0 = h.captureMono(sw->getMonoOutput(0));
    auto* out1 = h.captureMono(sw->getMonoOutput(1));
    h.feedMono(sw->getMonoInput(0), constant(640, 1.0f));
    h.runSamples(640);
    ASSERT_EQ(out0->left.size(), 640u);
    EXPECT_TRUE(out1->left.empty());
    EXPECT_EQ(out0->left[0], 0.0f); // from silence
    for (size_t i = 0; i < 441; ++i)
        EXPECT_NEAR(out0->left[i], static_cast<float>(i) / 441.0f, 1e-4f) << i;
    for (size_t i = 441; i < 448; ++i)
        EXPECT_NEAR(out0->left[i], 1.0f, 1e-4f) << i;
    // From the block after the fade on, the input passes untouched.
    for (size_t i = 448; i < 640; ++i)
        EXPECT_EQ(out0->left[i], 1.0f) << i;
}

// Type 110 is stereo with 3 outputs. The first tick applies Smooth 0, and the reset then ends the
// initial fade at the second tick. After that a change of State cuts over at the block edge:
// output 1 gets the second halves, ramp 33 on the left and 132 on the right.
TEST(Switch1NTest, NoFadeWithSmoothZero)
{
    ControlsHarness h;
    auto* sw = h.create<Switch1N>(110); // stereo, 3 outputs
    param(sw, "Smooth")->setValue(0.0f);
    h.effect().getParamClock()->tick(32);
    sw->reset();
    h.effect().getParamClock()->tick(32);
    auto* out0 = h.captureStereo(sw->getStereoOutput(0));
    auto* out1 = h.captureStereo(sw->getStereoOutput(1));
    h.feedStereo(sw->getStereoInput(0), ramp(64), ramp(64, 100.0f));
    h.runBlock();
    choose(param(sw, "State"), "Out 1");
    h.runBlock();
    EXPECT_EQ(out0->left, ramp(32));
    EXPECT_EQ(out1->left, ramp(32, 33.0f));
    EXPECT_EQ(out1->right, ramp(32, 132.0f));
}

// One block into the start-up fade, a choice of "Out 2" restarts a full 441-sample fade with
// output 0 as the previous output. Output 0 restarts at gain 1 rather than at its partial fade-in
// gain. The two gains sum to 1 at every sample.
TEST(Switch1NTest, ChangeDuringAFadeRestartsFromTheOutputThatWasCurrent)
{
    // Mono with 4 outputs; stereo with 3, its sides unlike.
    for (int id : {moduletype::kSwitch1NMono + 2, moduletype::kSwitch1NStereo + 1})
    {
        SCOPED_TRACE(id);
        ControlsHarness h;
        auto* sw = h.create<Switch1N>(id);
        const bool stereo = !sw->getStereoInputs().empty();
        h.runBlock(); // fading Out 0 in
        ASSERT_GT(sw->getFadeSamplesLeft(), 0);
        choose(param(sw, "State"), "Out 2");
        h.effect().getParamClock()->tick(32);
        EXPECT_EQ(sw->getPreviousOutput(), 0);
        EXPECT_EQ(sw->getCurrentOutput(), 2);
        EXPECT_EQ(sw->getFadeSamplesLeft(), 441);

        auto* out0 = stereo ? h.captureStereo(sw->getStereoOutput(0)) : h.captureMono(sw->getMonoOutput(0));
        auto* out2 = stereo ? h.captureStereo(sw->getStereoOutput(2)) : h.captureMono(sw->getMonoOutput(2));
        auto* feed = stereo ? h.feedStereo(sw->getStereoInput(0), constant(32, 1.0f), constant(32, -0.5f))
                            : h.feedMono(sw->getMonoInput(0), constant(32, 1.0f));
        feed->push(32);
        // The output that was current restarts at gain 1 and falls; the new one rises from 0.
        EXPECT_EQ(out0->left.front(), 1.0f);
        EXPECT_EQ(out2->left.front(), 0.0f);
        EXPECT_LT(out0->left.back(), 1.0f);
        EXPECT_GT(out2->left.back(), 0.0f);
        for (size_t i = 0; i < 32; ++i)
            EXPECT_NEAR(out0->left[i] + out2->left[i], 1.0f, 1e-5f);
        if (stereo) // each right side follows its own input through the same gains
        {
            ASSERT_EQ(out0->right.size(), 32u);
            ASSERT_EQ(out2->right.size(), 32u);
            for (size_t i = 0; i < 32; ++i)
            {
                // The right input is -0.5 against a left of 1, so each right sample is exactly
                // -0.5 times its left sample.
                EXPECT_EQ(out0->right[i], -0.5f * out0->left[i]) << i;
                EXPECT_EQ(out2->right[i], -0.5f * out2->left[i]) << i;
            }
        }
    }
}

// A reset ends a fade at the next update; a latency probe leaves it running
// (a host may ask for the latency while the effect plays).
TEST(Switch1NTest, ResetEndsAFadeAtTheNextUpdateAndAProbeLeavesIt)
{
    // Both cases run one block, which leaves 441 - 32 = 409 fade samples with the defaults. One
    // case then probes the latency and the other resets before a second block.
    for (bool probe : {false, true})
    {
        SCOPED_TRACE(probe ? "probe" : "reset");
        ControlsHarness h;
        auto* sw = h.create<Switch1N>(102);
        auto* out0 = h.captureMono(sw->getMonoOutput(0));
        auto* feed = h.feedMono(sw->getMonoInput(0), constant(64, 1.0f));
        h.runBlock();
        const int left = sw->getFadeSamplesLeft();
        ASSERT_GT(left, 64);
        if (probe)
            EXPECT_EQ(h.probe(feed, 5), 5);
        else
            sw->reset();
        h.runBlock();
        const std::vector<float> second(out0->left.begin() + 32, out0->left.end());
        if (probe)
        {
            // The probe used none of the fade. Only the second block's 32 samples are counted off,
            // and the gain is still rising.
            EXPECT_EQ(sw->getFadeSamplesLeft(), left - 32);
            EXPECT_LT(second.back(), 1.0f);
            EXPECT_GT(second.back(), second.front());
        }
        else
        {
            EXPECT_EQ(sw->getFadeSamplesLeft(), 0);
            EXPECT_EQ(second, constant(32, 1.0f));
        }
    }
}

// Ids map to shapes. Mono 1-to-N runs from 102 (N = 2) to 108 (N = 8) and stereo from 109 to 115.
// N-to-1 runs mono from 120 to 126 and stereo from 127 to 133. Switch2 is 90 and 91. No switch can
// be bypassed.
TEST(Switch1NTest, PinCountsOfTheFactoryIds)
{
    struct Case
    {
        int typeId;
        size_t monoIn, stereoIn, monoOut, stereoOut;
    };
    const Case cases[] = {
        {102, 1, 0, 2, 0}, {108, 1, 0, 8, 0}, {109, 0, 1, 0, 2}, {115, 0, 1, 0, 8}, {120, 2, 0, 1, 0},
        {126, 8, 0, 1, 0}, {127, 0, 2, 0, 1}, {133, 0, 8, 0, 1}, {90, 2, 0, 1, 0},  {91, 0, 2, 0, 1},
    };
    for (const auto& c : cases)
    {
        ControlsHarness h;
        ADspModule* m = h.create(c.typeId);
        ASSERT_NE(m, nullptr) << c.typeId;
        EXPECT_EQ(m->getMonoInputs().size(), c.monoIn) << c.typeId;
        EXPECT_EQ(m->getStereoInputs().size(), c.stereoIn) << c.typeId;
        EXPECT_EQ(m->getMonoOutputs().size(), c.monoOut) << c.typeId;
        EXPECT_EQ(m->getStereoOutputs().size(), c.stereoOut) << c.typeId;
        EXPECT_FALSE(m->canBypass());
    }
}

} // namespace
