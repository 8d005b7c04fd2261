// Maths modules: the operation table, one output block per pair of input
// blocks, and latency probes.
#include "modules/advanced/Maths.h"
#include "controls/ControlsTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace controlstest;
using harness::constant;

namespace
{

// Expected result of dividing a nonzero value by zero under IEEE float rules, with its sign
// following the dividend.
constexpr float kInf = std::numeric_limits<float>::infinity();

// One row of the shared operation table. The 2-op test rewrites "Val" in the operation name to
// "B".
struct OpCase
{
    const char* operation;
    float a;
    float b; // "Val" for the 1-op module, input "B" for the 2-op module
    float expected;
};

// The table both modules follow; NaN in expected means NaN out.
const OpCase kOneOpCases[] = {
    {"A+Val", 0.25f, 1.0f, 1.25f}, {"A-Val", 0.25f, 1.0f, -0.75f}, {"Val-A", 0.25f, 1.0f, 0.75f},
    {"A*Val", 0.5f, -1.0f, -0.5f}, {"A/Val", 3.0f, 4.0f, 0.75f},   {"Val/A", 4.0f, 3.0f, 0.75f},
    {"A/Val", 1.0f, 0.0f, kInf},   {"A/Val", -2.0f, 0.0f, -kInf},  {"A/Val", 0.0f, 0.0f, NAN},
    {"Val/A", 0.0f, 2.0f, kInf},   {"Val-A", 0.3f, 1.0f, 0.7f},    {"A*Val", 2.0f, 10000.0f, 20000.0f},
};

// NaN never compares equal, so a NaN expectation is checked with isnan. Every other value must
// match exactly, with no tolerance.
void expectValue(float got, float expected, const std::string& what)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(got)) << what << " gave " << got;
    else
        EXPECT_EQ(got, expected) << what;
}

// Each row uses a fresh module. A 32-sample constant block of a must give 32 samples, all equal to
// the table value; for example, "A/Val" with a=3 and Val=4 gives 0.75.
TEST(MathModule1Test, OperationTable)
{
    for (const auto& c : kOneOpCases)
    {
        ControlsHarness h;
        auto* m = h.create<MathModule1>(70);
        ASSERT_NE(m, nullptr);
        choose(param(m, "Operation"), c.operation);
        param(m, "Val")->setValue(c.b);
        // The capture is attached before feeding, so the block produced by runBlock is recorded.
        auto* out = h.captureMono(m->getMonoOutput(0));
        h.feedMono(m->getMonoInput(0), constant(32, c.a));
        h.runBlock();
        ASSERT_EQ(out->left.size(), 32u);
        for (float v : out->left)
            expectValue(v, c.expected,
                        std::string(c.operation) + " a=" + std::to_string(c.a) +
                            " val=" + std::to_string(c.b));
    }
}

TEST(MathModule1Test, ValueIsHeldFromTheLastUpdate)
{
    ControlsHarness h;
    auto* m = h.create<MathModule1>(70);
    // The defaults are index 0 ("A+Val" in the choice list) and Val 1.
    EXPECT_EQ(m->getOperation(), 0);
    EXPECT_EQ(m->getValue(), 1.0f);
    choose(param(m, "Operation"), "A*Val");
    param(m, "Val")->setValue(-1.0f);
    auto* out = h.captureMono(m->getMonoOutput(0));
    auto* feed = h.feedMono(m->getMonoInput(0), harness::ramp(64));
    // Before the next tick the module still adds 1.
    feed->push(32);
    // The first 32 outputs equal the input plus the old Val of 1, even though Val and the
    // operation were already changed.
    EXPECT_EQ(out->left, harness::ramp(32, 2.0f));
    out->clear();
    // Only this tick applies the new settings, so the input's second 32 samples come out negated.
    h.effect().getParamClock()->tick(32);
    feed->push(32);
    std::vector<float> inverted = harness::ramp(32, 33.0f);
    for (float& v : inverted)
        v = -v;
    EXPECT_EQ(out->left, inverted);
    // A probe of 9 sent from the feed is reported back as 9.
    EXPECT_EQ(h.probe(feed, 9), 9);
}

TEST(MathModule2Test, OperationTable)
{
    for (const auto& c : kOneOpCases)
    {
        // The 2-op module names its operations with B for Val.
        std::string op = c.operation;
        // Finds from the start each time and replaces every occurrence, so "A/Val" becomes "A/B"
        // and "Val-A" becomes "B-A". The loop ends because "B" never contains "Val".
        for (size_t at; (at = op.find("Val")) != std::string::npos;)
            op.replace(at, 3, "B");
        ControlsHarness h;
        auto* m = h.create<MathModule2>(81);
        ASSERT_NE(m, nullptr);
        choose(param(m, "Operation"), op);
        auto* out = h.captureMono(m->getMonoOutput(0));
        h.feedMono(m->getMonoInput(0), constant(32, c.a));
        h.feedMono(m->getMonoInput(1), constant(32, c.b));
        h.runBlock();
        ASSERT_EQ(out->left.size(), 32u) << op;
        for (float v : out->left)
            expectValue(v, c.expected, op);
    }
}

// With the default "A+B", A's 32 samples of 1 wait while nothing is emitted. B's 20 samples of 2
// then produce a single block whose length is B's 20, all equal to 3.
TEST(MathModule2Test, OneBlockPerPairMadeByTheSecondArrival)
{
    ControlsHarness h;
    auto* m = h.create<MathModule2>(81);
    auto* out = h.captureMono(m->getMonoOutput(0));
    auto* a = h.feedMono(m->getMonoInput(0), constant(64, 1.0f));
    auto* b = h.feedMono(m->getMonoInput(1), constant(64, 2.0f));
    h.effect().getParamClock()->tick(32);
    EXPECT_EQ(a->push(32), 0);
    EXPECT_TRUE(out->blockSizes.empty());
    // "B" arrives second with a shorter block: one output block of its length.
    EXPECT_EQ(b->push(20), 0);
    EXPECT_EQ(out->blockSizes, std::vector<int>{20});
    EXPECT_EQ(out->left, constant(20, 3.0f));
}

// Four blocks on A alone produce no samples, because no pair ever forms. A probe sent on A still
// reaches the output, recorded once as 4.
TEST(MathModule2Test, OnlyOneInputGivesNothingButProbesPass)
{
    ControlsHarness h;
    auto* m = h.create<MathModule2>(81);
    auto* out = h.captureMono(m->getMonoOutput(0));
    auto* a = h.feedMono(m->getMonoInput(0), constant(128, 1.0f));
    h.runBlocks(4);
    EXPECT_TRUE(out->left.empty());
    EXPECT_EQ(h.probe(a, 4), 4);
    EXPECT_EQ(out->probes, std::vector<int>{4});
}

// The reset drops A's waiting block, so B's block then waits alone and produces nothing. The next
// block from A pairs with it and gives 32 samples of 1+2=3.
TEST(MathModule2Test, ResetDiscardsAWaitingBlock)
{
    ControlsHarness h;
    auto* m = h.create<MathModule2>(81);
    auto* out = h.captureMono(m->getMonoOutput(0));
    auto* a = h.feedMono(m->getMonoInput(0), constant(64, 1.0f));
    auto* b = h.feedMono(m->getMonoInput(1), constant(64, 2.0f));
    a->push(32);
    m->reset();
    b->push(32);
    EXPECT_TRUE(out->left.empty());
    a->push(32);
    EXPECT_EQ(out->left, constant(32, 3.0f));
}

} // namespace
