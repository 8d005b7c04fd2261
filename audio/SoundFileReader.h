// The sound file the workbench plays an effect from ("Play audio file").
//
// A WAV, AIFF or Ogg Vorbis file is opened and checked on the GUI thread,
// and its sound is decoded into memory there, so the audio thread only
// copies samples: it never reads the file, allocates or waits. Reading
// loops: at the end of the sound it goes on from the start.
//
// A file recorded at another rate than the one the audio runs at is
// converted to that rate as it is decoded (libsoxr, high quality), so it
// plays at its own speed and pitch; a file already at the running rate is
// played sample for sample as stored. Decoding and converting go piece by
// piece into the sound's own buffers, so a load holds little more than the
// sound it makes whatever the file's rate. A WAV or AIFF file states its
// length exactly: its buffers are sized beforehand, and one too long or too
// large to hold is refused before that memory is taken. An Ogg Vorbis file
// only hints at its length (its last page may state a wrong one): it is
// decoded as a stream, from where it stands (a named pipe too), its sound is
// what decodes, the buffers grow as it comes (their pages move, what they
// hold is never copied), up to the memory at hand, and the length limit is
// weighed as they grow. The decoder holds the setup of
// the link it decodes only, however many links a chained file has; each
// link is converted from its own rate, as a file of its own would be; links
// without sound between are passed, as are stray first pages of other
// streams in the middle of a link, with the pages of those streams after
// them (a stream whose first pages came inside the link before it, and
// whose other pages follow that link's end, plays after that link); a file
// the decoder fails on (other than a page lost) is refused as damaged (the
// pages are sifted on their way to the decoder: OggPageSieve.h). A
// WAV or AIFF file that is a named pipe is read as it comes too: its sound
// ends where its header says or where the pipe does (an AIFF sound chunk
// stating no size runs to the end, from a pipe or a file), and is weighed
// as it grows (a program writing into a pipe cannot know how long it will
// be). Every file is opened without waiting (a pipe with no writer yet),
// and reads that wait tell the load's progress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The file chooser's filter for sound files: every spelling of the
// extensions the reader takes (".wav", ".WAV", ".aif", ".aiff", ".AIFF", ...).
// Where a load takes a file's frames from, stretch by stretch (the links of
// a chained Ogg Vorbis file may differ in rate); SoundFileReader.cpp.
class SoundFileSource;

constexpr const char* kSoundFileWildcard = "Audio files (*.aif;*.aiff;*.wav;*.ogg)|"
                                           "*.aif;*.AIF;*.aiff;*.AIFF;*.aifc;*.AIFC;*.wav;*.WAV;*.ogg;*.OGG";

class SoundFileReader
{
  public:
    // Longest sound that is loaded: 25 minutes as it plays, at the running
    // rate (at 44.1 kHz about 500 MB of stereo).
    static constexpr uint64_t kMaxSeconds = 25ull * 60;
    // The rates a file may have to be converted from: those the workbench
    // itself can run at.
    static constexpr int kLowestFileRate = 1000;
    static constexpr int kHighestFileRate = 1000000;
    // The rate open() plays at unless told another.
    static constexpr int kDefaultPlayRate = 44100;
    // Why a load that ran out of memory (anywhere in it) did not load.
    static constexpr const char* kNoMemoryText = "There is not enough memory to load that sound file.";

    // Told how far a load has come (0..1, the share of the file decoded)
    // after each piece, before each read of an Ogg Vorbis file (links
    // without sound between) and while a named pipe waits for its writer;
    // answers false to cancel the load.
    using LoadProgress = std::function<bool(double done)>;

    SoundFileReader() = default;
    // A loaded sound moves (the audio host swaps a new one in) without copying.
    SoundFileReader(SoundFileReader&&) noexcept = default;
    SoundFileReader& operator=(SoundFileReader&&) noexcept = default;

    // Forgets the file that was loaded, recognises the kind from the
    // extension (".wav"/".WAV", ".aif..."/".AIF...", ".ogg"/".OGG"), reads
    // the header and, when the file can be played, decodes its sound,
    // converted to playRate (the rate the audio runs at) when the file's own
    // rate differs. False when the kind is not supported (with the "not
    // supported" notice), the file cannot be opened or its header is not
    // usable, and when progress cancelled the load (wasCancelled()). Memory
    // that cannot be had anywhere in the load (std::bad_alloc, also from
    // progress) leaves nothing loaded, and validation refuses the file with
    // kNoMemoryText. GUI thread; a reader the audio thread plays from must
    // not be opened.
    bool open(const std::string& path, int playRate = kDefaultPlayRate, const LoadProgress& progress = {});
    // True when the path's extension names a kind open() reads.
    static bool isSoundFileName(const std::string& path);

