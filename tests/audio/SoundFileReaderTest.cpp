// The sound-file reader: every format decodes to the right samples, damaged
// and lying files are refused or cut short with the right messages, and
// playback loops without a gap.
#include "audio/SoundFileReader.h"
#include "audio/MemoryRoom.h"
#include "audio/SoundFileFormats.h"

#include "audio/AudioTestSupport.h"
#include "support/PeakMemory.h"
#include "support/RecordingMessages.h"
#include "support/WaitUntil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

using namespace audiotest;

namespace
{

// Reads n frames through the reader in one call.
void readFrames(SoundFileReader& r, size_t n, std::vector<float>& left, std::vector<float>& right)
{
    left.assign(n, 99.0f);
    right.assign(n, 99.0f);
    r.read(left.data(), right.data(), int(n * 4));
}

// A deterministic spread of raw sample values, covering the extremes.
uint32_t nextValue(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state;
}

// ---------------------------------------------------------------------------
// Files made by sox from raw samples in the file's own encoding (no
// conversion, no dither), so the expected floats follow from the raw values.

struct SoxCase
{
    const char* name;
    const char* type;     // sox output type
    const char* ext;      // file extension
    const char* encoding; // sox -e of the raw input: signed, unsigned, floating-point
    int bits;
    int channels;
};

class SoxFormats : public ::testing::TestWithParam<SoxCase>
{
};

TEST_P(SoxFormats, DecodesTheSamplesSoxWrote)
{
    const SoxCase c = GetParam();
    TempDir dir;
    const size_t frames = 1500;
    const size_t n = frames * size_t(c.channels);
    std::vector<uint8_t> raw;
    std::vector<float> expect(n);
    uint32_t state = 12345;
    for (size_t i = 0; i < n; ++i)
    {
        uint32_t v = nextValue(state);
        if (i < 4)
            v = i == 0 ? 0x80000000u : i == 1 ? 0x7FFFFFFFu : i == 2 ? 0u : 0xFFFFFFFFu; // extremes
        const std::string enc = c.encoding;
        if (enc == "floating-point")
        {
            // sox carries samples as 32-bit integers: values on a 1/32768 grid pass exactly.
            const double d = double(int16_t(v >> 16)) / 32768.0;
            if (c.bits == 32)
            {
                const float f = float(d);
                putLe(
                    raw,
                    [&]
                    {
                        uint32_t u;
                        std::memcpy(&u, &f, 4);
                        return u;
                    }(),
                    4);
                expect[i] = f;
            }
            else
            {
                uint64_t u;
                std::memcpy(&u, &d, 8);
                putLe(raw, u, 8);
                expect[i] = float(d);
            }
        }
        else if (enc == "unsigned")
        {
            const uint8_t b = uint8_t(v >> 24);
            raw.push_back(b);
            expect[i] = float(int(b) - 128) / 128.0f;
        }
        else
        {
            const int32_t top = int32_t(v) >> (32 - c.bits); // the value at the file's depth
            putLe(raw, uint32_t(top), c.bits / 8);
            expect[i] = float(double(top) / std::ldexp(1.0, c.bits - 1));
        }
    }
    const std::string rawPath = dir.file("in.raw");
    const std::string out = dir.file(std::string("out.") + c.ext);
    writeBytes(rawPath, raw);
    const int rc =
        TempDir::run({"sox", "-D", "-t", "raw", "-r", "44100", "-e", c.encoding, "-b", std::to_string(c.bits),
                      "-c", std::to_string(c.channels), rawPath, "-t", c.type, out});
    if (rc == -1)
        GTEST_SKIP() << "sox is not installed";
    ASSERT_EQ(rc, 0);

    SoundFileReader r;
    ASSERT_TRUE(r.open(out));
    ASSERT_TRUE(r.validate()) << r.getErrorText();
    EXPECT_EQ(r.channels(), c.channels);
    EXPECT_EQ(r.sampleRate(), 44100);
    EXPECT_EQ(r.bitsPerSample(), c.bits);
    ASSERT_EQ(r.frameCount(), frames);
    std::vector<float> left, right;
    readFrames(r, frames, left, right);
    for (size_t k = 0; k < frames; ++k)
    {
        const float l = expect[k * size_t(c.channels)];
        const float rr = c.channels == 2 ? expect[k * 2 + 1] : l;
        ASSERT_EQ(left[k], l) << "frame " << k;
        ASSERT_EQ(right[k], rr) << "frame " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Reader, SoxFormats,
                         ::testing::Values(SoxCase{"WavU8", "wavpcm", "wav", "unsigned", 8, 2},
                                           SoxCase{"WavS16", "wavpcm", "wav", "signed", 16, 2},
                                           SoxCase{"WavS16Mono", "wavpcm", "wav", "signed", 16, 1},
                                           SoxCase{"WavS24", "wavpcm", "wav", "signed", 24, 2},
                                           SoxCase{"WavS24Extensible", "wav", "wav", "signed", 24, 2},
                                           SoxCase{"WavS32", "wavpcm", "wav", "signed", 32, 2},
                                           SoxCase{"WavS32Extensible", "wav", "WAV", "signed", 32, 1},
                                           SoxCase{"WavF32", "wav", "wav", "floating-point", 32, 2},
                                           SoxCase{"WavF64", "wav", "wav", "floating-point", 64, 1},
                                           SoxCase{"AiffS8", "aiff", "aif", "signed", 8, 2},
                                           SoxCase{"AiffS16", "aiff", "aiff", "signed", 16, 2},
                                           SoxCase{"AiffS16Mono", "aiff", "AIF", "signed", 16, 1},
                                           SoxCase{"AiffS24", "aiff", "aif", "signed", 24, 2},
                                           SoxCase{"AiffS32", "aiff", "aif", "signed", 32, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Hand-made files: layouts sox does not write, damaged and lying headers.

std::vector<uint8_t> le16Samples(const std::vector<int>& v)
{
    std::vector<uint8_t> b;
    for (int x : v)
        putLe(b, uint16_t(int16_t(x)), 2);
    return b;
}

std::vector<uint8_t> be16Samples(const std::vector<int>& v)
{
    std::vector<uint8_t> b;
    for (int x : v)
        putBe(b, uint16_t(int16_t(x)), 2);
    return b;
}

struct FileCase
{
    const char* name;
    const char* ext;
    std::vector<uint8_t> bytes;
    bool opens;
    bool plays;
    std::string error;              // the validation text when it does not play
    std::vector<float> left, right; // the first frames expected when it plays
};

std::vector<FileCase> fileCases()
{
    std::vector<FileCase> cases;
    const std::vector<int> pcm = {1000, -1000, 16384, -16384, 32767, -32768};
    const float a = 1000.0f / 32768.0f;
    const std::vector<float> pcmLeft = {a, 0.5f, 32767.0f / 32768.0f};
    const std::vector<float> pcmRight = {-a, -0.5f, -1.0f};

    {
        WavSpec s;
        s.data = le16Samples(pcm);
        s.dataBeforeFmt = true;
        // An odd-sized chunk is padded to an even length before the next.
        s.chunkBeforeData = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
        cases.push_back({"WavChunksInAnyOrder", "wav", makeWav(s), true, true, "", pcmLeft, pcmRight});
    }
    {
        WavSpec s;
        s.data = le16Samples(pcm);
        s.dataSizeField = 0xFFFFFFFF; // written while recording: the size was never filled in
        cases.push_back({"WavDataSizeBeyondTheFile", "wav", makeWav(s), true, true, "", pcmLeft, pcmRight});
    }
    {
        WavSpec s;
        s.data = le16Samples(pcm);
        s.data.resize(s.data.size() - 3); // the last frame is cut in the middle
        s.dataSizeField = 12;
        cases.push_back({"WavTruncatedInAFrame", "wav", makeWav(s), true, true, "", {a, 0.5f}, {-a, -0.5f}});
    }
    {
        WavSpec s;
        s.bits = 12;
        s.data = le16Samples(pcm);
        cases.push_back({"Wav12Bit",
                         "wav",
                         makeWav(s),
                         true,
                         false,
                         "That wave file has a bit depth of 12. You can only load 16/24/32 bit files",
                         {},
                         {}});
    }
    {
        WavSpec s;
        s.channels = 4;
        s.data = le16Samples({1, 2, 3, 4, 5, 6, 7, 8});
        cases.push_back({"Wav4Channels",
                         "wav",
                         makeWav(s),
                         true,
                         false,
                         "Sorry, you can only load mono or stereo wave files.",
                         {},
                         {}});
    }
    {
        // Other rates are converted (below); one the workbench cannot run at is not.
        WavSpec s;
        s.bits = 24;
        s.rate = 500;
        s.data = std::vector<uint8_t>(60, 1);
        cases.push_back(
            {"Wav24Bit500Hz",
             "wav",
             makeWav(s),
             true,
             false,
             "That wave file has a sample rate of 500 Hz. You can only load files of 1000 to 1000000 Hz.",
             {},
             {}});
    }
    {
        WavSpec s;
        s.bits = 8;
        s.channels = 1;
        s.data = {128, 0, 255, 192};
        cases.push_back({"Wav8BitMono",
                         "wav",
                         makeWav(s),
                         true,
                         true,
                         "",
                         {0.0f, -1.0f, 127.0f / 128, 0.5f},
                         {0.0f, -1.0f, 127.0f / 128, 0.5f}});
    }
    {
        WavSpec s;
        s.formatTag = 6; // A-law: 8 bits, but not PCM
        s.bits = 8;
        s.data = {1, 2, 3, 4};
        cases.push_back({"WavALaw",
                         "wav",
                         makeWav(s),
                         true,
                         false,
                         "That wave file uses a sample format that cannot be played (format 6). You can only "
                         "load PCM or floating-point wave files.",
                         {},
                         {}});
    }
    {
        // 32-bit integers (format 1) are integers, not floats.
        WavSpec s;
        s.bits = 32;
        s.data.clear();
        putLe(s.data, 0x40000000u, 4);
        putLe(s.data, 0xC0000000u, 4);
        cases.push_back({"Wav32BitInteger", "wav", makeWav(s), true, true, "", {0.5f}, {-0.5f}});
    }
    {
        // 24-bit samples in 32-bit containers (the block alignment says so):
        // the value sits in the top three bytes, the low byte is padding.
        WavSpec s;
        s.bits = 24;
        s.blockAlign = 8;
        s.data.clear();
        for (uint32_t v : {0x7FFFFF00u, 0x80000000u, 0x00000100u, 0xFFFFFF00u})
            putLe(s.data, v, 4);
        const float lsb = 1.0f / 8388608.0f;
        cases.push_back({"Wav24BitIn32BitContainers",
                         "wav",
                         makeWav(s),
                         true,
                         true,
                         "",
                         {8388607.0f * lsb, lsb},
                         {-1.0f, -lsb}});
    }
    {
        // 32-bit samples in 64-bit containers: the top four bytes carry the value.
        WavSpec s;
        s.bits = 32;
        s.blockAlign = 16;
        s.data.clear();
        for (uint64_t v : {0x4000000012345678ull, 0xC000000087654321ull})
            putLe(s.data, v, 8);
        cases.push_back({"Wav32BitIn64BitContainers", "wav", makeWav(s), true, true, "", {0.5f}, {-0.5f}});
    }
    {
        WavSpec s;
        s.formatTag = 3;
        s.bits = 32;
        s.channels = 1;
        const float v[3] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            0.25f};
        s.data.resize(12);
        std::memcpy(s.data.data(), v, 12);
        cases.push_back({"WavFloatNotANumber",
                         "wav",
                         makeWav(s),
                         true,
                         true,
                         "",
                         {0.0f, 0.0f, 0.25f},
                         {0.0f, 0.0f, 0.25f}});
    }
    {
        // 64-bit floats beyond float's range would narrow to infinities: they
        // are silenced like the other non-finite samples (WAV little-endian, AIFC big-endian).
        const double v[4] = {1e300, -1e300, std::numeric_limits<double>::quiet_NaN(), 0.25};
        WavSpec s;
        s.formatTag = 3;
        s.bits = 64;
        s.channels = 1;
        s.data.resize(sizeof v);
        std::memcpy(s.data.data(), v, sizeof v);
        cases.push_back({"WavDoubleBeyondFloat",
                         "wav",
                         makeWav(s),
                         true,
                         true,
                         "",
                         {0.0f, 0.0f, 0.0f, 0.25f},
                         {0.0f, 0.0f, 0.0f, 0.25f}});
        AiffSpec a;
        a.bits = 64;
        a.channels = 2;
        a.aifcCompression = "fl64";
        for (double d : v)
        {
            uint64_t u;
            std::memcpy(&u, &d, 8);
            putBe(a.data, u, 8);
        }
        cases.push_back(
            {"AifcDoubleBeyondFloat", "aifc", makeAiff(a), true, true, "", {0.0f, 0.0f}, {0.0f, 0.25f}});
    }
    {
        WavSpec s;
        cases.push_back(
            {"WavNoSound", "wav", makeWav(s), true, false, "That sound file holds no sound.", {}, {}});
    }
    {
        WavSpec s;
        s.data = le16Samples(pcm);
        std::vector<uint8_t> b = makeWav(s);
        b.resize(20);
        cases.push_back({"WavCutInTheHeader", "wav", b, false, false, "", {}, {}});
    }
    cases.push_back({"WavEmptyFile", "wav", {}, false, false, "", {}, {}});
    {
        WavSpec s;
        s.data = le16Samples(pcm);
        std::vector<uint8_t> b = makeWav(s);
        b[16] = 14; // a format chunk too short to hold the format
        cases.push_back({"WavShortFormatChunk", "wav", b, false, false, "", {}, {}});
    }
    {
        WavSpec s;
        s.data = le16Samples(pcm);
        std::vector<uint8_t> b = makeWav(s);
        std::memcpy(b.data() + 36, "junk", 4);
        cases.push_back({"WavWithoutData", "wav", b, false, false, "", {}, {}});
    }
    {
        WavSpec s;
        s.data = le16Samples(pcm);
        std::vector<uint8_t> b = makeWav(s);
        std::memcpy(b.data(), "RIFX", 4);
        cases.push_back({"WavNotRiff", "wav", b, false, false, "", {}, {}});
    }

    {
        AiffSpec s;
        s.data = be16Samples(pcm);
        s.commAfterSsnd = true;
        cases.push_back({"AiffCommAfterSound", "aif", makeAiff(s), true, true, "", pcmLeft, pcmRight});
    }
    {
        AiffSpec s;
        s.data = be16Samples(pcm);
        s.ssndOffset = 6; // the sound starts after the offset
        cases.push_back({"AiffSoundOffset", "aif", makeAiff(s), true, true, "", pcmLeft, pcmRight});
    }
    {
        AiffSpec s;
        s.bits = 20;
        s.channels = 1;
        s.data = {0x40, 0x00, 0x00, 0xC0, 0x00, 0x10};
        cases.push_back({"Aiff20Bit",
                         "aif",
                         makeAiff(s),
                         true,
                         true,
                         "",
                         {0.5f, float(int32_t(0xC0001000u)) / 2147483648.0f},
                         {0.5f, float(int32_t(0xC0001000u)) / 2147483648.0f}});
    }
    {
        AiffSpec s;
        s.bits = 32;
        s.data = {0x40, 0, 0, 0, 0xC0, 0, 0, 0}; // integers, not floats
        cases.push_back({"Aiff32BitInteger", "aif", makeAiff(s), true, true, "", {0.5f}, {-0.5f}});
    }
    {
        AiffSpec s;
        s.bits = 12;
        s.data = be16Samples(pcm);
        cases.push_back({"Aiff12Bit",
                         "aif",
                         makeAiff(s),
                         true,
                         false,
                         "That AIFF file has a bit depth of 12. You can only load 16/24/32 bit files",
                         {},
                         {}});
    }
    {
        AiffSpec s;
        s.channels = 3;
        s.data = be16Samples(pcm);
        cases.push_back({"Aiff3Channels",
                         "aif",
                         makeAiff(s),
                         true,
                         false,
                         "Sorry, you can only load mono or stereo AIFF files.",
                         {},
                         {}});
    }
    {
        AiffSpec s;
        s.rate = 2000000;
        s.data = be16Samples(pcm);
        cases.push_back(
            {"Aiff2MHz",
             "aiff",
             makeAiff(s),
             true,
             false,
             "That AIFF audio file has a sample rate of 2000000 Hz. You can only load files of 1000 to "
             "1000000 Hz.",
             {},
             {}});
    }
    {
        AiffSpec s;
        s.data = le16Samples(pcm);
        s.aifcCompression = "sowt"; // little-endian samples
        cases.push_back({"AifcLittleEndian", "aifc", makeAiff(s), true, true, "", pcmLeft, pcmRight});
    }
    {
        AiffSpec s;
        s.data = be16Samples(pcm);
        s.aifcCompression = "ima4";
        cases.push_back({"AifcCompressed",
                         "aif",
                         makeAiff(s),
                         true,
                         false,
                         "That AIFF file is compressed. You can only load uncompressed AIFF files.",
                         {},
                         {}});
    }
    {
        AiffSpec s;
        s.data = be16Samples(pcm);
        s.ssndSizeField = 0x7FFFFFF0; // claims far more sound than the file holds
        cases.push_back(
            {"AiffSoundSizeBeyondTheFile", "aif", makeAiff(s), true, true, "", pcmLeft, pcmRight});
    }
    {
        AiffSpec s;
        s.data = be16Samples(pcm);
        std::vector<uint8_t> b = makeAiff(s);
        std::memcpy(b.data() + 12, "CUMM", 4); // no COMM chunk anywhere
        cases.push_back({"AiffWithoutComm", "aif", b, false, false, "", {}, {}});
    }
    {
        AiffSpec s;
        s.data = be16Samples(pcm);
        std::vector<uint8_t> b = makeAiff(s);
        b.resize(30); // cut inside COMM
        cases.push_back({"AiffCutInComm", "aif", b, false, false, "", {}, {}});
    }
    return cases;
}

TEST(SoundFileReader, HandMadeFilesOpenValidateAndDecodeAsExpected)
{
    TempDir dir;
    RecordingMessages messages;
    for (const FileCase& c : fileCases())
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + "." + c.ext);
        writeBytes(path, c.bytes);
        SoundFileReader r;
        ASSERT_EQ(r.open(path), c.opens);
        if (!c.opens)
            continue;
        EXPECT_EQ(r.validate(), c.plays);
        EXPECT_EQ(r.getErrorText(), c.error);
        if (!c.plays)
            continue;
        std::vector<float> left, right;
        readFrames(r, c.left.size(), left, right);
        for (size_t k = 0; k < c.left.size(); ++k)
        {
            EXPECT_EQ(left[k], c.left[k]) << "frame " << k;
            EXPECT_EQ(right[k], c.right[k]) << "frame " << k;
        }
    }
    EXPECT_TRUE(messages.requests.empty()); // the reader itself says nothing about these
}

// True when the sound-file chooser's filter shows a file of that name.
bool listedByChooser(const std::string& name)
{
    std::string patterns = std::string(kSoundFileWildcard);
    patterns = patterns.substr(patterns.find('|') + 1) + ";";
    for (size_t start = 0, end; (end = patterns.find(';', start)) != std::string::npos; start = end + 1)
    {
        const std::string ending = patterns.substr(start + 1, end - start - 1); // "*.wav" -> ".wav"
        if (name.size() > ending.size() &&
            name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            return true;
    }
    return false;
}

// The file kind comes from the extension; any other name gets one notice.
// The chooser lists exactly the names the reader takes.
TEST(SoundFileReader, KindComesFromTheExtension)
{
    TempDir dir;
    WavSpec w;
    w.data = le16Samples({1, 2});
    AiffSpec a;
    a.data = be16Samples({1, 2});
    struct
    {
        const char* name;
        bool wav;
        bool supported;
        bool isWav, isAiff, isOgg;
    } cases[] = {
        {"take.wav", true, true, true, false, false},   {"take.WAV", true, true, true, false, false},
        {"take.Wav", true, false, false, false, false}, {"take.aif", false, true, false, true, false},
        {"take.aiff", false, true, false, true, false}, {"take.AIFF", false, true, false, true, false},
        {"take.mp3", true, false, false, false, false}, {"take", true, false, false, false, false},
        {"UPPER.WAV", true, true, true, false, false},  {"TAKE.AIF", false, true, false, true, false},
        {"take.aifc", false, true, false, true, false}, {"take.Aiff", false, false, false, false, false},
    };
    for (const char* name : {"loop.ogg", "LOOP.OGG", "loop.Ogg", "loop.ogg.txt"})
        EXPECT_EQ(listedByChooser(name), SoundFileReader::isSoundFileName(name)) << name;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingMessages messages;
        const std::string path = dir.file(c.name);
        writeBytes(path, c.wav ? makeWav(w) : makeAiff(a));
        SoundFileReader r;
        EXPECT_EQ(r.open(path), c.supported);
        EXPECT_EQ(r.isWav(), c.isWav);
        EXPECT_EQ(r.isAiff(), c.isAiff);
        EXPECT_EQ(r.isOgg(), c.isOgg);
        EXPECT_EQ(listedByChooser(c.name), c.supported);
        if (c.supported)
            EXPECT_TRUE(messages.requests.empty());
        else
        {
            ASSERT_EQ(messages.requests.size(), 1u);
            EXPECT_EQ(messages.requests[0].text, "This file is not supported.");
            EXPECT_EQ(messages.requests[0].title, "Audio Engine Info");
            EXPECT_TRUE(messages.requests[0].centred);
        }
    }
}

// A folder whose name holds ".wav" does not make the Ogg file in it a WAV.
TEST(SoundFileReader, OnlyTheFileNamesOwnExtensionCounts)
{
    TempDir dir;
    const std::string folder = dir.file("takes.wav");
    ASSERT_EQ(TempDir::run({"mkdir", folder}), 0);
    AiffSpec a;
    a.data = be16Samples({100, 200});
    writeBytes(folder + "/loop.aif", makeAiff(a));
    SoundFileReader r;
    ASSERT_TRUE(r.open(folder + "/loop.aif"));
    EXPECT_TRUE(r.isAiff());
    EXPECT_TRUE(r.validate());
}

TEST(SoundFileReader, AMissingFileFailsWithoutAMessage)
{
    RecordingMessages messages;
    SoundFileReader r;
    EXPECT_FALSE(r.open("/nonexistent/folder/take.wav"));
    EXPECT_FALSE(r.validate());
    EXPECT_TRUE(messages.requests.empty());
}

// ---------------------------------------------------------------------------
// Looping playback

TEST(SoundFileReader, PlaybackLoopsWithoutGapOrRepeat)
{
    TempDir dir;
    const int length = 100;
    std::vector<int> v;
    for (int i = 0; i < length; ++i)
        v.insert(v.end(), {i * 10, -i * 10});
    WavSpec s;
    s.data = le16Samples(v);
    const std::string path = dir.file("loop.wav");
    writeBytes(path, makeWav(s));

    // Requests shorter than, equal to, and longer than the whole sound.
    for (int request : {1, 37, 100, 250})
    {
        SCOPED_TRACE(request);
        SoundFileReader r;
        ASSERT_TRUE(r.open(path));
        ASSERT_TRUE(r.validate());
        int expected = 0;
        for (int call = 0; call < 20; ++call)
        {
            std::vector<float> left, right;
            readFrames(r, size_t(request), left, right);
            for (int k = 0; k < request; ++k, expected = (expected + 1) % length)
            {
                ASSERT_EQ(left[size_t(k)], float(expected * 10) / 32768.0f)
                    << "call " << call << " frame " << k;
                ASSERT_EQ(right[size_t(k)], float(-expected * 10) / 32768.0f);
            }
        }
    }
}

// A file at another rate than the audio runs at is converted on loading: the
// same tone at the same times, the channels kept apart. A file at the running
// rate plays sample for sample as stored.
TEST(SoundFileReader, FilesAtAnotherRateAreConvertedToTheRunningRate)
{
    struct
    {
        const char* name;
        bool aiff;
        int fileRate;
        int playRate;
    } cases[] = {
        {"Wav48kAt44k", false, 48000, 44100}, {"Aiff96kAt48k", true, 96000, 48000},
        {"Wav22kAt48k", false, 22050, 48000}, {"Wav44kAt44k", false, 44100, 44100},
        {"Aiff48kAt48k", true, 48000, 48000},
    };
    constexpr double kTone = 1000.0;
    constexpr size_t kFrames = 4800;
    TempDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A 1 kHz tone on the left, silence on the right.
        std::vector<int> pcm;
        for (size_t k = 0; k < kFrames; ++k)
        {
            pcm.push_back(int(std::lround(16384.0 * std::sin(2.0 * M_PI * kTone * double(k) / c.fileRate))));
            pcm.push_back(0);
        }
        const std::string path = dir.file(std::string(c.name) + (c.aiff ? ".aif" : ".wav"));
        if (c.aiff)
        {
            AiffSpec s;
            s.rate = uint32_t(c.fileRate);
            s.data = be16Samples(pcm);
            writeBytes(path, makeAiff(s));
        }
        else
        {
            WavSpec s;
            s.rate = uint32_t(c.fileRate);
            s.data = le16Samples(pcm);
            writeBytes(path, makeWav(s));
        }
        SoundFileReader r;
        ASSERT_TRUE(r.open(path, c.playRate));
        ASSERT_TRUE(r.validate()) << r.getErrorText();
        EXPECT_EQ(r.sampleRate(), c.fileRate);
        EXPECT_EQ(r.playRate(), c.playRate);
        const size_t frames = size_t(std::llround(double(kFrames) * c.playRate / c.fileRate));
        ASSERT_EQ(r.frameCount(), frames);
        std::vector<float> left, right;
        readFrames(r, frames, left, right);
        double worstLeft = 0.0, worstRight = 0.0;
        for (size_t k = 0; k < frames; ++k)
        {
            if (c.fileRate == c.playRate)
            {
                ASSERT_EQ(left[k], float(pcm[2 * k]) / 32768.0f) << "frame " << k;
                ASSERT_EQ(right[k], 0.0f) << "frame " << k;
                continue;
            }
            // The ends of a converted sound ring a little: the middle is compared.
            if (k < frames / 10 || k > frames - frames / 10)
                continue;
            const double want = 0.5 * std::sin(2.0 * M_PI * kTone * double(k) / c.playRate);
            worstLeft = std::max(worstLeft, std::fabs(double(left[k]) - want));
            worstRight = std::max(worstRight, std::fabs(double(right[k])));
        }
        EXPECT_LT(worstLeft, 1e-3);
        EXPECT_LT(worstRight, 1e-3);
    }
}

// A WAV or AIFF file with a chunk after its sound (tags: LIST, id3), played
// at another rate, plays exactly as the same file without that chunk: the
// last piece of its sound ends where the sound does, past the pad byte of
// an odd-sized one too.
TEST(SoundFileReader, AChunkAfterTheSoundIsNoPartOfIt)
{
    const struct
    {
        const char* name;
        bool aiff;
        int channels;
        int bits;
        uint32_t rate;
        size_t frames; // more than one piece; odd 8-bit mono ones end with a pad byte
        const char* chunk;
        int playRate;
        bool soundSizeUnstated; // AIFF: SSND says 0, COMM counts the frames
    } cases[] = {
        {"WAV, 16-bit stereo, LIST", false, 2, 16, 44100, 40000, "LIST", 48000, false},
        {"WAV, 8-bit mono, odd, id3", false, 1, 8, 22050, 40001, "id3 ", 44100, false},
        {"AIFF, 16-bit stereo, ID3", true, 2, 16, 48000, 40000, "ID3 ", 44100, false},
        {"AIFF, 8-bit mono, odd, ID3", true, 1, 8, 8000, 20001, "ID3 ", 48000, false},
        {"AIFF, 16-bit stereo, no sound size, ID3", true, 2, 16, 44100, 4410, "ID3 ", 44100, true},
        {"AIFF, 24-bit mono, no sound size, ID3", true, 1, 24, 48000, 40000, "ID3 ", 44100, true},
    };
    TempDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data;
        uint32_t state = 7;
        for (size_t i = 0; i < c.frames * size_t(c.channels * c.bits / 8); ++i)
            data.push_back(uint8_t(nextValue(state) >> 24));
        std::vector<uint8_t> plain;
        if (c.aiff)
        {
            AiffSpec s;
            s.channels = c.channels;
            s.bits = c.bits;
            s.rate = c.rate;
            s.data = data;
            if (c.soundSizeUnstated)
                s.ssndSizeField = 0;
            plain = makeAiff(s);
        }
        else
        {
            WavSpec s;
            s.channels = c.channels;
            s.bits = c.bits;
            s.rate = c.rate;
            s.data = data;
            plain = makeWav(s);
        }
        // The tag chunk: loud bytes, that would not pass for silence.
        std::vector<uint8_t> tagged = plain;
        putId(tagged, c.chunk);
        c.aiff ? putBe(tagged, 301, 4) : putLe(tagged, 301, 4);
        tagged.insert(tagged.end(), 301, 0x7F);
        tagged.push_back(0);
        const uint64_t size = tagged.size() - 8;
        for (size_t i = 0; i < 4; ++i)
            tagged[4 + i] = uint8_t(size >> (c.aiff ? 8 * (3 - i) : 8 * i));
        const std::string ext = c.aiff ? ".aif" : ".wav";
        writeBytes(dir.file("plain" + ext), plain);
        writeBytes(dir.file("tagged" + ext), tagged);

        SoundFileReader withoutTag, withTag;
        ASSERT_TRUE(withoutTag.open(dir.file("plain" + ext), c.playRate));
        ASSERT_TRUE(withoutTag.validate()) << withoutTag.getErrorText();
        ASSERT_TRUE(withTag.open(dir.file("tagged" + ext), c.playRate));
        ASSERT_TRUE(withTag.validate()) << withTag.getErrorText();
        const size_t frames = size_t(std::llround(double(c.frames) * c.playRate / c.rate));
        ASSERT_EQ(withoutTag.frameCount(), frames);
        ASSERT_EQ(withTag.frameCount(), frames);
        std::vector<float> left, right, tagLeft, tagRight;
        readFrames(withoutTag, frames, left, right);
        readFrames(withTag, frames, tagLeft, tagRight);
        for (size_t k = 0; k < frames; ++k)
        {
            ASSERT_EQ(tagLeft[k], left[k]) << "frame " << k;
            ASSERT_EQ(tagRight[k], right[k]) << "frame " << k;
        }
    }
}

