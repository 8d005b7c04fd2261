// WAV and AIFF header readers and the sample decoder.
#include "audio/SoundFileFormats.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

uint16_t le16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t be16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}
uint32_t be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool idIs(const uint8_t* p, const char* id)
{
    return std::memcmp(p, id, 4) == 0;
}

// Integer sample scales: 1/128, 1/32768 and 1/2^31.
constexpr float kScale8 = 0.0078125f;
constexpr float kScale16 = 3.0517578125e-05f;
constexpr float kScale32 = 4.656612873077393e-10f;

// The tail every standard WAVE sub-format GUID shares after its 16-bit code.
constexpr uint8_t kWaveGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                       0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

constexpr int kWavePcm = 1;
constexpr int kWaveFloat = 3;
constexpr int kWaveExtensible = 0xFFFE;

int clampRate(uint32_t r)
{
    return r > uint32_t(INT_MAX) ? INT_MAX : int(r);
}

// Cuts the data down to whole frames and to what the file holds.
void settleData(SoundFormat& f, uint64_t available)
{
    f.dataBytes = std::min(f.declaredBytes, available);
    const uint64_t fb = f.frameBytes();
    if (fb > 0)
        f.dataBytes -= f.dataBytes % fb;
}

float finiteOrZero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

// One sample at p, as the format stores it.
float sampleAt(const uint8_t* p, const SoundFormat& f)
{
    const bool be = f.bigEndian;
    switch (f.encoding)
    {
    case SampleEncoding::UnsignedInt:
        return float(int(p[0]) - 128) * kScale8;
    case SampleEncoding::SignedInt:
        switch (f.bytesPerSample)
        {
        case 1:
            return float(int8_t(p[0])) * kScale8;
        case 2:
            return float(int16_t(be ? be16(p) : le16(p))) * kScale16;
        case 3:
        {
            // Placed in the top three bytes of a 32-bit word, so 20-bit
            // samples (left-justified in three bytes) scale the same way.
            const uint32_t u = be ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8)
                                  : (uint32_t(p[2]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[0]) << 8);
            return float(int32_t(u)) * kScale32;
        }
        default:
        {
            // Four or more bytes: the top four carry the value.
            const int n = f.bytesPerSample;
            const uint8_t* top = be ? p : p + n - 4;
            return float(int32_t(be ? be32(top) : le32(top))) * kScale32;
        }
        }
    case SampleEncoding::Float:
        if (f.bytesPerSample == 4)
        {
            const uint32_t u = be ? be32(p) : le32(p);
            float v;
            std::memcpy(&v, &u, 4);
            return finiteOrZero(v);
        }
        else
        {
            const uint64_t hi = be ? be32(p) : le32(p + 4);
            const uint64_t lo = be ? be32(p + 4) : le32(p);
            const uint64_t u = (hi << 32) | lo;
            double v;
            std::memcpy(&v, &u, 8);
            // A double beyond float's range would narrow to an infinity.
            return std::isfinite(v) && std::fabs(v) <= double(std::numeric_limits<float>::max()) ? float(v)
                                                                                                 : 0.0f;
        }
    case SampleEncoding::Unsupported:
        break;
    }
    return 0.0f;
}

} // namespace

uint64_t SoundFormat::frameBytes() const
{
    if (channels <= 0 || bytesPerSample <= 0 || encoding == SampleEncoding::Unsupported)
        return 0;
    return uint64_t(channels) * uint64_t(bytesPerSample);
}

uint64_t SoundFormat::frameCount() const
{
    const uint64_t fb = frameBytes();
    return fb ? dataBytes / fb : 0;
}

// ---------------------------------------------------------------------------
// FileBytes

FileBytes::FileBytes(const std::string& path) : FileBytes(std::fopen(path.c_str(), "rb")) {}

FileBytes::FileBytes(int fd) : FileBytes(fd >= 0 ? fdopen(fd, "rb") : nullptr)
{
    if (!mFile && fd >= 0)
        ::close(fd);
}

