// Allpass and comb filters: impulse responses, banks, length changes.
#include "modules/basic/AllpassComb.h"
#include "support/ModuleHarness.h"

#include <gtest/gtest.h>

#include <map>

using namespace harness;

namespace
{

// Runs an impulse (or any signal) through a filter with the given
// parameter values (by name); returns the left (or only) output.
struct Filter
{
    // Declared before m so the harness already exists when the initializer calls h.create, because
    // members are initialized in declaration order.
    ModuleHarness h;
    ADspModule* m;
    // Points at the capture taken on output 0. It holds the left samples and, for stereo filters,
    // the right samples too.
    Capture* out;
    // True when the module has any stereo input. ImpulseResponse checks the right channel only
    // when it is set.
    bool stereo;

    // Creates the module, applies the named values, wires input 0 to output 0 and runs exactly
    // in.size() samples, so the whole response is captured once construction returns.
    Filter(int id, const std::map<std::string, float>& values, std::vector<float> in,
           std::vector<float> right = {})
        : m(h.create(id))
    {
        // A key that matches no parameter name is skipped without error, so a misspelled name
        // leaves that parameter at its default.
        for (ADspParam* p : m->getParams())
            if (auto it = values.find(p->getName()); it != values.end())
                p->setValue(it->second);
        stereo = !m->getStereoInputs().empty();
        // Read before in is moved into the feeder, because the size of a moved-from vector can't
        // be relied on.
        const size_t n = in.size();
        if (stereo)
        {
            h.feedStereo(m->getStereoInput(0), std::move(in),
                         right.empty() ? std::vector<float>(n, 0.0f) : right);
            out = h.captureStereo(m->getStereoOutput(0));
        }
        else
        {
            h.feedMono(m->getMonoInput(0), std::move(in));
            out = h.captureMono(m->getMonoOutput(0));
        }
        h.runSamples(n);
    }
};

struct ImpulseCase
{
    std::string what;
    int id;
    std::map<std::string, float> values;
    // The number of samples fed and checked. Every index from 0 to length-1 is compared, not only
    // the listed peaks.
    size_t length;
    std::map<size_t, float> peaks; // every sample not listed is (about) 0
};

class ImpulseResponse : public ::testing::TestWithParam<ImpulseCase>
{
};

TEST_P(ImpulseResponse, MatchesTheFilter)
{
    const ImpulseCase& c = GetParam();
    // A stereo filter hears a later, smaller, inverted impulse on the right:
    // each side answers its own input only, from lines and states of its own.
    constexpr size_t kRightAt = 3;
    constexpr float kRightHeight = -0.5f;
    Filter f(c.id, c.values, impulse(c.length), impulse(c.length, kRightAt, kRightHeight));
    // Ends the case before any indexing if the capture holds fewer samples than the loop reads.
    ASSERT_GE(f.out->left.size(), c.length);
    // Gives the listed peak at i, or 0 for any index not in peaks.
    const auto response = [&c](size_t i)
    {
        auto it = c.peaks.find(i);
        return it == c.peaks.end() ? 0.0f : it->second;
    };
    for (size_t i = 0; i < c.length; ++i)
    {
        // The absolute tolerance of 1e-6 is well below the smallest listed peak, 0.00048828125, so
        // every peak must really be present.
        EXPECT_NEAR(f.out->left[i], response(i), 1e-6f) << c.what << " sample " << i;
        if (f.stereo)
        {
            // The index is checked first because i - kRightAt on size_t would wrap around to a
            // huge value for i < 3.
            const float expectRight = i < kRightAt ? 0.0f : kRightHeight * response(i - kRightAt);
            EXPECT_NEAR(f.out->right[i], expectRight, 1e-6f) << c.what << " right sample " << i;
        }
    }
}

// Undamped comb echoes come every Length samples, each half the one before, as Feedback 0.5 gives:
// 1 at 100, then 0.5, 0.25 and so on. Full damping keeps only the first echo. In the series
// allpass bank, power-of-two lengths expand the product to one term per index 0..15. For example,
// index 3 is z^-1·z^-2 times (-1)(-1), which is +1. The lambda names the cases case0, case1 and so
// on, by position in the list.
INSTANTIATE_TEST_SUITE_P(
    Filters, ImpulseResponse,
    ::testing::Values(
        ImpulseCase{"allpass length 1", 18, {{"Length", 1}, {"Feedback", 0}}, 64, {{0, -1.0f}, {1, 1.0f}}},
        ImpulseCase{"allpass 500 half feedback",
                    18,
                    {{"Length", 500}, {"Feedback", 0.5f}},
                    2048,
                    {{0, -1.0f}, {500, 1.0f}, {1000, 0.5f}, {1500, 0.25f}, {2000, 0.125f}}},
        ImpulseCase{"stereo allpass",
                    116,
                    {{"Length", 300}, {"Feedback", 0.5f}},
                    700,
                    {{0, -1.0f}, {300, 1.0f}, {600, 0.5f}}},
        ImpulseCase{"comb undamped",
                    19,
                    {{"Length", 100}, {"Feedback", 0.5f}, {"Damp", 0}},
                    512,
                    {{100, 1.0f}, {200, 0.5f}, {300, 0.25f}, {400, 0.125f}, {500, 0.0625f}}},
        ImpulseCase{
            "comb fully damped", 19, {{"Length", 100}, {"Feedback", 0.5f}, {"Damp", 1}}, 512, {{100, 1.0f}}},
        ImpulseCase{"stereo comb",
                    117,
                    {{"Length", 64}, {"Feedback", 0.5f}, {"Damp", 0}},
                    200,
                    {{64, 1.0f}, {128, 0.5f}, {192, 0.25f}}},
        ImpulseCase{"stereo comb half damped",
                    117,
                    {{"Length", 10}, {"Feedback", 0.5f}, {"Damp", 0.5f}},
                    30,
                    {{10, 1.0f},
                     {20, 0.25f},
                     {21, 0.125f},
                     {22, 0.0625f},
                     {23, 0.03125f},
                     {24, 0.015625f},
                     {25, 0.0078125f},
                     {26, 0.00390625f},
                     {27, 0.001953125f},
                     {28, 0.0009765625f},
                     {29, 0.00048828125f}}},
        ImpulseCase{"comb bank equal lengths",
                    142,
                    {{"Length0", 50}, {"Length1", 50}, {"Length2", 50}, {"Length3", 50}, {"Feedback", 0}},
                    200,
                    {{50, 4.0f}}},
        // Four stages of the half damped comb above, summed.
        ImpulseCase{"stereo comb bank half damped",
                    143,
                    {{"Length0", 10},
                     {"Length1", 10},
                     {"Length2", 10},
                     {"Length3", 10},
                     {"Feedback", 0.5f},
                     {"Damp", 0.5f}},
                    30,
                    {{10, 4.0f},
                     {20, 1.0f},
                     {21, 0.5f},
                     {22, 0.25f},
                     {23, 0.125f},
                     {24, 0.0625f},
                     {25, 0.03125f},
                     {26, 0.015625f},
                     {27, 0.0078125f},
                     {28, 0.00390625f},
                     {29, 0.001953125f}}},
        ImpulseCase{"comb bank four lengths",
                    143,
                    {{"Length0", 10}, {"Length1", 20}, {"Length2", 30}, {"Length3", 40}, {"Feedback", 0}},
                    100,
                    {{10, 1.0f}, {20, 1.0f}, {30, 1.0f}, {40, 1.0f}}},
        // Four allpasses in series, no feedback: (z^-L0 - 1)(z^-L1 - 1)(z^-L2 - 1)(z^-L3 - 1).
        ImpulseCase{"allpass bank in series",
                    140,
                    {{"Length0", 1}, {"Length1", 2}, {"Length2", 4}, {"Length3", 8}, {"Feedback", 0}},
                    32,
                    {{0, 1.0f},
                     {1, -1.0f},
                     {2, -1.0f},
                     {3, 1.0f},
                     {4, -1.0f},
                     {5, 1.0f},
                     {6, 1.0f},
                     {7, -1.0f},
                     {8, -1.0f},
                     {9, 1.0f},
                     {10, 1.0f},
                     {11, -1.0f},
                     {12, 1.0f},
                     {13, -1.0f},
                     {14, -1.0f},
                     {15, 1.0f}}},
        // Lengths long enough that the lines still hold the left side's sound when the right side's turn
        // comes.
        ImpulseCase{"stereo allpass bank in series",
                    141,
                    {{"Length0", 3}, {"Length1", 6}, {"Length2", 12}, {"Length3", 24}, {"Feedback", 0}},
                    48,
                    {{0, 1.0f},
                     {3, -1.0f},
                     {6, -1.0f},
                     {9, 1.0f},
                     {12, -1.0f},
                     {15, 1.0f},
                     {18, 1.0f},
                     {21, -1.0f},
                     {24, -1.0f},
                     {27, 1.0f},
                     {30, 1.0f},
                     {33, -1.0f},
                     {36, 1.0f},
                     {39, -1.0f},
                     {42, -1.0f},
                     {45, 1.0f}}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The impulse enters at sample 0 into slot 0. The length then shrinks from 100 to 40 while the
// write position is 64, beyond the new end.
TEST(Comb, ShrinkingBelowThePositionWrapsAtTheNextSample)
{
    ModuleHarness h;
    ADspModule* m = h.create(moduletype::kCombMono);
    m->getParams()[0]->setValue(100);
    m->getParams()[2]->setValue(0);
    h.feedMono(m->getMonoInput(0), impulse(200));
    Capture* out = h.captureMono(m->getMonoOutput(0));
    // Two blocks bring the position to 64, per the comment below, so each block here is 32
    // samples.
    h.runBlocks(2); // position 64
    m->getParams()[0]->setValue(40);
    // Four blocks make 128 samples in total. An echo at 145, which would follow 105, falls outside
    // this range.
    h.runBlocks(2);
    // Sample 64 still uses slot 64; sample 65 reads slot 0, where the impulse went.
    EXPECT_EQ(loud(out->left), (std::vector<size_t>{65, 105}));
}

TEST(AllPass, ANewLengthStartsFromSilence)
{
    ModuleHarness h;
    ADspModule* m = h.create(moduletype::kAllPassMono);
    // Length 50 with 0.9 on parameter 1. The first echo lands at sample 50, before the change at
    // sample 64.
    m->getParams()[0]->setValue(50);
    m->getParams()[1]->setValue(0.9f);
    h.feedMono(m->getMonoInput(0), impulse(256));
    Capture* out = h.captureMono(m->getMonoOutput(0));
    h.runBlocks(2);
    // The change comes after 64 samples, while the impulse is still circulating in the length-50
    // line.
    m->getParams()[0]->setValue(60);
    // Six more blocks bring the total to 256 samples, the full length of the impulse input.
    h.runBlocks(6);
    // The echo at 50 came; after the change the line was cleared.
    EXPECT_EQ(loud(out->left), (std::vector<size_t>{0, 50}));
}

} // namespace
