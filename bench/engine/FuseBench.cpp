// Runs of simple per-sample modules: the engine's separate passes against
// the same run fused into one pass per block, and why the engine keeps the
// separate passes.
//
// A run is a chain of real modules between the mono terminals, run as the
// audio host runs it. Two kinds of run: "VolSat" (volume and saturation in
// turn: nothing carried from sample to sample) and "VolLpSat" (volume,
// two-pole low pass, saturation in turn: engine_scale_bench's chain), each
// 2, 3, 5 and 10 modules long, at host buffers of 64 and 512. Every variant
// runs inside an effect of its own with the same terminals, block runner and
// parameter clock, so that only the run differs:
//
//   Separate     the real modules, one block pass and one push each.
//   Fused        one module for the whole run, written for this run: a loop
//                over the samples with every stage inlined and every state
//                in locals (the filter's steps taken in pairs, as its own
//                block routine takes them).
//   Staged       one module holding the run's stages as a list read at load
//                time, each stage one loop over the block in place: what a
//                fuser can build without writing code for each run.
//   Interpreted  the same list run per sample, a switch per stage.
//
// Of the modules in the chains of bench/chain and engine_scale_bench, only
// the volume, the saturation and the filters can be members of a run: the
// meter takes its block as a parameter's tap, off the signal's path, and
// measures it at the next clock tick; a mixer collects its inputs, one push
// each, and sends their sum a block later; a delay hands on its ring.
// "Noise Echo" (bench/chain) has one such run, its saturation and volume
// behind the mixer; BM_NoiseEchoPaired runs the effect as it is, the effect
// with that run fused, and the hand-written loop in turn, and gives the
// medians of their paired CPU-time ratios with the quartiles.
//
// Before it is timed, each variant's output is held to the separate
// modules' output bit for bit; one that differs is reported as an error
// instead of a time. The report prints, per run, the median cost per
// 32-sample block of each variant (and the spread of the repetitions) and
// the separate run's cost over each other one's.
//
// What the figures say (taskset -c 3, --benchmark_repetitions=9
// --benchmark_enable_random_interleaving=true, on a busy 8-core machine;
// median ns per block of the whole effect, separate over fused):
//
//   run, buffer 512    Separate  Fused         Staged        Interpreted
//   VolSat    2          56      48  x1.17     51  x1.10     108  x0.52
//   VolSat    3          64      50  x1.28     57  x1.12     146  x0.44
//   VolSat    5          83      56  x1.47     65  x1.26     200  x0.41
//   VolSat   10         161     106  x1.52    107  x1.51     400  x0.40
//   VolLpSat  2         108     118  x0.91     94  x1.15     123  x0.88
//   VolLpSat  3         120     153  x0.78    107  x1.12     173  x0.69
//   VolLpSat  5         190     243  x0.78    158  x1.21     254  x0.75
//   VolLpSat 10         322     467  x0.69    227  x1.42     459  x0.70
//   (buffer 64: the same picture, each about 20 ns more)
//
//   Two more such runs, one under a heavier load, gave the same picture,
//   with the memoryless runs' single ratios moving by up to 0.4 and the
//   fused runs with a filter at x0.66-1.12 (above x1 in 2 of their 16).
//
//   "Noise Echo", its run fused (BM_NoiseEchoPaired, eight runs of 400
//   pairs of a second each): 0.93-0.98 of the effect's time, the quartiles
//   within 0.87-1.07; some 5-15 of its ~220 ns per block. Its ratio to its
//   hand-written loop, in the five runs taken with no build beside them,
//   goes from 1.60-1.69 to 1.54-1.60.
//
// So fusing does not pay, and the engine runs every module as its own pass:
// - Where it gains, it gains little: fusing saves 4-6 ns per module per
//   block (a sixth of a nanosecond per sample), x1.17-1.28 on an effect that
//   is nothing but a run of two or three, the length real effects have
//   between their filters, mixers and delays. "Noise Echo"'s ratio to its
//   hand-written loop moves by 0.02-0.12; 1.2 is out of reach, as most of
//   the gap lies in modules that are not per-sample (noise, mixer, delay,
//   meter) and that a fuser leaves alone.
// - With a recursive filter in the run, the fused loop is slower than the
//   separate modules (x0.7-0.9): the filter's sample-to-sample recurrence
//   holds up the whole loop, and the volume and saturation around it lose
//   their vector lanes (their divisions go one sample at a time, where the
//   saturation module divides four at once). Run per sample from a list, a
//   fused run is slower everywhere.
// - What the staged list gains on long runs with filters (up to x1.4) is
//   what each module pays around its arithmetic (its push, its bypass test,
//   the filter's copy of its block), not the fusion: the per-sample fused
//   loop of the same run is slower than the separate modules.
// - A fused run would copy every fused module's arithmetic (the filter's
//   paired step is copied below; one guard added in float instead of double
//   already moved the samples) and follow everything that changes a module's
//   block while it plays: a bypass, the volume's 20-sample glide after each
//   level change or modulation, the saturation's pass-through at zero drive
//   and its infinities, a filter's new design, and a probe or a meter wired
//   to a pin inside the run, which the workbench allows at any time.
#include "bench/ReporterMain.h"
#include "bench/chain/NoiseEchoLoop.h"
#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "engine/ModuleTypes.h"
#include "modules/ModuleLibraries.h"
#include "modules/advanced/FilterModules.h"
#include "modules/advanced/Saturation.h"
#include "modules/basic/ModuleCommon.h"
#include "modules/basic/Noise.h"
#include "modules/dsp/IirFilter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int kRate = 44100;
constexpr int kLengths[] = {2, 3, 5, 10};
constexpr int kBuffers[] = {64, 512};
// A quarter second of audio per iteration.
constexpr int kFrames = kRate / 4;
constexpr double kGuard = 1e-20; // the filter's denormal guard

