// Opening the machine settings file: the plug-in does it at every instance
// and the workbench at every value it stores. A file of distinct values from
// 16 KiB up to the 1 MiB size cap; the time per byte should stay flat
// (linear reading), reported as bytes per second.
#include "services/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

// A private settings folder with a file of about `bytes` bytes of distinct values.
class SettingsFolder
{
  public:
    explicit SettingsFolder(std::size_t bytes)
    {
        char pattern[] = "/tmp/sdx-settings-bench-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        mRoot = pattern;
        setenv("XDG_CONFIG_HOME", mRoot.c_str(), 1);
        std::filesystem::create_directories(SettingsKey::folderPath());
        std::string text;
        for (int i = 0; text.size() < bytes; ++i)
            text += "number Value" + std::to_string(i) + "=" + std::to_string(i) + "\n";
        std::ofstream(SettingsKey::filePath(), std::ios::binary) << text;
        mBytes = int(text.size());
    }
    ~SettingsFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(mRoot, ec);
    }
    SettingsFolder(const SettingsFolder&) = delete;
    SettingsFolder& operator=(const SettingsFolder&) = delete;

    int bytes() const { return mBytes; }

  private:
    std::string mRoot;
    int mBytes = 0;
};

void BM_OpenSettings(benchmark::State& state)
{
    SettingsFolder folder(std::size_t(state.range(0)));
    for (auto _ : state)
    {
        SettingsKey key = SettingsKey::open();
        benchmark::DoNotOptimize(key.has("SampleRate"));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * folder.bytes());
}
BENCHMARK(BM_OpenSettings)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
