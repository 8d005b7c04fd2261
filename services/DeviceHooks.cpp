/*
 * Holds the audio and MIDI hooks that the settings call through. Two file-local stubs stand for a
 * machine without devices, and two pointers start at them. The accessors dereference whichever
 * pointer is set, and the setters swap in other hooks or, given null, go back to the stubs. The
 * audio stub keeps every value it is given, so the settings read back what they wrote until real
 * handlers are installed.
 */
#include "services/DeviceHooks.h"

namespace
{

// The audio host of a machine without sound devices: every selection fails,
// the requested name stays stored (so the settings keep it), and the values
// set are answered back.
class NoAudioDevices final : public AudioDeviceHooks
{
  public:
    bool initLibrary() override { return true; }
    bool selectOutputDevice(const std::string& displayName) override
    {
        // Kept even though the selection fails, so outputDeviceName answers with the name asked
        // for.
        mOutputName = displayName;
        return false;
    }
    bool selectInputDevice(const std::string& displayName) override
    {
        mInputName = displayName;
        return false;
    }
    void setBufferMs(int ms) override { mBufferMs = ms; }
    void setOutputChLeft(int ch) override { mOutLeft = ch; }
    void setOutputChRight(int ch) override { mOutRight = ch; }
    void setInputChLeft(int ch) override { mInLeft = ch; }
    void setInputChRight(int ch) override { mInRight = ch; }
    void getBufferMs(int& ms) override { ms = mBufferMs; }
    int getOutputChLeft() override { return mOutLeft; }
    int getOutputChRight() override { return mOutRight; }
    int getInputChLeft() override { return mInLeft; }
    int getInputChRight() override { return mInRight; }
    std::string outputDeviceName() override { return mOutputName; }
    std::string inputDeviceName() override { return mInputName; }

  private:
    std::string mOutputName;
    std::string mInputName;
    // getBufferMs answers with this until setBufferMs replaces it; the channel defaults pair
    // channel 0 with left and 1 with right.
    int mBufferMs = 100;
    int mOutLeft = 0;
    int mOutRight = 1;
    int mInLeft = 0;
    int mInRight = 1;
};

// The MIDI input of a machine without MIDI devices.
class NoMidiDevices final : public MidiDeviceHooks
{
  public:
    bool init() override { return true; }
    bool hasInputDevices() override { return false; }
    bool selectInputDevice(const std::string&) override { return false; }
    std::string getDeviceName() override { return {}; }
};

NoAudioDevices gNoAudio;
NoMidiDevices gNoMidi;
AudioDeviceHooks* gAudio = &gNoAudio;
MidiDeviceHooks* gMidi = &gNoMidi;

} // namespace

AudioDeviceHooks& audioDeviceHooks()
{
    return *gAudio;
}

MidiDeviceHooks& midiDeviceHooks()
{
    return *gMidi;
}

void setAudioDeviceHooks(AudioDeviceHooks* hooks)
{
    // Only the pointer is kept, so installed hooks must stay alive until they are replaced or null
    // is passed.
    gAudio = hooks ? hooks : &gNoAudio;
}

void setMidiDeviceHooks(MidiDeviceHooks* hooks)
{
    gMidi = hooks ? hooks : &gNoMidi;
}