enum class Stage
{
    Gain,
    Shape,
    Filter
};

// The runs: which stage the module at position s is.
enum Pattern
{
    kVolSat = 0,
    kVolLpSat = 1,
    kSatVol = 2 // "Noise Echo"'s run: saturation, then volume
};
constexpr const char* kPatternNames[] = {"VolSat", "VolLpSat"};

constexpr Stage stageAt(int pattern, int s)
{
    if (pattern == kVolSat)
        return s % 2 == 0 ? Stage::Gain : Stage::Shape;
    if (pattern == kSatVol)
        return s % 2 == 0 ? Stage::Shape : Stage::Gain;
    return s % 3 == 0 ? Stage::Gain : s % 3 == 1 ? Stage::Filter : Stage::Shape;
}

ADspParam* paramNamed(ADspModule* m, const char* name)
{
    for (ADspParam* p : m->getParams())
        if (p->getName() == name)
            return p;
    return nullptr;
}

// ---------------------------------------------------------------- the run's stages

// A two-pole filter's step with its state in locals: the same sums, in the
// same order, as the filter's own block routine (pairs of samples, a last odd
// one alone), so the samples come out the same to the bit.
struct Filter2
{
    double b0 = 0, b1 = 0, b2 = 0, a0 = 0, a1 = 0, scale = 1;
    double pairA1 = 0, a1a0 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    explicit Filter2(const IirFilter& f)
        : b0(f.xCoeff(0)), b1(f.xCoeff(1)), b2(f.xCoeff(2)), a0(f.yCoeff(0)), a1(f.yCoeff(1)),
          scale(static_cast<double>(f.inputScale())), pairA1(a0 + a1 * a1), a1a0(a1 * a0)
    {
    }
    Filter2() = default;
    void pair(float& first, float& second)
    {
        const double xa = scale * first;
        const double xb = scale * second;
        const double fa = b0 * x1 + b1 * x2 + b2 * xa + kGuard;
        const double fb = b0 * x2 + b1 * xa + b2 * xb + kGuard;
        x1 = xa, x2 = xb;
        const double older = y1, newest = y2;
        const double ya = (fa + a0 * older) + a1 * newest;
        const double yb = ((fb + a1 * fa) + a1a0 * older) + pairA1 * newest;
        y1 = ya, y2 = yb;
        first = static_cast<float>(ya);
        second = static_cast<float>(yb);
    }
    float step(float in)
    {
        const double x0 = x1;
        x1 = x2, x2 = scale * in;
        double sum = 0.0;
        sum += b0 * x0;
        sum += b1 * x1;
        sum += b2 * x2;
        sum += kGuard;
        sum += a0 * y1;
        sum += a1 * y2;
        y1 = y2, y2 = sum;
        return static_cast<float>(sum);
    }
    // After a block whose first output ran away, the filter starts afresh.
    void guard(float first)
    {
        if (first > 65536.0f || first < -65536.0f || std::isnan(first))
            x1 = x2 = y1 = y2 = 0.0;
    }
};

