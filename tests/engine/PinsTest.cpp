// Pins: push answers, latency probes through chains and fans, wiring order.
#include "TestModules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

using namespace enginetest;

namespace
{

// What the connections answer, and what their output answers.
struct AnswerCase
{
    std::vector<int> answers;
    int expected;
};
const AnswerCase kAnswerCases[] = {
    {{}, -1},
    {{5, -1, 3}, 3},
    {{-1, -5}, -1},
    {{1000000}, -1},
    {{999999, 1000001}, 999999},
    {{0, 7}, 0},
    {{7}, 7},
    {{0}, 0},
    {{-1}, -1},
    {{-5}, -1},
    {{999999}, 999999},
    {{-1, 1000000}, -1},
};

TEST(Push, AnswerIsTheSmallestValidAnswer)
{
    for (const AnswerCase& c : kAnswerCases)
    {
        auto fx = makeEffect();
        auto* src = add<PassM>(*fx);
        for (int a : c.answers)
            src->mOut->connect(add<Answer>(*fx, a)->mIn);
        float block[kBlockSize] = {};
        EXPECT_EQ(src->mOut->push(block, kBlockSize, 0), c.expected) << "answers " << c.answers.size();
        // The same through a stereo output.
        auto* srcS = add<PassS>(*fx);
        for (int a : c.answers)
            srcS->mOut->connect(add<AnswerS>(*fx, a)->mIn);
        EXPECT_EQ(srcS->mOut->push(block, block, kBlockSize, 0), c.expected)
            << "stereo, answers " << c.answers.size();
    }
}

// A module with several outputs folds their answers by the same rule.
TEST(Push, SeveralOutputsAnswerLikeOneOutputWithSeveralConnections)
{
    for (const AnswerCase& c : kAnswerCases)
    {
        LatencyAnswer combined;
        for (int a : c.answers)
            combined.take(a);
        EXPECT_EQ(combined.get(), c.expected) << "answers " << c.answers.size();
    }
    EXPECT_EQ(combineLatencyAnswers({-1, 1000000}), -1);
    EXPECT_EQ(combineLatencyAnswers({12, 4}), 4);
}

TEST(Push, ParameterTapReceivesTheBlockButNeverAnswers)
{
    auto fx = makeEffect();
    auto* src = add<PassM>(*fx);
    auto* target = add<PassM>(*fx);
    auto* answer = add<Answer>(*fx, 9);
    src->mOut->connect(answer->mIn);
    src->mOut->connectParam(target->mGain);
    float block[kBlockSize];
    for (int i = 0; i < kBlockSize; ++i)
        block[i] = 0.1f * static_cast<float>(i);
    EXPECT_EQ(src->mOut->push(block, kBlockSize, 0), 9);
    EXPECT_FLOAT_EQ(target->mGain->getValue(5), 0.5f);
}

// Whatever wiring an output has been through, a push reaches exactly the
// inputs and parameters it feeds now, each once: the lone connection an
// output keeps at hand follows every connect, move and disconnect.
TEST(Push, ReachesExactlyWhatTheOutputFeedsAfterEveryEdit)
{
    enum Edit
    {
        Connect,
        Disconnect,
        MoveAway,
        Tap,
        Untap,
    };
    struct Step
    {
        Edit edit;
        int dest;
    };
    const std::vector<std::vector<Step>> cases = {
        {{Connect, 0}, {Tap, 1}, {Untap, 1}, {Connect, 1}, {Disconnect, 0}, {Disconnect, 1}},
        {{Tap, 0}, {Connect, 0}, {Connect, 0}, {Untap, 0}, {MoveAway, 0}, {Connect, 2}},
        {{Connect, 0}, {Connect, 1}, {Connect, 2}, {Disconnect, 1}, {Disconnect, 0}, {Tap, 2}, {Untap, 2}},
        {{Connect, 1}, {MoveAway, 1}, {Connect, 1}, {Connect, 0}, {MoveAway, 1}, {Disconnect, 0}},
    };
    for (size_t c = 0; c < cases.size(); ++c)
    {
        auto fx = makeEffect();
        auto* src = add<PassM>(*fx);
        auto* other = add<PassM>(*fx);
        auto* srcS = add<PassS>(*fx);
        auto* otherS = add<PassS>(*fx);
        PassM* dests[3];
        PassS* destsS[3];
        for (int i = 0; i < 3; ++i)
        {
            dests[i] = add<PassM>(*fx);
            destsS[i] = add<PassS>(*fx);
        }
        bool wired[3] = {};
        bool tapped[3] = {};
        for (size_t s = 0; s < cases[c].size(); ++s)
        {
            const Step& step = cases[c][s];
            const int d = step.dest;
            switch (step.edit)
            {
            case Connect:
                src->mOut->connect(dests[d]->mIn);
                srcS->mOut->connect(destsS[d]->mIn);
                wired[d] = true;
                break;
            case Disconnect:
                dests[d]->mIn->disconnect();
                destsS[d]->mIn->disconnect();
                wired[d] = false;
                break;
            case MoveAway:
                other->mOut->connect(dests[d]->mIn);
                otherS->mOut->connect(destsS[d]->mIn);
                wired[d] = false;
                break;
            case Tap:
                src->mOut->connectParam(dests[d]->mGain);
                tapped[d] = true;
                break;
            case Untap:
                dests[d]->mGain->disconnect();
                tapped[d] = false;
                break;
            }
            for (int i = 0; i < 3; ++i)
                dests[i]->blocks = destsS[i]->blocks = 0;
            float block[kBlockSize];
            const float level = 0.25f * static_cast<float>(s + 1);
            std::fill(block, block + kBlockSize, level);
            src->mOut->push(block, kBlockSize, 0);
            srcS->mOut->push(block, block, kBlockSize, 0);
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_EQ(dests[i]->blocks, wired[i] ? 1 : 0)
                    << "case " << c << " step " << s << " input " << i;
                EXPECT_EQ(destsS[i]->blocks, wired[i] ? 1 : 0)
                    << "case " << c << " step " << s << " stereo input " << i;
                if (tapped[i])
                {
                    EXPECT_FLOAT_EQ(dests[i]->mGain->getValue(0), level)
                        << "case " << c << " step " << s << " parameter " << i;
                }
            }
        }
    }
}

