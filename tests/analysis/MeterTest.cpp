// The "Meter" module: measurement per block, and the poll sequence of its
// level parameter (inertia, hold, decay).
#include "modules/advanced/Meter.h"
#include "AnalysisTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace analysistest;

namespace
{

// The normalised reading of a level on the default -60 .. 0 dB range.
double reading(double level)
{
    const double r = (20.0 * std::log10(level) + 60.0) / 60.0;
    return r < 0.0 ? 0.0 : r > 1.0 ? 1.0 : r;
}

std::vector<float> blocks(std::initializer_list<std::pair<float, int>> parts)
{
    std::vector<float> v;
    for (auto [value, count] : parts)
        v.insert(v.end(), static_cast<size_t>(count) * kBlockSize, value);
    return v;
}

struct MeterRig
{
    explicit MeterRig(unsigned rate = 44100) : h(rate)
    {
        registerModules();
        meter = h.create<VuMeter>(moduletype::kVuMeter);
    }
    // Wires a feeder to Level; the wiring fills the modulation buffer with
    // the parameter's value, set to 0 first so that it reads as silence.
    Feeder* wire(std::vector<float> signal)
    {
        meter->getLevelParam()->setValue(0.0f);
        return h.modulate(meter->getLevelParam(), std::move(signal));
    }
    float poll() { return meter->getLevelParam()->getNormalised(0); }

    ModuleHarness h;
    VuMeter* meter = nullptr;
};

TEST(Meter, ConstructionGivesFiveParametersAndFullScale)
{
    MeterRig rig;
    VuMeter* m = rig.meter;
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->getParams().size(), 5u);
    const char* names[] = {"Level", "Direction", "Decay", "Hold", "Inertia"};
    const char* keys[] = {"VuMeterA", "VuMeterB", "VuMeterC", "VuMeterD", "VuMeterE"};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(m->getParams()[i]->getName(), names[i]);
        EXPECT_EQ(m->getParams()[i]->getHelpKey(), keys[i]);
        EXPECT_FALSE(m->getParams()[i]->isSmoothable()) << names[i];
    }
    EXPECT_EQ(m->getHelpKey(), "VuMeter");
    EXPECT_FALSE(m->canBypass());
    EXPECT_TRUE(m->getMonoInputs().empty());
    EXPECT_TRUE(m->getMonoOutputs().empty());
    EXPECT_FLOAT_EQ(m->getLevelParam()->getMin(), -60.0f);
    EXPECT_FLOAT_EQ(m->getLevelParam()->getMax(), 0.0f);
    EXPECT_FLOAT_EQ(m->getLevelParam()->getMinLimit(), -144.0f);
    EXPECT_FLOAT_EQ(m->getLevelParam()->getMaxLimit(), 60.0f);
    EXPECT_FLOAT_EQ(m->getDecayParam()->getValue(0), 0.5f);
    EXPECT_FLOAT_EQ(m->getHoldParam()->getValue(0), 0.5f);
    EXPECT_FLOAT_EQ(m->getInertiaParam()->getValue(0), 0.0f);
    EXPECT_EQ(m->getLevelParam()->getWindowLength(), 1); // Inertia 0: one sample
    EXPECT_FALSE(m->getLevelParam()->isDirectionDown());
}

