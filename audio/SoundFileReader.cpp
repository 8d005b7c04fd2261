// The sound file for playback: WAV and AIFF through our own readers, Ogg
// Vorbis through libvorbisfile, all decoded into memory before playing and
// brought to the running rate by libsoxr, a piece at a time.
#include "audio/SoundFileReader.h"

#include "audio/MemoryRoom.h"
#include "audio/OggPageSieve.h"
#include "audio/SoundFileFormats.h"
#include "services/Messages.h"

#include <soxr.h>
#include <vorbis/vorbisfile.h>

#include <fcntl.h>
#include <poll.h>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

class SoundFileSource
{
  public:
    virtual ~SoundFileSource() = default;
    // Fills up to n frames of the current stretch into left (and right when
    // not null); answers how many came: fewer at the stretch's end, then 0.
    virtual size_t read(float* left, float* right, size_t n) = 0;
    // The rate of the frames read() gives now, and whether they are stereo.
    virtual int rate() const = 0;
    virtual bool stereo() const = 0;
    // Moves on to the next stretch (the next link of a chained file) once
    // read() gave out; false at the end of the file.
    virtual bool nextStretch() { return false; }
    // How far the load has come (0..1), after what was read.
    virtual double share() = 0;
    // Why the file's sound broke off before its end, as the user reads it;
    // empty while nothing went wrong.
    virtual std::string failure() const { return {}; }
    // The load was cancelled while the source read (its progress answered false).
    virtual bool cancelled() const { return false; }
};

namespace
{

enum class FileKind
{
    None,
    Wav,
    Aiff,
    Ogg
};

// The kind comes from the file name's extension: "wav" or "WAV"; anything
// starting "aif" or "AIF" (aif, aiff, aifc); "ogg" or "OGG". Only the name's
// own extension counts, so a folder called "takes.wav" holds no surprise.
FileKind kindFromPath(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return FileKind::None;
    const std::string ext = name.substr(dot + 1);
    if (ext == "wav" || ext == "WAV")
        return FileKind::Wav;
    if (ext.compare(0, 3, "aif") == 0 || ext.compare(0, 3, "AIF") == 0)
        return FileKind::Aiff;
    if (ext == "ogg" || ext == "OGG")
        return FileKind::Ogg;
    return FileKind::None;
}

constexpr const char* kNoSound = "That sound file holds no sound.";
constexpr const char* kTooLong = "That sound file is too long. You can only load files of up to 25 minutes.";
constexpr const char* kNoMemory = SoundFileReader::kNoMemoryText;

// How the rate messages name the kind of file.
const char* rateText(bool wav, bool ogg)
{
    return ogg   ? "That Ogg Vorbis file has a sample rate of "
           : wav ? "That wave file has a sample rate of "
                 : "That AIFF audio file has a sample rate of ";
}

// A rate the sound can be converted from.
bool rateConvertible(long rate)
{
    return rate >= SoundFileReader::kLowestFileRate && rate <= SoundFileReader::kHighestFileRate;
}

// A rate no sound is converted from: what it is and which rates load.
std::string rateProblem(const char* kindText, long rate)
{
    char text[256];
    std::snprintf(text, sizeof text, "%s%ld Hz. You can only load files of %d to %d Hz.", kindText, rate,
                  SoundFileReader::kLowestFileRate, SoundFileReader::kHighestFileRate);
    return text;
}

// The converter refused: the rates involved, what it said and what loads
// without it.
std::string conversionProblem(const char* kindText, int rate, int playRate, const char* why)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "%s%d Hz, and converting it to %d Hz, the rate the audio runs at, failed (%s). You can "
                  "only load files at %d Hz.",
                  kindText, rate, playRate, why && *why ? why : "no reason given", playRate);
    return text;
}

// Frames a file of fileFrames frames at fileRate plays for at playRate.
uint64_t playedFrames(uint64_t fileFrames, int fileRate, int playRate)
{
    if (fileRate == playRate || fileRate <= 0 || playRate <= 0)
        return fileRate == playRate ? fileFrames : 0;
    const double frames = double(fileFrames) * double(playRate) / double(fileRate);
    return frames >= 0x1p63 ? UINT64_MAX : uint64_t(std::llround(frames));
}

// The most frames a sound may play for at this rate.
uint64_t maxFramesAt(int rate)
{
    return SoundFileReader::kMaxSeconds * uint64_t(std::max(1, rate));
}

// The sizes in megabytes: whole ones, or with as many decimals as it takes
// for the need to read more than what is free. "more than": only a part of
// the sound has decoded, and the sound needs more than that part.
std::string memoryProblem(uint64_t needed, uint64_t available, bool moreThan = false)
{
    const auto megabytes = [](uint64_t bytes, int decimals)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", decimals, double(bytes) / 1e6);
        return std::string(text);
    };
    // Bytes apart show at six decimals; a part that fills the room reads
    // as much as is free, which "more than" says.
    const int mostDecimals = moreThan ? 1 : 6;
    int decimals = 0;
    while (decimals < mostDecimals && megabytes(needed, decimals) == megabytes(available, decimals))
        ++decimals;
    return std::string(kNoMemory) + " It needs " + (moreThan ? "more than " : "") +
           megabytes(needed, decimals) + " MB to play, and " + megabytes(available, decimals) +
           " MB are free.";
}

