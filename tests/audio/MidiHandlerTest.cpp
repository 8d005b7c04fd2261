// The MIDI input: device choice by display name, opening, filtering and
// delivery to the effect, fed from tables through a fake library layer; and
// one check against the real PortMidi of this machine.
#include "audio/MidiHandler.h"

#include "support/RecordingMessages.h"

#include <gtest/gtest.h>

#include <deque>
#include <sys/stat.h>
#include <tuple>

namespace
{

// A MIDI library with a table of devices and a queue of incoming messages.
// It ignores filters (the handler must not rely on them) but records them.
struct FakeMidiState
{
    // The index in this table is the device id that deviceInfo and openInput take. Only entries
    // whose input flag is set can be opened or become the default input.
    std::vector<MidiPort::DeviceInfo> devices;
    // read pops messages from the front, and poll reports GotData while any remain. Opening an
    // input never empties this queue, so any discarding of old messages has to be done by the
    // handler's own reads.
    std::deque<uint32_t> incoming; // waiting in the open input
    bool initializeWorks = true;
    bool closeWorks = true;
    // While this is set, poll always reports GotData and read returns the same note-on without
    // end. Only a limit inside the handler can end such a poll.
    bool endless = false; // a device that never stops sending
    int initializeCalls = 0;
    int terminateCalls = 0;
    std::vector<int> opened; // ids opened, in order
    int closes = 0;
    int32_t filter = 0;
    // This is -1 when nothing is open, and isOpen is derived from it. closeInput resets it even
    // when closeWorks makes the close report failure.
    int openId = -1;
};

// Every call reads or changes the FakeMidiState it was given by reference. A test can therefore
// queue messages or change flags between handler calls and read the counters afterwards. The state
// has to outlive the handler that owns the port; the fixture keeps it as a member and TearDown
// destroys the handler.
class FakeMidiPort final : public MidiPort
{
  public:
    explicit FakeMidiPort(FakeMidiState& s) : mS(s) {}
    bool initialize() override
    {
        ++mS.initializeCalls;
        return mS.initializeWorks;
    }
    void terminate() override { ++mS.terminateCalls; }
    int countDevices() override { return int(mS.devices.size()); }
    // The default is the first device with input set, or -1 if there is none. With the table from
    // SetUp this is id 1, "Keystation 49".
    int defaultInputDeviceId() override
    {
        for (size_t i = 0; i < mS.devices.size(); ++i)
            if (mS.devices[i].input)
                return int(i);
        return -1;
    }
    bool deviceInfo(int id, DeviceInfo& out) override
    {
        if (id < 0 || id >= int(mS.devices.size()))
            return false;
        out = mS.devices[size_t(id)];
        return true;
    }
    void startTimer() override {}
    bool openInput(int id, int bufferSize) override
    {
        // The handler is expected to always ask for a buffer of 100 messages. Any other size fails
        // the test from inside the fake.
        EXPECT_EQ(bufferSize, 100);
        mS.opened.push_back(id);
        // The id is recorded even when opening fails. Opening an out-of-range id, or a device
        // without input such as "Synth Out", leaves nothing open.
        mS.openId = (id >= 0 && id < int(mS.devices.size()) && mS.devices[size_t(id)].input) ? id : -1;
        return mS.openId >= 0;
    }
    bool isOpen() const override { return mS.openId >= 0; }
    void setFilter(int32_t filters) override { mS.filter = filters; }
    PollResult poll() override
    {
        // Polling a closed input is an error, not "no data". The handler must cope with this when
        // an open has failed.
        if (!isOpen())
            return PollResult::Error;
        return (mS.endless || !mS.incoming.empty()) ? PollResult::GotData : PollResult::NoData;
    }
    bool read(uint32_t& message) override
    {
        if (mS.endless)
        {
            // This is a note-on for key 0x40 at velocity 0x40, packed in the same byte order as
            // word().
            message = 0x90 | (0x40 << 8) | (0x40 << 16);
            return true;
        }
        if (mS.incoming.empty())
            return false;
        message = mS.incoming.front();
        mS.incoming.pop_front();
        return true;
    }
    bool closeInput() override
    {
        // Closing counts and clears the open id before reporting. A failed close therefore still
        // leaves the fake free to open another device.
        ++mS.closes;
        mS.openId = -1;
        return mS.closeWorks;
    }