// A chain of modules each adding its delay to a probe; a fan answers its
// shortest branch; a branch that reaches no end answers -1 and is ignored.
TEST(Latency, ChainsAndFansAnswerTheShortestPath)
{
    struct Case
    {
        const char* what;
        std::vector<int> chain;                 // delays in front of the fan
        std::vector<std::vector<int>> branches; // delays of each branch
        std::vector<bool> reachesEnd;           // per branch
        int expected;
    };
    const Case cases[] = {
        {"straight wire", {}, {{}}, {true}, 0},
        {"chain", {3, 4, 5}, {{}}, {true}, 12},
        {"fan takes the shortest", {2}, {{10}, {4, 1}, {7}}, {true, true, true}, 7},
        {"dead-end branch ignored", {}, {{1}, {6}}, {false, true}, 6},
        {"no branch reaches an end", {5}, {{1}, {2}}, {false, false}, -1},
    };
    for (const Case& c : cases)
    {
        auto fx = makeEffect();
        auto* head = add<PassM>(*fx);
        OutputPinM* at = head->mOut;
        for (int d : c.chain)
        {
            auto* m = add<PassM>(*fx, d);
            at->connect(m->mIn);
            at = m->mOut;
        }
        for (size_t b = 0; b < c.branches.size(); ++b)
        {
            OutputPinM* end = at;
            for (int d : c.branches[b])
            {
                auto* m = add<PassM>(*fx, d);
                end->connect(m->mIn);
                end = m->mOut;
            }
            if (c.reachesEnd[b])
                end->connect(add<Tail>(*fx)->mIn);
        }
        float silence[kBlockSize] = {};
        EXPECT_EQ(head->mIn->receive(silence, 0), c.expected) << c.what;
    }
}

// Through the effect: the sink ends the probe and the staging adds 32.
TEST(Latency, EffectAddsItsStagingDelay)
{
    auto fx = makeEffect();
    auto* in = monoIn(*fx);
    auto* out = monoOut(*fx);
    auto* a = add<PassM>(*fx, 3);
    auto* b = add<PassM>(*fx, 4);
    in->getOutputPin()->connect(a->mIn);
    a->mOut->connect(b->mIn);
    b->mOut->connect(out->getInputPin());
    EXPECT_EQ(fx->getLatency(false), 39);
}

TEST(Latency, NoPathStillReportsTheStagingDelay)
{
    auto fx = makeEffect();
    monoIn(*fx);
    monoOut(*fx); // not wired
    EXPECT_EQ(fx->getLatency(false), 32);
    auto empty = makeEffect();
    EXPECT_EQ(empty->getLatency(false), 0);
}

