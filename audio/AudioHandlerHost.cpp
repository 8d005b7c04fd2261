// The audio host's device side over PortAudio.
#include "audio/AudioHandlerHost.h"

#include "services/HtmlPage.h"
#include "services/Messages.h"
#include "services/Preferences.h"

#include <portaudio.h>

#include <algorithm>
#include <new>
#include <stdexcept>

namespace
{

// Turns the untyped stream handle the host stores into PortAudio's type.
PaStream* paStream(void* s)
{
    return static_cast<PaStream*>(s);
}

// Channel numbers come from the settings file: anything outside this range
// cannot be a channel of any device and is refused before PortAudio sees it.
constexpr int kMaxChannel = 1023;

// Shows device-side errors under the title "Oops".
void oops(const char* text)
{
    showMessage(text, "Oops", true);
}

} // namespace

// PortAudio calls run on its callback thread, with userData set to the host that openStream
// passed.
struct AudioHandlerHost::StreamCallback
{
    static int run(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* userData)
    {
        auto* host = static_cast<AudioHandlerHost*>(userData);
        host->processBuffer(static_cast<const float*>(input), static_cast<float*>(output), frames);
        // The count rises only after the buffer is processed, and the release ordering publishes
        // it after that work.
        host->mFramesProcessed.fetch_add(frames, std::memory_order_release);
        // paContinue keeps the stream running; only stop, abort or close end it.
        return paContinue;
    }
};

AudioHandlerHost::AudioHandlerHost()
{
    // On failure mLibraryInitialised stays false, so every device query answers as if there were
    // no device, and initLibrary tries again at the next open.
    if (Pa_Initialize() == paNoError)
        mLibraryInitialised = true;
    else
        oops("Failed initialising audio library");
    // Both indexes are -1 when the library failed.
    mOutputDevice = defaultOutputDevice();
    mInputDevice = defaultInputDevice();
}

AudioHandlerHost::~AudioHandlerHost()
{
    // The stream is closed before Pa_Terminate, so no stream outlives the library.
    closeStream();
    if (mLibraryInitialised)
        Pa_Terminate();
}

bool AudioHandlerHost::initLibrary()
{
    if (mLibraryInitialised)
        return true;
    if (Pa_Initialize() != paNoError)
    {
        oops("Failed initialising audio library");
        return false;
    }
    mLibraryInitialised = true;
    return true;
}

int AudioHandlerHost::defaultOutputDevice()
{
    // PortAudio answers paNoDevice, which is -1, when there is no default device.
    return mLibraryInitialised ? Pa_GetDefaultOutputDevice() : -1;
}

int AudioHandlerHost::defaultInputDevice()
{
    return mLibraryInitialised ? Pa_GetDefaultInputDevice() : -1;
}

int AudioHandlerHost::deviceCount(int)
{
    // Pa_GetDeviceCount returns a negative error code on failure, which is clamped to 0. The
    // argument is unused because PortAudio lists inputs and outputs together.
    return mLibraryInitialised ? std::max(0, int(Pa_GetDeviceCount())) : 0;
}

namespace
{

const PaDeviceInfo* infoOf(bool initialised, int index)
{
    // Checked against the current count, because an index stored earlier may lie past the list.
    if (!initialised || index < 0 || index >= Pa_GetDeviceCount())
        return nullptr;
    return Pa_GetDeviceInfo(index);
}

} // namespace

std::string AudioHandlerHost::hostApiName(int index)
{
    const PaDeviceInfo* info = infoOf(mLibraryInitialised, index);
    if (!info)
        return {};
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    // A null name becomes an empty string instead of being passed to std::string.
    return api && api->name ? api->name : "";
}

std::string AudioHandlerHost::deviceName(int index, int)
{
    const PaDeviceInfo* info = infoOf(mLibraryInitialised, index);
    return info && info->name ? info->name : "";
}

