// The workbench's audio host: transport, device choice and the buffer
// callback that runs the effect.
#include "audio/AudioHandler.h"

#include "services/GlobalClock.h"
#include "services/HtmlPage.h"
#include "services/Messages.h"
#include "services/Preferences.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace
{

// Holds the single host that instance() creates and destroyInstance() deletes; nothing else in
// this file sets it.
AudioHandler* gAudioHandler = nullptr;
// Shared by every caller and empty until setSoundFileChooser installs one; while it is empty,
// openSoundFileDialog stops the audio and then returns without asking for a file.
AudioHandler::SoundFileChooser gChooser;

// These are the values mGuard takes. The callback moves it from Free to Processing and back, and
// the GUI thread moves it from Free to Gui and back, so only one side holds it at a time.
enum GuardState : int
{
    Free = 0,
    Processing = 1,
    Gui = 2
};

// Where "Open audio file" starts when no sound file was opened before.
std::string defaultSoundFolder()
{
    // getenv can return null or an empty string, and both fall back to the root folder.
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

// Holds the guard on the GUI thread for a scope.
class GuiHold
{
  public:
    // Takes member pointers because lockAudio and unlockAudio are protected: the pointers are
    // formed inside AudioHandler's own members, so GuiHold needs no access of its own. The
    // destructor releases the guard on every way out of the scope, exceptions included.
    explicit GuiHold(AudioHandler& h, void (AudioHandler::*lock)(), void (AudioHandler::*unlock)())
        : mH(h), mUnlock(unlock)
    {
        (mH.*lock)();
    }
    ~GuiHold() { (mH.*mUnlock)(); }
    // A copy would call unlockAudio a second time and lower mGuiDepth below what was taken.
    GuiHold(const GuiHold&) = delete;
    GuiHold& operator=(const GuiHold&) = delete;

  private:
    AudioHandler& mH;
    void (AudioHandler::*mUnlock)();
};

} // namespace

// Creation is unguarded, which fits the rule that every operation but processBuffer runs on the
// GUI thread.
AudioHandler* AudioHandler::instance()
{
    if (!gAudioHandler)
        gAudioHandler = new AudioHandler;
    return gAudioHandler;
}

// A later instance() call builds a fresh host, and its base constructor initialises PortAudio
// again.
void AudioHandler::destroyInstance()
{
    delete gAudioHandler;
    gAudioHandler = nullptr;
}

void AudioHandler::setSoundFileChooser(SoundFileChooser chooser)
{
    gChooser = std::move(chooser);
}

// Both arrays are sized once to kMaxChunkFrames, so processChunk never allocates; processBuffer
// cuts longer host buffers down to this size.
AudioHandler::AudioHandler()
    : mLeft(std::make_unique<float[]>(kMaxChunkFrames)), mRight(std::make_unique<float[]>(kMaxChunkFrames))
{
}

AudioHandler::~AudioHandler()
{
    // The stream goes first: its callback runs this object's processBuffer.
    closeStream();
}

// ---------------------------------------------------------------------------
// The guard

void AudioHandler::lockAudio()
{
    // The guard is re-entrant on the GUI thread: only the outermost call, which takes the depth
    // from 0 to 1, takes it, and nested calls only count.
    if (mGuiDepth++ > 0)
        return;
    int expected = Free;
    // compare_exchange_weak may fail spuriously, and on failure it writes the current value into
    // expected, so expected is set back to Free before each retry.
    while (!mGuard.compare_exchange_weak(expected, Gui, std::memory_order_acquire))
    {
        expected = Free;
        std::this_thread::yield(); // a buffer is being processed: it ends soon
    }
}

void AudioHandler::unlockAudio()
{
    // Only the call that brings the depth back to 0 frees the guard; the release store publishes
    // the GUI's changes to the callback's acquire in processChunk.
    if (--mGuiDepth > 0)
        return;
    mGuard.store(Free, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Effect and transport

void AudioHandler::setEffect(CompoundModule* effect)
{
    // The adapter is built before the guard is taken, so no allocation happens while the callback
    // is shut out.
    std::unique_ptr<AudioEffectTarget> adapter = makeAudioTarget(effect);
    // Declared outside the hold, so the previous adapter is destroyed only after the guard is
    // released.
    std::unique_ptr<AudioEffectTarget> old;
    {
        GuiHold hold(*this, &AudioHandler::lockAudio, &AudioHandler::unlockAudio);
        old = std::move(mOwnedTarget);
        mOwnedTarget = std::move(adapter);
        mEffect = effect;
        // mTarget points into mOwnedTarget. If makeAudioTarget gives null, processChunk skips the
        // effect and the sound passes unchanged.
        mTarget = mOwnedTarget.get();
        if (mTarget)
            mTarget->reset();
    }
}

void AudioHandler::setEffectTarget(AudioEffectTarget* target)
{
    // Any adapter from an earlier setEffect is moved out here and freed after the hold; the new
    // target is only borrowed, so mOwnedTarget stays empty.
    std::unique_ptr<AudioEffectTarget> old;
    {
        GuiHold hold(*this, &AudioHandler::lockAudio, &AudioHandler::unlockAudio);
        old = std::move(mOwnedTarget);
        mEffect = nullptr;
        mTarget = target;
        if (mTarget)
            mTarget->reset();
    }
}

void AudioHandler::startPlayback()
{
    // No buffer of the new output-only stream may look for live input.
    mMonitoring.store(false, std::memory_order_release);
    // beforeStreamStarts reads mStarting between the stream's open and its start, so mStarting
    // must be set before startPlaybackStream and cleared after it.
    mStarting = Starting::Playback;
    const bool started = startPlaybackStream();
    mStarting = Starting::Nothing;
    // After a failed start the old stream is closed already: nothing plays.
    mPlaying.store(started);
}

void AudioHandler::startMonitoring()
{
    {
        // Monitoring resets the effect here, because beforeStreamStarts resets it only for
        // playback.
        GuiHold hold(*this, &AudioHandler::lockAudio, &AudioHandler::unlockAudio);
        if (mTarget)
            mTarget->reset();
    }
    // The first buffer of the new stream already reads live input.
    mMonitoring.store(true, std::memory_order_release);
    mStarting = Starting::Monitoring;
    const bool started = startMonitorStream();
    mStarting = Starting::Nothing;
    if (!started)
    {
        mMonitoring.store(false, std::memory_order_release);
        return;
    }
    // Playback is marked off only once the live-input stream has started; after a failed start the
    // flags keep what they had.
    mPlaying.store(false);
}

void AudioHandler::beforeStreamStarts()
{
    // Only starts that come through startPlayback or startMonitoring prepare the effect; other
    // opens of the stream leave it alone.
    if (mStarting == Starting::Nothing)
        return;
    // Playback starts the sample clock again (tempo-synchronised modules
    // restart their phase); live input keeps it counting.
    if (mStarting == Starting::Playback)
        GlobalClock::instance().reset();
    GuiHold hold(*this, &AudioHandler::lockAudio, &AudioHandler::unlockAudio);
    if (mTarget)
    {
        mTarget->setRunning(true);
        if (mStarting == Starting::Playback)
            mTarget->reset();
    }
}

// Undoes the setRunning(true) that beforeStreamStarts made when Pa_StartStream refuses.
void AudioHandler::streamStartFailed()
{
    if (mStarting == Starting::Nothing)
        return;
    GuiHold hold(*this, &AudioHandler::lockAudio, &AudioHandler::unlockAudio);
    if (mTarget)
        mTarget->setRunning(false);
}

void AudioHandler::stop()
{
    // With no stream, or after a stop that failed, the flags and the effect's running state stay
    // as they were.
    if (!stopStream())
        return;
    mPlaying.store(false);
    mMonitoring.store(false, std::memory_order_release);
    GuiHold hold(*this, &AudioHandler::lockAudio, &AudioHandler::unlockAudio);
    if (mTarget)
        mTarget->setRunning(false);
}

void AudioHandler::abort()
{
    if (!abortStream())
        return;
    mPlaying.store(false);
    mMonitoring.store(false, std::memory_order_release);
    GuiHold hold(*this, &AudioHandler::lockAudio, &AudioHandler::unlockAudio);
    if (mTarget)
        mTarget->setRunning(false);
}

void AudioHandler::suspend()
{
    // Both flags are read before stop() clears them.
    mSuspendedPlaying = mPlaying.load();
    mSuspendedMonitoring = mMonitoring.load();
    stop();
}

void AudioHandler::resume()
{
    // If both flags were set, playback wins. Clearing them afterwards makes a second resume() do
    // nothing.
    if (mSuspendedPlaying)
        startPlayback();
    else if (mSuspendedMonitoring)
        startMonitoring();
    mSuspendedPlaying = false;
    mSuspendedMonitoring = false;
}

bool AudioHandler::isRunning()
{
    return isPlaying() || isMonitoring();
}
bool AudioHandler::isPlaying()
{
    return mPlaying.load();
}
bool AudioHandler::isMonitoring()
{
    return mMonitoring.load();
}

// ---------------------------------------------------------------------------
// Settings

void AudioHandler::setBufferMs(int ms)
{
    // Each change closes and reopens the stream, so an equal value returns early.
    if (ms == mBufferMs)
        return;
    mBufferMs = ms;
    reopenStream();
}

void AudioHandler::setOutputChLeft(int ch)
{
    if (ch == mOutputChannelLeft)
        return;
    mOutputChannelLeft = ch;
    reopenStream();
}

void AudioHandler::setOutputChRight(int ch)
{
    if (ch == mOutputChannelRight)
        return;
    mOutputChannelRight = ch;
    reopenStream();
}

void AudioHandler::setInputChLeft(int ch)
{
    if (ch == mInputChannelLeft)
        return;
    mInputChannelLeft = ch;
    reopenStream();
}

void AudioHandler::setInputChRight(int ch)
{
    if (ch == mInputChannelRight)
        return;
    mInputChannelRight = ch;
    reopenStream();
}

bool AudioHandler::selectOutputDevice(const std::string& name)
{
    // deviceCount ignores its argument, so this walks every device and keeps one only if it has
    // output channels; an input-only device with the same name is skipped.
    const int count = deviceCount(0);
    for (int i = 0; i < count; ++i)
    {
        if (deviceDisplayName(i, 0) == name && maxOutputChannels(i) > 0)
        {
            mOutputDevice = i;
            mOutputName = name;
            mOutputMissing = false;
            reopenStream();
            return true;
        }
    }
    // On a miss the stream is not reopened: the default index is only stored and takes effect at
    // the next open.
    mOutputMissing = true;
    mRequestedOutputName = name;
    mOutputDevice = defaultOutputDevice();
    mOutputName = deviceDisplayName(mOutputDevice, 0);
    return false;
}

bool AudioHandler::selectInputDevice(const std::string& name)
{
    const int count = deviceCount(1);
    for (int i = 0; i < count; ++i)
    {
        if (deviceDisplayName(i, 1) == name && maxInputChannels(i) > 0)
        {
            mInputDevice = i;
            mInputName = name;
            mInputMissing = false;
            reopenStream();
            return true;
        }
    }
    mInputMissing = true;
    mRequestedInputName = name;
    mInputDevice = defaultInputDevice();
    mInputName = deviceDisplayName(mInputDevice, 1);
    return false;
}

std::string AudioHandler::outputDeviceName()
{
    // While the device is missing, the requested name is reported, so saving the settings keeps
    // the user's choice.
    if (mOutputMissing)
        mOutputName = mRequestedOutputName;
    if (mOutputName.empty())
        mOutputName = defaultOutputDeviceName();
    return mOutputName;
}

std::string AudioHandler::inputDeviceName()
{
    if (mInputMissing)
        mInputName = mRequestedInputName;
    if (mInputName.empty())
        mInputName = defaultInputDeviceName();
    return mInputName;
}

void AudioHandler::reopenStream()
{
    // Inside a SettingsBatch, applyingSettings() holds back the restart until settingsApplied runs
    // at the end of the batch, so several changes reopen the stream only once.
    holdStream();
    if (!applyingSettings())
        restartStream();
}

void AudioHandler::holdStream()
{
    // What ran is recorded only at the first hold of a series. A later setting in the same batch
    // finds everything stopped and must not overwrite that record.
    if (!mHeld)
    {
        mHeld = true;
        mHeldPlaying = mPlaying.load();
        mHeldMonitoring = mMonitoring.load();
    }
    if (mPlaying.load() || mMonitoring.load())
        stop();
    // closeStream would also stop the stream, but stop() above also clears the flags and marks the
    // effect as not running.
    closeStream();
}

void AudioHandler::restartStream()
{
    // When nothing was held, for example a batch that changed no stream setting, settingsApplied
    // does nothing.
    if (!mHeld)
        return;
    mHeld = false;
    if (mHeldPlaying)
        startPlayback(); // opens its own stream
    else
    {
        // For monitoring, a stream with input is opened first, because startMonitorStream needs an
        // open stream before it reopens one. Otherwise an output-only stream is left open and
        // idle.
        openStream(mHeldMonitoring);
        if (mHeldMonitoring)
            startMonitoring();
    }
}

void AudioHandler::settingsApplied()
{
    restartStream();
}

void AudioHandler::setSampleRate(int rate)
{
    if (rate == gSampleRate)
        return;
    holdStream();
    // Kept for the rate named in reloadSoundFile's message.
    const int oldRate = gSampleRate;
    gSampleRate = rate;
    {
        GuiHold hold(*this, &AudioHandler::lockAudio, &AudioHandler::unlockAudio);
        if (mTarget)
            mTarget->setSampleRate(static_cast<unsigned>(rate));
    }
    // The file's sound was converted to the old rate as it loaded.
    if (!mSoundFilePath.empty())
        reloadSoundFile(oldRate);
    if (!applyingSettings())
        restartStream();
}

void AudioHandler::reloadSoundFile(int oldRate)
{
    // Copied before loading, because a successful load assigns mSoundFilePath.
    const std::string path = mSoundFilePath;
    std::string failure;
    const LoadResult result = loadSound(nullptr, path, failure);
    if (result == LoadResult::Loaded)
    {
        mSoundFileLoaded = true;
        return;
    }
    // What is held was made for the old rate: it goes, and nothing plays.
    const bool held = mReader.frameCount() > 0;
    SoundFileReader aside;
    // The swap is done under the guard so the callback never reads a reader half-swapped. aside
    // then frees the old sound when this method returns, off the audio thread.
    lockAudio();
    std::swap(mReader, aside);
    unlockAudio();
    mSoundFileLoaded = false;
    // With this cleared, the restart that follows the rate change opens the stream without
    // starting playback.
    mHeldPlaying = false;
    if (!held)
        return; // set aside before, and told then
    // Example: a change from 44100 to 48000 says the file was loaded for 44100 Hz and the audio
    // now runs at 48000 Hz.
    const std::string why = "It was loaded for " + std::to_string(oldRate) +
                            " Hz and the audio now runs at " + std::to_string(gSampleRate) +
                            " Hz, so it cannot play until it loads again: open it again to play it.";
    if (result == LoadResult::Cancelled)
        showMessage("Loading the sound file [" + escapeHtml(path) + "] again was cancelled.\n\n" + why,
                    "Audio Engine Info", true);
    else
        showMessage(failure + "\n\n" + why, "Error", true);
}

// ---------------------------------------------------------------------------
// Sound file

void AudioHandler::openSoundFileDialog(wxWindow* parent)
{
    const std::string folder = gLastWaveDir.empty() ? defaultSoundFolder() : gLastWaveDir;
    // The audio stops before the chooser opens, so nothing plays while a file is picked and
    // loaded.
    if (isPlaying() || isMonitoring())
        stop();
    std::string path;
    if (!gChooser || !gChooser(parent, "Open sound file", folder, kSoundFileWildcard, path))
        return;
    // A file that fails or is cancelled leaves the sound loaded before.
    if (loadSoundFile(parent, path.c_str()))
        mSoundFileLoaded = true;
    // Example: "/music/a.wav" stores "/music", while a path with no separator is stored whole.
    const size_t cut = path.find_last_of("/\\");
    gLastWaveDir = cut == std::string::npos ? path : path.substr(0, cut);
    // Runs whether or not the load succeeded, so the folder is remembered even for a file that
    // failed.
    writePreferences();
}

// ---------------------------------------------------------------------------
// The buffer callback

void AudioHandler::processBuffer(const float* in, float* out, unsigned long frames)
{
    unsigned long done = 0;
    while (done < frames)
    {
        // Example: 10000 frames with kMaxChunkFrames at 4096 run as chunks of 4096, 4096 and 1808.
        const int n = int(std::min<unsigned long>(frames - done, kMaxChunkFrames));
        // The buffers are interleaved, so offsets step by frames times the channel count; in stays
        // null for an output-only stream.
        processChunk(in ? in + done * unsigned(mLayout.inCount) : nullptr,
                     out + done * unsigned(mLayout.outCount), n);
        done += unsigned(n);
    }
}

void AudioHandler::processChunk(const float* in, float* out, int frames)
{
    float* left = mLeft.get();
    float* right = mRight.get();
    // Read once per chunk, so the whole chunk uses a single source.
    const bool monitoring = mMonitoring.load(std::memory_order_acquire);
    // Live input, or silence where a stream has none (an output-only
    // stream while live input is starting, or no input device at all).
    auto takeInput = [&]
    {
        if (in)
        {
            const ChannelLayout& c = mLayout;
            for (int i = 0; i < frames; ++i)
            {
                // Example: inLeft 2, inRight 3 and inCount 4 read frame i from in[2+4i] and
                // in[3+4i].
                left[i] = in[c.inLeft + i * c.inCount];
                right[i] = in[c.inRight + i * c.inCount];
            }
        }
        else
        {
            std::fill(left, left + frames, 0.0f);
            std::fill(right, right + frames, 0.0f);
        }
    };

    int expected = Free;
    // The callback tries only once and never waits, and a strong exchange cannot fail spuriously
    // and cost a buffer.
    if (mGuard.compare_exchange_strong(expected, Processing, std::memory_order_acquire))
    {
        if (monitoring)
            takeInput();
        else
            mReader.read(left, right, frames * int(sizeof(float)));
        if (mTarget)
            mTarget->process(left, right, frames);
        // The release store pairs with the acquire in lockAudio, so the GUI sees the chunk's reads
        // of the target as finished.
        mGuard.store(Free, std::memory_order_release);
    }
    else if (monitoring)
        takeInput(); // the GUI is changing the effect: live input passes untouched
    else
    {
        std::fill(left, left + frames, 0.0f); // ... or the sound file: a moment of silence
        std::fill(right, right + frames, 0.0f);
    }

    // Only the two chosen channels carry sound; the others are kept silent
    // rather than left with whatever the buffer held.
    const ChannelLayout& c = mLayout;
    // outCount is the larger chosen output channel plus one, so every lower channel that was not
    // chosen is zeroed here.
    std::fill(out, out + frames * c.outCount, 0.0f);
    for (int i = 0; i < frames; ++i)
    {
        out[c.outLeft + i * c.outCount] = left[i];
        out[c.outRight + i * c.outCount] = right[i];
    }
}
