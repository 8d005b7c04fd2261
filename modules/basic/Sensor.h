// Sensor: the running-RMS level detector of the meter and the dynamics
// modules. Not a module: its owner feeds it one sample at a time and reads
// back the RMS of the last "window" samples. The ring is fixed at 44100
// entries, so nothing is allocated while processing.
#pragma once

#include <array>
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
    float process(float x);

    int32_t getWindowLength() const { return mWindow; }
    float getRunningSum() const { return static_cast<float>(mSum); }
    int32_t getPosition() const { return mPosition; }

  private:
    int32_t mWindow = 10;
    float mInverse = 0.1f;
    // Kept in double: in single precision one loud sample leaves a
    // round-off offset that never leaves the sum, and a window of quiet
    // samples after a loud one could read silence for good.
    double mSum = 0.0;
    int32_t mPosition = 0;
    std::array<float, kMaxWindow> mRing{};
};