// Converted samples are kept finite whatever the file held.
void keepFinite(float* samples, size_t n)
{
    constexpr float kMax = std::numeric_limits<float>::max();
    for (size_t i = 0; i < n; ++i)
    {
        const float v = samples[i];
        if (!(v >= -kMax && v <= kMax))
            samples[i] = v > 0 ? kMax : v < 0 ? -kMax : 0.0f; // infinities to the largest value, NaN to 0
    }
}

// Under a limit on the process's address space (ulimit -v) a load keeps
// this much of it beside the sound, for what the decoder, the converter and
// the page sieve take as they go: the decoding and converting libraries do
// not survive an allocation that fails. A load begins only with that much
// left, and its sound is weighed against the rest.
constexpr uint64_t kLoadReserve = uint64_t(64) << 20;

void needRoomToLoad()
{
    if (addressSpaceLeft() < kLoadReserve)
        throw std::bad_alloc();
}

// Frames decoded and converted in one piece.
constexpr size_t kPieceFrames = 16384;

struct SoxrDelete
{
    void operator()(soxr* s) const { soxr_delete(s); }
};
using Converter = std::unique_ptr<soxr, SoxrDelete>;

bool bitsAccepted(const SoundFormat& f)
{
    switch (f.bitsPerSample)
    {
    case 8:
    case 16:
    case 20:
    case 24:
    case 32:
        return true;
    case 64:
        return f.encoding == SampleEncoding::Float;
    default:
        return false;
    }
}

// Why a WAV or AIFF file cannot be played, in the order the user should
// hear about it; empty when it may (its length is weighed when it loads).
std::string problemOf(const SoundFormat& f, bool wav)
{
    char text[256];
    if (f.encoding == SampleEncoding::Unsupported)
    {
        if (wav)
            std::snprintf(text, sizeof text,
                          "That wave file uses a sample format that cannot be played (format %d). You can "
                          "only load PCM or floating-point wave files.",
                          f.formatCode);
        else
            std::snprintf(text, sizeof text,
                          "That AIFF file is compressed. You can only load uncompressed AIFF files.");
        return text;
    }
    if (!bitsAccepted(f))
    {
        std::snprintf(text, sizeof text, "%s%d. You can only load 16/24/32 bit files",
                      wav ? "That wave file has a bit depth of " : "That AIFF file has a bit depth of ",
                      f.bitsPerSample);
        return text;
    }
    if (f.channels != 1 && f.channels != 2)
        return wav ? "Sorry, you can only load mono or stereo wave files."
                   : "Sorry, you can only load mono or stereo AIFF files.";
    if (!rateConvertible(f.sampleRate))
        return rateProblem(rateText(wav, false), f.sampleRate);
    if (f.frameCount() == 0)
        return kNoSound;
    return {};
}

// A file opened without waiting: a named pipe opens whether a program
// writes into it yet or not. Its reads wait for what the writer writes, or
// for its leaving, a while at a time, telling the load's progress before
// each read and each wait, so a load can be cancelled however long the
// writer takes.
class OpenFile
{
  public:
    OpenFile(const std::string& path, const SoundFileReader::LoadProgress& progress) : mProgress(progress)
    {
        mFd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat status;
        if (mFd < 0 || fstat(mFd, &status) != 0)
        {
            close();
            return;
        }
        mPipe = S_ISFIFO(status.st_mode);
        if (!mPipe && fcntl(mFd, F_SETFL, fcntl(mFd, F_GETFL) & ~O_NONBLOCK) != 0)
            close();
        if (S_ISREG(status.st_mode) && status.st_size > 0)
            mFileBytes = uint64_t(status.st_size);
    }
    ~OpenFile() { close(); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    bool isOpen() const { return mFd >= 0; }
    bool isPipe() const { return mPipe; }
    // Hands the file descriptor on (closed by its new owner).
    int release() { return std::exchange(mFd, -1); }
    uint64_t fileBytes() const { return mFileBytes; } // 0: not known (a pipe)

    // Reads up to n bytes: how many came; 0 at the end, after an error
    // (error()) or when the progress cancelled the load (cancelled()).
    size_t read(void* out, size_t n)
    {
        for (;;)
        {
            if (mError != 0 || mFd < 0 || !goOn())
                return 0;
            if (mPipe)
            {
                pollfd ready{mFd, POLLIN, 0};
                const int answer = poll(&ready, 1, kPipeWaitMs);
                if (answer == 0 || (answer < 0 && errno == EINTR))
                    continue;
            }
            const ssize_t got = ::read(mFd, out, std::min<size_t>(n, SSIZE_MAX));
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got < 0)
            {
                mError = errno;
                return 0;
            }
            mBytesRead += uint64_t(got);
            return size_t(got);
        }
    }
    bool cancelled() const { return mCancelled; }
    int error() const { return mError; }