std::string AudioHandlerHost::deviceDisplayName(int index, int direction)
{
    if (!infoOf(mLibraryInitialised, index))
        return {}; // no device (none at all, or the index is gone)
    // Example: host API "ALSA" and device "hw:0" give "[ALSA] hw:0", the form that
    // selectOutputDevice and selectInputDevice compare against.
    return "[" + hostApiName(index) + "] " + deviceName(index, direction);
}

int AudioHandlerHost::maxOutputChannels(int index)
{
    const PaDeviceInfo* info = infoOf(mLibraryInitialised, index);
    return info ? info->maxOutputChannels : 0;
}

int AudioHandlerHost::maxInputChannels(int index)
{
    const PaDeviceInfo* info = infoOf(mLibraryInitialised, index);
    return info ? info->maxInputChannels : 0;
}

std::string AudioHandlerHost::defaultOutputDeviceName()
{
    return deviceDisplayName(defaultOutputDevice(), 0);
}

std::string AudioHandlerHost::defaultInputDeviceName()
{
    return deviceDisplayName(defaultInputDevice(), 1);
}

bool AudioHandlerHost::acceptsSampleRate(int index, int direction, int rate)
{
    const PaDeviceInfo* info = infoOf(mLibraryInitialised, index);
    if (!info || rate <= 0)
        return false;
    // At most two channels are asked for, and a device with none in this direction is refused at
    // once.
    const int channels = std::min(2, direction == 0 ? info->maxOutputChannels : info->maxInputChannels);
    if (channels <= 0)
        return false;
    // Asked by opening (not starting) a stream: PortAudio's own format query
    // takes seconds on some ALSA plug-in devices, where an open is at once.
    PaStreamParameters params{index, channels, paFloat32, double(mBufferMs) / 1000.0, nullptr};
    PaStream* probe = nullptr;
    const PaError answer =
        Pa_OpenStream(&probe, direction == 0 ? nullptr : &params, direction == 0 ? &params : nullptr,
                      double(rate), paFramesPerBufferUnspecified, paNoFlag, nullptr, nullptr);
    if (answer == paNoError)
        Pa_CloseStream(probe);
    // paDeviceUnavailable counts as acceptance: the device is busy rather than refusing the rate.
    return answer == paNoError || answer == paDeviceUnavailable;
}

bool AudioHandlerHost::loadSoundFile(wxWindow* parent, const char* path)
{
    std::string failure;
    // A null path is loaded as an empty name. A cancelled load shows no message and returns false.
    const LoadResult result = loadSound(parent, path ? path : "", failure);
    if (result == LoadResult::Failed)
        showMessage(failure, "Error", true);
    return result == LoadResult::Loaded;
}

AudioHandlerHost::LoadResult AudioHandlerHost::loadSound(wxWindow* parent, const std::string& file,
                                                         std::string& failure)
{
    // Memory that cannot be had anywhere in the load (its progress display
    // too) fails the load alone: the sound that plays now stays.
    try
    {
        // The whole load, progress display included, sits inside the try, so an allocation failure
        // anywhere fails only this load.
        return loadSoundIn(parent, file, failure);
    }
    catch (const std::bad_alloc&)
    {
    }
    catch (const std::length_error&)
    {
    }
    // Reached only through one of the two catches above.
    failure = "Couldn't load AudioFile [" + escapeHtml(file) + "]:\n" + SoundFileReader::kNoMemoryText;
    return LoadResult::Failed;
}

