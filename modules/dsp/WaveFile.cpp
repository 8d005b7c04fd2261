// RIFF WAVE reading for the sample player, bounded by the file's real size.
#include "modules/dsp/WaveFile.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
// Bytes of a chunk header (id and size) and of a RIFF form type.
constexpr std::uint64_t kChunkHeaderSize = 8;
constexpr std::uint64_t kFormTypeSize = 4;
// Bytes of the PCM part of the "fmt " chunk, and of the extra count behind it.
constexpr std::uint32_t kPcmFormatSize = 16;
constexpr std::uint32_t kExtraCountSize = 2;
// One 16-bit sample as a float.
constexpr double kPcm16Scale = 1.0 / 32768.0;
constexpr std::uint16_t kBitsPerSample16 = 16;

std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool sameId(const char* a, const char* b)
{
    return std::memcmp(a, b, 4) == 0;
}
} // namespace

WaveFile::WaveFile() = default;

WaveFile::~WaveFile()
{
    close();
}

WaveStatus WaveFile::open(const std::string& fileName)
{
    // A reopened reader starts clean (the earlier file would stay open otherwise).
    close();
    mFormat.clear();
    mDataSize = 0;

    // Non-blocking, so that a named pipe cannot hang the caller; only regular files are read.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return kWaveFail;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
    {
        ::close(fd);
        return kWaveFail;
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (f == nullptr)
    {
        ::close(fd);
        return kWaveFail;
    }
    mFile.reset(f);
    mFileSize = static_cast<std::uint64_t>(st.st_size);

    WaveStatus status = readHeader();
    if (status != kWaveOk)
    {
        close();
        return status;
    }
    status = resetFile();
    if (status != kWaveOk)
    {
        // A file without data is closed like one without a header: a failed open leaves nothing behind.
        close();
        mFormat.clear();
        return status;
    }
    mDataSize = static_cast<std::uint32_t>(mBytesLeft);
    return kWaveOk;
}

bool WaveFile::readAt(std::uint64_t offset, void* dest, std::size_t count)
{
    if (!mFile || offset > mFileSize || count > mFileSize - offset)
        return false;
    if (::fseeko(mFile.get(), static_cast<off_t>(offset), SEEK_SET) != 0)
        return false;
    return std::fread(dest, 1, count, mFile.get()) == count;
}

bool WaveFile::findChunk(const char* id, std::uint64_t from, std::uint64_t end, Chunk& found)
{
    // Every step moves on by at least a chunk header, so the walk ends.
    std::uint64_t pos = from;
    while (pos + kChunkHeaderSize <= end)
    {
        std::uint8_t header[kChunkHeaderSize];
        if (!readAt(pos, header, sizeof header))
            return false;
        const std::uint32_t size = le32(header + 4);
        if (std::memcmp(header, id, 4) == 0)
        {
            std::memcpy(found.id, header, 4);
            found.size = size;
            found.dataOffset = pos + kChunkHeaderSize;
            return true;
        }
        // Odd-sized chunks are followed by a pad byte.
        pos += kChunkHeaderSize + size + (size & 1u);
    }
    return false;
}

WaveStatus WaveFile::readHeader()
{
    mFormat.clear();

    // 1. The file is one RIFF chunk of form "WAVE".
    std::uint8_t riff[kChunkHeaderSize + kFormTypeSize];
    if (!readAt(0, riff, sizeof riff))
        return kWaveFail;
    std::memcpy(mRiff.id, riff, 4);
    mRiff.size = le32(riff + 4);
    std::memcpy(mRiff.formType, riff + 8, 4);
    mRiff.dataOffset = kChunkHeaderSize;
    if (!sameId(mRiff.id, "RIFF") || !sameId(mRiff.formType, "WAVE") || mRiff.size < kFormTypeSize)
        return kWaveFail;
    // The RIFF contents end where the chunk says, or at the end of the file if that comes first.
    const std::uint64_t riffEnd = std::min<std::uint64_t>(mRiff.dataOffset + mRiff.size, mFileSize);

    // 2. The "fmt " chunk, at least the PCM fields long.
    Chunk fmt;
    if (!findChunk("fmt ", mRiff.dataOffset + kFormTypeSize, riffEnd, fmt) || fmt.size < kPcmFormatSize)
        return kWaveFail;

    // 3. The PCM fields.
    std::uint8_t pcm[kPcmFormatSize];
    if (!readAt(fmt.dataOffset, pcm, sizeof pcm))
        return kWaveFail;

    // 4. The format block, with the extra bytes of a non-PCM format. They
    // must lie inside the "fmt " chunk: a count that runs past it is a damaged header.
    std::uint16_t extra = 0;
    if (le16(pcm) != kWaveFormatPcm)
    {
        std::uint8_t count[kExtraCountSize];
        if (fmt.size < kPcmFormatSize + kExtraCountSize || !readAt(fmt.dataOffset + kPcmFormatSize, count, 2))
            return kWaveFail;
        extra = le16(count);
        if (extra > fmt.size - kPcmFormatSize - kExtraCountSize)
            return kWaveFail;
    }
    try
    {
        mFormat.assign(kWaveFormatBlockSize + extra, 0);
    }
    catch (const std::bad_alloc&)
    {
        mFormat.clear();
        return kWaveFail;
    }
    std::memcpy(mFormat.data(), pcm, sizeof pcm);
    mFormat[16] = static_cast<std::uint8_t>(extra & 0xFF);
    mFormat[17] = static_cast<std::uint8_t>(extra >> 8);
    if (extra > 0 && !readAt(fmt.dataOffset + kPcmFormatSize + kExtraCountSize,
                             mFormat.data() + kWaveFormatBlockSize, extra))
    {
        mFormat.clear();
        return kWaveFail;
    }
    // 5. Nothing more to do to leave the chunk: every later search seeks.
    return kWaveOk;
}

WaveStatus WaveFile::resetFile()
{
    if (!mFile)
        return kWaveNotOpen;
    const std::uint64_t riffEnd = std::min<std::uint64_t>(mRiff.dataOffset + mRiff.size, mFileSize);
    Chunk data;
    if (!findChunk("data", mRiff.dataOffset + kFormTypeSize, riffEnd, data))
        return kWaveFail;
    mCurrent = data;
    // A chunk that claims more than the file holds (a cut-off recording, or a
    // size field of up to 4 GiB) is read as far as the file goes.
    const std::uint64_t inFile = data.dataOffset <= mFileSize ? mFileSize - data.dataOffset : 0;
    mBytesLeft = std::min<std::uint64_t>(data.size, inFile);
    mReadOffset = data.dataOffset;
    return kWaveOk;
}

WaveStatus WaveFile::read(void* dest, std::uint32_t count, std::uint32_t* bytesRead)
{
    if (!mFile)
        return kWaveNotOpen;
    if (dest == nullptr || bytesRead == nullptr)
        return kWaveInvalidArg;
    *bytesRead = 0;
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, mBytesLeft));
    mBytesLeft -= n;
    if (n == 0)
        return kWaveOk;
    if (!readAt(mReadOffset, dest, n))
        return kWaveFail;
    mReadOffset += n;
    *bytesRead = n;
    return kWaveOk;
}

