// A small bench for module tests: an effect, scripted sources feeding a
// module's inputs, captures on its outputs, and block and probe helpers.
//
//   ModuleHarness h;                                   // effect at 44100 Hz
//   auto* vol = h.create(moduletype::kVolume);         // through the factory
//   h.feedMono(vol->getMonoInput(0), {1, 1, 1});       // source -> "In"
//   auto* out = h.captureMono(vol->getMonoOutput(0));  // "Out" -> capture
//   h.runBlocks(1);                                    // tick, sources, feeders
//   out->left                                          // what came out
//
// A block runs as the engine runs one: the parameter clock ticks, the
// effect's source modules generate, the feeders push (in the order they
// were made, or the order given), and the global sample clock advances.
#pragma once

#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "modules/ModuleLibraries.h"
#include "services/GlobalClock.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace harness
{

constexpr unsigned kRate = 44100;
// Type ids of the harness's own modules (outside the factory's table).
constexpr int kFeederTypeId = 30001;
constexpr int kCaptureTypeId = 30002;
constexpr int kSinkTypeId = 30003;

// A scripted signal source wired to one input. Past the end of its signal
// it sends zeros.
class Feeder : public ADspModule
{
  public:
    Feeder(CompoundModule* owner, bool stereo)
        : ADspModule(kFeederTypeId, "Feeder", owner->getSampleRateHz(), owner, false, true), mStereo(stereo)
    {
        if (stereo)
            mOutS = makeStereoOutput("Out");
        else
            mOutM = makeMonoOutput("Out");
    }
    void reset() override {}

    void setSignal(std::vector<float> left, std::vector<float> right = {})
    {
        mLeft = std::move(left);
        mRight = right.empty() ? mLeft : std::move(right);
        mCursor = 0;
    }
    // Sends the next frames of the signal; returns the push's answer.
    int push(int frames)
    {
        float l[kBlockSize];
        float r[kBlockSize];
        for (int i = 0; i < frames; ++i, ++mCursor)
        {
            l[i] = mCursor < mLeft.size() ? mLeft[mCursor] : 0.0f;
            r[i] = mCursor < mRight.size() ? mRight[mCursor] : 0.0f;
        }
        return mStereo ? mOutS->push(l, r, frames, 0) : mOutM->push(l, frames, 0);
    }
    // A latency probe carrying the given latency; returns the answer.
    int probe(int latency)
    {
        static const float kNone[kBlockSize] = {};
        return mStereo ? mOutS->push(kNone, kNone, 0, latency) : mOutM->push(kNone, 0, latency);
    }
    OutputPinM* mono() const { return mOutM; }
    OutputPinS* stereo() const { return mOutS; }

  private:
    bool mStereo;
    OutputPinM* mOutM = nullptr;
    OutputPinS* mOutS = nullptr;
    std::vector<float> mLeft, mRight;
    size_t mCursor = 0;
};

// Records every block that reaches it. A probe is answered with the latency
// it brought, as the effect's output sink answers.
class Capture : public ADspModule
{
  public:
    Capture(CompoundModule* owner, bool stereo)
        : ADspModule(kCaptureTypeId, "Capture", owner->getSampleRateHz(), owner, false, true)
    {
        if (stereo)
            makeStereoInput("In", StereoRoutine::bind<&Capture::receiveS>(this));
        else
            makeMonoInput("In", MonoRoutine::bind<&Capture::receiveM>(this));
    }
    void reset() override {}
    void clear() { left.clear(), right.clear(), blockSizes.clear(), probes.clear(), latencies.clear(); }

    std::vector<float> left, right; // every sample received (mono: left only)
    std::vector<int> blockSizes;    // frames of each ordinary block
    std::vector<int> latencies;     // latency argument of each ordinary block
    std::vector<int> probes;        // latency of each probe

  private:
    int receiveM(const float* in, int frames, int latency)
    {
        if (frames == 0)
            return probes.push_back(latency), latency;
        left.insert(left.end(), in, in + frames);
        blockSizes.push_back(frames);
        latencies.push_back(latency);
        return 0;
    }
    int receiveS(const float* l, const float* r, int frames, int latency)
    {
        if (frames == 0)
            return probes.push_back(latency), latency;
        left.insert(left.end(), l, l + frames);
        right.insert(right.end(), r, r + frames);
        blockSizes.push_back(frames);
        latencies.push_back(latency);
        return 0;
    }
};

// Takes blocks and keeps nothing but the last sample (a capture allocates,
// which what runs on the audio thread must not; the sample keeps the work
// from being optimised away). A probe is answered with the latency it brought.
class Sink : public ADspModule
{
  public:
    Sink(CompoundModule* owner, bool stereo)
        : ADspModule(kSinkTypeId, "Sink", owner->getSampleRateHz(), owner, false, true)
    {
        if (stereo)
            makeStereoInput("In", StereoRoutine::bind<&Sink::receiveS>(this));
        else
            makeMonoInput("In", MonoRoutine::bind<&Sink::receiveM>(this));
    }
    void reset() override {}
    float last = 0.0f;

  private:
    int receiveM(const float* in, int frames, int latency)
    {
        return frames ? (last = in[frames - 1], 0) : latency;
    }
    int receiveS(const float* l, const float*, int frames, int latency)
    {
        return frames ? (last = l[frames - 1], 0) : latency;
    }
};

class ModuleHarness
{
  public:
    explicit ModuleHarness(unsigned sampleRate = kRate)
        : mEffect(std::make_unique<CompoundModule>(kCompoundTypeId, "Harness", sampleRate, nullptr))
    {
        registerBasicModules();
        GlobalClock::instance().reset();
    }

    CompoundModule& effect() { return *mEffect; }
    unsigned sampleRate() const { return mEffect->getSampleRateHz(); }

    // A module of the factory's table, added to the effect (null when the
    // factory has none for the id).
    ADspModule* create(int typeId)
    {
        return mEffect->adoptModule(DspModuleFactory::instance().create(mEffect.get(), typeId, sampleRate()));
    }
    template <class T> T* create(int typeId) { return dynamic_cast<T*>(create(typeId)); }
    // Any module made by the caller.
    template <class T> T* adopt(std::unique_ptr<T> module)
    {
        return static_cast<T*>(mEffect->adoptModule(std::move(module)));
    }

    Feeder* feedMono(InputPinM* in, std::vector<float> signal = {})
    {
        auto* f = adopt(std::make_unique<Feeder>(mEffect.get(), false));
        f->setSignal(std::move(signal));
        if (in)
            f->mono()->connect(in);
        mFeeders.push_back(f);
        return f;
    }
    Feeder* feedStereo(InputPinS* in, std::vector<float> left = {}, std::vector<float> right = {})
    {
        auto* f = adopt(std::make_unique<Feeder>(mEffect.get(), true));
        f->setSignal(std::move(left), std::move(right));
        if (in)
            f->stereo()->connect(in);
        mFeeders.push_back(f);
        return f;
    }
    // A feeder that modulates a parameter.
    Feeder* modulate(ADspParam* param, std::vector<float> signal)
    {
        Feeder* f = feedMono(nullptr, std::move(signal));
        f->mono()->connectParam(param);
        return f;
    }
    Capture* captureMono(OutputPinM* out)
    {
        auto* c = adopt(std::make_unique<Capture>(mEffect.get(), false));
        out->connect(c->getMonoInput(0));
        return c;
    }
    Capture* captureStereo(OutputPinS* out)
    {
        auto* c = adopt(std::make_unique<Capture>(mEffect.get(), true));
        out->connect(c->getStereoInput(0));
        return c;
    }

    // A sink on an output (see Sink).
    Sink* sinkMono(OutputPinM* out)
    {
        auto* s = adopt(std::make_unique<Sink>(mEffect.get(), false));
        out->connect(s->getMonoInput(0));
        return s;
    }
    Sink* sinkStereo(OutputPinS* out)
    {
        auto* s = adopt(std::make_unique<Sink>(mEffect.get(), true));
        out->connect(s->getStereoInput(0));
        return s;
    }
    // A sink on every output of a module (or on its mono or its stereo ones).
    enum class Outputs
    {
        All,
        Mono,
        Stereo
    };
    void sinkOutputs(ADspModule* m, Outputs which = Outputs::All)
    {
        if (which != Outputs::Stereo)
            for (OutputPinM* out : m->getMonoOutputs())
                sinkMono(out);
        if (which != Outputs::Mono)
            for (OutputPinS* out : m->getStereoOutputs())
                sinkStereo(out);
    }

    // Sets the order in which the feeders push in each block.
    void setFeedOrder(std::vector<Feeder*> order) { mOrder = std::move(order); }

    // One engine block of the given length.
    void runBlock(int frames = kBlockSize)
    {
        mEffect->getParamClock()->tick(frames);
        mEffect->generate(frames);
        for (Feeder* f : mOrder.empty() ? mFeeders : mOrder)
            f->push(frames);
        GlobalClock::instance().advance(static_cast<uint32_t>(frames));
    }
    void runBlocks(int blocks)
    {
        for (int i = 0; i < blocks; ++i)
            runBlock();
    }
    // Enough blocks for at least the given number of samples.
    void runSamples(size_t samples) { runBlocks(static_cast<int>((samples + kBlockSize - 1) / kBlockSize)); }

    // A latency probe from a feeder, with the effect's modules re-armed first.
    int probe(Feeder* from, int latency = 0)
    {
        mEffect->prepareLatencyProbe();
        return from->probe(latency);
    }

  private:
    std::unique_ptr<CompoundModule> mEffect;
    std::vector<Feeder*> mFeeders;
    std::vector<Feeder*> mOrder;
};

// ---------------------------------------------------------------- signals

inline std::vector<float> impulse(size_t length, size_t at = 0, float height = 1.0f)
{
    std::vector<float> v(length, 0.0f);
    if (at < length)
        v[at] = height;
    return v;
}

inline std::vector<float> constant(size_t length, float value)
{
    return std::vector<float>(length, value);
}

// 1, 2, 3, ... (sample n holds n + 1, so a delay of d shows as value - d).
inline std::vector<float> ramp(size_t length, float start = 1.0f)
{
    std::vector<float> v(length);
    for (size_t i = 0; i < length; ++i)
        v[i] = start + static_cast<float>(i);
    return v;
}

// Indexes where the signal changes from the previous sample.
inline std::vector<size_t> changes(const std::vector<float>& v)
{
    std::vector<size_t> at;
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i] != v[i - 1])
            at.push_back(i);
    return at;
}

// Indexes of the samples louder than the threshold (denormal guards and
// round-off stay below it).
inline std::vector<size_t> loud(const std::vector<float>& v, float threshold = 1e-6f)
{
    std::vector<size_t> at;
    for (size_t i = 0; i < v.size(); ++i)
        if (std::fabs(v[i]) > threshold)
            at.push_back(i);
    return at;
}

} // namespace harness
