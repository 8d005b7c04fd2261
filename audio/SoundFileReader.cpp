// The sound file for playback: WAV and AIFF through our own readers, Ogg
// Vorbis through libvorbisfile, all decoded into memory before playing and
// brought to the running rate by libsoxr.
#include "audio/SoundFileReader.h"

#include "audio/SoundFileFormats.h"
#include "services/Messages.h"

#include <soxr.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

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
constexpr const char* kNoMemory = "There is not enough memory to load that sound file.";

// A rate the sound can be converted from.
bool rateConvertible(long rate)
{
    return rate >= SoundFileReader::kLowestFileRate && rate <= SoundFileReader::kHighestFileRate;
}

// The most frames of a file at this rate that are loaded.
uint64_t maxFramesAt(long rate)
{
    return SoundFileReader::kMaxSeconds * uint64_t(std::max(1L, rate));
}

// Why a file's rate cannot be played; the kind is how the message names it.
std::string rateProblem(const char* kindText, long rate)
{
    char text[256];
    std::snprintf(text, sizeof text, "%s%ld Hz. You can only load 44.1kHz files.", kindText, rate);
    return text;
}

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
// hear about it; empty when it can.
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
        return rateProblem(wav ? "That wave file has a sample rate of "
                               : "That AIFF audio file has a sample rate of ",
                           f.sampleRate);
    if (f.frameCount() == 0)
        return kNoSound;
    if (f.frameCount() > maxFramesAt(f.sampleRate))
        return kTooLong;
    return {};
}

// Decodes all frames of a checked WAV or AIFF file into left (and right for
// stereo). Reads stop early when the file shrinks meanwhile; what came is kept.
void decodeAll(FileBytes& file, const SoundFormat& f, std::vector<float>& left, std::vector<float>& right)
{
    const size_t frames = size_t(f.frameCount());
    const size_t frameBytes = size_t(f.frameBytes());
    left.resize(frames);
    if (f.channels == 2)
        right.resize(frames);
    constexpr size_t kChunkBytes = 64 * 1024;
    const size_t chunkFrames = std::max<size_t>(1, kChunkBytes / frameBytes);
    std::vector<uint8_t> bytes(chunkFrames * frameBytes);
    size_t done = 0;
    while (done < frames)
    {
        const size_t want = std::min(chunkFrames, frames - done);
        const size_t got = file.readSomeAt(f.dataOffset + done * frameBytes, bytes.data(), want * frameBytes);
        const size_t whole = got / frameBytes;
        decodeFrames(bytes.data(), whole, f, left.data() + done,
                     right.empty() ? nullptr : right.data() + done);
        done += whole;
        if (whole < want)
            break;
    }
    left.resize(done);
    if (!right.empty())
        right.resize(done);
}

// libvorbisfile reads through these, so the decoder never owns the file.
size_t oggRead(void* out, size_t size, size_t count, void* file)
{
    return std::fread(out, size, count, static_cast<std::FILE*>(file));
}
int oggSeek(void* file, ogg_int64_t offset, int whence)
{
    return fseeko(static_cast<std::FILE*>(file), off_t(offset), whence);
}
long oggTell(void* file)
{
    return long(ftello(static_cast<std::FILE*>(file)));
}

struct OggFile
{
    std::FILE* file = nullptr;
    OggVorbis_File vf{};
    bool decoderOpen = false;
    ~OggFile()
    {
        if (decoderOpen)
            ov_clear(&vf);
        if (file)
            std::fclose(file);
    }
};

// A decoder that keeps failing gives up after this many errors in a row.
constexpr int kMaxOggErrorsInARow = 64;

} // namespace

void SoundFileReader::clear()
{
    mIsWav = mIsAiff = mIsOgg = false;
    mChannels = mSampleRate = mBits = 0;
    mErrorText.clear();
    mProblem.clear();
    std::vector<float>().swap(mLeft);
    std::vector<float>().swap(mRight);
    mPosition = 0;
}

bool SoundFileReader::isSoundFileName(const std::string& path)
{
    return kindFromPath(path) != FileKind::None;
}

