#include "workbench/shell/MainTimerState.h"

#include <cstdio>

bool MainTimerState::autoSaveDue(int autoSaveMinutes)
{
    if (autoSaveMinutes <= 0)
        return false;
    ++autoSaveTicks;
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

bool MainTimerState::cpuReadingDue()
{
    if (++cpuTicks <= 10)
        return false;
    cpuTicks = 0;
    return true;
}

double MainTimerState::addCpuReading(double load)
{
    cpuSum -= cpuReadings[cpuIndex];
    cpuReadings[cpuIndex] = load;
    cpuSum += load;
    cpuIndex = (cpuIndex + 1) & 3;
    return cpuSum * 0.25 * 100.0;
}

std::string cpuLoadTitle(double percent)
{
    char text[64];
    std::snprintf(text, sizeof text, "Sonadrix [CPU load %.2f]", percent);
    return text;
}
