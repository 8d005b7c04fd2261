// Linear-phase FIR filters: the frequency-sampling design, the measured
// response of the modules, their latency, the crossover's reconstruction
// and the hand-over of a new design while audio runs.
#include "modules/advanced/FirFilters.h"
#include "AnalysisTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

using namespace analysistest;

namespace
{

constexpr double kPi = std::numbers::pi;

// The wanted amplitude of a grid point, from the design rules: pass band,
// raised-cosine transition four grid steps wide centred on the cutoff, stop band.
double wanted(bool high, double f, double cutoff, double rate, int k)
{
    // w and wc are angular frequencies in radians per sample, and d is the grid step, π/(k − 1).
    const double w = 2.0 * kPi * f / rate;
    const double wc = 2.0 * kPi * cutoff / rate;
    const double d = kPi / (k - 1);
    // The transition spans four grid steps centred on wc. At 44100 Hz, K = 50 and a 1000 Hz cutoff
    // the grid step is 450 Hz, so lo = 100 Hz and hi = 1900 Hz. At 450 Hz that gives 0.5 · (1 +
    // cos(π · 350/1800)) ≈ 0.910.
    const double lo = wc - 2 * d, hi = wc + 2 * d;
    double low;
    if (w <= lo)
        low = 1.0;
    else if (w >= hi)
        low = 0.0;
    else
        low = 0.5 * (1.0 + std::cos(kPi * (w - lo) / (4 * d)));
    // A high pass is the complement of the low-pass shape at the same cutoff.
    return high ? 1.0 - low : low;
}

// The zero-phase response of a symmetric design at w.
double zeroPhase(const FirFilter& f, double w)
{
    // For symmetric coefficients h around centre m, the response is A(w) = h[m] + 2 Σ h[m+j] cos(j
    // w). This holds only if the design really is symmetric, which the test at 459 checks.
    const int m = f.centre();
    double sum = f.coefficient(m);
    for (int j = 1; j <= m; ++j)
        sum += 2.0 * f.coefficient(m + j) * std::cos(j * w);
    return sum;
}

TEST(FirDesign, GridAmplitudesOfTheDefaultLowPass)
{
    // 44100 Hz, K = 50: a 450 Hz grid and a 1800 Hz transition.
    const double expected[][2] = {{0, 1.0},       {450, 0.910}, {900, 0.587}, {1350, 0.213},
                                  {1800, 0.0076}, {2250, 0.0},  {9000, 0.0},  {22050, 0.0}};
    auto work = std::make_unique<FirFilter::Workspace>();
    FirFilter f;
    ASSERT_TRUE(f.designLowpass(1000.0, 44100.0, 50, 1.0, *work));
    // K grid points give 2K − 1 = 99 taps, centred on tap K − 1 = 49.
    EXPECT_EQ(f.taps(), 99);
    EXPECT_EQ(f.centre(), 49);
    for (auto [freq, amp] : expected)
        EXPECT_NEAR(zeroPhase(f, 2 * kPi * freq / 44100.0), amp, 6e-4) << freq << " Hz";
}

struct DesignCase
{
    bool high;
    double cutoff;
    double rate;
    int k;
};

class FirDesigns : public ::testing::TestWithParam<DesignCase>
{
};

// The series passes through every grid point, and the response is symmetric.
TEST_P(FirDesigns, ResponseMeetsEveryGridPoint)
{
    const DesignCase c = GetParam();
    auto work = std::make_unique<FirFilter::Workspace>();
    FirFilter f;
    ASSERT_TRUE(c.high ? f.designHighpass(c.cutoff, c.rate, c.k, 1.0, *work)
                       : f.designLowpass(c.cutoff, c.rate, c.k, 1.0, *work));
    ASSERT_EQ(f.taps(), 2 * c.k - 1);
    for (int i = 0; i < f.taps(); ++i)
        EXPECT_EQ(f.coefficient(i), f.coefficient(f.taps() - 1 - i));
    for (int i = 0; i < c.k; ++i)
    {
        // Grid point i lies at i · (rate/2)/(K − 1), so the points run from 0 Hz up to exactly the
        // Nyquist frequency.
        const double freq = i * (c.rate / 2) / (c.k - 1);
        EXPECT_NEAR(zeroPhase(f, 2 * kPi * freq / c.rate), wanted(c.high, freq, c.cutoff, c.rate, c.k), 1e-4)
            << "point " << i;
    }
}

// The rows cover different rates and point counts, K = 2 (only 0 Hz and Nyquist), and cutoffs of
// 20 Hz and 20000 Hz. For example, 20000 Hz at 44100 Hz with K = 7 puts Nyquist inside the
// transition, so no grid point reaches the stop band.
INSTANTIATE_TEST_SUITE_P(Table, FirDesigns,
                         ::testing::Values(DesignCase{false, 1000, 44100, 50},
                                           DesignCase{true, 1000, 44100, 50},
                                           DesignCase{false, 5000, 48000, 100},
                                           DesignCase{true, 300, 44100, 20}, DesignCase{false, 20, 44100, 2},
                                           DesignCase{true, 15000, 96000, 64},
                                           DesignCase{false, 20000, 44100, 7}));

TEST(FirDesign, SolverMatchesAKnownSystemAndRefusesASingularOne)
{
    DoubleMatrix a(3, 3);
    const double values[3][3] = {{2, 1, -1}, {-3, -1, 2}, {-2, 1, 2}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a.at(r, c) = values[r][c];
    DoubleVector b(3), x(3);
    b[0] = 8, b[1] = -11, b[2] = -3;
    // The expected solution is (2, 3, −1): 2·2 + 3 + 1 = 8, −6 − 3 − 2 = −11 and −4 + 3 − 2 = −3.
    solveLinearSystem(a, x, b);
    EXPECT_NEAR(x[0], 2.0, 1e-12);
    EXPECT_NEAR(x[1], 3.0, 1e-12);
    EXPECT_NEAR(x[2], -1.0, 1e-12);
    EXPECT_EQ(a.at(1, 0), -3.0) << "the matrix is left unchanged";
    EXPECT_EQ(b[1], -11.0);
    // Row 1 holds the largest magnitude in column 0 (−3), and the test expects it to be reported
    // as the first pivot.
    EXPECT_EQ(a.pivotRow(0), 1);

    // Singular: the last pivot is zero. It is refused, not divided by.
    DoubleMatrix s(2, 2);
    // An all-ones 2 × 2 matrix has rank 1, so elimination leaves a zero in the last pivot.
    s.at(0, 0) = s.at(0, 1) = s.at(1, 0) = s.at(1, 1) = 1.0;
    DoubleVector sb(2);
    try
    {
        solveLinearSystem(s, x, sb);
        // Reaching this line means no exception was thrown. A throw must carry exactly the message
        // checked below.
        FAIL() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Singular matrix solving set of linear equations");
    }
}

struct ToneCase
{
    int typeId;
    double freq;
    bool high;
};

class FirModuleResponse : public ::testing::TestWithParam<ToneCase>
{
};

// The module's output amplitude at grid frequencies equals the design's
// wanted amplitude there.
TEST_P(FirModuleResponse, MeasuredAmplitudeAtGridFrequencies)
{
    const ToneCase c = GetParam();
    registerModules();
    ModuleHarness h;
    ADspModule* m = h.create(c.typeId);
    ASSERT_NE(m, nullptr);
    Feeder* f = h.feedMono(m->getMonoInput(0));
    Capture* out = h.captureMono(m->getMonoOutput(0));
    const double a = measureTone(h, f, out, c.freq, 0.1);
    // The reference is the design the module has when built: cutoff 1000 Hz, 44100 Hz and K = 50.
    // Every row's frequency is a multiple of the 450 Hz grid, where the design must meet the
    // wanted amplitude.
    EXPECT_NEAR(a, wanted(c.high, c.freq, 1000.0, 44100.0, 50), 1e-3) << c.freq << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Table, FirModuleResponse,
                         ::testing::Values(ToneCase{29, 450, false}, ToneCase{29, 900, false},
                                           ToneCase{29, 1350, false}, ToneCase{29, 2250, false},
                                           ToneCase{29, 9000, false}, ToneCase{82, 450, true},
                                           ToneCase{82, 1350, true}, ToneCase{82, 1800, true},
                                           ToneCase{82, 4500, true}));

TEST(FirModules, ImpulseResponseIsSymmetricAndDelayedByKMinusOne)
{
    registerModules();
    ModuleHarness h;
    ADspModule* m = h.create(moduletype::kLpFirMono);
    h.feedMono(m->getMonoInput(0), harness::impulse(256));
    Capture* out = h.captureMono(m->getMonoOutput(0));
    h.runBlocks(8);
    // Eight blocks of output from an impulse are the module's impulse response.
    const auto& y = out->left;
    size_t peak = 0;
    for (size_t i = 0; i < y.size(); ++i)
        if (std::fabs(y[i]) > std::fabs(y[peak]))
            peak = i;
    // The peak sits at the centre tap, K − 1 = 49 samples after the impulse.
    EXPECT_EQ(peak, 49u);
    for (size_t j = 1; j <= 49; ++j)
        EXPECT_FLOAT_EQ(y[49 + j], y[49 - j]);
    // 99 taps occupy outputs 0 to 98, so output 99 must be silent.
    EXPECT_LT(std::fabs(y[99]), 1e-12f) << "99 taps";
}

struct LatencyCase
{
    int typeId;
    int taps;
    bool bypassed;
    // The rows expect one less than the value written to the second parameter. For example, 50
    // gives 49, the centre of a 99-tap design.
    int expected; // added to the probe's 10
};

class FirLatency : public ::testing::TestWithParam<LatencyCase>
{
};

TEST_P(FirLatency, ProbeCarriesTapsMinusOne)
{
    const LatencyCase c = GetParam();
    registerModules();
    ModuleHarness h;
    ADspModule* m = h.create(c.typeId);
    m->getParams()[1]->setValue(static_cast<float>(c.taps));
    m->setBypassed(c.bypassed);
    // The stereo ids are listed by hand so the feeder and capture match the module's terminals.
    const bool stereo = c.typeId == 38 || c.typeId == 83 || c.typeId == 54;
    Feeder* f = stereo ? h.feedStereo(m->getStereoInput(0)) : h.feedMono(m->getMonoInput(0));
    if (stereo)
        h.captureStereo(m->getStereoOutput(0));
    else
        h.captureMono(m->getMonoOutput(0));
    // The reported delay is unchanged by bypassing, as the paired rows for module 29 check.
    EXPECT_EQ(h.probe(f, 10), 10 + c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, FirLatency,
                         ::testing::Values(LatencyCase{29, 50, false, 49}, LatencyCase{29, 50, true, 49},
                                           LatencyCase{38, 2, false, 1}, LatencyCase{82, 100, true, 99},
                                           LatencyCase{83, 50, false, 49}, LatencyCase{53, 50, false, 49},
                                           LatencyCase{54, 7, false, 6}));

TEST(FirModules, TwoPointsGiveThreeTaps)
{
    auto work = std::make_unique<FirFilter::Workspace>();
    FirFilter f;
    ASSERT_TRUE(f.designLowpass(1000.0, 44100.0, 2, 1.0, *work));
    EXPECT_EQ(f.taps(), 3);
    EXPECT_EQ(f.coefficient(0), f.coefficient(2));
    // Points at 0 Hz and Nyquist, both inside the wide transition:
    // h1 + 2 h0 = A(0), h1 - 2 h0 = A(pi).
    const double a0 = wanted(false, 0.0, 1000.0, 44100.0, 2),
                 api = wanted(false, 22050.0, 1000.0, 44100.0, 2);
    // Solving the two equations gives h1 = (A(0) + A(π))/2 and h0 = (A(0) − A(π))/4.
    EXPECT_NEAR(f.coefficient(1), (a0 + api) / 2, 1e-7);
    EXPECT_NEAR(f.coefficient(0), (a0 - api) / 4, 1e-7);
}

// A block split at once is the split sample by sample, exactly: both bands,
// both channels, blocks whole and short, sizes with a centre delay shorter
// and longer than a block.
TEST(FirModules, BlockSplitIsTheSampleSplit)
{
    // One workspace is reused for every design in the loops.
    auto work = std::make_unique<FirFilter::Workspace>();
    for (const int k : {2, 10, 50, 100})
        for (const int block : {32, 7})
        {
            FirFilter byBlock, bySample;
            ASSERT_TRUE(byBlock.designLowpass(2000.0, 44100.0, k, 1.0, *work));
            ASSERT_TRUE(bySample.designLowpass(2000.0, 44100.0, k, 1.0, *work));
            std::vector<float> x(400);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = static_cast<float>(std::sin(0.37 * static_cast<double>(i)) +
                                          0.3 * std::cos(0.011 * i * i));
            // The low buffers carry the input in and are overwritten with the low band, while the
            // high buffers receive the high band. The right channel is fed the negated input.
            std::vector<float> low = x, high(x.size()), lowR(x.size()), highR(x.size());
            for (size_t i = 0; i < x.size(); ++i)
                lowR[i] = -x[i];
            // 400 samples split into blocks of 32 end with a block of 16, and blocks of 7 end with
            // a block of 1. Both cases exercise short final blocks.
            for (size_t at = 0; at < x.size(); at += static_cast<size_t>(block))
            {
                const int n = std::min(block, static_cast<int>(x.size() - at));
                byBlock.splitBlockStereo(low.data() + at, high.data() + at, lowR.data() + at,
                                         highR.data() + at, n);
            }
            for (size_t i = 0; i < x.size(); ++i)
            {
                float l = x[i], h = 0.0f, r = -x[i], hr = 0.0f;
                bySample.splitStereo(&l, &h, &r, &hr);
                // The comparison is exact: splitting a block must give bit-identical results to
                // splitting sample by sample.
                ASSERT_EQ(low[i], l) << "k " << k << " block " << block << " sample " << i;
                ASSERT_EQ(high[i], h) << "k " << k << " block " << block << " sample " << i;
                ASSERT_EQ(lowR[i], r) << "k " << k << " block " << block << " sample " << i;
                ASSERT_EQ(highR[i], hr) << "k " << k << " block " << block << " sample " << i;
            }
        }
}

class CrossoverReconstruction : public ::testing::TestWithParam<int>
{
};

// "Out L" + "Out H" is the input delayed by K - 1 samples.
TEST_P(CrossoverReconstruction, BandsAddUpToTheDelayedInput)
{
    const int typeId = GetParam();
    registerModules();
    ModuleHarness h;
    ADspModule* m = h.create(typeId);
    std::vector<float> noise(2048);
    uint32_t state = 1;
    for (float& x : noise)
        x = static_cast<float>((state = state * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f;
    Capture *lo, *hi;
    if (typeId == 54)
    {
        // The stereo crossover gets an impulse on the left and noise on the right. The left sum
        // must then rebuild a single delayed impulse.
        h.feedStereo(m->getStereoInput(0), harness::impulse(2048), noise);
        lo = h.captureStereo(m->getStereoOutputs()[0]);
        hi = h.captureStereo(m->getStereoOutputs()[1]);
    }
    else
    {
        h.feedMono(m->getMonoInput(0), noise);
        lo = h.captureMono(m->getMonoOutputs()[0]);
        hi = h.captureMono(m->getMonoOutputs()[1]);
    }
    h.runSamples(2048);
    for (size_t i = 0; i < 2048; ++i)
    {
        // 49 is K − 1 for the default K = 50, and outputs before that sum to silence.
        const float delayed = i >= 49 ? noise[i - 49] : 0.0f;
        if (typeId == 54)
        {
            const float impulse = i == 49 ? 1.0f : 0.0f;
            ASSERT_NEAR(lo->left[i] + hi->left[i], impulse, 1e-6f) << i;
            ASSERT_NEAR(lo->right[i] + hi->right[i], delayed, 1e-6f) << i;
        }
        else
        {
            ASSERT_NEAR(lo->left[i] + hi->left[i], delayed, 1e-6f) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MonoAndStereo, CrossoverReconstruction, ::testing::Values(53, 54));

TEST(FirModules, CrossoverAnswersTheConnectedBand)
{
    registerModules();
    ModuleHarness h;
    ADspModule* m = h.create(moduletype::kFirCrossoverMono);
    Feeder* f = h.feedMono(m->getMonoInput(0));
    h.captureMono(m->getMonoOutputs()[0]); // "Out H" stays unconnected
    // With only "Out L" connected, the probe still reports the 49-sample delay.
    EXPECT_EQ(h.probe(f, 3), 3 + 49);
    EXPECT_EQ(m->getMonoOutputs()[0]->getName(), "Out L");
    EXPECT_EQ(m->getMonoOutputs()[1]->getName(), "Out H");
    EXPECT_FALSE(m->canBypass());
}

// A new corner keeps the old design for 2K samples, then switches without
// a gap: the output is the old filter's, then exactly the new filter's.
TEST(FirModules, NewDesignTakesOverAfterItsWarmUp)
{
    registerModules();
    const std::vector<float> input = sine(3000.0, 44100.0, 640, 0.5);
    // Each call builds a separate harness and module, so the three runs share no state.
    auto filtered = [&](float freq, bool settleFirst)
    {
        ModuleHarness h;
        ADspModule* m = h.create(moduletype::kLpFirMono); // designed at 1000 Hz when built
        m->getParams()[0]->setValue(freq);
        // The feed starts empty, so the blocks run before the signal arrives carry silence.
        Feeder* f = h.feedMono(m->getMonoInput(0), {});
        Capture* out = h.captureMono(m->getMonoOutput(0));
        if (settleFirst)
        {
            h.runBlocks(4); // the new design takes over on silence
            // Resetting after the new design has taken over clears its history, so newOnly is the
            // 5000 Hz filter's output from a zero start.
            m->reset();
            out->clear();
        }
        f->setSignal(input);
        h.runSamples(input.size());
        return out->left;
    };
    const std::vector<float> oldOnly = filtered(1000.0f, false);
    const std::vector<float> newOnly = filtered(5000.0f, true);
    const std::vector<float> changed = filtered(5000.0f, false); // the first check sees 5000
    ASSERT_EQ(changed.size(), input.size());
    for (size_t i = 0; i < changed.size(); ++i)
        ASSERT_EQ(changed[i], i < 100 ? oldOnly[i] : newOnly[i]) << i;
    // This confirms the new design really differs from the old: the 3 kHz tone passes the 5000 Hz
    // low pass.
    EXPECT_GT(std::fabs(newOnly[300]), 0.1f) << "3 kHz passes the 5 kHz design";
}

// A new sample rate reaches the design at the next check.
TEST(FirModules, SampleRateChangeRedesignsAtTheNewRate)
{
    registerModules();
    ModuleHarness h;
    auto* m = h.create<LpFir>(29);
    h.feedMono(m->getMonoInput(0));
    h.captureMono(m->getMonoOutput(0));
    m->setSampleRate(48000);
    h.runBlocks(80); // past a check and the warm-up
    EXPECT_EQ(m->getDesignRate(), 48000u);
    ASSERT_FALSE(m->hasPendingDesign());
    for (int i = 0; i < 50; ++i)
    {
        // The 50 grid points at 48000 Hz are 24000/49 Hz apart, and each must match the wanted
        // shape computed at the new rate.
        const double freq = i * 24000.0 / 49;
        EXPECT_NEAR(zeroPhase(m->getActiveDesign(), 2 * kPi * freq / 48000.0),
                    wanted(false, freq, 1000, 48000, 50), 1e-4);
    }
}

} // namespace
