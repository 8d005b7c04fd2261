// "Noise Echo" written by hand as one loop over blocks: the reference the
// engine's run of the effect file is measured against, and that a test holds
// equal to the engine's output, sample for sample.
//
//   white noise -> 2-pole low pass -> 2-input mixer (its output one 32-sample
//   block late) with a 250 ms delay fed back at -6.02 dB -> saturation
//   (Amount 0.5, curve A) -> volume -3 dB -> output and a one-sample meter.
//
// Written as an engineer writes such a loop for speed: the noise states of a
// stretch come side by side from its seed (a linear congruential step jumps
// ahead as one multiply and one add), the meter over a one-sample window is
// the largest square of the stretch, and each stretch runs up to the end of
// the mixer's block or the delay's ring, so every pass but the filter's
// (whose outputs feed it back) runs in vector lanes.
#pragma once

#include "modules/dsp/IirFilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

class NoiseEchoLoop
{
  public:
    static constexpr int kStretch = 32; // the mixer's block: its output's lateness
    static constexpr float kGuard = 1e-20f;

    explicit NoiseEchoLoop(int rate) : mDelay(static_cast<size_t>(rate / 4), 0.0f)
    {
        IirFilter f(kIirChebyshev, kIirLowPass, 2, static_cast<float>(rate));
        f.setFrequency(2000.0f);
        f.setRipple(-0.5f);
        f.design();
        mB0 = f.xCoeff(0), mB1 = f.xCoeff(1), mB2 = f.xCoeff(2);
        mA0 = f.yCoeff(0), mA1 = f.yCoeff(1);
        mScale = f.inputScale();
        uint32_t m = kMultiplier, c = kIncrement;
        for (size_t i = 0; i < kStretch; ++i)
        {
            mJumpM[i] = m, mJumpC[i] = c;
            c = c * kMultiplier + kIncrement;
            m = m * kMultiplier;
        }
    }

    // The next n output samples.
    void process(float* out, int n)
    {
        for (int done = 0; done < n;)
        {
            const int m =
                std::min({n - done, kStretch - mMixPos, static_cast<int>(mDelay.size() - mDelayPos)});
            run(out + done, m);
            done += m;
        }
    }

    // The meter's held level: the largest RMS over one sample so far.
    float peak() const { return static_cast<float>(std::sqrt(static_cast<double>(mPeakMean))); }

  private:
    static constexpr uint32_t kMultiplier = 196314165u;
    static constexpr uint32_t kIncrement = 907633515u;

    void run(float* out, int m)
    {
        float noise[kStretch], filtered[kStretch];
        const uint32_t seed = mSeed;
        for (int i = 0; i < m; ++i)
        {
            const uint32_t state = seed * mJumpM[static_cast<size_t>(i)] + mJumpC[static_cast<size_t>(i)];
            noise[i] = -0.5f + static_cast<float>(state) * 0x1p-32f;
        }
        mSeed = seed * mJumpM[static_cast<size_t>(m - 1)] + mJumpC[static_cast<size_t>(m - 1)];

        double x0 = mX0, x1 = mX1, x2 = mX2, y0 = mY0, y1 = mY1;
        for (int i = 0; i < m; ++i)
        {
            x0 = x1, x1 = x2, x2 = mScale * noise[i];
            const double y = mB0 * x0 + mB1 * x1 + mB2 * x2 + mA0 * y0 + mA1 * y1 + kGuard;
            y0 = y1, y1 = y;
            filtered[i] = static_cast<float>(y);
        }
        mX0 = x0, mX1 = x1, mX2 = x2, mY0 = y0, mY1 = y1;

        float* mixed = mMix.data() + mMixPos;
        float* ring = mDelay.data() + mDelayPos;
        float top = 0.0f;
        for (int i = 0; i < m; ++i)
        {
            const float x = mixed[i];
            const float echo = ring[i];
            ring[i] = x;
            mixed[i] = filtered[i] + kFeedback * echo + kGuard;
            const float o = (1.0f + kDrive) * x / (kDrive * std::fabs(x) + 1.0f) * kVolume;
            out[i] = o;
            const float s = std::fabs(o) + kGuard;
            top = std::max(top, s * s);
        }
        mPeakMean = std::max(mPeakMean, kGuard + top);
        mMixPos = (mMixPos + m) % kStretch;
        mDelayPos = (mDelayPos + static_cast<size_t>(m)) % mDelay.size();
    }

    static constexpr float kFeedback = 0.5f;      // -6.02 dB
    static constexpr float kVolume = 0.70794576f; // -3 dB
    static constexpr float kDrive = 0.5f * 10.0f / 0.5f;

    double mB0 = 0, mB1 = 0, mB2 = 0, mA0 = 0, mA1 = 0, mScale = 1;
    double mX0 = 0, mX1 = 0, mX2 = 0, mY0 = 0, mY1 = 0;
    std::array<uint32_t, kStretch> mJumpM{}, mJumpC{};
    uint32_t mSeed = 2222;
    std::array<float, kStretch> mMix{};
    int mMixPos = 0;
    std::vector<float> mDelay;
    size_t mDelayPos = 0;
    float mPeakMean = 0.0f;
};
