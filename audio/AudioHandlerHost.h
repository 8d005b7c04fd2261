// The audio host's device side: PortAudio's device list, the chosen output
// and input devices and channels, and the one stream.
//
// Devices are listed, stored ("OutputDeviceName", "InputDeviceName") and
// chosen by their display name "[host API] device". Every operation here runs
// on the GUI thread; only the stream callback runs on PortAudio's thread.
#pragma once

#include "audio/SoundFileReader.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class wxWindow;

// Shows how far loading a sound file has come, for loads that take longer
// than a moment, and lets the user cancel. One is made for each load and
// deleted when the load ends (closing whatever it showed).
class SoundLoadProgress
{
  public:
    virtual ~SoundLoadProgress() = default;
    // done: 0..1 of the file decoded. False: the user cancelled.
    virtual bool update(double done) = 0;
};
// Makes the progress display for loading the file at path, shown over parent.
using SoundLoadProgressMaker =
    std::function<std::unique_ptr<SoundLoadProgress>(wxWindow* parent, const std::string& path)>;

// The audio host's contract, with the device-selection state. Direction
// arguments: 0 output, 1 input.
class AAudioHandlerHost
{
  public:
    virtual ~AAudioHandlerHost() = default;
    virtual bool startPlaybackStream() = 0;
    virtual bool startMonitorStream() = 0;
    virtual bool stopStream() = 0;
    virtual bool abortStream() = 0;
    virtual double getCpuLoad() = 0;
    virtual bool isPlaying() = 0;
    virtual bool isMonitoring() = 0;
    virtual bool initLibrary() = 0;
    virtual int defaultOutputDevice() = 0;
    virtual int defaultInputDevice() = 0;
    virtual int deviceCount(int direction) = 0;
    virtual std::string hostApiName(int index) = 0;
    virtual std::string deviceName(int index, int direction) = 0;
    virtual std::string deviceDisplayName(int index, int direction) = 0;
    virtual int maxOutputChannels(int index) = 0;
    virtual int maxInputChannels(int index) = 0;
    virtual bool loadSoundFile(wxWindow* parent, const char* path) = 0;
    virtual void closeStream() = 0;
    virtual void openStream(bool withInput) = 0;

  protected:
    std::string mOutputName;          // display name of the output in use
    std::string mInputName;           // display name of the input in use
    std::string mRequestedOutputName; // asked for but not found
    std::string mRequestedInputName;
    bool mOutputMissing = false; // the last choice by name failed: the default plays
    bool mInputMissing = false;
    int mBufferMs = 500; // suggested latency in milliseconds
    int mOutputChannelLeft = 0;
    int mOutputChannelRight = 1;
    int mInputChannelLeft = 0;
    int mInputChannelRight = 1;
    int mOutputDevice = -1; // PortAudio device indices
    int mInputDevice = -1;
};

// PortAudio behind the contract: everything but the transport flags.
class AudioHandlerHost : public AAudioHandlerHost
{
  public:
    AudioHandlerHost();
    // Stops and closes the stream, ends PortAudio.
    ~AudioHandlerHost() override;
    AudioHandlerHost(const AudioHandlerHost&) = delete;
    AudioHandlerHost& operator=(const AudioHandlerHost&) = delete;

    bool startPlaybackStream() override;
    bool startMonitorStream() override;
    bool stopStream() override;
    bool abortStream() override;
    double getCpuLoad() override;
    // Pa_Initialize once; "Failed initialising audio library" on failure.
    bool initLibrary() override;
    int defaultOutputDevice() override;
    int defaultInputDevice() override;
    // Every device, whatever the direction (callers test the channels).
    int deviceCount(int direction) override;
    std::string hostApiName(int index) override;
    std::string deviceName(int index, int direction) override;
    // "[host API] device".
    std::string deviceDisplayName(int index, int direction) override;
    int maxOutputChannels(int index) override;
    int maxInputChannels(int index) override;
    // Opens and checks a sound file for playback, its sound brought to the
    // "SampleRate" setting; "Couldn't load AudioFile [file]:" and why
    // ("Error") when it cannot be played. The new sound replaces the one
    // playing only once it is whole: a file that fails, or a load the user
    // cancels (false, without a message), leaves the sound loaded before.
    bool loadSoundFile(wxWindow* parent, const char* path) override;
    // What shows the progress of a load (the workbench installs a progress
    // window); without one, loads show nothing while they run.
    void setSoundLoadProgress(SoundLoadProgressMaker maker) { mLoadProgress = std::move(maker); }
    void closeStream() override;
    // Opens (not starts) the stream at the "SampleRate" setting with the
    // chosen devices and channels; with input only when an input device
    // exists. Failures are reported ("Oops").
    void openStream(bool withInput) override;

