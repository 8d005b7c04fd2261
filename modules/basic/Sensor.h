// Sensor: the running-RMS level detector of the meter and the dynamics
// modules. Not a module: its owner feeds it one sample at a time and reads
// back the RMS of the last "window" samples. The ring is fixed at 44100
// entries, so nothing is allocated while processing.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

class Sensor
{
  public:
    static constexpr int kMaxWindow = 44100;

    Sensor();
    virtual ~Sensor() = default;

    // A new window length in samples, clamped to 1..44100; starts from
    // silence. The current length costs nothing. Call it on the thread that
    // runs process(), or while process() cannot run.
    void setWindowLength(int32_t samples);
    // Back to silence; the window stays.
    void clear();
    // Feeds one sample (the owner passes its magnitude) and returns the RMS
    // of the last window samples, this one included.
    float process(float x) { return levelOf(feed(x)); }
    // Feeds a block of magnitudes and writes, per sample, the mean square
    // that process() would take the root of. The level is a rising function
    // of it, so an owner after the loudest (or quietest) level of a block
    // takes one root of the largest (or smallest) mean instead of one per sample.
    void processMeans(const float* x, float* means, int count);
    // Feeds a block of magnitudes as processMeans does and answers only the
    // largest (or, with largest false, the smallest) of the mean squares it
    // would write, and the last of them: what a meter needs of a block.
    void processExtremes(const float* x, int count, bool largest, float& extreme, float& last);
    // processExtremes of the magnitudes of raw samples, each taken as its
    // absolute value kept at most ceiling, a NaN or an infinity as 0 (what a
    // meter measures): in one pass over the block where the window allows.
    void processSampleExtremes(const float* x, int count, float ceiling, bool largest, float& extreme,
                               float& last);
    // The RMS level of a mean square.
    static float levelOf(float mean) { return static_cast<float>(std::sqrt(static_cast<double>(mean))); }

    int32_t getWindowLength() const { return mWindow; }
    float getRunningSum() const { return static_cast<float>(mSum); }
    int32_t getPosition() const { return mPosition; }

  private:
    // Keeps the squares and the level away from denormal numbers; silence
    // reads as its square root, 1e-10.
    static constexpr float kGuard = 1e-20f;

    // Blocks of up to this many samples take the one-sample window's shortcut.
    static constexpr int kBlockLimit = 64;
    // processMeans for a one-sample window when the block allows the
    // shortcut; false (and nothing changed) when it does not.
    bool processMeansOneSample(const float* x, float* means, int count);
    // processExtremes for a one-sample window when the whole block is
    // certainly exact; false (and nothing changed) otherwise.
    bool extremesOneSample(const float* x, int count, bool largest, float& extreme, float& last);
    // The same over sample(x[i]) for each x[i].
    template <class Sample>
    bool extremesOneSampleOf(const Sample& sample, const float* x, int count, bool largest, float& extreme,
                             float& last);
    // One sample into the running sum; answers the mean square.
    float feed(float x)
    {
        const float s = x + kGuard;
        const float q = s * s;
        const float old = mRing[static_cast<size_t>(mPosition)];
        mRing[static_cast<size_t>(mPosition)] = q;
        double sum = static_cast<double>(q) + mSum;
        sum = sum - static_cast<double>(old);
        // Round-off may leave a hair below zero; the level must never be NaN.
        mSum = sum < 0.0 ? 0.0 : sum;
        if (++mPosition >= mWindow)
            mPosition = 0;
        return kGuard + mInverse * static_cast<float>(mSum);
    }

    int32_t mWindow = 10;
    float mInverse = 0.1f;
    // Kept in double: in single precision one loud sample leaves a
    // round-off offset that never leaves the sum, and a window of quiet
    // samples after a loud one could read silence for good.
    double mSum = 0.0;
    int32_t mPosition = 0;
    std::array<float, kMaxWindow> mRing{};
};
