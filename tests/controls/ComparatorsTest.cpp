// Comparator, rectifier and chaos: output values, the frequency divider,
// bypass, and chaos drawing from a seeded generator.
#include "modules/advanced/Comparators.h"
#include "controls/ControlsTestSupport.h"
#include "modules/dsp/Random.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace controlstest;
using harness::constant;

namespace
{

// A sine of the given period (in samples), amplitude 1, starting at 0.
std::vector<float> sine(size_t length, double period)
{
    std::vector<float> v(length);
    for (size_t i = 0; i < length; ++i)
        v[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / period));
    return v;
}

// ---------------------------------------------------------------- Comparator

TEST(ComparatorTest, SquareOfASineAndItsDividedPeriods)
{
    struct Case
    {
        int divideBy;
        size_t period; // of the square, in samples
    };
    const Case cases[] = {{1, 64}, {2, 128}, {3, 192}, {4, 256}};
    for (const auto& c : cases)
    {
        ControlsHarness h;
        auto* m = h.create<Comparator>(155);
        ASSERT_NE(m, nullptr);
        param(m, "Divide by")->setValue(static_cast<float>(c.divideBy));
        auto* out = h.captureMono(m->getMonoOutput(0));
        // A sine of period 64 offset by a quarter sample, so that no sample
        // lies exactly on the threshold.
        std::vector<float> in(1024);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] =
                static_cast<float>(std::sin(2.0 * std::numbers::pi * (static_cast<double>(i) + 0.25) / 64.0));
        h.feedMono(m->getMonoInput(0), in);
        h.runSamples(in.size());
        ASSERT_EQ(out->left.size(), in.size());
        // Starts at +1 and changes sign every half period of the square. The
        // sine leaves 0 upwards at the first sample, which the divider counts
        // as its first crossing: it flips at crossing N, 2N, ... (every 32
        // samples a crossing).
        EXPECT_EQ(out->left[0], 1.0f) << c.divideBy;
        std::vector<size_t> expected;
        const size_t first = c.divideBy == 1 ? 32 : 32 * static_cast<size_t>(c.divideBy - 1);
        for (size_t at = first; at < in.size(); at += c.period / 2)
            expected.push_back(at);
        EXPECT_EQ(harness::changes(out->left), expected) << c.divideBy;
        for (float v : out->left)
            EXPECT_EQ(std::fabs(v), 1.0f);
    }
}

TEST(ComparatorTest, EqualToTheThresholdCountsAsAbove)
{
    ControlsHarness h;
    auto* m = h.create<Comparator>(155);
    param(m, "Threshold")->setValue(0.5f);
    auto* out = h.captureMono(m->getMonoOutput(0));
    h.feedMono(m->getMonoInput(0), {0.4f, 0.5f, 0.6f, -2.0f, NAN});
    h.runBlock();
    EXPECT_EQ(std::vector<float>(out->left.begin(), out->left.begin() + 5),
              (std::vector<float>{-1.0f, 1.0f, 1.0f, -1.0f, 1.0f}));
}

TEST(ComparatorTest, ResetReturnsTheDividerToItsStart)
{
    ControlsHarness h;
    auto* m = h.create<Comparator>(155);
    param(m, "Divide by")->setValue(2.0f);
    auto* out = h.captureMono(m->getMonoOutput(0));
    auto* feed = h.feedMono(m->getMonoInput(0), {1.0f, -1.0f, 1.0f, -1.0f});
    h.runBlock(); // crossings: up, down (flip), up, down (flip)
    m->reset();
    out->clear();
    h.effect().getParamClock()->tick(32);
    feed->setSignal({1.0f, -1.0f});
    feed->push(2);
    EXPECT_EQ(out->left, (std::vector<float>{1.0f, -1.0f}));
}

// ---------------------------------------------------------------- Rectify

TEST(RectifyTest, FoldsBelowTheThreshold)
{
    struct Case
    {
        float threshold;
        float in;
        float out;
    };
    const Case cases[] = {
        {0.0f, -0.5f, 0.5f},   {0.0f, 0.25f, 0.25f},  {0.0f, -1.0f, 1.0f},
        {0.0f, 0.0f, 0.0f},    {-0.5f, -0.8f, -0.2f}, {-0.5f, -0.3f, -0.3f},
        {-0.5f, -0.5f, -0.5f}, {-1.0f, -3.0f, 1.0f},  {-1.0f, 0.5f, 0.5f},
    };
    constexpr size_t kCases = std::size(cases);
    for (bool stereo : {false, true})
        for (size_t k = 0; k < kCases; ++k)
        {
            const Case& c = cases[k];
            // The right side folds another input at the same threshold.
            size_t j = (k + 1) % kCases;
            while (cases[j].threshold != c.threshold)
                j = (j + 1) % kCases;
            const Case& cr = cases[j];
            ASSERT_NE(cr.in, c.in);
            ControlsHarness h;
            ADspModule* m = h.create(stereo ? 146 : 145);
            ASSERT_NE(m, nullptr);
            param(m, "Threshold")->setValue(c.threshold);
            harness::Capture* out =
                stereo ? h.captureStereo(m->getStereoOutput(0)) : h.captureMono(m->getMonoOutput(0));
            if (stereo)
                h.feedStereo(m->getStereoInput(0), constant(32, c.in), constant(32, cr.in));
            else
                h.feedMono(m->getMonoInput(0), constant(32, c.in));
            h.runBlock();
            ASSERT_EQ(out->left.size(), 32u);
            for (size_t i = 0; i < 32; ++i)
            {
                EXPECT_FLOAT_EQ(out->left[i], c.out) << c.threshold << " " << c.in << " at " << i;
                if (stereo)
                {
                    EXPECT_FLOAT_EQ(out->right[i], cr.out) << cr.threshold << " " << cr.in << " at " << i;
                }
            }
        }
}

