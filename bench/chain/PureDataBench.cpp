// "Noise Echo" in our engine and through our plug-in against Pure Data's
// batch run of the same chain, "Noise Echo.pd" in this folder: the tool a
// user would patch it in instead.
//
// Each repetition of the benchmark is one round: the same stretch of audio
// (--seconds=N, 3000 by default) through the engine as the audio host runs
// it, through the published plug-in in the test host, and twice through
// `pd -nogui -nosound -batch`, in an order that turns from round to round.
// Pd runs the chain once in blocks of 512, as the host calls ours, and once
// in its own ticks of 64.
// Each is timed by the CPU time it costs: our processing thread's, and the
// pd process's (user and system, from its resource usage) less that of a
// run of no audio, which starts Pd, loads the patch, builds its DSP and
// quits. The ratios of a round are paired: taken seconds apart, they share
// the load of the machine. At the end come the median ratios of the rounds,
// with their smallest and largest, e.g. for
//
//   taskset -c 3 build/bench/chain/puredata_bench --benchmark_repetitions=9
//
// Without a `pd` on the PATH the rounds run ours alone and say
// "Pure Data not found".
//
// Figures (9 rounds of 3000 s, pinned to one core, Pure Data 0.53 from
// Debian 12, on a shared 8-core x86-64 machine, December 2026): CPU time
// engine / Pure Data 0.73 at Pd's block~ 512 and 0.86 at its own tick of
// 64 (the plug-in the same, 0.73 and 0.86): Pd runs the chain about 1.15
// times slower inside block~ 512 than at its own tick.
#include "bench/ReporterMain.h"
#include "bench/chain/ChainEffects.h"
#include "tests/support/Processes.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using chain::kHostBuffer;
using chain::kRate;

constexpr const char* kEffect = "Noise Echo";
// What the patch prints before it quits: the meter's held level.
constexpr std::string_view kLevelTag = "noise-echo-level:";

int gSeconds = 3000; // of audio per round

double threadCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int64_t framesPerRound()
{
    return static_cast<int64_t>(gSeconds) * kRate;
}

