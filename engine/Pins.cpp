// Pins and the push protocol.
#include "engine/Pins.h"

#include "engine/DspModule.h"
#include "engine/EditLock.h"
#include "engine/Params.h"

#include <algorithm>

namespace
{

// Structural edits of pins hold the edit lock of the owner's effect.
EditLock* lockOf(const ADspConnectable* pin)
{
    // A pin without an owner yields a null lock, and that null is what every guard in this file is
    // then given.
    return pin->getOwner() ? pin->getOwner()->getEditLock() : nullptr;
}

// Only the first equal element goes, so a pointer listed twice is left listed once; a value not in
// the list leaves it unchanged.
template <class V, class T> void eraseFirst(V& list, const T& value)
{
    auto it = std::find(list.begin(), list.end(), value);
    if (it != list.end())
        list.erase(it);
}

} // namespace

// ---------------------------------------------------------------- ADspConnectable

ADspConnectable::ADspConnectable(ADspModule* owner, std::string name, bool hidden)
    : mOwner(owner), mName(std::move(name)), mHidden(hidden)
{
}

void ADspConnectable::setName(const std::string& name)
{
    mName = name;
    // The new name is in place and counted as a change before observers are told, so a listener
    // that reads the pin sees the new name.
    markChanged();
    notify(EventNameChanged);
}

// ---------------------------------------------------------------- InputPinM

InputPinM::InputPinM(ADspModule* owner, std::string name, MonoRoutine routine, bool hidden)
    : ADspConnectable(owner, std::move(name), hidden), mRoutine(routine)
{
    setHelpKey("InputPinM");
}

void InputPinM::connect(OutputPinM* source)
{
    EditLock::Guard guard(lockOf(this));
    if (mSource)
        disconnect();
    if (!source)
        return;
    // Only the input's side is set here: the output's lists gain this input only when the wiring
    // starts at OutputPinM::connect.
    mSource = source;
    markChanged(); // both ends of a wire mark it: a view sees it come or go
    // A parameter's owner is not told of the connection.
    if (!mIsParam && getOwner())
        getOwner()->monoInputConnected(this);
}

void InputPinM::disconnect()
{
    EditLock::Guard guard(lockOf(this));
    if (!mSource)
        return;
    // The source forgets this input while mSource still names it; its removeInput also rebuilds
    // its sole record, so the push stops calling this input.
    mSource->removeInput(this);
    mSource = nullptr;
    markChanged();
    if (getOwner())
        getOwner()->monoInputDisconnected(this);
}

int InputPinM::receive(const float* samples, int frames)
{
    // The mark of a sole connection lives in the source output; a direct
    // receive sets it there too, so that a block coming round a loop from
    // the source finds this input busy.
    bool* soleMark = mSource && mSource->mSole.input == this ? &mSource->mSoleInFlight : nullptr;
    // Answers -1 (no path) when no routine is bound, when this input is already receiving, or when
    // its source is at this moment pushing to it as its sole connection.
    if (!mRoutine.isSet() || mInFlight || (soleMark && *soleMark))
        return -1;
    mInFlight = true;
    if (soleMark)
        *soleMark = true;
    // Latency is always 0 here; a call with zero frames is still a latency probe.
    const int answer = mRoutine(samples, frames, 0);
    // Both marks are cleared once the routine returns, so only a re-entry during it is refused and
    // the next block goes through.
    mInFlight = false;
    if (soleMark)
        *soleMark = false;
    return answer;
}

// ---------------------------------------------------------------- InputPinS

InputPinS::InputPinS(ADspModule* owner, std::string name, StereoRoutine routine, bool hidden)
    : ADspConnectable(owner, std::move(name), hidden), mRoutine(routine)
{
    setHelpKey("InputPinS");
}

void InputPinS::connect(OutputPinS* source)
{
    EditLock::Guard guard(lockOf(this));
    if (mSource)
        disconnect();
    if (!source)
        return;
    mSource = source;
    markChanged();
    if (getOwner())
        getOwner()->stereoInputConnected(this);
}

void InputPinS::disconnect()
{
    EditLock::Guard guard(lockOf(this));
    if (!mSource)
        return;
    mSource->removeInput(this);
    mSource = nullptr;
    markChanged();
    if (getOwner())
        getOwner()->stereoInputDisconnected(this);
}

int InputPinS::receive(const float* left, const float* right, int frames)
{
    // The mark of a sole connection lives in the source output; a direct
    // receive sets it there too, so that a block coming round a loop from
    // the source finds this input busy.
    bool* soleMark = mSource && mSource->mSole.input == this ? &mSource->mSoleInFlight : nullptr;
    // The same guard as the mono receive, using the stereo source's sole mark.
    if (!mRoutine.isSet() || mInFlight || (soleMark && *soleMark))
        return -1;
    mInFlight = true;
    if (soleMark)
        *soleMark = true;
    const int answer = mRoutine(left, right, frames, 0);
    mInFlight = false;
    if (soleMark)
        *soleMark = false;
    return answer;
}

// ---------------------------------------------------------------- OutputPinM

OutputPinM::OutputPinM(ADspModule* owner, std::string name, bool hidden)
    : ADspConnectable(owner, std::move(name), hidden)
{
    setHelpKey("OutputPinM");
}

