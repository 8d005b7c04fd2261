// The running-RMS level detector.
#include "modules/basic/Sensor.h"

#include <cmath>

namespace
{
// Keeps the squares and the level away from denormal numbers; silence
// reads as its square root, 1e-10.
constexpr float kGuard = 1e-20f;
} // namespace

Sensor::Sensor()
{
    clear();
}

void Sensor::setWindowLength(int32_t samples)
{
    if (samples == mWindow)
        return;
    if (samples < 1)
        samples = 1;
    if (samples > kMaxWindow)
        samples = kMaxWindow;
    mWindow = samples;
    clear();
    mInverse = 1.0f / static_cast<float>(mWindow);
}

void Sensor::clear()
{
    mSum = 0.0;
    mPosition = 0;
    mRing.fill(0.0f);
}

float Sensor::process(float x)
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
    const float mean = kGuard + mInverse * static_cast<float>(mSum);
    return static_cast<float>(std::sqrt(static_cast<double>(mean)));
}