// Inertia 0 (one-sample window), Hold 0.5 s, Decay 0.5: the whole sequence
// of readings, worked out by hand from the meter's rules.
TEST(Meter, PollSequenceFallsHoldsAndDecays)
{
    MeterRig rig;
    VuParam* level = rig.meter->getLevelParam();
    // 0.5 for two blocks, then 0.1 for long enough to outlast the hold.
    rig.wire(blocks({{0.5f, 2}, {0.1f, 1000}}));

    rig.h.runBlock(); // measures the silent buffer; delivers the first 0.5 block
    // A fresh Up meter reads full scale once, then falls halfway to the
    // measured level per poll (holding is off until a peak is measured).
    EXPECT_FLOAT_EQ(rig.poll(), 1.0f);
    for (int i = 0; i < 20; ++i)
    {
        const float before = level->getPeakLevel();
        const float current = level->getCurrentLevel();
        const float r = rig.poll();
        EXPECT_NEAR(r, reading(before), 1e-6);
        EXPECT_NEAR(level->getPeakLevel(), before - 0.5f * (before - current), 1e-7);
    }
    EXPECT_LT(level->getPeakLevel(), 1e-5f);

    rig.h.runBlock(); // measures 0.5: a new peak, holding on
    EXPECT_TRUE(level->isHolding());
    EXPECT_FLOAT_EQ(level->getPeakLevel(), 0.5f);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(rig.poll(), reading(0.5), 1e-6) << "held";

    rig.h.runBlock(); // the second 0.5 block: the peak again, hold restarts
    EXPECT_EQ(level->getSamplesSincePeak(), 0u);

    // 0.5 s at 44100 Hz = 22050 samples: 689 blocks of 32 stay below it.
    rig.h.runBlocks(689);
    EXPECT_NEAR(level->getCurrentLevel(), 0.1f, 1e-6);
    EXPECT_NEAR(rig.poll(), reading(0.5), 1e-6);
    EXPECT_FLOAT_EQ(level->getPeakLevel(), 0.5f) << "still holding after 22048 samples";
    rig.h.runBlock();
    EXPECT_NEAR(rig.poll(), reading(0.5), 1e-6) << "the reading is taken before the step";
    EXPECT_NEAR(level->getPeakLevel(), 0.3f, 1e-6);
    EXPECT_FALSE(level->isHolding());
    EXPECT_NEAR(rig.poll(), reading(0.3), 1e-6);
    EXPECT_NEAR(rig.poll(), reading(0.2), 1e-6);
    for (int i = 0; i < 40; ++i)
        rig.poll();
    EXPECT_NEAR(rig.poll(), reading(0.1), 1e-5); // settles at -20 dB
}

TEST(Meter, SteadySineReadsItsRms)
{
    MeterRig rig;
    VuMeter* m = rig.meter;
    m->getInertiaParam()->setValue(100.0f); // 4410 samples: ten periods of 100 Hz
    m->getDecayParam()->setValue(0.0f);     // each poll jumps to the current level
    rig.wire(sine(100.0, 44100.0, 44100 * 2));
    rig.poll(); // asks for the new window
    rig.h.runSamples(44100);
    EXPECT_EQ(m->getLevelParam()->getWindowLength(), 4410);
    rig.poll();
    EXPECT_NEAR(m->getLevelParam()->getPeakLevel(), 1.0 / std::sqrt(2.0), 2e-3);
    EXPECT_NEAR(rig.poll(), reading(1.0 / std::sqrt(2.0)), 1e-3);
    EXPECT_NEAR(rig.poll(), 0.95, 0.001);
}

struct LevelCase
{
    float amplitude;
    double expected;
};

class MeterLevels : public ::testing::TestWithParam<LevelCase>
{
};

