// Damaged sound files: a seeded mutation loop over valid WAV, AIFF and Ogg
// files. Whatever the bytes say, the reader neither crashes, reads outside a
// buffer (AddressSanitizer watches), hangs, nor plays more sound than the
// file can hold; what it plays is finite.
#include "audio/SoundFileReader.h"

#include "audio/AudioTestSupport.h"
#include "support/RecordingMessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace audiotest;

namespace
{

std::vector<uint8_t> samples16(size_t frames, int channels, bool bigEndian)
{
    std::vector<uint8_t> b;
    for (size_t k = 0; k < frames * size_t(channels); ++k)
    {
        const uint16_t v = uint16_t(int16_t(8000.0 * std::sin(double(k) * 0.05)));
        bigEndian ? putBe(b, v, 2) : putLe(b, v, 2);
    }
    return b;
}

// A 24-bit extensible WAV with a "fact" chunk, as many programs write it.
std::vector<uint8_t> extensibleWav()
{
    std::vector<uint8_t> b;
    putId(b, "RIFF");
    putLe(b, 0, 4);
    putId(b, "WAVE");
    putId(b, "fmt ");
    putLe(b, 40, 4);
    putLe(b, 0xFFFE, 2);
    putLe(b, 2, 2);
    putLe(b, 44100, 4);
    putLe(b, 44100 * 6, 4);
    putLe(b, 6, 2);
    putLe(b, 24, 2);
    putLe(b, 22, 2);
    putLe(b, 24, 2);
    putLe(b, 3, 4);
    const uint8_t guid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    b.insert(b.end(), guid, guid + 16);
    putId(b, "fact");
    putLe(b, 4, 4);
    putLe(b, 64, 4);
    putId(b, "data");
    putLe(b, 64 * 6, 4);
    for (int i = 0; i < 64 * 2; ++i)
        putLe(b, uint32_t(i * 40000), 3);
    b[4] = uint8_t(b.size() - 8);
    b[5] = uint8_t((b.size() - 8) >> 8);
    return b;
}

struct Seed
{
    std::string ext;
    std::vector<uint8_t> bytes;
};

std::vector<Seed> pcmSeeds()
{
    std::vector<Seed> seeds;
    WavSpec w;
    w.data = samples16(64, 2, false);
    w.chunkBeforeData = {'L', 'I', 'S', 'T', 5, 0, 0, 0, 'i', 'n', 'f', 'o', '!', 0};
    seeds.push_back({"wav", makeWav(w)});
    WavSpec f;
    f.formatTag = 3;
    f.bits = 32;
    f.channels = 1;
    f.data = samples16(64, 2, false);
    seeds.push_back({"wav", makeWav(f)});
    seeds.push_back({"wav", extensibleWav()});
    AiffSpec a;
    a.data = samples16(64, 2, true);
    a.ssndOffset = 4;
    seeds.push_back({"aif", makeAiff(a)});
    AiffSpec c;
    c.data = samples16(64, 1, false);
    c.channels = 1;
    c.aifcCompression = "sowt";
    c.commAfterSsnd = true;
    seeds.push_back({"aifc", makeAiff(c)});
    // 64-bit floats, some beyond float's range, in both byte orders.
    auto doubles = [](bool bigEndian)
    {
        const double values[4] = {1e300, -0.5, -1e300, 0.25};
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 16; ++i)
        {
            uint64_t u;
            std::memcpy(&u, &values[i % 4], 8);
            bigEndian ? putBe(bytes, u, 8) : putLe(bytes, u, 8);
        }
        return bytes;
    };
    WavSpec d;
    d.formatTag = 3;
    d.bits = 64;
    d.channels = 2;
    d.data = doubles(false);
    seeds.push_back({"wav", makeWav(d)});
    AiffSpec e;
    e.bits = 64;
    e.channels = 1;
    e.aifcCompression = "fl64";
    e.data = doubles(true);
    seeds.push_back({"aifc", makeAiff(e)});
    return seeds;
}

