// Oscillators: ranges, periods in Hz, tempo units and milliseconds, clock
// synchronisation in lock-step, retrigger, and the rate the Hz speed uses.
#include "modules/basic/Oscillators.h"
#include "support/ModuleHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace harness;

namespace
{

ADspParam* param(ADspModule* m, const std::string& name)
{
    for (ADspParam* p : m->getParams())
        if (p->getName() == name)
            return p;
    return nullptr;
}

float maxDiff(const std::vector<float>& v, size_t lag, size_t from, size_t count)
{
    float d = 0.0f;
    for (size_t i = from; i < from + count; ++i)
        d = std::max(d, std::fabs(v[i] - v[i + lag]));
    return d;
}

TEST(Oscillator, OutputSpansMinToMaxByWidth)
{
    struct Case
    {
        int id;
        float min, max, width, lo, hi;
    };
    const Case cases[] = {
        {10000, 0, 1, 1, 0, 1},   {10000, 0, 1, 0.5f, 0.5f, 1}, {10000, 1, 0, 1, 0, 1},
        {10000, -2, 2, 1, -2, 2}, {10003, 0, 1, 1, 0, 1},       {10003, 0, 1, 0.5f, 0.5f, 1},
        {10007, 0, 1, 1, 0, 1},   {10007, 0, 1, 0.5f, 0.5f, 1}, {10007, 3, 1, 1, 1, 3}};
    for (const Case& c : cases)
    {
        ModuleHarness h;
        ADspModule* m = h.create(c.id);
        param(m, "Min")->setValue(c.min);
        param(m, "Max")->setValue(c.max);
        param(m, "Width")->setValue(c.width);
        if (c.id == 10000)
            param(m, "Speed")->setValue(100.0f);
        if (c.id == 10007)
            param(m, "Period")->setValue(10.0f);
        if (c.id == 10003)
            param(m, "Tempo")->setValue(250.0f);
        Capture* out = h.captureMono(m->getMonoOutput(0));
        h.runSamples(44100 / 4);
        const auto [lo, hi] = std::minmax_element(out->left.begin(), out->left.end());
        EXPECT_NEAR(*lo, c.lo, 2e-3f) << c.id << " " << c.min << " " << c.max << " " << c.width;
        EXPECT_NEAR(*hi, c.hi, 2e-3f) << c.id << " " << c.min << " " << c.max << " " << c.width;
    }
}

TEST(Oscillator, InvertedRangeInvertsTheWave)
{
    ModuleHarness h;
    ADspModule* up = h.create(moduletype::kDspModulator);
    ADspModule* down = h.create(moduletype::kDspModulator);
    param(down, "Min")->setValue(1);
    param(down, "Max")->setValue(0);
    Capture* a = h.captureMono(up->getMonoOutput(0));
    Capture* b = h.captureMono(down->getMonoOutput(0));
    h.runBlocks(50);
    for (size_t i = 0; i < a->left.size(); ++i)
        ASSERT_NEAR(a->left[i] + b->left[i], 1.0f, 1e-6f) << i;
}

// "Phase" set before the first block starts the cycle that far on: half a
// cycle later, a sine between 0 and 1 is the other one turned upside down.
TEST(Oscillator, PhaseOfHalfACycleInvertsTheSine)
{
    for (const int id : {10000, 10007})
    {
        ModuleHarness h;
        ADspModule* plain = h.create(id);
        ADspModule* shifted = h.create(id);
        for (ADspModule* m : {plain, shifted})
            param(m, "Width")->setValue(1.0f); // the whole of 0 .. 1
        param(shifted, "Phase")->setValue(0.5f);
        Capture* a = h.captureMono(plain->getMonoOutput(0));
        Capture* b = h.captureMono(shifted->getMonoOutput(0));
        h.runBlocks(50);
        ASSERT_EQ(a->left.size(), b->left.size());
        for (size_t i = 0; i < a->left.size(); ++i)
            ASSERT_NEAR(a->left[i] + b->left[i], 1.0f, 2e-3f) << id << " " << i;
    }
}

// The speed in Hz is counted at the module's own rate: 2 Hz repeats every
// rate / 2 samples, at 44100 Hz and at any other rate.
TEST(DspModulator, TwoHertzRepeatsEveryHalfSecond)
{
    for (unsigned rate : {44100u, 48000u, 22050u})
    {
        ModuleHarness h(rate);
        ADspModule* m = h.create(moduletype::kDspModulator);
        Capture* out = h.captureMono(m->getMonoOutput(0));
        const size_t period = rate / 2;
        h.runSamples(period * 2 + 64);
        EXPECT_LT(maxDiff(out->left, period, 0, period), 1e-3f) << rate;
        EXPECT_GT(maxDiff(out->left, period * 9 / 10, 0, period), 0.1f) << rate;
    }
}

TEST(DspModulator, FollowsARateChange)
{
    ModuleHarness h(44100);
    ADspModule* m = h.create(moduletype::kDspModulator);
    h.effect().setSampleRate(48000);
    Capture* out = h.captureMono(m->getMonoOutput(0));
    h.runSamples(48064);
    EXPECT_LT(maxDiff(out->left, 24000, 0, 24000), 1e-3f);
}

TEST(TempoModulator, QuarterNoteAt120IsAWholeTableOf5512Points)
{
    ModuleHarness h;
    auto* m = h.create<TempoModulator>(10003);
    static_cast<EnumParam*>(param(m, "Unit"))->setIndex(3);
    Capture* out = h.captureMono(m->getMonoOutput(0));
    h.runSamples(5512 * 3);
    EXPECT_EQ(m->engine().length(), 5512); // 22050 / 4 = 5512.5, truncated
    EXPECT_EQ(m->engine().step(), 1.0);
    for (size_t i = 32; i < 5512 + 32; ++i)
        ASSERT_EQ(out->left[i], out->left[i + 5512]) << i;
}

// The period worked out from tempo, unit, period and rate is kept between
// ticks: any one of them changed alone after the first tick gives the table
// that a module made with the new values has.
TEST(TempoModulator, EachInputChangedAloneAfterTheFirstTickIsFollowed)
{
    struct Settings
    {
        float tempo;
        int unit;
        float period;
        unsigned rate;
    };
    const auto apply = [](TempoModulator* m, ModuleHarness& h, const Settings& s)
    {
        param(m, "Tempo")->setValue(s.tempo);
        static_cast<EnumParam*>(param(m, "Unit"))->setIndex(s.unit);
        param(m, "Period")->setValue(s.period);
        if (h.sampleRate() != s.rate)
            h.effect().setSampleRate(s.rate);
    };
    const Settings first{120.0f, 3, 1.0f, 44100}; // a quarter note at 120 bpm
    const std::pair<const char*, Settings> cases[] = {
        {"tempo", {60.0f, 3, 1.0f, 44100}},
        {"unit", {120.0f, 1, 1.0f, 44100}},
        {"period", {120.0f, 3, 3.0f, 44100}},
        {"rate", {120.0f, 3, 1.0f, 48000}},
    };
    for (const auto& [what, then] : cases)
    {
        SCOPED_TRACE(what);
        ModuleHarness h;
        auto* m = h.create<TempoModulator>(10003);
        apply(m, h, first);
        h.runBlock();
        const std::pair<int, double> before{m->engine().length(), m->engine().step()};
        apply(m, h, then);
        h.runBlock();

        ModuleHarness made(then.rate);
        auto* fresh = made.create<TempoModulator>(10003);
        apply(fresh, made, then);
        made.runBlock();
        EXPECT_NE(std::make_pair(fresh->engine().length(), fresh->engine().step()), before);
        EXPECT_EQ(m->engine().length(), fresh->engine().length());
        EXPECT_EQ(m->engine().step(), fresh->engine().step());
    }
}

TEST(TempoModulator, KeepsRunningThroughAReset)
{
    ModuleHarness h;
    auto* m = h.create<TempoModulator>(10003);
    h.runBlocks(10);
    const int index = m->engine().index();
    m->reset();
    EXPECT_EQ(m->engine().index(), index);
}

// A triangle of any length climbs and falls by its own slope only: a cycle
// of an odd number of samples (a fast speed, a short tempo period) plays no
// point left over from an earlier table, in a fresh oscillator and after
// other shapes.
TEST(Oscillator, TriangleOfAnOddOrEvenLengthHasNoStalePoint)
{
    struct Case
    {
        int id;
        float speedOrTempo; // Hz for the speed oscillator, beats per minute for the tempo one
        int length;
    };
    const Case cases[] = {
        {moduletype::kDspModulator, 44100.0f / 45.5f, 45},
        {moduletype::kDspModulator, 44100.0f / 44.5f, 44},
        {moduletype::kDspModulator, 44100.0f / 7999.5f, 7999},
        {moduletype::kDspModulator, 44100.0f / 998.5f, 998},
        {moduletype::kTempoModulator, 250.0f, 661},
        {moduletype::kTempoModulator, 200.0f, 826},
    };
    for (const Case& c : cases)
        for (bool shapesBefore : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.id << ", " << c.length << " points"
                                            << (shapesBefore ? ", after other shapes" : ""));
            ModuleHarness h;
            ADspModule* m = h.create(c.id);
            param(m, c.id == moduletype::kTempoModulator ? "Tempo" : "Speed")->setValue(c.speedOrTempo);
            auto* type = static_cast<EnumParam*>(param(m, "Type"));
            Capture* out = h.captureMono(m->getMonoOutput(0));
            if (shapesBefore)
                for (int shape : {1, 3, 0, 4})
                {
                    type->setIndex(shape);
                    h.runBlock();
                }
            type->setIndex(2); // "Triangle"
            h.runBlock();
            const ModWaveTable& engine = c.id == moduletype::kTempoModulator
                                             ? static_cast<TempoModulator*>(m)->engine()
                                             : static_cast<DspModulator*>(m)->engine();
            ASSERT_EQ(engine.length(), c.length);
            ASSERT_EQ(engine.step(), 1.0);
            const size_t from = out->left.size();
            h.runSamples(static_cast<size_t>(2 * c.length + 64));
            // Width 0.5 between 0 and 1: the wave runs from 0.5 to 1 in
            // steps of 0.5 / (length / 2) per sample.
            const float slope = 0.5f / static_cast<float>(c.length / 2);
            float largest = 0.0f;
            for (size_t i = from + 1; i < out->left.size(); ++i)
                largest = std::max(largest, std::fabs(out->left[i] - out->left[i - 1]));
            EXPECT_LE(largest, slope + 2e-7f); // the float rounding of two samples
            const auto [lo, hi] =
                std::minmax_element(out->left.begin() + static_cast<long>(from), out->left.end());
            EXPECT_GE(*lo, 0.5f - 1e-6f);
            EXPECT_LE(*hi, 1.0f + 1e-6f);
        }
}