// -60 dB or less reads 0, above 0 dB reads 1.
TEST_P(MeterLevels, SteadyLevelReadsOnTheRange)
{
    MeterRig rig;
    rig.meter->getDecayParam()->setValue(0.0f);
    rig.wire(std::vector<float>(44100, GetParam().amplitude));
    rig.h.runBlocks(4);
    rig.poll();
    rig.h.runBlocks(2);
    rig.poll();
    EXPECT_NEAR(rig.poll(), GetParam().expected, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Table, MeterLevels,
                         ::testing::Values(LevelCase{0.0005f, 0.0}, LevelCase{0.001f, 0.0},
                                           LevelCase{0.01f, 1.0 / 3.0}, LevelCase{0.5f, reading(0.5)},
                                           LevelCase{1.0f, 1.0}, LevelCase{2.0f, 1.0}));

TEST(Meter, DownMeterRestartsAtZeroAndRises)
{
    MeterRig rig;
    VuMeter* m = rig.meter;
    m->getDirectionParam()->setIndex(1);
    m->reset();
    EXPECT_TRUE(m->getLevelParam()->isDirectionDown());
    rig.wire(std::vector<float>(44100, 0.1f));
    rig.h.runBlock();
    EXPECT_EQ(rig.poll(), 0.0f); // -480 dB lies below the range
    rig.h.runBlocks(2);
    float last = 0.0f;
    for (int i = 0; i < 30; ++i)
    {
        const float r = rig.poll();
        EXPECT_GE(r, last);
        last = r;
    }
    EXPECT_NEAR(last, reading(0.1), 1e-4);
}

TEST(Meter, UnwiredMeterReadsFullScale)
{
    MeterRig rig;
    rig.h.runBlocks(10);
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(rig.poll(), 1.0f);
}

TEST(Meter, HoldZeroLetsEveryPollDecay)
{
    MeterRig rig;
    rig.meter->getHoldParam()->setValue(0.0f);
    rig.wire(blocks({{0.0f, 2}, {0.5f, 1}, {0.0f, 100}}));
    rig.h.runBlock();
    for (int i = 0; i < 40; ++i)
        rig.poll();
    rig.h.runBlocks(4); // the 0.5 block is measured (a new peak sets holding), then silence
    EXPECT_TRUE(rig.meter->getLevelParam()->isHolding());
    EXPECT_FLOAT_EQ(rig.meter->getLevelParam()->getPeakLevel(), 0.5f);
    EXPECT_NEAR(rig.poll(), reading(0.5), 1e-6);
    EXPECT_FALSE(rig.meter->getLevelParam()->isHolding());
    EXPECT_NEAR(rig.meter->getLevelParam()->getPeakLevel(), 0.25f, 1e-6);
}

TEST(Meter, ParameterWithoutMeterReadsZeroAndTouchesNothing)
{
    MeterRig rig;
    VuParam lone(rig.meter, "Lone", -60.0f, 0.0f, 0.0f);
    EXPECT_EQ(lone.getNormalised(0), 0.0f);
    EXPECT_FLOAT_EQ(lone.getPeakLevel(), 1.0f);
    EXPECT_FALSE(lone.isDirectionDown());
}

TEST(Meter, DisplayTextIsThePeakInDecibels)
{
    MeterRig rig;
    VuParam* level = rig.meter->getLevelParam();
    rig.meter->getDecayParam()->setValue(0.0f);
    rig.wire(std::vector<float>(44100, 0.1f));
    rig.h.runBlocks(3);
    rig.poll();
    EXPECT_EQ(level->getDisplayText(), level->valueToText(-20.0f));
}

// The detector window and the hold time follow the module's own rate, at
// construction and after a rate change (not the 44100 Hz setting).
TEST(Meter, WindowAndHoldFollowTheModuleRate)
{
    MeterRig rig(48000);
    VuMeter* m = rig.meter;
    rig.wire(blocks({{0.0f, 4}, {0.5f, 2}, {0.1f, 2000}}));
    m->getInertiaParam()->setValue(100.0f);
    rig.poll();
    rig.h.runBlock();
    EXPECT_EQ(m->getLevelParam()->getWindowLength(), 4800);

    m->setSampleRate(96000);
    rig.poll();
    rig.h.runBlock();
    EXPECT_EQ(m->getLevelParam()->getWindowLength(), 9600);

    // Hold 0.5 s at 96 kHz: 48000 samples = 1500 blocks after the last peak.
    m->getInertiaParam()->setValue(0.0f);
    for (int i = 0; i < 40; ++i)
        rig.poll();
    rig.h.runBlocks(5); // silence, then the two 0.5 blocks are measured
    ASSERT_TRUE(m->getLevelParam()->isHolding());
    ASSERT_FLOAT_EQ(m->getLevelParam()->getPeakLevel(), 0.5f);
    rig.h.runBlocks(1499);
    rig.poll();
    EXPECT_FLOAT_EQ(m->getLevelParam()->getPeakLevel(), 0.5f);
    rig.h.runBlock();
    rig.poll();
    EXPECT_LT(m->getLevelParam()->getPeakLevel(), 0.5f);
}

// ---------------------------------------------------------------- as a plug-in starts it

// A meter in an effect with terminals, fed by a module (a user control's
// value, or a slow sine from an oscillator), taken through the calls a
// plug-in makes: each measurement updates the parameters for one sample and
// generates one, as a host's latency query has it done.
struct PluggedMeter
{
    PluggedMeter(unsigned rate, bool down, float storedLevel, bool sine) : h(rate)
    {
        registerModules();
        meter = h.create<VuMeter>(moduletype::kVuMeter);
        h.create(moduletype::kMonoAudioIn);
        h.create(moduletype::kMonoAudioOut);
        meter->getDirectionParam()->setIndex(down ? 1 : 0);
        meter->reset();
        meter->getLevelParam()->setValue(storedLevel);
        ADspModule* source = h.create(sine ? moduletype::kDspModulator : moduletype::kUserControlFloat);
        if (sine)
        {
            source->getParams()[1]->setValue(0.9f); // "Max"
            source->getParams()[2]->setValue(3.0f); // "Speed"
        }
        else
            source->getParams()[0]->setValue(0.1f); // "Value"
        source->getMonoOutput(0)->connectParam(meter->getLevelParam());
    }
    // Loaded (measured, reset, stopped), given the host's rate while
    // suspended (measured), resumed at that rate (measured, reset, running).
    void start(unsigned rate)
    {
        CompoundModule& fx = h.effect();
        fx.getLatency(true);
        fx.reset();
        fx.setRunning(false);
        fx.getLatency(true);
        if (rate != fx.getSampleRateHz())
            fx.setSampleRate(rate);
        fx.getLatency(true);
        fx.reset();
        fx.setRunning(true);
    }
    void suspend()
    {
        h.effect().getLatency(true);
        h.effect().reset();
        h.effect().setRunning(false);
    }
    // Blocks, each followed by a poll as the panel's timer makes them.
    std::vector<float> play(int blocks)
    {
        std::vector<float> readings;
        for (int b = 0; b < blocks; ++b)
        {
            h.runBlock();
            readings.push_back(meter->getLevelParam()->getNormalised(0));
        }
        return readings;
    }

    ModuleHarness h;
    VuMeter* meter = nullptr;
};

// The meter reads what it is fed from the first block on: neither its stored
// level (which the wire replaces) nor the sample a latency measurement
// makes is measured, so nothing holds the reading at full scale; at any rate
// the effect is built at or started at.
TEST(Meter, ReadsWhatItIsFedFromTheFirstBlock)
{
    for (bool down : {false, true})
        for (float stored : {-60.0f, -144.0f, 0.0f})
            for (unsigned built : {44100u, 48000u})
                for (unsigned rate : {44100u, 48000u})
                {
                    SCOPED_TRACE(testing::Message() << (down ? "Down" : "Up") << ", stored " << stored
                                                    << " dB, built at " << built << ", started at " << rate);
                    PluggedMeter rig(built, down, stored, false);
                    rig.start(rate);
                    VuParam* level = rig.meter->getLevelParam();
                    rig.h.runBlocks(2); // the second block measures what the first fed
                    EXPECT_FALSE(level->isHolding());
                    EXPECT_FLOAT_EQ(level->getPeakLevel(), down ? 0.0f : 1.0f);
                    EXPECT_NEAR(level->getCurrentLevel(), 0.1f, 1e-6f);
                    const std::vector<float> readings = rig.play(60);
                    EXPECT_NEAR(readings.back(), reading(0.1), 1e-4);
                }
}

// After a rate change (suspended, given the rate, resumed, as a host does)
// the meter shows exactly what a meter built at the new rate shows, its
// window, hold and level alike.
TEST(Meter, AfterARateChangeReadsAsAMeterBuiltAtTheRate)
{
    struct Case
    {
        bool down;
        float inertia, hold, stored;
        unsigned rate;
    };
    const Case cases[] = {
        {false, 0.0f, 0.5f, -144.0f, 48000}, {false, 50.0f, 0.2f, -60.0f, 96000},
        {true, 10.0f, 0.1f, -60.0f, 22050},  {false, 200.0f, 5.0f, 0.0f, 48000},
        {true, 0.0f, 0.0f, -144.0f, 96000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.down ? "Down" : "Up") << ", Inertia " << c.inertia << ", Hold "
                                        << c.hold << ", stored " << c.stored << ", to " << c.rate);
        PluggedMeter switched(44100, c.down, c.stored, true);
        PluggedMeter built(c.rate, c.down, c.stored, true);
        for (PluggedMeter* rig : {&switched, &built})
        {
            rig->meter->getInertiaParam()->setValue(c.inertia);
            rig->meter->getHoldParam()->setValue(c.hold);
        }
        switched.start(44100);
        switched.play(400);
        switched.suspend();
        switched.start(c.rate);
        built.start(c.rate);
        const std::vector<float> a = switched.play(3000);
        const std::vector<float> b = built.play(3000);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(a[i], b[i]) << "poll " << i;
        EXPECT_EQ(switched.meter->getLevelParam()->getWindowLength(),
                  built.meter->getLevelParam()->getWindowLength());
    }
}

// A NaN or infinite sample must not stick in the detector for good.
TEST(Meter, NonFiniteSamplesDoNotPoisonTheMeter)
{
    MeterRig rig;
    rig.meter->getDecayParam()->setValue(0.0f);
    rig.meter->getHoldParam()->setValue(0.0f);
    std::vector<float> signal(44100, 0.1f);
    signal[40] = std::nanf("");
    signal[41] = INFINITY;
    rig.wire(signal);
    rig.h.runBlocks(10);
    rig.poll();
    rig.h.runBlocks(10);
    rig.poll();
    const float r = rig.poll();
    EXPECT_FALSE(std::isnan(r));
    EXPECT_NEAR(r, reading(0.1), 1e-4);
}

} // namespace
