// The sidechain bus: send and receive within one effect and across two
// effects of one process, claims, overflow at 20000 samples, clearing, and
// channels given back by deleted modules.
#include "modules/advanced/Sidechain.h"
#include "controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

using namespace controlstest;
using harness::constant;
using harness::ramp;

namespace
{

// Each test starts from empty channels: SetUp builds the shared channel table and empties it. It
// then checks that every channel has neither a sender nor a receiver, so a claim left behind by an
// earlier test stops this test in setup.
class SidechainTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The table must be filled before the loop below reads it, since the loop asserts that
        // each entry is non-null.
        createSidechainChannels();
        clearSidechainChannels();
        // Every module of earlier tests gave its place back.
        for (SidechainChannel* c : gSidechainChannels)
        {
            ASSERT_NE(c, nullptr);
            ASSERT_EQ(c->getSender(), nullptr);
            ASSERT_EQ(c->getReceiver(), nullptr);
        }
    }

    // Type id 147 builds the mono Sidechain and 148 the stereo one, as PinsParametersAndHelpKeys
    // confirms. EXPECT is used because gtest's ASSERT macros only work in functions returning
    // void.
    static Sidechain* make(harness::ModuleHarness& h, bool receive, const char* channel, bool stereo = false)
    {
        auto* s = h.create<Sidechain>(stereo ? 148 : 147);
        EXPECT_NE(s, nullptr);
        choose(param(s, "Mode"), receive ? "RECEIVE" : "SEND");
        choose(param(s, "Channel"), channel);
        return s;
    }
    // Maps a channel letter to its table index: 'A' gives 0, 'C' gives 2, 'F' gives 5. Callers
    // pass only the letters A to F that the Channel parameter offers.
    static SidechainChannel* channel(char name)
    {
        return gSidechainChannels[static_cast<size_t>(name - 'A')];
    }
};

// When the sender runs first, the receiver reads each block as soon as it is sent. When the
// receiver runs first, its first block finds the channel empty, and the sender's last block is
// still buffered when the run ends. That gives 256 - 32 = 224 samples, still starting from the
// first ramp value.
TEST_F(SidechainTest, WithinOneEffectTheChainFollowsTheSender)
{
    struct Case
    {
        bool senderFirst;
        size_t delay;
    };
    for (const Case c : {Case{true, 0}, Case{false, 32}})
    {
        SCOPED_TRACE(c.senderFirst ? "sender first" : "receiver first");
        ControlsHarness h;
        Sidechain* send = make(h, false, "B");
        Sidechain* recv = make(h, true, "B");
        auto* chain = h.captureMono(recv->getMonoOutput(0));
        auto* signal = h.captureMono(recv->getMonoOutput(1));
        auto* bypass = h.captureMono(send->getMonoOutput(2));
        auto* fs = h.feedMono(send->getMonoInput(0), ramp(256));
        auto* fr = h.feedMono(recv->getMonoInput(0), ramp(256, 1000.0f));
        // The feed order decides which module's input is pushed first within each block.
        h.setFeedOrder(c.senderFirst ? std::vector{fs, fr} : std::vector{fr, fs});
        h.runBlocks(8);
        EXPECT_EQ(send->getChainIndex(), 1);
        EXPECT_TRUE(channel('B')->isComplete());
        EXPECT_EQ(chain->left.size(), 256 - c.delay);
        EXPECT_EQ(chain->left, ramp(256 - c.delay));
        // The receiver passes its own input on "Signal", the sender on "Bypass".
        EXPECT_EQ(signal->left, ramp(256, 1000.0f));
        EXPECT_EQ(bypass->left, ramp(256));
    }
}

