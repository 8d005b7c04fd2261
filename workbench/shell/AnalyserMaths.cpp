/*
 * Maps samples onto an oscilloscope screen and FFT magnitudes onto 31 band levels in dB, and
 * places the meters that show those levels. scopeScreenFor insets a display rectangle, and
 * scopeTracePoints fills the caller's vector with clipped points on that screen.
 * SpectrumAnalysis::analyse runs one fixed chain: window, forward FFT, magnitudes, scale,
 * computeBands, applyReference, then levelToDecibels. The only state kept between analyses is the
 * per-band reference factors.
 */
#include "workbench/shell/AnalyserMaths.h"

#include "modules/dsp/Fft.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------- scope traces

namespace
{
constexpr int kScopeRim = 3;
} // namespace

ScopeScreen scopeScreenFor(int left, int top, int width, int height)
{
    const int bottom = top + height;
    // yc is the middle of the whole rectangle, and the rim comes off each side: left 0, top 0, 100
    // by 60 gives x0 3, yc 30, w 94, h 54, top 3, bottom 57.
    return {left + kScopeRim,       top + height / 2, width - 2 * kScopeRim,
            height - 2 * kScopeRim, top + kScopeRim,  bottom - kScopeRim};
}

void scopeTracePoints(const float* samples, int n, const ScopeScreen& s, std::vector<ScopeTracePoint>& out)
{
    out.clear();
    if (n < 2 || s.w <= 0)
        return;
    const float halfH = static_cast<float>(s.h) * 0.5f;
    // A sample of +1 lands half the inner height above yc and -1 the same distance below, so
    // positive values go up.
    const auto rowOf = [&](float sample) { return static_cast<float>(s.yc) - sample * halfH; };
    // Clamping before the int conversion keeps a huge or infinite sample from overflowing it.
    const auto pixel = [](double v) { return static_cast<int>(std::clamp(v, -1.0e6, 1.0e6)); };

    // One point per pixel column, or every sample spread over the width.
    const bool perColumn = n >= s.w;
    // With 8192 samples on a 94-pixel screen there are 94 points. With 10 samples the points are
    // 9, spaced 94 / 9 ≈ 10.44 pixels apart.
    const int points = perColumn ? s.w : n - 1;
    const double spacing = perColumn ? 1.0 : static_cast<double>(s.w) / (n - 1);

    out.push_back({s.x0, pixel(rowOf(samples[0])), false});
    // Starting from the centre row means a first point that is clipped is still drawn up to its
    // edge.
    float previous = static_cast<float>(s.yc);
    for (int i = 1; i < points; ++i)
    {
        // The 64-bit product avoids overflow for large n. For example, column 47 of 94 with n =
        // 8192 reads sample 4096.
        const int index = perColumn ? static_cast<int>(static_cast<long long>(i) * n / s.w) : i;
        const float y = rowOf(samples[index]);
        const int x = pixel(s.x0 + i * spacing);
        // A clipped point sits on the edge row and draws only when the previous point was inside,
        // so a run of clipped points jumps along the edge instead of drawing it.
        if (y > static_cast<float>(s.top) && y < static_cast<float>(s.bottom))
            out.push_back({x, pixel(y), true});
        else if (y <= static_cast<float>(s.top))
            out.push_back({x, s.top, previous > static_cast<float>(s.top)});
        else
            out.push_back({x, s.bottom, previous < static_cast<float>(s.bottom)});
        previous = y;
    }
    // The closing point always draws and is not clamped to the top or bottom row.
    out.push_back({s.x0 + s.w, pixel(rowOf(samples[n - 1])), true});
}

// ---------------------------------------------------------------- spectrum bands

const std::array<AnalyserBandBins, kAnalyserBandCount> kAnalyserBandBins = {{
    {4, 4},       {5, 6},       {6, 8},       {8, 9},      {9, 11},      {11, 14},     {14, 18},
    {18, 22},     {22, 27},     {27, 34},     {34, 43},    {43, 53},     {53, 67},     {67, 84},
    {84, 106},    {106, 133},   {133, 167},   {167, 210},  {210, 264},   {264, 332},   {332, 418},
    {418, 526},   {526, 662},   {662, 833},   {833, 1048}, {1048, 1319}, {1319, 1661}, {1661, 2090},
    {2090, 2631}, {2631, 3312}, {3312, 3715},
}};

const std::array<AnalyserZoomRange, 3> kAnalyserZoomRanges = {{{-72.f, 24.f}, {-48.f, 12.f}, {-24.f, 6.f}}};

