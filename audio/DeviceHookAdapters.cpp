// The settings reach the audio host and the MIDI input through the device
// hooks; these adapters forward each call to the one handler of each.
#include "audio/AudioHandler.h"
#include "audio/MidiHandler.h"
#include "services/DeviceHooks.h"

namespace
{

// Each call looks the handler up again through AudioHandler::instance(), so the adapter holds no
// state of its own and always reaches the handler that instance() returns at the moment of the
// call.
class AudioHooks final : public AudioDeviceHooks
{
  public:
    bool initLibrary() override { return AudioHandler::instance()->initLibrary(); }
    bool selectOutputDevice(const std::string& n) override
    {
        return AudioHandler::instance()->selectOutputDevice(n);
    }
    bool selectInputDevice(const std::string& n) override
    {
        return AudioHandler::instance()->selectInputDevice(n);
    }
    // Buffer length and the four channel choices are passed through unchanged; no range checking
    // happens here, so whatever the handler does with an out-of-range channel is what the settings
    // get.
    void setBufferMs(int ms) override { AudioHandler::instance()->setBufferMs(ms); }
    void setOutputChLeft(int ch) override { AudioHandler::instance()->setOutputChLeft(ch); }
    void setOutputChRight(int ch) override { AudioHandler::instance()->setOutputChRight(ch); }
    void setInputChLeft(int ch) override { AudioHandler::instance()->setInputChLeft(ch); }
    void setInputChRight(int ch) override { AudioHandler::instance()->setInputChRight(ch); }
    // The value comes back through the reference argument rather than as a return value, mirroring
    // the handler's own getter.
    void getBufferMs(int& ms) override { AudioHandler::instance()->getBufferMs(ms); }
    int getOutputChLeft() override { return AudioHandler::instance()->getOutputChLeft(); }
    int getOutputChRight() override { return AudioHandler::instance()->getOutputChRight(); }
    int getInputChLeft() override { return AudioHandler::instance()->getInputChLeft(); }
    int getInputChRight() override { return AudioHandler::instance()->getInputChRight(); }
    std::string outputDeviceName() override { return AudioHandler::instance()->outputDeviceName(); }
    std::string inputDeviceName() override { return AudioHandler::instance()->inputDeviceName(); }
    std::string defaultOutputDeviceName() override
    {
        return AudioHandler::instance()->defaultOutputDeviceName();
    }
    std::string defaultInputDeviceName() override
    {
        return AudioHandler::instance()->defaultInputDeviceName();
    }
    // The begin and end calls are forwarded one for one, so the settings code must pair them
    // itself; an unmatched begin leaves the handler's batch open.
    void beginSettings() override { AudioHandler::instance()->beginSettings(); }
    void endSettings() override { AudioHandler::instance()->endSettings(); }
};

class MidiHooks final : public MidiDeviceHooks
{
  public:
    bool init() override { return MidiHandler::instance()->init(); }
    // A static call, but MidiHandler::port() goes through instance(), so asking whether inputs
    // exist still creates the MIDI handler if none exists yet.
    bool hasInputDevices() override { return MidiHandler::hasInputDevices(); }
    bool selectInputDevice(const std::string& n) override
    {
        return MidiHandler::instance()->selectInputDevice(n);
    }
    std::string getDeviceName() override { return MidiHandler::instance()->getDeviceName(); }
};

// File-scope objects that live until the program exits, so the pointers installed below stay valid
// for every later call.
AudioHooks gAudioHooks;
MidiHooks gMidiHooks;

} // namespace

// Registers the two adapters as the device hooks; nothing is opened or initialised here, which
// happens only when a hook such as initLibrary or init is called.
void installAudioMidiDeviceHooks()
{
    setAudioDeviceHooks(&gAudioHooks);
    setMidiDeviceHooks(&gMidiHooks);
}
