// The main of a benchmark program that prints a summary after the console
// report: runs the benchmarks the command line selects through the given
// reporter (a ConsoleReporter whose Finalize prints the summary).
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Keeps, per benchmark name, the smallest value (by default the CPU time)
// of its repetitions: on a shared machine the others carry other
// programs' time, not this one's.
inline void keepFastest(const std::vector<benchmark::BenchmarkReporter::Run>& runs,
                        std::map<std::string, double>& fastest, const char* counter = nullptr)
{
    for (const auto& run : runs)
    {
        if (run.run_type != benchmark::BenchmarkReporter::Run::RT_Iteration || run.error_occurred)
            continue;
        double value = run.GetAdjustedCPUTime();
        if (counter)
        {
            auto it = run.counters.find(counter);
            if (it == run.counters.end())
                continue;
            value = it->second.value;
        }
        const std::string name = run.benchmark_name();
        auto known = fastest.find(name);
        if (known == fastest.end() || value < known->second)
            fastest[name] = value;
    }
}

inline int runWithReporter(int argc, char** argv, benchmark::ConsoleReporter& reporter)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