// A bypassed module forwards the latency it received, so upstream delay
// stays in the host's delay compensation.
TEST(Latency, BypassedModuleForwardsTheLatencyItReceives)
{
    auto fx = makeEffect();
    auto* in = monoIn(*fx);
    auto* out = monoOut(*fx);
    auto* first = add<PassM>(*fx, 10);
    auto* second = add<PassM>(*fx, 5);
    in->getOutputPin()->connect(first->mIn);
    first->mOut->connect(second->mIn);
    second->mOut->connect(out->getInputPin());
    EXPECT_EQ(fx->getLatency(false), 47);
    second->setBypassed(true);
    EXPECT_EQ(fx->getLatency(false), 42);
}

TEST(Latency, StereoChain)
{
    auto fx = makeEffect();
    auto* in = stereoIn(*fx);
    auto* out = stereoOut(*fx);
    auto* m = add<PassS>(*fx, 12);
    in->getOutputPin()->connect(m->mIn);
    m->mOut->connect(out->getInputPin());
    EXPECT_EQ(fx->getLatency(false), 44);
}

// A loop without delay: the block that comes round again is dropped
// instead of recursing forever.
// A doubler that takes blocks it may overwrite in place, and counts how each
// block came: copied (the block belongs to someone else) or in place.
class Doubler : public ADspModule
{
  public:
    explicit Doubler(CompoundModule* owner) : ADspModule(1006, "Doubler", kRate, owner, true, true)
    {
        mIn = makeMonoInput("In", MonoRoutine::bind<&Doubler::receiveIn, &Doubler::receiveInPlace>(this));
        mOut = makeMonoOutput("Out");
    }
    void reset() override {}
    int receiveIn(const float* in, int frames, int latency)
    {
        ++copied;
        seen = in[0];
        float out[kBlockSize];
        for (int i = 0; i < frames; ++i)
            out[i] = 2.0f * in[i];
        return mOut->pushScratch(out, frames, latency);
    }
    int receiveInPlace(float* block, int frames, int latency)
    {
        ++inPlace;
        seen = block[0];
        for (int i = 0; i < frames; ++i)
            block[i] *= 2.0f;
        return mOut->pushScratch(block, frames, latency);
    }
    InputPinM* mIn;
    OutputPinM* mOut;
    int copied = 0;
    int inPlace = 0;
    float seen = 0.0f;
};

// A block handed on as scratch is overwritten only by a lone receiver that
// works in place; wherever anyone else reads it (a second input, a
// parameter, the sender after a plain push) every receiver gets it as it
// was. Each row: the wiring behind the sender, how it pushes, what every
// doubler saw and how, and what is left in the sender's block.
TEST(Push, AScratchBlockIsWrittenInPlaceOnlyWhereNobodyElseReadsIt)
{
    struct Case
    {
        const char* wiring;
        bool scratch;              // pushScratch instead of push
        std::vector<float> seen;   // by each doubler, in order
        std::vector<bool> inPlace; // how each doubler got its block
        float left;                // the sender's block afterwards
    };
    const Case cases[] = {
        {"one", true, {1.0f}, {true}, 2.0f},
        {"one", false, {1.0f}, {false}, 1.0f},
        {"two", true, {1.0f, 1.0f}, {false, false}, 1.0f},
        {"one+tap", true, {1.0f}, {false}, 1.0f},
        {"chain", true, {1.0f, 2.0f}, {true, true}, 4.0f},
        {"chain", false, {1.0f, 2.0f}, {false, true}, 1.0f},
        {"fan-after", true, {1.0f, 2.0f, 2.0f}, {true, false, false}, 2.0f},
        {"copier", true, {}, {}, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.wiring) + (c.scratch ? " scratch" : " plain"));
        auto fx = makeEffect();
        auto* src = add<PassM>(*fx);
        auto* tapped = add<PassM>(*fx);
        std::vector<Doubler*> d;
        const std::string w = c.wiring;
        const auto doubler = [&]
        {
            d.push_back(add<Doubler>(*fx));
            return d.back();
        };
        if (w == "one" || w == "one+tap")
            src->mOut->connect(doubler()->mIn);
        if (w == "one+tap")
            src->mOut->connectParam(tapped->mGain);
        if (w == "two")
        {
            src->mOut->connect(doubler()->mIn);
            src->mOut->connect(doubler()->mIn);
        }
        if (w == "chain")
        {
            src->mOut->connect(doubler()->mIn);
            d[0]->mOut->connect(doubler()->mIn);
        }
        if (w == "fan-after")
        {
            src->mOut->connect(doubler()->mIn);
            d[0]->mOut->connect(doubler()->mIn);
            d[0]->mOut->connect(doubler()->mIn);
        }
        auto* copier = add<PassM>(*fx);
        if (w == "copier")
            src->mOut->connect(copier->mIn);
        float block[kBlockSize];
        std::fill(std::begin(block), std::end(block), 1.0f);
        if (c.scratch)
            src->mOut->pushScratch(block, kBlockSize, 0);
        else
            src->mOut->push(block, kBlockSize, 0);
        ASSERT_EQ(d.size(), c.seen.size());
        for (size_t i = 0; i < d.size(); ++i)
        {
            EXPECT_EQ(d[i]->seen, c.seen[i]) << "doubler " << i;
            EXPECT_EQ(d[i]->inPlace, c.inPlace[i] ? 1 : 0) << "doubler " << i;
            EXPECT_EQ(d[i]->copied, c.inPlace[i] ? 0 : 1) << "doubler " << i;
        }
        if (c.scratch && kScratchSpoiltAfterUse)
        {
            // Handed on, the block is nobody's: the sanitizer build spoils it.
            EXPECT_TRUE(std::isnan(block[0]));
            EXPECT_TRUE(std::isnan(block[kBlockSize - 1]));
        }
        else
        {
            EXPECT_EQ(block[0], c.left);
            EXPECT_EQ(block[kBlockSize - 1], c.left);
        }
        if (w == "one+tap")
        {
            EXPECT_FLOAT_EQ(tapped->mGain->getValue(0), 1.0f); // the tap read the block unchanged
        }
        if (w == "copier")
        {
            EXPECT_EQ(copier->blocks, 1);
        }
    }
}