// Two harnesses stand for two effect instances that share the process-wide channel table. Over 4
// blocks the sender produces 128 samples, and its first block goes out only on "Bypass". The chain
// therefore carries the last 96: left from value 33, right from -128 + 32 = -96.
TEST_F(SidechainTest, AcrossTwoEffectsOfOneProcess)
{
    for (bool stereo : {false, true})
    {
        ControlsHarness a;
        ControlsHarness b;
        Sidechain* send = make(a, false, "C", stereo);
        Sidechain* recv = make(b, true, "C", stereo);
        harness::Capture* chain =
            stereo ? b.captureStereo(recv->getStereoOutput(0)) : b.captureMono(recv->getMonoOutput(0));
        // The receiver's own input leaves on "Signal", the sender's on "Bypass".
        harness::Capture* signal =
            stereo ? b.captureStereo(recv->getStereoOutput(1)) : b.captureMono(recv->getMonoOutput(1));
        harness::Capture* bypass =
            stereo ? a.captureStereo(send->getStereoOutput(2)) : a.captureMono(send->getMonoOutput(2));
        if (stereo)
        {
            a.feedStereo(send->getStereoInput(0), ramp(128), ramp(128, -128.0f));
            b.feedStereo(recv->getStereoInput(0), ramp(128, 1000.0f), ramp(128, 5000.0f));
        }
        else
        {
            a.feedMono(send->getMonoInput(0), ramp(128));
            b.feedMono(recv->getMonoInput(0), ramp(128, 1000.0f));
        }
        for (int i = 0; i < 4; ++i)
        {
            // The sender's block is buffered before the receiver asks for it within the same
            // round.
            a.runBlock(); // one effect after the other, as two plug-in instances
            b.runBlock();
        }
        // The channel is complete from the receiving effect's first tick on:
        // the sender's first block went out on "Bypass" only.
        EXPECT_EQ(chain->left, ramp(96, 33.0f));
        EXPECT_EQ(signal->left, ramp(128, 1000.0f));
        EXPECT_EQ(bypass->left, ramp(128));
        if (stereo)
        {
            EXPECT_EQ(chain->right, ramp(96, -96.0f));
            EXPECT_EQ(signal->right, ramp(128, 5000.0f));
            EXPECT_EQ(bypass->right, ramp(128, -128.0f));
        }
    }
}

// A receiver alone on D still claims the channel. With no sender the channel is incomplete, so its
// own input leaves on "Bypass" and "Chain" and "Signal" stay empty.
TEST_F(SidechainTest, IncompleteChannelPassesTheInputOnBypass)
{
    ControlsHarness h;
    Sidechain* recv = make(h, true, "D");
    auto* chain = h.captureMono(recv->getMonoOutput(0));
    auto* signal = h.captureMono(recv->getMonoOutput(1));
    auto* bypass = h.captureMono(recv->getMonoOutput(2));
    auto* feed = h.feedMono(recv->getMonoInput(0), ramp(64));
    h.runBlocks(2);
    EXPECT_EQ(channel('D')->getReceiver(), recv);
    EXPECT_EQ(bypass->left, ramp(64));
    EXPECT_TRUE(chain->left.empty());
    EXPECT_TRUE(signal->left.empty());
    // What came before the module stays in a latency probe.
    EXPECT_EQ(h.probe(feed, 40), 40);
}

// Uses the channel directly with arbitrary pointers as claim tokens. 20096 samples go in as 628
// blocks of 32 against a capacity of 20000, so the oldest 96 are dropped and the last send answers
// false.
TEST_F(SidechainTest, OverflowKeepsTheNewest20000Samples)
{
    SidechainChannel* ch = channel('E');
    ch->setSender(this);
    ch->claimReceiver(&ch);
    const auto signal = ramp(20000 + 96);
    size_t sent = 0;
    bool lastAnswer = true;
    // The loop stops at whole blocks: 20096 / 32 is exactly 628.
    for (; sent + 32 <= signal.size(); sent += 32)
        lastAnswer = ch->send(signal.data() + sent, 32);
    EXPECT_FALSE(lastAnswer);
    EXPECT_EQ(ch->getFill(), SidechainChannel::kCapacity);
    float block[32];
    ASSERT_TRUE(ch->receive(block, 32));
    // The ramp starts at 1, so index 96 holds the value 97.
    EXPECT_EQ(std::vector<float>(block, block + 32), ramp(32, 97.0f)); // the oldest kept: sample 96
    EXPECT_EQ(ch->getFill(), SidechainChannel::kCapacity - 32);
    // Exactly full counts as an overrun answer.
    ch->clear();
    // 625 × 32 = 20000 fills the buffer exactly without dropping anything, yet the last send still
    // answers false.
    for (int i = 0; i < 625; ++i)
        lastAnswer = ch->send(signal.data(), 32);
    EXPECT_FALSE(lastAnswer);
    EXPECT_EQ(ch->getFill(), 20000u);
    // Reading more than is buffered delivers nothing.
    ch->clear();
    ch->send(signal.data(), 10);
    // The read is all or nothing: a request for 32 with only 10 buffered fails and leaves all 10
    // in place.
    EXPECT_FALSE(ch->receive(block, 32));
    EXPECT_EQ(ch->getFill(), 10u);
    // Both claims are released so the next test's SetUp finds the channel empty.
    ch->releaseReceiver(&ch);
    ch->releaseSender(this);
}

