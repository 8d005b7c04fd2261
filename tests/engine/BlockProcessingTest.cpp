// Block processing: the exact 32-sample delay for any call sizes, bypass,
// accumulate, the deferred reset, passes, the sink and the edit lock.
#include "TestModules.h"

#include "services/GlobalClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <thread>

using namespace enginetest;

namespace
{

// An identity effect: Audio In -> pass -> Audio Out (mono or stereo).
struct Identity
{
    std::unique_ptr<CompoundModule> fx = makeEffect();
    PassM* pass = nullptr;
    explicit Identity(bool stereo = false)
    {
        if (stereo)
        {
            auto* in = stereoIn(*fx);
            auto* out = stereoOut(*fx);
            in->getOutputPin()->connect(out->getInputPin());
        }
        else
        {
            auto* in = monoIn(*fx);
            auto* out = monoOut(*fx);
            pass = add<PassM>(*fx);
            in->getOutputPin()->connect(pass->mIn);
            pass->mOut->connect(out->getInputPin());
        }
        fx->setRunning(true);
    }
};

float signal(int t, int channel)
{
    return static_cast<float>(t + 1) * (channel == 0 ? 1.0f : -0.5f);
}

// Where the outputs lie: apart from the inputs, in their buffers, or each in
// the other side's input buffer.
enum class Buffers
{
    Apart,
    InPlace,
    Crossed
};

// Runs the calls and checks that every output sample is the input 32
// samples earlier (silence for the first 32).
void expectExactDelay(const std::vector<int>& calls, bool stereo, Buffers buffers)
{
    Identity id(stereo);
    int t0 = 0;
    for (int frames : calls)
    {
        std::vector<float> inL(static_cast<size_t>(frames)), inR(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
        {
            inL[static_cast<size_t>(i)] = signal(t0 + i, 0);
            inR[static_cast<size_t>(i)] = signal(t0 + i, 1);
        }
        std::vector<float> outL(static_cast<size_t>(frames), 99.0f), outR(static_cast<size_t>(frames), 99.0f);
        float* oL = buffers == Buffers::InPlace   ? inL.data()
                    : buffers == Buffers::Crossed ? inR.data()
                                                  : outL.data();
        float* oR = buffers == Buffers::InPlace   ? inR.data()
                    : buffers == Buffers::Crossed ? inL.data()
                                                  : outR.data();
        ASSERT_TRUE(id.fx->process(inL.data(), inR.data(), oL, oR, frames, false));
        for (int i = 0; i < frames; ++i)
        {
            const int t = t0 + i;
            const float wantL = t < 32 ? 0.0f : signal(t - 32, 0);
            const float wantR = t < 32 ? 0.0f : signal(t - 32, stereo ? 1 : 0);
            ASSERT_EQ(oL[i], wantL) << "sample " << t;
            ASSERT_EQ(oR[i], wantR) << "sample " << t;
        }
        t0 += frames;
    }
}

TEST(BlockProcessing, IdentityDelaysByExactly32ForEveryCallSize)
{
    for (int frames : {1, 7, 31, 32, 33, 1000, 4096, 5000})
        for (bool stereo : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "frames " << frames << (stereo ? " stereo" : " mono"));
            expectExactDelay(std::vector<int>(40 * 32 / frames + 3, frames), stereo, Buffers::Apart);
        }
}

TEST(BlockProcessing, MixedCallSequencesInPlaceCrossedAndApart)
{
    const std::vector<std::vector<int>> sequences = {
        {7, 7, 7, 7, 7, 100, 1, 4096, 33},
        {1, 31, 32, 33, 0, 1000, 5, 64, 4097},
        {33, 33, 33, 31, 31, 31, 1, 1, 1, 9000},
    };
    for (const auto& seq : sequences)
        for (Buffers buffers : {Buffers::Apart, Buffers::InPlace, Buffers::Crossed})
            for (bool stereo : {false, true})
            {
                SCOPED_TRACE(testing::Message()
                             << seq.size() << " calls, buffers " << static_cast<int>(buffers)
                             << (stereo ? " stereo" : " mono"));
                expectExactDelay(seq, stereo, buffers);
            }
}

TEST(BlockProcessing, SevenFrameCallsRunABlockEveryFifthCall)
{
    Identity id;
    std::vector<int> blocksPerCall;
    float buf[7] = {};
    for (int call = 0; call < 10; ++call)
    {
        const int before = id.pass->blocks;
        id.fx->process(buf, buf, buf, buf, 7, false);
        blocksPerCall.push_back(id.pass->blocks - before);
    }
    // Staged: 39, 14, 21, 28, 35, 10, 17, 24, 31, 38 samples.
    EXPECT_EQ(blocksPerCall, (std::vector<int>{1, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

TEST(BlockProcessing, ZeroFramesRunNothing)
{
    Identity id;
    float buf[64] = {};
    id.fx->process(buf, buf, buf, buf, 64, false);
    const int blocks = id.pass->blocks;
    const uint32_t clock = GlobalClock::instance().getSamplePos();
    EXPECT_TRUE(id.fx->process(buf, buf, buf, buf, 0, false));
    EXPECT_EQ(id.pass->blocks, blocks);
    EXPECT_EQ(GlobalClock::instance().getSamplePos(), clock);
}

TEST(BlockProcessing, BypassAndLoadingPassTheInputAndKeepCounting)
{
    struct Case
    {
        const char* what;
        bool loading;
        bool accumulate;
        bool inPlace;
    };
    const Case cases[] = {
        {"bypassed", false, false, false},
        {"bypassed, accumulating", false, true, false},
        {"bypassed, in place", false, false, true},
        {"loading", true, false, false},
        {"loading, accumulating", true, true, false},
    };
    for (const Case& c : cases)
    {
        Identity id;
        if (c.loading)
            id.fx->setLoading(true);
        else
            id.fx->setBypassed(true);
        float inL[50], inR[50], outL[50], outR[50];
        for (int i = 0; i < 50; ++i)
            inL[i] = static_cast<float>(i), inR[i] = -static_cast<float>(i), outL[i] = 5.0f, outR[i] = 6.0f;
        const uint32_t clock = GlobalClock::instance().getSamplePos();
        float* oL = c.inPlace ? inL : outL;
        float* oR = c.inPlace ? inR : outR;
        EXPECT_TRUE(id.fx->process(inL, inR, oL, oR, 50, c.accumulate)) << c.what;
        EXPECT_EQ(GlobalClock::instance().getSamplePos(), clock + 50) << c.what;
        EXPECT_EQ(id.pass->blocks, 0) << c.what;
        for (int i = 0; i < 50; ++i)
        {
            EXPECT_EQ(oL[i], c.accumulate ? 5.0f : static_cast<float>(i)) << c.what;
            EXPECT_EQ(oR[i], c.accumulate ? 6.0f : -static_cast<float>(i)) << c.what;
        }
    }
}

TEST(BlockProcessing, FirstProcessedCallAfterBypassResetsOnce)
{
    Identity id;
    float buf[64] = {};
    id.fx->process(buf, buf, buf, buf, 64, false);
    id.fx->setBypassed(true); // one reset from switching on
    const int afterSwitch = id.pass->resets;
    id.fx->process(buf, buf, buf, buf, 64, false);
    id.fx->process(buf, buf, buf, buf, 64, false);
    EXPECT_EQ(id.pass->resets, afterSwitch);
    id.fx->setBypassed(false);
    id.fx->process(buf, buf, buf, buf, 64, false);
    EXPECT_EQ(id.pass->resets, afterSwitch + 1);
    id.fx->process(buf, buf, buf, buf, 64, false);
    EXPECT_EQ(id.pass->resets, afterSwitch + 1);
}

TEST(BlockProcessing, OutputStageReplacesNonFiniteSamplesAndCountsThem)
{
    // Calls of 128 hand out every block made; calls of 100 keep 28 samples
    // for the next call: there only the infinities at 70 and 71, which come
    // out in the second call.
    for (const int call : {128, 100})
        for (const bool accumulate : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "call " << call << " accumulate " << accumulate);
            Identity id;
            std::vector<float> in(2 * static_cast<size_t>(call)), outL(in.size(), 0.0f),
                outR(in.size(), 0.0f);
            std::iota(in.begin(), in.end(), 1.0f);
            if (call == 128)
                in[3] = std::numeric_limits<float>::quiet_NaN();
            in[70] = std::numeric_limits<float>::infinity();
            in[71] = -std::numeric_limits<float>::infinity();
            const uint64_t count = call == 128 ? 6u : 4u;
            const int resetsBefore = id.pass->resets;
            id.fx->process(in.data(), in.data(), outL.data(), outR.data(), call, accumulate);
            // Each on both outputs, counted when made.
            EXPECT_EQ(id.fx->getNonFiniteOutputCount(), count);
            id.fx->process(in.data() + call, in.data() + call, outL.data() + call, outR.data() + call, call,
                           accumulate);
            for (size_t i = 32; i < in.size(); ++i)
            {
                const float x = in[i - 32];
                const float want = std::isfinite(x) ? x : 0.0f;
                ASSERT_EQ(outL[i], want) << i;
                ASSERT_EQ(outR[i], want) << i;
            }
            EXPECT_EQ(id.fx->getNonFiniteOutputCount(), count);
            // The modules started afresh before the next block.
            EXPECT_EQ(id.pass->resets, resetsBefore + 1);
        }
}

// Two passes whose finite blocks add up to an infinity: silenced and
// counted like one delivered.
TEST(BlockProcessing, OutputStageReplacesPassesThatAddUpToAnInfinity)
{
    for (const int call : {128, 100})
    {
        SCOPED_TRACE(testing::Message() << "call " << call);
        auto fx = makeEffect();
        monoIn(*fx)->getOutputPin()->connect(monoOut(*fx)->getInputPin());
        stereoIn(*fx)->getOutputPin()->connect(stereoOut(*fx)->getInputPin());
        fx->setRunning(true);
        std::vector<float> inL(static_cast<size_t>(call), 1.0f), inR(inL), outL(inL.size()), outR(inL.size());
        inL[40] = 3e38f; // the mono pass and the stereo pass each hand out 3e38 on the left
        fx->process(inL.data(), inR.data(), outL.data(), outR.data(), call, false);
        EXPECT_EQ(outL[72], 0.0f);
        EXPECT_EQ(outR[72], 3e38f + 1.0f); // the mono pass and the stereo pass's 1
        EXPECT_EQ(outL[73], 2.0f);
        EXPECT_EQ(fx->getNonFiniteOutputCount(), 1u);
    }
}

TEST(BlockProcessing, AccumulateAddsTheDelayedSignal)
{
    // Unlike sides: a rising ramp on the left, a falling one below a DC
    // offset on the right, onto unlike outputs; a side taken for the other
    // shows. A mono effect hears its left input on both sides.
    for (const bool stereo : {false, true})
    {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        Identity id(stereo);
        std::vector<float> inL(96), inR(96), outL(96, 1.0f), outR(96, -2.0f);
        for (size_t i = 0; i < 96; ++i)
        {
            inL[i] = static_cast<float>(i + 1);
            inR[i] = -0.25f - static_cast<float>(i) * 0.5f;
        }
        id.fx->process(inL.data(), inR.data(), outL.data(), outR.data(), 96, true);
        for (size_t i = 0; i < 96; ++i)
        {
            const float left = i < 32 ? 0.0f : inL[i - 32];
            const float right = i < 32 ? 0.0f : (stereo ? inR : inL)[i - 32];
            ASSERT_EQ(outL[i], 1.0f + left) << i;
            ASSERT_EQ(outR[i], -2.0f + right) << i;
        }
    }
}

TEST(BlockProcessing, MonoEffectFeedsBothOutputsFromTheLeftInput)
{
    Identity id;
    std::vector<float> inL(64, 0.25f), inR(64, 9.0f), outL(64), outR(64);
    id.fx->process(inL.data(), inR.data(), outL.data(), outR.data(), 64, false);
    for (int i = 32; i < 64; ++i)
    {
        EXPECT_EQ(outL[static_cast<size_t>(i)], 0.25f);
        EXPECT_EQ(outR[static_cast<size_t>(i)], 0.25f);
    }
}

TEST(BlockProcessing, EffectWithoutTerminalsReturnsFalseAndTouchesNothing)
{
    auto fx = makeEffect();
    add<PassM>(*fx);
    fx->setRunning(true);
    float in[32], out[32];
    std::fill(std::begin(in), std::end(in), 1.0f);
    std::fill(std::begin(out), std::end(out), 3.0f);
    const uint32_t clock = GlobalClock::instance().getSamplePos();
    EXPECT_FALSE(fx->process(in, in, out, out, 32, false));
    EXPECT_EQ(GlobalClock::instance().getSamplePos(), clock);
    EXPECT_EQ(out[0], 3.0f);
}

TEST(BlockProcessing, ClockAdvances32PerBlockPerPass)
{
    struct Case
    {
        bool mono, stereo;
        uint32_t perBlock;
    };
    for (const Case& c : {Case{true, false, 32}, Case{false, true, 32}, Case{true, true, 64}})
    {
        auto fx = makeEffect();
        if (c.mono)
            monoIn(*fx)->getOutputPin()->connect(monoOut(*fx)->getInputPin());
        if (c.stereo)
            stereoIn(*fx)->getOutputPin()->connect(stereoOut(*fx)->getInputPin());
        fx->setRunning(true);
        std::vector<float> buf(128, 0.0f);
        const uint32_t clock = GlobalClock::instance().getSamplePos();
        fx->process(buf.data(), buf.data(), buf.data(), buf.data(), 96, false); // 3 blocks
        EXPECT_EQ(GlobalClock::instance().getSamplePos() - clock, 3 * c.perBlock);
    }
}

// An effect with both pairs: both passes are heard, and a pair that
// delivers nothing adds silence (never the block's old memory).
TEST(BlockProcessing, MonoAndStereoPairsAreBothHeard)
{
    struct Case
    {
        bool monoWired, stereoWired;
        float left, right;
    };
    for (const Case& c : {Case{true, true, 2.0f, 1.5f}, Case{false, true, 1.0f, 0.5f},
                          Case{true, false, 1.0f, 1.0f}, Case{false, false, 0.0f, 0.0f}})
    {
        SCOPED_TRACE(testing::Message() << "mono " << c.monoWired << " stereo " << c.stereoWired);
        auto fx = makeEffect();
        auto* mIn = monoIn(*fx);
        auto* mOut = monoOut(*fx);
        auto* sIn = stereoIn(*fx);
        auto* sOut = stereoOut(*fx);
        if (c.monoWired)
            mIn->getOutputPin()->connect(mOut->getInputPin());
        if (c.stereoWired)
            sIn->getOutputPin()->connect(sOut->getInputPin());
        fx->setRunning(true);
        std::vector<float> inL(64, 1.0f), inR(64, 0.5f), outL(64), outR(64);
        for (int round = 0; round < 3; ++round)
        {
            fx->process(inL.data(), inR.data(), outL.data(), outR.data(), 64, false);
            EXPECT_EQ(outL[40], c.left);  // mono (left) + stereo left
            EXPECT_EQ(outR[40], c.right); // mono (left) + stereo right
        }
    }
}

// Mono to stereo (the block on both sides) and stereo to mono (the left
// side), the way the converters cross from one pair's path to the other's.
class Widen : public ADspModule
{
  public:
    explicit Widen(CompoundModule* owner) : ADspModule(1010, "Widen", kRate, owner, false, true)
    {
        mIn = makeMonoInput("In", MonoRoutine::bind<&Widen::receiveIn>(this));
        mOut = makeStereoOutput("Out");
    }
    void reset() override {}
    int receiveIn(const float* in, int frames, int latency) { return mOut->push(in, in, frames, latency); }
    InputPinM* mIn;
    OutputPinS* mOut;
};

class Narrow : public ADspModule
{
  public:
    explicit Narrow(CompoundModule* owner) : ADspModule(1011, "Narrow", kRate, owner, false, true)
    {
        mIn = makeStereoInput("In", StereoRoutine::bind<&Narrow::receiveIn>(this));
        mOut = makeMonoOutput("Out");
    }
    void reset() override {}
    int receiveIn(const float* l, const float*, int frames, int latency)
    {
        return mOut->push(l, frames, latency);
    }
    InputPinS* mIn;
    OutputPinM* mOut;
};

// Both pairs of terminals, one pair's input wired across to the other
// pair's output and both other terminals unwired: the block one pass sends
// across is heard in the call that made it, 32 samples late like the
// pair's own; and no pass writes where a sink was left by an earlier call
// (the host's previous output buffer) or an earlier slice of a long call.
TEST(BlockProcessing, APathAcrossToTheOtherPairsOutputIsHeardInItsOwnCall)
{
    constexpr float kUntouched = 55.0f;
    for (bool monoToStereo : {true, false})
        for (int frames : {1, 33, 512, 5000, 8192})
            for (bool inPlace : {false, true})
            {
                SCOPED_TRACE(testing::Message()
                             << (monoToStereo ? "mono to stereo" : "stereo to mono") << ", " << frames
                             << " frames" << (inPlace ? " in place" : ""));
                auto fx = makeEffect();
                auto* sIn = stereoIn(*fx);
                auto* mIn = monoIn(*fx);
                if (monoToStereo)
                {
                    auto* widen = add<Widen>(*fx);
                    mIn->getOutputPin()->connect(widen->mIn);
                    widen->mOut->connect(stereoOut(*fx)->getInputPin());
                    monoOut(*fx);
                }
                else
                {
                    auto* narrow = add<Narrow>(*fx);
                    sIn->getOutputPin()->connect(narrow->mIn);
                    narrow->mOut->connect(monoOut(*fx)->getInputPin());
                    stereoOut(*fx);
                }
                fx->setRunning(true);
                // Two sets of buffers in turn, as a double-buffering host
                // hands them out; the set not in use holds a mark. The
                // right input is unlike the left, which alone crosses.
                const size_t n = static_cast<size_t>(frames);
                std::vector<float> sets[2][2] = {{std::vector<float>(n), std::vector<float>(n)},
                                                 {std::vector<float>(n), std::vector<float>(n)}};
                std::vector<float> outs[2][2] = {{std::vector<float>(n), std::vector<float>(n)},
                                                 {std::vector<float>(n), std::vector<float>(n)}};
                const int calls = std::max(6, 200 / frames);
                for (int call = 0; call < calls; ++call)
                {
                    auto& in = sets[call % 2];
                    auto& out = inPlace ? in : outs[call % 2];
                    for (size_t i = 0; i < n; ++i)
                    {
                        in[0][i] = signal(call * frames + static_cast<int>(i), 0);
                        in[1][i] = signal(call * frames + static_cast<int>(i), 1);
                    }
                    const std::vector<float> given = in[0];
                    ASSERT_TRUE(
                        fx->process(in[0].data(), in[1].data(), out[0].data(), out[1].data(), frames, false));
                    for (size_t i = 0; i < n; ++i)
                    {
                        const int t = call * frames + static_cast<int>(i);
                        const float want = t < 32 ? 0.0f : signal(t - 32, 0);
                        ASSERT_EQ(out[0][i], want) << "sample " << t;
                        ASSERT_EQ(out[1][i], want) << "sample " << t;
                    }
                    if (!inPlace)
                    {
                        EXPECT_EQ(in[0], given);
                    }
                    auto& idle = inPlace ? sets[(call + 1) % 2] : outs[(call + 1) % 2];
                    for (size_t i = 0; call > 0 && i < n; ++i)
                    {
                        ASSERT_EQ(idle[0][i], kUntouched) << "the previous call's buffer, sample " << i;
                        ASSERT_EQ(idle[1][i], kUntouched) << "the previous call's buffer, sample " << i;
                    }
                    std::fill(out[0].begin(), out[0].end(), kUntouched);
                    std::fill(out[1].begin(), out[1].end(), kUntouched);
                }
            }
}

TEST(BlockProcessing, UnwiredOutputGivesSilenceNotOldMemory)
{
    auto fx = makeEffect();
    monoIn(*fx);
    monoOut(*fx);
    fx->setRunning(true);
    std::vector<float> in(4096, 1.0f), out(4096, 7.0f);
    for (int round = 0; round < 3; ++round)
    {
        fx->process(in.data(), in.data(), out.data(), out.data(), 4096, false);
        for (float v : out)
            ASSERT_EQ(v, 0.0f);
    }
}

TEST(BlockProcessing, SourcesGenerateBeforeTheInputIsPushed)
{
    auto fx = makeEffect();
    monoIn(*fx);
    auto* out = monoOut(*fx);
    auto* ramp = add<Ramp>(*fx);
    ramp->mOut->connect(out->getInputPin());
    fx->setRunning(true);
    std::vector<float> buf(96, 0.0f);
    fx->process(buf.data(), buf.data(), buf.data(), buf.data(), 96, false);
    for (int i = 0; i < 96; ++i)
        EXPECT_EQ(buf[static_cast<size_t>(i)], static_cast<float>(i + 1));
}

// While the GUI holds the edit lock the sound passes; the next processed
// call resets every module once.
TEST(BlockProcessing, MissedEditLockPassesThroughAndResetsAfterwards)
{
    Identity id;
    float buf[64] = {};
    id.fx->process(buf, buf, buf, buf, 64, false);
    const int resets = id.pass->resets;
    const int blocks = id.pass->blocks;
    {
        EditLock::Guard editing(id.fx->getEditLock());
        std::thread audio(
            [&]
            {
                float in[64], out[64];
                std::fill(std::begin(in), std::end(in), 0.5f);
                EXPECT_TRUE(id.fx->process(in, in, out, out, 64, false));
                EXPECT_EQ(out[10], 0.5f);
            });
        audio.join();
    }
    EXPECT_EQ(id.pass->blocks, blocks);
    id.fx->process(buf, buf, buf, buf, 64, false);
    EXPECT_EQ(id.pass->resets, resets + 1);
}

// With tick set a stopped effect is updated and generates one sample before
// the probe; a running one is probed as it stands, so that a host's query
// while it plays moves nothing on (no reset follows to set it back).
TEST(BlockProcessing, LatencyWithTickGeneratesOneSampleOnlyWhileStopped)
{
    struct Case
    {
        bool running;
        float generated;
    };
    for (const Case c : {Case{false, 1.0f}, Case{true, 0.0f}})
    {
        SCOPED_TRACE(c.running ? "running" : "stopped");
        Identity id;
        id.fx->setRunning(c.running);
        auto* ramp = add<Ramp>(*id.fx);
        id.pass->mDelay = 3;
        const uint32_t clock = GlobalClock::instance().getSamplePos();
        EXPECT_EQ(id.fx->getLatency(true), 35);
        EXPECT_EQ(ramp->mNext, c.generated);
        EXPECT_EQ(id.fx->getStoredLatency(), 35);
        EXPECT_EQ(id.fx->getLatency(false), 35);
        EXPECT_EQ(ramp->mNext, c.generated);
        EXPECT_EQ(GlobalClock::instance().getSamplePos(), clock);
        id.fx->setLoading(true);
        EXPECT_EQ(id.fx->getLatency(true), 0);
    }
}

TEST(BlockProcessing, ClockFromHostPosition)
{
    auto fx = makeEffect();
    fx->setHostTempo(120.0);
    fx->setClockFromPpq(2.0); // one second at 120 bpm
    EXPECT_EQ(GlobalClock::instance().getSamplePos(), 44100u);
    auto noTempo = makeEffect();
    noTempo->setClockFromPpq(8.0); // unknown tempo: the clock stays
    EXPECT_EQ(GlobalClock::instance().getSamplePos(), 44100u);
}

} // namespace
