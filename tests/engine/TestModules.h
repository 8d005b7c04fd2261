// Small modules and effect builders for the engine tests.
#pragma once

#include "engine/CompoundModule.h"
#include "engine/Terminators.h"

#include <memory>
#include <string>
#include <vector>

namespace enginetest
{

constexpr unsigned kRate = 44100;

inline std::unique_ptr<CompoundModule> makeEffect(const std::string& name = "Test")
{
    return std::make_unique<CompoundModule>(kCompoundTypeId, name, kRate, nullptr);
}

// Adds a module constructed with exactly the given arguments.
template <class T, class... Args> T* adopt(CompoundModule& fx, Args&&... args)
{
    return static_cast<T*>(fx.adoptModule(std::make_unique<T>(std::forward<Args>(args)...)));
}

// Adds a test module, whose constructor takes the owning effect first.
template <class T, class... Args> T* add(CompoundModule& fx, Args&&... args)
{
    return adopt<T>(fx, &fx, std::forward<Args>(args)...);
}

// Adds an empty nested effect.
inline CompoundModule* addNested(CompoundModule& fx, const std::string& name = "Inner")
{
    return adopt<CompoundModule>(fx, kCompoundTypeId, name, kRate, &fx);
}

inline Terminator* monoIn(CompoundModule& fx)
{
    return adopt<Terminator>(fx, kMonoAudioInTypeId, "Audio In", 44100.0, 1, &fx);
}
inline Terminator* monoOut(CompoundModule& fx)
{
    return adopt<Terminator>(fx, kMonoAudioOutTypeId, "Audio Out", 44100.0, 0, &fx);
}
inline TerminatorS* stereoIn(CompoundModule& fx)
{
    return adopt<TerminatorS>(fx, kStereoAudioInTypeId, "Audio In", 44100.0, 1, &fx);
}
inline TerminatorS* stereoOut(CompoundModule& fx)
{
    return adopt<TerminatorS>(fx, kStereoAudioOutTypeId, "Audio Out", 44100.0, 0, &fx);
}

// A mono module written the way every module is: one input, one output, a
// gain parameter, a fixed delay it adds to latency probes, and a bypass
// that forwards the block and the latency unchanged.
class PassM : public ADspModule
{
  public:
    // onChange: updated only on change, marked so before joining the clock.
    PassM(CompoundModule* owner, int probeDelay = 0, std::string name = "Pass", bool onChange = false)
        : ADspModule(1000, std::move(name), kRate, owner, true, true), mDelay(probeDelay)
    {
        mIn = makeMonoInput("In", MonoRoutine::bind<&PassM::receiveIn>(this));
        mOut = makeMonoOutput("Out");
        mGain = makeParam<ADspParam>("Gain", 0.0f, 4.0f, 1.0f);
        paramClockTick(kBlockSize);
        if (onChange)
            tickOnParamChange();
        getParamClock()->addObserver(this);
    }
    void paramClockTick(int frames) override
    {
        mGainNow = mGain->getValue(0);
        ticks.push_back(frames);
        if (tickLog)
            tickLog->push_back(getName());
    }
    void reset() override { ++resets; }
    void monoInputConnected(InputPinM* pin) override { events.push_back("connected " + pin->getName()); }
    void monoInputDisconnected(InputPinM* pin) override
    {
        events.push_back("disconnected " + pin->getName());
    }

    int receiveIn(const float* in, int frames, int latency)
    {
        ++blocks;
        if (isBypassed())
            return mOut->push(in, frames, latency);
        float out[kBlockSize];
        for (int i = 0; i < frames; ++i)
            out[i] = in[i] * mGainNow;
        return mOut->push(out, frames, frames == 0 ? latency + mDelay : latency);
    }

    InputPinM* mIn;
    OutputPinM* mOut;
    ADspParam* mGain;
    float mGainNow = 1.0f;
    int mDelay;
    int resets = 0;
    int blocks = 0;
    std::vector<int> ticks;
    std::vector<std::string> events;
    std::vector<std::string>* tickLog = nullptr;
};

// The stereo twin.
class PassS : public ADspModule
{
  public:
    explicit PassS(CompoundModule* owner, int probeDelay = 0)
        : ADspModule(1001, "PassS", kRate, owner, true, true), mDelay(probeDelay)
    {
        mIn = makeStereoInput("In", StereoRoutine::bind<&PassS::receiveIn>(this));
        mOut = makeStereoOutput("Out");
    }
    void reset() override { ++resets; }
    int receiveIn(const float* l, const float* r, int frames, int latency)
    {
        ++blocks;
        if (isBypassed())
            return mOut->push(l, r, frames, latency);
        return mOut->push(l, r, frames, frames == 0 ? latency + mDelay : latency);
    }
    InputPinS* mIn;
    OutputPinS* mOut;
    int mDelay;
    int resets = 0;
    int blocks = 0;
};

// An input whose routine answers a fixed value (push-answer tables).
class Answer : public ADspModule
{
  public:
    Answer(CompoundModule* owner, int answer)
        : ADspModule(1002, "Answer", kRate, owner, false, true), mAnswer(answer)
    {
        mIn = makeMonoInput("In", MonoRoutine::bind<&Answer::receiveIn>(this));
    }
    void reset() override {}
    int receiveIn(const float*, int frames, int) { return ++received, lastFrames = frames, mAnswer; }
    InputPinM* mIn;
    int mAnswer;
    int received = 0;
    int lastFrames = -1;
};

// The stereo twin of Answer.
class AnswerS : public ADspModule
{
  public:
    AnswerS(CompoundModule* owner, int answer)
        : ADspModule(1005, "AnswerS", kRate, owner, false, true), mAnswer(answer)
    {
        mIn = makeStereoInput("In", StereoRoutine::bind<&AnswerS::receiveIn>(this));
    }
    void reset() override {}
    int receiveIn(const float*, const float*, int, int) { return ++received, mAnswer; }
    InputPinS* mIn;
    int mAnswer;
    int received = 0;
};

// Where a path ends, as the effect's sink does: answers the latency it got.
class Tail : public ADspModule
{
  public:
    explicit Tail(CompoundModule* owner) : ADspModule(1004, "Tail", kRate, owner, false, true)
    {
        mIn = makeMonoInput("In", MonoRoutine::bind<&Tail::receiveIn>(this));
    }
    void reset() override {}
    int receiveIn(const float*, int, int latency) { return latency; }
    InputPinM* mIn;
};

// A source: pushes a ramp 1, 2, 3, ... one block per generate.
class Ramp : public ADspModule
{
  public:
    explicit Ramp(CompoundModule* owner) : ADspModule(1003, "Ramp", kRate, owner, false, true)
    {
        mOut = makeMonoOutput("Out");
    }
    bool isSource() override { return true; }
    void reset() override { mNext = 0.0f; }
    void generate(int frames) override
    {
        float out[kBlockSize];
        for (int i = 0; i < frames; ++i)
            out[i] = ++mNext;
        mOut->push(out, frames, 0);
    }
    OutputPinM* mOut;
    float mNext = 0.0f;
};

} // namespace enginetest