WaveStatus WaveFile::close()
{
    mFile.reset();
    return kWaveOk;
}

std::uint16_t WaveFile::field16(std::size_t at) const
{
    return mFormat.size() >= at + 2 ? le16(mFormat.data() + at) : 0;
}

std::uint32_t WaveFile::field32(std::size_t at) const
{
    return mFormat.size() >= at + 4 ? le32(mFormat.data() + at) : 0;
}

void pcm16ToFloat(float* dest, const void* src, std::size_t count)
{
    const auto* bytes = static_cast<const std::uint8_t*>(src);
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto v = static_cast<std::int16_t>(le16(bytes + 2 * i));
        dest[i] = static_cast<float>(v * kPcm16Scale);
    }
}

WaveLoadResult loadWaveSample(const std::string& fileName, WaveSample& out)
{
    WaveFile file;
    if (file.open(fileName) != kWaveOk)
        return WaveLoadResult::BadFile;
    const std::uint32_t size = file.getSize();
    if (size == 0)
        return WaveLoadResult::Blank;

    // Only 16-bit samples: other widths would play as noise, a block align of 0 has no frames.
    const int channels = file.channels();
    if (channels < 1 || file.bitsPerSample() != kBitsPerSample16 ||
        file.blockAlign() != channels * static_cast<int>(sizeof(std::int16_t)))
        return WaveLoadResult::BadFile;

    const std::uint32_t frames = size / file.blockAlign();
    if (frames == 0)
        return WaveLoadResult::Blank;
    const std::size_t bytes = static_cast<std::size_t>(frames) * file.blockAlign();
    const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);

    try
    {
        std::vector<std::uint8_t> buffer(bytes);
        std::uint32_t got = 0;
        if (file.read(buffer.data(), static_cast<std::uint32_t>(bytes), &got) != kWaveOk || got != bytes)
            return WaveLoadResult::BadFile;
        std::vector<float> samples(count);
        pcm16ToFloat(samples.data(), buffer.data(), count);
        out.channels = channels;
        out.frames = static_cast<int>(frames);
        out.samples = std::move(samples);
    }
    catch (const std::bad_alloc&)
    {
        // A sample too large for memory is as unplayable as a damaged one.
        return WaveLoadResult::BadFile;
    }
    return WaveLoadResult::Loaded;
}
