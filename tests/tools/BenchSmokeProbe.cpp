// A benchmark program for the smoke run's report (BenchSmokeTest.sh): one
// benchmark that runs, and one for each way a benchmark stops with an error:
// its own check finding a wrong output, and a display it cannot open.
#include <benchmark/benchmark.h>

namespace
{

void BM_Runs(benchmark::State& state)
{
    int sum = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(sum += 1);
}

// As a fused chain does when its samples are not those of the modules run one by one.
void BM_WrongOutput(benchmark::State& state)
{
    state.SkipWithError("fused \"Noise Echo\" differs from the effect's own output & <its meter>");
}

// As a canvas benchmark does when it has no display to paint on, or cannot
// open the one it was given.
void BM_NoDisplay(benchmark::State& state)
{
    state.SkipWithError("no display");
}

BENCHMARK(BM_Runs);
BENCHMARK(BM_WrongOutput);
BENCHMARK(BM_NoDisplay);

} // namespace

BENCHMARK_MAIN();
