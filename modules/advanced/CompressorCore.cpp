// The compressor and expander gain computer.
#include "modules/advanced/CompressorCore.h"

#include "modules/basic/ModuleCommon.h"

#include <algorithm>
#include <cmath>

namespace
{
// Keeps samples, levels and gains away from denormal numbers.
constexpr float kGuard = 1e-20f;
// A knee of 0 dB is built as this narrow knee, so the curve has no corner.
constexpr float kNarrowestKnee = 0.1f;
// Floor of the levels whose decibel value is taken (no log of zero).
constexpr double kLevelFloor = 1e-24;
// Detector level of the expander's first table entry (no division by zero).
constexpr float kExpanderFirstLevel = 1e-20f;

// Decibels to linear amplitude: for example, -6 dB gives about 0.501.
double dbToLinear(double dB)
{
    return std::pow(10.0, dB * 0.05);
}

// Levels at or below 1e-24 read as -480 dB, so silence still yields a finite decibel value.
float linearToDb(double x)
{
    return static_cast<float>(20.0 * std::log10(std::max(x, kLevelFloor)));
}
} // namespace

// The threshold arrives as a linear level and its decibel value is derived here. The constructor
// ends in recompute, so the table and coefficients are ready before the first sample.
Compressor::Compressor(float sampleRate, float threshold, float ratio, float attackMs, float releaseMs,
                       float kneeDb, bool autoGain, bool expander)
    : mSampleRate(sampleRate), mKnee(kneeDb), mThreshold(threshold),
      mThresholdDb(linearToDb(static_cast<double>(threshold))), mRatio(ratio), mAttack(attackMs),
      mRelease(releaseMs), mSensor(std::make_unique<Sensor>()), mTable(std::make_unique<Table>()),
      mAutoGain(autoGain), mExpander(expander)
{
    recompute();
}

Compressor::~Compressor() = default;

// ---------------------------------------------------------------- settings

void Compressor::setThresholdDb(float dB)
{
    // Both forms are kept: the curve works in decibels, while the expander compares table levels
    // with the linear threshold. Every setter rebuilds all derived values and the whole table.
    mThresholdDb = dB;
    mThreshold = static_cast<float>(dbToLinear(static_cast<double>(dB)));
    recompute();
}

void Compressor::setRatio(float ratio)
{
    mRatio = ratio;
    recompute();
}

void Compressor::setKnee(float dB)
{
    mKnee = dB;
    recompute();
}

void Compressor::setAttackTime(float ms)
{
    mAttack = ms;
    recompute();
}

void Compressor::setReleaseTime(float ms)
{
    mRelease = ms;
    recompute();
}

void Compressor::setHoldTime(float ms)
{
    mHold = ms;
    recompute();
}

void Compressor::setAutoGain(bool on)
{
    mAutoGain = on;
    recompute();
}

void Compressor::setRmsWindow(float ms)
{
    mRmsWindow = ms;
    recompute();
}

void Compressor::setSampleRate(float rate)
{
    // A rate that is not positive, or is not a number, or is unchanged, is ignored and causes no
    // rebuild.
    if (!(rate > 0.0f) || rate == mSampleRate)
        return;
    mSampleRate = rate;
    recompute();
}

int Compressor::timeToSamples(float ms) const
{
    // For example, 10 ms at 48000 Hz is 480 samples. A negative time clamps to 0.
    const int32_t n =
        basic::truncToInt32(static_cast<double>(ms) * static_cast<double>(mSampleRate) / 1000.0);
    return std::max(n, 0);
}

float Compressor::stepCoefficient(int steps)
{
    // The gain moves this fraction of its remaining gap to the target per sample: 480 steps give
    // 1/480, and 0 steps reach the target in one sample.
    return steps > 0 ? 1.0f / static_cast<float>(steps) : 1.0f;
}

void Compressor::setAttack()
{
    const int steps = timeToSamples(mAttack);
    // A compressor's attack is the gain falling as the level rises. An expander's attack is the
    // gain rising back, so the two setters swap which side they set.
    if (mExpander)
        mRisingSteps = steps, mRisingCoeff = stepCoefficient(steps);
    else
        mFallingSteps = steps, mFallingCoeff = stepCoefficient(steps);
}

void Compressor::setRelease()
{
    const int steps = timeToSamples(mRelease);
    if (mExpander)
        mFallingSteps = steps, mFallingCoeff = stepCoefficient(steps);
    else
        mRisingSteps = steps, mRisingCoeff = stepCoefficient(steps);
}

void Compressor::recompute()
{
    mSensor->setWindowLength(timeToSamples(mRmsWindow));
    mHoldSamples = timeToSamples(mHold);
    if (mAutoGain)
    {
        // Lifts the curve so that a full-scale input comes out at full scale.
        const double t = static_cast<double>(mThresholdDb);
        // The ratio here is the slope above the threshold. For example, with a threshold of -20 dB
        // and a ratio of 0.5, a 0 dB input comes out at -20 + 20 × 0.5 = -10 dB, so the makeup is
        // +10 dB.
        mMakeup = static_cast<float>(dbToLinear(0.0 - (t - t * static_cast<double>(mRatio))));
    }
    else
    {
        mMakeup = 1.0f;
    }
    setAttack();
    setRelease();
    buildGainTable();
}

