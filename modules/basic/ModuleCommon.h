// Small pieces every module of the basic library shares: the "nothing seen
// yet" sentinel, decibel conversion, the 20-sample gain ramp, saturating
// conversions to integers and the denormal guard.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace basic
{

// A remembered parameter value that no parameter can hold, so the first
// update always differs; in a remembered gain it means "no previous gain".
inline constexpr float kEmptySentinel = std::numeric_limits<float>::max();

// Added after every accumulation so that decaying signals never become
// denormal numbers (which are slow on the processor).
inline constexpr float kDenormalGuard = 1e-20f;

// A level in dB as a gain: 10^(dB / 20), worked out in double precision.
inline float dbToGain(float db)
{
    return static_cast<float>(std::pow(10.0, static_cast<double>(db) * 0.05));
}

// Truncation toward zero into a 32-bit integer that saturates instead of
// overflowing (NaN gives 0).
inline int32_t truncToInt32(double x)
{
    if (!(x == x))
        return 0;
    if (x >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (x <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

// The same into an unsigned 32-bit count (negative and NaN give 0).
inline uint32_t truncToUint32(double x)
{
    if (!(x > 0.0))
        return 0;
    if (x >= 4294967295.0)
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(x);
}

// The gain ramp of the level and pan modules: a new gain is reached in 20
// equal steps, one per sample, so level changes never click.
struct GainRamp
{
    static constexpr int kSteps = 20;

    float target = kEmptySentinel; // the gain of steady blocks
    float value = 0.0f;            // the gain of the current sample while ramping
    float step = 0.0f;
    int stepsLeft = 0;

    // A new target; the first one ever applies at once.
    void setTarget(float gain)
    {
        const float previous = target;
        value = previous;
        target = gain;
        if (previous != kEmptySentinel)
        {
            step = (gain - previous) / static_cast<float>(kSteps);
            stepsLeft = kSteps;
        }
    }
    bool ramping() const { return stepsLeft > 0; }
    // The gain of the next sample of a ramping block.
    float next()
    {
        if (stepsLeft > 0)
        {
            value += step;
            --stepsLeft;
        }
        return value;
    }
};

// The divisor of a tempo "Unit" choice: "1/16" .. "1/2".
inline int unitDivisor(int index)
{
    switch (index)
    {
    case 0:
        return 16;
    case 1:
        return 8;
    case 2:
        return 6;
    case 3:
        return 4;
    case 4:
        return 3;
    case 5:
        return 2;
    default:
        return 1;
    }
}

// The note values of the tempo modules' "Unit" choice.
inline constexpr const char* kUnitItems[] = {"1/16", "1/8", "1/6", "1/4", "1/3", "1/2"};
inline constexpr int kUnitCount = 6;

} // namespace basic
