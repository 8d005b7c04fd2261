// The sidechain bus: six process-wide channels and the "Sidechain" module.
#include "modules/advanced/Sidechain.h"

#include "modules/advanced/ControlsCommon.h"
#include "modules/advanced/ControlsRegistration.h"

#include <algorithm>
#include <mutex>
#include <thread>

// The pointers are value-initialised to null and stay null until createSidechainChannels runs;
// every Sidechain constructor calls it first.
std::array<SidechainChannel*, kSidechainChannelCount> gSidechainChannels{};

namespace
{
// paramClockTick tests for Mode index 1 ("RECEIVE"). Channel items map in order onto the slots of
// gSidechainChannels.
constexpr const char* kModeItems[] = {"SEND", "RECEIVE"};
constexpr const char* kChannelItems[] = {"A", "B", "C", "D", "E", "F"};

} // namespace

// ---------------------------------------------------------------- SidechainChannel

void SidechainChannel::lock() const
{
    // Held only for a block copy or a clear: spin briefly, then give way.
    for (int spins = 0; mBusy.test_and_set(std::memory_order_acquire); ++spins)
        if (spins > 64)
            std::this_thread::yield();
}

// The release pairs with the acquire in lock, so ring and position writes made under the lock are
// visible to the next holder.
void SidechainChannel::unlock() const
{
    mBusy.clear(std::memory_order_release);
}

// This starts at mRingWrite but does not move it, so a stereo send writes both rings from the same
// position. finishSendLocked then advances the position once.
void SidechainChannel::writeLocked(std::array<float, kCapacity>& ring, const float* samples, int n) const
{
    unsigned at = mRingWrite;
    for (int i = 0; i < n; ++i)
    {
        ring[at] = samples[i];
        if (++at == kCapacity)
            at = 0;
    }
}

// mRingRead is likewise left for the caller, which advances it once after both rings have been
// read.
void SidechainChannel::readLocked(const std::array<float, kCapacity>& ring, float* samples, int n) const
{
    unsigned at = mRingRead;
    for (int i = 0; i < n; ++i)
    {
        samples[i] = ring[at];
        if (++at == kCapacity)
            at = 0;
    }
}

bool SidechainChannel::finishSendLocked(int n)
{
    // Example: with a fill of 19900 and n = 256, the fill becomes 20156. The read position then
    // moves ahead 156, the fill is set to 20000, and the answer is false. A ring that ends exactly
    // full also answers false, with the read position unmoved.
    mRingWrite = (mRingWrite + static_cast<unsigned>(n)) % kCapacity;
    mFill += static_cast<unsigned>(n);
    if (mFill < kCapacity)
        return true;
    // Overrun: the newest samples overwrote the oldest ones.
    mRingRead = (mRingRead + (mFill - kCapacity)) % kCapacity;
    mFill = kCapacity;
    return false;
}

bool SidechainChannel::send(const float* mono, int n)
{
    // A negative n writes nothing. Above kCapacity, only the first kCapacity samples are written,
    // replacing the whole ring.
    n = std::clamp(n, 0, static_cast<int>(kCapacity));
    const Hold hold(*this);
    writeLocked(mRingLeft, mono, n);
    return finishSendLocked(n);
}

bool SidechainChannel::send(const float* left, const float* right, int n)
{
    n = std::clamp(n, 0, static_cast<int>(kCapacity));
    const Hold hold(*this);
    writeLocked(mRingLeft, left, n);
    writeLocked(mRingRight, right, n);
    return finishSendLocked(n);
}

bool SidechainChannel::receive(float* mono, int n)
{
    if (n < 0)
        return false;
    const Hold hold(*this);
    // There are no partial reads: with 100 samples buffered and n = 256, nothing is copied and the
    // fill is unchanged, so the samples wait for a later call. n = 0 succeeds, and any n above
    // kCapacity fails, since the fill never exceeds it.
    if (mFill < static_cast<unsigned>(n))
        return false;
    readLocked(mRingLeft, mono, n);
    mRingRead = (mRingRead + static_cast<unsigned>(n)) % kCapacity;
    mFill -= static_cast<unsigned>(n);
    return true;
}