  private:
    FakeMidiState& mS;
};

// Each delivered message is stored as its status and two data bytes, and resets are counted.
// setReceiverTarget resets the target once when it is attached.
struct RecordingTarget final : public MidiEffectTarget
{
    void handleMidi(int status, int data1, int data2) override { got.emplace_back(status, data1, data2); }
    void reset() override { ++resets; }
    std::vector<std::tuple<int, int, int>> got;
    int resets = 0;
};

uint32_t word(int status, int d1, int d2)
{
    // The status goes in the low byte, then data1, then data2, the way the fake's queue holds
    // messages. For example, word(0x90, 0x3C, 0x64) is 0x643C90.
    return uint32_t(status | (d1 << 8) | (d2 << 16));
}

class MidiHandlerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Ids 0 and 3 have input unset and cannot be opened. Ids 1 and 2 can, and 1 is the
        // default.
        state.devices = {{"ALSA", "Midi Through Port-0", false, true},
                         {"ALSA", "Keystation 49", true, false},
                         {"ALSA", "Pads", true, false},
                         {"ALSA", "Synth Out", false, true}};
    }
    void TearDown() override { MidiHandler::destroyInstance(); }
    // Each call hands the handler a new fake bound to the same fixture state.
    MidiHandler* make() { return MidiHandler::createInstance(std::make_unique<FakeMidiPort>(state)); }

    FakeMidiState state;
    RecordingMessages messages;
};

