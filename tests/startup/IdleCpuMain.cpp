// workbench_idle_cpu [SECONDS] [EFFECT.pub | --no-effect]: a measurement, not
// a test. Starts the real sonadrix in a fresh configuration on the X server
// DISPLAY names (tools/measure-idle-cpu.sh gives it an Xvfb of its own),
// opens the effect (by default the factory "Tempo Echo") through File > Open,
// leaves it alone and prints the share of one core the program took over the
// seconds (20 by default), from its user and system time in /proc.
#include "WorkbenchProcess.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{

// The process's user + system time so far, in clock ticks (all its threads).
long cpuTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The command name (field 2) is in parentheses and may hold spaces.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
    {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return utime + stime;
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const std::string effect =
        argc > 2 ? argv[2] : std::string(SDX_DATA_STAGE_DIR) + "/Factory Effects/Delays/Tempo Echo.pub";
    const bool withEffect = effect != "--no-effect";
    if (seconds <= 0)
    {
        std::fprintf(stderr, "usage: workbench_idle_cpu [SECONDS] [EFFECT.pub | --no-effect]\n");
        return 2;
    }
    smoke::XSession x;
    if (!x.ok())
    {
        std::fprintf(stderr, "workbench_idle_cpu: no X server with XTest on DISPLAY\n");
        return 1;
    }
    smoke::WorkbenchProcess workbench(SDX_SONADRIX_PATH);
    if (!workbench.start() || !workbench.settleFirstStart(x) || (withEffect && !workbench.open(x, effect)))
    {
        std::fprintf(stderr, "workbench_idle_cpu: %s\n", workbench.trouble().c_str());
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2)); // the start's own work settles
    const long before = cpuTicks(workbench.pid());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long after = cpuTicks(workbench.pid());
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double percent = 100.0 * double(after - before) / double(sysconf(_SC_CLK_TCK)) / elapsed;
    std::printf("idle workbench, %s: %.2f %% of a core over %.0f s\n",
                withEffect ? ("effect " + effect + " open").c_str() : "no effect open", percent, elapsed);
    if (auto main = x.find("Sonadrix"))
        x.keys(*main, "alt+x");
    return workbench.waitForExit(30) == 0 ? 0 : 1;
}