// The 25-minute limit counts the sound as it will play, at the running rate,
// whatever the file's own rate.
TEST(SoundFileReader, TheLengthLimitCountsTheSoundAsItPlays)
{
    struct
    {
        int fileRate;
        int playRate;
        uint64_t fileFrames;
        bool loads;
    } cases[] = {
        {1000, 1000, 1500000, true}, // exactly 25 minutes
        {1000, 1000, 1500001, false},
        // 1500000.33 frames at the running rate round to exactly 25 minutes,
        // although the file holds a frame more than 25 minutes at its own rate.
        {3000, 1000, 4500001, true},
        {3000, 1000, 4500002, false},
        {1000, 2000, 1500000, true},
        {1000, 2000, 1500001, false},
    };
    TempDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.fileFrames) + " frames at " + std::to_string(c.fileRate) +
                     " Hz played at " + std::to_string(c.playRate) + " Hz");
        const std::string path = dir.file("long.wav");
        writeSilentWav(path, uint32_t(c.fileRate), 1, c.fileFrames);
        SoundFileReader r;
        ASSERT_TRUE(r.open(path, c.playRate));
        EXPECT_EQ(r.validate(), c.loads);
        if (c.loads)
        {
            EXPECT_EQ(r.frameCount(), size_t(std::llround(double(c.fileFrames) * c.playRate / c.fileRate)));
            EXPECT_EQ(r.getErrorText(), "");
        }
        else
        {
            EXPECT_EQ(r.frameCount(), 0u);
            EXPECT_EQ(r.getErrorText(),
                      "That sound file is too long. You can only load files of up to 25 minutes.");
        }
    }
}

