// The sample player's WAV reader: RIFF parsing, bounds on every size, the
// player's load, and a seeded mutation run over damaged files.
#include "modules/dsp/WaveFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Appends the low 16 bits of v low byte first, which is the little-endian order RIFF uses; higher
// bits are dropped.
void put16(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// Low half first, so 44100 (0xAC44) becomes the bytes 44 AC 00 00.
void put32(Bytes& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Copies exactly four characters and no terminator, so every id passed must have at least four.
void putId(Bytes& b, const char* id)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(id[i]));
}

// The declared size is written as given and may differ from the body, which lets tests lie about
// sizes. An odd body gets a pad byte that the declared size does not count: "LIST" with "abc"
// takes 8 + 3 + 1 = 12 bytes.
void chunk(Bytes& b, const char* id, const Bytes& body, std::uint32_t declared)
{
    putId(b, id);
    put32(b, declared);
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() % 2 == 1)
        b.push_back(0); // pad byte
}

// The honest form, where the header states the body's real length.
void chunk(Bytes& b, const char* id, const Bytes& body)
{
    chunk(b, id, body, static_cast<std::uint32_t>(body.size()));
}

// What goes into a test file.
struct WavSpec
{
    // The defaults give mono 16-bit PCM at 44100 Hz, the file the plain tests expect.
    std::uint16_t tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 44100;
    std::uint16_t bits = 16;
    int blockAlign = -1;    // -1: channels * bits / 8
    Bytes fmtExtra;         // appended after the 16 PCM bytes (a non-PCM count and its bytes)
    std::size_t fmtCut = 0; // when not 0: the "fmt " chunk keeps only this many bytes
    std::vector<std::int16_t> samples;
    Bytes rawData;                  // used instead of samples when not empty
    bool dataFirst = false;         // "data" before "fmt "
    bool junkBefore = false;        // an odd-sized chunk before "fmt " (pad byte)
    std::int64_t dataDeclared = -1; // -1: the real size
    std::int64_t riffDeclared = -1; // -1: the real size
    const char* form = "WAVE";
};

Bytes makeWav(const WavSpec& s)
{
    Bytes fmt;
    put16(fmt, s.tag);
    put16(fmt, s.channels);
    put32(fmt, s.rate);
    // Unless forced, the alignment is derived: 2 channels of 16 bits give 2 * 16 / 8 = 4 bytes per
    // frame. Forcing 0 or 3 builds files whose alignment disagrees with the format.
    const int align = s.blockAlign >= 0 ? s.blockAlign : s.channels * s.bits / 8;
    // Bytes per second follow from rate and alignment: 44100 * 2 = 88200 for the defaults.
    put32(fmt, s.rate * static_cast<std::uint32_t>(align));
    put16(fmt, static_cast<std::uint32_t>(align));
    put16(fmt, s.bits);
    fmt.insert(fmt.end(), s.fmtExtra.begin(), s.fmtExtra.end());
    // With 14, the 16-bit bits-per-sample field falls off the end of the chunk.
    if (s.fmtCut != 0)
        fmt.resize(s.fmtCut);

    // Raw bytes win over samples, so odd lengths and partial frames can be built.
    Bytes data = s.rawData;
    if (data.empty())
        for (std::int16_t v : s.samples)
            put16(data, static_cast<std::uint16_t>(v));

    Bytes body;
    // The form type comes first because the RIFF size counts from here, not from the 8-byte RIFF
    // header.
    putId(body, s.form);
    if (s.junkBefore)
        chunk(body, "LIST", Bytes{'a', 'b', 'c'});
    // Only the header claim changes; the bytes written are always the real data.
    const auto dataDeclared = s.dataDeclared >= 0 ? static_cast<std::uint32_t>(s.dataDeclared)
                                                  : static_cast<std::uint32_t>(data.size());
    if (s.dataFirst)
    {
        chunk(body, "data", data, dataDeclared);
        chunk(body, "fmt ", fmt);
    }
    else
    {
        chunk(body, "fmt ", fmt);
        chunk(body, "data", data, dataDeclared);
    }
    Bytes file;
    putId(file, "RIFF");
    // Without an override, the RIFF size is the body length: form type, chunk headers, bodies and
    // pad bytes.
    put32(file, s.riffDeclared >= 0 ? static_cast<std::uint32_t>(s.riffDeclared)
                                    : static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Spreads values over the whole 16-bit range: i = 0 gives -32768 and i = 1 gives 997 - 32768 =
// -31771.
std::vector<std::int16_t> ramp(std::size_t n)
{
    std::vector<std::int16_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::int16_t>(static_cast<int>(i * 997 % 65536) - 32768);
    return v;
}

// A private folder for the test's files, removed afterwards.
class WaveFileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, which needs the string's writable buffer.
        std::string tmpl = (fs::temp_directory_path() / "sdx-wavefile-XXXXXX").string();
        // An ASSERT in SetUp stops the test before any file is written to a folder that does not
        // exist.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        mDir = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload keeps TearDown from throwing if removal fails.
        fs::remove_all(mDir, ec);
    }
    // Truncates, so a repeated name replaces the earlier file. The stream is closed when it goes
    // out of scope, before the caller opens the path.
    std::string write(const Bytes& b, const std::string& name = "test.wav")
    {
        const std::string path = (mDir / name).string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        return path;
    }
    fs::path mDir;
};

