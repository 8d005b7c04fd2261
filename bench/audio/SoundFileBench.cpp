// Loading a long sound file for playback: a stereo 16-bit WAV recorded at
// 96 kHz and one at 44.1 kHz, each loaded at another running rate (the
// conversion) and the 44.1 kHz one also at its own rate (decoding alone).
// Besides the time, each run reports the most memory the load held at once
// above what the process held before ("peak_MiB", from the kernel's
// high-water mark of resident memory, reset before each load), the size of
// the sound it made ("sound_MiB") and their ratio ("peak_per_sound"): the
// load should hold little more than the sound it makes, whatever the file's
// rate.
//
//   build/bench/audio/sound_file_bench [--minutes=6] [benchmark options]
//
// The files (6 minutes by default, as long as --minutes says) are written
// once to a temporary folder and removed at the end.
#include "audio/SoundFileReader.h"
#include "services/Messages.h"
#include "tests/support/PeakMemory.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{

double gMinutes = 6.0;

void putLe(std::string& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

// A stereo 16-bit WAV of a few tones and some noise, written in blocks.
std::string writeWav(const std::filesystem::path& folder, int rate, double minutes)
{
    const std::string path = (folder / ("take-" + std::to_string(rate) + ".wav")).string();
    const uint64_t frames = uint64_t(minutes * 60.0 * rate);
    const uint32_t dataBytes = uint32_t(frames * 4);
    std::string head = "RIFF";
    putLe(head, 36 + dataBytes, 4);
    head += "WAVEfmt ";
    putLe(head, 16, 4);
    putLe(head, 1, 2);
    putLe(head, 2, 2);
    putLe(head, uint32_t(rate), 4);
    putLe(head, uint32_t(rate) * 4, 4);
    putLe(head, 4, 2);
    putLe(head, 16, 2);
    head += "data";
    putLe(head, dataBytes, 4);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << head;
    std::string block;
    uint32_t noise = 1;
    for (uint64_t k = 0; k < frames; ++k)
    {
        const double t = double(k) / rate;
        noise = noise * 1664525u + 1013904223u;
        const double n = (double(noise >> 16) / 65536.0 - 0.5) * 0.05;
        const double l = 0.4 * std::sin(2 * M_PI * 440.0 * t) + 0.2 * std::sin(2 * M_PI * 5000.0 * t) + n;
        const double r = 0.4 * std::sin(2 * M_PI * 660.0 * t) + 0.2 * std::sin(2 * M_PI * 15000.0 * t) - n;
        putLe(block, uint32_t(int16_t(std::lround(l * 32767.0))), 2);
        putLe(block, uint32_t(int16_t(std::lround(r * 32767.0))), 2);
        if (block.size() >= (1u << 20))
        {
            out << block;
            block.clear();
        }
    }
    out << block;
    return path;
}

class SoundFolder
{
  public:
    SoundFolder()
    {
        char pattern[] = "/tmp/sdx-sound-bench-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        mRoot = pattern;
    }
    ~SoundFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(mRoot, ec);
    }
    SoundFolder(const SoundFolder&) = delete;
    SoundFolder& operator=(const SoundFolder&) = delete;

    const std::string& file(int rate)
    {
        auto it = mFiles.find(rate);
        if (it == mFiles.end())
            it = mFiles.emplace(rate, writeWav(mRoot, rate, gMinutes)).first;
        return it->second;
    }

  private:
    std::filesystem::path mRoot;
    std::map<int, std::string> mFiles;
};

SoundFolder& folder()
{
    static SoundFolder f;
    return f;
}

// Messages would open boxes: none is expected, any is answered at once.
class SilentMessages final : public MessageService
{
  public:
    bool show(const MessageRequest&) override { return true; }
};

// range(0): the file's rate; range(1): the running rate.
void BM_LoadLongFile(benchmark::State& state)
{
    SilentMessages silent;
    setMessageService(&silent);
    const int fileRate = int(state.range(0));
    const int playRate = int(state.range(1));
    const std::string& path = folder().file(fileRate);
    double peakMiB = 0.0;
    double soundMiB = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const sdxtest::PeakMemory held;
        state.ResumeTiming();
        SoundFileReader reader;
        const bool loaded = reader.open(path, playRate) && reader.validate();
        state.PauseTiming();
        if (!loaded)
        {
            state.SkipWithError(("not loaded: " + reader.getErrorText()).c_str());
            break;
        }
        if (const long above = held.aboveBefore(); above >= 0)
            peakMiB = std::max(peakMiB, double(above) / 1024.0);
        soundMiB = double(reader.frameCount()) * 2 * sizeof(float) / (1024.0 * 1024.0);
        state.ResumeTiming();
    }
    setMessageService(nullptr);
    state.counters["peak_MiB"] = peakMiB;
    state.counters["sound_MiB"] = soundMiB;
    state.counters["peak_per_sound"] = soundMiB > 0 ? peakMiB / soundMiB : 0.0;
    state.counters["minutes"] = gMinutes;
}
BENCHMARK(BM_LoadLongFile)
    ->Args({96000, 44100})
    ->Args({44100, 48000})
    ->Args({44100, 44100})
    ->ArgNames({"file", "play"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Our own option first: how long the files are.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--minutes=", 10) == 0)
            gMinutes = std::max(0.001, std::atof(argv[i] + 10));
        else
            rest.push_back(argv[i]);
    }
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    if (benchmark::ReportUnrecognizedArguments(n, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
