// Reader of RIFF WAVE files for the sample player: checks the RIFF header,
// keeps the format block of the "fmt " chunk, finds the "data" chunk and reads
// its bytes. Files come from anywhere (an effect names them), so every size and
// offset in them is checked against the file itself: a damaged file fails with
// a status code or is read as far as it really goes, and nothing is read
// outside the file or the caller's buffer. Nothing is shown to the user here:
// the sample player reports "Bad wave file" / "Wave file blank".
//
// Not for the audio thread (file I/O and allocation): the sample player loads
// on the GUI side and hands the finished sample over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Status codes of WaveFile operations: 0 success, negative failure.
using WaveStatus = std::int32_t;
inline constexpr WaveStatus kWaveOk = 0;
inline constexpr WaveStatus kWaveFail = static_cast<WaveStatus>(0x80004005u);
inline constexpr WaveStatus kWaveInvalidArg = static_cast<WaveStatus>(0x80070057u);
inline constexpr WaveStatus kWaveNotOpen = static_cast<WaveStatus>(0x800401F0u);

// Format tag of plain PCM samples.
inline constexpr std::uint16_t kWaveFormatPcm = 1;
// Bytes of the format block before any extra bytes (the PCM fields and the extra count).
inline constexpr std::size_t kWaveFormatBlockSize = 18;

class WaveFile
{
  public:
    WaveFile();
    ~WaveFile();
    WaveFile(const WaveFile&) = delete;
    WaveFile& operator=(const WaveFile&) = delete;

    // Opens a regular file, reads its header and finds its "data" chunk. On
    // success getSize() is the size of the data that the file really holds (a
    // chunk that claims more than the file holds is read as far as it goes).
    // A file that cannot be opened, is not a regular file (a folder, a pipe, a
    // device) or has no valid header gives kWaveFail. There is no fallback to
    // built-in sounds: a name that is no file fails. A failed open leaves the
    // reader closed, with no format block.
    WaveStatus open(const std::string& fileName);
    // Finds the "data" chunk again from the start of the RIFF contents and
    // makes it the chunk being read (all its bytes left).
    WaveStatus resetFile();
    // Bytes of the "data" chunk found by open().
    std::uint32_t getSize() const { return mDataSize; }
    // Reads up to count bytes of the data chunk into dest; bytesRead gets how
    // many (0 once the chunk is exhausted, with status kWaveOk).
    WaveStatus read(void* dest, std::uint32_t count, std::uint32_t* bytesRead);
    WaveStatus close();

    // The format block: the "fmt " chunk in the 18-byte extended layout
    // (tag, channels, rate, bytes per second, block align, bits, extra count)
    // followed by the extra bytes of a non-PCM format; empty until a header was read.
    std::span<const std::uint8_t> formatBlock() const { return mFormat; }
    bool hasFormat() const { return !mFormat.empty(); }
    // Fields of the format block (0 when there is none).
    std::uint16_t formatTag() const { return field16(0); }
    std::uint16_t channels() const { return field16(2); }
    std::uint32_t samplesPerSec() const { return field32(4); }
    std::uint32_t avgBytesPerSec() const { return field32(8); }
    std::uint16_t blockAlign() const { return field16(12); }
    std::uint16_t bitsPerSample() const { return field16(14); }
    std::uint16_t extraSize() const { return field16(16); }

  private:
    // A chunk found in the file: id, declared size and where its data starts.
    struct Chunk
    {
        char id[4] = {};
        std::uint32_t size = 0;
        char formType[4] = {};
        std::uint64_t dataOffset = 0;
    };

    WaveStatus readHeader();
    bool findChunk(const char* id, std::uint64_t from, std::uint64_t end, Chunk& found);
    bool readAt(std::uint64_t offset, void* dest, std::size_t count);
    std::uint16_t field16(std::size_t at) const;
    std::uint32_t field32(std::size_t at) const;

    struct FileCloser
    {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> mFile;
    std::uint64_t mFileSize = 0;
    std::vector<std::uint8_t> mFormat;
    Chunk mRiff;
    Chunk mCurrent;
    // Bytes of the current chunk not yet read, and where the next one is.
    std::uint64_t mBytesLeft = 0;
    std::uint64_t mReadOffset = 0;
    std::uint32_t mDataSize = 0;
};

// dest[i] = the signed 16-bit little-endian sample i of src x 1/32768.
void pcm16ToFloat(float* dest, const void* src, std::size_t count);

// A sample as the sample player keeps it: channels x frames floats, interleaved.
struct WaveSample
{
    int channels = 0;
    int frames = 0;
    std::vector<float> samples;
};

enum class WaveLoadResult
{
    Loaded,  // out holds the sample
    BadFile, // no readable 16-bit WAV file: the player shows "Bad wave file"
    Blank    // no complete frame of data: the player shows "Wave file blank"
};

// The sample player's load: opens the file with a WaveFile, reads the whole
// data chunk and converts it to floats. Only 16-bit samples load (bits per
// sample 16, block align 2 per channel); other widths, compressed formats and
// a block align of 0 are BadFile. out is only written when the result is Loaded.
WaveLoadResult loadWaveSample(const std::string& fileName, WaveSample& out);
