// The equaliser: identity at 0 dB, shelf and peak gains at DC, Nyquist and
// their corner frequency, the whole response against the cookbook biquad,
// probes and sample-rate changes.
#include "modules/advanced/Equaliser.h"
#include "AnalysisTestSupport.h"

#include <gtest/gtest.h>

#include <complex>

using namespace analysistest;

namespace
{

// |H| of the cookbook biquad (shelf slope 1), worked out in double precision.
double cookbook(int shape, double f0, double gainDb, double q, double f, double fs)
{
    // The cookbook's A is the square root of the linear gain; 12 dB gives A = 10^0.3, about 1.995.
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2 * std::numbers::pi * f0 / fs, c = std::cos(w0), s = std::sin(w0);
    double b0, b1, b2, a0, a1, a2;
    if (shape == EqFilter::kPeak)
    {
        const double alpha = s / (2 * q);
        b0 = 1 + alpha * A, b1 = -2 * c, b2 = 1 - alpha * A;
        a0 = 1 + alpha / A, a1 = -2 * c, a2 = 1 - alpha / A;
    }
    else
    {
        const double alpha = s / 2 * std::sqrt(2.0); // (A + 1/A)(1/S - 1) + 2 with S = 1
        // k = 2 sqrt(A) alpha enters every shelf coefficient, added in b0 and a0 and subtracted in
        // b2 and a2.
        const double k = 2 * std::sqrt(A) * alpha;
        if (shape == EqFilter::kLowShelf)
        {
            b0 = A * ((A + 1) - (A - 1) * c + k), b1 = 2 * A * ((A - 1) - (A + 1) * c),
            b2 = A * ((A + 1) - (A - 1) * c - k);
            a0 = (A + 1) + (A - 1) * c + k, a1 = -2 * ((A - 1) + (A + 1) * c), a2 = (A + 1) + (A - 1) * c - k;
        }
        else
        {
            b0 = A * ((A + 1) + (A - 1) * c + k), b1 = -2 * A * ((A - 1) + (A + 1) * c),
            b2 = A * ((A + 1) + (A - 1) * c - k);
            a0 = (A + 1) - (A - 1) * c + k, a1 = 2 * ((A - 1) - (A + 1) * c), a2 = (A + 1) - (A - 1) * c - k;
        }
    }
    // z1 is z^-1 on the unit circle at f. The magnitude is the ratio of the two polynomials, so
    // the coefficients need no division by a0.
    const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * f / fs);
    return std::abs((b0 + b1 * z1 + b2 * z1 * z1) / (a0 + a1 * z1 + a2 * z1 * z1));
}

struct EqRig
{
    // Each rig runs one module at the given rate, with its first mono input fed and its first mono
    // output captured.
    explicit EqRig(int typeId, unsigned rate = 44100) : h(rate)
    {
        registerModules();
        eq = h.create<EqFilter>(typeId);
        f = h.feedMono(eq->getMonoInput(0));
        out = h.captureMono(eq->getMonoOutput(0));
    }
    // The steady output amplitude of a constant (DC) or alternating (Nyquist) input.
    double steady(bool nyquist)
    {
        // 8192 samples give the filter time to settle, and only the final output sample is read.
        // For Nyquist the input starts at +1 on even indices and alternates; fabs gives its
        // amplitude whichever sign the last sample has.
        std::vector<float> v(8192);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = nyquist && i % 2 ? -1.0f : 1.0f;
        f->setSignal(v);
        // Clearing first makes back() the last sample of this run, not of an earlier one.
        out->clear();
        h.runSamples(v.size());
        return std::fabs(out->left.back());
    }
    ModuleHarness h;
    EqFilter* eq;
    Feeder* f;
    Capture* out;
};

struct GainCase
{
    int typeId;
    float freq, gain, q;
    double dc, corner, nyquist; // expected gains in dB
};

class EqGains : public ::testing::TestWithParam<GainCase>
{
};