TEST(ComparatorRectifyTest, BypassedPassesTheInputAndItsLatency)
{
    for (int typeId : {155, 145, 146})
    {
        ControlsHarness h;
        ADspModule* m = h.create(typeId);
        ASSERT_TRUE(m->canBypass());
        m->setBypassed(true);
        const bool stereo = typeId == 146;
        harness::Capture* out =
            stereo ? h.captureStereo(m->getStereoOutput(0)) : h.captureMono(m->getMonoOutput(0));
        const auto in = sine(64, 20.0);
        const auto inRight = sine(64, 7.0);
        harness::Feeder* feed =
            stereo ? h.feedStereo(m->getStereoInput(0), in, inRight) : h.feedMono(m->getMonoInput(0), in);
        h.runBlocks(2);
        EXPECT_EQ(out->left, in) << typeId;
        if (stereo)
        {
            EXPECT_EQ(out->right, inRight);
        }
        // The latency that came in goes on: bypassing a module does not hide
        // what lies before it from the host's delay compensation.
        EXPECT_EQ(h.probe(feed, 12), 12) << typeId;
        EXPECT_EQ(out->probes, std::vector<int>{12}) << typeId;
    }
}

// ---------------------------------------------------------------- Chaos

// The generator's sequence from a seed, as the Chaos module draws it.
class ReferenceRandom
{
  public:
    explicit ReferenceRandom(uint32_t seed) : mState(seed) {}
    int next()
    {
        mState = mState * 214013u + 2531011u;
        return static_cast<int>((mState >> 16) & 0x7FFF);
    }

  private:
    uint32_t mState;
};

// An effect with a chaos module wired to a trigger, and parameters to move.
struct ChaosBench
{
    ControlsHarness h;
    Chaos* chaos;
    harness::Feeder* trig;
    std::vector<ADspParam*> targets;

    ChaosBench(float amount, int targetCount)
    {
        chaos = h.create<Chaos>(144);
        param(chaos, "Amount")->setValue(amount);
        trig = h.feedMono(chaos->getMonoInput(0));
        for (int i = 0; i < targetCount; ++i)
        {
            ADspModule* holder = h.create(moduletype::kTempoControl); // "Tempo" 30..250, linear
            ADspParam* p = param(holder, "Tempo");
            h.effect().setParamExported(p, true);
            targets.push_back(p);
        }
        h.effect().getParamClock()->tick(32);
    }
    // A block that rises above the level once (after one that falls to it).
    void fire()
    {
        trig->setSignal(constant(32, 0.0f));
        trig->push(32);
        trig->setSignal(constant(32, 1.0f));
        trig->push(32);
    }
};

TEST(ChaosTest, SeededMovesAreReproducible)
{
    struct Case
    {
        uint32_t seed;
        float amount;
        float startNormalised;
    };
    const Case cases[] = {{1, 0.2f, 0.5f}, {12345, 0.5f, 0.9f}, {7, 1.0f, 0.25f}, {99, 0.2f, 0.05f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.seed);
        ChaosBench b(c.amount, 3);
        for (ADspParam* p : b.targets)
            p->setNormalised(c.startNormalised);
        sdxSeedRandom(c.seed);
        ReferenceRandom ref(c.seed);
        b.fire();
        for (ADspParam* p : b.targets)
        {
            float lo = c.startNormalised - c.amount / 2.0f;
            float hi = c.startNormalised + c.amount / 2.0f;
            if (lo < 0.0f)
                hi -= lo, lo = 0.0f;
            if (hi > 1.0f)
                lo -= hi - 1.0f;
            const float expected = static_cast<float>(static_cast<double>(ref.next()) / 32767.0 *
                                                      static_cast<double>(c.amount)) +
                                   lo;
            EXPECT_NEAR(p->getNormalisedValue(), expected, 1e-5f);
            EXPECT_GE(p->getNormalisedValue(), lo - 1e-6f);
            EXPECT_LE(p->getNormalisedValue(), lo + c.amount + 1e-6f);
        }
    }
}

TEST(ChaosTest, WindowIsShiftedInsideTheRange)
{
    // "Amount" 0.2 around 0.05: the window 0..0.2, whatever the draw.
    for (uint32_t seed = 1; seed < 40; ++seed)
    {
        ChaosBench b(0.2f, 1);
        b.targets[0]->setNormalised(0.05f);
        sdxSeedRandom(seed);
        b.fire();
        const float v = b.targets[0]->getNormalisedValue();
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 0.2f + 1e-6f);
    }
}

