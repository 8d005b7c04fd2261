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
// Damaged and hostile Ogg Vorbis files of 1, 2, 4, 8 and 16 MB (as many as
// --most_mb allows) load beside a plain chained Ogg file of the same size
// (BM_LoadOggFile/kind:0): a stray first page (a copy of a page of the link
// given the first-page flag and a serial number of its own) followed by
// the letter "O" (kind 1) or by noise (kind 2); first pages marked last of
// as many streams, then a stream cut short and 70 pages of one more (kind
// 3); first pages of as many streams inside a link (kind 4); and inside a
// link, by turns, the first page of another stream and a page of the link,
// so that each stream is set aside (kind 5). Each reports its time per MB
// of file ("s_per_MB"), which should not grow with the size, and the most
// memory the load held ("peak_MiB"), which should stay within a few MiB of
// the sound it made ("sound_MiB"), whatever the file holds.
//
//   build/bench/audio/sound_file_bench [--minutes=6] [--most_mb=16] [benchmark options]
//
// The files (6 minutes by default, as long as --minutes says) are written
// once to a temporary folder and removed at the end; the Ogg files are
// encoded (libvorbisenc) and pieced together as the run starts.
#include "audio/SoundFileReader.h"
#include "services/Messages.h"
#include "tests/support/PeakMemory.h"

#include <benchmark/benchmark.h>
#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{

double gMinutes = 6.0;
int gMostMB = 16;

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

    // Ogg files: defined with the Ogg benchmarks.
    const std::string& ogg(int kind, int mb);

  private:
    std::filesystem::path mRoot;
    std::map<int, std::string> mFiles;
    std::map<std::pair<int, int>, std::string> mOggFiles;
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

// ---------------------------------------------------------------------------
// Damaged and hostile Ogg Vorbis files.

// A page of an Ogg stream, its checksum made good.
std::string oggPage(long serial, bool first, bool last, uint32_t sequence, int64_t granule,
                    const std::string& body = {})
{
    std::string page = "OggS";
    page += char(0);
    page += char((first ? 0x02 : 0) | (last ? 0x04 : 0));
    for (int i = 0; i < 8; ++i)
        page += char(uint64_t(granule) >> (8 * i));
    putLe(page, uint32_t(serial), 4);
    putLe(page, sequence, 4);
    putLe(page, 0, 4);
    std::string lacing(body.size() / 255, char(255));
    lacing += char(body.size() % 255);
    page += char(lacing.size());
    page += lacing;
    const size_t header = page.size();
    page += body;
    ogg_page og{reinterpret_cast<unsigned char*>(page.data()), long(header),
                reinterpret_cast<unsigned char*>(page.data()) + header, long(body.size())};
    ogg_page_checksum_set(&og);
    return page;
}

// A page given another serial number and first-page flag, checksum made good.
std::string restamped(std::string page, long serial, bool first)
{
    for (int i = 0; i < 4; ++i)
        page[size_t(14 + i)] = char(uint32_t(serial) >> (8 * i));
    page[5] = char(first ? page[5] | 0x02 : page[5] & ~0x02);
    const size_t header = 27 + size_t(uint8_t(page[26]));
    for (size_t i = 22; i < 26; ++i)
        page[i] = 0;
    ogg_page og{reinterpret_cast<unsigned char*>(page.data()), long(header),
                reinterpret_cast<unsigned char*>(page.data()) + header, long(page.size() - header)};
    ogg_page_checksum_set(&og);
    return page;
}

// Ten seconds of stereo at 44.1 kHz encoded at quality q (-0.1 .. 1), as
// its pages: tones, with noise when asked (which takes many more bytes).
std::vector<std::string> encodeTenSeconds(float q, bool noise, long serial)
{
    std::vector<std::string> pages;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 2, 44100, q) != 0)
        return pages;
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, int(serial));
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page og;
    const auto keep = [&]
    {
        pages.emplace_back(reinterpret_cast<char*>(og.header), size_t(og.header_len)),
            pages.back().append(reinterpret_cast<char*>(og.body), size_t(og.body_len));
    };
    while (ogg_stream_flush(&os, &og) != 0)
        keep();
    std::minstd_rand random{uint32_t(serial)};
    constexpr int kFrames = 441000;
    for (int at = 0; at <= kFrames; at += 4096)
    {
        const int n = std::min(4096, kFrames - at);
        if (n > 0)
        {
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (int k = 0; k < n; ++k)
            {
                const double t = double(at + k) / 44100.0;
                const double hiss = noise ? (double(random()) / double(random.max()) - 0.5) * 0.6 : 0.0;
                buffer[0][k] = float(0.3 * std::sin(2 * M_PI * 440.0 * t) + hiss);
                buffer[1][k] = float(0.3 * std::sin(2 * M_PI * 660.0 * t) - hiss);
            }
        }
        vorbis_analysis_wrote(&vd, n);
        while (vorbis_analysis_blockout(&vd, &vb) == 1)
        {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet))
            {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &og) != 0)
                    keep();
            }
        }
    }
    while (ogg_stream_flush(&os, &og) != 0)
        keep();
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return pages;
}

enum OggKind
{
    kPlain,        // a chained file of ten-second links of tones and noise
    kStrayLetters, // a stray first page in a link, then the letter "O"
    kStrayNoise,   // a stray first page in a link, then noise
    kLastPages,    // first pages marked last, a stream cut short, 70 pages of one more
    kFirstPages,   // first pages of as many streams inside a link
    kSetAside,     // by turns a first page of another stream and a page of the link
    kOggKinds
};