// Whatever a float file holds, the sound it gives is finite: huge samples
// converted to another rate keep their size instead of overflowing the
// converter's sums, and what is not a number is silenced.
TEST(SoundFileReader, EverySoundIsFiniteConvertedOrNot)
{
    constexpr size_t kFrames = 4800;
    constexpr float kHuge = 1e37f;
    const float kMax = std::numeric_limits<float>::max();
    const float odd[] = {kMax, -kMax, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    WavSpec s;
    s.formatTag = 3;
    s.bits = 32;
    s.rate = 48000;
    for (size_t k = 0; k < kFrames; ++k)
    {
        const float frame[2] = {kHuge, odd[k % 5]}; // left a steady huge level, right the extremes
        uint32_t u[2];
        std::memcpy(u, frame, sizeof u);
        putLe(s.data, u[0], 4);
        putLe(s.data, u[1], 4);
    }
    TempDir dir;
    writeBytes(dir.file("huge.wav"), makeWav(s));
    for (int playRate : {48000, 44100, 96000})
    {
        SCOPED_TRACE(playRate);
        SoundFileReader r;
        ASSERT_TRUE(r.open(dir.file("huge.wav"), playRate));
        ASSERT_TRUE(r.validate()) << r.getErrorText();
        const size_t frames = r.frameCount();
        ASSERT_EQ(frames, size_t(std::llround(double(kFrames) * playRate / 48000.0)));
        std::vector<float> left, right;
        readFrames(r, frames, left, right);
        for (size_t k = 0; k < frames; ++k)
        {
            ASSERT_TRUE(std::isfinite(left[k])) << "frame " << k;
            ASSERT_TRUE(std::isfinite(right[k])) << "frame " << k;
            if (playRate == 48000)
            {
                ASSERT_EQ(left[k], kHuge) << "frame " << k;
                const float stored = odd[k % 5];
                ASSERT_EQ(right[k], std::isfinite(stored) ? stored : 0.0f) << "frame " << k;
            }
            else if (k > frames / 10 && k < frames - frames / 10)
            {
                ASSERT_NEAR(left[k] / kHuge, 1.0f, 1e-3f) << "frame " << k; // the ends ring a little
            }
        }
    }
}

// A load tells its progress piece by piece and stops, holding nothing, when
// the progress answers false; the next load works as ever.
TEST(SoundFileReader, ALoadTellsItsProgressAndCanBeCancelled)
{
    TempDir dir;
    std::vector<int> pcm;
    for (int k = 0; k < 100000; ++k)
        pcm.insert(pcm.end(), {(k * 7) % 3000 + 1, -((k * 11) % 3000) - 1});
    WavSpec s;
    s.rate = 48000;
    s.data = le16Samples(pcm);
    const std::string path = dir.file("take.wav");
    writeBytes(path, makeWav(s));
    for (int playRate : {48000, 44100})
    {
        SCOPED_TRACE(playRate);
        for (int cancelAt : {0, 1, 3})
        {
            SCOPED_TRACE(cancelAt);
            RecordingMessages messages;
            std::vector<double> told;
            SoundFileReader r;
            const bool opened = r.open(path, playRate,
                                       [&](double done)
                                       {
                                           told.push_back(done);
                                           return int(told.size()) != cancelAt;
                                       });
            for (size_t i = 1; i < told.size(); ++i)
                EXPECT_GT(told[i], told[i - 1]);
            if (cancelAt == 0)
            {
                EXPECT_GT(told.size(), 3u); // one piece at a time
                EXPECT_TRUE(opened);
                EXPECT_FALSE(r.wasCancelled());
                EXPECT_EQ(told.back(), 1.0);
                EXPECT_TRUE(r.validate());
                EXPECT_GT(r.frameCount(), 0u);
                continue;
            }
            EXPECT_FALSE(opened);
            EXPECT_TRUE(r.wasCancelled());
            EXPECT_EQ(told.size(), size_t(cancelAt));
            EXPECT_EQ(r.getOpenFailure(), "");
            EXPECT_FALSE(r.validate());
            EXPECT_EQ(r.frameCount(), 0u);
            std::vector<float> left, right;
            readFrames(r, 8, left, right);
            EXPECT_EQ(left, std::vector<float>(8, 0.0f));
            EXPECT_TRUE(messages.requests.empty());
            ASSERT_TRUE(r.open(path, playRate));
            EXPECT_FALSE(r.wasCancelled());
            EXPECT_TRUE(r.validate());
        }
    }
}

// A converter that refuses the rates says so, naming them and what it said.
TEST(SoundFileReader, AConversionThatFailsIsNamed)
{
    TempDir dir;
    WavSpec s;
    s.rate = 48000;
    s.data = le16Samples({100, 100, 200, 200});
    writeBytes(dir.file("take.wav"), makeWav(s));
    SoundFileReader r;
    ASSERT_TRUE(r.open(dir.file("take.wav"), 0)); // a running rate the converter refuses
    EXPECT_FALSE(r.validate());
    EXPECT_EQ(r.getErrorText(),
              "That wave file has a sample rate of 48000 Hz, and converting it to 0 Hz, the rate "
              "the audio runs at, failed (I/O ratio out-of-range). You can only load files at 0 Hz.");
}

TEST(SoundFileReader, NothingLoadedGivesSilence)
{
    SoundFileReader r;
    std::vector<float> left, right;
    readFrames(r, 64, left, right);
    for (size_t k = 0; k < 64; ++k)
    {
        EXPECT_EQ(left[k], 0.0f);
        EXPECT_EQ(right[k], 0.0f);
    }
    // A file that fails validation does not play either.
    TempDir dir;
    WavSpec s;
    s.rate = 500;
    s.data = le16Samples({1000, 1000});
    writeBytes(dir.file("x.wav"), makeWav(s));
    ASSERT_TRUE(r.open(dir.file("x.wav")));
    ASSERT_FALSE(r.validate());
    readFrames(r, 4, left, right);
    EXPECT_EQ(left[0], 0.0f);
}

// A new load starts at the beginning of its sound; a validation failure
// text does not linger into the next open.
TEST(SoundFileReader, OpeningAnotherFileStartsAfresh)
{
    TempDir dir;
    WavSpec bad;
    bad.rate = 500;
    bad.data = le16Samples({1, 1});
    writeBytes(dir.file("bad.wav"), makeWav(bad));
    WavSpec good;
    good.data = le16Samples({100, 100, 200, 200, 300, 300});
    writeBytes(dir.file("good.wav"), makeWav(good));

    SoundFileReader r;
    ASSERT_TRUE(r.open(dir.file("good.wav")));
    ASSERT_TRUE(r.validate());
    std::vector<float> left, right;
    readFrames(r, 2, left, right);
    EXPECT_EQ(r.position(), 2u);
    ASSERT_TRUE(r.open(dir.file("bad.wav")));
    EXPECT_FALSE(r.validate());
    EXPECT_FALSE(r.getErrorText().empty());
    ASSERT_TRUE(r.open(dir.file("good.wav")));
    EXPECT_EQ(r.getErrorText(), "");
    EXPECT_TRUE(r.validate());
    readFrames(r, 1, left, right);
    EXPECT_EQ(left[0], 100.0f / 32768.0f);
}

// ---------------------------------------------------------------------------
// Ogg Vorbis, compared with what the reference decoder makes of the file.

struct OggCase
{
    const char* name;
    int channels;
    int rate;
    bool plays;
    int playRate = 0; // 0: the file's own rate, where the sound is the decoder's, unconverted
};

class OggFiles : public ::testing::TestWithParam<OggCase>
{
};

TEST_P(OggFiles, DecodeAsTheReferenceDecoderDoes)
{
    const OggCase c = GetParam();
    TempDir dir;
    const size_t frames = 20000;
    std::vector<int> v;
    for (size_t k = 0; k < frames; ++k)
        for (int ch = 0; ch < c.channels; ++ch)
            v.push_back(int(12000.0 * std::sin(0.01 * double(k) * (ch + 1))));
    WavSpec s;
    s.channels = c.channels;
    s.rate = uint32_t(c.rate);
    s.data = le16Samples(v);
    writeBytes(dir.file("src.wav"), makeWav(s));
    const int enc =
        TempDir::run({"oggenc", "-Q", "-q", "4", "-o", dir.file("take.ogg"), dir.file("src.wav")});
    if (enc == -1)
        GTEST_SKIP() << "oggenc is not installed";
    ASSERT_EQ(enc, 0);

    const int playRate = c.playRate ? c.playRate : c.rate;
    SoundFileReader r;
    ASSERT_TRUE(r.open(dir.file("take.ogg"), playRate));
    EXPECT_TRUE(r.isOgg());
    EXPECT_EQ(r.validate(), c.plays) << r.getErrorText();
    if (!c.plays)
    {
        EXPECT_EQ(r.getErrorText(), "Sorry, you can only load mono or stereo Ogg Vorbis files.");
        return;
    }
    ASSERT_EQ(TempDir::run({"oggdec", "-Q", "-R", "-b", "16", "-e", "0", "-s", "1", "-o", dir.file("ref.raw"),
                            dir.file("take.ogg")}),
              0);
    const std::vector<uint8_t> ref = readBytes(dir.file("ref.raw"));
    const size_t refFrames = ref.size() / size_t(2 * c.channels);
    auto refSample = [&](size_t k, int ch)
    {
        const size_t at = (k * size_t(c.channels) + size_t(ch)) * 2;
        return float(int16_t(ref[at] | (ref[at + 1] << 8))) / 32768.0f;
    };
    if (playRate != c.rate)
    {
        // Converted: as long as the decoder's sound at the running rate, and
        // as loud (the same tones, only sampled more or less often).
        const size_t frames = size_t(std::llround(double(refFrames) * playRate / c.rate));
        ASSERT_EQ(r.frameCount(), frames);
        std::vector<float> left, right;
        readFrames(r, frames, left, right);
        const auto rms = [](auto sample, size_t from, size_t to)
        {
            double sum = 0.0;
            for (size_t k = from; k < to; ++k)
                sum += double(sample(k)) * double(sample(k));
            return std::sqrt(sum / double(to - from));
        };
        for (int ch = 0; ch < 2; ++ch)
        {
            const std::vector<float>& got = ch == 0 ? left : right;
            const int refCh = c.channels == 2 ? ch : 0;
            const double want =
                rms([&](size_t k) { return refSample(k, refCh); }, refFrames / 10, refFrames * 9 / 10);
            const double have = rms([&](size_t k) { return got[k]; }, frames / 10, frames * 9 / 10);
            EXPECT_NEAR(have / want, 1.0, 0.01) << "channel " << ch;
        }
        return;
    }
    ASSERT_EQ(r.frameCount(), refFrames);
    std::vector<float> left, right;
    readFrames(r, refFrames, left, right);
    for (size_t k = 0; k < refFrames; ++k)
    {
        ASSERT_EQ(left[k], refSample(k, 0)) << "frame " << k;
        ASSERT_EQ(right[k], refSample(k, c.channels == 2 ? 1 : 0)) << "frame " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Reader, OggFiles,
                         ::testing::Values(OggCase{"Stereo", 2, 44100, true}, OggCase{"Mono", 1, 44100, true},
                                           OggCase{"At48k", 2, 48000, true},
                                           OggCase{"At48kPlayedAt44k", 2, 48000, true, 44100},
                                           OggCase{"MonoAt22kPlayedAt48k", 1, 22050, true, 48000},
                                           OggCase{"ThreeChannels", 3, 44100, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Rewrites the length an Ogg file states, the granule position of its last
// page, with the page's CRC made good again, so the decoder takes the page.
void stateOggLength(const std::string& path, uint64_t granule)
{
    std::vector<uint8_t> bytes = readBytes(path);
    const std::vector<OggPage> pages = oggPages(bytes);
    ASSERT_FALSE(pages.empty());
    const OggPage last = pages.back();
    const uint32_t stored = uint32_t(bytes[last.at + 22]) | uint32_t(bytes[last.at + 23]) << 8 |
                            uint32_t(bytes[last.at + 24]) << 16 | uint32_t(bytes[last.at + 25]) << 24;
    std::vector<uint8_t> zeroed = bytes;
    for (size_t i = 22; i < 26; ++i)
        zeroed[last.at + i] = 0;
    ASSERT_EQ(oggCrc(zeroed.data() + last.at, last.length), stored) << "the CRC is computed as the file's";
    for (int i = 0; i < 8; ++i)
        bytes[last.at + size_t(6 + i)] = uint8_t(granule >> (8 * i));
    fixOggCrc(bytes, last);
    writeBytes(path, bytes);
}

// The length an Ogg file's last page states is only a hint: its sound is
// what decodes, as libvorbisfile's own decoder gives it, and the 25-minute
// limit counts what decodes, whatever the page says.
TEST(SoundFileReader, AnOggFileIsAsLongAsWhatDecodesWhateverLengthItStates)
{
    TempDir dir;
    constexpr int kRate = 44100;
    constexpr size_t kFrames = size_t(kRate) * 20;
    std::vector<int> v;
    for (size_t k = 0; k < kFrames; ++k)
        v.insert(v.end(),
                 {int(12000.0 * std::sin(0.01 * double(k))), int(9000.0 * std::sin(0.02 * double(k)))});
    WavSpec s;
    s.data = le16Samples(v);
    writeBytes(dir.file("src.wav"), makeWav(s));
    const int enc =
        TempDir::run({"oggenc", "-Q", "-q", "2", "-o", dir.file("take.ogg"), dir.file("src.wav")});
    if (enc == -1)
        GTEST_SKIP() << "oggenc is not installed";
    ASSERT_EQ(enc, 0);
    SoundFileReader whole;
    ASSERT_TRUE(whole.open(dir.file("take.ogg"), kRate));
    ASSERT_TRUE(whole.validate()) << whole.getErrorText();
    const size_t stated = whole.frameCount();
    ASSERT_NEAR(double(stated), double(kFrames), 2048.0);

    const struct
    {
        const char* name;
        uint64_t granule;
    } cases[] = {
        {"no length", 0},
        {"one second", uint64_t(kRate)},
        {"forty minutes", uint64_t(kRate) * 60 * 40},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".ogg");
        std::filesystem::copy_file(dir.file("take.ogg"), path);
        stateOggLength(path, c.granule);
        // What the reference decoder makes of the damaged file.
        ASSERT_EQ(TempDir::run({"oggdec", "-Q", "-R", "-b", "16", "-e", "0", "-s", "1", "-o",
                                dir.file("ref.raw"), path}),
                  0);
        const std::vector<uint8_t> ref = readBytes(dir.file("ref.raw"));
        const size_t refFrames = ref.size() / 4;
        ASSERT_GT(refFrames, stated - 2048) << "the decoder gives nearly all of it";

        SoundFileReader r;
        ASSERT_TRUE(r.open(path, kRate));
        ASSERT_TRUE(r.validate()) << r.getErrorText();
        ASSERT_EQ(r.frameCount(), refFrames);
        std::vector<float> left, right;
        readFrames(r, refFrames, left, right);
        for (size_t k = 0; k < refFrames; ++k)
        {
            ASSERT_EQ(left[k], float(int16_t(ref[4 * k] | ref[4 * k + 1] << 8)) / 32768.0f) << k;
            ASSERT_EQ(right[k], float(int16_t(ref[4 * k + 2] | ref[4 * k + 3] << 8)) / 32768.0f) << k;
        }
        // Converted as it loads, it is as long at the running rate.
        SoundFileReader converted;
        ASSERT_TRUE(converted.open(path, 48000));
        ASSERT_TRUE(converted.validate()) << converted.getErrorText();
        EXPECT_EQ(converted.frameCount(), size_t(std::llround(double(refFrames) * 48000 / kRate)));
    }

    // Over 25 minutes of sound that states one second is too long all the same.
    WavSpec quiet;
    quiet.channels = 1;
    quiet.rate = 8000;
    quiet.dataSizeField = int64_t(SoundFileReader::kMaxSeconds + 2) * 8000 * 2;
    writeBytes(dir.file("long.wav"), makeWav(quiet));
    std::filesystem::resize_file(dir.file("long.wav"), 44 + uint64_t(quiet.dataSizeField));
    ASSERT_EQ(TempDir::run({"oggenc", "-Q", "-q", "0", "-o", dir.file("long.ogg"), dir.file("long.wav")}), 0);
    stateOggLength(dir.file("long.ogg"), 8000);
    SoundFileReader r;
    ASSERT_TRUE(r.open(dir.file("long.ogg"), 8000));
    EXPECT_FALSE(r.validate());
    EXPECT_EQ(r.getErrorText(), "That sound file is too long. You can only load files of up to 25 minutes.");
    EXPECT_EQ(r.frameCount(), 0u);
}

TEST(SoundFileReader, AnOggFileTheDecoderRefusesFailsToOpen)
{
    TempDir dir;
    writeBytes(dir.file("noise.ogg"), std::vector<uint8_t>(5000, 0x4F));
    writeBytes(dir.file("empty.ogg"), {});
    SoundFileReader r;
    EXPECT_FALSE(r.open(dir.file("noise.ogg")));
    EXPECT_FALSE(r.open(dir.file("empty.ogg")));
    EXPECT_FALSE(r.validate());
}

// ---------------------------------------------------------------------------
// Damaged and chained Ogg Vorbis files.

// Where the pages of a damaged file end: the end of the failing link's
// second page, which holds its setup header, is where the decoder stands
// when it gives up on the link.
size_t setupPageEnd(const std::string& path, size_t linkAt)
{
    const std::vector<OggPage> pages = oggPages(readBytes(path));
    for (size_t i = 0; i + 1 < pages.size(); ++i)
        if (pages[i].at >= linkAt)
            return pages[i + 1].at + pages[i + 1].length;
    return 0;
}

// A damaged Ogg file never takes the program down: decoding stops at the
// decoder's first error (a lost page, a hole, is passed over as the
// reference decoder does), and the file is refused saying where it broke
// off, in its sound and in the file, with nothing of it held.
TEST(SoundFileReader, ADamagedOggFileIsRefusedSayingWhereDecodingStopped)
{
    TempDir dir;
    const OggTone shortMono{22050, 1, 6615, 440.0, 440.0, 0.5};
    const OggTone stereo{44100, 2, 132300, 440.0, 660.0, 0.5};
    const int enc = encodeOggTone(dir.path(), dir.file("short.ogg"), shortMono, 1);
    if (enc == -1)
        GTEST_SKIP() << "oggenc is not installed";
    ASSERT_EQ(enc, 0);
    ASSERT_EQ(encodeOggTone(dir.path(), dir.file("stereo.ogg"), stereo, 2), 0);
    chainFiles({dir.file("short.ogg"), dir.file("stereo.ogg")}, dir.file("chain.ogg"));
    const size_t secondLink = readBytes(dir.file("short.ogg")).size();
    const size_t chainSize = readBytes(dir.file("chain.ogg")).size();

    // The setup header of the only link, and of a chained file's second link.
    ASSERT_GT(damageSetupHeader(dir.file("short.ogg"), dir.file("setup.ogg")), 0u)
        << "no bit of the setup header makes the decoder fail";
    ASSERT_GT(damageSetupHeader(dir.file("stereo.ogg"), dir.file("stereo setup.ogg")), 0u);
    chainFiles({dir.file("short.ogg"), dir.file("stereo setup.ogg")}, dir.file("second setup.ogg"));
    // And a third link's, after 0.30 s and 3.00 s of the links before it.
    ASSERT_EQ(encodeOggTone(dir.path(), dir.file("third.ogg"), {44100, 2, 22050, 500.0, 700.0, 0.5}, 3), 0);
    ASSERT_GT(damageSetupHeader(dir.file("third.ogg"), dir.file("third setup.ogg")), 0u);
    chainFiles({dir.file("short.ogg"), dir.file("stereo.ogg"), dir.file("third setup.ogg")},
               dir.file("third link setup.ogg"));
    const size_t thirdLink = chainSize;
    const size_t thirdChainSize = readBytes(dir.file("third link setup.ogg")).size();
    // An audio page hit: where its stream's serial number is, or its
    // capture pattern, with the CRC made good; in its sound without. The
    // decoder loses that page (a hole) and plays on.
    const std::vector<uint8_t> clean = readBytes(dir.file("stereo.ogg"));
    const std::vector<OggPage> pages = oggPages(clean);
    ASSERT_GE(pages.size(), 4u);
    const OggPage audio = pages[2]; // after the two header pages
    for (const auto& [name, at] :
         std::vector<std::pair<std::string, size_t>>{{"serial.ogg", audio.at + 15},
                                                     {"capture.ogg", audio.at + 3},
                                                     {"hole.ogg", audio.at + audio.length / 2}})
    {
        std::vector<uint8_t> bytes = clean;
        bytes[at] ^= 0x01;
        if (name != "hole.ogg")
            fixOggCrc(bytes, audio);
        writeBytes(dir.file(name), bytes);
    }
    // The first audio page's segment count hit: the pages after it no
    // longer line up, and none of the sound the file states decodes.
    std::vector<uint8_t> lost = clean;
    lost[audio.at + 26] ^= 0x80;
    fixOggCrc(lost, audio);
    writeBytes(dir.file("segments.ogg"), lost);

    // Where decoding stopped: in the sound, and in the file (the end of the
    // failing link's setup header, as far as the decoder had read).
    const auto damaged = [](const char* seconds, size_t byte, size_t of)
    {
        return std::string("That Ogg Vorbis file is damaged: decoding stopped ") + seconds +
               " s into its sound, at byte " + std::to_string(byte) + " of " + std::to_string(of) + ".";
    };
    const struct
    {
        const char* name;
        std::string path;
        std::string refused; // the message; empty: it loads
    } cases[] = {
        {"setup header", dir.file("setup.ogg"),
         damaged("0.00", setupPageEnd(dir.file("setup.ogg"), 0), readBytes(dir.file("short.ogg")).size())},
        {"second link's setup header", dir.file("second setup.ogg"),
         damaged("0.30", setupPageEnd(dir.file("chain.ogg"), secondLink), chainSize)},
        {"third link's setup header", dir.file("third link setup.ogg"),
         damaged("3.30", setupPageEnd(dir.file("third link setup.ogg"), thirdLink), thirdChainSize)},
        {"audio page's serial number", dir.file("serial.ogg"), ""},
        {"audio page's capture pattern", dir.file("capture.ogg"), ""},
        {"audio page's sound", dir.file("hole.ogg"), ""},
        // Nothing decodes, and the file no longer states a length either.
        {"audio page's segment count", dir.file("segments.ogg"), "That sound file holds no sound."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingMessages messages;
        const int ref = TempDir::run({"oggdec", "-Q", "-R", "-o", dir.file("ref.raw"), c.path});
        for (int playRate : {44100, 48000})
        {
            SCOPED_TRACE(playRate);
            SoundFileReader r;
            ASSERT_TRUE(r.open(c.path, playRate)) << r.getOpenFailure();
            if (c.refused.empty())
            {
                // The sound of the pages that remain, as the reference decoder gives it.
                ASSERT_EQ(ref, 0);
                ASSERT_TRUE(r.validate()) << r.getErrorText();
                const std::vector<uint8_t> raw = readBytes(dir.file("ref.raw"));
                const size_t frames = raw.size() / 4;
                ASSERT_GT(frames, 0u);
                EXPECT_LT(frames, stereo.frames);
                if (playRate != 44100)
                {
                    EXPECT_EQ(r.frameCount(), size_t(std::llround(double(frames) * playRate / 44100)));
                    continue;
                }
                ASSERT_EQ(r.frameCount(), frames);
                std::vector<float> left, right;
                readFrames(r, frames, left, right);
                for (size_t k = 0; k < frames; ++k)
                {
                    ASSERT_EQ(left[k], float(int16_t(raw[4 * k] | raw[4 * k + 1] << 8)) / 32768.0f) << k;
                    ASSERT_EQ(right[k], float(int16_t(raw[4 * k + 2] | raw[4 * k + 3] << 8)) / 32768.0f) << k;
                }
                continue;
            }
            EXPECT_FALSE(r.validate());
            EXPECT_EQ(r.getErrorText(), c.refused);
            EXPECT_EQ(r.frameCount(), 0u);
            std::vector<float> left, right;
            readFrames(r, 16, left, right);
            EXPECT_EQ(left, std::vector<float>(16, 0.0f));
        }
        EXPECT_TRUE(messages.requests.empty());
    }
    // The setup header damaged is one the reference decoder cannot get past either.
    EXPECT_NE(TempDir::run({"oggdec", "-Q", "-R", "-o", dir.file("ref.raw"), dir.file("setup.ogg")}), 0);
}

// The granule position of an Ogg page: the frames decoded by its end.
uint64_t pageGranule(const std::vector<uint8_t>& bytes, const OggPage& page)
{
    uint64_t granule = 0;
    for (int i = 7; i >= 0; --i)
        granule = granule << 8 | bytes[page.at + 6 + size_t(i)];
    return granule;
}

// First pages of other streams in the middle of a link (a page or a run of
// pages spliced in, or pages whose headers were damaged into such pages)
// are passed over, as a player passes them: the sound around them plays,
// and where a later link truly cannot be decoded the refusal names the
// place in the file as it is.
TEST(SoundFileReader, StrayFirstPagesOfOtherStreamsArePassedOver)
{
    TempDir dir;
    const OggTone tone{44100, 2, 441000, 440.0, 660.0, 0.5};
    const int enc = encodeOggTone(dir.path(), dir.file("take.ogg"), tone, 7);
    if (enc == -1)
        GTEST_SKIP() << "oggenc is not installed";
    ASSERT_EQ(enc, 0);
    ASSERT_EQ(encodeOggTone(dir.path(), dir.file("other.ogg"), {22050, 1, 2205, 300.0, 300.0, 0.5}, 8), 0);
    ASSERT_EQ(encodeOggTone(dir.path(), dir.file("next.ogg"), {44100, 2, 22050, 500.0, 700.0, 0.5}, 9), 0);
    ASSERT_GT(damageSetupHeader(dir.file("next.ogg"), dir.file("next setup.ogg")), 0u);
    const std::vector<uint8_t> clean = readBytes(dir.file("take.ogg"));
    const std::vector<OggPage> pages = oggPages(clean);
    ASSERT_GT(pages.size(), 8u);
    // Page 5, as the pages number themselves (from 0): the pages before it
    // hold sound.
    const OggPage page5 = pages[5];
    ASSERT_GT(pageGranule(clean, pages[4]), 0u);

    // Another stream's first page spliced in before page 5.
    const std::vector<uint8_t> other = readBytes(dir.file("other.ogg"));
    const OggPage otherFirst = oggPages(other).front();
    std::vector<uint8_t> spliced(clean.begin(), clean.begin() + long(page5.at));
    spliced.insert(spliced.end(), other.begin() + long(otherFirst.at),
                   other.begin() + long(otherFirst.at + otherFirst.length));
    spliced.insert(spliced.end(), clean.begin() + long(page5.at), clean.end());
    writeBytes(dir.file("spliced.ogg"), spliced);
    // Pages from page 5 on put under serial numbers of their own, the
    // first-page flag set where asked.
    const auto turn = [&](const std::string& name, const std::vector<std::pair<uint32_t, bool>>& serials)
    {
        std::vector<uint8_t> bytes = clean;
        for (size_t i = 0; i < serials.size(); ++i)
        {
            const OggPage& page = pages[5 + i];
            if (serials[i].second)
                bytes[page.at + 5] |= 0x02;
            for (size_t b = 0; b < 4; ++b)
                bytes[page.at + 14 + b] = uint8_t(serials[i].first >> (8 * b));
            fixOggCrc(bytes, page);
        }
        writeBytes(dir.file(name), bytes);
    };
    turn("turned.ogg", {{999, true}});
    turn("two turned.ogg", {{999, true}, {1000, true}});
    turn("two turned, one serial.ogg", {{999, true}, {999, true}});
    turn("stream of two pages.ogg", {{999, true}, {999, false}});
    chainFiles({dir.file("spliced.ogg"), dir.file("next setup.ogg")}, dir.file("then damaged.ogg"));
    const size_t thenDamagedSize = readBytes(dir.file("then damaged.ogg")).size();

    SoundFileReader whole;
    ASSERT_TRUE(whole.open(dir.file("take.ogg"), 44100));
    ASSERT_TRUE(whole.validate()) << whole.getErrorText();
    const size_t frames = whole.frameCount();
    std::vector<float> wholeLeft, wholeRight;
    readFrames(whole, frames, wholeLeft, wholeRight);

    const struct
    {
        const char* name;
        const char* file;
        int pagesLost;
        std::string refused; // empty: it loads
    } cases[] = {
        {"first page spliced in", "spliced.ogg", 0, ""},
        {"a page turned into a first page", "turned.ogg", 1, ""},
        {"two pages turned into first pages", "two turned.ogg", 2, ""},
        {"two pages turned into first pages of one serial", "two turned, one serial.ogg", 2, ""},
        {"a stream of two pages spliced in", "stream of two pages.ogg", 2, ""},
        {"first page spliced in, then a damaged link", "then damaged.ogg", 0,
         "That Ogg Vorbis file is damaged: decoding stopped 10.00 s into its sound, at byte " +
             std::to_string(setupPageEnd(dir.file("then damaged.ogg"), spliced.size())) + " of " +
             std::to_string(thenDamagedSize) + "."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingMessages messages;
        // What the reference decoder makes of the pages lost.
        size_t refFrames = frames;
        if (c.pagesLost > 0)
        {
            ASSERT_EQ(TempDir::run({"oggdec", "-Q", "-R", "-o", dir.file("ref.raw"), dir.file(c.file)}), 0);
            refFrames = readBytes(dir.file("ref.raw")).size() / 4;
            ASSERT_GT(refFrames, pageGranule(clean, pages[4]));
        }
        for (int playRate : {44100, 48000})
        {
            SCOPED_TRACE(playRate);
            SoundFileReader r;
            ASSERT_TRUE(r.open(dir.file(c.file), playRate)) << r.getOpenFailure();
            if (!c.refused.empty())
            {
                EXPECT_FALSE(r.validate());
                EXPECT_EQ(r.getErrorText(), c.refused);
                EXPECT_EQ(r.frameCount(), 0u);
                continue;
            }
            ASSERT_TRUE(r.validate()) << r.getErrorText();
            if (playRate != 44100)
            {
                if (c.pagesLost == 0)
                    EXPECT_EQ(r.frameCount(), size_t(std::llround(double(frames) * playRate / 44100)));
                else
                    EXPECT_GE(r.frameCount(), size_t(std::llround(double(refFrames) * playRate / 44100)));
                continue;
            }
            std::vector<float> left, right;
            readFrames(r, r.frameCount(), left, right);
            if (c.pagesLost == 0)
            {
                // Every page of the link is there: the sound as the file was.
                ASSERT_EQ(r.frameCount(), frames);
                EXPECT_TRUE(left == wholeLeft);
                EXPECT_TRUE(right == wholeRight);
                continue;
            }
            // Pages of the link are lost: the sound before them as it was,
            // and all the rest that the reference decoder plays.
            EXPECT_GE(r.frameCount(), refFrames);
            EXPECT_LT(r.frameCount(), frames);
            const size_t before = size_t(pageGranule(clean, pages[4]));
            EXPECT_TRUE(std::equal(left.begin(), left.begin() + long(before), wholeLeft.begin()));
            EXPECT_TRUE(std::equal(right.begin(), right.begin() + long(before), wholeRight.begin()));
        }
        EXPECT_TRUE(messages.requests.empty());
    }
}

// Pages of several streams interleaved, as files pieced together from
// others hold them: a link during whose pages another stream begins (its
// first page, or its first pages together or apart, inside that link), a
// stray first page of a stream after it with the rest of the other
// stream's pages, bytes that begin no page, a link whose stream begins
// again under that same serial number, a stray page of a stream that has
// ended and a first page cut short at the end. Every link plays whole, one
// after the other, as each plays alone: the stream that began inside the
// link before it plays once that link has ended (the decoder, reading
// without seeking, can follow one stream of a link at a time); nothing is
// refused as damaged.
TEST(SoundFileReader, LinksPlayThroughPagesOfOtherStreamsInterleaved)
{
    TempDir dir;
    const int enc =
        encodeOggTone(dir.path(), dir.file("first.ogg"), {44100, 2, 22050, 440.0, 660.0, 0.5}, 11);
    if (enc == -1)
        GTEST_SKIP() << "oggenc is not installed";
    ASSERT_EQ(enc, 0);
    // Long enough for two pages of sound.
    ASSERT_EQ(encodeOggTone(dir.path(), dir.file("second.ogg"), {44100, 1, 176400, 500.0, 500.0, 0.5}, 14),
              0);
    ASSERT_EQ(encodeOggTone(dir.path(), dir.file("inside.ogg"), {32000, 1, 19200, 300.0, 300.0, 0.5}, 15), 0);
    const std::vector<uint8_t> first = readBytes(dir.file("first.ogg"));
    const std::vector<uint8_t> second = readBytes(dir.file("second.ogg"));
    const std::vector<uint8_t> inside = readBytes(dir.file("inside.ogg"));
    const std::vector<OggPage> firstPages = oggPages(first);
    const std::vector<OggPage> secondPages = oggPages(second);
    const std::vector<OggPage> insidePages = oggPages(inside);
    ASSERT_GE(secondPages.size(), 4u);
    ASSERT_GE(insidePages.size(), 3u);
    // The other stream's first pages inside the second link: page k of it
    // before the second link's page before[k] (one of its pages of sound).
    const struct
    {
        const char* name;
        std::vector<size_t> before;
    } cases[] = {
        {"its first page inside", {2}},
        {"its first two pages together inside", {2, 2}},
        {"its first two pages apart inside", {2, 3}},
    };
    const std::vector<uint8_t> noPage(190, 0x5A);
    for (const auto& c : cases)
    {
        std::vector<uint8_t> bytes;
        const auto add = [&](const std::vector<uint8_t>& from, const OggPage& page, size_t length = SIZE_MAX)
        {
            bytes.insert(bytes.end(), from.begin() + long(page.at),
                         from.begin() + long(page.at + std::min(length, page.length)));
        };
        const auto addAll = [&](const std::vector<uint8_t>& from)
        { bytes.insert(bytes.end(), from.begin(), from.end()); };
        addAll(first);
        for (size_t i = 0; i < secondPages.size(); ++i)
        {
            for (size_t k = 0; k < c.before.size(); ++k)
                if (c.before[k] == i)
                    add(inside, insidePages[k]);
            add(second, secondPages[i]);
        }
        // A stray copy of the first link's first page, the rest of the
        // other stream, bytes that begin no page.
        add(first, firstPages[0]);
        for (size_t i = c.before.size(); i < insidePages.size(); ++i)
            add(inside, insidePages[i]);
        addAll(noPage);
        // The first link again, a page of the second after its end, bytes
        // that begin no page, and a first page cut short.
        addAll(first);
        add(second, secondPages[1]);
        addAll(noPage);
        add(first, firstPages[0], firstPages[0].length - 20);
        writeBytes(dir.file(std::string(c.name) + ".ogg"), bytes);
    }

    for (int playRate : {44100, 48000})
    {
        SCOPED_TRACE(playRate);
        SoundFileReader alone[3];
        std::vector<float> aloneLeft[3], aloneRight[3];
        const char* names[3] = {"first.ogg", "second.ogg", "inside.ogg"};
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE(alone[i].open(dir.file(names[i]), playRate));
            ASSERT_TRUE(alone[i].validate()) << alone[i].getErrorText();
            readFrames(alone[i], alone[i].frameCount(), aloneLeft[i], aloneRight[i]);
        }
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            RecordingMessages messages;
            SoundFileReader r;
            ASSERT_TRUE(r.open(dir.file(std::string(c.name) + ".ogg"), playRate)) << r.getOpenFailure();
            ASSERT_TRUE(r.validate()) << r.getErrorText();
            const size_t frames = 2 * alone[0].frameCount() + alone[1].frameCount() + alone[2].frameCount();
            ASSERT_EQ(r.frameCount(), frames);
            EXPECT_TRUE(messages.requests.empty());
            if (playRate != 44100)
                continue;
            // The first link, the second, the one that began inside it, the
            // first again.
            std::vector<float> left, right;
            readFrames(r, frames, left, right);
            for (int side = 0; side < 2; ++side)
            {
                const std::vector<float>* alones = side == 0 ? aloneLeft : aloneRight;
                std::vector<float> expected;
                for (int i : {0, 1, 2, 0})
                    expected.insert(expected.end(), alones[i].begin(), alones[i].end());
                EXPECT_TRUE((side == 0 ? left : right) == expected) << "side " << side;
            }
        }
    }
}

// Counts a tone's frequency by its rising zero crossings over a stretch of samples.
double toneHz(const std::vector<float>& samples, size_t from, size_t to, int rate)
{
    size_t first = 0, last = 0, crossings = 0;
    for (size_t k = from + 1; k < to; ++k)
        if (samples[k - 1] < 0.0f && samples[k] >= 0.0f)
        {
            if (crossings++ == 0)
                first = k;
            last = k;
        }
    return crossings > 1 ? double(crossings - 1) * rate / double(last - first) : 0.0;
}

double peak(const std::vector<float>& samples, size_t from, size_t to)
{
    float most = 0.0f;
    for (size_t k = from; k < to; ++k)
        most = std::max(most, std::fabs(samples[k]));
    return most;
}

// Each link of a chained Ogg file plays at its own speed and pitch whatever
// the rate of the links before it: converted from its own rate (and its
// channels taken as a one-link file of that count has them), its sound
// following the link before at once. Links of one rate as the running one
// play exactly as the reference decoder gives them.
TEST(SoundFileReader, EachLinkOfAChainedOggFilePlaysAtItsOwnSpeedAndPitch)
{
    TempDir dir;
    const struct
    {
        const char* name;
        std::vector<OggTone> links;
    } cases[] = {
        {"22.05 kHz mono, then 44.1 kHz stereo",
         {{22050, 1, 6615, 1000.0, 1000.0, 0.25}, {44100, 2, 132300, 440.0, 660.0, 0.5}}},
        {"44.1, 8 and 22.05 kHz",
         {{44100, 2, 44100, 500.0, 750.0, 0.5},
          {8000, 1, 16000, 300.0, 300.0, 0.25},
          {22050, 2, 17640, 800.0, 1200.0, 0.125}}},
        {"two links at 44.1 kHz",
         {{44100, 2, 44100, 500.0, 750.0, 0.5}, {44100, 1, 88200, 300.0, 300.0, 0.25}}},
    };
    int serial = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> files;
        for (const OggTone& t : c.links)
        {
            files.push_back(dir.file("link" + std::to_string(serial) + ".ogg"));
            const int enc = encodeOggTone(dir.path(), files.back(), t, serial++);
            if (enc == -1)
                GTEST_SKIP() << "oggenc is not installed";
            ASSERT_EQ(enc, 0);
        }
        const std::string path = dir.file("chain.ogg");
        chainFiles(files, path);
        for (int playRate : {44100, 48000})
        {
            SCOPED_TRACE(playRate);
            SoundFileReader r;
            ASSERT_TRUE(r.open(path, playRate));
            ASSERT_TRUE(r.validate()) << r.getErrorText();
            EXPECT_EQ(r.sampleRate(), c.links[0].rate);
            std::vector<size_t> lengths;
            size_t total = 0;
            for (const OggTone& t : c.links)
            {
                lengths.push_back(size_t(std::llround(double(t.frames) * playRate / t.rate)));
                total += lengths.back();
            }
            EXPECT_EQ(r.frameCount(), total);
            std::vector<float> left, right;
            readFrames(r, total, left, right);
            size_t start = 0;
            for (size_t i = 0; i < c.links.size(); ++i)
            {
                SCOPED_TRACE("link " + std::to_string(i));
                const OggTone& t = c.links[i];
                const size_t edge = size_t(playRate / 50); // 20 ms: the encoder's and converter's edges
                const size_t from = start + edge, to = start + lengths[i] - edge;
                EXPECT_NEAR(toneHz(left, from, to, playRate), t.hz, t.hz * 0.002);
                EXPECT_NEAR(toneHz(right, from, to, playRate), t.channels == 2 ? t.rightHz : t.hz,
                            t.hz * 0.003);
                EXPECT_NEAR(peak(left, from, to), t.amplitude, 0.03);
                if (t.channels == 1)
                {
                    EXPECT_TRUE(std::equal(left.begin() + long(start),
                                           left.begin() + long(start + lengths[i]),
                                           right.begin() + long(start)));
                }
                start += lengths[i];
            }
            if (c.links[0].rate == playRate && c.links[1].rate == playRate && c.links.size() == 2)
            {
                // As the reference decoder gives the links one after the other.
                ASSERT_EQ(TempDir::run({"oggdec", "-Q", "-R", "-o", dir.file("ref.raw"), path}), 0);
                std::vector<float> ref;
                size_t k = 0;
                for (size_t i = 0; i < files.size(); ++i)
                {
                    ASSERT_EQ(TempDir::run({"oggdec", "-Q", "-R", "-o", dir.file("ref.raw"), files[i]}), 0);
                    const std::vector<uint8_t> raw = readBytes(dir.file("ref.raw"));
                    const int ch = c.links[i].channels;
                    ASSERT_EQ(raw.size(), c.links[i].frames * size_t(2 * ch));
                    for (size_t f = 0; f < c.links[i].frames; ++f, ++k)
                    {
                        const auto at = [&](int side) { return f * size_t(2 * ch) + size_t(2 * side); };
                        const float l = float(int16_t(raw[at(0)] | raw[at(0) + 1] << 8)) / 32768.0f;
                        const float rr =
                            ch == 2 ? float(int16_t(raw[at(1)] | raw[at(1) + 1] << 8)) / 32768.0f : l;
                        ASSERT_EQ(left[k], l) << "frame " << k;
                        ASSERT_EQ(right[k], rr) << "frame " << k;
                    }
                }
            }
        }
    }
}

// An Ogg file's load tells its progress in file bytes read: whatever length
// the file states, and across the links of a chained file, it never falls,
// passes through the middle and ends near the whole.
TEST(SoundFileReader, OggLoadProgressRisesThroughTheMiddleToTheEnd)
{
    TempDir dir;
    const OggTone tone{44100, 2, 44100 * 20, 440.0, 660.0, 0.5};
    const int enc = encodeOggTone(dir.path(), dir.file("take.ogg"), tone, 30);
    if (enc == -1)
        GTEST_SKIP() << "oggenc is not installed";
    ASSERT_EQ(enc, 0);
    ASSERT_EQ(encodeOggTone(dir.path(), dir.file("low.ogg"), {22050, 1, 22050 * 4, 300.0, 300.0, 0.5}, 31),
              0);
    chainFiles({dir.file("low.ogg"), dir.file("take.ogg")}, dir.file("chain.ogg"));
    const struct
    {
        const char* name;
        const char* file;
        int64_t granule; // -1: the length as encoded
    } cases[] = {
        {"its own length", "take.ogg", -1}, {"no length", "take.ogg", 0},
        {"one second", "take.ogg", 44100},  {"forty minutes", "take.ogg", 44100LL * 60 * 40},
        {"chained", "chain.ogg", -1},       {"chained, one second", "chain.ogg", 44100},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".ogg");
        std::filesystem::copy_file(dir.file(c.file), path);
        if (c.granule >= 0)
            stateOggLength(path, uint64_t(c.granule));
        std::vector<double> told;
        SoundFileReader r;
        ASSERT_TRUE(r.open(path, 48000,
                           [&](double done)
                           {
                               told.push_back(done);
                               return true;
                           }));
        ASSERT_TRUE(r.validate()) << r.getErrorText();
        ASSERT_GT(told.size(), 8u);
        EXPECT_GE(told.front(), 0.0);
        EXPECT_LT(told.front(), 0.25);
        for (size_t i = 1; i < told.size(); ++i)
            ASSERT_GE(told[i], told[i - 1]) << "report " << i;
        EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](double d) { return d > 0.35 && d < 0.65; }));
        EXPECT_GE(told.back(), 0.95);
        EXPECT_LE(told.back(), 1.0);
    }
}