void OutputPinM::connect(InputPinM* input)
{
    if (!input)
        return;
    // Parameters go to the tap list instead, so they are never the sole connection and, in
    // pushAll, receive after every input.
    if (input->isParam())
    {
        connectParam(static_cast<ADspParam*>(input));
        return;
    }
    EditLock::Guard guard(lockOf(this));
    mInputs.push_back(input);
    // removeInput finds this record again by the input's routine and pointer together.
    mConnections.push_back({input->getRoutine(), input});
    // Rebuilt after every list change: one connection and no tap lets push take its direct path.
    findSole();
    markChanged();
    // Drops the input's previous source first; when that was this output,
    // the older entry goes and the one just added stays.
    input->connect(this);
}

void OutputPinM::connectParam(ADspParam* param)
{
    if (!param)
        return;
    EditLock::Guard guard(lockOf(this));
    mParams.push_back(param);
    // pushAll calls the tap with latency 0 after the inputs and ignores what it answers.
    mParamTaps.push_back(param->getTap());
    findSole();
    markChanged();
    param->connect(this);
}

void OutputPinM::removeInput(InputPinM* input)
{
    EditLock::Guard guard(lockOf(this));
    // A parameter is found by its tap in the tap list, an ordinary input by routine and pointer in
    // the connection list.
    if (input->isParam())
    {
        auto* param = static_cast<ADspParam*>(input);
        eraseFirst(mParams, param);
        mParamTaps.eraseFirst(param->getTap());
    }
    else
    {
        eraseFirst(mInputs, input);
        mConnections.eraseFirst(PinConnection{input->getRoutine(), input});
    }
    findSole();
    markChanged();
}

void OutputPinM::findSole()
{
    // One input and no parameter gives mSole that record; two inputs, or one input plus a
    // modulated parameter, give an empty record with a null input, so push falls back to pushAll.
    mSole = mConnections.size() == 1 && mParamTaps.empty() ? *mConnections.begin() : PinConnection{};
}

int OutputPinM::pushAll(const float* samples, int frames, int latency)
{
    // Starts with no answer, so an output with no connections, or with every one skipped, answers
    // -1.
    LatencyAnswer answer;
    for (const PinConnection& c : mConnections)
    {
        // An input still receiving this block (a loop) is passed over.
        if (c.input->mInFlight)
            continue;
        // Without a sole record the in-flight mark is kept on the input itself rather than in
        // mSoleInFlight.
        c.input->mInFlight = true;
        const int r = c.routine(samples, frames, latency);
        c.input->mInFlight = false;
        // Answers 5, -1 and 3 give 3; answers of -1 alone give -1.
        answer.take(r);
    }
    // Taps skip the in-flight guard and add nothing to the latency answer.
    for (const PinConnection& tap : mParamTaps)
        tap.routine(samples, frames, 0);
    return answer.get();
}

std::vector<InputPinM*> OutputPinM::getConnections() const
{
    std::vector<InputPinM*> all(mInputs);
    // Parameters follow the inputs, converted to their InputPinM base.
    all.insert(all.end(), mParams.begin(), mParams.end());
    return all;
}

void OutputPinM::disconnectAll()
{
    EditLock::Guard guard(lockOf(this));
    // Walks a copy, because each disconnect reaches removeInput, which erases from mInputs during
    // the loop.
    for (InputPinM* in : std::vector<InputPinM*>(mInputs))
        in->disconnect();
    // Parameters are likewise walked over a copy of mParams.
    for (ADspParam* p : std::vector<ADspParam*>(mParams))
        p->disconnect();
}

// ---------------------------------------------------------------- OutputPinS

OutputPinS::OutputPinS(ADspModule* owner, std::string name, bool hidden)
    : ADspConnectable(owner, std::move(name), hidden)
{
    setHelpKey("OutputPinS");
}

void OutputPinS::connect(InputPinS* input)
{
    if (!input)
        return;
    // Unlike the mono output there is no parameter branch: every stereo input becomes a
    // connection.
    EditLock::Guard guard(lockOf(this));
    mInputs.push_back(input);
    mConnections.push_back({input->getRoutine(), input});
    findSole();
    markChanged();
    input->connect(this);
}

void OutputPinS::removeInput(InputPinS* input)
{
    EditLock::Guard guard(lockOf(this));
    eraseFirst(mInputs, input);
    mConnections.eraseFirst(PinConnectionS{input->getRoutine(), input});
    findSole();
    markChanged();
}

void OutputPinS::findSole()
{
    // There is no tap list here, so only the number of connections decides.
    mSole = mConnections.size() == 1 ? *mConnections.begin() : PinConnectionS{};
}

int OutputPinS::pushAll(const float* left, const float* right, int frames, int latency)
{
    LatencyAnswer answer;
    for (const PinConnectionS& c : mConnections)
    {
        // As in the mono pushAll, an input still receiving this block is skipped, and there are no
        // taps to call afterwards.
        if (c.input->mInFlight)
            continue;
        c.input->mInFlight = true;
        const int r = c.routine(left, right, frames, latency);
        c.input->mInFlight = false;
        answer.take(r);
    }
    return answer.get();
}

void OutputPinS::disconnectAll()
{
    EditLock::Guard guard(lockOf(this));
    // A copy again, since each disconnect removes the input from mInputs through removeInput.
    for (InputPinS* in : std::vector<InputPinS*>(mInputs))
        in->disconnect();
}
