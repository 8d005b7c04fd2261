// The arithmetic of the oscilloscope and spectrum analyser windows, apart
// from any window: where a trace's points land on the scope's screen, the
// spectrum's reduction to 31 third-octave bands, relative mode, and where a
// band's level puts the top of its bar.
//
// GUI thread; nothing here touches the audio side.
#pragma once

#include <array>
#include <memory>
#include <vector>

// ---------------------------------------------------------------- scope traces

// One point of a trace: a line from the previous point (draw) or a jump.
struct ScopeTracePoint
{
    int x;
    int y;
    bool draw;
};

// The screen a trace is drawn on: x0 and yc are the left end and the centre
// row, w and h the inner width and height, top and bottom the rows the trace
// is clipped to (the inner top and bottom rows).
struct ScopeScreen
{
    int x0;
    int yc;
    int w;
    int h;
    int top;
    int bottom;
};

// The screen inside a display rectangle with a rim of 3 pixels.
ScopeScreen scopeScreenFor(int left, int top, int width, int height);

// The points of one trace of n samples: the first point is a jump, then one
// point per pixel column (n >= w) or per sample spread over the width
// (n < w); points beyond the top or bottom row are drawn to that row and
// left without drawing until the trace comes back; the last point closes the
// trace at the right edge. Fewer than two samples give no points. The
// vector is reused: its capacity grows once.
void scopeTracePoints(const float* samples, int n, const ScopeScreen& screen,
                      std::vector<ScopeTracePoint>& out);

// ---------------------------------------------------------------- spectrum bands

constexpr int kAnalyserBandCount = 31;
// The block the band table is made for (8192 points: bins 5.383 Hz apart at 44.1 kHz).
constexpr int kAnalyserTableBlock = 8192;

struct AnalyserBandBins
{
    int lo;
    int hi;
};
// The bins of each band (inclusive; neighbouring bands share their boundary bin).
extern const std::array<AnalyserBandBins, kAnalyserBandCount> kAnalyserBandBins;

// The largest magnitude of bins lo to hi of n (bins at or past n are not read);
// 0 when none of them is inside.
float bandPeak(const float* magnitudes, int n, int lo, int hi);
// The 31 linear band levels of n magnitudes.
void computeBands(const float* magnitudes, int n, float* levels);
// Relative mode off: every non-zero level's factor becomes 1 / level and the
// levels pass unchanged. On: every level is multiplied by its factor.
void applyReference(float* levels, float* reference, bool relative);
// 20 log10 of the level, with silence floored at 1e-24 (-480 dB).
float levelToDecibels(float level);

// The three zoom positions: dB range of the band parameters.
struct AnalyserZoomRange
{
    float min;
    float max;
};
extern const std::array<AnalyserZoomRange, 3> kAnalyserZoomRanges;

// Left edge of meter i on the analyser's panel, for meters w pixels wide.
int analyserMeterX(int i, int w);
constexpr int kAnalyserMeterY = 77;
// The row where a bar of a meter h pixels high starts for a level of dB in
// min..max (the level kept inside the range): the bar fills from there down.
int meterBarTop(float db, float min, float max, int h);

// ---------------------------------------------------------------- spectrum analysis

// The analyser's buffers and one analysis: window, transform, magnitudes,
// bands, reference, decibels. Allocated once; an analysis allocates nothing.
class SpectrumAnalysis
{
  public:
    static constexpr int kMaxBlock = 16384;

    SpectrumAnalysis();

    // Where the tap's blocks are copied to (kMaxBlock samples each).
    float* leftBlock() { return mLeft.get(); }
    float* rightBlock() { return mRight.get(); }

    // Analyses the first n samples of the blocks (n a power of two, 32 ..
    // 8192) for the channel (0 left, 1 both: the sample-wise larger value,
    // 2 right) and writes 31 levels in dB.
    void analyse(int n, int channel, bool relative, float* levelsDb);

    // The relative-mode factors (kept across analyses and rebinding).
    const float* reference() const { return mReference.data(); }

  private:
    std::unique_ptr<float[]> mLeft;
    std::unique_ptr<float[]> mRight;
    std::unique_ptr<float[]> mMerged;
    std::unique_ptr<double[]> mRe;
    std::unique_ptr<double[]> mIm;
    std::unique_ptr<double[]> mWindow;
    std::array<float, kAnalyserBandCount> mReference{};
};