bool SidechainChannel::receive(float* left, float* right, int n)
{
    if (n < 0)
        return false;
    const Hold hold(*this);
    if (mFill < static_cast<unsigned>(n))
        return false;
    readLocked(mRingLeft, left, n);
    readLocked(mRingRight, right, n);
    mRingRead = (mRingRead + static_cast<unsigned>(n)) % kCapacity;
    mFill -= static_cast<unsigned>(n);
    return true;
}

unsigned SidechainChannel::getFill() const
{
    const Hold hold(*this);
    return mFill;
}

void SidechainChannel::clearLocked()
{
    mRingLeft.fill(0.0f);
    mRingRight.fill(0.0f);
    mRingWrite = 0;
    mRingRead = 0;
    mFill = 0;
}

void SidechainChannel::clear()
{
    const Hold hold(*this);
    clearLocked();
}

void SidechainChannel::setSender(const void* module)
{
    const Hold hold(*this);
    // Held by another module: nothing changes. Held by this module: nothing changes. Free, or a
    // null argument: the new value is stored and the rings are cleared, so a new sender never
    // hands on samples left by an earlier one.
    const void* holder = mSenderModule.load(std::memory_order_relaxed);
    if (holder && module && holder != module)
        return; // another module sends here
    if (holder == module && module)
        return; // already ours: nothing to clear
    mSenderModule.store(module, std::memory_order_release);
    clearLocked();
}

void SidechainChannel::releaseSender(const void* module)
{
    // The holder check comes first, so a module that does not hold the place cannot clear the
    // channel through setSender(nullptr).
    if (module && getSender() == module)
        setSender(nullptr);
}

bool SidechainChannel::claimReceiver(const void* module)
{
    const Hold hold(*this);
    // Unlike setSender, taking the receiving place leaves the buffered samples alone.
    const void* holder = mReceiverModule.load(std::memory_order_relaxed);
    if (holder && holder != module)
        return false;
    mReceiverModule.store(module, std::memory_order_release);
    return true;
}

void SidechainChannel::releaseReceiver(const void* module)
{
    const Hold hold(*this);
    if (mReceiverModule.load(std::memory_order_relaxed) == module)
        mReceiverModule.store(nullptr, std::memory_order_release);
}

void createSidechainChannels()
{
    static std::once_flag once;
    // call_once makes concurrent first constructions on different threads fill the array just
    // once. The function-local static array gives the channels fixed addresses.
    std::call_once(once,
                   []
                   {
                       // Static storage: the channels outlive every effect of the process.
                       static SidechainChannel channels[kSidechainChannelCount];
                       for (int i = 0; i < kSidechainChannelCount; ++i)
                           gSidechainChannels[static_cast<size_t>(i)] = &channels[i];
                   });
}

void clearSidechainChannels()
{
    for (SidechainChannel* c : gSidechainChannels)
        if (c)
            c->clear();
}

// ---------------------------------------------------------------- Sidechain

Sidechain::Sidechain(int typeId, std::string name, double sampleRate, int stereo, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true)
{
    createSidechainChannels();
    ADspConnectable* in;
    ADspConnectable* chain;
    ADspConnectable* signal;
    ADspConnectable* bypass;
    // The stereo flag builds only one set of pins; the other set's pointers stay null, and only
    // the matching receive routine is bound.
    if (stereo)
    {
        in = makeStereoInput("In", StereoRoutine::bind<&Sidechain::receiveS>(this));
        chain = mChainS = makeStereoOutput("Chain");
        signal = mSignalS = makeStereoOutput("Signal");
        bypass = mBypassS = makeStereoOutput("Bypass");
    }
    else
    {
        in = makeMonoInput("In", MonoRoutine::bind<&Sidechain::receiveM>(this));
        chain = mChainM = makeMonoOutput("Chain");
        signal = mSignalM = makeMonoOutput("Signal");
        bypass = mBypassM = makeMonoOutput("Bypass");
    }
    mMode = makeParam<EnumParam>("Mode", kModeItems, 2);
    mChannel = makeParam<EnumParam>("Channel", kChannelItems, kSidechainChannelCount);
    getParamClock()->addObserver(this);
    setHelpKey("Sidechain");
    in->setHelpKey("SidechainC");
    chain->setHelpKey("SidechainD");
    signal->setHelpKey("SidechainE");
    bypass->setHelpKey("SidechainF");
    mMode->setHelpKey("SidechainA");
    mChannel->setHelpKey("SidechainB");
}

