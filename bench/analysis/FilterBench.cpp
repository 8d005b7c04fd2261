// What each filter module costs per 32-sample block (mono and stereo), with
// the parameter update included. The linear-phase FIR filters are also run
// at several sizes and reported per tap.
#include "engine/DspModuleFactory.h"
#include "modules/ModuleLibraries.h"
#include "support/ModuleHarness.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

void runModule(benchmark::State& state, int typeId, int taps)
{
    registerAllModules();
    harness::ModuleHarness h;
    ADspModule* m = h.create(typeId);
    if (taps > 0)
        m->getParams()[1]->setValue(static_cast<float>(taps));
    const bool stereo = !m->getStereoInputs().empty();
    // Ten seconds, so that handing the feeder a fresh copy (an allocation and
    // a copy of the whole signal) comes seldom enough not to be measured.
    const int signalBlocks = 10 * 44100 / kBlockSize;
    std::vector<float> signal(static_cast<size_t>(signalBlocks) * kBlockSize);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    harness::Feeder* f =
        stereo ? h.feedStereo(m->getStereoInput(0), signal, signal) : h.feedMono(m->getMonoInput(0), signal);
    h.sinkOutputs(m,
                  stereo ? harness::ModuleHarness::Outputs::Stereo : harness::ModuleHarness::Outputs::Mono);
    h.runBlocks(200); // past the first design's warm-up
    int blocks = 0;
    for (auto _ : state)
    {
        m->paramClockTick(kBlockSize);
        f->push(kBlockSize);
        if (++blocks == signalBlocks)
            f->setSignal(signal, signal), blocks = 0;
    }
    state.SetItemsProcessed(state.iterations() * kBlockSize);
    // Per multiply-add: K points make 2K - 1 taps, run on every channel.
    const int channels = stereo ? 2 : 1;
    if (taps > 0)
        state.counters["ns_per_tap"] = benchmark::Counter(
            static_cast<double>(state.iterations()) * kBlockSize * (2 * taps - 1) * channels,
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Filter(benchmark::State& state)
{
    runModule(state, static_cast<int>(state.range(0)), 0);
}
// Low/High/Band Pass, Notch, Multimode, DC filter, shelves, peak, 3-way crossover (mono, stereo).
BENCHMARK(BM_Filter)
    ->ArgName("id")
    ->Arg(7)
    ->Arg(33)
    ->Arg(8)
    ->Arg(23)
    ->Arg(35)
    ->Arg(24)
    ->Arg(118)
    ->Arg(100)
    ->Arg(59)
    ->Arg(57)
    ->Arg(61)
    ->Arg(62)
    ->Arg(9)
    ->Arg(39)
    ->Arg(158)
    ->Arg(160)
    ->Arg(161);

void BM_Fir(benchmark::State& state)
{
    runModule(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}
// Linear Phase LP (mono, stereo), HP, 2-way crossover at K = 10, 50 and 100 points.
BENCHMARK(BM_Fir)->ArgNames({"id", "points"})->ArgsProduct({{29, 38, 82, 53}, {10, 50, 100}});

} // namespace

BENCHMARK_MAIN();