// The stereo twin of Doubler.
class DoublerS : public ADspModule
{
  public:
    explicit DoublerS(CompoundModule* owner) : ADspModule(1007, "DoublerS", kRate, owner, true, true)
    {
        mIn =
            makeStereoInput("In", StereoRoutine::bind<&DoublerS::receiveIn, &DoublerS::receiveInPlace>(this));
    }
    void reset() override {}
    int receiveIn(const float* l, const float* r, int, int)
    {
        seenL = l[0], seenR = r[0];
        return ++copied, 0;
    }
    int receiveInPlace(float* l, float* r, int frames, int)
    {
        ++inPlace;
        seenL = l[0], seenR = r[0];
        for (int i = 0; i < frames; ++i)
            l[i] *= 2.0f, r[i] *= 2.0f;
        return 0;
    }
    InputPinS* mIn;
    int copied = 0;
    int inPlace = 0;
    float seenL = 0.0f, seenR = 0.0f;
};

// Stereo blocks go in place by the same rule, except one block handed on as
// both sides: working on it in place would double it twice.
TEST(Push, AStereoScratchBlockGivenAsBothSidesIsNeverWrittenInPlace)
{
    auto fx = makeEffect();
    auto* src = add<PassS>(*fx);
    auto* d = add<DoublerS>(*fx);
    src->mOut->connect(d->mIn);
    float l[kBlockSize], r[kBlockSize];
    const auto fresh = [&]
    {
        std::fill(std::begin(l), std::end(l), 1.0f);
        std::fill(std::begin(r), std::end(r), 3.0f);
    };
    fresh();
    src->mOut->pushScratch(l, r, kBlockSize, 0);
    EXPECT_EQ(d->inPlace, 1);
    EXPECT_EQ(d->seenR, 3.0f);
    if (!kScratchSpoiltAfterUse)
    {
        EXPECT_EQ(r[0], 6.0f);
    }
    fresh();
    src->mOut->pushScratch(l, l, kBlockSize, 0);
    EXPECT_EQ(d->copied, 1);
    EXPECT_EQ(d->seenL, 1.0f);
    EXPECT_EQ(d->seenR, 1.0f);
    if (!kScratchSpoiltAfterUse)
    {
        EXPECT_EQ(l[0], 1.0f);
    }
    fresh();
    src->mOut->push(l, r, kBlockSize, 0);
    EXPECT_EQ(d->copied, 2);
    EXPECT_EQ(r[0], 3.0f);
    auto* second = add<DoublerS>(*fx);
    src->mOut->connect(second->mIn);
    src->mOut->pushScratch(l, r, kBlockSize, 0);
    EXPECT_EQ(d->copied + second->copied, 4);
    EXPECT_EQ(second->seenR, 3.0f);
    EXPECT_EQ(d->inPlace, 1);
}