bool SoundFileReader::open(const std::string& path, int playRate)
{
    clear();
    mOpenFailure.clear();
    mPlayRate = playRate;
    bool opened = false;
    const char* kind = "";
    switch (kindFromPath(path))
    {
    case FileKind::Wav:
        mIsWav = true;
        kind = "WAV";
        opened = openWav(path);
        break;
    case FileKind::Aiff:
        mIsAiff = true;
        kind = "AIFF";
        opened = openAiff(path);
        break;
    case FileKind::Ogg:
        mIsOgg = true;
        kind = "Ogg Vorbis";
        opened = openOgg(path);
        break;
    case FileKind::None:
        showMessage("This file is not supported.", "Audio Engine Info", true);
        mOpenFailure =
            "its name does not end in .wav, .aif, .aiff or .ogg, the kinds of sound file played here";
        break;
    }
    if (opened)
        convertRate();
    if (!opened)
    {
        clear(); // nothing half-open stays behind to validate or play
        // The kind comes from the name alone: a file of another kind renamed
        // (an MP3 called .wav) opens but holds no such header.
        if (*kind && !FileBytes(path).isOpen())
            mOpenFailure = "the file does not exist or cannot be read";
        else if (*kind)
            mOpenFailure = std::string("its name says ") + kind + " but it does not hold " + kind +
                           " sound (is it a file of another kind, renamed?)";
    }
    return opened;
}

namespace
{

// Shared tail of WAV and AIFF opening: takes the header's facts and decodes
// the sound when the file can be played.
bool takePcm(FileBytes& file, const SoundFormat& f, bool wav, int& channels, int& rate, int& bits,
             std::string& problem, std::vector<float>& left, std::vector<float>& right)
{
    channels = f.channels;
    rate = f.sampleRate;
    bits = f.bitsPerSample;
    problem = problemOf(f, wav);
    if (!problem.empty())
        return true; // opened; validation tells why it cannot play
    try
    {
        decodeAll(file, f, left, right);
    }
    catch (const std::bad_alloc&)
    {
        std::vector<float>().swap(left);
        std::vector<float>().swap(right);
        problem = kNoMemory;
        return true;
    }
    if (left.empty())
        problem = kNoSound;
    return true;
}

} // namespace

bool SoundFileReader::openWav(const std::string& path)
{
    FileBytes file(path);
    if (!file.isOpen())
        return false;
    WavFileHeader header;
    if (!header.readHeader(file) || !header.isValid())
        return false;
    return takePcm(file, header.format(), true, mChannels, mSampleRate, mBits, mProblem, mLeft, mRight);
}

bool SoundFileReader::openAiff(const std::string& path)
{
    FileBytes file(path);
    if (!file.isOpen())
        return false;
    AiffFileHeader header;
    if (!header.readHeader(file) || !header.isValid())
        return false;
    return takePcm(file, header.format(), false, mChannels, mSampleRate, mBits, mProblem, mLeft, mRight);
}

