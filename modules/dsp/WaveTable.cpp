// Table building and reading of the two wavetable oscillator engines.
#include "modules/dsp/WaveTable.h"

#include "services/GlobalClock.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace
{
constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = kPi / 2.0;
// Waveforms of the five-item "Type" choice.
constexpr int kWaveformCount = 5;

double offsetFor(int offsetMode, double width)
{
    switch (offsetMode)
    {
    case kOffsetCentred:
        return 0.5 - 0.5 * width;
    case kOffsetFromOne:
        return 1.0 - width;
    default:
        return 0.0;
    }
}

// Writes consecutive table points, never past the cycle (a square or ramp whose
// edges are longer than the cycle simply gets cut off).
template <typename T> class TableWriter
{
  public:
    TableWriter(T* table, int length) : mTable(table), mLength(length) {}
    void put(double v)
    {
        if (mPos < mLength)
            mTable[mPos] = static_cast<T>(v);
        ++mPos;
    }

  private:
    T* mTable;
    int mLength;
    int mPos = 0;
};

// One cycle of the waveform into table[0 .. length-1]. s is the share of the
// first half of the sine and of the high part of the square; e the points of
// the sloped edges. sineStep rounds the sine's angular steps (the float
// engine uses float steps).
template <typename T, typename StepType>
void buildTable(T* table, int length, int waveform, double w, double s, int e, int offsetMode, double scale)
{
    if (waveform < kWaveSine || waveform > kWaveRampDown || length < 1)
        return;
    const double o = offsetFor(offsetMode, w);
    const double L = length;
    TableWriter<T> out(table, length);
    switch (waveform)
    {
    case kWaveSine:
    {
        // The cycle starts at its top, falls to the bottom at m and rises back.
        const int m = static_cast<int>(L * s);
        if (m > 0)
        {
            const double step = static_cast<StepType>(kPi / (L * s));
            for (int i = 0; i < m; ++i)
                out.put((std::sin(i * step + kHalfPi) + 1.0) * 0.5 * w + o);
        }
        if (length - m > 0)
        {
            const double step = static_cast<StepType>(kPi / (L * (1.0 - s)));
            for (int i = 0; i < length - m; ++i)
                out.put((std::sin(i * step + kPi + kHalfPi) + 1.0) * 0.5 * w + o);
        }
        break;
    }
    case kWaveSquare:
    {
        const int h = static_cast<int>(L * s - e);
        for (int i = 0; i < h; ++i)
            out.put(o + w);
        for (int i = 0; i < e; ++i)
            out.put(o + w - i * w / e);
        for (int i = 0; i < length - 2 * e - h; ++i)
            out.put(o);
        for (int i = 0; i < e; ++i)
            out.put(i * w / e + o);
        break;
    }
    case kWaveTriangle:
    {
        // Falling over the first half, rising over the rest: an odd length
        // gives the rise the one point more, so that every point of the
        // cycle is written (none keeps what an earlier layout left there).
        const int H = length / 2;
        const int R = length - H;
        for (int i = 0; i < H; ++i)
            out.put(o + w - i * w / H);
        for (int i = 0; i < R; ++i)
            out.put(i * w / R + o);
        break;
    }
    case kWaveRampUp:
    {
        const int n = length - e;
        for (int i = 0; i < n; ++i)
            out.put(i * w / n + o);
        for (int i = 0; i < e; ++i)
            out.put(o + w - i * w / e);
        break;
    }
    case kWaveRampDown:
    {
        const int n = length - e;
        for (int i = 0; i < n; ++i)
            out.put(o + w - i * w / n);
        for (int i = 0; i < e; ++i)
            out.put(i * w / e + o);
        break;
    }
    default:
        break;
    }
    if (scale != 1.0)
    {
        for (int i = 0; i < length; ++i)
            table[i] = static_cast<T>(table[i] * scale);
    }
}

// trunc(v) as an int, saturating at the int limits (and 0 for NaN).
int truncSaturated(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(v);
}
} // namespace

int waveformIndex(double v)
{
    if (v == 1.0)
        return kWaveformCount - 1;
    return truncSaturated(v * kWaveformCount);
}

// ---------------------------------------------------------------------------
// ModWaveTable: doubles, variable length, whole-sample step counter

ModWaveTable::ModWaveTable(int offsetMode, int waveform, double scale, double sampleRate, double frequency,
                           double width)
    : mWidth(width), mScale(scale), mFrequency(std::numeric_limits<float>::quiet_NaN()),
      mSampleRate(sampleRate), mOffsetMode(offsetMode), mWaveform(waveform)
{
    // No frequency yet (NaN equals nothing), so this builds the table.
    setFrequency(frequency);
}

void ModWaveTable::setFrequency(double hz)
{
    if (static_cast<float>(hz) == mFrequency || !(hz > 0.0) || !std::isfinite(hz))
        return;
    applyFrequency(hz);
}

void ModWaveTable::applyFrequency(double hz)
{
    mFrequency = static_cast<float>(hz);
    const double cycle = mSampleRate / hz;
    if (cycle >= kWaveTableLength)
    {
        mLength = kWaveTableLength;
        mStep = cycle / kWaveTableLength;
    }
    else
    {
        // A cycle shorter than one sample still keeps one point.
        mLength = std::max(1, static_cast<int>(cycle));
        mStep = 1.0;
    }
    build();
}

void ModWaveTable::setPeriod(double samples)
{
    if (!(samples > 0.0) || !std::isfinite(samples))
        return;
    if (samples < mLength)
    {
        mLength = std::max(1, static_cast<int>(samples));
        build();
        mStep = 1.0;
    }
    else
    {
        mStep = samples / mLength;
    }
}