// The sanitizer build spoils a block handed on as scratch once every
// receiver has returned, however it went on (in place, copied, to several
// inputs, to none, one block as both sides of a stereo push); the receivers
// still got it whole, and a plain push leaves the sender's block as it was.
TEST(Push, AHandedOnBlockIsSpoiltOnceItsReceiversReturn)
{
    if (!kScratchSpoiltAfterUse)
        GTEST_SKIP() << "only the sanitizer build spoils handed-on blocks";
    for (const char* wiring : {"in place", "copier", "two", "none", "plain"})
    {
        SCOPED_TRACE(wiring);
        const std::string w = wiring;
        auto fx = makeEffect();
        auto* src = add<PassM>(*fx);
        std::vector<Doubler*> d;
        if (w == "in place" || w == "two" || w == "plain")
            src->mOut->connect((d.emplace_back(add<Doubler>(*fx)))->mIn);
        if (w == "two")
            src->mOut->connect((d.emplace_back(add<Doubler>(*fx)))->mIn);
        auto* copier = add<PassM>(*fx);
        if (w == "copier")
            src->mOut->connect(copier->mIn);
        float block[kBlockSize];
        std::fill(std::begin(block), std::end(block), 1.0f);
        if (w == "plain")
            src->mOut->push(block, kBlockSize, 0);
        else
            src->mOut->pushScratch(block, kBlockSize, 0);
        for (Doubler* each : d)
            EXPECT_EQ(each->seen, 1.0f);
        const int spoilt = static_cast<int>(
            std::count_if(std::begin(block), std::end(block), [](float v) { return std::isnan(v); }));
        EXPECT_EQ(spoilt, w == "plain" ? 0 : kBlockSize);
    }
    auto fx = makeEffect();
    auto* src = add<PassS>(*fx);
    auto* d = add<DoublerS>(*fx);
    src->mOut->connect(d->mIn);
    float both[kBlockSize];
    std::fill(std::begin(both), std::end(both), 1.0f);
    src->mOut->pushScratch(both, both, kBlockSize, 0);
    EXPECT_EQ(d->seenL, 1.0f);
    EXPECT_TRUE(std::isnan(both[0]) && std::isnan(both[kBlockSize - 1]));
}

// A block that comes round a loop to a module still working on it in place
// is dropped like any other.
TEST(Push, AScratchLoopDoesNotRecurse)
{
    auto fx = makeEffect();
    auto* a = add<Doubler>(*fx);
    auto* b = add<Doubler>(*fx);
    a->mOut->connect(b->mIn);
    b->mOut->connect(a->mIn);
    float block[kBlockSize] = {};
    EXPECT_EQ(a->mIn->receive(block, kBlockSize), -1);
    EXPECT_EQ(a->copied + a->inPlace, 1);
    EXPECT_EQ(b->inPlace, 1);
}

TEST(Push, LoopWithoutDelayDoesNotRecurse)
{
    auto fx = makeEffect();
    auto* a = add<PassM>(*fx);
    auto* b = add<PassM>(*fx);
    a->mOut->connect(b->mIn);
    b->mOut->connect(a->mIn);
    float block[kBlockSize] = {};
    EXPECT_EQ(a->mIn->receive(block, kBlockSize), -1);
    EXPECT_EQ(a->blocks, 1);
    EXPECT_EQ(b->blocks, 1);
}

TEST(Wiring, ConnectReconnectAndDisconnectOrder)
{
    auto fx = makeEffect();
    auto* x = add<PassM>(*fx);
    auto* y = add<PassM>(*fx);
    auto* dest = add<PassM>(*fx);

    x->mOut->connect(dest->mIn);
    EXPECT_EQ(dest->events, (std::vector<std::string>{"connected In"}));
    EXPECT_EQ(dest->mIn->getSource(), x->mOut);

    // Moving to another output: the old one forgets it, the owner hears
    // the disconnection first.
    y->mOut->connect(dest->mIn);
    EXPECT_EQ(dest->events, (std::vector<std::string>{"connected In", "disconnected In", "connected In"}));
    EXPECT_TRUE(x->mOut->getConnectedInputs().empty());
    EXPECT_EQ(y->mOut->getConnectedInputs().size(), 1u);

    // Connecting again to the same output keeps one connection.
    y->mOut->connect(dest->mIn);
    EXPECT_EQ(y->mOut->getConnectedInputs().size(), 1u);
    EXPECT_EQ(dest->events.size(), 5u);
    EXPECT_EQ(dest->events[3], "disconnected In");
    EXPECT_EQ(dest->events[4], "connected In");

    dest->mIn->disconnect();
    EXPECT_EQ(dest->events.back(), "disconnected In");
    EXPECT_TRUE(y->mOut->getConnectedInputs().empty());
    const size_t told = dest->events.size();
    dest->mIn->disconnect(); // unconnected: nothing happens, nobody is told
    EXPECT_EQ(dest->events.size(), told);
}

