// Pins: the mono and stereo inputs and outputs through which modules are
// wired, and the push protocol that carries 32-sample blocks and latency
// probes through an effect.
//
// Processing is push-driven: an output's push() calls the receive routine of
// every connected input's owner, which processes the block and pushes on.
// The answer travels back up: a push of zero frames is a latency probe, and
// an output answers the smallest latency reported behind it (-1: no path to
// the effect's output).
#pragma once

#include "engine/Observable.h"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

class ADspModule;
class ADspParam;
class OutputPinM;
class OutputPinS;

// The receive routine of a mono input: (samples, frames, latency) -> latency
// answer. Bound to a member function of the owning module once, when the pin
// is created:   MonoRoutine::bind<&MyModule::receiveIn>(this)
//
// A module that can work on its input where it lies binds a second member
// for blocks it may overwrite:
//   MonoRoutine::bind<&MyModule::receiveIn, &MyModule::receiveInPlace>(this)
// An output hands that one the blocks its own module has no further use for
// (pushScratch), so that a chain of such modules works through one block
// instead of each holding a copy of its own: a long chain then keeps a small
// stack and stays in the caches.
struct MonoRoutine
{
    using Fn = int (*)(void* object, const float* samples, int frames, int latency);
    using InPlaceFn = int (*)(void* object, float* samples, int frames, int latency);
    void* object = nullptr;
    Fn fn = nullptr;
    InPlaceFn inPlace = nullptr; // null: the module always copies

    int operator()(const float* samples, int frames, int latency) const
    {
        return fn(object, samples, frames, latency);
    }
    // A block the receiver may overwrite.
    int scratch(float* samples, int frames, int latency) const
    {
        return inPlace ? inPlace(object, samples, frames, latency) : fn(object, samples, frames, latency);
    }
    bool isSet() const { return fn != nullptr; }
    bool operator==(const MonoRoutine&) const = default;

    template <auto Member, class M> static MonoRoutine bind(M* self)
    {
        return {self, [](void* o, const float* s, int n, int l) -> int {
                    return (static_cast<M*>(o)->*Member)(s, n, l);
                }};
    }
    template <auto Member, auto InPlaceMember, class M> static MonoRoutine bind(M* self)
    {
        MonoRoutine r = bind<Member>(self);
        r.inPlace = [](void* o, float* s, int n, int l) -> int
        { return (static_cast<M*>(o)->*InPlaceMember)(s, n, l); };
        return r;
    }
};

// The receive routine of a stereo input: (left, right, frames, latency),
// with the same optional second member for blocks it may overwrite.
struct StereoRoutine
{
    using Fn = int (*)(void* object, const float* left, const float* right, int frames, int latency);
    using InPlaceFn = int (*)(void* object, float* left, float* right, int frames, int latency);
    void* object = nullptr;
    Fn fn = nullptr;
    InPlaceFn inPlace = nullptr;

    int operator()(const float* left, const float* right, int frames, int latency) const
    {
        return fn(object, left, right, frames, latency);
    }
    int scratch(float* left, float* right, int frames, int latency) const
    {
        return inPlace ? inPlace(object, left, right, frames, latency)
                       : fn(object, left, right, frames, latency);
    }
    bool isSet() const { return fn != nullptr; }
    bool operator==(const StereoRoutine&) const = default;

    template <auto Member, class M> static StereoRoutine bind(M* self)
    {
        return {self, [](void* o, const float* l, const float* r, int n, int lat) -> int {
                    return (static_cast<M*>(o)->*Member)(l, r, n, lat);
                }};
    }
    template <auto Member, auto InPlaceMember, class M> static StereoRoutine bind(M* self)
    {
        StereoRoutine r = bind<Member>(self);
        r.inPlace = [](void* o, float* l, float* rr, int n, int lat) -> int
        { return (static_cast<M*>(o)->*InPlaceMember)(l, rr, n, lat); };
        return r;
    }
};