TEST_F(MidiHandlerTest, InitTakesTheDefaultInputAndOpensItWithTheFilter)
{
    MidiHandler* h = make();
    EXPECT_FALSE(h->isInitialised());
    EXPECT_TRUE(state.opened.empty()); // nothing opens before init
    ASSERT_TRUE(h->init());
    EXPECT_EQ(h->getDeviceId(), 1);
    EXPECT_EQ(h->getDeviceName(), "[ALSA] Keystation 49");
    EXPECT_EQ(state.opened, std::vector<int>{1});
    // PortMidi's filter bits for active sensing (0xFE) and clock (0xF8).
    EXPECT_EQ(state.filter, (1 << 0x0E) | (1 << 0x08));
    // A second init succeeds without calling the library's initialize again.
    EXPECT_TRUE(h->init()); // once only
    EXPECT_EQ(state.initializeCalls, 1);
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(MidiHandlerTest, MessagesReachTheEffectAsStatusAndDataBytes)
{
    struct
    {
        uint32_t in;
        bool delivered;
        int status, d1, d2;
    } cases[] = {
        {word(0x90, 0x3C, 0x64), true, 0x90, 60, 100},      // note on, middle C
        {0xFE, false, 0, 0, 0},                             // active sensing
        {0xF8, false, 0, 0, 0},                             // timing clock
        {word(0x80, 0x3C, 0x00), true, 0x80, 60, 0},        // note off
        {word(0xB3, 7, 127), true, 0xB3, 7, 127},           // volume on channel 4
        {word(0xE0, 0x00, 0x40), true, 0xE0, 0, 64},        // pitch bend centre
        {0xFF000000u | word(0xC0, 5, 0), true, 0xC0, 5, 0}, // the top byte is not part of the message
    };
    MidiHandler* h = make();
    ASSERT_TRUE(h->init());
    RecordingTarget target;
    h->setReceiverTarget(&target);
    EXPECT_EQ(target.resets, 1);
    std::vector<std::tuple<int, int, int>> expected;
    for (const auto& c : cases)
    {
        state.incoming.push_back(c.in);
        if (c.delivered)
            expected.emplace_back(c.status, c.d1, c.d2);
    }
    // A single poll delivers everything queued. The handler drops 0xFE and 0xF8 itself, because
    // the fake ignores the filter.
    h->poll();
    EXPECT_EQ(target.got, expected);
    EXPECT_TRUE(state.incoming.empty());
}

TEST_F(MidiHandlerTest, WithoutAReceiverMessagesWaitForTheFirstPollAfterOne)
{
    MidiHandler* h = make();
    ASSERT_TRUE(h->init());
    state.incoming = {word(0x90, 60, 100), word(0x80, 60, 0)};
    // With no target, poll reads nothing, so both messages stay queued in the fake.
    h->poll();
    EXPECT_EQ(state.incoming.size(), 2u); // still queued in the input
    RecordingTarget target;
    h->setReceiverTarget(&target);
    h->poll();
    EXPECT_EQ(target.got.size(), 2u);
}

TEST_F(MidiHandlerTest, MessagesWaitingWhenTheInputOpensAreDiscarded)
{
    MidiHandler* h = make();
    ASSERT_TRUE(h->init());
    RecordingTarget target;
    h->setReceiverTarget(&target);
    state.incoming = {word(0x90, 1, 1), word(0x90, 2, 2)};
    // Reopening on "Pads" must read off and drop the two queued messages. Only the one pushed
    // afterwards reaches the target.
    ASSERT_TRUE(h->selectInputDevice("[ALSA] Pads")); // reopens
    state.incoming.push_back(word(0x90, 3, 3));
    h->poll();
    ASSERT_EQ(target.got.size(), 1u);
    EXPECT_EQ(std::get<1>(target.got[0]), 3);
}

TEST_F(MidiHandlerTest, DevicesAreChosenByTheirExactDisplayName)
{
    struct
    {
        const char* name;
        bool found;
        int id;
        bool open;
        const char* stored;
    } cases[] = {
        {"[ALSA] Pads", true, 2, true, "[ALSA] Pads"},
        {"[ALSA] Synth Out", true, 3, false, "[ALSA] Synth Out"}, // an output: opening fails silently
        {"[ALSA] pads", false, 1, true, "[ALSA] Keystation 49"},  // case matters
        {"[ALSA] Pads ", false, 1, true, "[ALSA] Keystation 49"}, // whole string
        {"Pads", false, 1, true, "[ALSA] Keystation 49"},
        {"", false, 1, true, "[ALSA] Keystation 49"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // opened and openId persist from the previous case. The second clear, after init, removes
        // init's own open, so only the opens caused by selectInputDevice are counted.
        state.opened.clear();
        state.openId = -1;
        MidiHandler* h = make();
        ASSERT_TRUE(h->init());
        state.opened.clear();
        // "Synth Out" is found but cannot be opened, so it is stored without an open input. Names
        // that fail to match keep id 1 and its open input.
        EXPECT_EQ(h->selectInputDevice(c.name), c.found);
        EXPECT_EQ(h->isDeviceMissing(), !c.found);
        EXPECT_EQ(h->getDeviceId(), c.id);
        EXPECT_EQ(h->getDeviceName(), c.stored);
        // A failed choice keeps the input that was open and does not reopen.
        EXPECT_EQ(state.opened.size(), c.found ? 1u : 0u);
        EXPECT_EQ(h->isInputOpen(), c.open);
    }
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(MidiHandlerTest, AnOutputOnlyDeviceOpensNothingAndPollingDeliversNothing)
{
    MidiHandler* h = make();
    ASSERT_TRUE(h->init());
    RecordingTarget target;
    h->setReceiverTarget(&target);
    // The choice succeeds even though the open fails. No message is shown, and polling the closed
    // input delivers nothing.
    ASSERT_TRUE(h->selectInputDevice("[ALSA] Midi Through Port-0"));
    state.incoming.push_back(word(0x90, 60, 100));
    h->poll();
    EXPECT_TRUE(target.got.empty());
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(MidiHandlerTest, LibraryFailuresAreReported)
{
    state.initializeWorks = false;
    MidiHandler* h = make();
    EXPECT_FALSE(h->init());
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0],
              std::make_pair(std::string("Failed initialising MIDI library"), std::string("Oops")));
    // The library failure is shown centred, with the title "Oops".
    EXPECT_TRUE(messages.requests[0].centred);
    RecordingTarget target;
    h->setReceiverTarget(&target);
    h->poll(); // no input: nothing happens
    EXPECT_TRUE(target.got.empty());
    // A later call tries again.
    state.initializeWorks = true;
    EXPECT_TRUE(h->init());
    EXPECT_EQ(state.initializeCalls, 2);

    // Closing that fails is reported, and the new device still opens.
    messages.clear();
    state.closeWorks = false;
    // The failed close of "Keystation 49" produces one message. Selecting still returns true, and
    // "Pads" is opened.
    EXPECT_TRUE(h->selectInputDevice("[ALSA] Pads"));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0],
              std::make_pair(std::string("Failed closing MIDI device"), std::string("Oops")));
    EXPECT_TRUE(h->isInputOpen());
}

