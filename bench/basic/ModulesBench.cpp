// One table: what each module type of the basic library costs per engine
// block (its parameter update plus its work on one 32-sample block, every
// input fed), so that slow ones show. Run: basic_modules_bench
#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "support/ModuleHarness.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{

// Measures what one 32-sample engine block costs for each module type id listed below: its
// parameter update, its processing and the feeding of every input. A Rig builds a compound module
// around one created module and starts it. The rig wires a fresh Source to each of the module's
// inputs and each of its outputs to input 0 of a fresh Sink. Each benchmark iteration runs the
// rig's block() once. main registers the basic modules first, then one benchmark per id, named by
// nameOf.
constexpr unsigned kRate = 44100;

// A module that pushes a fixed block of signal into what it is wired to.
class Source : public ADspModule
{
  public:
    // Both channels are filled with sine and cosine steps of different size, so stereo inputs get
    // unlike left and right signals; a mono source pushes the left one only.
    Source(CompoundModule* owner, bool stereo) : ADspModule(30001, "Source", kRate, owner, false, true)
    {
        if (stereo)
            mOutS = makeStereoOutput("Out");
        else
            mOutM = makeMonoOutput("Out");
        for (int i = 0; i < kBlockSize; ++i)
        {
            mLeft[i] = static_cast<float>(0.5 * std::sin(0.05 * i));
            mRight[i] = static_cast<float>(0.5 * std::cos(0.07 * i));
        }
    }
    void reset() override {}
    // The constructor sets exactly one of the two pins, so the null test picks the stereo or the
    // mono push.
    void push() { mOutS ? mOutS->push(mLeft, mRight, kBlockSize, 0) : mOutM->push(mLeft, kBlockSize, 0); }
    OutputPinM* mOutM = nullptr;
    OutputPinS* mOutS = nullptr;

  private:
    float mLeft[kBlockSize];
    float mRight[kBlockSize];
};

struct Rig
{
    std::unique_ptr<CompoundModule> fx;
    std::vector<Source*> sources;
    std::vector<harness::Sink*> sinks;

    // No two pins share a source or sink, so each input gets its own signal and each output its
    // own destination.
    explicit Rig(int typeId) : fx(std::make_unique<CompoundModule>(kCompoundTypeId, "Bench", kRate, nullptr))
    {
        ADspModule* m = fx->adoptModule(DspModuleFactory::instance().create(fx.get(), typeId, kRate));
        for (InputPinM* in : m->getMonoInputs())
            feed(false)->mOutM->connect(in);
        for (InputPinS* in : m->getStereoInputs())
            feed(true)->mOutS->connect(in);
        for (OutputPinM* out : m->getMonoOutputs())
            out->connect(sink(false)->getMonoInput(0));
        for (OutputPinS* out : m->getStereoOutputs())
            out->connect(sink(true)->getStereoInput(0));
        fx->setRunning(true);
    }
    Source* feed(bool stereo)
    {
        sources.push_back(static_cast<Source*>(fx->adoptModule(std::make_unique<Source>(fx.get(), stereo))));
        return sources.back();
    }
    harness::Sink* sink(bool stereo)
    {
        sinks.push_back(
            static_cast<harness::Sink*>(fx->adoptModule(std::make_unique<harness::Sink>(fx.get(), stereo))));
        return sinks.back();
    }
    // The parameter clock ticks before generate, so the parameter update falls inside the timed
    // block; the sources push last, and that push is timed too.
    void block()
    {
        fx->getParamClock()->tick(kBlockSize);
        fx->generate(kBlockSize);
        for (Source* s : sources)
            s->push();
    }
};

void moduleBlock(benchmark::State& state, int typeId)
{
    Rig rig(typeId);
    for (auto _ : state)
        rig.block();
    // Reading each sink's last value keeps the module's output in use, so its work cannot be
    // dropped.
    for (harness::Sink* s : rig.sinks)
        benchmark::DoNotOptimize(s->last);
    // One item per sample, so the reported rate is samples per second.
    state.SetItemsProcessed(state.iterations() * kBlockSize);
}

// One id per class and variant of the library.
const int kIds[] = {2,   3,     134, 135,   49,    50,    47,    48,  31,    32,    98,    99,   11,
                    139, 4,     14,  15,    86,    16,    17,    71,  72,    73,    88,    74,   75,
                    41,  30,    42,  87,    43,    44,    76,    77,  78,    89,    79,    80,   6,
                    21,  10001, 18,  116,   19,    117,   140,   141, 142,   143,   55,    56,   5,
                    84,  22,    85,  10000, 10003, 10007, 10008, 65,  10002, 10004, 10005, 10006};

std::string nameOf(int typeId)
{
    auto fx = std::make_unique<CompoundModule>(kCompoundTypeId, "Probe", kRate, nullptr);
    auto m = DspModuleFactory::instance().create(fx.get(), typeId, kRate);
    const std::string display = DspModuleFactory::instance().displayName(typeId);
    // A type id the factory cannot create is named "?" rather than dereferencing null.
    std::string cls = m ? typeid(*m).name() : "?";
    // Itanium names: a length then the name ("6Volume").
    size_t i = 0;
    // Skipping the leading digits turns "6Volume" into "Volume": i stops at 1, so the name becomes
    // "id/Volume (display name)".
    while (i < cls.size() && std::isdigit(static_cast<unsigned char>(cls[i])))
        ++i;
    return std::to_string(typeId) + "/" + cls.substr(i) + " (" + display + ")";
}

} // namespace

int main(int argc, char** argv)
{
    registerBasicModules();
    for (int id : kIds)
        benchmark::RegisterBenchmark(nameOf(id).c_str(), moduleBlock, id);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