TEST(DspModulator2, HundredMillisecondsRepeatEvery4410Samples)
{
    ModuleHarness h;
    ADspModule* m = h.create(moduletype::kDspModulator2);
    Capture* out = h.captureMono(m->getMonoOutput(0));
    h.runSamples(4410 * 3);
    EXPECT_LT(maxDiff(out->left, 4410, 64, 4410), 5e-3f);
    EXPECT_GT(maxDiff(out->left, 4000, 64, 4410), 0.1f);
}

TEST(DspModulator2, SynchronisedOscillatorsRunInLockStep)
{
    ModuleHarness h;
    ADspModule* first = h.create(moduletype::kDspModulator2);
    static_cast<EnumParam*>(param(first, "Sync"))->setIndex(1);
    param(first, "Phase")->setValue(0.25f);
    Capture* a = h.captureMono(first->getMonoOutput(0));
    h.runBlocks(37); // the second starts later, anywhere in the cycle
    ADspModule* second = h.create(moduletype::kDspModulator2);
    static_cast<EnumParam*>(param(second, "Sync"))->setIndex(1);
    param(second, "Phase")->setValue(0.25f);
    Capture* b = h.captureMono(second->getMonoOutput(0));
    h.runBlocks(2); // period and phase reach the new engine
    a->clear(), b->clear();
    h.runBlocks(300);
    ASSERT_EQ(a->left.size(), b->left.size());
    for (size_t i = 0; i < a->left.size(); ++i)
        ASSERT_EQ(a->left[i], b->left[i]) << i;
}