// Reads through until the first zero-byte read, checking each call's status. The 333-byte buffer
// divides none of the tested sizes, so the last read is a partial one.
Bytes readAll(WaveFile& f)
{
    Bytes all;
    std::uint8_t buf[333];
    for (;;)
    {
        std::uint32_t got = 0;
        EXPECT_EQ(f.read(buf, sizeof buf, &got), kWaveOk);
        if (got == 0)
            break;
        all.insert(all.end(), buf, buf + got);
    }
    return all;
}
} // namespace

// 1000 samples of 2 bytes give 2000 data bytes. Since extraSize is 0 here, the format block size
// equals kWaveFormatBlockSize.
TEST_F(WaveFileTest, ReadsAPlainFile)
{
    WavSpec s;
    s.samples = ramp(1000);
    const Bytes file = makeWav(s);
    WaveFile f;
    ASSERT_EQ(f.open(write(file)), kWaveOk);
    EXPECT_EQ(f.getSize(), 2000u);
    ASSERT_EQ(f.formatBlock().size(), kWaveFormatBlockSize);
    EXPECT_EQ(f.formatTag(), 1);
    EXPECT_EQ(f.channels(), 1);
    EXPECT_EQ(f.samplesPerSec(), 44100u);
    EXPECT_EQ(f.avgBytesPerSec(), 88200u);
    EXPECT_EQ(f.blockAlign(), 2);
    EXPECT_EQ(f.bitsPerSample(), 16);
    EXPECT_EQ(f.extraSize(), 0);

    // More than is left gives what is left; then 0 bytes and success.
    Bytes buf(5000, 0xEE);
    // Starts as 1 so that a read which failed to store its count would be noticed.
    std::uint32_t got = 1;
    EXPECT_EQ(f.read(buf.data(), 1500, &got), kWaveOk);
    EXPECT_EQ(got, 1500u);
    // Asks for 3000 bytes when only 500 remain.
    EXPECT_EQ(f.read(buf.data() + 1500, 3000, &got), kWaveOk);
    EXPECT_EQ(got, 500u);
    EXPECT_EQ(f.read(buf.data(), 100, &got), kWaveOk);
    EXPECT_EQ(got, 0u);
    // The data chunk is last and even-sized, so no pad follows it and its bytes are the file's
    // final 2000.
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 2000, file.end() - 2000));
    // The byte after the data is untouched, so no read wrote past what it reported.
    EXPECT_EQ(buf[2000], 0xEE);

    // resetFile starts the data again.
    EXPECT_EQ(f.resetFile(), kWaveOk);
    EXPECT_EQ(readAll(f).size(), 2000u);
    EXPECT_EQ(f.close(), kWaveOk);
}