    // True when the open file can be played; otherwise false with the
    // reason in getErrorText(). GUI thread.
    bool validate();

    // Fills byteCount / 4 frames into each array from the current position,
    // looping at the end of the sound; silence when nothing playable is
    // loaded. A mono file gives the same samples to both arrays. Audio
    // thread: copies only.
    void read(float* left, float* right, int byteCount);

    // The reason of the last failed validation (empty after open).
    std::string getErrorText() const { return mErrorText; }
    // Why the last open() failed, as the user reads it ("it does not hold
    // WAV sound ..."); empty after an open that worked or was cancelled.
    const std::string& getOpenFailure() const { return mOpenFailure; }
    // The last open() was cancelled through its progress: nothing is loaded.
    bool wasCancelled() const { return mCancelled; }

    bool isWav() const { return mIsWav; }
    bool isAiff() const { return mIsAiff; }
    bool isOgg() const { return mIsOgg; }
    // What the file's header says (0 before a file is open).
    int channels() const { return mChannels; }
    int sampleRate() const { return mSampleRate; }
    int bitsPerSample() const { return mBits; }
    // The rate the decoded sound is ready to play at (open()'s playRate).
    int playRate() const { return mPlayRate; }
    // Frames of decoded sound ready to play (at playRate), and the next one read.
    size_t frameCount() const { return mFrames; }
    size_t position() const { return mPosition; }

  private:
    void clear();
    // Memory could not be had during the load: nothing of it is held, and
    // validation says why. True (the file opened).
    bool failedForMemory();
    // A WAV (wav) or AIFF file.
    bool openPcm(const std::string& path, const LoadProgress& progress, bool wav);
    bool openOgg(const std::string& path, const LoadProgress& progress);
    // Decodes the source into the sound, piece by piece, each stretch
    // converted from its own rate to mPlayRate when that differs; the sound
    // is stereo from the first stereo stretch on. stated is the length the
    // file states, in frames as they play (0: none). exact: the source
    // holds that many (fewer only when the file shrinks meanwhile);
    // otherwise it is a guess and the source is read to its end. A sound
    // too long, too large to hold, not convertible or damaged leaves
    // mProblem set and nothing held.
    void load(SoundFileSource& source, uint64_t stated, bool exact, bool stereo,
              const LoadProgress& progress);

    // A sound buffer in memory mapped for it alone: it grows and shrinks
    // by moving its pages (mremap), never by copying them, so a sound that
    // grows as it decodes never holds a second copy of itself, whatever
    // state the heap is in. The audio thread reads it as plain floats.
    class Samples
    {
      public:
        Samples() = default;
        ~Samples();
        Samples(Samples&& other) noexcept;
        Samples& operator=(Samples&& other) noexcept;
        Samples(const Samples&) = delete;
        Samples& operator=(const Samples&) = delete;
        // Brings the buffer to this many frames, keeping what it holds (the
        // frames past it are not zeroed); false, as it was, when the
        // memory cannot be had. 0 frees it.
        bool resize(size_t frames);
        float* get() const { return mData; }
        float& operator[](size_t i) const { return mData[i]; }
        explicit operator bool() const { return mData != nullptr; }
        void reset() { resize(0); }

      private:
        float* mData = nullptr;
        size_t mFrames = 0; // asked for
        size_t mMapped = 0; // bytes mapped: whole pages
    };
    bool mIsWav = false;
    bool mIsAiff = false;
    bool mIsOgg = false;
    int mChannels = 0;
    int mSampleRate = 0;
    int mBits = 0;
    int mPlayRate = kDefaultPlayRate;
    std::string mErrorText;
    std::string mOpenFailure;
    std::string mProblem; // why validate() refuses the open file; empty = playable
    bool mCancelled = false;
    // The sound, mFrames frames a channel. Made without zeroing: every frame
    // below mFrames is written by the load.
    Samples mLeft;
    Samples mRight; // null for a mono file
    size_t mFrames = 0;
    size_t mPosition = 0;
};