// The saturation's curve "A" (the engine's expression, operand for operand).
inline float shapeA(float x, float a)
{
    return (1.0f + a) * x / (a * std::fabs(x) + 1.0f);
}

// What the fused modules read from the real run: each stage's working value
// (a gain, a drive, a designed filter), as the modules hold it after their
// first parameter update.
struct StageValues
{
    Stage kind;
    float value = 0.0f;
    std::optional<IirFilter> filter;
};

std::vector<StageValues> readStages(const std::vector<ADspModule*>& run)
{
    std::vector<StageValues> stages;
    for (ADspModule* m : run)
    {
        switch (m->getTypeId())
        {
        case moduletype::kVolume:
            stages.push_back({Stage::Gain, basic::dbToGain(paramNamed(m, "Vol")->getValue(0)), {}});
            break;
        case moduletype::kSaturateMono:
            stages.push_back({Stage::Shape, static_cast<Saturate*>(m)->drive(), {}});
            break;
        default:
            stages.push_back({Stage::Filter, 0.0f, *static_cast<FilterModule*>(m)->getFilter()});
            break;
        }
    }
    return stages;
}

// A mono module in place of the run: "In", "Out", and a latency answer of
// the run's filter poles, as the separate modules answer.
class RunModule : public ADspModule
{
  public:
    RunModule(CompoundModule* owner, const std::vector<StageValues>& stages)
        : ADspModule(1, "Run", kRate, owner, false, true)
    {
        makeMonoInput("In", MonoRoutine::bind<&RunModule::receiveIn>(this));
        mOut = makeMonoOutput("Out");
        for (const StageValues& s : stages)
            mPoles += s.kind == Stage::Filter ? 2 : 0;
    }
    void reset() override {}

  protected:
    virtual void runBlock(const float* in, float* out, int n) = 0;

  private:
    int receiveIn(const float* in, int frames, int latency)
    {
        if (frames == 0)
            return mOut->push(in, 0, latency + mPoles);
        float out[kBlockSize];
        const int n = std::min(frames, kBlockSize);
        runBlock(in, out, n);
        return mOut->push(out, n, latency);
    }
    OutputPinM* mOut;
    int mPoles = 0;
};

