// The sidechain bus: carries a signal from one place of an effect to
// another without a wire, and between effects running in the same process.
// A "Sidechain" module in SEND mode writes its input into one of six
// process-wide channels "A" to "F"; one in RECEIVE mode on the same channel
// reads it back on its "Chain" output. A channel passes audio only while
// both its sending and its receiving place are claimed.
//
// Threads: effects processed on different threads reach the same channel;
// each channel guards its rings with a short spin lock of its own (held for
// a block copy, never while waiting on anything else). Nothing allocates
// once the channels exist.
#pragma once

#include "engine/DspModule.h"

#include <array>
#include <atomic>
#include <string>

class CompoundModule;

// Channels of the bus ("A" .. "F").
inline constexpr int kSidechainChannelCount = 6;

class SidechainChannel
{
  public:
    // Samples each ring holds.
    static constexpr unsigned kCapacity = 20000;

    // Writes n samples (mono: the left ring only). When more than the
    // capacity is buffered the oldest samples are dropped and the answer is
    // false.
    bool send(const float* mono, int n);
    bool send(const float* left, const float* right, int n);
    // Reads n samples when at least n are buffered (true); otherwise
    // delivers nothing (false).
    bool receive(float* mono, int n);
    bool receive(float* left, float* right, int n);

    // Takes the sending place when it is free or the argument is none
    // (null), clearing the channel; otherwise does nothing.
    void setSender(const void* module);
    // Takes the receiving place when it is free (or already this module's).
    bool claimReceiver(const void* module);
    // Frees the receiving place when the module holds it.
    void releaseReceiver(const void* module);
    // Frees the sending place (clearing the channel) when the module holds it.
    void releaseSender(const void* module);

    const void* getSender() const { return mSenderModule.load(std::memory_order_acquire); }
    const void* getReceiver() const { return mReceiverModule.load(std::memory_order_acquire); }
    // Both places claimed: audio passes.
    bool isComplete() const { return getSender() && getReceiver(); }
    unsigned getFill() const;

    // Zeroes the rings and positions; the claims stay.
    void clear();

  private:
    // Holds the channel's spin lock for a scope.
    struct Hold
    {
        const SidechainChannel& channel;
        explicit Hold(const SidechainChannel& c) : channel(c) { channel.lock(); }
        ~Hold() { channel.unlock(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };
    void lock() const;
    void unlock() const;
    void clearLocked();
    void writeLocked(std::array<float, kCapacity>& ring, const float* samples, int n) const;
    void readLocked(const std::array<float, kCapacity>& ring, float* samples, int n) const;
    bool finishSendLocked(int n);

    std::atomic<const void*> mSenderModule{nullptr};
    std::atomic<const void*> mReceiverModule{nullptr};
    std::array<float, kCapacity> mRingLeft{};
    std::array<float, kCapacity> mRingRight{};
    unsigned mRingWrite = 0;
    unsigned mRingRead = 0;
    unsigned mFill = 0;
    mutable std::atomic_flag mBusy = ATOMIC_FLAG_INIT;
};

// The six channels of the process, filled by the first Sidechain module
// (null before). They live until the process ends.
extern std::array<SidechainChannel*, kSidechainChannelCount> gSidechainChannels;
// Fills gSidechainChannels once (thread-safe).
void createSidechainChannels();
// Clears every channel's contents (claims stay).
void clearSidechainChannels();

// ---------------------------------------------------------------- Sidechain
class Sidechain : public ADspModule
{
  public:
    Sidechain(int typeId, std::string name, double sampleRate, int stereo, CompoundModule* owner);
    // Gives up the places this module holds, so that another module can
    // claim them.
    ~Sidechain() override;

    // Follows "Mode" and "Channel": releases the old place, claims the new
    // one (tried again every block while another module holds it).
    void paramClockTick(int frames) override;
    // Clears all six channels.
    void reset() override;

    int getChainIndex() const { return mChainIndex; }
    bool isReceiveMode() const { return mReceiveMode; }
    bool isClaimPending() const { return mClaimPending; }

  private:
    int receiveM(const float* in, int frames, int latency);
    int receiveS(const float* left, const float* right, int frames, int latency);
    void release();
    SidechainChannel* channel() const;

    OutputPinM* mChainM = nullptr;
    OutputPinM* mSignalM = nullptr;
    OutputPinM* mBypassM = nullptr;
    OutputPinS* mChainS = nullptr;
    OutputPinS* mSignalS = nullptr;
    OutputPinS* mBypassS = nullptr;
    EnumParam* mMode = nullptr;
    EnumParam* mChannel = nullptr;
    int mChainIndex = -1;
    bool mReceiveMode = false;
    bool mClaimPending = false;
};