TEST_F(WaveFileTest, HeaderCases)
{
    struct Case
    {
        const char* name;
        WavSpec spec;
        WaveStatus status;
        std::size_t formatSize; // when it opens
        std::uint32_t dataSize;
    };
    std::vector<Case> cases;
    // Each case starts from 100 samples, 200 data bytes, and applies its own edit.
    auto add = [&](const char* name, auto edit, WaveStatus st, std::size_t fmtSize, std::uint32_t size)
    {
        WavSpec s;
        s.samples = ramp(100);
        edit(s);
        cases.push_back({name, s, st, fmtSize, size});
    };
    add(
        "plain", [](WavSpec&) {}, kWaveOk, 18, 200);
    add(
        "form type other than WAVE", [](WavSpec& s) { s.form = "AVI "; }, kWaveFail, 0, 0);
    add(
        "fmt chunk of 14 bytes", [](WavSpec& s) { s.fmtCut = 14; }, kWaveFail, 0, 0);
    add(
        "non-PCM with 2 extra bytes",
        [](WavSpec& s)
        {
            // The extra part is a count of 2 (little-endian 2, 0) and two bytes, so the block is
            // 16 + 2 + 2 = 20 bytes.
            s.tag = 2;
            s.fmtExtra = {2, 0, 0xAB, 0xCD};
        },
        kWaveOk, 20, 200);
    add(
        "extensible 16-bit",
        [](WavSpec& s)
        {
            // A count of 22 followed by 22 bytes gives a block of 16 + 2 + 22 = 40 bytes.
            s.tag = 0xFFFE;
            s.fmtExtra.assign(24, 0);
            s.fmtExtra[0] = 22;
        },
        kWaveOk, 40, 200);
    add(
        "non-PCM whose extra count runs past its chunk",
        [](WavSpec& s)
        {
            // The count claims 50 bytes while only 2 follow inside the chunk.
            s.tag = 3;
            s.fmtExtra = {50, 0, 1, 2};
        },
        kWaveFail, 0, 0);
    add(
        "non-PCM without an extra count", [](WavSpec& s) { s.tag = 3; }, kWaveFail, 0, 0);
    add(
        "data before fmt", [](WavSpec& s) { s.dataFirst = true; }, kWaveOk, 18, 200);
    add(
        "odd-sized chunk before fmt", [](WavSpec& s) { s.junkBefore = true; }, kWaveOk, 18, 200);
    add(
        "data claims more than the file holds", [](WavSpec& s) { s.dataDeclared = 1000; }, kWaveOk, 18, 200);
    add(
        "data claims 4 GiB", [](WavSpec& s) { s.dataDeclared = 0xFFFFFFFF; }, kWaveOk, 18, 200);
    add(
        "RIFF claims 4 GiB", [](WavSpec& s) { s.riffDeclared = 0xFFFFFFFF; }, kWaveOk, 18, 200);
    add(
        "RIFF ends before the data chunk", [](WavSpec& s) { s.riffDeclared = 30; }, kWaveFail, 0, 0);
    add(
        "RIFF size below its form type", [](WavSpec& s) { s.riffDeclared = 2; }, kWaveFail, 0, 0);
    add(
        "empty data chunk", [](WavSpec& s) { s.samples.clear(); }, kWaveOk, 18, 0);

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes file = makeWav(c.spec);
        WaveFile f;
        EXPECT_EQ(f.open(write(file)), c.status);
        if (c.status == kWaveOk)
        {
            EXPECT_EQ(f.formatBlock().size(), c.formatSize);
            // The extra size is always the block size minus the fixed part.
            EXPECT_EQ(f.extraSize(), c.formatSize - kWaveFormatBlockSize);
            EXPECT_EQ(f.getSize(), c.dataSize);
            EXPECT_EQ(readAll(f).size(), c.dataSize);
        }
        else
        {
            // A failed header leaves no format block behind.
            EXPECT_FALSE(f.hasFormat());
            // A failed open also reports no data.
            EXPECT_EQ(f.getSize(), 0u);
        }
    }
}

