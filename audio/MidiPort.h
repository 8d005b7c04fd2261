// The MIDI input library as the MIDI handler sees it: a thin layer over
// PortMidi and PortTime, so that tests can feed the handler tables of
// devices and messages instead of hardware.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class MidiPort
{
  public:
    struct DeviceInfo
    {
        std::string interfaceName; // the MIDI interface (ALSA, ...)
        std::string name;
        bool input = false;
        bool output = false;
    };
    enum class PollResult
    {
        NoData,
        GotData,
        Error,
    };

    virtual ~MidiPort() = default;
    // Pm_Initialize: true when the library is ready.
    virtual bool initialize() = 0;
    // Closes an open input, stops the timer it started, Pm_Terminate.
    virtual void terminate() = 0;
    // Pm_CountDevices (inputs and outputs).
    virtual int countDevices() = 0;
    // Pm_GetDefaultInputDeviceID: -1 when there is no input.
    virtual int defaultInputDeviceId() = 0;
    // Pm_GetDeviceInfo: false when the id has no device.
    virtual bool deviceInfo(int id, DeviceInfo& out) = 0;
    // Pt_Start with 1 ms resolution, no callback (once).
    virtual void startTimer() = 0;
    // Pm_OpenInput of the device with a buffer of bufferSize messages, time
    // stamps from the timer. False leaves no input open.
    virtual bool openInput(int id, int bufferSize) = 0;
    virtual bool isOpen() const = 0;
    // Pm_SetFilter on the open input (PortMidi's PM_FILT_* bits).
    virtual void setFilter(int32_t filters) = 0;
    // Pm_Poll on the open input.
    virtual PollResult poll() = 0;
    // Pm_Read of one message: true with its 32-bit message word when one came.
    virtual bool read(uint32_t& message) = 0;
    // Pm_Close; false when closing failed (the input counts as closed anyway).
    virtual bool closeInput() = 0;
};

// PortMidi's filter bits for active sensing and timing clock.
int32_t midiFilterActiveSensingAndClock();

// The real library.
std::unique_ptr<MidiPort> makePortMidiPort();