FileBytes::FileBytes(std::FILE* file) : mFile(file)
{
    if (!mFile)
        return;
    if (fseeko(mFile, 0, SEEK_END) != 0)
        return; // size stays 0: nothing can be read
    const off_t end = ftello(mFile);
    mSize = end > 0 ? uint64_t(end) : 0;
}

FileBytes::FileBytes(Stream stream) : mSize(UINT64_MAX), mStream(std::move(stream)) {}

FileBytes::~FileBytes()
{
    if (mFile)
        std::fclose(mFile);
}

size_t FileBytes::readSomeAt(uint64_t pos, void* out, size_t n)
{
    if (mStream)
    {
        if (pos < mAt)
        {
            mWentBack = true;
            return 0;
        }
        // Passes over what lies before pos, then fills as much as comes.
        unsigned char skipped[4096];
        size_t got = 0;
        while (!mEnded && (mAt < pos || got < n))
        {
            const bool passing = mAt < pos;
            const size_t want = passing ? size_t(std::min<uint64_t>(sizeof skipped, pos - mAt)) : n - got;
            const size_t came = mStream(passing ? skipped : static_cast<unsigned char*>(out) + got, want);
            if (came == 0)
                mEnded = true;
            mAt += came;
            if (!passing)
                got += came;
        }
        return got;
    }
    if (!mFile || pos >= mSize || n == 0)
        return 0;
    n = size_t(std::min<uint64_t>(n, mSize - pos));
    if (pos > uint64_t(INT64_MAX) || fseeko(mFile, off_t(pos), SEEK_SET) != 0)
        return 0;
    return std::fread(out, 1, n, mFile);
}

bool FileBytes::readAt(uint64_t pos, void* out, size_t n)
{
    return readSomeAt(pos, out, n) == n;
}

// ---------------------------------------------------------------------------
// WAV

bool WavFileHeader::readHeader(const std::string& path)
{
    FileBytes file(path);
    if (!file.isOpen())
    {
        mValid = false;
        mFormat = {};
        return false;
    }
    return readHeader(file);
}

bool WavFileHeader::readHeader(FileBytes& file)
{
    mValid = false;
    mSoundBeforeFormat = false;
    mFormat = {};
    uint8_t riff[12];
    if (!file.readAt(0, riff, sizeof riff) || !idIs(riff, "RIFF") || !idIs(riff + 8, "WAVE"))
        return false;

    // The RIFF size is often wrong in files written while recording, so the
    // chunks are walked up to the real end of the file.
    const uint64_t end = file.size();
    uint64_t pos = 12;
    bool fmtFound = false;
    bool dataFound = false;
    uint8_t fmt[40] = {};
    uint32_t fmtSize = 0;
    while (pos + 8 <= end && !(fmtFound && dataFound))
    {
        uint8_t head[8];
        if (!file.readAt(pos, head, 8))
            break;
        const uint64_t size = le32(head + 4);
        const uint64_t body = pos + 8;
        const uint64_t available = end - body;
        if (idIs(head, "fmt ") && !fmtFound)
        {
            if (size < 16 || size > available)
                return false;
            fmtSize = uint32_t(std::min<uint64_t>(size, sizeof fmt));
            if (!file.readAt(body, fmt, fmtSize))
                return false;
            fmtFound = true;
        }
        else if (idIs(head, "data") && !dataFound)
        {
            if (file.isStream() && !fmtFound)
            {
                mSoundBeforeFormat = true;
                return false;
            }
            mFormat.dataOffset = body;
            mFormat.declaredBytes = size;
            dataFound = true;
            if (size >= available)
                break; // the sound runs to the end of the file
        }
        pos = body + size + (size & 1);
    }
    if (!fmtFound || !dataFound)
        return false;

    SoundFormat& f = mFormat;
    int code = le16(fmt);
    f.channels = le16(fmt + 2);
    f.sampleRate = clampRate(le32(fmt + 4));
    const int blockAlign = le16(fmt + 12);
    f.bitsPerSample = le16(fmt + 14);
    if (code == kWaveExtensible)
    {
        // The real format is the first two bytes of the sub-format GUID.
        code = (fmtSize >= 40 && std::memcmp(fmt + 26, kWaveGuidTail, sizeof kWaveGuidTail) == 0)
                   ? le16(fmt + 24)
                   : 0;
    }
    f.formatCode = code;
    f.bigEndian = false;

    // Samples may sit in a container wider than their bits (24 in 32):
    // the block alignment tells the container when it is consistent.
    const int minBytes = (f.bitsPerSample + 7) / 8;
    int bytes = minBytes;
    if (f.channels > 0 && blockAlign % f.channels == 0)
    {
        const int container = blockAlign / f.channels;
        if (container >= minBytes && container <= 8)
            bytes = container;
    }
    f.bytesPerSample = bytes;
    if (f.bitsPerSample <= 0 || bytes > 8)
        f.encoding = SampleEncoding::Unsupported;
    else if (code == kWavePcm)
        f.encoding = bytes == 1 ? SampleEncoding::UnsignedInt : SampleEncoding::SignedInt;
    else if (code == kWaveFloat && bytes == f.bitsPerSample / 8 && (bytes == 4 || bytes == 8))
        f.encoding = SampleEncoding::Float;
    else
        f.encoding = SampleEncoding::Unsupported;

    settleData(f, end - f.dataOffset);
    mValid = true;
    return true;
}

