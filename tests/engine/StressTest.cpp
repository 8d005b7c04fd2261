// Processing on one thread while another edits the effect: adds, wires,
// deletes, reloads, exports and learns. Nothing may crash, and the
// sanitizers (ASan/UBSan, or TSan in its own build) must stay silent.
#include "TestModules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

using namespace enginetest;

namespace
{

// A lean module: gain from a smoothed parameter, optional source.
class Lean : public ADspModule
{
  public:
    // Gives the module one mono input that runs receiveIn, one output and a smoothed gain. It
    // calls its own tick once so mGainNow takes the parameter's value before the clock's first
    // tick, then observes the clock so each later tick refreshes it.
    Lean(CompoundModule* owner, bool source)
        : ADspModule(1020, "Lean", kRate, owner, true, true), mSource(source)
    {
        mIn = makeMonoInput("In", MonoRoutine::bind<&Lean::receiveIn>(this));
        mOut = makeMonoOutput("Out");
        mGain = makeParam<ADspParam>("Gain", 0.0f, 1.0f, 0.5f);
        mGain->setSmoothing(true);
        paramClockTick(kBlockSize);
        getParamClock()->addObserver(this);
    }
    // build makes about one module in four a source (rng() % 4 == 0); case 0 of the test always
    // adds non-sources.
    bool isSource() override { return mSource; }
    void generate(int frames) override
    {
        // frames must not exceed kBlockSize. The output is a ramp 0, 0.01, 0.02, … pushed with
        // latency 0, whatever the input.
        float out[kBlockSize];
        for (int i = 0; i < frames; ++i)
            out[i] = 0.01f * static_cast<float>(i);
        mOut->push(out, frames, 0);
    }
    void paramClockTick(int) override { mGainNow = mGain->getValue(0); }
    void reset() override {}
    // When bypassed, the input passes through with its latency unchanged. Otherwise every sample
    // is scaled by the gain taken at the last clock tick, not per sample. The return value is
    // whatever the output's push returns.
    int receiveIn(const float* in, int frames, int latency)
    {
        if (isBypassed())
            return mOut->push(in, frames, latency);
        float out[kBlockSize];
        for (int i = 0; i < frames; ++i)
            out[i] = in[i] * mGainNow;
        return mOut->push(out, frames, latency);
    }
    InputPinM* mIn;
    OutputPinM* mOut;
    ADspParam* mGain;
    float mGainNow = 0.5f;
    bool mSource;
};

// Chains 0 to 5 Lean modules from the effect's mono input to its mono output, each output feeding
// the next input. For example, with n = 0 the input is wired straight to the output.
void build(CompoundModule& fx, std::mt19937& rng)
{
    auto* in = monoIn(fx);
    auto* out = monoOut(fx);
    OutputPinM* at = in->getOutputPin();
    const int n = static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i)
    {
        auto* m = add<Lean>(fx, rng() % 4 == 0);
        at->connect(m->mIn);
        at = m->mOut;
    }
    at->connect(out->getInputPin());
}