// After the first block the receiver is left out of the feed order. The sender then pushes 640 ×
// 32 = 20480 samples into a 20000-sample buffer, which drops the oldest 480. The next read starts
// at ramp index 32 + 480, the value 513.
TEST_F(SidechainTest, AReceiverThatResumesReadsFromTheOldestKept)
{
    ControlsHarness h;
    Sidechain* send = make(h, false, "A");
    Sidechain* recv = make(h, true, "A");
    auto* chain = h.captureMono(recv->getMonoOutput(0));
    auto* fs = h.feedMono(send->getMonoInput(0), ramp(32 + 20480));
    auto* fr = h.feedMono(recv->getMonoInput(0));
    h.runBlock(); // both claim; the receiver takes the first block
    ASSERT_EQ(chain->left, ramp(32));
    // The receiver stops consuming for 20480 samples.
    h.setFeedOrder({fs});
    h.runBlocks(640);
    EXPECT_EQ(channel('A')->getFill(), 20000u);
    // Pushing only the receiver's input makes it run alone and read one block.
    fr->push(32);
    EXPECT_EQ(std::vector<float>(chain->left.begin() + 32, chain->left.end()),
              ramp(32, 33.0f + 480.0f)); // 480 oldest samples dropped
}

// Only the first receiver to run claims F, and the second stays pending. A pending receiver still
// reads a block when it runs first, as the second block shows with c2 taking values 33 to 64.
TEST_F(SidechainTest, TwoReceiversOneClaimBothRead)
{
    ControlsHarness h;
    Sidechain* send = make(h, false, "F");
    Sidechain* r1 = make(h, true, "F");
    Sidechain* r2 = make(h, true, "F");
    auto* c1 = h.captureMono(r1->getMonoOutput(0));
    auto* c2 = h.captureMono(r2->getMonoOutput(0));
    auto* fs = h.feedMono(send->getMonoInput(0), ramp(64));
    auto* f1 = h.feedMono(r1->getMonoInput(0));
    auto* f2 = h.feedMono(r2->getMonoInput(0));
    h.setFeedOrder({fs, f1, f2});
    h.runBlock();
    EXPECT_FALSE(r1->isClaimPending());
    EXPECT_TRUE(r2->isClaimPending());
    EXPECT_EQ(channel('F')->getReceiver(), r1);
    // The first to run in a block takes that block.
    EXPECT_EQ(c1->left, ramp(32));
    EXPECT_TRUE(c2->left.empty());
    h.setFeedOrder({fs, f2, f1});
    h.runBlock();
    EXPECT_EQ(c2->left, ramp(32, 33.0f));
    // Once the first receiver is gone the second one's claim succeeds.
    h.effect().deleteModule(c1);
    h.effect().deleteModule(r1);
    h.setFeedOrder({fs, f2});
    h.runBlock();
    EXPECT_EQ(channel('F')->getReceiver(), r2);
    EXPECT_FALSE(r2->isClaimPending());
}

