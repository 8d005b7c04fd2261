// The wavetable oscillator engines: table shapes, lengths and steps, phase,
// reading, and synchronisation to the global sample clock.
#include "modules/dsp/WaveTable.h"

#include "services/GlobalClock.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace
{
constexpr double kPi = std::numbers::pi;

// Shape of one cycle, written from the sound designer's description: where the
// wave is at point i of a cycle of L points, from 0 (bottom) to 1 (top).
double sineShape(int i, int L, double s)
{
    // Starts at its top, falls to the bottom after L*s points, rises back.
    const int m = static_cast<int>(L * s);
    if (i < m)
        return 0.5 + 0.5 * std::cos(kPi * i / (L * s));
    return 0.5 - 0.5 * std::cos(kPi * (i - m) / (L * (1.0 - s)));
}

void setClock(std::uint32_t pos)
{
    GlobalClock::instance().reset();
    GlobalClock::instance().advance(pos);
}
} // namespace

// ---------------------------------------------------------------------------
// ModWaveTable

TEST(ModWaveTable, LengthAndStepFollowTheFrequency)
{
    struct Case
    {
        double rate, hz;
        int length;
        double step;
    };
    const Case cases[] = {
        {44100.0, 2.0, 8000, 2.75625}, {44100.0, 1000.0, 44, 1.0},
        {44100.0, 5.5125, 8000, 1.0},  {44100.0, 20000.0, 2, 1.0},
        {48000.0, 2.0, 8000, 3.0},     {44100.0, 50000.0, 1, 1.0}, // shorter than a sample: one point
    };
    for (const Case& c : cases)
    {
        ModWaveTable t(kOffsetFromOne, kWaveSine, 1.0, c.rate, c.hz, 1.0);
        EXPECT_EQ(t.length(), c.length) << c.hz;
        EXPECT_DOUBLE_EQ(t.step(), c.step) << c.hz;
    }
    // Frequencies that are no positive number are ignored.
    ModWaveTable t(kOffsetFromOne, kWaveSine, 1.0, 44100.0, 1000.0, 1.0);
    for (double bad : {0.0, -5.0, std::nan(""), static_cast<double>(INFINITY)})
    {
        t.setFrequency(bad);
        EXPECT_EQ(t.length(), 44);
        EXPECT_EQ(t.frequency(), 1000.0f);
    }
}

TEST(ModWaveTable, PeriodShortensTheTableButNeverLengthensIt)
{
    ModWaveTable t(kOffsetFromOne, kWaveSine, 1.0, 44100.0, 2.0, 1.0);
    t.setPeriod(100.0);
    EXPECT_EQ(t.length(), 100);
    EXPECT_EQ(t.step(), 1.0);
    EXPECT_NEAR(t.tableValue(0), 1.0, 1e-12);  // rebuilt for 100 points: top ...
    EXPECT_NEAR(t.tableValue(50), 0.0, 1e-12); // ... bottom half way
    t.setPeriod(50000.0);
    EXPECT_EQ(t.length(), 100);
    EXPECT_EQ(t.step(), 500.0);
    t.setPeriod(0.5); // below one sample: one point, never none
    EXPECT_EQ(t.length(), 1);
    t.setPeriod(0.0);
    t.setPeriod(-3.0);
    EXPECT_EQ(t.length(), 1);
    t.setFrequency(3.0); // only a new frequency lengthens it again
    EXPECT_EQ(t.length(), 8000);
}