class InputPinM;
class InputPinS;

// What an output keeps per connected input or parameter: the receiving
// object with its routine (copied from the input when connected), and the
// input itself, which guards against a block re-entering it through a loop.
struct PinConnection
{
    MonoRoutine routine;
    InputPinM* input = nullptr;
    bool operator==(const PinConnection& o) const { return routine == o.routine && input == o.input; }
};

// The stereo twin of PinConnection.
struct PinConnectionS
{
    StereoRoutine routine;
    InputPinS* input = nullptr;
    bool operator==(const PinConnectionS& o) const { return routine == o.routine && input == o.input; }
};

// The connection records of an output. Nearly every output feeds one or
// two inputs: those records sit inside the output itself, next to the
// pointers the push reads, and only more go to the heap. Changed on the GUI
// side under the edit lock, read by the push on the audio thread.
template <class T> class ConnectionList
{
  public:
    static constexpr size_t kInline = 2;

    ConnectionList() = default;
    ConnectionList(const ConnectionList&) = delete;
    ConnectionList& operator=(const ConnectionList&) = delete;

    const T* begin() const { return mData; }
    const T* end() const { return mData + mCount; }
    size_t size() const { return mCount; }
    bool empty() const { return mCount == 0; }

    void push_back(const T& record)
    {
        if (mData == mInline && mCount == kInline)
        {
            mHeap.assign(mInline, mInline + kInline);
            mHeap.push_back(record);
            mData = mHeap.data();
        }
        else if (mData == mInline)
            mInline[mCount] = record;
        else
        {
            mHeap.push_back(record);
            mData = mHeap.data();
        }
        ++mCount;
    }
    // Removes the first record equal to this one, keeping the order.
    void eraseFirst(const T& record)
    {
        T* data = mData == mInline ? mInline : mHeap.data();
        for (size_t i = 0; i < mCount; ++i)
            if (data[i] == record)
            {
                for (size_t j = i + 1; j < mCount; ++j)
                    data[j - 1] = data[j];
                --mCount;
                if (mData != mInline)
                    mHeap.pop_back();
                return;
            }
    }

  private:
    const T* mData = mInline;
    size_t mCount = 0;
    T mInline[kInline];
    std::vector<T> mHeap;
};

// Base of every pin and parameter: owner, name, help key, hidden flag.
class ADspConnectable : public Observable, public Changeable
{
  public:
    ADspConnectable(ADspModule* owner, std::string name, bool hidden);
    ~ADspConnectable() override = default; // neither disconnects nor notifies

    std::string getName() const { return mName; }
    // Renames, bumps the change counter and sends EventNameChanged.
    void setName(const std::string& name);
    const std::string& getHelpKey() const { return mHelpKey; }
    void setHelpKey(const std::string& key) { mHelpKey = key; }
    ADspModule* getOwner() const { return mOwner; }
    // A hidden pin is neither drawn on the canvas nor wired there.
    bool isHidden() const { return mHidden; }
    void setHidden(bool hidden) { mHidden = hidden; }

  private:
    ADspModule* mOwner;
    std::string mName;
    std::string mHelpKey;
    bool mHidden;
};

// A mono input: at most one source output, and the owner's receive routine.
class InputPinM : public ADspConnectable
{
  public:
    InputPinM(ADspModule* owner, std::string name, MonoRoutine routine, bool hidden = false);

    // Takes the output as the source, dropping a previous one first; tells
    // the owner (monoInputDisconnected, then monoInputConnected). Null
    // leaves the input unconnected. GUI thread (takes the edit lock).
    virtual void connect(OutputPinM* source);
    // Leaves the source and tells the owner; nothing when unconnected.
    virtual void disconnect();
    // Calls the receive routine with latency 0 and answers what it answers.
    virtual int receive(const float* samples, int frames);