// The run written out for its pattern and length: every stage inlined.
template <int Pattern, int N> class FusedRun : public RunModule
{
  public:
    FusedRun(CompoundModule* owner, const std::vector<StageValues>& stages) : RunModule(owner, stages)
    {
        for (int s = 0; s < N; ++s)
        {
            mValue[s] = stages[static_cast<size_t>(s)].value;
            if (stages[static_cast<size_t>(s)].filter)
                mFilter[s] = Filter2(*stages[static_cast<size_t>(s)].filter);
        }
    }

  private:
    static constexpr bool kMemoryless = Pattern != kVolLpSat;

    template <int S> static void apply(float& x, const float* v)
    {
        if constexpr (stageAt(Pattern, S) == Stage::Gain)
            x = x * v[S];
        else if constexpr (stageAt(Pattern, S) == Stage::Shape)
            x = shapeA(x, v[S]);
    }
    template <int S> static void applyPair(float& p, float& q, const float* v, Filter2* f)
    {
        if constexpr (stageAt(Pattern, S) == Stage::Filter)
            f[S].pair(p, q);
        else
            apply<S>(p, v), apply<S>(q, v);
    }
    template <int S> static void applyOne(float& x, const float* v, Filter2* f)
    {
        if constexpr (stageAt(Pattern, S) == Stage::Filter)
            x = f[S].step(x);
        else
            apply<S>(x, v);
    }

    void runBlock(const float* in, float* out, int n) override
    {
        float v[N];
        std::copy(mValue, mValue + N, v);
        if constexpr (kMemoryless)
        {
            // Nothing carried between samples: the compiler runs this in
            // vector lanes.
            for (int i = 0; i < n; ++i)
            {
                float x = in[i];
                [&]<int... S>(std::integer_sequence<int, S...>)
                {
                    (apply<S>(x, v), ...);
                }
                (std::make_integer_sequence<int, N>{});
                out[i] = x;
            }
        }
        else
        {
            Filter2 f[N];
            std::copy(mFilter, mFilter + N, f);
            float first[N] = {};
            int i = 0;
            for (; i + 2 <= n; i += 2)
            {
                float p = in[i], q = in[i + 1];
                [&]<int... S>(std::integer_sequence<int, S...>)
                {
                    ((applyPair<S>(p, q, v, f), first[S] = i == 0 ? p : first[S]), ...);
                }
                (std::make_integer_sequence<int, N>{});
                out[i] = p, out[i + 1] = q;
            }
            for (; i < n; ++i)
            {
                float x = in[i];
                [&]<int... S>(std::integer_sequence<int, S...>)
                {
                    ((applyOne<S>(x, v, f), first[S] = i == 0 ? x : first[S]), ...);
                }
                (std::make_integer_sequence<int, N>{});
                out[i] = x;
            }
            for (int s = 0; s < N; ++s)
                if (stageAt(Pattern, s) == Stage::Filter)
                    f[s].guard(first[s]);
            std::copy(f, f + N, mFilter);
        }
    }

    float mValue[N] = {};
    Filter2 mFilter[N];
};

// The run as a list of stages, each one loop over the block in place.
class StagedRun : public RunModule
{
  public:
    StagedRun(CompoundModule* owner, const std::vector<StageValues>& stages)
        : RunModule(owner, stages), mStages(stages)
    {
    }

  private:
    void runBlock(const float* in, float* out, int n) override
    {
        std::copy(in, in + n, out);
        for (StageValues& s : mStages)
        {
            const float v = s.value;
            switch (s.kind)
            {
            case Stage::Gain:
                for (int i = 0; i < n; ++i)
                    out[i] = out[i] * v;
                break;
            case Stage::Shape:
                for (int i = 0; i < n; ++i)
                    out[i] = shapeA(out[i], v);
                break;
            case Stage::Filter:
                s.filter->processMono2(out, n);
                break;
            }
        }
    }
    std::vector<StageValues> mStages;
};

// The same list run sample by sample (pairs, for the filters' sake).
class InterpretedRun : public RunModule
{
  public:
    InterpretedRun(CompoundModule* owner, const std::vector<StageValues>& stages) : RunModule(owner, stages)
    {
        for (const StageValues& s : stages)
        {
            mKinds.push_back(s.kind);
            mValues.push_back(s.value);
            mFilters.push_back(s.filter ? Filter2(*s.filter) : Filter2());
        }
        mFirst.resize(stages.size());
    }

  private:
    void runBlock(const float* in, float* out, int n) override
    {
        const size_t count = mKinds.size();
        int i = 0;
        for (; i + 2 <= n; i += 2)
        {
            float p = in[i], q = in[i + 1];
            for (size_t s = 0; s < count; ++s)
            {
                switch (mKinds[s])
                {
                case Stage::Gain:
                    p = p * mValues[s], q = q * mValues[s];
                    break;
                case Stage::Shape:
                    p = shapeA(p, mValues[s]), q = shapeA(q, mValues[s]);
                    break;
                case Stage::Filter:
                    mFilters[s].pair(p, q);
                    break;
                }
                if (i == 0)
                    mFirst[s] = p;
            }
            out[i] = p, out[i + 1] = q;
        }
        for (; i < n; ++i)
        {
            float x = in[i];
            for (size_t s = 0; s < count; ++s)
            {
                switch (mKinds[s])
                {
                case Stage::Gain:
                    x = x * mValues[s];
                    break;
                case Stage::Shape:
                    x = shapeA(x, mValues[s]);
                    break;
                case Stage::Filter:
                    x = mFilters[s].step(x);
                    break;
                }
                if (i == 0)
                    mFirst[s] = x;
            }
            out[i] = x;
        }
        for (size_t s = 0; s < count; ++s)
            if (mKinds[s] == Stage::Filter)
                mFilters[s].guard(mFirst[s]);
    }
    std::vector<Stage> mKinds;
    std::vector<float> mValues;
    std::vector<Filter2> mFilters;
    std::vector<float> mFirst;
};

