// The workbench's MIDI input: one input device, polled by the main frame's
// timer, whose messages go to the top-level effect on the GUI thread.
//
// Devices are listed, stored ("MidiInputDeviceName") and chosen by their
// display name "[interface] device". Active sensing and timing clock never
// reach the effect. Everything here runs on the GUI thread.
#pragma once

#include "audio/EffectTargets.h"
#include "audio/MidiPort.h"

#include <memory>
#include <string>

class CompoundModule;

class MidiHandler
{
  public:
    // Messages the input buffers while nobody polls.
    static constexpr int kInputBufferSize = 100;
    // Messages one poll passes on at most; the rest wait for the next tick,
    // so a flooding device cannot hold up the GUI.
    static constexpr int kMaxMessagesPerPoll = 1000;

    // The one MIDI handler, created on first use over PortMidi (nothing is
    // opened until init).
    static MidiHandler* instance();
    // Deletes it (closing the input, ending PortMidi) and forgets it.
    static void destroyInstance();
    // Replaces the one handler by a new one over the given library layer
    // (tests feed it tables of devices and messages).
    static MidiHandler* createInstance(std::unique_ptr<MidiPort> port);

    virtual ~MidiHandler();
    MidiHandler(const MidiHandler&) = delete;
    MidiHandler& operator=(const MidiHandler&) = delete;

    // Initialises PortMidi once, takes the default input and opens it. False
    // only when the library cannot be initialised ("Failed initialising MIDI
    // library"); a later call tries again.
    bool init();
    // The effect that gets the messages (not owned; null: none). It is reset.
    void setReceiver(CompoundModule* effect);
    // The same for any target (not owned).
    void setReceiverTarget(MidiEffectTarget* target);
    // Passes every waiting message to the receiver. Without an open input or
    // a receiver nothing happens and messages stay queued in the input.
    void poll();
    // Chooses the first device whose display name is exactly this name and
    // reopens the input: true. No such device: the default input is used
    // (and its name stored next time), the input is not reopened: false.
    bool selectInputDevice(const std::string& displayName);
    // Display name of the chosen input (the default's after a failed choice).
    std::string getDeviceName() const { return mDeviceName; }

    // Device list (static: the preferences page uses them).
    static bool hasInputDevices();
    static bool isInputDevice(int id);
    static std::string deviceName(int id);
    static std::string interfaceName(int id);
    static int deviceCount();
    // "[interface] device"; empty when the id has no device.
    static std::string displayName(int id);
    // The display name of the default input, empty when there is none.
    static std::string defaultDisplayName();

    // State, for the preferences page and tests.
    bool isInitialised() const { return mInitialised; }
    bool isDeviceMissing() const { return mDeviceMissing; }
    int getDeviceId() const { return mDeviceId; }
    bool isInputOpen() const { return mPort->isOpen(); }

  private:
    explicit MidiHandler(std::unique_ptr<MidiPort> port);
    void openInput();
    void reopenInput();
    static MidiPort& port();

    std::unique_ptr<MidiPort> mPort;
    std::unique_ptr<MidiEffectTarget> mOwnedReceiver; // adapter over an attached effect
    MidiEffectTarget* mReceiver = nullptr;
    bool mInitialised = false;
    bool mDeviceMissing = false;
    int mDeviceId = 0;
    std::string mDeviceName;
};