TEST(Stress, ProcessingWhileTheGraphIsEdited)
{
    auto fx = makeEffect();
    std::mt19937 rng(12345);
    build(*fx, rng);
    fx->setRunning(true);

    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    std::atomic<bool> bad{false};
    std::thread audio(
        [&]
        {
            // process writes into the same buffers it reads, so they are refilled with 0.25 before
            // every call.
            std::vector<float> l(256), r(256);
            int frames = 1;
            while (!stop.load())
            {
                for (size_t i = 0; i < l.size(); ++i)
                    l[i] = r[i] = 0.25f;
                fx->process(l.data(), r.data(), l.data(), r.data(), frames, false);
                for (int i = 0; i < frames; ++i)
                    if (!std::isfinite(l[static_cast<size_t>(i)]))
                        bad = true;
                // Frame counts vary so that calls do not line up with kBlockSize. From 1 they go
                // 38, 75, 112, 149, 186, 223; then 223 % 256 + 37 = 260, which is over 256, so the
                // count goes back to 1.
                frames = frames % 256 + 37;
                if (frames > 256)
                    frames = 1;
                calls.fetch_add(1);
            }
        });

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int edits = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        // Deleting modules can empty the effect. Several cases below index with rng() %
        // kids.size(), which needs at least one child.
        if (fx->getChildren().empty())
            build(*fx, rng);
        // kids refers to the live list of children, so additions and deletions in a case show up
        // in it at once.
        const auto& kids = fx->getChildren();
        switch (rng() % 9)
        {
        case 0:
        { // add and wire a module after a random output
            auto* m = add<Lean>(*fx, false);
            auto* from = kids[rng() % kids.size()].get();
            if (auto* o = from->getMonoOutput(0))
                o->connect(m->mIn);
            // The terminals can be deleted by case 1, so there may be no audio out; the new
            // module's output then stays unwired.
            if (auto* out = fx->findMonoAudioOut())
                m->mOut->connect(static_cast<Terminator*>(out->getOwner())->getInputPin());
            break;
        }
        case 1: // delete a random module (terminals included)
            if (!kids.empty())
                fx->deleteModule(kids[rng() % kids.size()].get());
            break;
        case 2:
        { // reload: everything goes, a new graph comes, as a load does
            // A reload happens under the edit lock with the loading flag set around it, so the
            // audio thread never sees a half-built graph as a finished one.
            EditLock::Guard guard(fx->getEditLock());
            fx->setLoading(true);
            fx->deleteAllModules();
            build(*fx, rng);
            fx->setLoading(false);
            break;
        }
        case 3:
        { // modulation wiring
            auto* a = kids[rng() % kids.size()].get();
            auto* b = kids[rng() % kids.size()].get();
            if (a->getMonoOutput(0) && b->getParam(0) && !b->getParam(0)->isHidden())
                a->getMonoOutput(0)->connectParam(b->getParam(0));
            break;
        }
        case 4:
        { // export toggling and a nested effect
            // A nested effect is added each time this case runs; the size check below keeps the
            // growth in bounds.
            auto* nested = addNested(*fx, "Inner");
            build(*nested, rng);
            nested->rebuildExports();
            fx->rebuildExports();
            for (ADspParam* p : std::vector<ADspParam*>(fx->getChildren().front()->getParams()))
                fx->setParamExported(p, rng() % 2 == 0);
            break;
        }
        case 5:
        { // MIDI learn and control changes
            auto* m = kids.empty() ? nullptr : kids[rng() % kids.size()].get();
            if (m && m->getParam(0) && !m->getParam(0)->isHidden())
                fx->startMidiLearn(m->getParam(0));
            fx->handleMidi(0xB0, static_cast<int>(rng() % 4), static_cast<int>(rng() % 128));
            break;
        }
        case 6:
            fx->setBypassed(rng() % 2 == 0);
            break;
        case 7:
        { // parameter edits under the lock (values are word-sized fields)
            EditLock::Guard guard(fx->getEditLock());
            for (auto& c : kids)
                if (auto* p = c->getParam(0); p && !p->isHidden())
                    p->setValue(static_cast<float>(rng() % 100) / 100.0f);
            break;
        }
        default:
            fx->getLatency(rng() % 2 == 0);
            break;
        }
        // Past 60 children the whole graph is cleared and rebuilt under the lock.
        if (fx->getChildren().size() > 60)
        {
            EditLock::Guard guard(fx->getEditLock());
            fx->deleteAllModules();
            build(*fx, rng);
        }
        ++edits;
    }
    stop = true;
    audio.join();
    // Only finite output counts as a pass, and both threads must have made real progress: over 100
    // process calls and over 100 edits in the three seconds.
    EXPECT_FALSE(bad.load());
    EXPECT_GT(calls.load(), 100);
    EXPECT_GT(edits, 100);
}

} // namespace
