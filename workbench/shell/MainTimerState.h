// The main timer's counters: auto-save, the command-state refresh, the
// canvases' tick and the CPU-load figure in the title (mean of the last four
// readings).
#pragma once
#include <string>

struct MainTimerState
{
    int autoSaveTicks = 0;
    int stateTicks = 0;
    int cpuTicks = 0;
    int canvasTicks = 0;
    double cpuReadings[4] = {0, 0, 0, 0};
    double cpuSum = 0;
    int cpuIndex = 0;
    long shownCpuFigure = -1; // the title's figure in hundredths of a percent (-1: none yet)

    // Counts one tick towards the auto-save; true when it is due
    // (autoSaveMinutes above 0, every minutes x 1200 + 1 ticks).
    bool autoSaveDue(int autoSaveMinutes);
    // Counts one tick; true every 21st (the command states).
    bool stateUpdateDue();
    // Counts one tick; true every 2nd (the canvases' tick, every 100 ms).
    bool canvasTickDue();
    // Counts one tick; true every 11th (a CPU reading).
    bool cpuReadingDue();
    // Puts a reading (0..1) into the ring; answers the mean of the four slots in percent.
    double addCpuReading(double load);
    // True when the percentage shows another figure (two decimals) than the
    // title shows; the title is then taken to show it.
    bool cpuFigureChanged(double percent);
};

// "Sonadrix [CPU load %.2f]".
std::string cpuLoadTitle(double percent);
