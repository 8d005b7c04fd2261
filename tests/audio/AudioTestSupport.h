// Helpers for the audio tests: temporary folders, files of bytes, and
// running the command-line tools (sox, oggenc, jackd) from an argument vector.
#pragma once

#include "support/Processes.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace audiotest
{

// A fresh folder under $TMPDIR (or /tmp), removed with its files at the end.
class TempDir
{
  public:
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/sdx-audio-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()))
            mPath = buf.data();
    }
    ~TempDir()
    {
        if (!mPath.empty())
        {
            std::vector<std::string> argv = {"rm", "-rf", mPath};
            run(argv);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return mPath; }
    std::string file(const std::string& name) const { return mPath + "/" + name; }

    // Runs a program (searched on PATH) with its standard output and error
    // sent to /dev/null; answers its exit status, or -1 when it did not run.
    static int run(const std::vector<std::string>& args)
    {
        return testproc::waitForExit(testproc::spawn(args, {.searchPath = true, .quiet = true}));
    }

  private:
    std::string mPath;
};

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Raw float32 samples of a file (the ALSA test device's output).
inline std::vector<float> readFloats(const std::string& path)
{
    const std::vector<uint8_t> bytes = readBytes(path);
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

inline void writeFloats(const std::string& path, const std::vector<float>& samples)
{
    std::vector<uint8_t> bytes(samples.size() * 4);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    writeBytes(path, bytes);
}

// Little- and big-endian field writers for hand-made headers.
inline void putLe(std::vector<uint8_t>& b, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
inline void putBe(std::vector<uint8_t>& b, uint64_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}
inline void putId(std::vector<uint8_t>& b, const char* id)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(id[i]));
}

// A WAV file: RIFF header, "fmt " (16-byte body) and "data", with extra
// chunks placed before the format or the data when asked.
struct WavSpec
{
    int formatTag = 1;
    int channels = 2;
    uint32_t rate = 44100;
    int bits = 16;
    int blockAlign = 0; // 0: channels x bytes of bits
    std::vector<uint8_t> data;
    int64_t dataSizeField = -1; // -1: the real size
    bool dataBeforeFmt = false;
    std::vector<uint8_t> chunkBeforeData; // a whole chunk (id, size, body, pad)
};

inline std::vector<uint8_t> makeWav(const WavSpec& s)
{
    std::vector<uint8_t> fmt;
    putId(fmt, "fmt ");
    putLe(fmt, 16, 4);
    putLe(fmt, uint64_t(s.formatTag), 2);
    putLe(fmt, uint64_t(s.channels), 2);
    putLe(fmt, s.rate, 4);
    const int align = s.blockAlign ? s.blockAlign : s.channels * ((s.bits + 7) / 8);
    putLe(fmt, uint64_t(align) * s.rate, 4);
    putLe(fmt, uint64_t(align), 2);
    putLe(fmt, uint64_t(s.bits), 2);
    std::vector<uint8_t> data;
    putId(data, "data");
    putLe(data, s.dataSizeField >= 0 ? uint64_t(s.dataSizeField) : s.data.size(), 4);
    data.insert(data.end(), s.data.begin(), s.data.end());
    if (s.data.size() & 1)
        data.push_back(0);
    std::vector<uint8_t> b;
    putId(b, "RIFF");
    putLe(b, 0, 4);
    putId(b, "WAVE");
    if (s.dataBeforeFmt)
    {
        b.insert(b.end(), s.chunkBeforeData.begin(), s.chunkBeforeData.end());
        b.insert(b.end(), data.begin(), data.end());
        b.insert(b.end(), fmt.begin(), fmt.end());
    }
    else
    {
        b.insert(b.end(), fmt.begin(), fmt.end());
        b.insert(b.end(), s.chunkBeforeData.begin(), s.chunkBeforeData.end());
        b.insert(b.end(), data.begin(), data.end());
    }
    const uint64_t riffSize = b.size() - 8;
    for (int i = 0; i < 4; ++i)
        b[4 + i] = uint8_t(riffSize >> (8 * i));
    return b;
}

// A 16-bit WAV of `frames` silent frames whose sound data is a hole in the
// file, taking no disk space: long files for the length limits.
inline void writeSilentWav(const std::string& path, uint32_t rate, int channels, uint64_t frames)
{
    WavSpec s;
    s.rate = rate;
    s.channels = channels;
    const uint64_t bytes = frames * uint64_t(channels) * 2;
    s.dataSizeField = int64_t(bytes);
    const std::vector<uint8_t> header = makeWav(s);
    writeBytes(path, header);
    std::filesystem::resize_file(path, header.size() + bytes);
}

// The 80-bit extended form of a whole-number rate, as AIFF stores it.
inline std::vector<uint8_t> extendedRate(uint32_t rate)
{
    std::vector<uint8_t> e(10, 0);
    if (rate == 0)
        return e;
    int exponent = 31;
    while (!(rate & 0x80000000u))
    {
        rate <<= 1;
        --exponent;
    }
    const int biased = exponent + 16383;
    e[0] = uint8_t(biased >> 8);
    e[1] = uint8_t(biased);
    e[2] = uint8_t(rate >> 24);
    e[3] = uint8_t(rate >> 16);
    e[4] = uint8_t(rate >> 8);
    e[5] = uint8_t(rate);
    return e;
}

// An AIFF (or AIFF-C with a compression id) file, COMM first or after SSND.
struct AiffSpec
{
    int channels = 2;
    uint32_t rate = 44100;
    int bits = 16;
    std::vector<uint8_t> data; // already in the file's byte order
    uint32_t ssndOffset = 0;
    bool commAfterSsnd = false;
    const char* aifcCompression = nullptr; // non-null: an AIFF-C file
    int64_t ssndSizeField = -1;
    // FORM size, COMM frame count and SSND size all 0, as a program writing
    // into a pipe it cannot seek leaves them.
    bool sizesUnstated = false;
};

inline std::vector<uint8_t> makeAiff(const AiffSpec& s)
{
    std::vector<uint8_t> comm;
    putId(comm, "COMM");
    putBe(comm, s.aifcCompression ? 24 : 18, 4);
    putBe(comm, uint64_t(s.channels), 2);
    const int bytes = (s.bits + 7) / 8;
    putBe(comm,
          s.channels > 0 && bytes > 0 && !s.sizesUnstated ? s.data.size() / size_t(s.channels * bytes) : 0,
          4);
    putBe(comm, uint64_t(s.bits), 2);
    const std::vector<uint8_t> e = extendedRate(s.rate);
    comm.insert(comm.end(), e.begin(), e.end());
    if (s.aifcCompression)
    {
        putId(comm, s.aifcCompression);
        putBe(comm, 0, 2); // empty name string, padded
    }
    std::vector<uint8_t> ssnd;
    putId(ssnd, "SSND");
    putBe(ssnd,
          s.sizesUnstated        ? 0
          : s.ssndSizeField >= 0 ? uint64_t(s.ssndSizeField)
                                 : 8 + s.ssndOffset + s.data.size(),
          4);
    putBe(ssnd, s.ssndOffset, 4);
    putBe(ssnd, 0, 4);
    ssnd.insert(ssnd.end(), s.ssndOffset, 0xAA);
    ssnd.insert(ssnd.end(), s.data.begin(), s.data.end());
    if (ssnd.size() & 1)
        ssnd.push_back(0);
    std::vector<uint8_t> b;
    putId(b, "FORM");
    putBe(b, 0, 4);
    putId(b, s.aifcCompression ? "AIFC" : "AIFF");
    if (s.commAfterSsnd)
    {
        b.insert(b.end(), ssnd.begin(), ssnd.end());
        b.insert(b.end(), comm.begin(), comm.end());
    }
    else
    {
        b.insert(b.end(), comm.begin(), comm.end());
        b.insert(b.end(), ssnd.begin(), ssnd.end());
    }
    const uint64_t formSize = s.sizesUnstated ? 0 : b.size() - 8;
    for (int i = 0; i < 4; ++i)
        b[4 + i] = uint8_t(formSize >> (8 * (3 - i)));
    return b;
}

// ---------------------------------------------------------------------------
// Ogg Vorbis files made by oggenc, and damaged the way real files get damaged.

// Ogg pages carry a CRC-32 (polynomial 0x04C11DB7, no reflection, starting
// at 0) over the whole page with its CRC field zeroed.
inline uint32_t oggCrc(const uint8_t* page, size_t length)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i)
    {
        crc ^= uint32_t(page[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Where each page of an Ogg file starts and how long it is; empty when the
// bytes are not a run of whole pages.
struct OggPage
{
    size_t at = 0;
    size_t length = 0;
};
inline std::vector<OggPage> oggPages(const std::vector<uint8_t>& bytes)
{
    std::vector<OggPage> pages;
    for (size_t at = 0; at < bytes.size();)
    {
        if (at + 27 > bytes.size() || std::memcmp(bytes.data() + at, "OggS", 4) != 0 ||
            at + 27 + bytes[at + 26] > bytes.size())
            return {};
        const size_t segments = bytes[at + 26];
        size_t length = 27 + segments;
        for (size_t i = 0; i < segments; ++i)
            length += bytes[at + 27 + i];
        if (at + length > bytes.size())
            return {};
        pages.push_back({at, length});
        at += length;
    }
    return pages;
}

// Makes the CRC of the page at `at` good again, so the decoder takes the
// page as it now is.
inline void fixOggCrc(std::vector<uint8_t>& bytes, const OggPage& page)
{
    for (size_t i = 22; i < 26; ++i)
        bytes[page.at + i] = 0;
    const uint32_t crc = oggCrc(bytes.data() + page.at, page.length);
    for (int i = 0; i < 4; ++i)
        bytes[page.at + 22 + size_t(i)] = uint8_t(crc >> (8 * i));
}

// One tone of an Ogg Vorbis link: a sine of `hz` on the left (and on the
// right at rightHz, when stereo) at `amplitude` of full scale.
struct OggTone
{
    int rate = 44100;
    int channels = 2;
    size_t frames = 44100;
    double hz = 440.0;
    double rightHz = 660.0;
    double amplitude = 0.5;
};

// Encodes the tone with oggenc under the given stream serial number (links
// of a chained file need different ones). Answers oggenc's exit status, -1
// when it is not installed.
inline int encodeOggTone(const std::string& folder, const std::string& path, const OggTone& t, int serial)
{
    WavSpec s;
    s.channels = t.channels;
    s.rate = uint32_t(t.rate);
    for (size_t k = 0; k < t.frames; ++k)
        for (int ch = 0; ch < t.channels; ++ch)
        {
            const double hz = ch == 0 ? t.hz : t.rightHz;
            const double v = t.amplitude * std::sin(2.0 * M_PI * hz * double(k) / double(t.rate));
            putLe(s.data, uint16_t(int16_t(std::lround(v * 32767.0))), 2);
        }
    const std::string wav = folder + "/tone-source.wav";
    writeBytes(wav, makeWav(s));
    return TempDir::run({"oggenc", "-Q", "-q", "4", "-s", std::to_string(serial), "-o", path, wav});
}

// A chained file: the links' files one after the other.
inline void chainFiles(const std::vector<std::string>& links, const std::string& path)
{
    std::vector<uint8_t> all;
    for (const std::string& link : links)
    {
        const std::vector<uint8_t> b = readBytes(link);
        all.insert(all.end(), b.begin(), b.end());
    }
    writeBytes(path, all);
}

// The decoder's first answer that is neither sound nor a hole, reading the
// file from its start with libvorbisfile: 0 when it reads to the end, 1
// when the file does not open. It asks no further once the decoder failed.
inline long firstDecoderError(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return 1;
    OggVorbis_File vf;
    if (ov_open(file, &vf, nullptr, 0) < 0)
    {
        std::fclose(file);
        return 1;
    }
    long answer = ov_raw_seek(&vf, 0);
    char buffer[4096];
    while (answer == 0)
    {
        int link = 0;
        const long n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &link);
        if (n == 0)
            break;
        if (n < 0 && n != OV_HOLE)
            answer = n;
    }
    ov_clear(&vf);
    return answer;
}

// Damages the setup header of a one-link file as a bit flipped on a disk
// does, with the page's CRC made good, so the decoder takes the page: the
// first byte of the header whose bit 3 flipped leaves the file opening but
// its decoder failing (OV_EBADLINK, where libvorbis 1.3.7 divides by zero
// when asked once more). Answers the byte, 0 when no such byte was found.
// (Chain the damaged file after others for a damaged later link: tried in
// a chain, the bits that keep the file from opening make libvorbisfile
// 1.3.7 lose a few bytes of its own.)
inline size_t damageSetupHeader(const std::string& path, const std::string& out)
{
    const std::vector<uint8_t> bytes = readBytes(path);
    const std::vector<OggPage> pages = oggPages(bytes);
    const uint8_t id[7] = {5, 'v', 'o', 'r', 'b', 'i', 's'};
    const auto setup = std::search(bytes.begin(), bytes.end(), id, id + 7);
    if (setup == bytes.end())
        return 0;
    const size_t from = size_t(setup - bytes.begin()) + 7;
    const auto page = std::find_if(pages.begin(), pages.end(),
                                   [&](const OggPage& p) { return p.at <= from && from < p.at + p.length; });
    if (page == pages.end())
        return 0;
    for (size_t at = from; at < page->at + page->length; ++at)
    {
        std::vector<uint8_t> damaged = bytes;
        damaged[at] ^= 0x08;
        fixOggCrc(damaged, *page);
        writeBytes(out, damaged);
        if (firstDecoderError(out) == OV_EBADLINK)
            return at;
    }
    return 0;
}

} // namespace audiotest