// ---------------------------------------------------------------- the effects

enum Variant
{
    kSeparate,
    kFused,
    kStaged,
    kInterpreted
};
constexpr const char* kVariantNames[] = {"Separate", "Fused", "Staged", "Interpreted"};

template <int Pattern, int... N>
std::unique_ptr<ADspModule> makeFusedFor(int length, CompoundModule* fx,
                                         const std::vector<StageValues>& stages)
{
    std::unique_ptr<ADspModule> made;
    ((length == N ? (made = std::make_unique<FusedRun<Pattern, N>>(fx, stages), 0) : 0), ...);
    return made;
}

// The run's real modules in an effect of their own (the separate variant),
// or one module in their place, made from those modules' working values.
std::unique_ptr<CompoundModule> makeEffect(int pattern, int length, Variant variant)
{
    registerAllModules();
    auto fx = std::make_unique<CompoundModule>(kCompoundTypeId, "Run", kRate, nullptr);
    DspModuleFactory& factory = DspModuleFactory::instance();
    const auto make = [&](CompoundModule* owner, ModuleTypeId id)
    { return owner->adoptModule(factory.create(owner, id, static_cast<unsigned>(kRate))); };

    // The real run, set up as in an effect file: levels that keep the
    // signal in range, the saturation's "Amount" 0.5, the low pass at 2 kHz.
    auto real = std::make_unique<CompoundModule>(kCompoundTypeId, "Real", kRate, nullptr);
    CompoundModule* owner = variant == kSeparate ? fx.get() : real.get();
    std::vector<ADspModule*> run;
    int volumes = 0;
    for (int s = 0; s < length; ++s)
    {
        ADspModule* m = nullptr;
        switch (stageAt(pattern, s))
        {
        case Stage::Gain:
            m = make(owner, moduletype::kVolume);
            paramNamed(m, "Vol")->setValue(volumes++ % 2 == 0 ? -3.0f : 2.5f);
            m->paramClockTick(kBlockSize);
            {
                // The level glides from 0 dB over its first 20 samples: a
                // block of silence, before the module is wired, takes it to
                // the level set, so that every variant starts from there.
                static const float kSilence[kBlockSize] = {};
                m->getMonoInput(0)->receive(kSilence, kBlockSize);
            }
            break;
        case Stage::Shape:
            m = make(owner, moduletype::kSaturateMono);
            paramNamed(m, "Amount")->setValue(0.5f);
            break;
        case Stage::Filter:
            m = make(owner, moduletype::kLpModuleMono);
            paramNamed(m, "Freq")->setValue(2000.0f);
            break;
        }
        // The first update, as the parameter clock makes it before the first block.
        m->paramClockTick(kBlockSize);
        run.push_back(m);
    }

    ADspModule* in = make(fx.get(), moduletype::kMonoAudioIn);
    ADspModule* out = make(fx.get(), moduletype::kMonoAudioOut);
    if (variant == kSeparate)
    {
        OutputPinM* at = in->getMonoOutput(0);
        for (ADspModule* m : run)
        {
            at->connect(m->getMonoInput(0));
            at = m->getMonoOutput(0);
        }
        at->connect(out->getMonoInput(0));
    }
    else
    {
        const std::vector<StageValues> stages = readStages(run);
        std::unique_ptr<ADspModule> one;
        if (variant == kFused)
            one = pattern == kVolSat ? makeFusedFor<kVolSat, 2, 3, 5, 10>(length, fx.get(), stages)
                                     : makeFusedFor<kVolLpSat, 2, 3, 5, 10>(length, fx.get(), stages);
        else if (variant == kStaged)
            one = std::make_unique<StagedRun>(fx.get(), stages);
        else
            one = std::make_unique<InterpretedRun>(fx.get(), stages);
        ADspModule* m = fx->adoptModule(std::move(one));
        in->getMonoOutput(0)->connect(m->getMonoInput(0));
        m->getMonoOutput(0)->connect(out->getMonoInput(0));
    }
    fx->setRunning(true);
    return fx;
}

