// What the machine settings need of the audio host and the MIDI input.
//
// The settings live below the audio code, so they reach the workbench's
// AudioHandler and MidiHandler through these two interfaces. Until the
// workbench installs the real handlers, stubs answer "no devices".
#pragma once

#include <string>

class AudioDeviceHooks
{
  public:
    virtual ~AudioDeviceHooks() = default;
    virtual bool initLibrary() = 0;
    virtual bool selectOutputDevice(const std::string& displayName) = 0;
    virtual bool selectInputDevice(const std::string& displayName) = 0;
    virtual void setBufferMs(int ms) = 0;
    virtual void setOutputChLeft(int ch) = 0;
    virtual void setOutputChRight(int ch) = 0;
    virtual void setInputChLeft(int ch) = 0;
    virtual void setInputChRight(int ch) = 0;
    virtual void getBufferMs(int& ms) = 0;
    virtual int getOutputChLeft() = 0;
    virtual int getOutputChRight() = 0;
    virtual int getInputChLeft() = 0;
    virtual int getInputChRight() = 0;
    virtual std::string outputDeviceName() = 0;
    virtual std::string inputDeviceName() = 0;
    // Display names of the system's default output and input devices, named in
    // the start-up notice when a stored device is missing. The audio handler
    // overrides these; the answer here means "no default device".
    virtual std::string defaultOutputDeviceName() { return {}; }
    virtual std::string defaultInputDeviceName() { return {}; }
    // Around settings applied together: a device that refuses to open is
    // told once for the lot, not once for every setting that reopens it.
    virtual void beginSettings() {}
    virtual void endSettings() {}
};

class MidiDeviceHooks
{
  public:
    virtual ~MidiDeviceHooks() = default;
    virtual bool init() = 0;
    virtual bool hasInputDevices() = 0;
    virtual bool selectInputDevice(const std::string& displayName) = 0;
    virtual std::string getDeviceName() = 0;
};

// The hooks in use: never null (the "no devices" stubs until others are set).
AudioDeviceHooks& audioDeviceHooks();
MidiDeviceHooks& midiDeviceHooks();
// Installs hooks (not owned); null restores the stubs.
void setAudioDeviceHooks(AudioDeviceHooks* hooks);
void setMidiDeviceHooks(MidiDeviceHooks* hooks);