TEST(DspModulator2, TriggerRestartsTheCycleOnceOnARise)
{
    // "Trig" over two blocks; the engine sits at the start of its cycle
    // (position 0) right after a block whose trigger restarted it.
    struct Case
    {
        const char* what;
        std::vector<float> trig; // the last samples of the second block
        bool heldFromStart;
        bool restarts;
    };
    const Case cases[] = {{"rise from 0 to 1", {0, 1}, false, true},
                          {"rise from 0.2 to 0.6", {0.2f, 0.6f}, false, true},
                          {"held high", {1, 1}, true, false},
                          {"rise starting at exactly 0.5", {0, 0.5f, 1}, false, false},
                          {"up to exactly 0.5", {0, 0.5f}, false, false}};
    for (const Case& c : cases)
    {
        ModuleHarness h;
        auto* m = h.create<DspModulator2>(10007);
        std::vector<float> trig(64, c.heldFromStart ? 1.0f : 0.0f);
        std::copy(c.trig.begin(), c.trig.end(), trig.end() - static_cast<long>(c.trig.size()));
        h.feedMono(m->getMonoInput(0), trig);
        h.runBlock();
        EXPECT_EQ(m->engine().position() == 0.0f, c.heldFromStart) << c.what; // a rise from the initial 0
        h.runBlock();
        EXPECT_EQ(m->engine().position() == 0.0f, c.restarts) << c.what;
    }
}

TEST(Oscillator, SawDownIsWaveformFourEverywhere)
{
    ModuleHarness h;
    auto* a = h.create<DspModulator>(10000);
    auto* b = h.create<TempoModulator>(10003);
    auto* c = h.create<DspModulator2>(10007);
    for (ADspModule* m : std::initializer_list<ADspModule*>{a, b, c})
        static_cast<EnumParam*>(param(m, "Type"))->setIndex(4);
    h.runBlock();
    EXPECT_EQ(a->engine().waveform(), 4);
    EXPECT_EQ(b->engine().waveform(), 4);
    EXPECT_EQ(c->engine().waveform(), 4);
}

TEST(Oscillator, SourcesPushFullBlocksWithLatencyZero)
{
    ModuleHarness h;
    for (int id : {moduletype::kDspModulator, moduletype::kTempoModulator, moduletype::kDspModulator2})
    {
        ADspModule* m = h.create(id);
        Capture* out = h.captureMono(m->getMonoOutput(0));
        h.runBlock(20);
        EXPECT_EQ(out->blockSizes, std::vector<int>{20}) << id;
        EXPECT_EQ(out->latencies, std::vector<int>{0}) << id;
    }
}

} // namespace