// A quarter second of noise at -6 dBFS, with a burst 20 dB louder in it that
// drives the saturations deep into their curves.
std::vector<float> makeInput()
{
    std::vector<float> in(static_cast<size_t>(kFrames));
    uint32_t seed = 1;
    for (size_t i = 0; i < in.size(); ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        in[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        if (i >= 4000 && i < 4400)
            in[i] *= 10.0f;
    }
    return in;
}

// Runs the effect over the input in host buffers of the given size.
void runThrough(CompoundModule& fx, const std::vector<float>& in, std::vector<float>& out, int buffer)
{
    for (int done = 0; done < kFrames; done += buffer)
    {
        const int n = std::min(buffer, kFrames - done);
        const float* at = in.data() + done;
        fx.process(at, at, out.data() + done, nullptr, n, false);
    }
}

// A second of the variant's output against the separate modules' output.
bool sameAsSeparate(int pattern, int length, Variant variant, int buffer)
{
    auto reference = makeEffect(pattern, length, kSeparate);
    auto candidate = makeEffect(pattern, length, variant);
    const std::vector<float> in = makeInput();
    std::vector<float> a(in.size()), b(in.size());
    for (int pass = 0; pass < 4; ++pass)
    {
        runThrough(*reference, in, a, buffer);
        runThrough(*candidate, in, b, buffer);
        if (std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) != 0)
            return false;
    }
    return true;
}

void BM_Run(benchmark::State& state)
{
    const auto variant = static_cast<Variant>(state.range(0));
    const int pattern = static_cast<int>(state.range(1));
    const int length = static_cast<int>(state.range(2));
    const int buffer = static_cast<int>(state.range(3));
    if (variant != kSeparate && !sameAsSeparate(pattern, length, variant, buffer))
    {
        state.SkipWithError("output differs from the separate modules'");
        return;
    }
    auto fx = makeEffect(pattern, length, variant);
    const std::vector<float> in = makeInput();
    std::vector<float> out(in.size());
    for (auto _ : state)
    {
        runThrough(*fx, in, out, buffer);
        benchmark::DoNotOptimize(out.data());
    }
    const double blocks = double(kFrames) / kBlockSize;
    state.counters["ns_per_block"] = benchmark::Counter(
        blocks * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(std::string(kVariantNames[variant]) + "/" + kPatternNames[pattern] + "/" +
                   std::to_string(length) + "/" + std::to_string(buffer));
}

void runs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"variant", "pattern", "length", "buffer"});
    for (int pattern : {kVolSat, kVolLpSat})
        for (int length : kLengths)
            for (int buffer : kBuffers)
                for (int variant : {kSeparate, kFused, kStaged, kInterpreted})
                    b->Args({variant, pattern, length, buffer});
}
BENCHMARK(BM_Run)->Apply(runs)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- "Noise Echo"

// The whole effect, where the run is what a load-time fuser would find in
// it: the saturation and the volume behind the mixer (the volume in the
// feedback path stands alone between the delay and the mixer). Next to the
// effect as it is, the same effect with that run replaced by one fused
// module, and the hand-written loop chain_bench measures it against.
constexpr int kEchoBuffer = 512;
constexpr int kEchoFrames = kRate * 2;

ADspModule* childNamed(CompoundModule& fx, const char* name, int skip = 0)
{
    for (const auto& child : fx.getChildren())
        if (child->getName() == name && skip-- == 0)
            return child.get();
    return nullptr;
}