// Example: with n = 32 and band {34, 43}, hi becomes 31, the loop never runs, and the result is 0.
float bandPeak(const float* magnitudes, int n, int lo, int hi)
{
    // Smaller blocks than the table's hold fewer bins: what lies past them is not read.
    hi = std::min(hi, n - 1);
    float peak = 0.0f;
    bool first = true;
    for (int k = std::max(lo, 0); k <= hi; ++k)
        if (first || magnitudes[k] > peak)
        {
            peak = magnitudes[k];
            first = false;
        }
    return peak;
}

void computeBands(const float* magnitudes, int n, float* levels)
{
    for (int i = 0; i < kAnalyserBandCount; ++i)
        levels[i] = bandPeak(magnitudes, n, kAnalyserBandBins[static_cast<size_t>(i)].lo,
                             kAnalyserBandBins[static_cast<size_t>(i)].hi);
}

// With relative off, a captured level of 0.25 stores the factor 4. Once relative is on, a later
// level of 0.5 becomes 2, which is about +6 dB. A zero level keeps its old factor.
void applyReference(float* levels, float* reference, bool relative)
{
    constexpr float kReferenceLevel = 1.0f;
    for (int i = 0; i < kAnalyserBandCount; ++i)
    {
        if (relative)
            levels[i] *= reference[i];
        else if (levels[i] != 0.0f)
            reference[i] = kReferenceLevel / levels[i];
    }
}

float levelToDecibels(float level)
{
    // The floor keeps log10 away from zero and negative input. A level of 1 gives 0 dB and 0.5
    // about -6.02 dB.
    return 20.0f * std::log10(std::max(level, 1e-24f));
}

int analyserMeterX(int i, int w)
{
    constexpr int kFirstMeterX = 47;
    // Meters sit one pixel apart. For example, meter 30 of width 10 starts at 47 + 30 × 11 = 377.
    return kFirstMeterX + i * (w + 1);
}

int meterBarTop(float db, float min, float max, int h)
{
    const float range = max - min;
    // An empty or inverted range gives v = 0, so the bar top is h and the bar is empty. With the
    // range -72..24 and -24 dB, v is 0.5, so h = 100 gives 50.
    const float v = range > 0.0f ? std::clamp((db - min) / range, 0.0f, 1.0f) : 0.0f;
    return static_cast<int>(static_cast<float>(h) * (1.0f - v));
}

// ---------------------------------------------------------------- spectrum analysis

SpectrumAnalysis::SpectrumAnalysis()
    : mLeft(std::make_unique<float[]>(kMaxBlock)), mRight(std::make_unique<float[]>(kMaxBlock)),
      mMerged(std::make_unique<float[]>(kMaxBlock)), mRe(std::make_unique<double[]>(kMaxBlock)),
      mIm(std::make_unique<double[]>(kMaxBlock)), mWindow(std::make_unique<double[]>(kMaxBlock + 2))
{
}

void SpectrumAnalysis::analyse(int n, int channel, bool relative, float* levelsDb)
{
    // The band table covers an 8192-point block, so a larger block is cut to that size.
    n = std::clamp(n, 2, kAnalyserTableBlock);
    // The window of n + 2 points without its two zero ends.
    hannWindow(mWindow.get(), n + 2);
    // The input is real, so the imaginary part starts at zero.
    std::fill_n(mIm.get(), n, 0.0);
    float* source = mLeft.get();
    // Channel 2 reads the right block, 1 reads the sample-wise maximum, and any other value reads
    // the left block.
    if (channel == 2)
        source = mRight.get();
    else if (channel == 1)
    {
        for (int j = 0; j < n; ++j)
            mMerged[static_cast<size_t>(j)] = mLeft[static_cast<size_t>(j)] > mRight[static_cast<size_t>(j)]
                                                  ? mLeft[static_cast<size_t>(j)]
                                                  : mRight[static_cast<size_t>(j)];
        source = mMerged.get();
    }
    for (int j = 0; j < n; ++j)
        mRe[static_cast<size_t>(j)] = source[j] * mWindow[static_cast<size_t>(j) + 1];
    fftForward(mRe.get(), mIm.get(), n);
    // The magnitudes overwrite the first n samples of the source block, so the blocks must be
    // refilled before the next analysis.
    fftMagnitudes(mRe.get(), mIm.get(), n, source);
    fftScale(source, n);
    computeBands(source, n, levelsDb);
    // The reference works on linear levels, before the conversion to dB below.
    applyReference(levelsDb, mReference.data(), relative);
    for (int i = 0; i < kAnalyserBandCount; ++i)
        levelsDb[i] = levelToDecibels(levelsDb[i]);
}
