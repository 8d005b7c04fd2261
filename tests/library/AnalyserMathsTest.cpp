// The analyser windows' arithmetic without a window: the scope's trace
// points, the spectrum's bands, relative mode and the meters' bars.
#include "workbench/shell/AnalyserMaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr double kTwoPi = 6.283185307179586;

// The display as the oscilloscope's panel places it: 216 x 166 at (24, 27).
const ScopeScreen kScreen = scopeScreenFor(24, 27, 216, 166);

TEST(ScopeTrace, TheScreenLiesInsideTheDisplaysRim)
{
    EXPECT_EQ(kScreen.x0, 27);
    EXPECT_EQ(kScreen.yc, 110);
    EXPECT_EQ(kScreen.w, 210);
    EXPECT_EQ(kScreen.h, 160);
    EXPECT_EQ(kScreen.top, 30);
    EXPECT_EQ(kScreen.bottom, 190);
}

TEST(ScopeTrace, PointsSpreadOverTheWidthAndClipAtTheRims)
{
    std::vector<ScopeTracePoint> points;
    struct Case
    {
        const char* what;
        int n;
        size_t points;
    };
    const Case cases[] = {
        {"44 samples: 43 segments spread over the width", 44, 44},
        {"one sample per column", 210, 211},
        {"more samples than columns", 2205, 211},
        {"two samples", 2, 2},
        {"one sample draws nothing", 1, 0},
        {"no samples", 0, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<float> samples(static_cast<size_t>(std::max(c.n, 1)), 0.25f);
        scopeTracePoints(samples.data(), c.n, kScreen, points);
        ASSERT_EQ(points.size(), c.points) << c.what;
        if (points.empty())
            continue;
        EXPECT_FALSE(points.front().draw) << c.what;
        EXPECT_EQ(points.front().x, kScreen.x0) << c.what;
        EXPECT_EQ(points.back().x, kScreen.x0 + kScreen.w) << c.what;
        for (size_t i = 1; i < points.size(); ++i)
        {
            EXPECT_TRUE(points[i].draw) << c.what;
            EXPECT_EQ(points[i].y, 110 - 20) << c.what; // 0.25 of a half height of 80
            EXPECT_GE(points[i].x, points[i - 1].x) << c.what;
        }
    }
    // A capture of 44 samples: point i at x0 + i * 210 / 43.
    std::vector<float> flat(44, 0.0f);
    scopeTracePoints(flat.data(), 44, kScreen, points);
    EXPECT_EQ(points[43 - 1].x, 27 + static_cast<int>(42 * 210.0 / 43));
}

TEST(ScopeTrace, AFullScaleSineTouchesTheInnerRowsAndATraceLeavingTheTopContinuesThere)
{
    std::vector<float> sine(210);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float>(std::sin(kTwoPi * static_cast<double>(i) / 72.0));
    std::vector<ScopeTracePoint> points;
    scopeTracePoints(sine.data(), 210, kScreen, points);
    int top = 1000, bottom = -1000;
    for (const auto& p : points)
    {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    EXPECT_EQ(top, 30);
    EXPECT_EQ(bottom, 190);

    // Twice too loud: above the top, the trace is drawn to row 30 once, then
    // moves along row 30 without drawing until it comes back.
    for (float& s : sine)
        s *= 2.0f;
    scopeTracePoints(sine.data(), 210, kScreen, points);
    int drawnAtTop = 0, movedAtTop = 0;
    for (size_t i = 1; i + 1 < points.size(); ++i)
        if (points[i].y == 30)
            (points[i].draw ? drawnAtTop : movedAtTop)++;
    EXPECT_GE(drawnAtTop, 2); // one entry per positive half-wave
    EXPECT_GT(movedAtTop, drawnAtTop);
    for (size_t i = 1; i + 1 < points.size(); ++i) // the first and closing points are not clipped
        EXPECT_TRUE(points[i].y >= 30 && points[i].y <= 190) << i;
}

TEST(SpectrumBands, BandsTakeThePeakOfTheirBinsAndShareTheirBoundaries)
{
    std::vector<float> mags(8192, 0.0f);
    struct Case
    {
        int bin;
        std::vector<int> bands; // 1-based
    };
    const Case cases[] = {
        {4, {1}}, {186, {18}}, {167, {17, 18}}, {3715, {31}}, {5, {2}}, {6, {2, 3}}, {3716, {}}, {3, {}},
    };
    float levels[kAnalyserBandCount];
    for (const Case& c : cases)
    {
        std::fill(mags.begin(), mags.end(), 0.0f);
        mags[static_cast<size_t>(c.bin)] = 0.5f;
        computeBands(mags.data(), 8192, levels);
        for (int b = 1; b <= kAnalyserBandCount; ++b)
        {
            const bool lit = std::find(c.bands.begin(), c.bands.end(), b) != c.bands.end();
            EXPECT_EQ(levels[b - 1], lit ? 0.5f : 0.0f) << "bin " << c.bin << " band " << b;
        }
    }
    // A block of 256 holds 256 bins: bands beyond them read nothing outside.
    std::vector<float> small(256, 1.0f);
    computeBands(small.data(), 256, levels);
    EXPECT_EQ(levels[14], 1.0f); // bins 84..106
    EXPECT_EQ(levels[16], 1.0f); // bins 133..167, cut at 255
    EXPECT_EQ(levels[18], 1.0f); // bins 210..264 hold 210..255
    EXPECT_EQ(levels[19], 0.0f); // bins 264..332: none
    EXPECT_EQ(levels[30], 0.0f);
}

TEST(SpectrumBands, RelativeModeFreezesTheFactorsOfTheLastSpectrumBeforeIt)
{
    float reference[kAnalyserBandCount] = {};
    float levels[kAnalyserBandCount];
    std::fill(std::begin(levels), std::end(levels), 0.5f);
    levels[3] = 0.0f;
    applyReference(levels, reference, false);
    EXPECT_EQ(levels[0], 0.5f);
    EXPECT_EQ(reference[0], 2.0f);
    EXPECT_EQ(reference[3], 0.0f); // a silent band keeps its factor
    std::fill(std::begin(levels), std::end(levels), 0.25f);
    applyReference(levels, reference, true);
    EXPECT_EQ(levels[0], 0.5f);
    EXPECT_EQ(reference[0], 2.0f);
    EXPECT_EQ(levels[3], 0.0f);
}

TEST(SpectrumBands, DecibelsAndBars)
{
    EXPECT_FLOAT_EQ(levelToDecibels(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(levelToDecibels(0.1f), -20.0f);
    EXPECT_FLOAT_EQ(levelToDecibels(0.0f), -480.0f);
    struct Case
    {
        float db, min, max;
        int h, top;
    };
    const Case cases[] = {
        {24.f, -72.f, 24.f, 150, 0},    {-72.f, -72.f, 24.f, 150, 150}, {-24.f, -72.f, 24.f, 150, 75},
        {-60.f, -48.f, 12.f, 150, 150}, {-9.f, -24.f, 6.f, 150, 75},    {99.f, -24.f, 6.f, 150, 0},
        {0.f, 5.f, 5.f, 150, 150},
    };
    for (const Case& c : cases)
        EXPECT_EQ(meterBarTop(c.db, c.min, c.max, c.h), c.top) << c.db << " in " << c.min << ".." << c.max;
    EXPECT_EQ(analyserMeterX(0, 8), 47);
    EXPECT_EQ(analyserMeterX(30, 8), 47 + 30 * 9);
}

// A full-scale sine on bin 186 (about 1001 Hz at 44.1 kHz) on the left, silence on the right.
int sineOnBin186(SpectrumAnalysis& a)
{
    const int n = 8192;
    for (int j = 0; j < n; ++j)
    {
        a.leftBlock()[j] = static_cast<float>(std::sin(kTwoPi * 186.0 * j / n));
        a.rightBlock()[j] = 0.0f;
    }
    return n;
}

TEST(SpectrumAnalysisTest, AFullScaleSineOnBin186ReadsAbout0dBInBand18)
{
    SpectrumAnalysis a;
    const int n = sineOnBin186(a);
    float db[kAnalyserBandCount];
    a.analyse(n, 0, false, db);
    EXPECT_NEAR(db[17], 0.0f, 0.5f);
    EXPECT_LT(db[4], -60.0f);
    EXPECT_LT(db[28], -60.0f);
    for (int i = 0; i < kAnalyserBandCount; ++i)
        EXPECT_LE(db[i], db[17]) << i;
}

TEST(SpectrumAnalysisTest, StereoModeAnalysesTheLargerSampleOfBothChannels)
{
    SpectrumAnalysis a;
    const int n = sineOnBin186(a);
    float db[kAnalyserBandCount];
    a.analyse(n, 1, false, db);
    // The positive half-waves: the fundamental at half its level (-6 dB),
    // and a DC part and even harmonics that a plain sine has not.
    EXPECT_NEAR(db[17], -6.0f, 0.6f);
    EXPECT_GT(db[20], -20.0f); // 2nd harmonic, bin 372: band 21
    a.analyse(n, 2, false, db);
    for (float level : db)
        EXPECT_FLOAT_EQ(level, -480.0f); // the right channel is silent
}

// Against a constant on the other side, the larger sample is the sine only
// while the constant lies below it: a DC of +1 hides the sine entirely, one
// of -1 lets all of it through. The smaller sample, or a side taken for the
// other, reads the other way round.
TEST(SpectrumAnalysisTest, StereoModeTakesTheLargerSampleWhicheverSideHoldsIt)
{
    struct Case
    {
        const char* what;
        bool sineOnLeft;
        float constant;
        bool sineHeard;
    };
    const Case cases[] = {
        {"sine left, +1 right", true, 1.0f, false},
        {"sine left, -1 right", true, -1.0f, true},
        {"+1 left, sine right", false, 1.0f, false},
        {"-1 left, sine right", false, -1.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SpectrumAnalysis a;
        const int n = sineOnBin186(a);
        float* sine = c.sineOnLeft ? a.leftBlock() : a.rightBlock();
        float* other = c.sineOnLeft ? a.rightBlock() : a.leftBlock();
        if (!c.sineOnLeft)
            std::copy(a.leftBlock(), a.leftBlock() + n, sine);
        std::fill(other, other + n, c.constant);
        float db[kAnalyserBandCount];
        a.analyse(n, 1, false, db);
        if (c.sineHeard)
            EXPECT_NEAR(db[17], 0.0f, 0.5f);
        else
            EXPECT_LT(db[17], -60.0f);
        // Each side alone: the sine where it is, only the constant's DC on the other.
        a.analyse(n, c.sineOnLeft ? 0 : 2, false, db);
        EXPECT_NEAR(db[17], 0.0f, 0.5f);
        a.analyse(n, c.sineOnLeft ? 2 : 0, false, db);
        EXPECT_LT(db[17], -60.0f);
    }
}

} // namespace