// One to four damages: a changed byte, a size field set to a boundary value,
// a cut, or a stretch of bytes repeated.
std::vector<uint8_t> mutate(std::vector<uint8_t> b, std::mt19937& rng)
{
    static const uint32_t kBoundaries[] = {
        0,          1,          2,          3,          7,          8,          16,         17,
        0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFF8, 0x0000FFFE, 0x00010000, 44100};
    const int damages = 1 + int(rng() % 4);
    for (int d = 0; d < damages && !b.empty(); ++d)
    {
        // Headers live in the first 80 bytes: hit them more often.
        const size_t span = (rng() % 3 == 0) ? b.size() : std::min<size_t>(b.size(), 80);
        const size_t at = rng() % span;
        switch (rng() % 5)
        {
        case 0:
            b[at] = uint8_t(rng());
            break;
        case 1:
        case 2:
        {
            const uint32_t v = kBoundaries[rng() % (sizeof kBoundaries / sizeof *kBoundaries)];
            const bool be = rng() % 2;
            for (int i = 0; i < 4 && at + size_t(i) < b.size(); ++i)
                b[at + size_t(i)] = uint8_t(be ? v >> (8 * (3 - i)) : v >> (8 * i));
            break;
        }
        case 3:
            b.resize(at);
            break;
        case 4:
        {
            const size_t len = 1 + rng() % 24;
            const std::vector<uint8_t> piece(b.begin() + long(at),
                                             b.begin() + long(std::min(b.size(), at + len)));
            b.insert(b.begin() + long(rng() % b.size()), piece.begin(), piece.end());
            break;
        }
        }
    }
    return b;
}

// Opens, validates and plays a damaged file; checks that nothing more than
// the file can hold is played and that every sample is finite.
void exercise(const std::string& path, size_t fileSize)
{
    SoundFileReader r;
    if (!r.open(path))
        return;
    r.validate();
    // One byte per sample is the least any format takes.
    ASSERT_LE(r.frameCount(), fileSize);
    std::vector<float> left(333), right(333);
    for (int call = 0; call < 3; ++call)
    {
        r.read(left.data(), right.data(), int(left.size() * 4));
        for (size_t k = 0; k < left.size(); ++k)
            ASSERT_TRUE(std::isfinite(left[k]) && std::isfinite(right[k]));
    }
}

TEST(SoundFileFuzz, DamagedWavAndAiffFilesAreHandledSafely)
{
    TempDir dir;
    RecordingMessages quiet;
    const std::vector<Seed> seeds = pcmSeeds();
    std::mt19937 rng(20240611);
    for (int i = 0; i < 4000; ++i)
    {
        const Seed& seed = seeds[size_t(i) % seeds.size()];
        const std::vector<uint8_t> bytes = mutate(seed.bytes, rng);
        const std::string path = dir.file("case." + seed.ext);
        writeBytes(path, bytes);
        SCOPED_TRACE("case " + std::to_string(i));
        exercise(path, bytes.size());
        if (HasFatalFailure())
            return;
    }
}

TEST(SoundFileFuzz, DamagedOggFilesAreHandledSafely)
{
    TempDir dir;
    WavSpec w;
    w.data = samples16(4000, 2, false);
    writeBytes(dir.file("src.wav"), makeWav(w));
    const int rc = TempDir::run({"oggenc", "-Q", "-q", "0", "-o", dir.file("seed.ogg"), dir.file("src.wav")});
    if (rc == -1)
        GTEST_SKIP() << "oggenc is not installed";
    ASSERT_EQ(rc, 0);
    const std::vector<uint8_t> seed = readBytes(dir.file("seed.ogg"));
    ASSERT_FALSE(seed.empty());
    RecordingMessages quiet;
    std::mt19937 rng(77);
    for (int i = 0; i < 800; ++i)
    {
        std::vector<uint8_t> bytes = seed;
        // Damage anywhere: the Ogg pages and Vorbis headers run through the file.
        const int damages = 1 + int(rng() % 6);
        for (int d = 0; d < damages && !bytes.empty(); ++d)
        {
            const size_t at = rng() % bytes.size();
            if (rng() % 8 == 0)
                bytes.resize(at);
            else
                bytes[at] = uint8_t(rng());
        }
        // Half the time each page's CRC is made good again, as a disk's bit
        // flips inside a page come: the decoder then takes the damage in.
        if (i % 2)
            for (const OggPage& page : oggPages(bytes))
                fixOggCrc(bytes, page);
        const std::string path = dir.file("case.ogg");
        writeBytes(path, bytes);
        SCOPED_TRACE("case " + std::to_string(i));
        SoundFileReader r;
        if (!r.open(path))
            continue;
        r.validate();
        std::vector<float> left(500), right(500);
        r.read(left.data(), right.data(), int(left.size() * 4));
        for (size_t k = 0; k < left.size(); ++k)
            ASSERT_TRUE(std::isfinite(left[k]) && std::isfinite(right[k]));
    }
}

} // namespace
