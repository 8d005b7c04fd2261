// workbench_idle_cpu [SECONDS] [EFFECT.pub | --no-effect | --modules N]: a
// measurement, not a test. Starts the real sonadrix in a fresh configuration
// on the X server DISPLAY names (tools/measure-idle-cpu.sh gives it an Xvfb of
// its own), opens the effect (by default the factory "Tempo Echo"; with
// --modules a chain of N volume modules written for the run) through
// File > Open, leaves it alone and prints the share of one core the program
// took over the seconds (20 by default), from its user and system time in
// /proc.
#include "WorkbenchProcess.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// One module block of the effect file: a mono volume at 0 dB, on a grid of
// 25 columns so that the canvas shows a screenful of separate boxes.
void appendVolume(std::string& text, int index)
{
    text += "2|" + std::to_string(20 + 160 * (index % 25)) + "|" + std::to_string(60 + 90 * (index / 25)) +
            "|Vol Mono\n1\n0.000000|-30.000000|30.000000|0|0|Vol|0|1.000000|0|1|-1\n"
            "IM|1\n0|In\nIS|0\nOM|1\n0|Out\nOS|0\n";
}

void appendTerminal(std::string& text, int typeId, int y, const char* name)
{
    text += std::to_string(typeId) + "|20|" + std::to_string(y) + "|" + name +
            "\n1\n0.000000|0.000000|1.000000|0|0|IsInput|0|1.000000|0|1|-1\n"
            "IM|1\n0|Mono In\nIS|0\nOM|1\n0|Mono Out\nOS|0\n";
}

// Audio In -> n volumes -> Audio Out, wired one after another; the section
// is named after the file, as the reader looks for it.
std::string chainFile(const std::string& name, int modules)
{
    std::string text = "V|8\nN|" + name + "\n" + std::to_string(modules + 2) + "\n";
    appendTerminal(text, 25, 0, "Audio In");
    for (int i = 0; i < modules; ++i)
        appendVolume(text, i);
    appendTerminal(text, 26, 60 + 90 * ((modules + 24) / 25), "Audio Out");
    text += std::to_string(modules + 1) + "\n0|Mono Out|1|In\n";
    for (int i = 1; i < modules; ++i)
        text += std::to_string(i) + "|Out|" + std::to_string(i + 1) + "|In\n";
    text += std::to_string(modules) + "|Out|" + std::to_string(modules + 1) + "|Mono In\n";
    text += "0\n0\nFP|0\n500|200|bg-standard-v2.bmp\n[D]\n\n[EOD]\n";
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    std::string effect =
        argc > 2 ? argv[2] : std::string(SDX_DATA_STAGE_DIR) + "/Factory Effects/Delays/Tempo Echo.pub";
    const bool withEffect = effect != "--no-effect";
    const int chainModules = effect == "--modules" && argc > 3 ? std::atoi(argv[3]) : 0;
    if (seconds <= 0 || (effect == "--modules" && chainModules <= 0))
    {
        std::fprintf(stderr,
                     "usage: workbench_idle_cpu [SECONDS] [EFFECT.pub | --no-effect | --modules N]\n");
        return 2;
    }
    std::filesystem::path chain;
    if (chainModules > 0)
    {
        const std::string name = "Idle Chain " + std::to_string(chainModules);
        chain = std::filesystem::temp_directory_path() / (name + " " + std::to_string(getpid()) + ".pub");
        std::ofstream(chain, std::ios::binary)
            << chainFile(name + " " + std::to_string(getpid()), chainModules);
        effect = chain.string();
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
    const int status = workbench.waitForExit(30);
    if (!chain.empty())
        std::filesystem::remove(chain);
    return status == 0 ? 0 : 1;
}