// The same input as the chain benchmark's (the effect's Audio In is
// connected to nothing; the host hands it one all the same).
void fillInput(std::vector<float>& left, std::vector<float>& right)
{
    uint32_t seed = 1;
    for (size_t i = 0; i < left.size(); ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        left[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        right[i] = -left[i];
    }
}

// ---------------------------------------------------------------- ours

// The CPU seconds of one round through the engine.
double runEngine(CompoundModule& fx)
{
    std::vector<float> l(kHostBuffer), r(kHostBuffer), outL(kHostBuffer), outR(kHostBuffer);
    fillInput(l, r);
    const int64_t frames = framesPerRound();
    const double start = threadCpuSeconds();
    for (int64_t done = 0; done < frames; done += kHostBuffer)
    {
        const auto n = static_cast<int>(std::min<int64_t>(kHostBuffer, frames - done));
        fx.process(l.data(), l.data(), outL.data(), outR.data(), n, false);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    }
    return threadCpuSeconds() - start;
}

#ifdef SDX_CHAIN_PLUGCASE
// The CPU seconds of one round through the plug-in's own process call, as
// a host makes it; negative, with the reason in error, when it cannot load.
double runPlugin(std::string& error)
{
    auto host = chain::PluginSandbox::instance().load(kEffect, error);
    if (!host)
        return -1.0;
    host->sampleRate = kRate;
    host->blockSize = kHostBuffer;
    host->startUp();
    std::vector<float> l(kHostBuffer), r(kHostBuffer), outL(kHostBuffer), outR(kHostBuffer);
    fillInput(l, r);
    vst::AEffect* effect = host->effect();
    float* ins[2] = {l.data(), r.data()};
    float* outs[2] = {outL.data(), outR.data()};
    const int64_t frames = framesPerRound();
    const double start = threadCpuSeconds();
    for (int64_t done = 0; done < frames; done += kHostBuffer)
    {
        effect->processReplacing(effect, ins, outs,
                                 static_cast<int>(std::min<int64_t>(kHostBuffer, frames - done)));
        benchmark::DoNotOptimize(outL.data());
        // The host's record of the plug-in's calls (a time request per
        // call), emptied once a second of audio.
        if (done % kRate < kHostBuffer)
            host->calls.clear();
    }
    const double seconds = threadCpuSeconds() - start;
    host->stopProcess();
    host->suspend();
    host->close();
    return seconds;
}
#endif

// ---------------------------------------------------------------- Pure Data

// The pd program on the PATH; empty when there is none.
std::string findPd()
{
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty())
    {
        const size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (dir.empty())
            continue;
        const std::string candidate = std::string(dir) + "/pd";
        struct stat info
        {
        };
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

struct PdRun
{
    double cpuSeconds = -1.0; // negative when the run failed
    std::string level;        // the held level it printed, in Pd's dB
    std::string error;
};

// Pd's output, for a message: its first line.
std::string firstLine(const std::string& text)
{
    const std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? "(no output)" : line;
}

// One batch run of the patch over the given seconds of audio, in blocks of
// the given size.
PdRun runPd(const std::string& pd, int seconds, int block)
{
    PdRun run;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
    {
        run.error = std::string("no pipe: ") + std::strerror(errno);
        return run;
    }
    const std::string patch = std::string(SDX_CHAIN_EFFECTS_DIR) + "/" + kEffect + ".pd";
    testproc::SpawnOptions options;
    options.errorTo = pipe[1];
    const pid_t pid = testproc::spawn({pd, "-nogui", "-nosound", "-batch", "-send",
                                       "noise-echo-block " + std::to_string(block), "-send",
                                       "noise-echo-seconds " + std::to_string(seconds), patch},
                                      options);
    ::close(pipe[1]);
    std::string output;
    char chunk[4096];
    ssize_t got = 0;
    while (pid > 0 && (got = ::read(pipe[0], chunk, sizeof chunk)) != 0)
    {
        if (got > 0)
            output.append(chunk, static_cast<size_t>(got));
        else if (errno != EINTR)
            break;
    }
    ::close(pipe[0]);
    if (pid <= 0)
    {
        run.error = "cannot start " + pd;
        return run;
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
    {
        run.error = std::string("lost the pd process: ") + std::strerror(errno);
        return run;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        run.error = "pd failed: " + firstLine(output);
        return run;
    }
    // An object Pd could not create leaves the chain short of its work.
    const size_t tag = output.find(kLevelTag);
    if (output.find("couldn't create") != std::string::npos || output.find("error") != std::string::npos ||
        tag == std::string::npos)
    {
        run.error = "the patch did not run: " + firstLine(output);
        return run;
    }
    const size_t from = std::min(output.find_first_not_of(' ', tag + kLevelTag.size()), output.size());
    run.level = output.substr(from, output.find('\n', from) - from);
    // A meter that never moved: the DSP never ran, and the time is not the chain's.
    if (seconds > 0 && (run.level.empty() || run.level == "0"))
    {
        run.error = "Pure Data's DSP did not run: " + firstLine(output);
        return run;
    }
    auto secondsOf = [](const timeval& t)
    { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    run.cpuSeconds = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
    return run;
}

// ---------------------------------------------------------------- rounds

// Pd's block sizes: the host's, and Pd's own tick.
constexpr int kPdBlocks[] = {kHostBuffer, 64};

std::string pdCounter(const char* what, int block)
{
    return std::string(what) + std::to_string(block);
}

void BM_NoiseEcho_VersusPureData(benchmark::State& state)
{
    static int round = 0;
    static const std::string pd = findPd();
    auto fx = chain::openEffect(kEffect);
    if (!fx)
    {
        state.SkipWithError("effect file not readable");
        return;
    }
    // The parts of a round: 0 the engine, 1 the plug-in, 2 on Pure Data at
    // each of its block sizes.
    std::vector<int> parts = {0, 2, 3};
#ifdef SDX_CHAIN_PLUGCASE
    parts.insert(parts.begin() + 1, 1);
#endif
    if (pd.empty())
        parts.resize(parts.size() - std::size(kPdBlocks));
    std::rotate(parts.begin(), parts.begin() + round++ % static_cast<int>(parts.size()), parts.end());

    double engine = -1.0, plugin = -1.0;
    double pureData[std::size(kPdBlocks)] = {};
    std::string level;
    for (auto _ : state)
    {
        for (int part : parts)
        {
            if (part == 0)
                engine = runEngine(*fx);
#ifdef SDX_CHAIN_PLUGCASE
            if (part == 1)
            {
                std::string error;
                plugin = runPlugin(error);
                if (plugin < 0.0)
                {
                    state.SkipWithError(("plug-in not loaded: " + error).c_str());
                    return;
                }
            }
#endif
            if (part >= 2)
            {
                const PdRun run = runPd(pd, gSeconds, kPdBlocks[part - 2]);
                if (!run.error.empty())
                {
                    state.SkipWithError(run.error.c_str());
                    return;
                }
                pureData[part - 2] = run.cpuSeconds;
                if (part == 2)
                    level = run.level;
            }
        }
    }
    state.counters["engine_ms"] = engine * 1e3;
    if (plugin >= 0.0)
        state.counters["plugin_ms"] = plugin * 1e3;
    if (pd.empty())
    {
        state.SetLabel("Pure Data not found");
        return;
    }
    const PdRun startUp = runPd(pd, 0, kHostBuffer);
    if (!startUp.error.empty())
    {
        state.SkipWithError(startUp.error.c_str());
        return;
    }
    state.counters["pd_start_ms"] = startUp.cpuSeconds * 1e3;
    state.SetLabel("Pure Data's level " + level + " dB");
    for (size_t i = 0; i < std::size(kPdBlocks); ++i)
    {
        const double cost = pureData[i] - startUp.cpuSeconds;
        state.counters[pdCounter("pd_ms_", kPdBlocks[i])] = cost * 1e3;
        if (cost <= 0.0)
            continue;
        state.counters[pdCounter("engine_pd", kPdBlocks[i])] = engine / cost;
        if (plugin >= 0.0)
            state.counters[pdCounter("plugin_pd", kPdBlocks[i])] = plugin / cost;
    }
}

BENCHMARK(BM_NoiseEcho_VersusPureData)->Iterations(1)->Unit(benchmark::kMillisecond);

// The console report, then the paired ratios over all rounds: the median,
// the smallest and the largest.
class RoundsReporter : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            for (const auto& [name, counter] : run.counters)
                mValues[name].push_back(counter.value);
            mPdMissing = mPdMissing || run.report_label == "Pure Data not found";
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const size_t rounds = mValues["engine_ms"].size();
        if (rounds == 0)
            return;
        std::printf("%s, %d s of audio a round, %zu round%s (CPU time: ours the processing thread's", kEffect,
                    gSeconds, rounds, rounds == 1 ? "" : "s");
        if (mPdMissing)
        {
            std::printf(")\nPure Data not found (no pd on the PATH): ours alone, no comparison\n");
            line("engine", "engine_ms", " ms");
            line("plug-in", "plugin_ms", " ms");
            return;
        }
        std::printf(",\nPure Data's the pd process's less its start-up)\n");
        for (int block : kPdBlocks)
        {
            const std::string at = " at " + std::to_string(block);
            line("engine / Pure Data" + at, pdCounter("engine_pd", block), "");
            line("plug-in / Pure Data" + at, pdCounter("plugin_pd", block), "");
        }
        line("engine", "engine_ms", " ms");
        line("plug-in", "plugin_ms", " ms");
        for (int block : kPdBlocks)
            line("Pure Data at " + std::to_string(block), pdCounter("pd_ms_", block), " ms");
        line("Pure Data start-up", "pd_start_ms", " ms");
    }

  private:
    void line(const std::string& what, const std::string& counter, const char* unit)
    {
        std::vector<double> v = mValues[counter];
        if (v.empty())
            return;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
        const int digits = *unit ? 1 : 3;
        std::printf("  %-28s median %.*f%s  (%.*f .. %.*f)\n", what.c_str(), digits, median, unit, digits,
                    v.front(), digits, v.back());
    }

    std::map<std::string, std::vector<double>> mValues;
    bool mPdMissing = false;
};

// Takes --seconds=N out of the command line; false, with a message, when
// it is not a whole number of seconds from 1 to a day.
bool takeSeconds(int& argc, char** argv)
{
    constexpr std::string_view flag = "--seconds=";
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        const std::string_view arg = argv[i];
        if (arg.substr(0, flag.size()) != flag)
        {
            argv[kept++] = argv[i];
            continue;
        }
        const std::string_view value = arg.substr(flag.size());
        int seconds = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
        if (ec != std::errc() || end != value.data() + value.size() || seconds < 1 || seconds > 86400)
        {
            std::fprintf(stderr,
                         "--seconds wants a whole number of seconds of audio from 1 to 86400, not \"%s\"\n",
                         std::string(value).c_str());
            return false;
        }
        gSeconds = seconds;
    }
    argc = kept;
    argv[argc] = nullptr;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!takeSeconds(argc, argv))
        return 1;
    RoundsReporter reporter;
    return runWithReporter(argc, argv, reporter);
}
