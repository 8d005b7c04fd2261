// The engine's own overhead: one second of stereo audio at 44.1 kHz through
// chains of 1, 16 and 128 pass-through modules and a fan of 32 branches.
// Reported as a multiple of real time and as nanoseconds per module per
// 32-sample block. Next to them, a plain loop copies the same blocks through
// a chain of as many buffers: the engine's cost per module per block should
// stay within four times that copy (the ratio is printed at the end).
#include "bench/ReporterMain.h"
#include "engine/CompoundModule.h"
#include "engine/Terminators.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kRate = 44100;

// A stereo pass-through module shaped like every module: a parameter read
// once per block by its update, a receive routine that scales the block by
// it into buffers of its own (the copy the reference loop makes) and pushes
// them on.
class Through : public ADspModule
{
  public:
    explicit Through(CompoundModule* owner) : ADspModule(1, "Through", kRate, owner, true, true)
    {
        mIn = makeStereoInput("In", StereoRoutine::bind<&Through::receiveIn>(this));
        mOut = makeStereoOutput("Out");
        mLevel = makeParam<ADspParam>("Level", 0.0f, 1.0f, 1.0f);
        paramClockTick(kBlockSize);
        getParamClock()->addObserver(this);
    }
    void paramClockTick(int) override { mGain = mLevel->getValue(0); }
    void reset() override {}
    int receiveIn(const float* l, const float* r, int frames, int latency)
    {
        float outL[kBlockSize], outR[kBlockSize];
        for (int i = 0; i < frames; ++i)
        {
            outL[i] = l[i] * mGain;
            outR[i] = r[i] * mGain;
        }
        return mOut->push(outL, outR, frames, latency);
    }
    InputPinS* mIn;
    OutputPinS* mOut;
    ADspParam* mLevel;
    float mGain = 1.0f;
};

template <class T, class... Args> T* add(CompoundModule& fx, Args&&... args)
{
    return static_cast<T*>(fx.adoptModule(std::make_unique<T>(std::forward<Args>(args)...)));
}

// chain: n modules in a row; fan: the input feeds n modules, each feeding
// nothing but the first, which reaches the output.
std::unique_ptr<CompoundModule> makeEffect(int modules, bool fan)
{
    auto fx = std::make_unique<CompoundModule>(kCompoundTypeId, "Bench", kRate, nullptr);
    auto* in = add<TerminatorS>(*fx, kStereoAudioInTypeId, "Audio In", double(kRate), 1, fx.get());
    auto* out = add<TerminatorS>(*fx, kStereoAudioOutTypeId, "Audio Out", double(kRate), 0, fx.get());
    OutputPinS* at = in->getOutputPin();
    for (int i = 0; i < modules; ++i)
    {
        auto* m = add<Through>(*fx, fx.get());
        if (fan)
        {
            in->getOutputPin()->connect(m->mIn);
            if (i == 0) // an input has one source: the first branch is heard
                m->mOut->connect(out->getInputPin());
        }
        else
        {
            at->connect(m->mIn);
            at = m->mOut;
        }
    }
    if (!fan)
        at->connect(out->getInputPin());
    fx->setRunning(true);
    return fx;
}

void runSecond(benchmark::State& state, bool fan)
{
    const int modules = static_cast<int>(state.range(0));
    const int hostBuffer = 512;
    auto fx = makeEffect(modules, fan);
    std::vector<float> l(hostBuffer, 0.1f), r(hostBuffer, -0.1f);
    for (auto _ : state)
    {
        for (int done = 0; done < kRate; done += hostBuffer)
        {
            const int n = std::min(hostBuffer, kRate - done);
            fx->process(l.data(), r.data(), l.data(), r.data(), n, false);
        }
        benchmark::DoNotOptimize(l.data());
    }
    const double blocksPerSecond = double(kRate) / kBlockSize;
    // Seconds of audio per second of processing.
    state.counters["x_realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    // Per module per block, including the module's own copy loop.
    state.counters["ns_per_module_block"] =
        benchmark::Counter(blocksPerSecond * modules * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Chain(benchmark::State& state)
{
    runSecond(state, false);
}
void BM_Fan(benchmark::State& state)
{
    runSecond(state, true);
}

// The reference: one second of stereo blocks, each copied from buffer to
// buffer down a chain of n, as the modules of a chain hand it on.
void BM_Copy(benchmark::State& state)
{
    const int modules = static_cast<int>(state.range(0));
    const int blocks = kRate / kBlockSize;
    using Block = std::array<float, kBlockSize>;
    std::vector<Block> left(static_cast<size_t>(modules) + 1), right(static_cast<size_t>(modules) + 1);
    left[0].fill(0.1f);
    right[0].fill(-0.1f);
    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (size_t m = 0; m < static_cast<size_t>(modules); ++m)
            {
                left[m + 1] = left[m];
                right[m + 1] = right[m];
            }
            benchmark::DoNotOptimize(left.back().data());
            benchmark::DoNotOptimize(right.back().data());
            benchmark::ClobberMemory();
        }
    }
    state.counters["ns_per_module_block"] =
        benchmark::Counter(double(blocks) * modules * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Chain)->Arg(1)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fan)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond);

// The console report, then each chain's cost per module per block over the
// copy's, each the fastest of its repetitions (run with
// --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true for
// figures that hold on a busy machine).
class OverheadReporter : public benchmark::ConsoleReporter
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
        for (const char* n : {"16", "128"})
        {
            const double engine = mPerModule[std::string("BM_Chain/") + n];
            const double copy = mPerModule[std::string("BM_Copy/") + n];
            if (engine > 0.0 && copy > 0.0)
                std::printf("chain of %-3s engine %6.1f ns  copy %5.1f ns per module per block  ratio %.2f\n",
                            n, engine, copy, engine / copy);
        }
    }

  private:
    std::map<std::string, double> mPerModule;
};

} // namespace

int main(int argc, char** argv)
{
    OverheadReporter reporter;
    return runWithReporter(argc, argv, reporter);
}