    OutputPinM* getSource() const { return mSource; }
    const MonoRoutine& getRoutine() const { return mRoutine; }
    bool isParam() const { return mIsParam; }

  protected:
    friend class OutputPinM;
    OutputPinM* mSource = nullptr;
    MonoRoutine mRoutine;
    bool mIsParam = false;
    bool mInFlight = false; // a block is being received (audio thread)
};

// A stereo input.
class InputPinS : public ADspConnectable
{
  public:
    InputPinS(ADspModule* owner, std::string name, StereoRoutine routine, bool hidden = false);

    virtual void connect(OutputPinS* source);
    virtual void disconnect();
    virtual int receive(const float* left, const float* right, int frames);

    OutputPinS* getSource() const { return mSource; }
    const StereoRoutine& getRoutine() const { return mRoutine; }

  protected:
    friend class OutputPinS;
    OutputPinS* mSource = nullptr;
    StereoRoutine mRoutine;
    bool mInFlight = false;
};

// A mono output: feeds any number of inputs, and parameters as modulation.
class OutputPinM : public ADspConnectable
{
  public:
    OutputPinM(ADspModule* owner, std::string name, bool hidden = false);

    // Wires an input (a parameter given here is wired as modulation).
    void connect(InputPinM* input);
    // Wires a parameter as a modulation input.
    void connectParam(ADspParam* param);
    // Called by an input's disconnect: forgets the input or parameter.
    void removeInput(InputPinM* input);
    // The connected inputs, then the connected parameters.
    std::vector<InputPinM*> getConnections() const;
    const std::vector<InputPinM*>& getConnectedInputs() const { return mInputs; }
    const std::vector<ADspParam*>& getConnectedParams() const { return mParams; }
    void disconnectAll();

    // Delivers a block (at most 32 frames; 0 = latency probe) to every
    // connection, then to every modulated parameter. Answers the smallest
    // answer that is neither -1 nor 1000000 or more (compared unsigned), or
    // -1. Audio thread; allocates nothing. Inline and small, so that a
    // module's receive routine hands the lone connection its block directly.
    // (Forcing it inline everywhere made the plug-in's chains slower.)
    inline int push(const float* samples, int frames, int latency);
    // The same for a block the caller will neither read nor write again: a
    // lone input that works in place may overwrite it.
    inline int pushScratch(float* samples, int frames, int latency);

  private:
    friend class InputPinM;
    // Every connection and tap, one after another.
    int pushAll(const float* samples, int frames, int latency);
    // After every change of the lists.
    void findSole();

    // The one connection of an output that feeds one input and no parameter
    // (input null otherwise): the record the push reads, at the front of the
    // output, where a long chain finds it in one cache line.
    PinConnection mSole;
    // The sole input is receiving a block from this output (or from a
    // direct receive): its in-flight mark kept here, next to the record, so
    // that the push does not reach into the input.
    bool mSoleInFlight = false;
    ConnectionList<PinConnection> mConnections;
    ConnectionList<PinConnection> mParamTaps;
    std::vector<InputPinM*> mInputs;
    std::vector<ADspParam*> mParams;
};

// A stereo output.
class OutputPinS : public ADspConnectable
{
  public:
    OutputPinS(ADspModule* owner, std::string name, bool hidden = false);

    void connect(InputPinS* input);
    void removeInput(InputPinS* input);
    std::vector<InputPinS*> getConnections() const { return mInputs; }
    void disconnectAll();
    inline int push(const float* left, const float* right, int frames, int latency);
    inline int pushScratch(float* left, float* right, int frames, int latency);

  private:
    friend class InputPinS;
    int pushAll(const float* left, const float* right, int frames, int latency);
    void findSole();

    PinConnectionS mSole; // as in OutputPinM
    bool mSoleInFlight = false;
    ConnectionList<PinConnectionS> mConnections;
    std::vector<InputPinS*> mInputs;
};