// Feeds bytes into a named pipe from a thread of its own, as a program
// writing its output into one does: it waits for the reader to open the
// pipe, writes all the reader takes and closes its end. A reader that then
// waits to open the pipe again (for another writer) is let go once the
// patience is spent, so that such a fault fails the test instead of
// hanging it. Told to come late, it writes nothing unless the reader is
// still there when the patience is spent, and then only lets it go.
class PipeFeeder
{
  public:
    PipeFeeder(std::string fifo, std::vector<uint8_t> bytes, bool late = false)
        : mFifo(std::move(fifo)), mBytes(std::move(bytes)), mLate(late), mThread([this] { run(); })
    {
    }
    ~PipeFeeder() { finish(); }
    PipeFeeder(const PipeFeeder&) = delete;
    PipeFeeder& operator=(const PipeFeeder&) = delete;

    // The reader is done: answers whether it had to be let go.
    bool finish()
    {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mDone = true;
        }
        mChanged.notify_all();
        if (mThread.joinable())
            mThread.join();
        return mLetGo;
    }

  private:
    void run()
    {
        if (mLate)
        {
            std::unique_lock<std::mutex> lock(mMutex);
            if (mChanged.wait_for(lock, sdxtest::kPatience, [this] { return mDone; }))
                return;
            const int fd = ::open(mFifo.c_str(), O_WRONLY | O_NONBLOCK);
            mLetGo = fd >= 0;
            if (fd >= 0)
                ::close(fd);
            return;
        }
        // A writer opens without waiting only while a reader has the pipe open.
        int fd = -1;
        sdxtest::waitUntil([&] { return (fd = ::open(mFifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }, [] {},
                           sdxtest::kPatience, std::chrono::milliseconds(2));
        if (fd >= 0)
        {
            ::fcntl(fd, F_SETFL, 0);
            for (size_t at = 0; at < mBytes.size();)
            {
                const ssize_t n = ::write(fd, mBytes.data() + at, mBytes.size() - at);
                if (n <= 0)
                    break; // the reader closed its end
                at += size_t(n);
            }
            ::close(fd);
        }
        std::unique_lock<std::mutex> lock(mMutex);
        if (mChanged.wait_for(lock, sdxtest::kPatience, [this] { return mDone; }))
            return;
        const int again = ::open(mFifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (again >= 0)
        {
            mLetGo = true;
            ::close(again);
        }
    }

    std::string mFifo;
    std::vector<uint8_t> mBytes;
    bool mLate;
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mDone = false;
    bool mLetGo = false;
    std::thread mThread; // last: it starts once the rest is made
};

// Writing into a pipe whose reader has gone fails with an error instead
// of ending the test program, while this lives.
class PipeErrorsNotSignals
{
  public:
    PipeErrorsNotSignals() { mBefore = std::signal(SIGPIPE, SIG_IGN); }
    ~PipeErrorsNotSignals() { std::signal(SIGPIPE, mBefore); }
    PipeErrorsNotSignals(const PipeErrorsNotSignals&) = delete;
    PipeErrorsNotSignals& operator=(const PipeErrorsNotSignals&) = delete;

  private:
    void (*mBefore)(int) = SIG_DFL;
};

// An Ogg stream that cannot be rewound (a named pipe another program writes
// into) is decoded from where it stands, every link as from a file; bytes
// that are no Ogg stream are refused without waiting for another writer,
// and a load waiting for a writer that does not come can be cancelled.
TEST(SoundFileReader, AnOggStreamThatCannotBeRewoundIsDecodedFromWhereItStands)
{
    TempDir dir;
    const int enc = encodeOggTone(dir.path(), dir.file("mono.ogg"), {22050, 1, 11025, 300.0, 300.0, 0.5}, 50);
    if (enc == -1)
        GTEST_SKIP() << "oggenc is not installed";
    ASSERT_EQ(enc, 0);
    ASSERT_EQ(encodeOggTone(dir.path(), dir.file("stereo.ogg"), {44100, 2, 30000, 440.0, 660.0, 0.5}, 51), 0);
    chainFiles({dir.file("mono.ogg"), dir.file("stereo.ogg")}, dir.file("chain.ogg"));
    const PipeErrorsNotSignals pipeErrors;
    const std::string fifo = dir.file("stream.ogg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (int playRate : {44100, 48000})
    {
        SCOPED_TRACE(playRate);
        SoundFileReader file;
        ASSERT_TRUE(file.open(dir.file("chain.ogg"), playRate));
        ASSERT_TRUE(file.validate()) << file.getErrorText();
        const size_t frames = file.frameCount();
        ASSERT_EQ(frames, size_t(std::llround(11025.0 * playRate / 22050)) +
                              size_t(std::llround(30000.0 * playRate / 44100)));

        RecordingMessages messages;
        PipeFeeder feeder(fifo, readBytes(dir.file("chain.ogg")));
        SoundFileReader r;
        ASSERT_TRUE(r.open(fifo, playRate)) << r.getOpenFailure();
        EXPECT_FALSE(feeder.finish());
        ASSERT_TRUE(r.validate()) << r.getErrorText();
        EXPECT_EQ(r.sampleRate(), 22050);
        ASSERT_EQ(r.frameCount(), frames);
        std::vector<float> left, right, fileLeft, fileRight;
        readFrames(r, frames, left, right);
        readFrames(file, frames, fileLeft, fileRight);
        EXPECT_TRUE(left == fileLeft);
        EXPECT_TRUE(right == fileRight);
        EXPECT_FALSE(left == right) << "the stereo link makes the sound stereo";
        EXPECT_TRUE(messages.requests.empty());
    }

    PipeFeeder feeder(fifo, std::vector<uint8_t>(5000, 0x4F));
    SoundFileReader r;
    EXPECT_FALSE(r.open(fifo, 44100));
    EXPECT_FALSE(feeder.finish()) << "the reader waited to open the pipe again";
    EXPECT_EQ(r.getOpenFailure(), "its name says Ogg Vorbis but it does not hold Ogg Vorbis sound (is it a "
                                  "file of another kind, renamed?)");

    PipeFeeder late(fifo, {}, true);
    size_t told = 0;
    EXPECT_FALSE(r.open(fifo, 44100,
                        [&](double done)
                        {
                            EXPECT_EQ(done, 0.0);
                            return ++told < 3;
                        }));
    EXPECT_FALSE(late.finish()) << "the reader waited for a writer without telling its progress";
    EXPECT_TRUE(r.wasCancelled());
    EXPECT_EQ(told, 3u);
    EXPECT_EQ(r.getOpenFailure(), "");
}

// A WAV or AIFF file that is a named pipe is read as an Ogg stream in one
// is: opened without waiting for a writer, its sound read as it comes, as
// far as its header says or the pipe goes (a program writing into a pipe
// may state a length it cannot know), progress told while it waits, so a
// load waiting for a writer that does not come can be cancelled. Bytes
// that are no such file, or a header that sends the sound before saying how
// to play it, are refused without waiting for another writer.
TEST(SoundFileReader, AWavOrAiffThatIsANamedPipeIsReadAsItComes)
{
    TempDir dir;
    std::vector<int> pcm;
    for (size_t k = 0; k < 30000; ++k)
        pcm.insert(pcm.end(),
                   {int(12000.0 * std::sin(0.01 * double(k))), int(9000.0 * std::sin(0.02 * double(k)))});
    WavSpec wav;
    wav.data = le16Samples(pcm);
    AiffSpec aiff;
    aiff.data = be16Samples(pcm);
    aiff.ssndOffset = 4;
    WavSpec unknownLength = wav; // as sox writes into a pipe
    unknownLength.dataSizeField = 0x7ffff000;
    WavSpec soundFirst = wav;
    soundFirst.dataBeforeFmt = true;
    AiffSpec aiffUnstated = aiff;
    aiffUnstated.sizesUnstated = true;
    AiffSpec aiffSoundFirst = aiff;
    aiffSoundFirst.commAfterSsnd = true;
    // A converter that states no sound size but counts the frames in COMM,
    // and adds a tag once the sound is out.
    AiffSpec aiffNoSoundSize = aiff;
    aiffNoSoundSize.ssndSizeField = 0;
    std::vector<uint8_t> aiffTagged = makeAiff(aiffNoSoundSize);
    putId(aiffTagged, "ID3 ");
    putBe(aiffTagged, 1024, 4);
    aiffTagged.insert(aiffTagged.end(), 1024, 0x7F);
    const PipeErrorsNotSignals pipeErrors;
    const std::string wavPipe = dir.file("stream.wav");
    const std::string aiffPipe = dir.file("stream.aif");
    ASSERT_EQ(mkfifo(wavPipe.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(aiffPipe.c_str(), 0600), 0);
    const std::string soundBeforeFormat =
        "it is a named pipe that sends its sound before the chunk that says "
        "how to play it, and a pipe cannot be read back";
    const struct
    {
        const char* name;
        std::string pipe;
        std::vector<uint8_t> bytes;
        std::string failure; // empty: it loads, as the same bytes do from a file
    } cases[] = {
        {"WAV", wavPipe, makeWav(wav), ""},
        {"WAV stating a length it cannot know", wavPipe, makeWav(unknownLength), ""},
        {"AIFF", aiffPipe, makeAiff(aiff), ""},
        {"AIFF stating no sizes", aiffPipe, makeAiff(aiffUnstated), ""},
        {"AIFF stating no sound size, a tag after the sound", aiffPipe, aiffTagged, ""},
        {"WAV sending its sound first", wavPipe, makeWav(soundFirst), soundBeforeFormat},
        {"AIFF sending its sound first", aiffPipe, makeAiff(aiffSoundFirst), soundBeforeFormat},
        {"no WAV", wavPipe, std::vector<uint8_t>(5000, 0x4F),
         "its name says WAV but it does not hold WAV sound (is it a file of another kind, renamed?)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file(std::string("file") + c.pipe.substr(c.pipe.rfind('.')));
        writeBytes(file, c.bytes);
        for (int playRate : {44100, 48000})
        {
            SCOPED_TRACE(playRate);
            RecordingMessages messages;
            PipeFeeder feeder(c.pipe, c.bytes);
            SoundFileReader r;
            const bool opened = r.open(c.pipe, playRate);
            EXPECT_FALSE(feeder.finish()) << "the reader waited to open the pipe again";
            EXPECT_TRUE(messages.requests.empty());
            if (!c.failure.empty())
            {
                EXPECT_FALSE(opened);
                EXPECT_EQ(r.getOpenFailure(), c.failure);
                EXPECT_FALSE(r.wasCancelled());
                continue;
            }
            ASSERT_TRUE(opened) << r.getOpenFailure();
            ASSERT_TRUE(r.validate()) << r.getErrorText();
            SoundFileReader fromFile;
            ASSERT_TRUE(fromFile.open(file, playRate));
            ASSERT_TRUE(fromFile.validate()) << fromFile.getErrorText();
            ASSERT_EQ(fromFile.frameCount(), size_t(std::llround(30000.0 * playRate / 44100)));
            EXPECT_EQ(r.sampleRate(), 44100);
            ASSERT_EQ(r.frameCount(), fromFile.frameCount());
            std::vector<float> left, right, fileLeft, fileRight;
            readFrames(r, r.frameCount(), left, right);
            readFrames(fromFile, fromFile.frameCount(), fileLeft, fileRight);
            EXPECT_TRUE(left == fileLeft);
            EXPECT_TRUE(right == fileRight);
            EXPECT_FALSE(left == right);
        }
    }

    for (const std::string& pipe : {wavPipe, aiffPipe})
    {
        SCOPED_TRACE(pipe);
        PipeFeeder late(pipe, {}, true);
        SoundFileReader r;
        size_t told = 0;
        EXPECT_FALSE(r.open(pipe, 44100,
                            [&](double done)
                            {
                                EXPECT_EQ(done, 0.0);
                                return ++told < 3;
                            }));
        EXPECT_FALSE(late.finish()) << "the reader waited for a writer without telling its progress";
        EXPECT_TRUE(r.wasCancelled());
        EXPECT_EQ(told, 3u);
        EXPECT_EQ(r.getOpenFailure(), "");
    }
}

// ---------------------------------------------------------------------------
// Loads in a prepared room: the system's available memory read from a
// prepared /proc/meminfo (no cgroup limit), in kB.

class LoadRoom
{
  public:
    explicit LoadRoom(uint64_t kB)
    {
        const std::string text =
            "MemTotal:       16000000 kB\nMemAvailable:   " + std::to_string(kB) + " kB\n";
        writeBytes(mDir.file("meminfo"), std::vector<uint8_t>(text.begin(), text.end()));
        writeBytes(mDir.file("mountinfo"), {});
        writeBytes(mDir.file("cgroup"), {});
        setMemorySources({mDir.file("meminfo"), mDir.file("cgroup"), mDir.file("mountinfo")});
    }
    ~LoadRoom() { setMemorySources({}); }
    LoadRoom(const LoadRoom&) = delete;
    LoadRoom& operator=(const LoadRoom&) = delete;

  private:
    TempDir mDir;
};

// Bytes the heap hands out now (glibc's count; a sanitizer's allocator
// keeps its own, and this reads nothing of it), and the memory mapped for
// a program's own use beside the heap, where sounds are held (its
// private, writable mappings of no file; a sanitizer maps and unmaps its
// own there as it likes, so that is read only without one).
size_t memoryInUse()
{
    const struct mallinfo2 m = mallinfo2();
    size_t bytes = m.uordblks;
#if !defined(__SANITIZE_ADDRESS__)
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
    {
        std::istringstream fields(line);
        std::string range, mode, offset, device, path;
        unsigned long inode = 0;
        fields >> range >> mode >> offset >> device >> inode >> path;
        const size_t dash = range.find('-');
        if (mode != "rw-p" || inode != 0 || !path.empty() || dash == std::string::npos)
            continue;
        bytes +=
            std::stoul(range.substr(dash + 1), nullptr, 16) - std::stoul(range.substr(0, dash), nullptr, 16);
    }
#else
    bytes += m.hblkhd;
#endif
    return bytes;
}

// A sound that fits in the memory there is loads, however wrong the length
// its file states: the buffers grow to the room before the load is refused.
// A refused load names a need no smaller than the sound's (the length a WAV
// or AIFF file states, or more than what decoded), both figures with the
// decimals it takes to read apart, and keeps none of what it took.
TEST(SoundFileReader, ALoadGrowsToTheRoomAndTheRefusalNamesTheNeed)
{
    TempDir dir;
    // 3 s of stereo: 132300 frames, 1,058,400 bytes of sound.
    const OggTone tone{44100, 2, 132300, 440.0, 660.0, 0.5};
    const int enc = encodeOggTone(dir.path(), dir.file("take.ogg"), tone, 40);
    if (enc == -1)
        GTEST_SKIP() << "oggenc is not installed";
    ASSERT_EQ(enc, 0);
    for (const auto& [name, granule] : std::vector<std::pair<std::string, uint64_t>>{
             {"short", 20000}, {"none", 0}, {"long", 400000}, {"beyond", 44100ull * 60 * 40}})
    {
        std::filesystem::copy_file(dir.file("take.ogg"), dir.file(name + ".ogg"));
        stateOggLength(dir.file(name + ".ogg"), granule);
    }
    // 1 s of mono (176,400 bytes), then a stereo link: 66150 frames of
    // stereo, 529,200 bytes, once the stereo link comes.
    ASSERT_EQ(encodeOggTone(dir.path(), dir.file("mono.ogg"), {44100, 1, 44100, 440.0, 440.0, 0.5}, 41), 0);
    ASSERT_EQ(encodeOggTone(dir.path(), dir.file("stereo.ogg"), {44100, 2, 22050, 440.0, 660.0, 0.5}, 42), 0);
    chainFiles({dir.file("mono.ogg"), dir.file("stereo.ogg")}, dir.file("mono, stereo.ogg"));
    WavSpec wav; // 1 s of stereo: 352,800 bytes
    wav.data.assign(44100 * 4, 0x11);
    writeBytes(dir.file("take.wav"), makeWav(wav));
    writeSilentWav(dir.file("long.wav"), 44100, 1, 3000000); // 12,000,000 bytes of sound
    AiffSpec aiff;                                           // 1 s of mono: 176,400 bytes
    aiff.channels = 1;
    aiff.data.assign(44100 * 2, 0x11);
    writeBytes(dir.file("take.aif"), makeAiff(aiff));

    const std::string refused = "There is not enough memory to load that sound file. It needs ";
    const struct
    {
        const char* name;
        const char* file;
        uint64_t roomKB;
        std::string message; // empty: it loads
    } cases[] = {
        {"Ogg stating its length, room to spare", "take.ogg", 1075, ""},
        {"Ogg stating a short length", "short.ogg", 1075, ""},
        {"Ogg stating no length", "none.ogg", 1075, ""},
        {"Ogg stating too long a length", "long.ogg", 1075, ""},
        // An Ogg file's length is known once it has all decoded: a load
        // stopped by the room knows only that the sound needs more than
        // what came, whatever length the file states.
        {"Ogg stating its length, too little room", "take.ogg", 1000,
         refused + "more than 1.0 MB to play, and 1.0 MB are free."},
        {"Ogg stating a short length, too little room", "short.ogg", 1000,
         refused + "more than 1.0 MB to play, and 1.0 MB are free."},
        {"Ogg stating a short length, less room than that", "short.ogg", 100,
         refused + "more than 0.1 MB to play, and 0.1 MB are free."},
        {"Ogg stating no length, too little room", "none.ogg", 500,
         refused + "more than 0.5 MB to play, and 0.5 MB are free."},
        {"Ogg stating too long a length, too little room", "long.ogg", 1000,
         refused + "more than 1.0 MB to play, and 1.0 MB are free."},
        {"Ogg stating over 25 minutes, too little room", "beyond.ogg", 1000,
         refused + "more than 1.0 MB to play, and 1.0 MB are free."},
        {"Ogg, mono then stereo", "mono, stereo.ogg", 520, ""},
        {"Ogg, mono then stereo, room for the mono only", "mono, stereo.ogg", 300,
         refused + "more than 0.4 MB to play, and 0.3 MB are free."},
        {"WAV that just fits", "take.wav", 345, ""},
        {"WAV, whole megabytes", "long.wav", 5000, refused + "12 MB to play, and 5 MB are free."},
        {"WAV, whole megabytes read equal", "take.wav", 100,
         refused + "0.4 MB to play, and 0.1 MB are free."},
        {"WAV, tenths read equal", "take.wav", 344, refused + "0.353 MB to play, and 0.352 MB are free."},
        {"AIFF", "take.aif", 150, refused + "0.18 MB to play, and 0.15 MB are free."},
        {"AIFF that fits", "take.aif", 173, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const LoadRoom room(c.roomKB);
        const size_t before = memoryInUse();
        SoundFileReader r;
        ASSERT_TRUE(r.open(dir.file(c.file), 44100));
        EXPECT_EQ(r.validate(), c.message.empty()) << r.getErrorText();
        if (c.message.empty())
        {
            // An Ogg file whose last page states another length ends where
            // that page says, within the page.
            const std::string file = c.file;
            const size_t frames = file == "take.ogg"                         ? 132300u
                                  : file == "take.wav" || file == "take.aif" ? 44100u
                                  : file == "mono, stereo.ogg"               ? 66150u
                                                                             : 0u;
            if (frames)
                EXPECT_EQ(r.frameCount(), frames);
            else
                EXPECT_NEAR(double(r.frameCount()), 132300.0, 2048.0);
            continue;
        }
        EXPECT_EQ(r.getErrorText(), c.message);
        EXPECT_EQ(r.frameCount(), 0u);
        EXPECT_LT(memoryInUse(), before + 256 * 1024) << "what the refused load took is given back";
    }
}

using sdxtest::PeakMemory;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPeakMeasured = false;
#else
constexpr bool kPeakMeasured = true;
#endif

// A chained file of many copies of links, taken in turn, each copy under a
// serial number of its own, as a stream recorder writes a link a take.
void chainCopies(const std::vector<std::string>& linkPaths, size_t links, const std::string& path)
{
    std::vector<std::vector<uint8_t>> files;
    std::vector<std::vector<OggPage>> pages;
    for (const std::string& linkPath : linkPaths)
    {
        files.push_back(readBytes(linkPath));
        pages.push_back(oggPages(files.back()));
        ASSERT_FALSE(pages.back().empty());
    }
    std::vector<uint8_t> all;
    for (size_t i = 0; i < links; ++i)
    {
        std::vector<uint8_t>& link = files[i % files.size()];
        for (const OggPage& p : pages[i % files.size()])
        {
            for (size_t b = 0; b < 4; ++b)
                link[p.at + 14 + b] = uint8_t((i + 100) >> (8 * b));
            fixOggCrc(link, p);
        }
        all.insert(all.end(), link.begin(), link.end());
    }
    writeBytes(path, all);
}

void chainCopies(const std::string& linkPath, size_t links, const std::string& path)
{
    chainCopies(std::vector<std::string>{linkPath}, links, path);
}

// A chained Ogg file of thousands of links (each link's setup takes the
// decoder some 100 KB) loads a link at a time: the load holds little beside
// its sound however many links there are, tells its progress as the links
// are read, and stops when told to.
TEST(SoundFileReader, AnOggFileOfManyLinksLoadsALinkAtATime)
{
    TempDir dir;
    const int enc = encodeOggTone(dir.path(), dir.file("one.ogg"), {44100, 1, 1, 440.0, 440.0, 0.5}, 1);
    if (enc == -1)
        GTEST_SKIP() << "oggenc is not installed";
    ASSERT_EQ(enc, 0);
    constexpr size_t kLinks = 1500;
    chainCopies(dir.file("one.ogg"), kLinks, dir.file("links.ogg"));
    SoundFileReader one;
    ASSERT_TRUE(one.open(dir.file("one.ogg"), 44100));
    ASSERT_TRUE(one.validate()) << one.getErrorText();
    ASSERT_EQ(one.frameCount(), 1u);
    std::vector<float> sample, unused;
    readFrames(one, 1, sample, unused);

    const LoadRoom room(1000000);
    std::vector<double> told;
    const PeakMemory peak;
    SoundFileReader r;
    ASSERT_TRUE(r.open(dir.file("links.ogg"), 44100,
                       [&](double done)
                       {
                           told.push_back(done);
                           return true;
                       }));
    const long held = peak.aboveBefore();
    ASSERT_TRUE(r.validate()) << r.getErrorText();
    ASSERT_EQ(r.frameCount(), kLinks);
    std::vector<float> left, right;
    readFrames(r, kLinks, left, right);
    EXPECT_EQ(left, std::vector<float>(kLinks, sample[0]));
    EXPECT_EQ(right, left);
    if (kPeakMeasured && held >= 0)
    {
        EXPECT_LT(held, 16 * 1024) << "KiB held at most; the links' setups together take some 150 MB";
    }
    ASSERT_GT(told.size(), 100u);
    EXPECT_LT(told.front(), 0.05);
    for (size_t i = 1; i < told.size(); ++i)
        ASSERT_GE(told[i], told[i - 1]) << "report " << i;
    EXPECT_GE(told.back(), 0.99);

    // Cancelled a few reports in, it reads no further.
    for (size_t cancelAt : {size_t(1), size_t(5)})
    {
        SCOPED_TRACE(cancelAt);
        std::vector<double> cancelled;
        ASSERT_FALSE(r.open(dir.file("links.ogg"), 44100,
                            [&](double done)
                            {
                                cancelled.push_back(done);
                                return cancelled.size() < cancelAt;
                            }));
        EXPECT_TRUE(r.wasCancelled());
        EXPECT_EQ(cancelled.size(), cancelAt);
        EXPECT_LT(cancelled.back(), 0.05);
        EXPECT_EQ(r.getOpenFailure(), "");
        EXPECT_EQ(r.frameCount(), 0u);
    }
}

// A link that holds no sound is no damage, however many of them lie in a
// row: every link that holds sound loads, whatever lies between (the
// decoder, reading without seeking, answers a hole as each link starts).
TEST(SoundFileReader, LinksWithoutSoundInARowArePassed)
{
    TempDir dir;
    const int enc = encodeOggTone(dir.path(), dir.file("first.ogg"), {44100, 2, 8820, 440.0, 660.0, 0.5}, 1);
    if (enc == -1)
        GTEST_SKIP() << "oggenc is not installed";
    ASSERT_EQ(enc, 0);
    ASSERT_EQ(encodeOggTone(dir.path(), dir.file("last.ogg"), {44100, 2, 8820, 500.0, 700.0, 0.5}, 2), 0);
    ASSERT_EQ(encodeOggTone(dir.path(), dir.file("none.ogg"), {44100, 2, 0, 440.0, 660.0, 0.5}, 3), 0);
    ASSERT_EQ(encodeOggTone(dir.path(), dir.file("one.ogg"), {44100, 2, 1, 440.0, 660.0, 0.5}, 4), 0);
    chainCopies(dir.file("none.ogg"), 64, dir.file("64 none.ogg"));
    chainCopies(dir.file("none.ogg"), 3000, dir.file("3000 none.ogg"));
    chainFiles({dir.file("first.ogg"), dir.file("64 none.ogg"), dir.file("last.ogg")},
               dir.file("64 between.ogg"));
    chainFiles({dir.file("first.ogg"), dir.file("3000 none.ogg"), dir.file("last.ogg")},
               dir.file("3000 between.ogg"));
    chainCopies({dir.file("one.ogg"), dir.file("none.ogg")}, 3000, dir.file("one or none.ogg"));

    // The sound of the links that hold some, each loaded on its own.
    std::vector<float> withSoundLeft, withSoundRight, oneLeft, oneRight;
    for (const char* link : {"first.ogg", "last.ogg"})
    {
        SoundFileReader r;
        ASSERT_TRUE(r.open(dir.file(link), 44100));
        ASSERT_TRUE(r.validate()) << r.getErrorText();
        std::vector<float> left, right;
        readFrames(r, r.frameCount(), left, right);
        withSoundLeft.insert(withSoundLeft.end(), left.begin(), left.end());
        withSoundRight.insert(withSoundRight.end(), right.begin(), right.end());
    }
    {
        SoundFileReader r;
        ASSERT_TRUE(r.open(dir.file("one.ogg"), 44100));
        ASSERT_TRUE(r.validate()) << r.getErrorText();
        ASSERT_EQ(r.frameCount(), 1u);
        readFrames(r, 1, oneLeft, oneRight);
        oneLeft.resize(1500, oneLeft[0]);
        oneRight.resize(1500, oneRight[0]);
    }
    const struct
    {
        const char* name;
        const char* file;
        const std::vector<float>& left;
        const std::vector<float>& right;
        std::string refused; // empty: it loads
    } cases[] = {
        {"64 links without sound between two with sound", "64 between.ogg", withSoundLeft, withSoundRight,
         ""},
        {"3,000 links without sound between", "3000 between.ogg", withSoundLeft, withSoundRight, ""},
        {"3,000 links of one sample or none, in turn", "one or none.ogg", oneLeft, oneRight, ""},
        {"links without sound alone", "64 none.ogg", oneLeft, oneRight, "That sound file holds no sound."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingMessages messages;
        SoundFileReader r;
        ASSERT_TRUE(r.open(dir.file(c.file), 44100)) << r.getOpenFailure();
        if (!c.refused.empty())
        {
            EXPECT_FALSE(r.validate());
            EXPECT_EQ(r.getErrorText(), c.refused);
            EXPECT_EQ(r.frameCount(), 0u);
            continue;
        }
        ASSERT_TRUE(r.validate()) << r.getErrorText();
        ASSERT_EQ(r.frameCount(), c.left.size());
        std::vector<float> left, right;
        readFrames(r, c.left.size(), left, right);
        EXPECT_TRUE(left == c.left);
        EXPECT_TRUE(right == c.right);
        EXPECT_TRUE(messages.requests.empty());
    }
}

// A conversion at any ratio the workbench takes, in pieces sized by what
// they make: the load holds little beside its sound (the converter holds
// about twice what one piece makes) and tells its progress many times.
TEST(SoundFileReader, AConversionAtAnyRatioHoldsLittleBesideItsSound)
{
    TempDir dir;
    const struct
    {
        const char* name;
        int fileRate;
        int playRate;
        size_t frames;
    } cases[] = {
        {"1 kHz played at 1 MHz", SoundFileReader::kLowestFileRate, SoundFileReader::kHighestFileRate, 1500},
        {"44.1 kHz played at 1 MHz", 44100, SoundFileReader::kHighestFileRate, 66150},
        {"1 MHz played at 1 kHz", SoundFileReader::kHighestFileRate, SoundFileReader::kLowestFileRate,
         1500000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WavSpec s;
        s.rate = uint32_t(c.fileRate);
        std::vector<int> pcm;
        for (size_t k = 0; k < c.frames; ++k)
            pcm.insert(pcm.end(), {int(k % 2000) - 1000, 1000 - int(k % 3000)});
        s.data = le16Samples(pcm);
        const std::string path = dir.file(std::to_string(c.fileRate) + ".wav");
        writeBytes(path, makeWav(s));
        const uint64_t frames = uint64_t(std::llround(double(c.frames) * c.playRate / c.fileRate));
        const uint64_t soundKiB = frames * 8 / 1024;
        // Room for the sound and a little more.
        const LoadRoom room(soundKiB + 1024);
        size_t reports = 0;
        const PeakMemory peak;
        SoundFileReader r;
        ASSERT_TRUE(r.open(path, c.playRate,
                           [&](double)
                           {
                               ++reports;
                               return true;
                           }));
        const long held = peak.aboveBefore();
        ASSERT_TRUE(r.validate()) << r.getErrorText();
        EXPECT_EQ(r.frameCount(), frames);
        EXPECT_GE(reports, 50u);
        if (kPeakMeasured && held >= 0)
        {
            EXPECT_LT(uint64_t(held), soundKiB + 6 * 1024)
                << "KiB held at most, for " << soundKiB << " KiB of sound";
        }
    }
}

// Leaves the heap as a long-running workbench has it: a large block freed
// raises glibc's threshold for giving blocks memory of their own to that
// block's size (up to 32 MiB), so that blocks up to 30 MiB come from the
// heap, where growing one copies it when another lies after it. What the
// heap holds free is given back first, so that what a load takes shows.
void leaveTheHeapAsALongRunWould()
{
    void* volatile large = std::malloc(30u << 20);
    ASSERT_NE(large, nullptr);
    std::memset(large, 1, 4096);
    std::free(large);
    malloc_trim(0);
}

// The room is a promise: a sound that grows as it comes (an Ogg Vorbis file,
// a WAV read from a pipe) holds no more than the room and a little beside
// it, whatever state the heap is in.
TEST(SoundFileReader, AGrowingSoundStaysWithinItsRoomWhateverTheHeapsState)
{
    TempDir dir;
    // 60 s of stereo at 22.05 kHz: 10,584,000 bytes of sound, as it plays.
    constexpr size_t kFrames = 22050 * 60;
    const int enc =
        encodeOggTone(dir.path(), dir.file("take.ogg"), {22050, 2, kFrames, 440.0, 660.0, 0.5}, 60);
    if (enc == -1)
        GTEST_SKIP() << "oggenc is not installed";
    ASSERT_EQ(enc, 0);
    WavSpec wav;
    wav.rate = 22050;
    for (size_t k = 0; k < kFrames; ++k)
    {
        putLe(wav.data, uint16_t(int16_t(12000.0 * std::sin(0.01 * double(k)))), 2);
        putLe(wav.data, uint16_t(int16_t(9000.0 * std::sin(0.02 * double(k)))), 2);
    }
    wav.dataSizeField = 0x7ffff000;
    const std::vector<uint8_t> wavBytes = makeWav(wav);
    wav.data.clear();
    const std::string fifo = dir.file("stream.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const PipeErrorsNotSignals pipeErrors;

    constexpr long kRoomKiB = 10600; // the sound and a quarter of a megabyte
    const uint64_t soundKiB = kFrames * 8 / 1024;
    for (const char* name : {"Ogg Vorbis file", "WAV from a pipe"})
    {
        SCOPED_TRACE(name);
        const bool pipe = std::string(name) == "WAV from a pipe";
        std::optional<PipeFeeder> feeder;
        if (pipe)
            feeder.emplace(fifo, wavBytes);
        const LoadRoom room(kRoomKiB);
        leaveTheHeapAsALongRunWould();
        const PeakMemory peak;
        SoundFileReader r;
        ASSERT_TRUE(r.open(pipe ? fifo : dir.file("take.ogg"), 22050)) << r.getOpenFailure();
        const long held = peak.aboveBefore();
        if (feeder)
        {
            EXPECT_FALSE(feeder->finish());
        }
        ASSERT_TRUE(r.validate()) << r.getErrorText();
        ASSERT_EQ(r.frameCount(), kFrames);
        if (kPeakMeasured && held >= 0)
        {
            EXPECT_LT(held, kRoomKiB + 1024) << "KiB held at most, for " << soundKiB
                                             << " KiB of sound in a room of " << kRoomKiB << " KiB";
        }
    }
}

// ---------------------------------------------------------------------------
// The AIFF sample rate, an 80-bit extended number.

TEST(SoundFileFormats, AiffRateFromExtended)
{
    struct
    {
        std::vector<uint8_t> e;
        int rate;
    } cases[] = {
        {{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 44100},
        {extendedRate(48000), 48000},
        {extendedRate(8000), 8000},
        {extendedRate(192000), 192000},
        {extendedRate(1), 1},
        {{0x40, 0x0C, 0xFA, 0x00, 0, 0, 0, 0, 0, 0}, 16000},
        {{0x3F, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0}, 1},                      // 0.5 rounds to 1
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},                               // zero
        {{0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 0},                   // negative
        {{0x40, 0x3E, 0x80, 0, 0, 0, 0, 0, 0, 0}, INT_MAX},                // 2^63
        {{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0}, // not a number
        {{0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, INT_MAX},                // infinity
    };
    for (const auto& c : cases)
        EXPECT_EQ(aiffRateFromExtended(c.e.data()), c.rate);
}

} // namespace
