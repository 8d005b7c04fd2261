// Whole effects run through the engine, and "Noise Echo" against the same
// arithmetic fused by hand into one loop.
//
// Each effect is read from its effect file in this folder and run through
// the engine exactly as the audio host runs it (512-frame host buffers).
// Next to "Noise Echo", one hand-written loop does the same work with all
// state in locals (NoiseEchoLoop.h): the fastest exact loop we know how to
// write, in blocks, its filter two samples a step, its other passes in
// vector lanes. engine_chain_reference_test holds it to the engine's samples
// and meter level bit for bit, chain_reference_vectorised to its vector
// loops; both loops are compiled with the same flags (sdx_vectorise). The
// engine's time divided by that loop's is the price of building the effect
// from modules; it is printed at the end.
//
//   "Noise Echo": white noise -> 2-pole low pass -> 2-input mixer with a
//   250 ms delay fed back at 0.5 -> saturation -> volume -> level meter.
//   "Stereo Strip": stereo high pass -> low pass -> saturation -> 30 ms
//   delay -> volume, on a noise input.
//
// "Stereo Strip" has no such loop: only a loop held equal to the engine's
// output, and as fast as we can make it, says what the modules cost, so
// its times are printed without a ratio.
//
// When the plug-in and the test host are built, each effect is also
// published as a plug-in in a private folder (its own settings, installation
// and configuration store) and run through the host's process call, as a
// sequencer runs it: the figure a user sees.
//
// Figures (fastest of 9 to 15 interleaved repetitions, pinned to one core with
// taskset, on a shared 8-core x86-64 machine, December 2026):
//   NoiseEcho    engine 0.54 ms  fused 0.27 ms  ratio 2.0  (plug-in 2.0)
//   StereoStrip  engine 1.10 ms                (plug-in 1.09 ms), no ratio
// The Noise Echo loop before it took two samples a filter step and ran its
// mixing pass in vector lanes measured 0.40 ms (ratio 1.35).
#include "bench/ReporterMain.h"
#include "bench/chain/ChainEffects.h"
#include "bench/chain/NoiseEchoLoop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

using chain::kHostBuffer;
using chain::kRate;
using chain::openEffect;

// Audio per benchmark iteration.
constexpr int kSecondsPerRun = 2;
constexpr int kFramesPerRun = kRate * kSecondsPerRun;

void runEngine(benchmark::State& state, const char* name, bool stereo)
{
    auto fx = openEffect(name);
    if (!fx)
    {
        state.SkipWithError("effect file not readable");
        return;
    }
    std::vector<float> l(kHostBuffer), r(kHostBuffer);
    uint32_t seed = 1;
    for (int i = 0; i < kHostBuffer; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        l[static_cast<size_t>(i)] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        r[static_cast<size_t>(i)] = -l[static_cast<size_t>(i)];
    }
    std::vector<float> outL(kHostBuffer), outR(kHostBuffer);
    double energy = 0.0;
    for (auto _ : state)
    {
        for (int done = 0; done < kFramesPerRun; done += kHostBuffer)
        {
            const int n = std::min(kHostBuffer, kFramesPerRun - done);
            fx->process(l.data(), stereo ? r.data() : l.data(), outL.data(), outR.data(), n, false);
        }
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        energy += static_cast<double>(outL[0] * outL[0] + outR[0] * outR[0]);
    }
    // A silent effect would measure nothing: its output is shown.
    state.counters["out_level"] =
        std::sqrt(energy / static_cast<double>(std::max<int64_t>(state.iterations(), 1)));
    state.counters["x_realtime"] =
        benchmark::Counter(kSecondsPerRun, benchmark::Counter::kIsIterationInvariantRate);
}