TEST(ModWaveTable, TableShapes)
{
    struct Case
    {
        int waveform, offsetMode, edge;
        double width, scale;
    };
    const Case cases[] = {
        {kWaveSine, kOffsetFromOne, 0, 1.0, 1.0},
        {kWaveSine, kOffsetFromZero, 1, 0.5, 1.0},
        {kWaveSine, kOffsetCentred, 0, 0.4, 2.0},
        {kWaveSquare, kOffsetFromOne, 1, 1.0, 1.0},
        {kWaveSquare, kOffsetFromOne, 4, 0.5, 1.0},
        {kWaveTriangle, kOffsetFromOne, 1, 1.0, 1.0},
        {kWaveRampUp, kOffsetCentred, 1, 1.0, 1.0},
        {kWaveRampUp, kOffsetFromZero, 10, 0.8, 1.0},
        {kWaveRampDown, kOffsetFromOne, 1, 0.25, 1.0},
        {kWaveRampDown, 9, 3, 1.0, 1.0}, // unknown mode: no offset
    };
    const int L = 8000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.waveform) + " mode " + std::to_string(c.offsetMode) + " edge " +
                     std::to_string(c.edge));
        ModWaveTable t(c.offsetMode, kWaveSine, c.scale, 44100.0, 2.0, c.width);
        t.setEdgeLength(c.edge);
        t.setWaveform(kWaveRampDown); // force a rebuild with the edge in place
        t.setWaveform(c.waveform);
        const double w = c.width;
        const double o = c.offsetMode == kOffsetFromOne   ? 1.0 - w
                         : c.offsetMode == kOffsetCentred ? 0.5 - 0.5 * w
                                                          : 0.0;
        const int e = c.edge;
        for (int i = 0; i < L; ++i)
        {
            double shape = 0.0; // 0..1 of the width
            switch (c.waveform)
            {
            case kWaveSine:
                shape = sineShape(i, L, 0.5);
                break;
            case kWaveSquare:
            {
                const int high = L / 2 - e;
                if (i < high)
                    shape = 1.0;
                else if (i < high + e)
                    shape = 1.0 - static_cast<double>(i - high) / e;
                else if (i < L - e)
                    shape = 0.0;
                else
                    shape = static_cast<double>(i - (L - e)) / e;
                break;
            }
            case kWaveTriangle:
                shape = i < L / 2 ? 1.0 - i / (L / 2.0) : (i - L / 2) / (L / 2.0);
                break;
            case kWaveRampUp:
                shape =
                    i < L - e ? static_cast<double>(i) / (L - e) : 1.0 - static_cast<double>(i - (L - e)) / e;
                break;
            case kWaveRampDown:
                shape =
                    i < L - e ? 1.0 - static_cast<double>(i) / (L - e) : static_cast<double>(i - (L - e)) / e;
                break;
            }
            ASSERT_NEAR(t.tableValue(i), (o + w * shape) * c.scale, 1e-9) << "point " << i;
        }
    }
}

// Every point of a table is written, whatever its length: a table laid out
// after others (other shapes, widths and lengths before it) holds exactly
// what a new engine's first table of that shape and length holds, and the
// cycle runs with no step larger than its shape makes (no point left over
// from an earlier layout).
TEST(ModWaveTable, EveryPointOfATableOfAnyLengthIsWritten)
{
    constexpr double kRate = 44100.0;
    const int lengths[] = {1, 2, 3, 4, 5, 44, 45, 99, 100, 1001, 7998, 7999};
    for (int wf = kWaveSine; wf <= kWaveRampDown; ++wf)
        for (int L : lengths)
        {
            SCOPED_TRACE(testing::Message() << "waveform " << wf << ", " << L << " points");
            // A new engine whose first layout is this length (a cycle of
            // L and a half samples) ...
            ModWaveTable fresh(kOffsetFromOne, wf, 1.0, kRate, kRate / (L + 0.5), 0.8);
            fresh.setEdgeLength(1);
            fresh.setWaveform(-1); // unknown: the table stays
            fresh.setWaveform(wf); // rebuilt with the edge, as the modules set it
            ASSERT_EQ(fresh.length(), L);
            // ... and engines that drew other shapes over the whole table
            // first, then came to this one by a period and by a speed.
            for (int other = kWaveSine; other <= kWaveRampDown; ++other)
            {
                if (other == wf)
                    continue;
                ModWaveTable byPeriod(kOffsetFromOne, other, 1.0, kRate, 2.0, 0.3);
                byPeriod.setEdgeLength(1);
                byPeriod.setWidth(0.8);
                byPeriod.setWaveform(wf);
                byPeriod.setPeriod(L);
                ModWaveTable bySpeed(kOffsetFromOne, other, 1.0, kRate, 2.0, 0.3);
                bySpeed.setEdgeLength(1);
                bySpeed.setFrequency(kRate / (L + 0.5));
                bySpeed.setWidth(0.8);
                bySpeed.setWaveform(wf);
                ASSERT_EQ(byPeriod.length(), L);
                ASSERT_EQ(bySpeed.length(), L);
                for (int i = 0; i < L; ++i)
                {
                    ASSERT_EQ(byPeriod.tableValue(i), fresh.tableValue(i))
                        << "after " << other << ", point " << i;
                    ASSERT_EQ(bySpeed.tableValue(i), fresh.tableValue(i))
                        << "after " << other << ", point " << i;
                }
            }
            // Within the range, and no step round the cycle larger than the
            // shape's own: the triangle's slope, the sine's steepest, a
            // ramp's rise (its one-point edge may fall the whole width).
            double largest = 0.0;
            for (int i = 0; i < L; ++i)
            {
                const double v = fresh.tableValue(i);
                ASSERT_GE(v, 0.2 - 1e-12) << "point " << i;
                ASSERT_LE(v, 1.0 + 1e-12) << "point " << i;
                if (wf == kWaveTriangle || wf == kWaveSine)
                    largest = std::max(largest, std::fabs(fresh.tableValue((i + 1) % L) - v));
            }
            if (L >= 4 && wf == kWaveTriangle)
            {
                EXPECT_LE(largest, 0.8 / (L / 2) + 1e-12);
            }
            if (L >= 20 && wf == kWaveSine) // shorter sines are too coarse for the bound
            {
                EXPECT_LE(largest, 0.8 * kPi / L * 1.01 + 1e-12);
            }
        }
}