TEST(ChaosTest, TapersMapThroughTheKnobPosition)
{
    // Logarithmic: the knob sits at the cube root of the value; inverse
    // logarithmic: at its cube.
    struct Case
    {
        int taper;
        float knob;
    };
    const Case cases[] = {{TaperLogarithmic, 0.5f}, {TaperInverseLogarithmic, 0.9f}, {TaperLinear, 0.4f}};
    for (const auto& c : cases)
    {
        ChaosBench b(0.1f, 1);
        ADspParam* p = b.targets[0];
        p->setTaper(c.taper);
        auto toValue = [&](float knob)
        {
            if (c.taper == TaperLogarithmic)
                return knob * knob * knob;
            if (c.taper == TaperInverseLogarithmic)
                return std::cbrt(knob);
            return knob;
        };
        p->setNormalised(toValue(c.knob));
        sdxSeedRandom(5);
        ReferenceRandom ref(5);
        b.fire();
        const float lo = c.knob - 0.05f;
        const float moved = static_cast<float>(ref.next() / 32767.0 * 0.1) + lo;
        EXPECT_NEAR(p->getNormalisedValue(), toValue(moved), 2e-5f) << c.taper;
    }
}

TEST(ChaosTest, AmountZeroKeepsEveryValue)
{
    ChaosBench b(0.0f, 2);
    b.targets[0]->setNormalised(0.3f);
    b.targets[1]->setNormalised(0.8f);
    b.fire();
    EXPECT_NEAR(b.targets[0]->getNormalisedValue(), 0.3f, 1e-6f);
    EXPECT_NEAR(b.targets[1]->getNormalisedValue(), 0.8f, 1e-6f);
}

TEST(ChaosTest, ParametersWithChaosOffStayPut)
{
    ChaosBench b(1.0f, 2);
    b.targets[0]->setChaosEnabled(false);
    b.targets[0]->setNormalised(0.3f);
    b.targets[1]->setNormalised(0.3f);
    sdxSeedRandom(3);
    b.fire();
    EXPECT_FLOAT_EQ(b.targets[0]->getNormalisedValue(), 0.3f);
    EXPECT_NE(b.targets[1]->getNormalisedValue(), 0.3f);
}

TEST(ChaosTest, MovesTheParametersOfItsOwnEffectOnly)
{
    // Inside a nested effect, chaos moves what that effect exports, not
    // what the top-level effect exports.
    ControlsHarness h;
    auto* nested = h.create<CompoundModule>(kCompoundTypeId);
    ASSERT_NE(nested, nullptr);
    auto makeIn = [&](CompoundModule* fx, int typeId)
    { return fx->adoptModule(DspModuleFactory::instance().create(fx, typeId, h.sampleRate())); };
    auto* chaos = dynamic_cast<Chaos*>(makeIn(nested, moduletype::kChaos));
    ASSERT_NE(chaos, nullptr);
    ADspParam* inner = param(makeIn(nested, moduletype::kTempoControl), "Tempo");
    ADspParam* outer = param(h.create(moduletype::kTempoControl), "Tempo");
    nested->setParamExported(inner, true);
    h.effect().setParamExported(outer, true);
    inner->setNormalised(0.5f);
    outer->setNormalised(0.5f);
    harness::Feeder* feed = h.feedMono(chaos->getMonoInput(0));
    sdxSeedRandom(3);
    feed->setSignal(constant(32, 0.0f));
    feed->push(32);
    feed->setSignal(constant(32, 1.0f));
    feed->push(32);
    EXPECT_NE(inner->getNormalisedValue(), 0.5f);
    EXPECT_FLOAT_EQ(outer->getNormalisedValue(), 0.5f);
}

TEST(ChaosTest, TriggerMustFallBeforeTheFirstAndEveryNextMove)
{
    ChaosBench b(1.0f, 1);
    ADspParam* p = b.targets[0];
    p->setNormalised(0.5f);
    sdxSeedRandom(11);
    // Held high from the start: nothing, however long.
    b.trig->setSignal(constant(320, 1.0f));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(b.trig->push(32), 0);
    EXPECT_FLOAT_EQ(p->getNormalisedValue(), 0.5f);
    // Exactly at the level re-arms but never triggers.
    b.trig->setSignal(constant(64, 0.5f));
    b.trig->push(32);
    b.trig->push(32);
    EXPECT_FLOAT_EQ(p->getNormalisedValue(), 0.5f);
    // One rise: one move, however many samples stay high.
    b.trig->setSignal(constant(64, 0.9f));
    b.trig->push(32);
    const float moved = p->getNormalisedValue();
    EXPECT_NE(moved, 0.5f);
    b.trig->push(32);
    EXPECT_EQ(p->getNormalisedValue(), moved);
    // A reset waits for a fall again.
    b.chaos->reset();
    EXPECT_TRUE(b.chaos->isHigh());
    EXPECT_EQ(b.h.probe(b.trig, 8), 8); // a probe on the trigger answers its own latency
}

} // namespace