void Compressor::reset()
{
    mSensor->clear();
    mGain = 1.0f;
    mHoldCounter = 0;
}

// ---------------------------------------------------------------- the curve

void Compressor::buildGainTable()
{
    Table& table = *mTable;
    const float t = mThresholdDb;
    const float r = mRatio;
    // A knee of 0 dB or less is built as a 0.1 dB knee.
    const float k = mKnee > 0.0f ? mKnee : kNarrowestKnee;
    const float kneeStart = t - k * 0.5f;
    const float kneeEnd = t + k * 0.5f;
    const auto levelStart = static_cast<float>(dbToLinear(static_cast<double>(kneeStart)));
    const auto levelEnd = static_cast<float>(dbToLinear(static_cast<double>(kneeEnd)));
    const float outEnd = t + (kneeEnd - t) * r;
    // The expander's slope below the threshold is 1/ratio. The 1e-24 keeps a ratio of 0 from
    // dividing by zero.
    const double expansion = 1.0 / (static_cast<double>(r) + 1e-24);

    // Entries step through linear detector levels by kTableStep. Each stores the gain (output
    // level divided by input level), or 1 where the curve is unity.
    float x = mExpander ? kExpanderFirstLevel : 0.0f;
    for (int i = 0; i < kTableSize; ++i)
    {
        const float in = linearToDb(static_cast<double>(x));
        float out = 0.0f;
        bool unity = false;
        if (mExpander)
        {
            // Downward expansion below the threshold.
            if (x >= mThreshold)
                unity = true;
            else
                out = static_cast<float>(static_cast<double>(t) + static_cast<double>(in - t) * expansion);
        }
        else if (x <= levelStart || x <= 0.0f)
        {
            unity = true;
        }
        else if (x <= levelEnd)
        {
            // The soft knee: blends from the unity line at its start into the
            // compression line at its end.
            const float q = (in - kneeStart) / k;
            const float line = kneeStart + q * (outEnd - kneeStart);
            out = line + (in - line) * (1.0f - q);
        }
        else
        {
            // For example, with t = -20 and r = 0.5, an input of -10 dB comes out at -15 dB.
            out = t + (in - t) * r;
        }
        table[static_cast<size_t>(i)] =
            unity ? 1.0f : static_cast<float>(dbToLinear(static_cast<double>(out)) / static_cast<double>(x));
        x = static_cast<float>(static_cast<double>(x) + static_cast<double>(kTableStep));
    }
}

float Compressor::tableLevel(int i) const
{
    // Repeats the same float additions as buildGainTable, so the level matches the table entry
    // exactly; i × kTableStep could round differently.
    float x = mExpander ? kExpanderFirstLevel : 0.0f;
    for (int j = 0; j < i; ++j)
        x = static_cast<float>(static_cast<double>(x) + static_cast<double>(kTableStep));
    return x;
}

int Compressor::tableIndex(float level)
{
    // For example, level 0.001 gives position 5 and so index 5. Positions at or past the last
    // entry clamp to it.
    const double position = static_cast<double>(level) * 5000.0;
    if (!(position > 0.0)) // also a level that is not a number
        return 0;
    if (position >= static_cast<double>(kTableSize - 1))
        return kTableSize - 1;
    return static_cast<int>(position);
}

// ---------------------------------------------------------------- per sample

float Compressor::follow(float detector, float floor, bool sidechain)
{
    const float level = mSensor->process(detector);
    const float target = (*mTable)[static_cast<size_t>(tableIndex(level))];
    if (mHoldCounter > 0)
        --mHoldCounter;
    // The gain falls toward a lower target only once the hold has run out. Until then it stays
    // where it is.
    if (mGain > target && mHoldCounter <= 0)
    {
        mGain = mGain + (target - mGain) * mFallingCoeff;
    }
    else if (mGain <= target)
    {
        // The hold restarts at every sample that does not ask for less gain.
        mHoldCounter = mHoldSamples;
        mGain = mGain + (target - mGain) * mRisingCoeff;
    }
    // In sidechain mode the gain never goes below floor.
    if (sidechain && floor > mGain)
        mGain = floor;
    mGain = mGain + kGuard;
    return mGain;
}

float Compressor::processMono(float& sample)
{
    sample = sample + kGuard;
    const float g = follow(std::fabs(sample), 0.0f, false);
    sample = g * (mMakeup * sample);
    return g;
}

float Compressor::processStereo(float& left, float& right)
{
    left = left + kGuard;
    left = left + kGuard;
    // Linked stereo: the louder channel drives one gain for both channels.
    const float g = follow(std::max(std::fabs(left), std::fabs(right)), 0.0f, false);
    left = g * (mMakeup * left);
    right = g * (mMakeup * right);
    return g;
}

float Compressor::processMonoSidechain(float& sample, float side, float floor)
{
    // The gain follows the side signal and is applied, with makeup, to the main sample.
    const float g = follow(std::fabs(side + kGuard), floor, true);
    sample = g * (mMakeup * sample);
    return g;
}

float Compressor::processStereoSidechain(float& left, float& right, float sideLeft, float sideRight,
                                         float floor)
{
    const float g = follow(std::max(std::fabs(sideLeft + 2.0f * kGuard), std::fabs(sideRight)), floor, true);
    left = g * (mMakeup * left);
    right = g * (mMakeup * right);
    return g;
}
