/*
 * Counters that the main timer advances once per tick, each returning true when its period has
 * passed and starting again from zero, plus a four-slot ring of CPU readings whose mean feeds the
 * title figure.
 */
#include "workbench/shell/MainTimerState.h"

#include <cmath>
#include <cstdio>

bool MainTimerState::autoSaveDue(int autoSaveMinutes)
{
    if (autoSaveMinutes <= 0)
        return false;
    ++autoSaveTicks;
    // With autoSaveMinutes 2 the limit is 2400, so the 2401st counted tick returns true and the
    // count restarts.
    if (autoSaveTicks <= autoSaveMinutes * 1200)
        return false;
    autoSaveTicks = 0;
    return true;
}

bool MainTimerState::stateUpdateDue()
{
    if (++stateTicks <= 20)
        return false;
    stateTicks = 0;
    return true;
}

bool MainTimerState::canvasTickDue()
{
    if (++canvasTicks <= 1)
        return false;
    canvasTicks = 0;
    return true;
}

bool MainTimerState::cpuReadingDue()
{
    if (++cpuTicks <= 10)
        return false;
    cpuTicks = 0;
    return true;
}

double MainTimerState::addCpuReading(double load)
{
    cpuReadings[cpuIndex] = load > 0.0 ? load : 0.0; // never below zero, never NaN
    // Masking with 3 wraps the slot index through 0, 1, 2, 3, 0.
    cpuIndex = (cpuIndex + 1) & 3;
    // Summed afresh from the four slots: a running sum drifts below zero
    // once the readings fall back to 0.
    cpuSum = cpuReadings[0] + cpuReadings[1] + cpuReadings[2] + cpuReadings[3];
    return cpuSum * 0.25 * 100.0;
}

bool MainTimerState::cpuFigureChanged(double percent)
{
    // Hundredths of a percent: 12.3456 becomes 1234.56 and rounds to 1235. The initial -1 cannot
    // match any figure, so the first call always returns true.
    const long figure = std::lround((percent > 0.0 ? percent : 0.0) * 100.0);
    if (figure == shownCpuFigure)
        return false;
    shownCpuFigure = figure;
    return true;
}

std::string cpuLoadTitle(double percent)
{
    char text[64];
    std::snprintf(text, sizeof text, "Sonadrix [CPU load %.2f]", percent > 0.0 ? percent : 0.0);
    return text;
}
