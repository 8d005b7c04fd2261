// Wavetable oscillator engines of the "Oscillator" modules: one cycle of a
// sine, square, triangle or ramp in a table, read one point per sample.
//
// ModWaveTable (doubles) serves the Hz-speed and tempo oscillators: its table
// is shortened for fast cycles and read with a whole-sample step counter.
// ModWaveTable2 (floats) serves the period oscillator: a fixed 8000-point table
// read at a fractional increment, with pulse width and synchronisation to the
// global sample clock.
//
// Both are plain records embedded in their module. The module calls the
// setters from its parameter update and value()/advance() while generating,
// all on the audio thread; nothing allocates.
#pragma once

#include <array>

// Points of a full table.
inline constexpr int kWaveTableLength = 8000;

// Waveform numbers of both engines (the oscillators' "Type" choices in order).
inline constexpr int kWaveSine = 0;
inline constexpr int kWaveSquare = 1;
inline constexpr int kWaveTriangle = 2;
inline constexpr int kWaveRampUp = 3;
inline constexpr int kWaveRampDown = 4;

// Offset modes: 0 the wave runs from 0 to width, 1 it is centred on 0.5,
// 2 it runs from 1 - width to 1 (what the oscillator modules use).
inline constexpr int kOffsetFromZero = 0;
inline constexpr int kOffsetCentred = 1;
inline constexpr int kOffsetFromOne = 2;

// Turns the normalised value of a five-item "Type" choice ((index + 0.5) / 5)
// back into its waveform: 4 for exactly 1.0, else trunc(v * 5). Values outside
// 0..1 saturate instead of overflowing.
int waveformIndex(double v);

class ModWaveTable
{
  public:
    // Table of one cycle at the given frequency (sampleRate / frequency samples).
    ModWaveTable(int offsetMode, int waveform, double scale, double sampleRate, double frequency,
                 double width);

    // New frequency in Hz: a cycle of 8000 samples or more uses the full table
    // with a step of cycle / 8000 samples per point; a shorter one a table of
    // trunc(cycle) points read one per sample. Rebuilds; the index stays.
    // Nothing happens for the current frequency or one that is not a positive number.
    void setFrequency(double hz);
    // New period in samples: shorter than the table, the table is rebuilt with
    // that many points (step 1); otherwise the step becomes period / length.
    // Periods that are not a positive number are ignored.
    void setPeriod(double samples);
    // Amplitude of the wave; rebuilds when it changed.
    void setWidth(double width);
    // 0..4; rebuilds when it changed (other numbers leave the table as it was).
    void setWaveform(int waveform);
    // Points of the sloped edges of squares and ramps; used by the next rebuild.
    void setEdgeLength(int samples);
    // Cycle start point 0..1: jumps the index there when it changed.
    void setPhase(double phase);
    // The engine's own sample rate (Hz): the frequency is turned into samples
    // with it; when it changed, length, step and table follow.
    void setSampleRate(double rate);
    // Back to the phase point.
    void reset();
    // Lays the table out for the frequency again, as construction did,
    // undoing any shortening by setPeriod (a period then counts from the
    // full table again). The index stays, restarting the cycle when it lies
    // past the new length.
    void relayout();

    // Current table value.
    double value() const { return mTable[static_cast<std::size_t>(mIndex)]; }
    // One sample passes; true when the index moved on.
    bool advance();

    int length() const { return mLength; }
    int index() const { return mIndex; }
    double step() const { return mStep; }
    double fraction() const { return mFraction; }
    double phase() const { return mPhase; }
    double width() const { return mWidth; }
    int waveform() const { return mWaveform; }
    int edgeLength() const { return mEdgeLength; }
    int offsetMode() const { return mOffsetMode; }
    double sampleRate() const { return mSampleRate; }
    float frequency() const { return mFrequency; }
    // Table entry i of the current cycle (0 <= i < length()).
    double tableValue(int i) const { return mTable[static_cast<std::size_t>(i)]; }

  private:
    void applyFrequency(double hz);
    void build();

    std::array<double, kWaveTableLength> mTable{};
    double mWidth;
    double mFraction = 0.0;
    double mStep = 1.0;
    // Share of the cycle taken by the first half of the sine and the high part of the square.
    double mSymmetry = 0.5;
    double mScale;
    double mPhase = 0.0;
    float mFrequency;
    int mIndex = 0;
    double mSampleRate;
    int mLength = kWaveTableLength;
    int mOffsetMode;
    int mWaveform;
    int mEdgeLength = 0;
};

class ModWaveTable2
{
  public:
    // Full 8000-point table read at frequency * 8000 / sampleRate points per sample.
    ModWaveTable2(int offsetMode, int waveform, float scale, float sampleRate, float frequency, float width);

    // New period in samples (frequency sampleRate / period); no rebuild.
    // Periods that are not a positive number are ignored.
    void setPeriod(float samples);
    // New sample rate; the increment follows. Rates that are not positive are ignored.
    void setSampleRate(float rate);
    // Share of the cycle of the sine's first part and the square's high part,
    // clamped to 0..1; rebuilds when it changed.
    void setPulseWidth(double pulseWidth);
    void setWaveform(int waveform);
    void setWidth(float width);
    // Cycle start point 0..1: moves the position by the change.
    void setPhase(float phase);
    // Back to the phase point.
    void reset();
    // Places the engine at the point of its cycle that the global sample clock
    // gives, so that engines of one period and phase read the same point at
    // the same global sample.
    void syncToClock();

    float value() const { return mTable[static_cast<std::size_t>(static_cast<int>(mPosition))]; }
    void advance();

    float position() const { return mPosition; }
    float increment() const { return mIncrement; }
    float samplesPerCycle() const { return mSamplesPerCycle; }
    float frequency() const { return mFrequency; }
    float sampleRate() const { return mSampleRate; }
    float pulseWidth() const { return mPulseWidth; }
    float phase() const { return mPhase; }
    float width() const { return mWidth; }
    int waveform() const { return mWaveform; }
    int offsetMode() const { return mOffsetMode; }
    float tableValue(int i) const { return mTable[static_cast<std::size_t>(i)]; }

  private:
    void build();
    void wrapPosition();

    std::array<float, kWaveTableLength> mTable{};
    float mWidth;
    float mPulseWidth = 0.5f;
    float mScale;
    float mPhase = 0.0f;
    float mFrequency;
    float mIncrement = 0.0f;
    float mPosition = 0.0f;
    float mSampleRate;
    float mSamplesPerCycle = 0.0f;
    int mLength = kWaveTableLength;
    int mOffsetMode;
    int mWaveform;
};
