// Opening an effect file: a chain of n volume modules between the mono
// terminals, read from a file as the audio host and the plug-in read one.
// Loading must grow in step with the modules and connections: 4,000
// modules well under 0.2 s, ten times as many no more than about ten times
// as long. Beyond the reader's module budget (5,000 per read) a file is
// refused, and that refusal must come as quickly.
#include "bench/ReporterMain.h"
#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "modules/ModuleLibraries.h"
#include "services/Messages.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{

constexpr int kRate = 44100;

// One module block of the effect file: a mono volume at 0 dB.
void appendVolume(std::string& text, int index)
{
    text += "2|" + std::to_string(20 + 10 * (index % 100)) + "|" + std::to_string(20 * (index / 100)) +
            "|Vol Mono\n1\n0.000000|-30.000000|30.000000|0|0|Vol|0|1.000000|0|1|-1\n"
            "IM|1\n0|In\nIS|0\nOM|1\n0|Out\nOS|0\n";
}

void appendTerminal(std::string& text, int typeId, const char* name)
{
    text += std::to_string(typeId) + "|0|0|" + name +
            "\n1\n0.000000|0.000000|1.000000|0|0|IsInput|0|1.000000|0|1|-1\n"
            "IM|1\n0|Mono In\nIS|0\nOM|1\n0|Mono Out\nOS|0\n";
}

// In -> n volumes -> Out, wired one after another; the section is named
// after the file, as the reader looks for it.
std::string chainFile(const std::string& name, int modules)
{
    std::string text = "V|8\nN|" + name + "\n" + std::to_string(modules + 2) + "\n";
    appendTerminal(text, 25, "Audio In");
    for (int i = 0; i < modules; ++i)
        appendVolume(text, i);
    appendTerminal(text, 26, "Audio Out");
    text += std::to_string(modules + 1) + "\n0|Mono Out|1|In\n";
    for (int i = 1; i < modules; ++i)
        text += std::to_string(i) + "|Out|" + std::to_string(i + 1) + "|In\n";
    text += std::to_string(modules) + "|Out|" + std::to_string(modules + 1) + "|Mono In\n";
    text += "0\n0\nFP|0\n500|200|bg-standard-v2.bmp\n[D]\n\n[EOD]\n";
    return text;
}

// The refusal of an over-large file opens a message box: answered at once.
class SilentMessages final : public MessageService
{
  public:
    bool show(const MessageRequest&) override { return true; }
};

void BM_OpenChain(benchmark::State& state)
{
    registerAllModules();
    SilentMessages silent;
    setMessageService(&silent);
    const int modules = static_cast<int>(state.range(0));
    const std::string name = "sdx loading bench " + std::to_string(modules);
    const std::filesystem::path path = std::filesystem::temp_directory_path() / (name + ".pub");
    std::ofstream(path, std::ios::binary) << chainFile(name, modules);
    size_t loaded = 0;
    for (auto _ : state)
    {
        auto fx = std::make_unique<CompoundModule>(kCompoundTypeId, "Chain", kRate, nullptr);
        fx->loadFromFile(path.string());
        loaded = fx->getChildren().size();
        benchmark::DoNotOptimize(loaded);
        // Closing the effect is not opening it: timed apart (BM_CloseChain).
        state.PauseTiming();
        fx.reset();
        state.ResumeTiming();
    }
    std::filesystem::remove(path);
    setMessageService(nullptr);
    state.counters["modules_loaded"] = static_cast<double>(loaded);
    state.counters["us_per_module"] =
        benchmark::Counter(static_cast<double>(modules + 2) * 1e-6,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// 400 and 4,000 modules (the growth), and 40,000, which the reader refuses.
BENCHMARK(BM_OpenChain)->Arg(400)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Closing what was opened: every module taken out of the effect and freed.
void BM_CloseChain(benchmark::State& state)
{
    registerAllModules();
    const int modules = static_cast<int>(state.range(0));
    const std::string name = "sdx closing bench " + std::to_string(modules);
    const std::filesystem::path path = std::filesystem::temp_directory_path() / (name + ".pub");
    std::ofstream(path, std::ios::binary) << chainFile(name, modules);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto fx = std::make_unique<CompoundModule>(kCompoundTypeId, "Chain", kRate, nullptr);
        fx->loadFromFile(path.string());
        state.ResumeTiming();
        fx.reset();
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_CloseChain)->Arg(400)->Arg(4000)->Unit(benchmark::kMillisecond);

// The console report, then how the time grows from 400 to 4,000 modules
// (the fastest repetition of each).
class GrowthReporter : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        keepFastest(runs, mTimes);
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto small = mTimes.find("BM_OpenChain/400");
        auto large = mTimes.find("BM_OpenChain/4000");
        if (small != mTimes.end() && large != mTimes.end() && small->second > 0.0)
            std::printf("4000 modules %.1f ms, 400 modules %.2f ms: %.1f times as long\n", large->second,
                        small->second, large->second / small->second);
    }

  private:
    std::map<std::string, double> mTimes;
};

} // namespace

int main(int argc, char** argv)
{
    GrowthReporter reporter;
    return runWithReporter(argc, argv, reporter);
}