    // Tells the progress how far the load has come: false once it cancelled.
    bool goOn()
    {
        if (!mCancelled && mProgress && !mProgress(share()))
            mCancelled = true;
        return !mCancelled;
    }

    // How far the load has come: the share of the file's bytes read, or of
    // a pipe what its reader last said (setShare).
    double share() const
    {
        return mFileBytes > 0 ? std::min(1.0, double(mBytesRead) / double(mFileBytes)) : mShare;
    }
    void setShare(double share) { mShare = share; }

  private:
    // How long a read waits for a pipe's writer before it tells the
    // progress again (and so hears Cancel).
    static constexpr int kPipeWaitMs = 100;

    void close()
    {
        if (mFd >= 0)
            ::close(mFd);
        mFd = -1;
    }

    const SoundFileReader::LoadProgress& mProgress;
    int mFd = -1;
    bool mPipe = false;
    uint64_t mFileBytes = 0;
    uint64_t mBytesRead = 0;
    double mShare = 0.0;
    bool mCancelled = false;
    int mError = 0;
};

// The frames of a checked WAV or AIFF file, read and decoded a piece at a
// time. Reads stop early when the file shrinks meanwhile, or where a pipe
// ends.
class PcmSource final : public SoundFileSource
{
  public:
    // pipe: the pipe the bytes come from, told the share of the sound its
    // header states that came; null for a file.
    PcmSource(FileBytes& file, const SoundFormat& format, OpenFile* pipe)
        : mFile(file), mFormat(format), mPipe(pipe), mFrameBytes(size_t(format.frameBytes())),
          mFrames(format.frameCount()), mBytes(kPieceFrames * mFrameBytes)
    {
    }

    size_t read(float* left, float* right, size_t n) override
    {
        n = size_t(std::min<uint64_t>({n, kPieceFrames, mFrames - mDone}));
        const size_t got =
            mFile.readSomeAt(mFormat.dataOffset + mDone * mFrameBytes, mBytes.data(), n * mFrameBytes);
        const size_t whole = got / mFrameBytes;
        decodeFrames(mBytes.data(), whole, mFormat, left, right);
        mDone += whole;
        if (mPipe)
            mPipe->setShare(share());
        return whole;
    }
    int rate() const override { return mFormat.sampleRate; }
    bool stereo() const override { return mFormat.channels == 2; }
    double share() override { return double(mDone) / double(mFrames); }
    bool cancelled() const override { return mPipe && mPipe->cancelled(); }

  private:
    FileBytes& mFile;
    const SoundFormat& mFormat;
    OpenFile* mPipe;
    size_t mFrameBytes;
    uint64_t mFrames;
    std::vector<uint8_t> mBytes;
    uint64_t mDone = 0;
};

// The file an Ogg Vorbis stream is read from, through libvorbisfile's read
// callback, its pages sifted on the way (OggPageSieve). The decoder is never
// given a way to seek: it takes the stream as it comes, a link at a time,
// keeping only the link it decodes (a chained file opened for seeking would
// hold every link's setup, some 100 KB a link, from the start), and a stream
// that cannot be rewound (a named pipe) reads as a file does. Each read the
// decoder makes, and each read of the file, first tells the load's progress,
// so a load can be cancelled after any 64 KB the decoder or the sieve looked
// through, also while the decoder passes links without sound or a pipe waits
// for its writer.
struct OggFile
{
    OpenFile file;
    OggPageSieve pages;
    OggVorbis_File vf{};
    bool decoderOpen = false;
    // What went wrong while the decoder read (memory that could not be had,
    // most likely): it goes on once the decoder has returned, never
    // through the decoder's own code.
    std::exception_ptr failure;

    OggFile(const std::string& path, const SoundFileReader::LoadProgress& progress) : file(path, progress) {}
    OggFile(const OggFile&) = delete;
    OggFile& operator=(const OggFile&) = delete;
    ~OggFile()
    {
        if (decoderOpen)
            ov_clear(&vf);
    }

    bool cancelled() const { return file.cancelled(); }
    double share() const { return file.share(); }

    // Up to n bytes of the stream as the decoder takes it, reading the file
    // as needed: how many, 0 at its end (or the file's error or cancel).
    size_t read(unsigned char* out, size_t n)
    {
        if (pages.ready() > 0 && !file.goOn())
            return 0;
        // The file is read as the decoder asks (2 KB at a time), and never
        // more than 64 KB at once.
        const size_t chunk = std::min(n, kMostRead);
        while (pages.ready() == 0 && !pages.ended())
        {
            const size_t got = file.read(pages.room(chunk), chunk);
            if (got > 0)
                pages.wrote(got);
            else if (file.cancelled() || file.error() != 0)
                return 0;
            else
                pages.end();
        }
        return pages.take(out, n);
    }
    // Goes on with what went wrong while the decoder read.
    void rethrow()
    {
        if (failure)
            std::rethrow_exception(std::exchange(failure, nullptr));
    }

  private:
    static constexpr size_t kMostRead = 65536;
};