const char* const kOggKindNames[kOggKinds] = {"plain",
                                              "stray page, letters",
                                              "stray page, noise",
                                              "first pages marked last",
                                              "first pages in a link",
                                              "streams set aside"};

// An Ogg file of the kind, about `mb` megabytes.
std::string writeOgg(const std::filesystem::path& folder, OggKind kind, int mb)
{
    static const std::vector<std::string> tone = encodeTenSeconds(0.4f, false, 7);
    static const std::vector<std::string> noisy = encodeTenSeconds(1.0f, true, 8);
    const size_t bytes = size_t(mb) * 1000000;
    std::string file;
    const auto add = [&](const std::vector<std::string>& pages, size_t from, size_t to)
    {
        for (size_t i = from; i < std::min(to, pages.size()); ++i)
            file += pages[i];
    };
    long serial = 100000;
    switch (kind)
    {
    case kPlain:
        // Its last link cut short where the next page would pass the size.
        for (bool full = false; !full;)
        {
            ++serial;
            for (const std::string& page : noisy)
            {
                full = file.size() + page.size() > bytes;
                if (full)
                    break;
                file += restamped(page, serial, (uint8_t(page[5]) & 0x02) != 0);
            }
        }
        break;
    case kStrayLetters:
    case kStrayNoise:
    {
        add(tone, 0, 5);
        file += restamped(tone[5], 999, true);
        std::minstd_rand random{78};
        const size_t junk = bytes - std::min(bytes, file.size() + 50000);
        for (size_t i = 0; i < junk; ++i)
            file += kind == kStrayLetters ? 'O' : char(random());
        add(tone, 5, tone.size());
        break;
    }
    case kLastPages:
    {
        std::string after;
        for (size_t i = 0; i + 1 < tone.size(); ++i)
            after += tone[i];
        for (size_t i = 0; i < std::min<size_t>(70, noisy.size()); ++i)
            after += noisy[i];
        while (file.size() + after.size() < bytes)
            file += oggPage(++serial, true, true, 0, 0);
        file += after;
        break;
    }
    case kFirstPages:
        add(tone, 0, 5);
        while (file.size() + 20000 < bytes)
            file += oggPage(++serial, true, false, 0, 0);
        add(tone, 5, tone.size());
        break;
    case kSetAside:
    {
        add(tone, 0, 5);
        uint32_t sequence = 5;
        while (file.size() + 20000 < bytes)
        {
            file += oggPage(++serial, true, false, 0, 0);
            file += oggPage(7, false, false, sequence++, -1);
        }
        add(tone, 5, tone.size());
        break;
    }
    case kOggKinds:
        break;
    }
    const std::string path =
        (folder / ("kind" + std::to_string(int(kind)) + "-" + std::to_string(mb) + ".ogg")).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
    return path;
}

const std::string& SoundFolder::ogg(int kind, int mb)
{
    auto it = mOggFiles.find({kind, mb});
    if (it == mOggFiles.end())
        it = mOggFiles.emplace(std::make_pair(kind, mb), writeOgg(mRoot, OggKind(kind), mb)).first;
    return it->second;
}

// range(0): the kind; range(1): megabytes.
void BM_LoadOggFile(benchmark::State& state)
{
    SilentMessages silent;
    setMessageService(&silent);
    const OggKind kind = OggKind(state.range(0));
    const int mb = int(state.range(1));
    const std::string path = folder().ogg(kind, mb);
    const double fileMB = double(std::filesystem::file_size(path)) / 1e6;
    double peakMiB = 0.0;
    double soundMiB = 0.0;
    double seconds = 0.0;
    bool loaded = false;
    for (auto _ : state)
    {
        state.PauseTiming();
        const sdxtest::PeakMemory held;
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        SoundFileReader reader;
        loaded = reader.open(path, 44100) && reader.validate();
        state.PauseTiming();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A hostile file may be refused: its time and memory count all the same.
        if (!loaded && kind == kPlain)
        {
            state.SkipWithError(("not loaded: " + reader.getOpenFailure() + reader.getErrorText()).c_str());
            break;
        }
        if (const long above = held.aboveBefore(); above >= 0)
            peakMiB = std::max(peakMiB, double(above) / 1024.0);
        soundMiB = double(reader.frameCount()) * 2 * sizeof(float) / (1024.0 * 1024.0);
        state.ResumeTiming();
    }
    setMessageService(nullptr);
    state.SetLabel(kOggKindNames[kind]);
    state.counters["file_MB"] = fileMB;
    state.counters["s_per_MB"] = seconds / fileMB;
    state.counters["peak_MiB"] = peakMiB;
    state.counters["sound_MiB"] = soundMiB;
    state.counters["loaded"] = loaded ? 1 : 0;
}

void registerOggFiles()
{
    auto* b = benchmark::RegisterBenchmark("BM_LoadOggFile", BM_LoadOggFile);
    for (int kind = 0; kind < kOggKinds; ++kind)
        for (int mb = 1; mb <= gMostMB; mb *= 2)
            b->Args({kind, mb});
    b->ArgNames({"kind", "MB"})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

int main(int argc, char** argv)
{
    // Our own option first: how long the files are.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--minutes=", 10) == 0)
            gMinutes = std::max(0.001, std::atof(argv[i] + 10));
        else if (std::strncmp(argv[i], "--most_mb=", 10) == 0)
            gMostMB = std::max(1, std::atoi(argv[i] + 10));
        else
            rest.push_back(argv[i]);
    }
    registerOggFiles();
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    if (benchmark::ReportUnrecognizedArguments(n, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