    // The display name of the default device for output or input.
    std::string defaultOutputDeviceName();
    std::string defaultInputDeviceName();
    // Whether the device takes a stream at this rate (Hz) in one direction
    // (0 output, 1 input). A device that cannot be asked now because it is
    // busy (this host's own open stream may hold it) counts as taking it:
    // opening the stream says so when it does not.
    bool acceptsSampleRate(int index, int direction, int rate);
    // Several settings applied together (the stored devices at start-up, the
    // preferences' OK or Cancel): while a batch is open, the settings that
    // reopen the stream only note it, and the stream opens once when the
    // outermost batch ends, with all of them in force (a device may refuse
    // the old rate, or the old device the new one); a failure to open it is
    // told once. Batches nest; GUI thread.
    class SettingsBatch
    {
      public:
        explicit SettingsBatch(AudioHandlerHost& host);
        ~SettingsBatch();
        SettingsBatch(const SettingsBatch&) = delete;
        SettingsBatch& operator=(const SettingsBatch&) = delete;

      private:
        AudioHandlerHost& mHost;
    };
    void beginSettings();
    void endSettings();
    // A stream is open (started or not).
    bool hasStream() const { return mStream != nullptr; }
    // Interleaved channels of the open stream: the higher chosen channel + 1.
    int getOutputChannelCount() const { return mLayout.outCount; }
    int getInputChannelCount() const { return mLayout.inCount; }
    int getOutputDevice() const { return mOutputDevice; }
    int getInputDevice() const { return mInputDevice; }
    // Frames the callback has run since the stream opened (any thread).
    uint64_t framesProcessed() const { return mFramesProcessed.load(std::memory_order_acquire); }

  protected:
    // One buffer of the stream: interleaved input (null when the stream has
    // none) and output. Audio thread.
    virtual void processBuffer(const float* in, float* out, unsigned long frames) = 0;
    // Keep the callback away from what the GUI thread is about to change
    // (the sound file): while held, a buffer plays no file and runs no
    // effect. GUI thread; never held across a message box.
    virtual void lockAudio() {}
    virtual void unlockAudio() {}
    // A new stream is open and about to start: the last moment at which the
    // effect can be prepared before its first buffer. GUI thread.
    virtual void beforeStreamStarts() {}
    // Starting that stream failed.
    virtual void streamStartFailed() {}
    // The outermost settings batch ends: the stream opens now if a setting
    // asked for it. Failures are still told once with the batch's others.
    virtual void settingsApplied() {}
    bool applyingSettings() const { return mSettingsBatches > 0; }

    // How a load ended; a failure comes with the message that tells why.
    enum class LoadResult
    {
        Loaded,
        Cancelled,
        Failed
    };
    // loadSoundFile without showing its message: the text is handed back.
    LoadResult loadSound(wxWindow* parent, const std::string& path, std::string& failure);
    // The load itself, which memory that cannot be had may leave at any point.
    LoadResult loadSoundIn(wxWindow* parent, const std::string& path, std::string& failure);

    // The channels as the open stream carries them. Set when a stream opens
    // (none runs then) and read by the callback, so a channel setting that
    // changes under a running stream cannot move its reads or writes.
    struct ChannelLayout
    {
        int inLeft = 0;
        int inRight = 1;
        int inCount = 2; // interleaved input channels: max(left, right) + 1
        int outLeft = 0;
        int outRight = 1;
        int outCount = 2;
    };
    ChannelLayout mLayout;
    SoundFileReader mReader;
    bool mSoundFileLoaded = false;
    std::string mSoundFilePath; // the file last loaded that can play

  private:
    // Pa_StartStream on the stream just opened, with the hooks around it.
    bool startOpenedStream();
    // Tells why the stream did not open ("Oops"), once per settings batch.
    void openFailed(const char* text);

    struct StreamCallback; // PortAudio's callback, which reaches processBuffer
    friend struct StreamCallback;

    void* mStream = nullptr; // PaStream
    bool mLibraryInitialised = false;
    SoundLoadProgressMaker mLoadProgress;
    int mSettingsBatches = 0;
    std::string mFailureTold; // in the open batch
    std::atomic<uint64_t> mFramesProcessed{0};
};