Sidechain::~Sidechain()
{
    release();
}

SidechainChannel* Sidechain::channel() const
{
    // mChainIndex is -1 until the first paramClockTick, so blocks arriving before then go straight
    // to Bypass.
    return mChainIndex < 0 ? nullptr : gSidechainChannels[static_cast<size_t>(mChainIndex)];
}

void Sidechain::release()
{
    SidechainChannel* ch = channel();
    if (!ch)
        return;
    // mReceiveMode still names the place claimed on mChainIndex, which is why paramClockTick calls
    // this before changing either.
    if (mReceiveMode)
        ch->releaseReceiver(this);
    else
        ch->releaseSender(this);
}

void Sidechain::paramClockTick(int)
{
    // The clamp keeps the index valid for the six-slot array whatever the parameter reports.
    const int c = std::clamp(mChannel->getIndex(), 0, kSidechainChannelCount - 1);
    const bool r = mMode->getIndex() == 1;
    if (c != mChainIndex || r != mReceiveMode)
    {
        release();
        mReceiveMode = r;
        mChainIndex = c;
        // The new place is tried at once below and again on each tick while the claim is pending.
        mClaimPending = true;
    }
    if (mClaimPending)
    {
        SidechainChannel* ch = channel();
        if (mReceiveMode)
            mClaimPending = !ch->claimReceiver(this);
        else
        {
            // setSender gives no answer, so success is seen by reading the sender back.
            ch->setSender(this);
            mClaimPending = ch->getSender() != this;
        }
    }
}

void Sidechain::reset()
{
    // This clears all six channels, including those other modules and effects are using; the
    // claims stay.
    clearSidechainChannels();
}

// Every output passing this module's own input carries the latency that
// came with it; "Chain" carries another place's signal and starts at 0.
int Sidechain::receiveM(const float* in, int frames, int latency)
{
    const int n = controls::blockFrames(frames);
    SidechainChannel* ch = channel();
    if (!ch || !ch->isComplete())
        return mBypassM->push(in, n, latency);
    if (mReceiveMode)
    {
        float block[kBlockSize];
        int chainAnswer = -1;
        // With fewer than n samples buffered, Chain gets nothing this block. Its answer of -1 goes
        // with Signal's answer to combineLatencyAnswers.
        if (ch->receive(block, n))
            chainAnswer = mChainM->push(block, n, 0);
        const int signalAnswer = mSignalM->push(in, n, latency);
        return combineLatencyAnswers({chainAnswer, signalAnswer});
    }
    // The overrun answer is ignored. A sender passes its input only on Bypass; its Signal and
    // Chain outputs get nothing.
    ch->send(in, n);
    return mBypassM->push(in, n, latency);
}

int Sidechain::receiveS(const float* left, const float* right, int frames, int latency)
{
    const int n = controls::blockFrames(frames);
    SidechainChannel* ch = channel();
    if (!ch || !ch->isComplete())
        return mBypassS->push(left, right, n, latency);
    if (mReceiveMode)
    {
        float l[kBlockSize];
        float r[kBlockSize];
        int chainAnswer = -1;
        if (ch->receive(l, r, n))
            chainAnswer = mChainS->push(l, r, n, 0);
        const int signalAnswer = mSignalS->push(left, right, n, latency);
        return combineLatencyAnswers({chainAnswer, signalAnswer});
    }
    ch->send(left, right, n);
    return mBypassS->push(left, right, n, latency);
}

// ---------------------------------------------------------------- factory

void registerSidechainModules()
{
    // Flag 0 builds the mono variant and 1 the stereo one.
    controls::joinFactory({
        {moduletype::kSidechainMono, controls::flagThenOwner<Sidechain, 0>()},
        {moduletype::kSidechainStereo, controls::flagThenOwner<Sidechain, 1>()},
    });
}
