// The main timer's counters on their own.
#include "workbench/shell/MainTimerState.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

// Each case feeds its readings to a fresh state and prints only the last percent returned;
// readings are fractions and the title shows their mean as a percent, for example the single
// reading 0.40 with three empty slots gives (0.40 + 0 + 0 + 0) / 4 = 0.10, shown as 10.00.
TEST(MainTimerStateTest, CpuTitleIsTheMeanOfTheLastFourReadings)
{
    struct Case
    {
        const char* what;
        std::vector<double> readings;
        const char* title;
    };
    // In "the oldest drops out", 1.0 falls out after the fifth reading, leaving four readings of
    // 0.2, so the mean is 20.00.
    const Case cases[] = {
        {"four different readings", {0.10, 0.20, 0.30, 0.40}, "Sonadrix [CPU load 25.00]"},
        {"slots not yet filled count as 0", {0.40}, "Sonadrix [CPU load 10.00]"},
        {"three of four", {0.40, 0.40, 0.40}, "Sonadrix [CPU load 30.00]"},
        {"the oldest drops out", {1.0, 0.2, 0.2, 0.2, 0.2}, "Sonadrix [CPU load 20.00]"},
        {"back to idle after playback",
         {0.37, 0.7, 0.01, 0.2, 0.1, 0.7, 0, 0, 0, 0},
         "Sonadrix [CPU load 0.00]"},
        {"a reading below zero counts as 0", {-0.2}, "Sonadrix [CPU load 0.00]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MainTimerState s;
        double percent = 0;
        for (double r : c.readings)
            percent = s.addCpuReading(r);
        EXPECT_EQ(cpuLoadTitle(percent), c.title);
    }
    // A tiny negative percent must still print 0.00 rather than a negative zero.
    EXPECT_EQ(cpuLoadTitle(-1e-9), "Sonadrix [CPU load 0.00]");
}

// Each job is ticked on a fresh state; auto-save first runs on the tick after minutes × 1200
// ticks.
TEST(MainTimerStateTest, TicksUntilEachPeriodicJob)
{
    struct Case
    {
        const char* what;
        std::function<bool(MainTimerState&)> tick;
        int firstDue; // the tick on which the job first runs; 0 = never
    };
    const Case cases[] = {
        {"command states every 21st", [](MainTimerState& s) { return s.stateUpdateDue(); }, 21},
        {"canvases every 2nd", [](MainTimerState& s) { return s.canvasTickDue(); }, 2},
        {"CPU reading every 11th", [](MainTimerState& s) { return s.cpuReadingDue(); }, 11},
        {"auto-save after one minute", [](MainTimerState& s) { return s.autoSaveDue(1); }, 1201},
        {"auto-save after two minutes", [](MainTimerState& s) { return s.autoSaveDue(2); }, 2401},
        {"no auto-save at 0", [](MainTimerState& s) { return s.autoSaveDue(0); }, 0},
        {"no auto-save below 0", [](MainTimerState& s) { return s.autoSaveDue(-3); }, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MainTimerState s;
        int first = 0, second = 0;
        // 5000 ticks leave room for the two-minute auto-save's second run at 4802.
        for (int t = 1; t <= 5000 && !second; ++t)
        {
            if (c.tick(s))
                (first ? second : first) = t;
        }
        EXPECT_EQ(first, c.firstDue);
        if (c.firstDue)
        {
            // A second run at twice the first tick shows that the counter resets after each run.
            EXPECT_EQ(second, 2 * c.firstDue); // the count starts again
        }
    }
    MainTimerState off;
    off.autoSaveDue(0);
    // A setting of zero or below must leave the counter at 0 rather than let it grow.
    EXPECT_EQ(off.autoSaveTicks, 0);
}

// The title is set again only when the figure it shows changes: an idle
// workbench reading 0.00 every half second asks the toolkit for nothing.
TEST(MainTimerStateTest, TheTitleChangesOnlyWithItsFigure)
{
    struct Step
    {
        double percent;
        bool changed;
    };
    // Changes are judged on the two-decimal figure: 0.004 and -0.5 both show 0.00, while 0.006 and
    // 0.0099 both show 0.01.
    const Step steps[] = {{0.0, true},     {0.0, false}, {0.004, false},  {-0.5, false}, {0.006, true},
                          {0.0099, false}, {25.0, true}, {25.001, false}, {0.0, true}};
    MainTimerState s;
    int n = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(n++);
        EXPECT_EQ(s.cpuFigureChanged(step.percent), step.changed);
    }
}
