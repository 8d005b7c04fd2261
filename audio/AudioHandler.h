// AudioHandler: the workbench's one audio host. It plays the top-level effect
// in real time, either on two channels of live input ("monitoring") or on a
// sound file looping ("playback"), and writes the result to two channels of
// the output device.
//
// Threads: every operation runs on the GUI thread except processBuffer,
// which PortAudio's callback thread runs. The callback never allocates,
// waits or reads a file: the sound file is decoded into memory when it is
// loaded, and what the GUI thread changes under a running stream (the
// effect, its running state, the sound file) is handed over through a guard
// the callback only tries; when it misses, that buffer passes live input
// through untouched (or plays silence) instead of waiting.
#pragma once

#include "audio/AudioHandlerHost.h"
#include "audio/EffectTargets.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class CompoundModule;
class wxWindow;

class AudioHandler : public AudioHandlerHost
{
  public:
    // Frames the callback processes in one go; longer host buffers are cut.
    static constexpr int kMaxChunkFrames = 4096;

    // The one audio host, created on first use (PortAudio is initialised,
    // the default devices chosen; no stream is opened yet).
    static AudioHandler* instance();
    // Deletes it (closing the stream, ending PortAudio) and forgets it.
    static void destroyInstance();
    ~AudioHandler() override;

    // --- Effect and transport -------------------------------------------------
    // The effect to run (not owned; null: the sound passes unchanged). It is reset.
    void setEffect(CompoundModule* effect);
    // The same for any effect (not owned); tests attach effects of their own.
    void setEffectTarget(AudioEffectTarget* target);
    CompoundModule* getEffect() const { return mEffect; }
    // Plays the loaded sound file in a loop through the effect; the global
    // sample clock starts again at 0.
    void startPlayback();
    // Runs the effect on live input; the sample clock keeps counting.
    void startMonitoring();
    // Stops (letting queued buffers play) or aborts (discarding them).
    void stop();
    void abort();
    // Stops, remembering what ran; resume() starts it again (effect loading).
    void suspend();
    void resume();
    virtual bool isRunning();
    bool isPlaying() override;
    bool isMonitoring() override;
    // A sound file is loaded for the rate the audio runs at and can play: one
    // chosen in the file dialog (a later choice that failed or was cancelled
    // leaves it loaded), brought to each new rate. A file whose load at a new
    // rate was cancelled or failed is set aside (nothing plays) until a
    // later load of it completes.
    bool hasSoundFile() const { return mSoundFileLoaded; }

    // --- Settings -----------------------------------------------------------------
    void getBufferMs(int& out) const { out = mBufferMs; }
    int getOutputChLeft() const { return mOutputChannelLeft; }
    int getOutputChRight() const { return mOutputChannelRight; }
    int getInputChLeft() const { return mInputChannelLeft; }
    int getInputChRight() const { return mInputChannelRight; }
    // A different value is stored and the stream reopened (what ran is
    // restarted); the same value changes nothing.
    void setBufferMs(int ms);
    void setOutputChLeft(int ch);
    void setOutputChRight(int ch);
    void setInputChLeft(int ch);
    void setInputChRight(int ch);
    // Chooses the first device with this exact display name and at least one
    // output (input) channel and reopens the stream: true. No such device:
    // the default device plays until the program ends, the requested name is
    // kept for the settings, false.
    bool selectOutputDevice(const std::string& displayName);
    bool selectInputDevice(const std::string& displayName);
    // The name to store: the requested name while it is missing, else the
    // device in use (the default device's when none was chosen).
    std::string outputDeviceName();
    std::string inputDeviceName();
    bool isOutputMissing() const { return mOutputMissing; }
    bool isInputMissing() const { return mInputMissing; }
    // Closes and reopens the stream after a setting changed, restarting
    // playback or live input that ran; in a settings batch, once when the
    // batch ends.
    void reopenStream();
    // Runs the audio at another rate (Hz), which becomes the "SampleRate"
    // setting: what runs stops, the attached effect is switched to the rate,
    // the sound file loaded is brought to it again (played from its start),
    // the stream reopens at it and what ran starts again. A sound file whose
    // load at the new rate is cancelled or fails is set aside: its sound,
    // made for the old rate, would play at the wrong pitch, so nothing plays
    // and playback does not start again, and one message says why. The same
    // rate changes nothing.
    void setSampleRate(int rate);

    // --- Sound file -------------------------------------------------------------
    // Asks for a sound file to play ("Open audio file"): the audio stops, the
    // chosen file is loaded (with its progress shown when that takes a
    // while), its folder becomes "LastWaveDir" and the settings are stored.
    void openSoundFileDialog(wxWindow* parent);
    // The file chooser the dialog uses: shows a chooser with this message,
    // start folder and wildcard, and answers true with the chosen path, or
    // false when cancelled. The workbench installs a wx file dialog; without
    // one the command has nothing to ask with and does nothing.
    using SoundFileChooser =
        std::function<bool(wxWindow* parent, const std::string& message, const std::string& folder,
                           const std::string& wildcard, std::string& chosenPath)>;
    static void setSoundFileChooser(SoundFileChooser chooser);

    // One buffer of the stream (the callback's body): interleaved input (null
    // when none) and output. Audio thread; tests drive it directly.
    void processBuffer(const float* in, float* out, unsigned long frames) override;

  protected:
    void lockAudio() override;
    void unlockAudio() override;
    void beforeStreamStarts() override;
    void streamStartFailed() override;
    void settingsApplied() override;

  private:
    AudioHandler();

    // Stops what runs and closes the stream for a setting that changes it,
    // remembering what ran until the stream opens again.
    void holdStream();
    // Opens the stream held and starts again what ran.
    void restartStream();
    // Brings the sound file to the running rate again; when that is
    // cancelled or fails, sets it aside and tells why.
    void reloadSoundFile(int oldRate);

    // Fills one chunk of at most kMaxChunkFrames frames.
    void processChunk(const float* in, float* out, int frames);

    CompoundModule* mEffect = nullptr;
    std::unique_ptr<AudioEffectTarget> mOwnedTarget; // adapter over mEffect
    AudioEffectTarget* mTarget = nullptr;            // read by the callback under the guard
    std::atomic<bool> mPlaying{false};
    std::atomic<bool> mMonitoring{false};
    // What the stream being started is for: the effect and the clock are
    // prepared before its first buffer, not after (a device that is quick
    // to start would otherwise run buffers with the effect still stopped,
    // and restart it mid-sound).
    enum class Starting
    {
        Nothing,
        Playback,
        Monitoring
    };
    Starting mStarting = Starting::Nothing;
    bool mSuspendedPlaying = false;
    bool mSuspendedMonitoring = false;
    // The stream is held closed by a setting until restartStream, and what
    // ran then.
    bool mHeld = false;
    bool mHeldPlaying = false;
    bool mHeldMonitoring = false;

    // The guard between GUI changes and the callback: 0 free, 1 a buffer is
    // being processed, 2 the GUI thread holds it (mGuiDepth times).
    std::atomic<int> mGuard{0};
    int mGuiDepth = 0;

    // The callback's working arrays, made once.
    std::unique_ptr<float[]> mLeft;
    std::unique_ptr<float[]> mRight;
};

// Installs the audio host and the MIDI input as the settings' device hooks
// (services/DeviceHooks.h), so that reading and writing the settings reach
// AudioHandler::instance() and MidiHandler::instance(). The workbench calls
// it at start-up, before the settings are read.
void installAudioMidiDeviceHooks();