AudioHandlerHost::LoadResult AudioHandlerHost::loadSoundIn(wxWindow* parent, const std::string& file,
                                                           std::string& failure)
{
    // The sound is decoded (and brought to the rate the stream runs at)
    // here, off the audio thread, into a reader of its own: the sound that
    // plays now stays until the new one is whole.
    SoundFileReader fresh;
    bool opened = false;
    bool valid = false;
    {
        // Without a progress factory there is no display, and told stays empty.
        std::unique_ptr<SoundLoadProgress> progress = mLoadProgress ? mLoadProgress(parent, file) : nullptr;
        SoundFileReader::LoadProgress told;
        if (progress)
            told = [&progress](double done) { return progress->update(done); };
        // The sound is decoded at the current gSampleRate, which is why a rate change must load it
        // again.
        opened = fresh.open(file, gSampleRate, told);
        valid = opened && fresh.validate();
    } // the progress display closes before any message shows
    // Checked first, so a cancelled load is never reported as a failure.
    if (fresh.wasCancelled())
        return LoadResult::Cancelled;
    // Which file, and what is wrong with it: the chooser is gone by now.
    const std::string which = "Couldn't load AudioFile [" + escapeHtml(file) + "]:\n";
    if (!opened || !valid)
    {
        // An opened but invalid file uses the reader's error text; a failed open uses the open
        // failure plus a full stop.
        failure = which + (opened ? fresh.getErrorText() : fresh.getOpenFailure() + ".");
        return LoadResult::Failed;
    }
    // This swap is the only step that shuts out the callback. fresh now holds the old sound and
    // frees it on return.
    lockAudio();
    std::swap(mReader, fresh);
    unlockAudio();
    mSoundFilePath = file;     // loaded again at another rate
    return LoadResult::Loaded; // the sound replaced goes with `fresh`, off the audio thread
}

void AudioHandlerHost::openStream(bool withInput)
{
    // Only one stream is kept, so any earlier stream is closed first.
    if (mStream)
        closeStream();
    // Retries an initialisation that failed in the constructor.
    initLibrary();
    if (!infoOf(mLibraryInitialised, mOutputDevice))
        return; // no output device: nothing to open, nothing to say

    // ASIO takes its latency from its own control panel.
    const double latency = hostApiName(mOutputDevice) == "ASIO" ? 0.0 : double(mBufferMs) / 1000.0;
    const int channels[] = {mInputChannelLeft, mInputChannelRight, mOutputChannelLeft, mOutputChannelRight};
    for (int ch : channels)
    {
        // A negative channel would index before the start of an interleaved frame, and the upper
        // limit keeps inCount and outCount at 1024 or below.
        if (ch < 0 || ch > kMaxChannel)
        {
            openFailed("Failed opening audio device.");
            return;
        }
    }
    ChannelLayout layout;
    layout.inLeft = mInputChannelLeft;
    layout.inRight = mInputChannelRight;
    // Example: input channels 0 and 3 open four channels, of which processChunk reads 0 and 3 in
    // each frame.
    layout.inCount = std::max(mInputChannelLeft, mInputChannelRight) + 1;
    layout.outLeft = mOutputChannelLeft;
    layout.outRight = mOutputChannelRight;
    layout.outCount = std::max(mOutputChannelLeft, mOutputChannelRight) + 1;
    // Set while no stream is open, so the callback never sees the layout change under it.
    mLayout = layout;

    // An input index below 0 means no input device, so only output is opened and processChunk gets
    // a null input.
    const bool useInput = withInput && mInputDevice >= 0;
    if (useInput && !infoOf(mLibraryInitialised, mInputDevice))
    {
        openFailed("Failed opening audio device.");
        return;
    }
    PaStreamParameters in{mInputDevice, layout.inCount, paFloat32, latency, nullptr};
    PaStreamParameters out{mOutputDevice, layout.outCount, paFloat32, latency, nullptr};

    mFramesProcessed.store(0, std::memory_order_release);
    PaStream* stream = nullptr;
    // Samples are interleaved 32-bit floats, which matches processBuffer's indexing. An
    // unspecified buffer size lets PortAudio choose, and processBuffer cuts large buffers into
    // chunks.
    const PaError err = Pa_OpenStream(&stream, useInput ? &in : nullptr, &out, double(gSampleRate),
                                      paFramesPerBufferUnspecified, paNoFlag, &StreamCallback::run, this);
    if (err == paNoError)
    {
        mStream = stream;
        return;
    }
    // With mStream null, startOpenedStream refuses to start anything.
    mStream = nullptr;
    if (err == paBadIODeviceCombination)
        openFailed(
            "Failed connecting to audio hardware\n\nGo to Options->Preferences and ensure you have not "
            "selected\n"
            "different types for the live input and playback devices.\nFor example, if you have an ASIO live "
            "input device, be sure\nto select an ASIO playback device as well.");
    else if (err == paInvalidSampleRate)
        openFailed(
            "Failed connecting to audio hardware - sample rate not supported.\n\nGo to Options->Preferences "
            "and "
            "select a different sample rate.");
    else
        openFailed("Failed opening audio device.");
}