size_t oggRead(void* out, size_t size, size_t count, void* source)
{
    OggFile& ogg = *static_cast<OggFile*>(source);
    if (size == 0 || count == 0 || ogg.failure)
        return 0;
    size_t got = 0;
    try
    {
        got = ogg.read(static_cast<unsigned char*>(out), size * std::min(count, SIZE_MAX / size));
    }
    catch (...)
    {
        ogg.failure = std::current_exception();
    }
    // A cancel is an error, not the end of the stream: the decoder stops at
    // once; so does it at the file's own error, and where memory failed. The
    // end is no error.
    errno = got > 0 ? 0 : ogg.failure ? ENOMEM : ogg.cancelled() ? ECANCELED : ogg.file.error();
    return got / size;
}

// Holes in a row (pages lost) after which the decoder is given up. The
// hole the decoder answers as it starts a new link is none of them: a link
// that holds no sound ends there, and so may every link of a row of them.
constexpr int kMaxOggHolesInARow = 64;

// Why a link of an Ogg Vorbis stream cannot be played; empty when it can.
std::string oggLinkProblem(const vorbis_info* info)
{
    if (!info || info->channels < 1 || info->channels > 2)
        return "Sorry, you can only load mono or stereo Ogg Vorbis files.";
    if (!rateConvertible(info->rate))
        return rateProblem(rateText(false, true), info->rate);
    return {};
}

// The frames of an Ogg Vorbis stream as 16-bit samples from the decoder, a
// link at a time (links may differ in rate and channel count); a mono link
// gives both sides the same samples. A hole (a page lost) is passed over,
// as is a link without sound;
// any other error of the decoder ends the sound as damaged, and the decoder
// is not asked again (after some errors libvorbis would divide by zero). A
// later link that cannot be played ends the sound with the reason.
class OggSource final : public SoundFileSource
{
  public:
    // The decoder stands at the start of the first link, opened.
    explicit OggSource(OggFile& ogg) : mOgg(ogg), mVf(ogg.vf)
    {
        const vorbis_info* info = ov_info(&mVf, -1);
        mLinkRate = info ? int(std::clamp<long>(info->rate, 0, INT32_MAX)) : 0;
        mLinkChannels = info ? info->channels : 0;
    }

    size_t read(float* left, float* right, size_t n) override
    {
        size_t done = 0;
        while (done < n)
        {
            if (mAt == mHeld && (mEnded || !refill()))
                break;
            if (mHeldLink != mLink)
                break; // what is held starts the next link
            const size_t take = std::min(n - done, mHeld - mAt);
            const auto* p = reinterpret_cast<const unsigned char*>(mBuffer) + mAt * size_t(2 * mChannels);
            for (size_t k = 0; k < take; ++k, p += 2 * mChannels)
            {
                const float l = float(int16_t(p[0] | (p[1] << 8))) * 3.0517578125e-05f;
                left[done + k] = l;
                if (right)
                    right[done + k] =
                        mChannels == 2 ? float(int16_t(p[2] | (p[3] << 8))) * 3.0517578125e-05f : l;
            }
            mAt += take;
            done += take;
        }
        mLinkFrames += done;
        return done;
    }

    int rate() const override { return mLinkRate; }
    bool stereo() const override { return mLinkChannels == 2; }

    bool nextStretch() override
    {
        if (mAt == mHeld && (mEnded || !refill()))
            return false;
        if (mHeldLink != mLink)
        {
            mSecondsBefore += seconds();
            mLinkFrames = 0;
            mLink = mHeldLink;
            mLinkRate = mHeldRate;
            mLinkChannels = mChannels;
        }
        return true;
    }

    double share() override { return mOgg.share(); }
    bool cancelled() const override { return mOgg.cancelled(); }

    // A decoder error: where decoding stopped, in the sound and in the file.
    std::string failure() const override
    {
        if (!mRefusal.empty())
            return mRefusal;
        if (!mDamaged || mOgg.cancelled())
            return {};
        char text[256];
        char of[64] = "";
        if (mOgg.file.fileBytes() > 0)
            std::snprintf(of, sizeof of, " of %lld", static_cast<long long>(mOgg.file.fileBytes()));
        std::snprintf(
            text, sizeof text,
            "That Ogg Vorbis file is damaged: decoding stopped %.2f s into its sound, at byte %lld%s.",
            mSecondsBefore + seconds(), static_cast<long long>(mStoppedAt), of);
        return text;
    }

  private:
    double seconds() const { return mLinkRate > 0 ? double(mLinkFrames) / double(mLinkRate) : 0.0; }

