// Loading a long sound file for playback: a stereo 16-bit WAV recorded at
// 96 kHz and one at 44.1 kHz, each loaded at another running rate (the
// conversion) and the 44.1 kHz one also at its own rate (decoding alone).
// The same files are loaded from a named pipe too, as a program writing
// into one hands them over: a sound that grows as it comes, loaded in a
// heap as a workbench that has run a while leaves it (blocks up to 30 MiB
// taken from the heap, where growing one copies it).
// Besides the time, each run reports the most memory the load held at once
// above what the process held before ("peak_MiB", from the kernel's
// high-water mark of resident memory, reset before each load), the size of
// the sound it made ("sound_MiB") and their ratio ("peak_per_sound"): the
// load should hold little more than the sound it makes, whatever the file's
// rate and wherever it comes from.
//
//   build/bench/audio/sound_file_bench [--minutes=6] [benchmark options]
//
// The files (6 minutes by default, as long as --minutes says) are written
// once to a temporary folder and removed at the end.
#include "audio/SoundFileReader.h"
#include "services/Messages.h"
#include "tests/support/PeakMemory.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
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

// Hands a file's bytes to whoever reads the named pipe, from a thread of
// its own, as a program writing into one does; gives up when no reader
// opens the pipe within a few seconds.
class PipeWriter
{
  public:
    PipeWriter(std::string fifo, std::string file)
        : mFifo(std::move(fifo)), mFile(std::move(file)), mThread([this] { run(); })
    {
    }
    ~PipeWriter() { mThread.join(); }
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

  private:
    void run()
    {
        int out = -1;
        // A writer opens without waiting only once a reader has the pipe open.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((out = ::open(mFifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
               std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int in = ::open(mFile.c_str(), O_RDONLY);
        if (out >= 0 && in >= 0)
        {
            ::fcntl(out, F_SETFL, 0);
            std::vector<char> block(1 << 16);
            ssize_t got = 0;
            while ((got = ::read(in, block.data(), block.size())) > 0)
                for (ssize_t at = 0; at < got;)
                {
                    const ssize_t n = ::write(out, block.data() + at, size_t(got - at));
                    if (n <= 0)
                    {
                        close(in, out); // the reader has gone
                        return;
                    }
                    at += n;
                }
        }
        close(in, out);
    }
    static void close(int in, int out)
    {
        if (in >= 0)
            ::close(in);
        if (out >= 0)
            ::close(out);
    }

    std::string mFifo;
    std::string mFile;
    std::thread mThread; // last: it starts once the rest is made
};

// Blocks up to 30 MiB come from the heap from here on, as in a process
// that has freed a block that large.
void leaveTheHeapAsALongRunWould()
{
    void* volatile large = std::malloc(30u << 20);
    if (large)
        static_cast<char*>(large)[0] = 1;
    std::free(large);
    malloc_trim(0);
}

// range(0): the file's rate; range(1): the running rate.
void loadLongFile(benchmark::State& state, bool fromPipe)
{
    SilentMessages silent;
    setMessageService(&silent);
    const int fileRate = int(state.range(0));
    const int playRate = int(state.range(1));
    const std::string& path = folder().file(fileRate);
    const std::string fifo = path + ".pipe.wav";
    if (fromPipe)
    {
        std::signal(SIGPIPE, SIG_IGN);
        if (mkfifo(fifo.c_str(), 0600) != 0)
        {
            state.SkipWithError("the named pipe could not be made");
            return;
        }
        leaveTheHeapAsALongRunWould();
    }
    double peakMiB = 0.0;
    double soundMiB = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<PipeWriter> writer = fromPipe ? std::make_unique<PipeWriter>(fifo, path) : nullptr;
        const sdxtest::PeakMemory held;
        state.ResumeTiming();
        SoundFileReader reader;
        const bool loaded = reader.open(fromPipe ? fifo : path, playRate) && reader.validate();
        state.PauseTiming();
        writer.reset();
        if (!loaded)
        {
            state.SkipWithError(("not loaded: " + reader.getOpenFailure() + reader.getErrorText()).c_str());
            break;
        }
        if (const long above = held.aboveBefore(); above >= 0)
            peakMiB = std::max(peakMiB, double(above) / 1024.0);
        soundMiB = double(reader.frameCount()) * 2 * sizeof(float) / (1024.0 * 1024.0);
        state.ResumeTiming();
    }
    if (fromPipe)
        ::unlink(fifo.c_str());
    setMessageService(nullptr);
    state.counters["peak_MiB"] = peakMiB;
    state.counters["sound_MiB"] = soundMiB;
    state.counters["peak_per_sound"] = soundMiB > 0 ? peakMiB / soundMiB : 0.0;
    state.counters["minutes"] = gMinutes;
}

void BM_LoadLongFile(benchmark::State& state)
{
    loadLongFile(state, false);
}
BENCHMARK(BM_LoadLongFile)
    ->Args({96000, 44100})
    ->Args({44100, 48000})
    ->Args({44100, 44100})
    ->ArgNames({"file", "play"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LoadLongFileFromPipe(benchmark::State& state)
{
    loadLongFile(state, true);
}
BENCHMARK(BM_LoadLongFileFromPipe)
    ->Args({96000, 44100})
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