// The effect as its file has it (fused: with its run replaced), after one
// host buffer: the volumes have glided to their levels and the saturation
// has its drive, the values the fused module reads.
std::unique_ptr<CompoundModule> openNoiseEcho(bool fused)
{
    registerAllModules();
    auto fx = std::make_unique<CompoundModule>(kCompoundTypeId, "Noise Echo", kRate, nullptr);
    if (!fx->loadFromFile(std::string(SDX_FUSE_EFFECTS_DIR) + "/Noise Echo.pub"))
        return nullptr;
    fx->setRunning(true);
    std::vector<float> in(kEchoBuffer, 0.0f), out(kEchoBuffer);
    fx->process(in.data(), in.data(), out.data(), out.data(), kEchoBuffer, false);
    if (!fused)
        return fx;
    ADspModule* mixer = childNamed(*fx, "Mixer 2x");
    ADspModule* saturation = childNamed(*fx, "Saturation");
    ADspModule* volume = childNamed(*fx, "Vol Mono", 1);
    ADspModule* meter = childNamed(*fx, "Meter");
    ADspModule* audioOut = childNamed(*fx, "Audio Out");
    if (!mixer || !saturation || !volume || !meter || !audioOut ||
        saturation->getMonoInput(0)->getSource() != mixer->getMonoOutput(0) ||
        volume->getMonoInput(0)->getSource() != saturation->getMonoOutput(0))
        return nullptr;
    ADspModule* run =
        fx->adoptModule(std::make_unique<FusedRun<kSatVol, 2>>(fx.get(), readStages({saturation, volume})));
    saturation->getMonoInput(0)->disconnect();
    mixer->getMonoOutput(0)->connect(run->getMonoInput(0));
    run->getMonoOutput(0)->connect(audioOut->getMonoInput(0));
    run->getMonoOutput(0)->connect(paramNamed(meter, "Level"));
    fx->deleteModule(volume);
    fx->deleteModule(saturation);
    return fx;
}

// Two seconds of the fused effect's output against the effect's own, each
// drawing the same noise.
bool noiseEchoSame()
{
    const uint32_t start = gNoiseSeed.load();
    auto reference = openNoiseEcho(false);
    gNoiseSeed = start;
    auto candidate = openNoiseEcho(true);
    if (!reference || !candidate)
        return false;
    std::vector<float> in(kEchoBuffer, 0.0f), a(kEchoBuffer), b(kEchoBuffer);
    for (int done = 0; done < kEchoFrames; done += kEchoBuffer)
    {
        const uint32_t seed = gNoiseSeed.load();
        reference->process(in.data(), in.data(), a.data(), nullptr, kEchoBuffer, false);
        gNoiseSeed = seed;
        candidate->process(in.data(), in.data(), b.data(), nullptr, kEchoBuffer, false);
        if (std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) != 0)
            return false;
    }
    return true;
}

// The three side by side, a second of audio each in turn (the order
// reversed every other time), each timed on this thread's CPU clock: on a
// busy machine the paired ratios hold where separate timings drift. The
// counters are the medians of the ratios and their quartiles.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_NoiseEchoPaired(benchmark::State& state)
{
    if (!noiseEchoSame())
    {
        state.SkipWithError("fused \"Noise Echo\" differs from the effect's own output");
        return;
    }
    auto separate = openNoiseEcho(false);
    auto fused = openNoiseEcho(true);
    NoiseEchoLoop loop(kRate);
    if (!separate || !fused)
    {
        state.SkipWithError("\"Noise Echo\" not readable");
        return;
    }
    std::vector<float> in(kEchoBuffer, 0.0f), out(kEchoBuffer);
    constexpr int kPairFrames = kRate;
    const auto time = [&](int which)
    {
        const double start = threadSeconds();
        for (int done = 0; done < kPairFrames; done += kEchoBuffer)
        {
            const int n = std::min(kEchoBuffer, kPairFrames - done);
            if (which == 2)
                loop.process(out.data(), n);
            else
                (which == 0 ? separate : fused)->process(in.data(), in.data(), out.data(), nullptr, n, false);
            benchmark::DoNotOptimize(out.data());
        }
        return threadSeconds() - start;
    };
    std::vector<double> separateOverLoop, fusedOverLoop, fusedOverSeparate;
    bool reverse = false;
    for (auto _ : state)
    {
        double t[3];
        for (int k = 0; k < 3; ++k)
        {
            const int which = reverse ? 2 - k : k;
            t[which] = time(which);
        }
        reverse = !reverse;
        separateOverLoop.push_back(t[0] / t[2]);
        fusedOverLoop.push_back(t[1] / t[2]);
        fusedOverSeparate.push_back(t[1] / t[0]);
    }
    const auto put = [&](const char* name, std::vector<double>& ratios)
    {
        std::sort(ratios.begin(), ratios.end());
        state.counters[name] = ratios[ratios.size() / 2];
        state.counters[std::string(name) + "_q1"] = ratios[ratios.size() / 4];
        state.counters[std::string(name) + "_q3"] = ratios[ratios.size() * 3 / 4];
    };
    put("separate_loop", separateOverLoop);
    put("fused_loop", fusedOverLoop);
    put("fused_separate", fusedOverSeparate);
}
BENCHMARK(BM_NoiseEchoPaired)->Iterations(400)->Unit(benchmark::kMillisecond);