    bool refill()
    {
        mAt = mHeld = 0;
        int holesInARow = 0;
        for (;;)
        {
            int link = 0;
            const int linkBefore = mVf.current_link;
            const long n = ov_read(&mVf, mBuffer, sizeof mBuffer, 0, 2, 1, &link);
            mOgg.rethrow();
            if (n == OV_HOLE && mVf.current_link != linkBefore)
            {
                holesInARow = 0; // a new link started: no page was lost
                continue;
            }
            if (n == OV_HOLE && ++holesInARow <= kMaxOggHolesInARow)
                continue;
            // The decoder keeps the setup of the link it decodes now.
            const vorbis_info* info = n > 0 ? ov_info(&mVf, -1) : nullptr;
            const std::string problem = n > 0 && link != mHeldLink ? oggLinkProblem(info) : std::string();
            if (n <= 0 || !info || info->channels < 1 || info->channels > 2 || !problem.empty())
            {
                mEnded = true;
                mDamaged = n != 0 && problem.empty();
                mRefusal = problem;
                mStoppedAt = mOgg.pages.fileOffset(uint64_t(std::max<ogg_int64_t>(0, ov_raw_tell(&mVf))));
                return false;
            }
            mChannels = info->channels;
            mHeldRate = int(std::clamp<long>(info->rate, 0, INT32_MAX));
            mHeldLink = link;
            mHeld = size_t(n) / size_t(2 * mChannels);
            if (mHeld > 0)
                return true;
        }
    }

    OggFile& mOgg;
    OggVorbis_File& mVf;
    char mBuffer[8192];
    int mChannels = 0; // of the frames held
    int mHeldRate = 0;
    size_t mHeld = 0;  // frames in the buffer
    size_t mAt = 0;    // the next one taken
    int mHeldLink = 0; // the link they come from
    int mLink = 0;     // the link read() gives
    int mLinkRate = 0;
    int mLinkChannels = 0;
    uint64_t mLinkFrames = 0;
    double mSecondsBefore = 0.0; // the sound of the links before
    bool mEnded = false;
    bool mDamaged = false;
    std::string mRefusal;    // a later link that cannot be played
    uint64_t mStoppedAt = 0; // in the file
};

} // namespace

void SoundFileReader::clear()
{
    mIsWav = mIsAiff = mIsOgg = false;
    mChannels = mSampleRate = mBits = 0;
    mErrorText.clear();
    mProblem.clear();
    mLeft.reset();
    mRight.reset();
    mFrames = 0;
    mPosition = 0;
}

bool SoundFileReader::failedForMemory()
{
    // What the load took went as it was left; nothing of it stays.
    const bool wav = mIsWav;
    const bool aiff = mIsAiff;
    const bool ogg = mIsOgg;
    clear();
    mIsWav = wav;
    mIsAiff = aiff;
    mIsOgg = ogg;
    mCancelled = false;
    mProblem = kNoMemoryText;
    return true; // opened; validation tells why it cannot play
}

bool SoundFileReader::isSoundFileName(const std::string& path)
{
    return kindFromPath(path) != FileKind::None;
}

bool SoundFileReader::open(const std::string& path, int playRate, const LoadProgress& progress)
{
    clear();
    mOpenFailure.clear();
    mCancelled = false;
    mPlayRate = playRate;
    bool opened = false;
    const char* kind = "";
    try
    {
        switch (kindFromPath(path))
        {
        case FileKind::Wav:
            mIsWav = true;
            kind = "WAV";
            needRoomToLoad();
            opened = openPcm(path, progress, true);
            break;
        case FileKind::Aiff:
            mIsAiff = true;
            kind = "AIFF";
            needRoomToLoad();
            opened = openPcm(path, progress, false);
            break;
        case FileKind::Ogg:
            mIsOgg = true;
            kind = "Ogg Vorbis";
            needRoomToLoad();
            opened = openOgg(path, progress);
            break;
        case FileKind::None:
            showMessage("This file is not supported.", "Audio Engine Info", true);
            mOpenFailure =
                "its name does not end in .wav, .aif, .aiff or .ogg, the kinds of sound file played here";
            break;
        }
    }
    catch (const std::bad_alloc&)
    {
        opened = failedForMemory();
    }
    catch (const std::length_error&)
    {
        opened = failedForMemory();
    }
    if (mCancelled)
    {
        clear(); // nothing of the cancelled load stays
        return false;
    }
    if (!opened)
    {
        clear(); // nothing half-open stays behind to validate or play
        // The kind comes from the name alone: a file of another kind renamed
        // (an MP3 called .wav) opens but holds no such header. Asked without
        // opening it again: a named pipe would wait for another writer.
        if (*kind && access(path.c_str(), R_OK) != 0)
            mOpenFailure = "the file does not exist or cannot be read";
        else if (*kind && mOpenFailure.empty())
            mOpenFailure = std::string("its name says ") + kind + " but it does not hold " + kind +
                           " sound (is it a file of another kind, renamed?)";
    }
    return opened;
}

SoundFileReader::Samples::~Samples()
{
    reset();
}

SoundFileReader::Samples::Samples(Samples&& other) noexcept
    : mData(std::exchange(other.mData, nullptr)), mFrames(std::exchange(other.mFrames, 0)),
      mMapped(std::exchange(other.mMapped, 0))
{
}

SoundFileReader::Samples& SoundFileReader::Samples::operator=(Samples&& other) noexcept
{
    if (this != &other)
    {
        reset();
        mData = std::exchange(other.mData, nullptr);
        mFrames = std::exchange(other.mFrames, 0);
        mMapped = std::exchange(other.mMapped, 0);
    }
    return *this;
}