#ifdef SDX_CHAIN_PLUGCASE
void runPlugin(benchmark::State& state, const char* name)
{
    std::string error;
    auto host = chain::PluginSandbox::instance().load(name, error);
    if (!host)
    {
        state.SkipWithError(("plug-in not loaded: " + error).c_str());
        return;
    }
    host->sampleRate = kRate;
    host->blockSize = kHostBuffer;
    host->startUp();
    std::vector<std::vector<float>> in(2, std::vector<float>(kHostBuffer)),
        out(2, std::vector<float>(kHostBuffer));
    uint32_t seed = 1;
    for (int i = 0; i < kHostBuffer; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        in[0][static_cast<size_t>(i)] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        in[1][static_cast<size_t>(i)] = -in[0][static_cast<size_t>(i)];
    }
    // The plug-in's own process call, as a host makes it: the test host's
    // wrapper would add its own allocations to the figure.
    vst::AEffect* effect = host->effect();
    float* ins[2] = {in[0].data(), in[1].data()};
    float* outs[2] = {out[0].data(), out[1].data()};
    double energy = 0.0;
    for (auto _ : state)
    {
        for (int done = 0; done < kFramesPerRun; done += kHostBuffer)
            effect->processReplacing(effect, ins, outs, std::min(kHostBuffer, kFramesPerRun - done));
        benchmark::DoNotOptimize(out[0].data());
        energy += static_cast<double>(out[0][0] * out[0][0] + out[1][0] * out[1][0]);
        // The host's record of the plug-in's calls (a time request per call).
        host->calls.clear();
    }
    host->stopProcess();
    host->suspend();
    host->close();
    state.counters["out_level"] =
        std::sqrt(energy / static_cast<double>(std::max<int64_t>(state.iterations(), 1)));
    state.counters["x_realtime"] =
        benchmark::Counter(kSecondsPerRun, benchmark::Counter::kIsIterationInvariantRate);
}
#endif

// ---------------------------------------------------------------- Noise Echo

void BM_NoiseEcho_Engine(benchmark::State& state)
{
    runEngine(state, "Noise Echo", false);
}

void BM_NoiseEcho_Fused(benchmark::State& state)
{
    NoiseEchoLoop loop(kRate);
    std::vector<float> out(kHostBuffer);
    for (auto _ : state)
    {
        for (int done = 0; done < kFramesPerRun; done += kHostBuffer)
        {
            loop.process(out.data(), std::min(kHostBuffer, kFramesPerRun - done));
            benchmark::DoNotOptimize(out.data());
        }
    }
    float peak = loop.peak();
    benchmark::DoNotOptimize(peak);
    state.counters["x_realtime"] =
        benchmark::Counter(kSecondsPerRun, benchmark::Counter::kIsIterationInvariantRate);
}

#ifdef SDX_CHAIN_PLUGCASE
void BM_NoiseEcho_Plugin(benchmark::State& state)
{
    runPlugin(state, "Noise Echo");
}
#endif

// ---------------------------------------------------------------- Stereo Strip

void BM_StereoStrip_Engine(benchmark::State& state)
{
    runEngine(state, "Stereo Strip", true);
}

#ifdef SDX_CHAIN_PLUGCASE
void BM_StereoStrip_Plugin(benchmark::State& state)
{
    runPlugin(state, "Stereo Strip");
}
#endif

BENCHMARK(BM_NoiseEcho_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoiseEcho_Fused)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StereoStrip_Engine)->Unit(benchmark::kMillisecond);
#ifdef SDX_CHAIN_PLUGCASE
BENCHMARK(BM_NoiseEcho_Plugin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StereoStrip_Plugin)->Unit(benchmark::kMillisecond);
#endif

// The console report, then each effect's engine time (and its time through
// the plug-in), each the fastest of its repetitions, over its fused loop's
// time where it has an exact one (run with --benchmark_repetitions=9
// --benchmark_enable_random_interleaving=true for figures that hold on a
// busy machine).
class RatioReporter : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        keepFastest(runs, mCpuTimes);
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char* effect : {"NoiseEcho", "StereoStrip"})
        {
            const std::string base = std::string("BM_") + effect;
            auto fused = mCpuTimes.find(base + "_Fused");
            const bool exact = fused != mCpuTimes.end() && fused->second > 0.0;
            for (const char* side : {"engine", "plug-in"})
            {
                auto time = mCpuTimes.find(base + (side[0] == 'e' ? "_Engine" : "_Plugin"));
                if (time == mCpuTimes.end())
                    continue;
                if (exact)
                    std::printf("%-12s %-7s %8.3f ms  fused %8.3f ms  ratio %.2f\n", effect, side,
                                time->second, fused->second, time->second / fused->second);
                else
                    std::printf("%-12s %-7s %8.3f ms  (no exact fused loop: no ratio)\n", effect, side,
                                time->second);
            }
        }
    }

  private:
    std::map<std::string, double> mCpuTimes;
};

} // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return runWithReporter(argc, argv, reporter);
}