TEST_F(WaveFileTest, NamesThatAreNoWaveFile)
{
    const std::string fifo = (mDir / "pipe.wav").string();
    // Opening a FIFO for reading could block until a writer appears, so this entry checks that
    // open returns at once.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Each entry is something the reader must refuse: absent, not a regular file, endless, an
    // empty name, or shorter than a RIFF header.
    const std::string names[] = {
        (mDir / "missing.wav").string(), // no such file (there are no built-in sounds to fall back on)
        mDir.string(),                   // a folder
        fifo,                            // a named pipe: must not wait for a writer
        "/dev/zero",                     // a device that never ends
        "",
        write(Bytes{'R', 'I', 'F', 'F'}, "short.wav"),
        write(Bytes{}, "empty.wav"),
    };
    for (const std::string& name : names)
    {
        WaveFile f;
        EXPECT_EQ(f.open(name), kWaveFail) << name;
        EXPECT_FALSE(f.hasFormat()) << name;
        WaveSample sample;
        // The player's load reports each of these as a bad file too.
        EXPECT_EQ(loadWaveSample(name, sample), WaveLoadResult::BadFile) << name;
    }
}

TEST_F(WaveFileTest, OperationsNeedAnOpenFileAndBuffers)
{
    WaveFile f;
    std::uint8_t buf[4];
    // A non-zero start shows the count is not trusted as output on failure.
    std::uint32_t got = 7;
    EXPECT_EQ(f.read(buf, 4, &got), kWaveNotOpen);
    EXPECT_EQ(f.resetFile(), kWaveNotOpen);
    // Closing with no file open succeeds.
    EXPECT_EQ(f.close(), kWaveOk);

    WavSpec s;
    s.samples = ramp(10);
    ASSERT_EQ(f.open(write(makeWav(s))), kWaveOk);
    // Null buffer or null count pointer is rejected once a file is open.
    EXPECT_EQ(f.read(nullptr, 4, &got), kWaveInvalidArg);
    EXPECT_EQ(f.read(buf, 4, nullptr), kWaveInvalidArg);

    // Opening again replaces the first file and its format.
    WavSpec t;
    t.channels = 2;
    t.samples = ramp(40);
    // The second file has 40 samples over 2 channels, so 80 bytes.
    ASSERT_EQ(f.open(write(makeWav(t), "second.wav")), kWaveOk);
    EXPECT_EQ(f.channels(), 2);
    EXPECT_EQ(f.getSize(), 80u);
    EXPECT_EQ(f.close(), kWaveOk);
    // After close, reads report the file as not open again.
    EXPECT_EQ(f.read(buf, 4, &got), kWaveNotOpen);
}

TEST(Pcm16ToFloat, ScalesSignedLittleEndianSamples)
{
    // Little-endian pairs: 0x8000 (-32768), 0x7FFF (32767), 1, -1, 0 and 0x4000 (16384).
    const std::uint8_t src[] = {0x00, 0x80, 0xFF, 0x7F, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x40};
    float dst[7];
    std::fill(std::begin(dst), std::end(dst), 9.0f);
    // Six samples are converted, each divided by 32768: 16384 / 32768 = 0.5 and 1 / 32768 =
    // 3.0517578125e-5.
    pcm16ToFloat(dst, src, 6);
    EXPECT_EQ(dst[0], -1.0f);
    EXPECT_EQ(dst[1], 32767.0f / 32768.0f);
    EXPECT_EQ(dst[2], 3.0517578125e-5f);
    EXPECT_EQ(dst[3], -3.0517578125e-5f);
    EXPECT_EQ(dst[4], 0.0f);
    EXPECT_EQ(dst[5], 0.5f);
    // The seventh slot keeps its fill value, so exactly the count given is written.
    EXPECT_EQ(dst[6], 9.0f);
    // A count of 0 writes nothing.
    pcm16ToFloat(dst, src, 0);
    EXPECT_EQ(dst[0], -1.0f);
}