TEST_F(MidiHandlerTest, DestructionClosesTheInputAndEndsTheLibrary)
{
    MidiHandler* h = make();
    ASSERT_TRUE(h->init());
    const int closes = state.closes;
    // Destroying the handler closes its open input exactly once and ends the library exactly once.
    MidiHandler::destroyInstance();
    EXPECT_EQ(state.closes, closes + 1);
    EXPECT_EQ(state.terminateCalls, 1);
}

TEST_F(MidiHandlerTest, AFloodingDeviceCannotHoldUpAPoll)
{
    MidiHandler* h = make();
    ASSERT_TRUE(h->init());
    RecordingTarget target;
    h->setReceiverTarget(&target);
    state.endless = true;
    h->poll();
    // The endless device would never run dry, so the delivered count equals the handler's per-poll
    // limit.
    EXPECT_EQ(target.got.size(), size_t(MidiHandler::kMaxMessagesPerPoll));
}

TEST_F(MidiHandlerTest, WithoutDevicesNothingIsNamedOrOpened)
{
    state.devices.clear();
    MidiHandler* h = make();
    ASSERT_TRUE(h->init());
    // With an empty table there is no default, so init succeeds with nothing opened and no name
    // stored.
    EXPECT_FALSE(MidiHandler::hasInputDevices());
    EXPECT_EQ(h->getDeviceName(), "");
    EXPECT_FALSE(h->isInputOpen());
    EXPECT_FALSE(h->selectInputDevice("[ALSA] Keystation 49"));
    EXPECT_EQ(h->getDeviceName(), "");
    EXPECT_TRUE(messages.requests.empty());
}

TEST(MidiHandlerPortMidi, InitialisesWithTheRealLibrary)
{
    RecordingMessages messages;
    MidiHandler* h = MidiHandler::instance();
    EXPECT_TRUE(h->init());
    EXPECT_TRUE(messages.requests.empty());
    struct stat st;
    // The outcome depends on this machine. Without the ALSA sequencer device there is nothing to
    // list.
    if (stat("/dev/snd/seq", &st) != 0)
    {
        // No ALSA sequencer on this machine: PortMidi lists no inputs.
        EXPECT_FALSE(MidiHandler::hasInputDevices());
        EXPECT_EQ(h->getDeviceName(), "");
        EXPECT_FALSE(h->isInputOpen());
    }
    // Every device's display name is its interface in brackets, a space, and its name. This is the
    // same form that selectInputDevice matches exactly.
    for (int id = 0; id < MidiHandler::deviceCount(); ++id)
        EXPECT_EQ(MidiHandler::displayName(id),
                  "[" + MidiHandler::interfaceName(id) + "] " + MidiHandler::deviceName(id));
    RecordingMessages none;
    h->poll();
    MidiHandler::destroyInstance();
    EXPECT_TRUE(none.requests.empty());
}

} // namespace