// An output keeps its first records inside itself and the rest on the heap:
// across that border, connecting and disconnecting in any order keeps the
// others in the order they were connected.
TEST(Wiring, OutputRecordsKeepTheirOrderAcrossTheInlineBorder)
{
    struct Step
    {
        bool add;
        int value;
    };
    const std::vector<std::vector<Step>> cases = {
        {{true, 1}, {true, 2}, {true, 3}, {true, 4}, {false, 1}, {true, 5}},
        {{true, 1}, {true, 2}, {false, 2}, {true, 3}, {true, 4}, {false, 3}, {false, 9}},
        {{true, 1},
         {true, 2},
         {true, 3},
         {false, 3},
         {false, 2},
         {false, 1},
         {true, 6},
         {true, 7},
         {true, 8}},
        {{true, 1}, {true, 1}, {true, 2}, {false, 1}, {false, 1}, {false, 2}},
    };
    for (size_t c = 0; c < cases.size(); ++c)
    {
        ConnectionList<int> list;
        std::vector<int> model;
        for (const Step& step : cases[c])
        {
            if (step.add)
            {
                list.push_back(step.value);
                model.push_back(step.value);
            }
            else
            {
                list.eraseFirst(step.value);
                if (auto it = std::find(model.begin(), model.end(), step.value); it != model.end())
                    model.erase(it);
            }
            ASSERT_EQ(std::vector<int>(list.begin(), list.end()), model) << "case " << c;
            ASSERT_EQ(list.size(), model.size()) << "case " << c;
        }
    }
}

TEST(Wiring, ParametersAreModulationInputsAndNeverTellTheOwner)
{
    auto fx = makeEffect();
    auto* src = add<PassM>(*fx);
    auto* dest = add<PassM>(*fx);
    src->mOut->connect(dest->mIn);
    src->mOut->connectParam(dest->mGain);
    EXPECT_TRUE(dest->mGain->isModulated());
    EXPECT_EQ(dest->events.size(), 1u); // only the audio input
    auto all = src->mOut->getConnections();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], dest->mIn);
    EXPECT_EQ(all[1], dest->mGain);
    src->mOut->disconnectAll();
    EXPECT_FALSE(dest->mGain->isModulated());
    EXPECT_TRUE(src->mOut->getConnections().empty());
}

TEST(Module, RegistrationListsAndIndexLookups)
{
    auto fx = makeEffect();
    auto* m = add<PassM>(*fx);
    EXPECT_EQ(m->getParams().size(), 1u);
    EXPECT_EQ(m->getMonoInputs().size(), 1u);    // parameters not included
    EXPECT_EQ(m->getAllMonoInputs().size(), 2u); // ... but here
    EXPECT_EQ(m->getMonoInput(1), nullptr);
    EXPECT_EQ(m->getMonoInput(-1), nullptr);
    EXPECT_EQ(m->getParam(0), m->mGain);
    EXPECT_EQ(m->mIn->getHelpKey(), "InputPinM");
    EXPECT_EQ(m->mOut->getHelpKey(), "OutputPinM");
    EXPECT_EQ(m->getHelpKey(), "nohelp");
}

TEST(Module, DeletingAModuleDisconnectsBothSides)
{
    auto fx = makeEffect();
    auto* a = add<PassM>(*fx);
    auto* b = add<PassM>(*fx);
    auto* c = add<PassM>(*fx);
    a->mOut->connect(b->mIn);
    b->mOut->connect(c->mIn);
    b->mOut->connectParam(c->mGain);
    fx->deleteModule(b);
    EXPECT_TRUE(a->mOut->getConnections().empty());
    EXPECT_EQ(c->mIn->getSource(), nullptr);
    EXPECT_FALSE(c->mGain->isModulated());
}

} // namespace