TEST_P(EqGains, GainsAtDcCornerAndNyquist)
{
    const GainCase c = GetParam();
    EqRig rig(c.typeId);
    rig.eq->getParams()[0]->setValue(c.freq);
    rig.eq->getParams()[1]->setValue(c.gain);
    // Only the peak form has a third (Q) parameter. The shelf rows carry q = 1, which goes unused.
    if (rig.eq->getParams().size() == 3)
        rig.eq->getParams()[2]->setValue(c.q);
    EXPECT_NEAR(toDb(rig.steady(false)), c.dc, 0.01);
    EXPECT_NEAR(toDb(rig.steady(true)), c.nyquist, 0.01);
    EXPECT_NEAR(toDb(measureTone(rig.h, rig.f, rig.out, c.freq, 0.2)), c.corner, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Table, EqGains,
                         ::testing::Values(
                             // A shelf reaches half its gain at its corner frequency.
                             GainCase{59, 1000, 6, 1, 6, 3, 0}, GainCase{57, 1000, 6, 1, 0, 3, 6},
                             GainCase{59, 300, -12, 1, -12, -6, 0}, GainCase{57, 5000, -9, 1, 0, -4.5, -9},
                             // The peak has its whole gain at its frequency, none at DC and Nyquist.
                             GainCase{61, 1000, 12, 1, 0, 12, 0}, GainCase{61, 2000, -18, 4, 0, -18, 0},
                             GainCase{61, 440, 3, 0.5f, 0, 3, 0}));

struct ResponseCase
{
    int typeId;
    int shape;
    float freq, gain, q;
};

class EqResponse : public ::testing::TestWithParam<ResponseCase>
{
};

TEST_P(EqResponse, MeasuredResponseMatchesTheCookbookBiquad)
{
    const ResponseCase c = GetParam();
    EqRig rig(c.typeId);
    rig.eq->getParams()[0]->setValue(c.freq);
    rig.eq->getParams()[1]->setValue(c.gain);
    // The shelves get no Q; their cookbook branch does not read q either.
    if (c.shape == EqFilter::kPeak)
        rig.eq->getParams()[2]->setValue(c.q);
    // Five tones spread from 50 Hz to 12 kHz, each within 0.02 dB of the double-precision cookbook
    // magnitude.
    for (double tone : {50.0, 400.0, 1000.0, 3000.0, 12000.0})
        EXPECT_NEAR(toDb(measureTone(rig.h, rig.f, rig.out, tone, 0.1)),
                    toDb(cookbook(c.shape, c.freq, c.gain, c.q, tone, 44100.0)), 0.02)
            << tone << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Table, EqResponse,
                         ::testing::Values(ResponseCase{59, EqFilter::kLowShelf, 800, 9, 1},
                                           ResponseCase{57, EqFilter::kHighShelf, 2500, -7, 1},
                                           ResponseCase{61, EqFilter::kPeak, 1000, 12, 1},
                                           ResponseCase{61, EqFilter::kPeak, 3000, -10, 8}));

TEST(Equaliser, ZeroGainIsTheIdentity)
{
    for (int id : {moduletype::kHighShelfMono, moduletype::kLowShelfMono, moduletype::kPeakFilterMono})
    {
        EqRig rig(id);
        // At 0 dB the stored coefficients are normalised so b0 is 1, and the numerator equals the
        // denominator. The output must then match the input from the first sample on.
        const EqFilter::Coefficients k = rig.eq->getCoefficients();
        EXPECT_FLOAT_EQ(k.b0, 1.0f);
        EXPECT_FLOAT_EQ(k.b1, k.a1);
        EXPECT_FLOAT_EQ(k.b2, k.a2);
        const std::vector<float> in = sine(777.0, 44100.0, 2048, 0.7);
        rig.f->setSignal(in);
        rig.h.runSamples(in.size());
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR(rig.out->left[i], in[i], 1e-6f) << i;
    }
}

TEST(Equaliser, ParametersAndHelpKeys)
{
    // Each row holds a type id, its expected help key and its parameter count; only the peak has
    // three.
    const std::tuple<int, const char*, size_t> rows[] = {
        {57, "EqFilter2", 2}, {59, "EqFilter1", 2}, {61, "EqFilter3", 3}};
    for (auto [id, key, count] : rows)
    {
        EqRig rig(id);
        EXPECT_EQ(rig.eq->getHelpKey(), key);
        ASSERT_EQ(rig.eq->getParams().size(), count);
        EXPECT_EQ(rig.eq->getParams()[0]->getHelpKey(), "EqFilterA");
        EXPECT_EQ(rig.eq->getParams()[1]->getHelpKey(), "EqFilterB");
        if (count == 3)
        {
            ADspParam* q = rig.eq->getParams()[2];
            EXPECT_EQ(q->getName(), "Q");
            EXPECT_FLOAT_EQ(q->getMax(), 10.0f);
            // The Q parameter reports a maximum of 10 and a separate max limit of 50, both checked
            // here.
            EXPECT_FLOAT_EQ(q->getMaxLimit(), 50.0f);
            EXPECT_FLOAT_EQ(q->getMin(), 0.1f);
        }
    }
}

// A bypassed equaliser keeps the latency a probe brings (an active one too).
TEST(Equaliser, ProbesKeepTheirLatency)
{
    EqRig rig(61);
    // The probe comes back as the 9 it was sent both active and bypassed, so the equaliser adds no
    // latency in either state.
    EXPECT_EQ(rig.h.probe(rig.f, 9), 9);
    rig.eq->setBypassed(true);
    EXPECT_EQ(rig.h.probe(rig.f, 9), 9);
    const std::vector<float> in = sine(1000, 44100, 256);
    // The 12 dB gain is set while bypassed, yet the output must equal the input exactly, float for
    // float.
    rig.eq->getParams()[1]->setValue(12.0f);
    rig.f->setSignal(in);
    rig.h.runSamples(256);
    EXPECT_EQ(rig.out->left, in) << "bypassed: the block passes unchanged";
}

TEST(Equaliser, ResetAtANewRateRecomputesTheCoefficients)
{
    EqRig rig(61);
    rig.eq->getParams()[1]->setValue(12.0f);
    // Running a block first applies the 12 dB gain, so the snapshot holds real peak coefficients.
    rig.h.runBlock();
    const EqFilter::Coefficients before = rig.eq->getCoefficients();
    // The coefficients change straight away, without a block; a1 depends on the rate through cos(2
    // pi f0/fs).
    rig.eq->setSampleRate(48000);
    const EqFilter::Coefficients after = rig.eq->getCoefficients();
    EXPECT_NE(before.a1, after.a1);
    // The peak is still at 1000 Hz at the new rate.
    std::vector<float> tone = sine(1000.0, 48000.0, 48000 * 2);
    rig.f->setSignal(tone);
    rig.out->clear();
    rig.h.runSamples(tone.size());
    EXPECT_NEAR(toDb(amplitudeAt(rig.out->left, 48000, 48000, 1000.0, 48000.0)), 12.0, 0.01);
}

} // namespace
