// The workbench's MIDI input over PortMidi.
#include "audio/MidiHandler.h"

#include "services/Messages.h"

#include <cstdio>

namespace
{

// The single handler; null until instance() or createInstance makes one, and again after
// destroyInstance.
MidiHandler* gMidiHandler = nullptr;

constexpr int kActiveSensing = 0xFE;
constexpr int kTimingClock = 0xF8;
// Messages waiting when the input opens that are discarded at most (the
// input holds 100; a device that keeps sending cannot keep us here).
constexpr int kMaxDiscardedOnOpen = 1024;

} // namespace

MidiHandler* MidiHandler::instance()
{
    if (!gMidiHandler)
        gMidiHandler = new MidiHandler(makePortMidiPort());
    return gMidiHandler;
}

// Deleting runs the destructor, which closes an open input and ends the library only if init
// succeeded.
void MidiHandler::destroyInstance()
{
    delete gMidiHandler;
    gMidiHandler = nullptr;
}

// The old handler is destroyed first, so its port is closed and terminated before the new port is
// used.
MidiHandler* MidiHandler::createInstance(std::unique_ptr<MidiPort> port)
{
    destroyInstance();
    gMidiHandler = new MidiHandler(std::move(port));
    return gMidiHandler;
}

MidiHandler::MidiHandler(std::unique_ptr<MidiPort> port) : mPort(std::move(port)) {}

MidiHandler::~MidiHandler()
{
    if (mPort->isOpen() && !mPort->closeInput())
        showMessage("Failed closing MIDI device", "Oops", true);
    if (mInitialised)
        mPort->terminate();
}

// Static device queries use the singleton's port, creating the handler on first use, so they work
// before init but read through a port whose library may not be initialised yet.
MidiPort& MidiHandler::port()
{
    return *instance()->mPort;
}

bool MidiHandler::init()
{
    if (mInitialised)
        return true;
    if (!mPort->initialize())
    {
        showMessage("Failed initialising MIDI library", "Oops", true);
        return false;
    }
    // The name is taken only when some input device exists; otherwise it stays empty while the id
    // keeps whatever default the port reports.
    mDeviceId = mPort->defaultInputDeviceId();
    if (hasInputDevices())
        mDeviceName = displayName(mDeviceId);
    // Set before openInput because openInput calls init again: with the flag still false that
    // inner call would initialise the library a second time and recurse.
    mInitialised = true;
    openInput();
    return true;
}

void MidiHandler::openInput()
{
    // Makes the input usable from reopenInput even when init never ran; when reached from init
    // this returns at once.
    init();
    mPort->startTimer();
    if (!mPort->openInput(mDeviceId, kInputBufferSize))
        return; // silent: no MIDI until another device is chosen
    // The filter is applied only after a successful open, since there is no input to filter
    // before.
    mPort->setFilter(midiFilterActiveSensingAndClock());
    // What waited before the input opened belongs to nobody.
    uint32_t message = 0;
    // The input holds at most kInputBufferSize (100) messages, so the cap of 1024 matters only for
    // a device that keeps sending while it is drained.
    for (int i = 0; i < kMaxDiscardedOnOpen && mPort->poll() == MidiPort::PollResult::GotData; ++i)
        mPort->read(message);
}

void MidiHandler::reopenInput()
{
    // A failed close is reported but the input is opened again regardless.
    if (mPort->isOpen() && !mPort->closeInput())
        showMessage("Failed closing MIDI device", "Oops", true);
    openInput();
}

void MidiHandler::setReceiver(CompoundModule* effect)
{
    // Replacing the owned adapter first means setReceiverTarget sees the target equal to it and
    // keeps it; a null effect gives a null adapter and therefore no receiver.
    mOwnedReceiver = makeMidiTarget(effect);
    setReceiverTarget(mOwnedReceiver.get());
}

void MidiHandler::setReceiverTarget(MidiEffectTarget* target)
{
    // Attaching any other target drops the adapter this handler made, so at most one adapter is
    // owned and it is always the current receiver or nothing.
    if (target != mOwnedReceiver.get())
        mOwnedReceiver.reset();
    mReceiver = target;
    if (mReceiver)
        mReceiver->reset();
}

void MidiHandler::poll()
{
    if (!mPort->isOpen() || !mReceiver)
        return;
    // Stops after kMaxMessagesPerPoll (1000) messages; a read that fails still counts toward that
    // cap.
    for (int i = 0; i < kMaxMessagesPerPoll; ++i)
    {
        if (mPort->poll() != MidiPort::PollResult::GotData)
            break;
        uint32_t message = 0;
        if (!mPort->read(message))
            continue;
        // PortMidi packs status in the low byte, then data1, then data2: 0x7F3C90 gives status
        // 0x90, data1 0x3C, data2 0x7F.
        const int status = int(message & 0xFF);
        const int data1 = int((message >> 8) & 0xFF);
        const int data2 = int((message >> 16) & 0xFF);
        // The input's filter drops these already; a device layer without
        // filters must not let them through either.
        if (status == kActiveSensing || status == kTimingClock)
            continue;
        mReceiver->handleMidi(status, data1, data2);
    }
}

bool MidiHandler::selectInputDevice(const std::string& name)
{
    const int count = mPort->countDevices();
    // Ids are scanned from 0 and the first exact display-name match wins, so of two devices with
    // the same name only the lower id can be chosen.
    for (int id = 0; id < count; ++id)
    {
        if (displayName(id) == name)
        {
            mDeviceId = id;
            mDeviceName = name;
            mDeviceMissing = false;
            // The input is reopened only on a match; on failure below, the input that was open
            // stays open on its old device while the id and name switch to the default.
            reopenInput();
            return true;
        }
    }
    mDeviceMissing = true;
    // The default id may be negative when there is no input; defaultDisplayName then gives an
    // empty name.
    mDeviceId = mPort->defaultInputDeviceId();
    mDeviceName = defaultDisplayName();
    return false;
}

bool MidiHandler::hasInputDevices()
{
    const int count = port().countDevices();
    for (int id = 0; id < count; ++id)
        if (isInputDevice(id))
            return true;
    return false;
}

bool MidiHandler::isInputDevice(int id)
{
    MidiPort::DeviceInfo info;
    // A device the port cannot describe counts as not an input.
    return port().deviceInfo(id, info) && info.input;
}

std::string MidiHandler::deviceName(int id)
{
    MidiPort::DeviceInfo info;
    return port().deviceInfo(id, info) ? info.name : std::string();
}

std::string MidiHandler::interfaceName(int id)
{
    MidiPort::DeviceInfo info;
    return port().deviceInfo(id, info) ? info.interfaceName : std::string();
}

int MidiHandler::deviceCount()
{
    return port().countDevices();
}

std::string MidiHandler::displayName(int id)
{
    MidiPort::DeviceInfo info;
    if (!port().deviceInfo(id, info))
        return {};
    // An interface "A" with device "B" gives "[A] B"; an id without a device gives an empty
    // string, which no lookup by name can match unless the name sought is empty.
    return "[" + info.interfaceName + "] " + info.name;
}

std::string MidiHandler::defaultDisplayName()
{
    const int id = port().defaultInputDeviceId();
    return id < 0 ? std::string() : displayName(id);
}
