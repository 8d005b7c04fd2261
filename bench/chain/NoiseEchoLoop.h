// "Noise Echo" written by hand as one loop over blocks: the reference the
// engine's run of the effect file is measured against, and that a test holds
// equal to the engine's output and meter level, sample for sample.
//
//   white noise -> 2-pole low pass -> 2-input mixer (its output one 32-sample
//   block late) with a 250 ms delay fed back at -6.02 dB -> saturation
//   (Amount 0.5, curve A) -> volume -3 dB -> output and a one-sample meter.
//
// Written as an engineer writes such a loop for speed, with the engine's
// arithmetic (the same samples, bit for bit): the noise states of a stretch
// come side by side from its seed (a linear congruential step jumps ahead as
// one multiply and one add); the low pass takes two samples per step, each
// pair waiting on one product and one sum of the pair before (the engine's
// own two-pole step); the meter over a one-sample window is the largest
// square of the stretch, compared as the integers of its bits (for floats
// that are never negative the same order, and an integer maximum runs in
// vector lanes where a float one would have to keep the order of a NaN);
// and each stretch runs up to the end of the mixer's block or the delay's
// ring. Every pass but the filter's (whose outputs feed it back) runs in
// vector lanes: the lines marked "vectorised" are held to it by the
// chain_reference_vectorised check (bench/chain/CMakeLists.txt).
#pragma once

#include "modules/dsp/IirFilter.h"

#include <algorithm>
#include <array>
#include <bit>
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
        mPairA1 = mA0 + mA1 * mA1;
        mA1A0 = mA1 * mA0;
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
        for (int i = 0; i < m; ++i) // vectorised: noise
        {
            const uint32_t state = seed * mJumpM[static_cast<size_t>(i)] + mJumpC[static_cast<size_t>(i)];
            noise[i] = -0.5f + static_cast<float>(state) * 0x1p-32f;
        }
        mSeed = seed * mJumpM[static_cast<size_t>(m - 1)] + mJumpC[static_cast<size_t>(m - 1)];

        // The engine's two-pole step, two samples at a time: the second output
        // in terms of the two before the pair, so that each pair waits on one
        // product and one sum of the pair before. (Its feed-forward terms in
        // a vector pass of their own first make the loop slower: one more
        // trip through memory for work that hides behind the recursion.)
        double x1 = mX1, x2 = mX2, y1 = mY1, y2 = mY2;
        int i = 0;
        for (; i + 2 <= m; i += 2)
        {
            const double xa = mScale * noise[i];
            const double xb = mScale * noise[i + 1];
            const double fa = mB0 * x1 + mB1 * x2 + mB2 * xa + kGuard;
            const double fb = mB0 * x2 + mB1 * xa + mB2 * xb + kGuard;
            x1 = xa, x2 = xb;
            const double ya = (fa + mA0 * y1) + mA1 * y2;
            const double yb = ((fb + mA1 * fa) + mA1A0 * y1) + mPairA1 * y2;
            y1 = ya, y2 = yb;
            filtered[i] = static_cast<float>(ya);
            filtered[i + 1] = static_cast<float>(yb);
        }
        if (i < m) // an odd stretch's last sample, on its own
        {
            const double xa = mScale * noise[i];
            double sum = mB0 * x1 + mB1 * x2 + mB2 * xa + kGuard;
            sum += mA0 * y1;
            sum += mA1 * y2;
            x1 = x2, x2 = xa;
            y1 = y2, y2 = sum;
            filtered[i] = static_cast<float>(sum);
        }
        mX1 = x1, mX2 = x2, mY1 = y1, mY2 = y2;

        float* __restrict mixed = mMix.data() + mMixPos;
        float* __restrict ring = mDelay.data() + mDelayPos;
        float* __restrict shown = out;
        uint32_t top = 0;
        for (int k = 0; k < m; ++k) // vectorised: mix, saturation, volume, meter
        {
            const float x = mixed[k];
            const float echo = ring[k];
            ring[k] = x;
            mixed[k] = filtered[k] + kFeedback * echo + kGuard;
            const float o = (1.0f + kDrive) * x / (kDrive * std::fabs(x) + 1.0f) * kVolume;
            shown[k] = o;
            const float s = std::fabs(o) + kGuard;
            top = std::max(top, std::bit_cast<uint32_t>(s * s));
        }
        mPeakMean = std::max(mPeakMean, kGuard + std::bit_cast<float>(top));
        mMixPos = (mMixPos + m) % kStretch;
        mDelayPos = (mDelayPos + static_cast<size_t>(m)) % mDelay.size();
    }

    static constexpr float kFeedback = 0.5f;      // -6.02 dB
    static constexpr float kVolume = 0.70794576f; // -3 dB
    static constexpr float kDrive = 0.5f * 10.0f / 0.5f;

    double mB0 = 0, mB1 = 0, mB2 = 0, mA0 = 0, mA1 = 0, mScale = 1;
    double mPairA1 = 0, mA1A0 = 0; // the pair's coefficients on the outputs before it
    double mX1 = 0, mX2 = 0, mY1 = 0, mY2 = 0;
    std::array<uint32_t, kStretch> mJumpM{}, mJumpC{};
    uint32_t mSeed = 2222;
    std::array<float, kStretch> mMix{};
    int mMixPos = 0;
    std::vector<float> mDelay;
    size_t mDelayPos = 0;
    float mPeakMean = 0.0f;
};
