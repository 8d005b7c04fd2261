// Large effects: a mono chain of n real modules (volume, two-pole low pass,
// saturation, in turn) between the mono terminals, run as the audio host
// runs it (512-frame buffers). The cost per module per block should stay
// flat as the effect grows past what the caches hold; the report gives each
// size's cost over the 100-module chain's.
//
// The saturations drive a little: the low pass lifts its pass band by its
// ripple (half a decibel), and a chain of hundreds of them without anything
// that bounds the signal grows until the filters overflow and clear
// themselves every block, which would time the overflow guard instead of
// the chain.
#include "bench/ReporterMain.h"
#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "engine/ModuleTypes.h"
#include "modules/ModuleLibraries.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kRate = 44100;
constexpr int kHostBuffer = 512;
constexpr int kSizes[] = {10, 100, 1000, 2000, 5000};

std::unique_ptr<CompoundModule> makeChain(int modules)
{
    registerAllModules();
    auto fx = std::make_unique<CompoundModule>(kCompoundTypeId, "Scale", kRate, nullptr);
    DspModuleFactory& factory = DspModuleFactory::instance();
    const auto make = [&](ModuleTypeId id)
    { return fx->adoptModule(factory.create(fx.get(), id, static_cast<unsigned>(kRate))); };
    ADspModule* in = make(moduletype::kMonoAudioIn);
    OutputPinM* at = in->getMonoOutput(0);
    const ModuleTypeId kinds[] = {moduletype::kVolume, moduletype::kLpModuleMono, moduletype::kSaturateMono};
    for (int i = 0; i < modules; ++i)
    {
        ADspModule* m = make(kinds[i % 3]);
        if (kinds[i % 3] == moduletype::kSaturateMono)
            for (ADspParam* p : m->getParams())
                if (p->getName() == "Amount")
                    p->setValue(0.2f);
        at->connect(m->getMonoInput(0));
        at = m->getMonoOutput(0);
    }
    at->connect(make(moduletype::kMonoAudioOut)->getMonoInput(0));
    fx->setRunning(true);
    return fx;
}

void BM_RealChain(benchmark::State& state)
{
    const int modules = static_cast<int>(state.range(0));
    auto fx = makeChain(modules);
    std::vector<float> l(kHostBuffer), r(kHostBuffer);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = static_cast<float>(i % 64) / 64.0f - 0.5f;
    std::vector<float> outL(kHostBuffer), outR(kHostBuffer);
    // A quarter second of audio per iteration.
    constexpr int kFrames = kRate / 4;
    for (auto _ : state)
    {
        for (int done = 0; done < kFrames; done += kHostBuffer)
            fx->process(l.data(), r.data(), outL.data(), outR.data(), std::min(kHostBuffer, kFrames - done),
                        false);
        benchmark::DoNotOptimize(outL.data());
    }
    const double blocks = double(kFrames) / kBlockSize;
    state.counters["ns_per_module_block"] = benchmark::Counter(
        blocks * modules * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (int n : kSizes)
        b->Arg(n);
}
BENCHMARK(BM_RealChain)->Apply(sizes)->Unit(benchmark::kMillisecond);

// The console report, then each size's cost per module per block over the
// 100-module chain's, from the fastest repetitions.
class ScaleReporter : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        keepFastest(runs, mPerModule, "ns_per_module_block");
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double base = mPerModule["BM_RealChain/100"];
        for (int n : kSizes)
        {
            const double cost = mPerModule["BM_RealChain/" + std::to_string(n)];
            if (cost > 0.0 && base > 0.0)
                std::printf("chain of %-5d %7.1f ns per module per block  (x%.2f the 100-module chain)\n", n,
                            cost, cost / base);
        }
    }

  private:
    std::map<std::string, double> mPerModule;
};
} // namespace

int main(int argc, char** argv)
{
    ScaleReporter reporter;
    return runWithReporter(argc, argv, reporter);
}