TEST(ModWaveTable, OffsetModesBoundTheValues)
{
    struct Case
    {
        int mode;
        double width, lo, hi;
    };
    const Case cases[] = {{kOffsetFromOne, 1.0, 0.0, 1.0},
                          {kOffsetFromOne, 0.5, 0.5, 1.0},
                          {kOffsetFromZero, 0.5, 0.0, 0.5},
                          {kOffsetCentred, 0.5, 0.25, 0.75}};
    for (const Case& c : cases)
    {
        for (int wf = 0; wf <= 4; ++wf)
        {
            ModWaveTable t(c.mode, wf, 1.0, 44100.0, 2.0, c.width);
            double lo = 10, hi = -10;
            for (int i = 0; i < t.length(); ++i)
            {
                lo = std::min(lo, t.tableValue(i));
                hi = std::max(hi, t.tableValue(i));
            }
            EXPECT_NEAR(lo, c.lo, 1e-3) << c.mode << " " << wf;
            EXPECT_NEAR(hi, c.hi, 1e-3) << c.mode << " " << wf;
        }
    }
}

TEST(ModWaveTable, AdvanceStepsThroughTheCycle)
{
    // 1000 Hz at 44100: 44 points, one per sample: the cycle repeats every 44 samples.
    ModWaveTable fast(kOffsetFromOne, kWaveRampUp, 1.0, 44100.0, 1000.0, 1.0);
    for (int s = 1; s <= 88; ++s)
    {
        EXPECT_TRUE(fast.advance());
        EXPECT_EQ(fast.index(), s % 44);
    }
    // 2 Hz: the index moves 8000 times per 22050 samples (one cycle).
    ModWaveTable slow(kOffsetFromOne, kWaveSine, 1.0, 44100.0, 2.0, 1.0);
    int moves = 0;
    for (int s = 0; s < 22050; ++s)
        moves += slow.advance() ? 1 : 0;
    EXPECT_NEAR(moves, 8000, 1);
    EXPECT_TRUE(slow.index() == 0 || slow.index() == 7999) << slow.index();
    EXPECT_EQ(slow.value(), slow.tableValue(slow.index()));
}

TEST(ModWaveTable, PhaseAndReset)
{
    ModWaveTable t(kOffsetFromOne, kWaveSine, 1.0, 44100.0, 2.0, 1.0);
    for (int i = 0; i < 5000; ++i)
        t.advance();
    t.setPhase(0.5);
    EXPECT_EQ(t.index(), 3999);
    EXPECT_EQ(t.fraction(), 0.0);
    t.advance();
    t.setPhase(0.5); // unchanged: no jump
    EXPECT_EQ(t.fraction(), 1.0);
    t.reset();
    EXPECT_EQ(t.index(), 3999);
    EXPECT_EQ(t.fraction(), 0.0);
    // A modulated phase outside 0..1 stays on the table.
    t.setPhase(1.7);
    EXPECT_EQ(t.index(), 7999);
    t.setPhase(-0.3);
    EXPECT_EQ(t.index(), 0);
}

// A table shortened under a running index restarts the index at the next
// move instead of reading past the cycle.
TEST(ModWaveTable, ShortenedTableRestartsARunningIndex)
{
    ModWaveTable t(kOffsetFromOne, kWaveSine, 1.0, 44100.0, 5.5125, 1.0); // 8000 points, step 1
    for (int i = 0; i < 7000; ++i)
        t.advance();
    ASSERT_EQ(t.index(), 7000);
    t.setPeriod(100.0);
    t.advance();
    EXPECT_EQ(t.index(), 0);
    for (int i = 0; i < 1000; ++i)
    {
        t.advance();
        ASSERT_LT(t.index(), t.length());
    }
    t.setFrequency(1000.0); // 44 points
    for (int i = 0; i < 100; ++i)
    {
        t.advance();
        ASSERT_LT(t.index(), t.length());
    }
}