void AudioHandlerHost::openFailed(const char* text)
{
    // Inside a batch each distinct text is shown once, so several settings that fail the same way
    // give one message; outside a batch every failure is shown.
    if (mSettingsBatches > 0)
    {
        if (mFailureTold == text)
            return;
        mFailureTold = text;
    }
    oops(text);
}

AudioHandlerHost::SettingsBatch::SettingsBatch(AudioHandlerHost& host) : mHost(host)
{
    mHost.beginSettings();
}

AudioHandlerHost::SettingsBatch::~SettingsBatch()
{
    mHost.endSettings();
}

void AudioHandlerHost::beginSettings()
{
    ++mSettingsBatches;
}

void AudioHandlerHost::endSettings()
{
    // An endSettings without a matching beginSettings is ignored.
    if (mSettingsBatches == 0)
        return;
    // settingsApplied runs while the counter is still 1, so openFailed keeps suppressing repeats
    // during the reopen; the remembered text is cleared only after that.
    if (mSettingsBatches == 1)
        settingsApplied(); // still inside the batch: a refusal met before is not told again
    if (--mSettingsBatches == 0)
        mFailureTold.clear();
}

void AudioHandlerHost::closeStream()
{
    if (!mStream)
        return;
    // A stop that fails is reported, but the close still goes ahead.
    stopStream();
    if (Pa_CloseStream(paStream(mStream)) != paNoError)
        oops("Failed closing audio stream");
    mStream = nullptr;
}

bool AudioHandlerHost::startPlaybackStream()
{
    // Always reopens output-only, whatever was open before.
    closeStream();
    openStream(false);
    if (!startOpenedStream())
    {
        showMessage("Failed to start playback", "Error", true);
        return false;
    }
    return true;
}

bool AudioHandlerHost::startMonitorStream()
{
    // Needs an open stream: without one nothing opens and false is returned.
    if (!mStream)
        return false;
    closeStream();
    openStream(true);
    if (!startOpenedStream())
    {
        showMessage("Failed to start monitoring live input", "Error", true);
        return false;
    }
    return true;
}

bool AudioHandlerHost::startOpenedStream()
{
    if (!mStream)
        return false;
    // Runs before Pa_StartStream, so the effect and the clock are ready before the first callback.
    beforeStreamStarts();
    if (Pa_StartStream(paStream(mStream)) == paNoError)
        return true;
    streamStartFailed();
    return false;
}

bool AudioHandlerHost::stopStream()
{
    if (!mStream)
        return false;
    const PaError err = Pa_StopStream(paStream(mStream));
    // paStreamIsStopped counts as success, so stopping a stopped stream is not reported as an
    // error.
    if (err == paNoError || err == paStreamIsStopped)
        return true;
    showMessage("Failed to stop audio", "Error", true);
    return false;
}

bool AudioHandlerHost::abortStream()
{
    if (!mStream)
        return false;
    const PaError err = Pa_AbortStream(paStream(mStream));
    if (err == paNoError || err == paStreamIsStopped)
        return true;
    showMessage("Failed to abort audio", "Error", true);
    return false;
}

double AudioHandlerHost::getCpuLoad()
{
    // Returns PortAudio's estimate of the share of buffer time the callback uses, or 0 with no
    // stream.
    return mStream ? Pa_GetStreamCpuLoad(paStream(mStream)) : 0.0;
}