// ---------------------------------------------------------------------------
// AIFF

int aiffRateFromExtended(const uint8_t e[10])
{
    if (e[0] & 0x80)
        return 0;
    const int exponent = ((e[0] & 0x7F) << 8) | e[1];
    uint64_t mantissa = 0;
    for (int i = 2; i < 10; ++i)
        mantissa = (mantissa << 8) | e[i];
    if (exponent == 0x7FFF)
        return mantissa == (uint64_t(1) << 63) ? INT_MAX : 0; // infinity, or not a number
    if (mantissa == 0)
        return 0;
    const int shift = exponent - 16383 - 63;
    if (shift > 0)
        return INT_MAX; // at least 2^64: far beyond any rate
    const long double v = std::ldexp((long double)mantissa, shift);
    if (v >= (long double)INT_MAX)
        return INT_MAX;
    return int(std::lround(double(v)));
}

bool AiffFileHeader::readHeader(FileBytes& file)
{
    mValid = false;
    mSoundBeforeFormat = false;
    mFormat = {};
    uint8_t form[12];
    if (!file.readAt(0, form, sizeof form) || !idIs(form, "FORM"))
        return false;
    const bool aifc = idIs(form + 8, "AIFC");
    if (!aifc && !idIs(form + 8, "AIFF"))
        return false;

    const uint64_t end = file.size();
    uint64_t pos = 12;
    bool commFound = false;
    bool ssndFound = false;
    bool toEnd = false;
    uint8_t comm[22] = {};
    while (pos + 8 <= end && !(commFound && ssndFound))
    {
        uint8_t head[8];
        if (!file.readAt(pos, head, 8))
            break;
        const uint64_t size = be32(head + 4);
        const uint64_t body = pos + 8;
        const uint64_t available = end - body;
        if (idIs(head, "COMM") && !commFound)
        {
            const uint64_t need = aifc ? 22 : 18;
            if (size < need || size > available)
                return false;
            if (!file.readAt(body, comm, size_t(need)))
                return false;
            commFound = true;
        }
        else if (idIs(head, "SSND") && !ssndFound)
        {
            if (file.isStream() && !commFound)
            {
                mSoundBeforeFormat = true;
                return false;
            }
            // A program writing into a pipe it cannot seek states no size
            // (0, too small for the chunk's own fields): the sound ends where
            // COMM's frame count says, or, when that is 0 too, runs to the end
            // of the file or of the pipe.
            toEnd = size == 0;
            uint8_t ssnd[8];
            if ((size < 8 && !toEnd) || available < 8 || !file.readAt(body, ssnd, 8))
                return false;
            const uint64_t offset = be32(ssnd);
            mFormat.dataOffset = body + 8 + offset;
            if (!toEnd)
                mFormat.declaredBytes = size - 8 > offset ? size - 8 - offset : 0;
            ssndFound = true;
            if (toEnd)
                break; // no chunk after the sound can be found without its size
        }
        pos = body + size + (size & 1);
    }
    if (!commFound || !ssndFound)
        return false;

    SoundFormat& f = mFormat;
    f.channels = int16_t(be16(comm));
    f.bitsPerSample = int16_t(be16(comm + 6));
    f.sampleRate = aiffRateFromExtended(comm + 8);
    f.formatCode = 0;
    f.bigEndian = true;
    f.bytesPerSample = f.bitsPerSample > 0 ? (f.bitsPerSample + 7) / 8 : 0;
    f.encoding = (f.bitsPerSample > 0 && f.bitsPerSample <= 32) ? SampleEncoding::SignedInt
                                                                : SampleEncoding::Unsupported;
    if (aifc)
    {
        const uint8_t* kind = comm + 18;
        if (idIs(kind, "NONE") || idIs(kind, "twos"))
            ; // plain big-endian integers, as AIFF
        else if (idIs(kind, "sowt"))
            f.bigEndian = false;
        else if ((idIs(kind, "fl32") || idIs(kind, "FL32")) && f.bitsPerSample == 32)
            f.encoding = SampleEncoding::Float;
        else if ((idIs(kind, "fl64") || idIs(kind, "FL64")) && f.bitsPerSample == 64)
        {
            f.encoding = SampleEncoding::Float;
            f.bytesPerSample = 8;
        }
        else
            f.encoding = SampleEncoding::Unsupported;
    }
    if (toEnd)
    {
        // Chunks may follow a sound of unstated size (a tag written once the
        // sound was out): COMM's frame count, where the writer filled it in,
        // keeps them from being played as sound.
        const uint64_t frames = be32(comm + 2);
        const uint64_t rest = end > f.dataOffset ? end - f.dataOffset : 0;
        f.declaredBytes = frames > 0 && f.frameBytes() > 0 ? std::min(rest, frames * f.frameBytes()) : rest;
    }
    settleData(f, f.dataOffset <= end ? end - f.dataOffset : 0);
    mValid = true;
    return true;
}