TEST(ModWaveTable, SampleRateFollowsTheModule)
{
    // The Hz-speed oscillator at 48 kHz: 2 Hz is 24000 samples per cycle.
    ModWaveTable t(kOffsetFromOne, kWaveSine, 1.0, 44100.0, 2.0, 1.0);
    t.setSampleRate(48000.0);
    EXPECT_EQ(t.length(), 8000);
    EXPECT_DOUBLE_EQ(t.step(), 3.0);
    t.setSampleRate(0.0);
    EXPECT_EQ(t.sampleRate(), 48000.0);
    t.setFrequency(1000.0);
    EXPECT_EQ(t.length(), 48);
}

TEST(WaveformIndex, NormalisedChoiceBackToWaveform)
{
    struct Case
    {
        double v;
        int want;
    };
    const Case cases[] = {{0.0, 0},         {0.1, 0},          {0.2, 1},         {0.3, 1}, {0.5, 2},
                          {0.7, 3},         {0.9, 4},          {0.99, 4},        {1.0, 4}, {-0.5, -2},
                          {1e300, INT_MAX}, {-1e300, INT_MIN}, {std::nan(""), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(waveformIndex(c.v), c.want) << c.v;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(waveformIndex((i + 0.5) / 5.0), i);
}

TEST(ModWaveTable, UnknownWaveformKeepsTheTable)
{
    ModWaveTable t(kOffsetFromOne, kWaveTriangle, 1.0, 44100.0, 2.0, 1.0);
    const double before = t.tableValue(1234);
    t.setWaveform(7);
    EXPECT_EQ(t.tableValue(1234), before);
    EXPECT_EQ(t.waveform(), 7);
}

// ---------------------------------------------------------------------------
// ModWaveTable2

TEST(ModWaveTable2, ConstructionAndPeriod)
{
    ModWaveTable2 t(kOffsetFromOne, kWaveSine, 1.0f, 44100.0f, 2.0f, 1.0f);
    EXPECT_FLOAT_EQ(t.increment(), 8000.0f / 44100.0f * 2.0f);
    EXPECT_FLOAT_EQ(t.samplesPerCycle(), 22050.0f);
    EXPECT_EQ(t.position(), 0.0f);
    EXPECT_EQ(t.pulseWidth(), 0.5f);

    // "Period" 100 ms at 44100: 4410 samples per cycle, the position comes back round.
    t.setPeriod(4410.0f);
    EXPECT_FLOAT_EQ(t.frequency(), 10.0f);
    EXPECT_FLOAT_EQ(t.samplesPerCycle(), 4410.0f);
    for (int i = 0; i < 4410; ++i)
        t.advance();
    // (a float position gathers about a point of rounding over a cycle)
    EXPECT_TRUE(t.position() < 1.0f || t.position() > 7999.0f) << t.position();

    t.setSampleRate(48000.0f);
    EXPECT_FLOAT_EQ(t.increment(), 8000.0f / 48000.0f * 10.0f);
    EXPECT_FLOAT_EQ(t.samplesPerCycle(), 4800.0f);
    for (float bad : {0.0f, -1.0f, std::nanf("")})
    {
        t.setPeriod(bad);
        t.setSampleRate(bad);
    }
    EXPECT_FLOAT_EQ(t.frequency(), 10.0f);
    EXPECT_FLOAT_EQ(t.sampleRate(), 48000.0f);
}

TEST(ModWaveTable2, PulseWidthShapesSquareAndSine)
{
    ModWaveTable2 t(kOffsetFromOne, kWaveSquare, 1.0f, 44100.0f, 2.0f, 1.0f);
    t.setPulseWidth(0.25);
    for (int i = 0; i < kWaveTableLength; ++i)
        ASSERT_EQ(t.tableValue(i), i < 2000 ? 1.0f : 0.0f) << i;

    struct Case
    {
        double asked;
        float stored;
    };
    for (Case c : {Case{1.5, 1.0f}, Case{-0.2, 0.0f}, Case{0.3, 0.3f}})
    {
        t.setPulseWidth(c.asked);
        EXPECT_EQ(t.pulseWidth(), c.stored) << c.asked;
    }

    ModWaveTable2 s(kOffsetFromOne, kWaveSine, 1.0f, 44100.0f, 2.0f, 0.5f);
    s.setPulseWidth(0.3);
    for (int i = 0; i < kWaveTableLength; ++i)
        ASSERT_NEAR(s.tableValue(i), 0.5 + 0.5 * sineShape(i, kWaveTableLength, 0.3), 2e-6) << i;
}

TEST(ModWaveTable2, PhaseResetAndWrap)
{
    ModWaveTable2 t(kOffsetFromOne, kWaveRampUp, 1.0f, 44100.0f, 2.0f, 1.0f);
    t.setPhase(0.25f);
    EXPECT_FLOAT_EQ(t.position(), 0.25f * 7999.0f);
    t.setPhase(0.25f); // unchanged: nothing moves
    EXPECT_FLOAT_EQ(t.position(), 0.25f * 7999.0f);
    t.setPhase(0.0f);
    EXPECT_FLOAT_EQ(t.position(), 0.0f);
    t.setPhase(1.0f);
    t.reset();
    EXPECT_EQ(t.position(), 7999.0f);

    // A tiny step back from 0 lands just below the end of the table, which
    // float rounding can make exactly 8000: the position stays on the table.
    ModWaveTable2 u(kOffsetFromOne, kWaveRampUp, 1.0f, 44100.0f, 2.0f, 1.0f);
    u.setPhase(1e-9f);
    u.setPhase(0.0f);
    EXPECT_GE(u.position(), 0.0f);
    EXPECT_LT(u.position(), 8000.0f);
    (void)u.value();

    // An increment of more than a whole table per sample still stays on it.
    u.setPeriod(0.1f);
    for (int i = 0; i < 100; ++i)
    {
        u.advance();
        ASSERT_GE(u.position(), 0.0f);
        ASSERT_LT(u.position(), 8000.0f);
        (void)u.value();
    }
}

TEST(ModWaveTable2, SyncToClockPlacesEnginesAlike)
{
    struct Case
    {
        std::uint32_t clock;
        float period, phase;
    };
    const Case cases[] = {{0, 4410.0f, 0.0f},
                          {12345, 4410.0f, 0.0f},
                          {12345, 4410.0f, 0.75f},
                          {3000000, 1234.5f, 0.3f},
                          {(1u << 24) + 1, 4410.0f, 0.0f},
                          {4294967295u, 4410.0f, 0.5f},
                          {(1u << 26) + 3, 777.0f, 0.9f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.clock);
        ModWaveTable2 a(kOffsetFromOne, kWaveSine, 1.0f, 44100.0f, 2.0f, 1.0f);
        ModWaveTable2 b(kOffsetFromOne, kWaveTriangle, 1.0f, 44100.0f, 2.0f, 0.3f);
        for (ModWaveTable2* e : {&a, &b})
        {
            e->setPeriod(c.period);
            e->setPhase(c.phase);
        }
        for (int i = 0; i < 777; ++i)
            b.advance(); // wherever it was
        setClock(c.clock);
        a.syncToClock();
        b.syncToClock();
        EXPECT_EQ(a.position(), b.position());
        // The point of the cycle the clock gives, exactly, however long the clock has run.
        const double k =
            std::trunc(std::fmod(static_cast<double>(c.clock), static_cast<double>(a.samplesPerCycle())));
        float want = static_cast<float>(k) * a.increment();
        if (want >= 8000.0f)
            want -= 8000.0f;
        want += 7999.0f * c.phase;
        if (want >= 8000.0f)
            want -= 8000.0f;
        EXPECT_EQ(a.position(), want);
    }
    GlobalClock::instance().reset();
}

// The oscillators call every setter from their parameter update and read while
// generating, on the audio thread.
TEST(WaveTableRealTime, SettersAndReadsAllocateNothing)
{
    ModWaveTable a(kOffsetFromOne, kWaveSine, 1.0, 44100.0, 2.0, 1.0);
    ModWaveTable2 b(kOffsetFromOne, kWaveSine, 1.0f, 44100.0f, 2.0f, 1.0f);
    const std::size_t before = allocationsOnThisThread();
    a.setFrequency(3.0);
    a.setWaveform(kWaveSquare);
    a.setWidth(0.5);
    a.setPhase(0.2);
    a.setPeriod(1000.0);
    a.setSampleRate(48000.0);
    b.setPeriod(4410.0f);
    b.setWaveform(kWaveTriangle);
    b.setWidth(0.7f);
    b.setPulseWidth(0.3);
    b.setPhase(0.4f);
    b.setSampleRate(48000.0f);
    b.syncToClock();
    double sum = 0.0;
    for (int i = 0; i < 64; ++i)
    {
        a.advance();
        b.advance();
        sum += a.value() + b.value();
    }
    EXPECT_EQ(allocationsOnThisThread(), before);
    EXPECT_GT(sum, 0.0);
}