void ModWaveTable::setWidth(double width)
{
    if (width != mWidth)
    {
        mWidth = width;
        build();
    }
}

void ModWaveTable::setWaveform(int waveform)
{
    if (waveform != mWaveform)
    {
        mWaveform = waveform;
        build();
    }
}

void ModWaveTable::setEdgeLength(int samples)
{
    mEdgeLength = std::max(0, samples);
}

void ModWaveTable::setPhase(double phase)
{
    if (phase != mPhase && !std::isnan(phase))
    {
        mPhase = phase;
        reset();
    }
}

void ModWaveTable::setSampleRate(double rate)
{
    if (rate == mSampleRate || !(rate > 0.0) || !std::isfinite(rate))
        return;
    mSampleRate = rate;
    if (!std::isnan(mFrequency))
        applyFrequency(mFrequency);
}

void ModWaveTable::reset()
{
    // A phase outside 0..1 (modulation) stays on the table.
    const double p = std::clamp(mPhase, 0.0, 1.0);
    mIndex = static_cast<int>((mLength - 1) * p);
    mFraction = 0.0;
}

void ModWaveTable::relayout()
{
    if (std::isnan(mFrequency))
        return;
    applyFrequency(mFrequency);
    if (mIndex >= mLength)
        mIndex = 0;
}

bool ModWaveTable::advance()
{
    mFraction += 1.0;
    if (mFraction < mStep)
        return false;
    ++mIndex;
    mFraction -= mStep;
    // ">=": a table shortened under a running index restarts it instead of running off the end.
    if (mIndex >= mLength)
        mIndex = 0;
    return true;
}

void ModWaveTable::build()
{
    buildTable<double, double>(mTable.data(), mLength, mWaveform, mWidth, mSymmetry, mEdgeLength, mOffsetMode,
                               mScale);
}

// ---------------------------------------------------------------------------
// ModWaveTable2: floats, fixed 8000 points, fractional read position

ModWaveTable2::ModWaveTable2(int offsetMode, int waveform, float scale, float sampleRate, float frequency,
                             float width)
    : mWidth(width), mScale(scale), mFrequency(frequency), mSampleRate(sampleRate), mOffsetMode(offsetMode),
      mWaveform(waveform)
{
    if (frequency != 0.0f && sampleRate > 0.0f)
    {
        mIncrement = static_cast<float>(kWaveTableLength) / sampleRate * frequency;
        mSamplesPerCycle = sampleRate / frequency;
    }
    build();
}

void ModWaveTable2::setPeriod(float samples)
{
    if (!(samples > 0.0f) || !std::isfinite(samples))
        return;
    const float f = mSampleRate / samples;
    if (f != mFrequency)
    {
        mFrequency = f;
        mIncrement = static_cast<float>(mLength) / mSampleRate * f;
        mSamplesPerCycle = mSampleRate / f;
    }
}

void ModWaveTable2::setSampleRate(float rate)
{
    if (rate == mSampleRate || !(rate > 0.0f) || !std::isfinite(rate))
        return;
    mSampleRate = rate;
    mIncrement = static_cast<float>(mLength) / rate * mFrequency;
    mSamplesPerCycle = rate / mFrequency;
}

void ModWaveTable2::setPulseWidth(double pulseWidth)
{
    if (pulseWidth != mPulseWidth && !std::isnan(pulseWidth))
    {
        mPulseWidth = static_cast<float>(std::clamp(pulseWidth, 0.0, 1.0));
        build();
    }
}

void ModWaveTable2::setWaveform(int waveform)
{
    if (waveform != mWaveform)
    {
        mWaveform = waveform;
        build();
    }
}

void ModWaveTable2::setWidth(float width)
{
    if (width != mWidth)
    {
        mWidth = width;
        build();
    }
}

void ModWaveTable2::setPhase(float phase)
{
    if (phase != mPhase && std::isfinite(phase))
    {
        mPosition += (phase - mPhase) * static_cast<float>(mLength - 1);
        wrapPosition();
        mPhase = phase;
    }
}

void ModWaveTable2::reset()
{
    mPosition = static_cast<float>(mLength - 1) * mPhase;
    wrapPosition();
}

void ModWaveTable2::advance()
{
    mPosition += mIncrement;
    wrapPosition();
}

void ModWaveTable2::syncToClock()
{
    // The count is taken exactly (a float would lose whole samples after
    // 2^24 samples, about six minutes, and the synchronised phase would jump).
    const double c = GlobalClock::instance().getSamplePos();
    double k = 0.0;
    if (mSamplesPerCycle > 0.0f && std::isfinite(mSamplesPerCycle))
        k = std::trunc(std::fmod(c, static_cast<double>(mSamplesPerCycle)));
    mPosition = static_cast<float>(k) * mIncrement;
    wrapPosition();
    mPosition += static_cast<float>(mLength - 1) * mPhase;
    wrapPosition();
}

void ModWaveTable2::wrapPosition()
{
    const auto L = static_cast<float>(mLength);
    if (mPosition >= L)
        mPosition -= L;
    else if (mPosition < 0.0f)
        mPosition += L;
    // Increments above a whole table, and float rounding of a tiny negative
    // position up to exactly L, still leave the position on the table.
    if (!(mPosition >= 0.0f && mPosition < L))
    {
        mPosition = std::fmod(mPosition, L);
        if (mPosition < 0.0f)
            mPosition += L;
        if (!(mPosition >= 0.0f && mPosition < L))
            mPosition = 0.0f;
    }
}

void ModWaveTable2::build()
{
    buildTable<float, float>(mTable.data(), mLength, mWaveform, mWidth, mPulseWidth, 0, mOffsetMode, mScale);
}