// ---------------------------------------------------------------------------
// Decoding

namespace
{

// The frame loop with the sample's reading fixed, so the common layouts
// decode without asking the format at every sample.
template <class Sample>
void decodeWith(const uint8_t* src, size_t frames, size_t frameBytes, size_t bps, bool second, float* left,
                float* right, Sample sample)
{
    for (size_t k = 0; k < frames; ++k)
    {
        const uint8_t* frame = src + k * frameBytes;
        left[k] = sample(frame);
        if (right)
            right[k] = second ? sample(frame + bps) : left[k];
    }
}

} // namespace

void decodeFrames(const uint8_t* src, size_t frames, const SoundFormat& format, float* left, float* right)
{
    const size_t fb = size_t(format.frameBytes());
    if (fb == 0)
        return;
    const size_t bps = size_t(format.bytesPerSample);
    const bool second = right && format.channels >= 2;
    const auto run = [&](auto sample) { decodeWith(src, frames, fb, bps, second, left, right, sample); };
    if (format.encoding == SampleEncoding::SignedInt && bps == 2 && !format.bigEndian)
        run([](const uint8_t* p) { return float(int16_t(le16(p))) * kScale16; });
    else if (format.encoding == SampleEncoding::SignedInt && bps == 2)
        run([](const uint8_t* p) { return float(int16_t(be16(p))) * kScale16; });
    else if (format.encoding == SampleEncoding::SignedInt && bps == 3 && !format.bigEndian)
        run(
            [](const uint8_t* p)
            {
                return float(
                           int32_t((uint32_t(p[2]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[0]) << 8))) *
                       kScale32;
            });
    else if (format.encoding == SampleEncoding::Float && bps == 4 && !format.bigEndian)
        run(
            [](const uint8_t* p)
            {
                const uint32_t u = le32(p);
                float v;
                std::memcpy(&v, &u, 4);
                return finiteOrZero(v);
            });
    else
        run([&format](const uint8_t* p) { return sampleAt(p, format); });
}