bool SoundFileReader::Samples::resize(size_t frames)
{
    if (frames == mFrames)
        return true;
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    if (frames > (SIZE_MAX - page) / sizeof(float))
        return false;
    const size_t bytes = (frames * sizeof(float) + page - 1) / page * page;
    // The pages past the frames asked for are no part of the sound: a
    // sanitizer is told so (as it knows of a heap block's end), and told
    // again whenever the pages move.
    ASAN_UNPOISON_MEMORY_REGION(mData, mMapped);
    void* moved = mData;
    if (bytes == 0)
    {
        munmap(mData, mMapped);
        moved = nullptr;
    }
    else if (!mData)
        moved = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    else if (bytes != mMapped)
        moved = mremap(mData, mMapped, bytes, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED)
    {
        ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(mData) + mFrames * sizeof(float),
                                  mMapped - mFrames * sizeof(float));
        return false;
    }
    mData = static_cast<float*>(moved);
    mFrames = frames;
    mMapped = bytes;
    if (mData)
        ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(mData) + frames * sizeof(float),
                                  mMapped - frames * sizeof(float));
    return true;
}

bool SoundFileReader::openPcm(const std::string& path, const LoadProgress& progress, bool wav)
{
    OpenFile opened(path, progress);
    if (!opened.isOpen())
        return false;
    // A file is read where its header says its sound lies; a pipe as it
    // comes, each read of it telling the progress (and hearing Cancel).
    OpenFile* pipe = opened.isPipe() ? &opened : nullptr;
    std::optional<FileBytes> file;
    if (pipe)
        file.emplace(FileBytes::Stream([pipe](void* out, size_t n) { return pipe->read(out, n); }));
    else
        file.emplace(opened.release());
    WavFileHeader wavHeader;
    AiffFileHeader aiffHeader;
    const bool read = wav ? wavHeader.readHeader(*file) && wavHeader.isValid()
                          : aiffHeader.readHeader(*file) && aiffHeader.isValid();
    if (!read)
    {
        mCancelled = opened.cancelled();
        if (wav ? wavHeader.soundBeforeFormat() : aiffHeader.soundBeforeFormat())
            mOpenFailure = "it is a named pipe that sends its sound before the chunk that says how to play "
                           "it, and a pipe cannot be read back";
        return false;
    }
    const SoundFormat& f = wav ? wavHeader.format() : aiffHeader.format();
    mChannels = f.channels;
    mSampleRate = f.sampleRate;
    mBits = f.bitsPerSample;
    mProblem = problemOf(f, wav);
    if (mProblem.empty())
    {
        PcmSource source(*file, f, pipe);
        // A program writing into a pipe cannot know how long its sound
        // will be (sox states 2 GB): what comes, up to the length stated,
        // counts, and is weighed as it comes.
        if (pipe)
            load(source, 0, false, f.channels == 2, progress);
        else
            load(source, playedFrames(f.frameCount(), f.sampleRate, mPlayRate), true, f.channels == 2,
                 progress);
    }
    return true; // opened; validation tells why it cannot play
}

bool SoundFileReader::openOgg(const std::string& path, const LoadProgress& progress)
{
    auto ogg = std::make_unique<OggFile>(path, progress);
    if (!ogg->file.isOpen())
        return false;
    // No seek: the stream is decoded from where it stands (see OggFile).
    const ov_callbacks callbacks = {oggRead, nullptr, nullptr, nullptr};
    const int opened = ov_open_callbacks(ogg.get(), &ogg->vf, nullptr, 0, callbacks);
    ogg->rethrow();
    if (opened < 0)
    {
        mCancelled = ogg->cancelled();
        return false;
    }
    ogg->decoderOpen = true;
    const vorbis_info* info = ov_info(&ogg->vf, -1); // the first link's
    if (!info)
        return false;
    mChannels = info->channels;
    mSampleRate = int(std::clamp<long>(info->rate, 0, INT32_MAX));
    mBits = 16;
    // The links after it are weighed as they come. Each plays at its own
    // speed; one stereo link makes the sound stereo. A stream states no
    // length to trust (a file cut short or written wrongly may state any):
    // what decodes counts.
    mProblem = oggLinkProblem(info);
    if (!mProblem.empty())
        return true;
    OggSource source(*ogg);
    load(source, 0, false, info->channels == 2, progress);
    return true;
}

