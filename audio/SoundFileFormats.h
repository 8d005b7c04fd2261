// Sound-file layouts: the WAV and AIFF headers the workbench plays from.
//
// Both readers walk the file's chunks with every size checked against the
// bytes the file really holds, so a damaged or lying file is refused or cut
// short, never read outside a buffer or searched without end. Sample data is
// described by a SoundFormat and turned into floats by decodeFrames().
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// How one sample is stored in the file.
enum class SampleEncoding
{
    Unsupported, // compressed or unknown: refused by validation
    UnsignedInt, // 8-bit WAV: 128 is silence
    SignedInt,   // two's complement, left-justified in its bytes
    Float,       // IEEE single (4 bytes) or double (8 bytes)
};

// What a header says about the sound data, with the data's place checked
// against the file.
struct SoundFormat
{
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;  // as the header states it (the number the messages show)
    int bytesPerSample = 0; // bytes each sample takes in the file
    SampleEncoding encoding = SampleEncoding::Unsupported;
    bool bigEndian = false;
    int formatCode = 0;         // WAV format tag (the sub-format of an extensible file); 0 for AIFF
    uint64_t dataOffset = 0;    // file position of the first sample byte
    uint64_t dataBytes = 0;     // bytes of sound data the file really holds (whole frames)
    uint64_t declaredBytes = 0; // what the header claims (may exceed dataBytes)

    // Bytes of one frame (all channels); 0 while the format is not usable.
    uint64_t frameBytes() const;
    // Whole frames of sound data in the file.
    uint64_t frameCount() const;
};

// A read-only view of an open file with its size taken once: every read
// names its position and fails rather than read past the end. Or of a
// stream that can only be read forward (a named pipe), whose end is known
// only once it comes: its reads name positions from where it stands on, and
// the bytes between are passed over.
class FileBytes
{
  public:
    // Reads up to n bytes of a stream into out: how many came, 0 at its end
    // (or when reading it was given up).
    using Stream = std::function<size_t(void* out, size_t n)>;

    // Opens the file ("rb"); isOpen() tells whether that worked.
    explicit FileBytes(const std::string& path);
    // Takes the open file descriptor of a file (it is closed with this).
    explicit FileBytes(int fd);
    // Reads the stream as it comes.
    explicit FileBytes(Stream stream);
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    bool isOpen() const { return mFile != nullptr || bool(mStream); }
    bool isStream() const { return bool(mStream); }
    // The file's size; for a stream UINT64_MAX: as far as it goes.
    uint64_t size() const { return mSize; }
    // Reads exactly n bytes at pos; false (nothing promised in out) when the
    // file holds fewer.
    bool readAt(uint64_t pos, void* out, size_t n);
    // Reads up to n bytes at pos; answers how many came.
    size_t readSomeAt(uint64_t pos, void* out, size_t n);
    // A read of a stream asked for bytes it had passed already (a header
    // whose sound comes before its format): nothing came.
    bool wentBack() const { return mWentBack; }
    // The underlying file (for the Ogg decoder's callbacks), or null.
    std::FILE* handle() const { return mFile; }

  private:
    explicit FileBytes(std::FILE* file);

    std::FILE* mFile = nullptr;
    uint64_t mSize = 0;
    Stream mStream;
    uint64_t mAt = 0; // where the stream stands
    bool mEnded = false;
    bool mWentBack = false;
};

// The RIFF/WAVE header: "RIFF" size "WAVE", a "fmt " chunk (plain, float or
// extensible) and a "data" chunk, in any order with other chunks between.
class WavFileHeader
{
  public:
    // Reads the header of the file at path (opening and closing it).
    bool readHeader(const std::string& path);
    // Reads the header from an open file.
    bool readHeader(FileBytes& file);
    // RIFF and WAVE ids, a usable "fmt " chunk and a "data" chunk were found.
    bool isValid() const { return mValid; }
    // Not valid: a stream's "data" came before its "fmt " (a stream cannot
    // be read back to its sound).
    bool soundBeforeFormat() const { return mSoundBeforeFormat; }
    const SoundFormat& format() const { return mFormat; }

    int getSampleRate() const { return mFormat.sampleRate; }
    int getBitsPerSample() const { return mFormat.bitsPerSample; }
    int getChannels() const { return mFormat.channels; }
    uint64_t getDataOffset() const { return mFormat.dataOffset; }
    uint64_t getDataSize() const { return mFormat.dataBytes; }

  private:
    SoundFormat mFormat;
    bool mValid = false;
    bool mSoundBeforeFormat = false;
};

// The AIFF (and uncompressed AIFF-C) header: "FORM" size "AIFF"/"AIFC", a
// "COMM" chunk and an "SSND" chunk in any order. The FORM size is not relied
// on, nor COMM's frame count where SSND states its size. An SSND chunk that
// states no size (0, as a program writing into a pipe leaves it) holds as
// many frames as COMM counts, or, when COMM counts 0 as well, the sound to
// the end of the file.
class AiffFileHeader
{
  public:
    bool readHeader(FileBytes& file);
    bool isValid() const { return mValid; }
    // Not valid: a stream's "SSND" came before its "COMM".
    bool soundBeforeFormat() const { return mSoundBeforeFormat; }
    const SoundFormat& format() const { return mFormat; }

  private:
    SoundFormat mFormat;
    bool mValid = false;
    bool mSoundBeforeFormat = false;
};

// The sample rate stored as an 80-bit IEEE extended number (AIFF "COMM"),
// rounded to whole hertz: 0 for a negative or non-number value, capped at
// INT32_MAX. 40 0E AC 44 00 00 00 00 00 00 is 44100.
int aiffRateFromExtended(const uint8_t e[10]);

// Turns frames of raw sample bytes into floats (-1..1 for integers, floats as
// stored; values that are not finite become 0). The first channel goes to
// left, the second to right; right may be null (mono), further channels are
// skipped. The format must have a usable encoding and size.
void decodeFrames(const uint8_t* src, size_t frames, const SoundFormat& format, float* left, float* right);
