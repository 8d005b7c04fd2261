// MidiPort over PortMidi and PortTime.
#include "audio/MidiPort.h"

#include <portmidi.h>
#include <porttime.h>

namespace
{

// PortMidi's time stamps: PortTime's millisecond clock.
PmTimestamp portTimeNow(void*)
{
    // PortMidi calls this for each incoming message's time stamp; the void* is the time info,
    // passed as nullptr in openInput.
    return Pt_Time();
}

class PortMidiPort final : public MidiPort
{
  public:
    // Closes an input still open but neither terminates PortMidi nor stops the timer: terminate()
    // does that.
    ~PortMidiPort() override
    {
        if (mStream)
            Pm_Close(mStream);
    }

    bool initialize() override { return Pm_Initialize() == pmNoError; }

    void terminate() override
    {
        if (mStream)
        {
            Pm_Close(mStream);
            mStream = nullptr;
        }
        Pm_Terminate();
        // Only a timer this object started is stopped, so one already running before startTimer()
        // keeps running.
        if (mTimerStarted && Pt_Started())
            Pt_Stop();
        mTimerStarted = false;
    }

    int countDevices() override { return Pm_CountDevices(); }
    int defaultInputDeviceId() override { return Pm_GetDefaultInputDeviceID(); }

    bool deviceInfo(int id, DeviceInfo& out) override
    {
        // Range-checked first, so with three devices an id of 3 or -1 returns false before
        // Pm_GetDeviceInfo is asked.
        if (id < 0 || id >= Pm_CountDevices())
            return false;
        const PmDeviceInfo* info = Pm_GetDeviceInfo(id);
        if (!info)
            return false;
        // Null strings from the library become empty names.
        out.interfaceName = info->interf ? info->interf : "";
        out.name = info->name ? info->name : "";
        out.input = info->input == 1;
        out.output = info->output == 1;
        return true;
    }

    void startTimer() override
    {
        if (!Pt_Started() && Pt_Start(1, nullptr, nullptr) == ptNoError)
            mTimerStarted = true;
    }

    bool openInput(int id, int bufferSize) override
    {
        // Cleared first so every failure below leaves isOpen() false.
        mStream = nullptr;
        if (id < 0 || id >= Pm_CountDevices())
            return false;
        PortMidiStream* stream = nullptr;
        // No driver info, a buffer of bufferSize events, and time stamps from portTimeNow.
        if (Pm_OpenInput(&stream, id, nullptr, bufferSize, portTimeNow, nullptr) != pmNoError)
            return false;
        mStream = stream;
        return mStream != nullptr;
    }

    bool isOpen() const override { return mStream != nullptr; }

    void setFilter(int32_t filters) override
    {
        if (mStream)
            Pm_SetFilter(mStream, filters);
    }

    PollResult poll() override
    {
        if (!mStream)
            return PollResult::Error;
        const PmError r = Pm_Poll(mStream);
        if (r == pmGotData)
            return PollResult::GotData;
        // Any other PortMidi error code counts as Error.
        return r == pmNoData ? PollResult::NoData : PollResult::Error;
    }

    bool read(uint32_t& message) override
    {
        if (!mStream)
            return false;
        PmEvent event;
        // One event at most; its time stamp is dropped and only the message word is kept.
        if (Pm_Read(mStream, &event, 1) != 1)
            return false;
        message = uint32_t(event.message);
        return true;
    }

    bool closeInput() override
    {
        if (!mStream)
            return true;
        const PmError r = Pm_Close(mStream);
        // Cleared even when Pm_Close fails, so the input counts as closed either way.
        mStream = nullptr;
        return r == pmNoError;
    }

  private:
    PortMidiStream* mStream = nullptr;
    bool mTimerStarted = false;
};

} // namespace

int32_t midiFilterActiveSensingAndClock()
{
    return PM_FILT_ACTIVE | PM_FILT_CLOCK;
}

std::unique_ptr<MidiPort> makePortMidiPort()
{
    return std::make_unique<PortMidiPort>();
}