void SoundFileReader::load(SoundFileSource& source, uint64_t stated, bool exact, bool stereo,
                           const LoadProgress& progress)
{
    const char* kindText = rateText(mIsWav, mIsOgg);
    unsigned channels = stereo ? 2u : 1u;
    uint64_t frameBytes = channels * sizeof(float);
    const uint64_t maxFrames = maxFramesAt(mPlayRate);
    const uint64_t addressSpace = addressSpaceLeft();
    const uint64_t room =
        std::min(memoryRoom(), addressSpace > kLoadReserve ? addressSpace - kLoadReserve : uint64_t(0));
    uint64_t roomFrames = room / frameBytes;
    uint64_t capacity = 0;
    size_t made = 0;
    Samples left;
    Samples right;
    std::vector<float> pieceLeft;
    std::vector<float> pieceRight;
    // The room is full and more sound comes. Until all of it has decoded,
    // what the sound needs is known only to be more than what came (a
    // length the file states is no proof).
    auto refuse = [&](uint64_t came) { mProblem = memoryProblem(came * frameBytes, room, true); };
    // Brings both buffers to this many frames, keeping what they hold:
    // their pages move, what they hold is not copied (see Samples).
    auto resize = [&](uint64_t frames) -> bool
    {
        if (frames > SIZE_MAX / sizeof(float))
            return false;
        for (Samples* side : {&left, &right})
        {
            if (side == &right && !stereo)
                break;
            if (!side->resize(size_t(frames)))
                return false;
        }
        capacity = frames;
        return true;
    };
    // A stereo stretch after mono ones: the sound becomes stereo, what came
    // so far the same on both sides, and is weighed as stereo from here on.
    auto becomeStereo = [&]() -> bool
    {
        stereo = true;
        channels = 2;
        frameBytes = 2 * sizeof(float);
        roomFrames = room / frameBytes;
        const uint64_t frames = std::min(capacity, roomFrames);
        if (frames < made || frames == 0)
        {
            refuse(made);
            return false;
        }
        try
        {
            pieceRight.resize(kPieceFrames);
        }
        catch (const std::bad_alloc&)
        {
            mProblem = kNoMemory;
            return false;
        }
        if (!resize(frames))
        {
            mProblem = kNoMemory;
            return false;
        }
        std::copy_n(left.get(), made, right.get());
        return true;
    };

    Converter converter;
    int rate = 0; // the stretch's
    // Frames read a piece: as many as make about kPieceFrames at the running
    // rate, so that the converter, which holds about twice what one piece
    // makes, stays small beside the sound at any ratio, and progress moves.
    size_t pieceFrames = kPieceFrames;
    // Makes the converter for the stretch the source reads now, when its
    // rate differs from the running one.
    auto startStretch = [&]() -> bool
    {
        if (source.stereo() && !stereo && !becomeStereo())
            return false;
        rate = source.rate();
        converter.reset();
        pieceFrames = kPieceFrames;
        if (rate == mPlayRate)
            return true;
        if (rate > 0 && mPlayRate > 0)
            pieceFrames = size_t(std::clamp<uint64_t>(
                uint64_t(kPieceFrames) * uint64_t(rate) / uint64_t(mPlayRate), 1, kPieceFrames));
        // The channels stay in their own arrays on both sides (split layout);
        // sums in double precision, so that no finite sample overflows them.
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_DOUBLE_PRECISION);
        soxr_error_t error = nullptr;
        converter.reset(
            soxr_create(double(rate), double(mPlayRate), channels, &error, &io, &quality, nullptr));
        if (!error && converter)
            return true;
        mProblem = conversionProblem(kindText, rate, mPlayRate, error);
        return false;
    };
    if (!startStretch())
        return;
    if (exact)
    {
        // Weighed before any memory is taken: the sound as it will play.
        if (stated == 0)
        {
            mProblem = kNoSound;
            return;
        }
        if (stated > maxFrames)
        {
            mProblem = kTooLong;
            return;
        }
        if (stated > roomFrames)
        {
            mProblem = memoryProblem(stated * frameBytes, room);
            return;
        }
        capacity = stated;
    }
    else
    {
        capacity = std::max<uint64_t>(std::min(stated, maxFrames), kPieceFrames);
        if (capacity > roomFrames) // a stated length may be wrong: what decodes is weighed as it comes
            capacity = std::min<uint64_t>(kPieceFrames, roomFrames);
    }
    if (capacity == 0)
    {
        refuse(0);
        return;
    }

    // Room for at least `needed` frames of a sound whose length was only
    // stated: half as much again at a time (but not far past the limit), up
    // to the memory there was when the load began.
    const uint64_t limitCapacity = maxFrames + 2 * kPieceFrames;
    auto reserve = [&](uint64_t needed) -> bool
    {
        if (needed <= capacity)
            return true;
        if (needed > roomFrames)
        {
            refuse(capacity);
            return false;
        }
        const uint64_t grown =
            std::min(std::max(needed, std::min(capacity + capacity / 2, limitCapacity)), roomFrames);
        if (!resize(grown))
        {
            mProblem = kNoMemory;
            return false;
        }
        return true;
    };

    try
    {
        if (!resize(capacity))
        {
            mProblem = kNoMemory;
            return;
        }
        pieceLeft.resize(kPieceFrames);
        if (stereo)
            pieceRight.resize(kPieceFrames);
    }
    catch (const std::bad_alloc&)
    {
        mProblem = kNoMemory;
        return;
    }

    // Feeds n converted frames (none: the end of the stretch) and takes what
    // comes out, up to stopAt frames of sound; a sound whose length was only
    // stated grows as it comes. False when the converter failed or the sound
    // cannot grow.
    auto convertPiece = [&](size_t n, uint64_t stopAt) -> bool
    {
        size_t used = 0;
        for (;;)
        {
            if (made >= stopAt || (exact && made >= capacity))
                return true;
            if (made == capacity && !reserve(capacity + 1))
                return false;
            const float* in[2] = {pieceLeft.data() + used, stereo ? pieceRight.data() + used : nullptr};
            float* out[2] = {left.get() + made, stereo ? right.get() + made : nullptr};
            // The converter makes as much as it is given room for, holding
            // about twice that itself: a piece's room at a time.
            const size_t outRoom =
                size_t(std::min<uint64_t>(std::min(capacity, stopAt) - made, kPieceFrames));
            size_t took = 0, gave = 0;
            const soxr_error_t error =
                soxr_process(converter.get(), n == 0 ? nullptr : in, n - used, &took, out, outRoom, &gave);
            if (error)
            {
                mProblem = conversionProblem(kindText, rate, mPlayRate, error);
                return false;
            }
            keepFinite(out[0], gave);
            if (stereo)
                keepFinite(out[1], gave);
            made += gave;
            used += took;
            // Fed, and all it can make of that taken (or it takes no more).
            if (n == 0 ? gave == 0 : (used >= n && gave < outRoom) || (took == 0 && gave == 0))
                return true;
        }
    };

    // Each stretch plays at its own speed: converted from its own rate, as
    // a file of its own would be, and its sound follows the one before.
    for (;;)
    {
        const bool convert = rate != mPlayRate;
        const size_t start = made;
        uint64_t read = 0;
        for (;;)
        {
            if (exact && made >= capacity)
                break;
            size_t want = convert ? pieceFrames : kPieceFrames;
            size_t got = 0;
            if (convert)
            {
                got = source.read(pieceLeft.data(), stereo ? pieceRight.data() : nullptr, want);
                if (source.cancelled())
                    break;
                if (got > 0 && !convertPiece(got, UINT64_MAX))
                    return;
            }
            else
            {
                if (made == capacity)
                {
                    // Full at the length stated: it grows only for sound that comes.
                    float moreLeft = 0.0f, moreRight = 0.0f;
                    if (source.read(&moreLeft, stereo ? &moreRight : nullptr, 1) == 0 || source.cancelled())
                        break;
                    if (!reserve(capacity + 1))
                        return;
                    left[made] = moreLeft;
                    if (stereo)
                        right[made] = moreRight;
                    ++made;
                    ++read;
                }
                want = std::min<size_t>(want, size_t(capacity) - made);
                got = source.read(left.get() + made, stereo ? right.get() + made : nullptr, want);
                made += got;
                if (source.cancelled())
                    break;
            }
            read += got;
            if (!exact && start + playedFrames(read, rate, mPlayRate) > maxFrames)
            {
                mProblem = kTooLong;
                return;
            }
            if (got == 0)
                break; // the stretch ended (early, for a file that shrank: what came is kept)
            if (progress && !progress(source.share()))
            {
                mCancelled = true;
                return;
            }
            if (got < want)
                break;
        }
        if (source.cancelled())
        {
            mCancelled = true;
            return;
        }
        // The stretch is as long as the frames read make at the running rate.
        const uint64_t length = exact ? capacity : playedFrames(read, rate, mPlayRate);
        if (convert && made - start < length && !convertPiece(0, start + length))
            return;
        made = size_t(std::min<uint64_t>(made, start + length));
        if (exact || !source.nextStretch())
            break;
        if (!startStretch())
            return;
    }
    if (source.cancelled())
    {
        mCancelled = true;
        return;
    }
    const std::string failure = source.failure();
    if (!failure.empty())
    {
        mProblem = failure;
        return;
    }
    if (made == 0)
    {
        mProblem = kNoSound;
        return;
    }
    if (made < capacity)
        resize(made); // gives back what a stated length too long took (kept as it was if that fails)
    mLeft = std::move(left);
    mRight = std::move(right);
    mFrames = made;
}

bool SoundFileReader::validate()
{
    if (!mIsWav && !mIsAiff && !mIsOgg)
        return false;
    if (!mProblem.empty())
    {
        mErrorText += mProblem;
        return false;
    }
    return true;
}

void SoundFileReader::read(float* left, float* right, int byteCount)
{
    if (byteCount <= 0)
        return;
    const size_t frames = size_t(byteCount) / sizeof(float);
    const size_t length = mFrames;
    if (length == 0)
    {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        return;
    }
    const float* srcLeft = mLeft.get();
    const float* srcRight = mRight ? mRight.get() : srcLeft;
    size_t done = 0;
    while (done < frames)
    {
        if (mPosition >= length)
            mPosition = 0;
        const size_t take = std::min(frames - done, length - mPosition);
        std::copy_n(srcLeft + mPosition, take, left + done);
        std::copy_n(srcRight + mPosition, take, right + done);
        mPosition += take;
        done += take;
    }
    if (mPosition >= length)
        mPosition = 0;
}