bool SoundFileReader::openOgg(const std::string& path)
{
    auto ogg = std::make_unique<OggFile>();
    ogg->file = std::fopen(path.c_str(), "rb");
    if (!ogg->file)
        return false;
    const ov_callbacks callbacks = {oggRead, oggSeek, nullptr, oggTell};
    if (ov_open_callbacks(ogg->file, &ogg->vf, nullptr, 0, callbacks) < 0)
        return false;
    ogg->decoderOpen = true;
    const vorbis_info* info = ov_info(&ogg->vf, -1);
    if (!info)
        return false;
    mChannels = info->channels;
    mSampleRate = int(std::clamp<long>(info->rate, 0, INT32_MAX));
    mBits = 16;

    // Every link of a chained stream must be mono or stereo.
    const long links = ov_streams(&ogg->vf);
    for (long i = 0; i < std::max(1L, links); ++i)
    {
        const vorbis_info* li = ov_info(&ogg->vf, int(i));
        if (!li || li->channels < 1 || li->channels > 2)
        {
            mProblem = "Sorry, you can only load mono or stereo Ogg Vorbis files.";
            return true;
        }
    }
    if (!rateConvertible(info->rate))
    {
        mProblem = rateProblem("That Ogg Vorbis file has a sample rate of ", info->rate);
        return true;
    }
    const uint64_t maxFrames = maxFramesAt(info->rate);
    const ogg_int64_t total = ov_pcm_total(&ogg->vf, -1);
    if (total > ogg_int64_t(maxFrames))
    {
        mProblem = kTooLong;
        return true;
    }

    try
    {
        if (total > 0)
        {
            mLeft.reserve(size_t(total));
            mRight.reserve(size_t(total));
        }
        bool stereo = false;
        char buffer[8192];
        int errorsInARow = 0;
        for (;;)
        {
            int link = 0;
            const long n = ov_read(&ogg->vf, buffer, sizeof buffer, 0, 2, 1, &link);
            if (n == 0)
                break;
            if (n < 0)
            {
                if (++errorsInARow > kMaxOggErrorsInARow)
                    break;
                continue;
            }
            errorsInARow = 0;
            const vorbis_info* li = ov_info(&ogg->vf, link);
            const int ch = li ? li->channels : 0;
            if (ch < 1 || ch > 2)
                break;
            stereo = stereo || ch == 2;
            const long frames = n / (2 * ch);
            if (mLeft.size() + size_t(frames) > maxFrames)
            {
                mProblem = kTooLong;
                break;
            }
            const auto* p = reinterpret_cast<const unsigned char*>(buffer);
            for (long k = 0; k < frames; ++k)
            {
                const unsigned char* frame = p + k * 2 * ch;
                const float l = float(int16_t(frame[0] | (frame[1] << 8))) * 3.0517578125e-05f;
                const float r = ch == 2 ? float(int16_t(frame[2] | (frame[3] << 8))) * 3.0517578125e-05f : l;
                mLeft.push_back(l);
                mRight.push_back(r);
            }
        }
        if (!stereo)
            std::vector<float>().swap(mRight); // mono: the left samples serve both sides
    }
    catch (const std::bad_alloc&)
    {
        std::vector<float>().swap(mLeft);
        std::vector<float>().swap(mRight);
        mProblem = kNoMemory;
        return true;
    }
    if (!mProblem.empty())
    {
        std::vector<float>().swap(mLeft);
        std::vector<float>().swap(mRight);
    }
    else if (mLeft.empty())
        mProblem = kNoSound;
    return true;
}

void SoundFileReader::convertRate()
{
    if (!mProblem.empty() || mLeft.empty() || mSampleRate == mPlayRate)
        return; // nothing to play, or it plays as stored
    const size_t frames = mLeft.size();
    const double ratio = double(mPlayRate) / double(mSampleRate);
    const size_t wanted = size_t(std::llround(double(frames) * ratio));
    const bool stereo = !mRight.empty();
    std::vector<float> left;
    std::vector<float> right;
    try
    {
        left.resize(wanted);
        if (stereo)
            right.resize(wanted);
    }
    catch (const std::bad_alloc&)
    {
        std::vector<float>().swap(mLeft);
        std::vector<float>().swap(mRight);
        mProblem = kNoMemory;
        return;
    }
    // The channels stay in their own arrays on both sides (split layout).
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const float* inputs[2] = {mLeft.data(), stereo ? mRight.data() : nullptr};
    float* outputs[2] = {left.data(), stereo ? right.data() : nullptr};
    size_t used = 0;
    size_t made = 0;
    const soxr_error_t error = soxr_oneshot(double(mSampleRate), double(mPlayRate), stereo ? 2u : 1u, inputs,
                                            frames, &used, outputs, wanted, &made, &io, &quality, nullptr);
    std::vector<float>().swap(mLeft);
    std::vector<float>().swap(mRight);
    if (error)
    {
        mProblem = rateProblem(mIsOgg   ? "That Ogg Vorbis file has a sample rate of "
                               : mIsWav ? "That wave file has a sample rate of "
                                        : "That AIFF audio file has a sample rate of ",
                               mSampleRate);
        return;
    }
    left.resize(made);
    if (stereo)
        right.resize(made);
    mLeft.swap(left);
    mRight.swap(right);
    if (mLeft.empty())
        mProblem = kNoSound;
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
    const size_t length = mLeft.size();
    if (length == 0)
    {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        return;
    }
    const float* srcRight = mRight.empty() ? mLeft.data() : mRight.data();
    size_t done = 0;
    while (done < frames)
    {
        if (mPosition >= length)
            mPosition = 0;
        const size_t take = std::min(frames - done, length - mPosition);
        std::copy_n(mLeft.data() + mPosition, take, left + done);
        std::copy_n(srcRight + mPosition, take, right + done);
        mPosition += take;
        done += take;
    }
    if (mPosition >= length)
        mPosition = 0;
}