// Moving the sender from A to C empties both the channel it leaves and the one it joins, even
// though each held 32 junk samples.
TEST_F(SidechainTest, MovingASenderClearsBothChannels)
{
    ControlsHarness h;
    Sidechain* send = make(h, false, "A");
    h.runBlock();
    EXPECT_EQ(channel('A')->getSender(), send);
    // Only the first three values are non-zero; the other 29 are zero-initialised.
    const float junk[32] = {1, 2, 3};
    channel('A')->send(junk, 32);
    channel('C')->send(junk, 32);
    choose(param(send, "Channel"), "C");
    h.runBlock();
    EXPECT_EQ(channel('A')->getSender(), nullptr);
    EXPECT_EQ(channel('C')->getSender(), send);
    EXPECT_EQ(channel('A')->getFill(), 0u);
    EXPECT_EQ(channel('C')->getFill(), 0u);
    // A second sender on a taken place waits, and does not clear the channel.
    Sidechain* other = make(h, false, "C");
    channel('C')->send(junk, 32);
    h.runBlock();
    EXPECT_TRUE(other->isClaimPending());
    // The waiting sender leaves C's 32 buffered samples untouched, unlike a sender that actually
    // takes a channel.
    EXPECT_EQ(channel('C')->getFill(), 32u);
}

// A zero block is put into all six channels, and then one module's reset empties every one of
// them. The sender and receiver claims on B survive the reset.
TEST_F(SidechainTest, ResetOfAnyModuleClearsAllSixChannels)
{
    ControlsHarness h;
    Sidechain* send = make(h, false, "B");
    Sidechain* recv = make(h, true, "B");
    h.runBlock();
    const float block[32] = {};
    for (SidechainChannel* c : gSidechainChannels)
        c->send(block, 32);
    recv->reset();
    for (SidechainChannel* c : gSidechainChannels)
        EXPECT_EQ(c->getFill(), 0u);
    // The claims stay.
    EXPECT_EQ(channel('B')->getSender(), send);
    EXPECT_EQ(channel('B')->getReceiver(), recv);
}

// Deleting the modules frees both places at once. The replacements hold them after a single block.
TEST_F(SidechainTest, DeletedModulesGiveTheirPlacesBack)
{
    ControlsHarness h;
    Sidechain* send = make(h, false, "E");
    Sidechain* recv = make(h, true, "E");
    h.runBlock();
    ASSERT_TRUE(channel('E')->isComplete());
    h.effect().deleteModule(send);
    h.effect().deleteModule(recv);
    EXPECT_EQ(channel('E')->getSender(), nullptr);
    EXPECT_EQ(channel('E')->getReceiver(), nullptr);
    // New modules claim the places at once.
    Sidechain* send2 = make(h, false, "E");
    Sidechain* recv2 = make(h, true, "E");
    h.runBlock();
    EXPECT_EQ(channel('E')->getSender(), send2);
    EXPECT_EQ(channel('E')->getReceiver(), recv2);
}

// Both type ids report the same name and help key and can be bypassed, unlike the switches in
// SwitchesTest. The mono or stereo output list carries the three pins Chain, Signal and Bypass.
TEST_F(SidechainTest, PinsParametersAndHelpKeys)
{
    ControlsHarness h;
    for (int typeId : {147, 148})
    {
        ADspModule* s = h.create(typeId);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getName(), "Sidechain");
        EXPECT_EQ(s->getHelpKey(), "Sidechain");
        EXPECT_TRUE(s->canBypass());
        const bool stereo = typeId == 148;
        std::vector<std::string> outs;
        for (size_t i = 0; i < 3; ++i)
            outs.push_back(stereo ? s->getStereoOutputs()[i]->getName() : s->getMonoOutputs()[i]->getName());
        EXPECT_EQ(outs, (std::vector<std::string>{"Chain", "Signal", "Bypass"}));
        EXPECT_EQ(dynamic_cast<EnumParam*>(param(s, "Mode"))->getItems(),
                  (std::vector<std::string>{"SEND", "RECEIVE"}));
        EXPECT_EQ(dynamic_cast<EnumParam*>(param(s, "Channel"))->getItems(),
                  (std::vector<std::string>{"A", "B", "C", "D", "E", "F"}));
    }
}

} // namespace