// A block handed on with pushScratch is the receivers' to overwrite and
// nobody's afterwards: in the sanitizer build it is spoilt with NaN once the
// receivers return, so that a module that reads, keeps or hands on again a
// block it gave away sounds wrong in every test instead of only where a
// receiver happens to work in place.
#ifdef SDX_SANITIZE
inline constexpr bool kScratchSpoiltAfterUse = true;
#else
inline constexpr bool kScratchSpoiltAfterUse = false;
#endif

inline void spoilScratch(float* samples, int frames)
{
    if constexpr (kScratchSpoiltAfterUse)
        for (int i = 0; i < frames; ++i)
            samples[i] = std::numeric_limits<float>::quiet_NaN();
    else
        (void)samples, (void)frames;
}

// The "no answer yet" mark of a push; answers at or above it are not taken.
constexpr uint32_t kNoLatencyAnswer = 1000000;

// How an output combines the latency answers of its connections (and a module
// with several outputs the answers of its outputs): the smallest answer that
// is neither -1 nor kNoLatencyAnswer or more, compared unsigned; -1 when
// there is none. Taken one answer at a time so that the push loops need no
// list.
class LatencyAnswer
{
  public:
    void take(int answer)
    {
        const auto u = static_cast<uint32_t>(answer);
        if (answer != -1 && u < mBest)
            mBest = u;
    }
    int get() const { return mBest == kNoLatencyAnswer ? -1 : static_cast<int>(mBest); }

  private:
    uint32_t mBest = kNoLatencyAnswer;
};

// The same rule over a few answers at once.
inline int combineLatencyAnswers(std::initializer_list<int> answers)
{
    LatencyAnswer combined;
    for (int a : answers)
        combined.take(a);
    return combined.get();
}

// ---------------------------------------------------------------- the push

// Every output hands its block on along these two routines: they run once
// per connection per block, so the common case of one connection sits here
// where every receive routine inlines it.

int OutputPinM::push(const float* samples, int frames, int latency)
{
    if (mSole.input)
    {
        // A block that comes round a loop to an input still receiving this
        // block is dropped: that path is silent instead of endless.
        if (mSoleInFlight)
            return -1;
        mSoleInFlight = true;
        const int r = mSole.routine(samples, frames, latency);
        mSoleInFlight = false;
        return combineLatencyAnswers({r});
    }
    return pushAll(samples, frames, latency);
}

int OutputPinS::push(const float* left, const float* right, int frames, int latency)
{
    if (mSole.input)
    {
        if (mSoleInFlight)
            return -1;
        mSoleInFlight = true;
        const int r = mSole.routine(left, right, frames, latency);
        mSoleInFlight = false;
        return combineLatencyAnswers({r});
    }
    return pushAll(left, right, frames, latency);
}

int OutputPinM::pushScratch(float* samples, int frames, int latency)
{
    int r;
    if (mSole.input)
    {
        if (mSoleInFlight)
            r = -1;
        else
        {
            mSoleInFlight = true;
            r = combineLatencyAnswers({mSole.routine.scratch(samples, frames, latency)});
            mSoleInFlight = false;
        }
    }
    else
    {
        // Several receivers each read the block as it is.
        r = pushAll(samples, frames, latency);
    }
    spoilScratch(samples, frames);
    return r;
}

int OutputPinS::pushScratch(float* left, float* right, int frames, int latency)
{
    int r;
    if (mSole.input)
    {
        if (mSoleInFlight)
            r = -1;
        else
        {
            mSoleInFlight = true;
            // One block handed on as both sides is read twice: never in place.
            r = combineLatencyAnswers({left != right ? mSole.routine.scratch(left, right, frames, latency)
                                                     : mSole.routine(left, right, frames, latency)});
            mSoleInFlight = false;
        }
    }
    else
        r = pushAll(left, right, frames, latency);
    spoilScratch(left, frames);
    spoilScratch(right, frames);
    return r;
}