// The console report, then per run the median cost per block of each
// variant (and the spread of the repetitions) and the separate run's median
// over each of the others'.
class FuseReporter : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            auto it = run.counters.find("ns_per_block");
            if (it != run.counters.end())
                mCosts[run.report_label].push_back(it->second.value);
            if (run.counters.count("fused_separate"))
                for (const auto& [name, counter] : run.counters)
                    mPaired[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nns per 32-sample block: median [min..max]; separate over fused variant\n");
        for (int pattern : {kVolSat, kVolLpSat})
            for (int length : kLengths)
                for (int buffer : kBuffers)
                {
                    const std::string run = std::string(kPatternNames[pattern]) + "/" +
                                            std::to_string(length) + "/" + std::to_string(buffer);
                    const double separate = median(kSeparate, run);
                    if (separate <= 0.0)
                        continue;
                    std::printf("%-14s", run.c_str());
                    for (int v : {kSeparate, kFused, kStaged, kInterpreted})
                    {
                        const auto [lo, hi] = spread(static_cast<Variant>(v), run);
                        const double m = median(static_cast<Variant>(v), run);
                        std::printf("  %s %6.1f [%5.1f..%5.1f]", kVariantNames[v], m, lo, hi);
                        if (v != kSeparate && m > 0.0)
                            std::printf(" x%.2f", separate / m);
                    }
                    std::printf("\n");
                }
        if (!mPaired.empty())
            std::printf("\n\"Noise Echo\", median of paired ratios [quartiles]: fused over as it is %.3f "
                        "[%.3f..%.3f]; as it is over its hand-written loop %.2f, fused %.2f\n",
                        mPaired["fused_separate"], mPaired["fused_separate_q1"], mPaired["fused_separate_q3"],
                        mPaired["separate_loop"], mPaired["fused_loop"]);
    }

  private:
    std::vector<double>* costs(Variant v, const std::string& run)
    {
        auto it = mCosts.find(std::string(kVariantNames[v]) + "/" + run);
        return it == mCosts.end() ? nullptr : &it->second;
    }
    double median(Variant v, const std::string& run)
    {
        std::vector<double>* c = costs(v, run);
        return c ? median(*c) : 0.0;
    }
    static double median(const std::vector<double>& c)
    {
        if (c.empty())
            return 0.0;
        std::vector<double> sorted = c;
        std::sort(sorted.begin(), sorted.end());
        const size_t k = sorted.size() / 2;
        return sorted.size() % 2 ? sorted[k] : 0.5 * (sorted[k - 1] + sorted[k]);
    }
    std::pair<double, double> spread(Variant v, const std::string& run)
    {
        std::vector<double>* c = costs(v, run);
        if (!c || c->empty())
            return {0.0, 0.0};
        return {*std::min_element(c->begin(), c->end()), *std::max_element(c->begin(), c->end())};
    }
    std::map<std::string, std::vector<double>> mCosts;
    std::map<std::string, double> mPaired;
};
} // namespace

int main(int argc, char** argv)
{
    FuseReporter reporter;
    return runWithReporter(argc, argv, reporter);
}