TEST_F(WaveFileTest, PlayerLoad)
{
    struct Case
    {
        const char* name;
        WaveLoadResult result;
        int channels, frames;
    };
    struct Entry
    {
        Case c;
        WavSpec spec;
    };
    std::vector<Entry> table;
    auto add = [&](Case c, auto edit)
    {
        WavSpec s;
        // Each entry starts from 1000 samples, so frames are 1000 divided by the channel count:
        // 500 for stereo, 250 for four channels.
        s.samples = ramp(1000);
        edit(s);
        table.push_back({c, s});
    };
    add({"mono 16-bit", WaveLoadResult::Loaded, 1, 1000}, [](WavSpec&) {});
    add({"stereo 16-bit", WaveLoadResult::Loaded, 2, 500}, [](WavSpec& s) { s.channels = 2; });
    add({"four channels", WaveLoadResult::Loaded, 4, 250}, [](WavSpec& s) { s.channels = 4; });
    add({"extensible 16-bit", WaveLoadResult::Loaded, 2, 500},
        [](WavSpec& s)
        {
            s.channels = 2;
            s.tag = 0xFFFE;
            s.fmtExtra.assign(24, 0);
            s.fmtExtra[0] = 22;
        });
    // An alignment that is not 2 bytes per channel is refused even though the bits are 16.
    add({"block align 0", WaveLoadResult::BadFile, 0, 0}, [](WavSpec& s) { s.blockAlign = 0; });
    add({"block align not 2 per channel", WaveLoadResult::BadFile, 0, 0},
        [](WavSpec& s) { s.blockAlign = 3; });
    // With 8 or 24 bits the default alignment becomes 1 or 3. Of these cases, only 16-bit samples
    // load.
    add({"8-bit", WaveLoadResult::BadFile, 0, 0}, [](WavSpec& s) { s.bits = 8; });
    add({"24-bit", WaveLoadResult::BadFile, 0, 0}, [](WavSpec& s) { s.bits = 24; });
    add({"32-bit float", WaveLoadResult::BadFile, 0, 0},
        [](WavSpec& s)
        {
            s.tag = 3;
            s.bits = 32;
            // A count of 0 makes the header valid, so the refusal comes from the sample format
            // alone.
            s.fmtExtra = {0, 0};
        });
    add({"no channels", WaveLoadResult::BadFile, 0, 0},
        [](WavSpec& s)
        {
            s.channels = 0;
            s.blockAlign = 0;
        });
    add({"empty data", WaveLoadResult::Blank, 0, 0}, [](WavSpec& s) { s.samples.clear(); });
    // One byte is less than the 2-byte frame of mono 16-bit, so nothing can be played.
    add({"less than a frame", WaveLoadResult::Blank, 0, 0}, [](WavSpec& s) { s.rawData = {0x12}; });
    // Seven bytes hold three whole 16-bit samples; the odd last byte is dropped.
    add({"odd byte count", WaveLoadResult::Loaded, 1, 3},
        [](WavSpec& s) { s.rawData = {1, 0, 2, 0, 3, 0, 4}; });
    // The claim far beyond the file still loads the 1000 samples present.
    add({"data cut short", WaveLoadResult::Loaded, 1, 1000}, [](WavSpec& s) { s.dataDeclared = 100000; });
    add({"data claims 4 GiB", WaveLoadResult::Loaded, 1, 1000},
        [](WavSpec& s) { s.dataDeclared = 0xFFFFFFFF; });
    // 999 samples are 1998 bytes; 4-byte stereo frames give 499 whole frames, and the last 2 bytes
    // are dropped.
    add({"stereo claim cut mid-frame", WaveLoadResult::Loaded, 2, 499},
        [](WavSpec& s)
        {
            s.channels = 2;
            s.samples.resize(999);
            s.dataDeclared = 0xFFFFFFF0;
        });
    add({"not a WAVE form", WaveLoadResult::BadFile, 0, 0}, [](WavSpec& s) { s.form = "AIFF"; });

    for (const Entry& e : table)
    {
        SCOPED_TRACE(e.c.name);
        const Bytes file = makeWav(e.spec);
        WaveSample sample;
        // A sentinel that shows a failed or blank load left the output alone.
        sample.channels = -7; // untouched unless loaded
        EXPECT_EQ(loadWaveSample(write(file), sample), e.c.result);
        if (e.c.result != WaveLoadResult::Loaded)
        {
            EXPECT_EQ(sample.channels, -7);
            continue;
        }
        EXPECT_EQ(sample.channels, e.c.channels);
        EXPECT_EQ(sample.frames, e.c.frames);
        ASSERT_EQ(sample.samples.size(), static_cast<std::size_t>(e.c.channels * e.c.frames));
        for (std::size_t i = 0; i < sample.samples.size(); ++i)
        {
            // The expected value is the 16-bit sample over 32768, rebuilt little-endian from raw
            // bytes when those were used.
            const float want =
                e.spec.rawData.empty()
                    ? static_cast<float>(e.spec.samples[i] / 32768.0)
                    : static_cast<float>(static_cast<std::int16_t>(e.spec.rawData[2 * i] |
                                                                   (e.spec.rawData[2 * i + 1] << 8)) /
                                         32768.0);
            ASSERT_EQ(sample.samples[i], want) << i;
        }
    }
}

