// Whole effects against the same arithmetic fused by hand into one loop.
//
// Each effect is read from its effect file in this folder and run through
// the engine exactly as the audio host runs it (512-frame host buffers);
// next to it, one hand-written loop does the same work per sample with all
// state in locals. The engine's time divided by the fused loop's time is
// the price of building the effect from modules; it is printed at the end.
// "Noise Echo"'s loop (NoiseEchoLoop.h) is the fastest exact loop we know
// how to write: in blocks, its filter two samples a step, its other passes
// in vector lanes. engine_chain_reference_test holds it to the engine's
// samples and meter level bit for bit, chain_reference_vectorised to its
// vector loops; both loops are compiled with the same flags (sdx_vectorise).
//
//   "Noise Echo": white noise -> 2-pole low pass -> 2-input mixer with a
//   250 ms delay fed back at 0.5 -> saturation -> volume -> level meter.
//   "Stereo Strip": stereo high pass -> low pass -> saturation -> 30 ms
//   delay -> volume, on a noise input.
//
// When the plug-in and the test host are built, each effect is also
// published as a plug-in in a private folder (its own settings, installation
// and configuration store) and run through the host's process call, as a
// sequencer runs it: the figure a user sees.
//
// Figures (fastest of 9 to 15 interleaved repetitions, pinned to one core with
// taskset, on a shared 8-core x86-64 machine, December 2026):
//   NoiseEcho    engine 0.54 ms  fused 0.27 ms  ratio 2.0  (plug-in 2.0)
//   StereoStrip  engine 1.10 ms  fused 1.14 ms  ratio 0.96 (plug-in 0.96)
// The Noise Echo loop before it took two samples a filter step and ran its
// mixing pass in vector lanes measured 0.40 ms (ratio 1.35). The Stereo
// Strip loop is still the plain one-sample-at-a-time loop, not a fast one:
// its ratio says how the engine compares with such a loop, nothing more.
#include "bench/ReporterMain.h"
#include "bench/chain/ChainEffects.h"
#include "bench/chain/NoiseEchoLoop.h"
#include "modules/dsp/IirFilter.h"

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
constexpr float kGuard = 1e-20f;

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

// The 2-pole direct form of a designed filter, as a fused loop keeps it.
struct Biquad
{
    double b0, b1, b2, a0, a1; // a0 multiplies the older output
    double scale;
    double x0 = 0, x1 = 0, x2 = 0, y0 = 0, y1 = 0;

    Biquad(int band, float corner, float ripple)
    {
        IirFilter f(kIirChebyshev, band, 2, static_cast<float>(kRate));
        f.setFrequency(corner);
        f.setRipple(ripple);
        f.design();
        b0 = f.xCoeff(0), b1 = f.xCoeff(1), b2 = f.xCoeff(2);
        a0 = f.yCoeff(0), a1 = f.yCoeff(1);
        scale = f.inputScale();
    }
};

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

void BM_StereoStrip_Fused(benchmark::State& state)
{
    Biquad hp[2] = {{kIirHighPass, 80.0f, -0.5f}, {kIirHighPass, 80.0f, -0.5f}};
    Biquad lp[2] = {{kIirLowPass, 9000.0f, -0.5f}, {kIirLowPass, 9000.0f, -0.5f}};
    const auto delay = static_cast<size_t>(kRate * 30 / 1000);
    std::vector<float> ring[2] = {std::vector<float>(delay, 0.0f), std::vector<float>(delay, 0.0f)};
    const float drive = 0.3f * 10.0f / 0.7f, volume = 0.79432823f;
    std::vector<float> in(kHostBuffer),
        out[2] = {std::vector<float>(kHostBuffer), std::vector<float>(kHostBuffer)};
    uint32_t seed = 1;
    for (float& x : in)
    {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    size_t pos = 0;
    for (auto _ : state)
    {
        for (int done = 0; done < kFramesPerRun; done += kHostBuffer)
        {
            const int n = std::min(kHostBuffer, kFramesPerRun - done);
            size_t p = pos;
            for (int c = 0; c < 2; ++c)
            {
                Biquad& h = hp[c];
                Biquad& l = lp[c];
                double hx0 = h.x0, hx1 = h.x1, hx2 = h.x2, hy0 = h.y0, hy1 = h.y1;
                double lx0 = l.x0, lx1 = l.x1, lx2 = l.x2, ly0 = l.y0, ly1 = l.y1;
                const float sign = c == 0 ? 1.0f : -1.0f;
                float* r = ring[c].data();
                float* o = out[c].data();
                p = pos;
                for (int i = 0; i < n; ++i)
                {
                    hx0 = hx1, hx1 = hx2, hx2 = h.scale * (sign * in[static_cast<size_t>(i)]);
                    const double hy = h.b0 * hx0 + h.b1 * hx1 + h.b2 * hx2 + h.a0 * hy0 + h.a1 * hy1 + kGuard;
                    hy0 = hy1, hy1 = hy;
                    lx0 = lx1, lx1 = lx2, lx2 = l.scale * static_cast<float>(hy);
                    const double ly = l.b0 * lx0 + l.b1 * lx1 + l.b2 * lx2 + l.a0 * ly0 + l.a1 * ly1 + kGuard;
                    ly0 = ly1, ly1 = ly;
                    const auto x = static_cast<float>(ly);
                    const float shaped = (1.0f + drive) * x / (drive * std::fabs(x) + 1.0f);
                    const float echo = r[p];
                    r[p] = shaped;
                    p = p + 1 == delay ? 0 : p + 1;
                    o[i] = echo * volume;
                }
                h.x0 = hx0, h.x1 = hx1, h.x2 = hx2, h.y0 = hy0, h.y1 = hy1;
                l.x0 = lx0, l.x1 = lx1, l.x2 = lx2, l.y0 = ly0, l.y1 = ly1;
            }
            pos = p;
            benchmark::DoNotOptimize(out[0].data());
            benchmark::DoNotOptimize(out[1].data());
        }
    }
    state.counters["x_realtime"] =
        benchmark::Counter(kSecondsPerRun, benchmark::Counter::kIsIterationInvariantRate);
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
BENCHMARK(BM_StereoStrip_Fused)->Unit(benchmark::kMillisecond);
#ifdef SDX_CHAIN_PLUGCASE
BENCHMARK(BM_NoiseEcho_Plugin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StereoStrip_Plugin)->Unit(benchmark::kMillisecond);
#endif

// The console report, then each effect's engine time (and its time through
// the plug-in) over its fused time, each the fastest of its repetitions
// (run with --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// for figures that hold on a busy machine).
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
            auto engine = mCpuTimes.find(base + "_Engine");
            auto fused = mCpuTimes.find(base + "_Fused");
            if (engine == mCpuTimes.end() || fused == mCpuTimes.end() || fused->second <= 0.0)
                continue;
            std::printf("%-12s engine %8.3f ms  fused %8.3f ms  ratio %.2f\n", effect, engine->second,
                        fused->second, engine->second / fused->second);
            auto plugin = mCpuTimes.find(base + "_Plugin");
            if (plugin != mCpuTimes.end())
                std::printf("%-12s plug-in %7.3f ms  fused %8.3f ms  ratio %.2f\n", effect, plugin->second,
                            fused->second, plugin->second / fused->second);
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
