// The main of a benchmark program that prints a summary after the console
// report: runs the benchmarks the command line selects through the given
// reporter (a ConsoleReporter whose Finalize prints the summary).
#pragma once

#include <benchmark/benchmark.h>

inline int runWithReporter(int argc, char** argv, benchmark::ConsoleReporter& reporter)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