// Damaged files from a seeded mutation of good ones: every open either fails
// or reads within the file, every load is BadFile, Blank or a consistent sample.
TEST_F(WaveFileTest, MutatedFilesNeverMisbehave)
{
    // The fixtures share one WavSpec cumulatively: the third keeps the stereo and LIST settings of
    // the second and adds data first.
    std::vector<Bytes> fixtures;
    {
        WavSpec s;
        s.samples = ramp(300);
        fixtures.push_back(makeWav(s));
        s.channels = 2;
        s.junkBefore = true;
        fixtures.push_back(makeWav(s));
        s.dataFirst = true;
        fixtures.push_back(makeWav(s));
        WavSpec x;
        x.tag = 0xFFFE;
        x.channels = 2;
        x.fmtExtra.assign(24, 0);
        x.fmtExtra[0] = 22;
        x.samples = ramp(64);
        fixtures.push_back(makeWav(x));
        WavSpec n;
        n.tag = 2;
        n.fmtExtra = {4, 0, 1, 2, 3, 4};
        n.rawData = {1, 2, 3, 4, 5, 6, 7};
        // A non-PCM file with a 4-byte extra part and 7 data bytes, so an odd chunk with a pad.
        fixtures.push_back(makeWav(n));
    }
    // Boundary values for size fields: zero, tiny, sign-bit edges, near 2^32 and 0xFFFF.
    const std::uint32_t extremes[] = {0u,          1u,          2u,          3u,     0x7FFFFFFFu,
                                      0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu, 0xFFFFu};

    // A fixed seed repeats the same 4000 files on every run, so a failure points to an iteration
    // that can be replayed.
    std::mt19937 rng(20240611u);
    const std::string path = (mDir / "fuzz.wav").string();
    int loaded = 0, bad = 0, blank = 0;
    for (int iteration = 0; iteration < 4000; ++iteration)
    {
        Bytes b = fixtures[rng() % fixtures.size()];
        const int mutations = 1 + static_cast<int>(rng() % 4);
        // Stops once the file is empty, because later mutations take positions modulo its size.
        for (int m = 0; m < mutations && !b.empty(); ++m)
        {
            switch (rng() % 7)
            {
            case 0: // flip a bit
                b[rng() % b.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                break;
            case 1: // a random byte
                b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
                break;
            case 2: // a size-like field: a header size, or any 32-bit slot
            {
                // Offsets in the plain fixture's layout: 4 is the RIFF size, 16 the fmt size, 20
                // to 34 the format fields, 36 the "data" id and 40 the data size.
                const std::size_t slots[] = {4, 16, 20, 22, 32, 34, 36, 40};
                std::size_t at = rng() % 2 ? slots[rng() % 8] : rng() % b.size();
                std::uint32_t v =
                    rng() % 2 ? extremes[rng() % 9] : static_cast<std::uint32_t>(b.size() + rng() % 5 - 2);
                // Writes little-endian and stops at the file's end.
                for (int k = 0; k < 4 && at + k < b.size(); ++k)
                    b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
                break;
            }
            case 3: // cut the file short
                // Any length from 0 to the full size.
                b.resize(rng() % (b.size() + 1));
                break;
            case 4: // insert junk
            {
                const std::size_t at = rng() % (b.size() + 1);
                // Up to 15 random bytes.
                Bytes junk(rng() % 16);
                for (auto& j : junk)
                    j = static_cast<std::uint8_t>(rng());
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), junk.begin(), junk.end());
                break;
            }
            case 5: // rename a chunk
            {
                static const char* ids[] = {"fmt ", "data", "RIFF", "LIST", "WAVE"};
                const std::size_t at = rng() % b.size();
                const char* id = ids[rng() % 5];
                // Writes a chunk id at any offset, which can fake or break chunk boundaries.
                for (int k = 0; k < 4 && at + k < b.size(); ++k)
                    b[at + k] = static_cast<std::uint8_t>(id[k]);
                break;
            }
            default: // repeat a stretch
            {
                const std::size_t from = rng() % b.size();
                // The length is clipped to the bytes after the start.
                const std::size_t len = std::min<std::size_t>(rng() % 64, b.size() - from);
                const Bytes piece(b.begin() + static_cast<std::ptrdiff_t>(from),
                                  b.begin() + static_cast<std::ptrdiff_t>(from + len));
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(rng() % (b.size() + 1)), piece.begin(),
                         piece.end());
                break;
            }
            }
        }
        {
            // The inner scope closes the stream so the file is complete before it is opened.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        }
        SCOPED_TRACE("iteration " + std::to_string(iteration));

        WaveFile f;
        if (f.open(path) == kWaveOk)
        {
            ASSERT_GE(f.formatBlock().size(), kWaveFormatBlockSize);
            ASSERT_EQ(f.formatBlock().size(), kWaveFormatBlockSize + f.extraSize());
            // The reported data size never exceeds the file.
            ASSERT_LE(f.getSize(), b.size());
            std::uint64_t total = 0;
            std::uint8_t buf[97];
            // Random read sizes of 1 to 97 bytes. The guard ends a reader that never returns 0,
            // which then fails the total check instead of hanging.
            for (int guard = 0; guard < 100000; ++guard)
            {
                std::uint32_t got = 0;
                ASSERT_EQ(f.read(buf, 1 + rng() % sizeof buf, &got), kWaveOk);
                if (got == 0)
                    break;
                total += got;
            }
            // The reads deliver exactly the reported size.
            ASSERT_EQ(total, f.getSize());
        }
        else
        {
            ASSERT_FALSE(f.hasFormat());
        }

        WaveSample sample;
        switch (loadWaveSample(path, sample))
        {
        case WaveLoadResult::Loaded:
            ++loaded;
            ASSERT_GE(sample.channels, 1);
            ASSERT_GE(sample.frames, 1);
            ASSERT_EQ(sample.samples.size(),
                      static_cast<std::size_t>(sample.channels) * static_cast<std::size_t>(sample.frames));
            // Two bytes per sample can never exceed the file length.
            ASSERT_LE(sample.samples.size() * 2, b.size());
            for (float v : sample.samples)
                ASSERT_TRUE(v >= -1.0f && v < 1.0f);
            break;
        case WaveLoadResult::BadFile:
            ++bad;
            break;
        case WaveLoadResult::Blank:
            ++blank;
            break;
        }
    }
    // The mutations reach every outcome (so the run exercises more than the first check).
    EXPECT_GT(loaded, 100);
    // These minimums show the mutations reach each outcome of the load.
    EXPECT_GT(bad, 100);
    EXPECT_GT(blank, 0);
}
