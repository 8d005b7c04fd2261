// The oscilloscope tap.
#include "modules/advanced/Scope.h"

#include "modules/advanced/AnalysisRegistration.h"
#include "modules/advanced/TapCommon.h"

#include <algorithm>
#include <cmath>

namespace
{
// advanced::choiceNumber reads each choice back as a number. An X Scale entry is milliseconds per
// division, so "5" gives 5 * 10 * 44100 / 1000 = 2205 samples per screen.
const char* const kXScaleItems[] = {"0.005", "0.01", "0.02", "0.05", "0.1", "0.2", "0.5", "1", "2", "5"};
const char* const kTriggerStatusItems[] = {"OFF", "ON"};
const char* const kChannelModeItems[] = {"Left", "Overlaid", "Right"};
// Y Scale entries are signal units per division. updateScales turns an entry into a gain of 1 / (4
// * entry), so "0.25" gives 1 and "2.5" gives 0.1.
const char* const kYScaleItems[] = {"0.001", "0.0025", "0.005", "0.01", "0.025", "0.05", "0.1",
                                    "0.25",  "0.5",    "1",     "2.5",  "5",     "10",   "25",
                                    "50",    "100",    "250",   "500",  "1250",  "2500"};
constexpr int kInitialXScale = 4; // "0.1" ms per division
constexpr int kInitialYScale = 7; // "0.25" per division
// A screen is ten divisions; its length is counted at 44100 samples per
// second whatever the rate, as the window's time axis is.
constexpr float kDivisions = 10.0f;
constexpr float kScreenRate = 44100.0f;
} // namespace

OscilloscopeModule::Channel::Channel()
    : triggeredBuffer(std::make_unique<float[]>(kBufferLength)),
      freeRunBuffer(std::make_unique<float[]>(kBufferLength)), display(kBufferLength)
{
    std::fill_n(triggeredBuffer.get(), kBufferLength, 0.0f);
    std::fill_n(freeRunBuffer.get(), kBufferLength, 0.0f);
}

OscilloscopeModule::OscilloscopeModule(int typeId, std::string name, double sampleRate, CompoundModule* owner,
                                       float, int)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, false)
{
    mStereoIn = makeStereoInput("In", StereoRoutine::bind<&OscilloscopeModule::receiveStereo>(this));
    mStereoOut = makeStereoOutput("Out");
    mMonoIn = makeMonoInput("In", MonoRoutine::bind<&OscilloscopeModule::receiveMono>(this));
    mMonoOut = makeMonoOutput("Out");

    mXScale = makeParam<EnumParam>("X Scale", kXScaleItems, 10);
    mXScale->setIndex(kInitialXScale);
    // -1 matches no choice, so the updateScales call below computes the capture length and Y gain
    // from the chosen indices instead of keeping the header's defaults. mYScaleIndex is set the
    // same way.
    mXScaleIndex = -1;
    mTriggerValue = makeParam<ADspParam>("Trigger Value", -1.0f, 1.0f, 0.0f);
    mTriggerStatus = makeParam<EnumParam>("Trigger Status", kTriggerStatusItems, 2);
    mTriggerStatus->setIndex(1);
    mChannelModeParam = makeParam<EnumParam>("Channel Mode", kChannelModeItems, 3);
    mChannelModeParam->setIndex(1);
    mYScale = makeParam<EnumParam>("Y Scale", kYScaleItems, 20);
    mYScale->setIndex(kInitialYScale);
    mYScaleIndex = -1;
    // This must run after both X Scale and Y Scale exist, because it reads both.
    updateScales();
    mYPos = makeParam<ADspParam>("Y-Pos", -1.0f, 1.0f, 0.0f);

    getParamClock()->addObserver(this);
}

void OscilloscopeModule::updateScales()
{
    const int x = mXScale->getIndex();
    if (x != mXScaleIndex)
    {
        mXScaleIndex = x;
        const float ms = advanced::choiceNumber(*mXScale, x);
        // The initial 0.1 ms gives 0.1 * 10 * 44100 / 1000 = 44.1 samples, stored as 44. The
        // negated test below also turns a NaN from choiceNumber into one sample.
        float samples = ms * kDivisions * kScreenRate / 1000.0f;
        // Never beyond the capture buffers, never below one sample.
        if (!(samples >= 1.0f))
            samples = 1.0f;
        if (samples > static_cast<float>(kBufferLength))
            samples = static_cast<float>(kBufferLength);
        mCaptureLength.store(static_cast<int>(samples), std::memory_order_relaxed);
    }
    const int y = mYScale->getIndex();
    if (y != mYScaleIndex)
    {
        mYScaleIndex = y;
        const float perDivision = advanced::choiceNumber(*mYScale, y);
        // A zero or negative entry keeps the previous gain rather than dividing by zero or
        // flipping the trace.
        if (perDivision > 0.0f)
            mYGain.store(1.0f / (perDivision * 4.0f), std::memory_order_relaxed);
    }
}

void OscilloscopeModule::paramClockTick(int)
{
    updateScales();
    // The channel mode is copied into an atomic so the GUI thread can read it through
    // getChannelModeIndex without touching the parameter.
    mChannelMode.store(mChannelModeParam->getIndex(), std::memory_order_relaxed);
}

// ---------------------------------------------------------------- inputs

void OscilloscopeModule::monoInputConnected(InputPinM*)
{
    mInputs.monoConnected(*mStereoIn);
}

void OscilloscopeModule::monoInputDisconnected(InputPinM*)
{
    mInputs.monoDisconnected();
}

void OscilloscopeModule::stereoInputConnected(InputPinS*)
{
    mInputs.stereoConnected(*mMonoIn);
}

void OscilloscopeModule::stereoInputDisconnected(InputPinS*)
{
    mInputs.stereoDisconnected();
}

// ---------------------------------------------------------------- capture

int OscilloscopeModule::findCrossing(const float* x, int n, int start) const
{
    // The trigger level is read again for each i. The loop stops at n - 2 because it looks at x[i
    // + 1], so a crossing between the last sample of one block and the first of the next is not
    // found. Example: with level 0 and x = {0.3, -0.1, 0.2}, the answer is 1.
    for (int i = std::max(start, 0); i <= n - 2; ++i)
    {
        const float t = mTriggerValue->getValue(0);
        if (x[i] <= t && t < x[i + 1])
            return i;
    }
    return -1;
}

void OscilloscopeModule::capture(Channel& c, const float* x, int n)
{
    int k = 0;
    // While no screen is triggered, a crossing anywhere in the block discards the partial
    // free-running screen and starts a triggered one at x[i], the sample at or below the level.
    // With no crossing, the block continues the free-running screen from its first sample.
    if (!c.triggered)
    {
        const int i = findCrossing(x, n, 0);
        if (i >= 0)
        {
            c.triggered = true;
            c.screenCount = 0;
            c.triggeredIndex = c.freeRunIndex = 0;
            k = i;
        }
    }
    // The length is read once per block, so an X Scale change takes effect at the next block.
    // screenCount carries over between blocks, so one screen can span several blocks.
    const int length = getCaptureLength();
    while (k < n)
    {
        if (c.triggered)
        {
            c.triggeredBuffer[static_cast<size_t>(c.triggeredIndex)] = x[k];
            // The indices stop at the last slot instead of wrapping, so a write never goes past
            // the buffer.
            c.triggeredIndex = std::min(c.triggeredIndex + 1, kBufferLength - 1);
        }
        else
        {
            c.freeRunBuffer[static_cast<size_t>(c.freeRunIndex)] = x[k];
            c.freeRunIndex = std::min(c.freeRunIndex + 1, kBufferLength - 1);
        }
        ++c.screenCount;
        if (c.screenCount >= length)
        {
            // A finished screen goes to the window unless it is copying now.
            c.display.publish(c.triggered ? c.triggeredBuffer.get() : c.freeRunBuffer.get(), length, mBusy);
            c.screenCount = 0;
            c.triggered = false;
            c.triggeredIndex = c.freeRunIndex = 0;
            // After a finished screen, the search resumes at the current sample. On a crossing,
            // the next screen begins at x[i + 1], the first sample above the level, and the
            // samples before it are not stored. Without a crossing, the following samples fill a
            // free-running screen.
            const int i = findCrossing(x, n, k);
            if (i >= 0)
            {
                c.triggered = true;
                k = i + 1;
                continue;
            }
        }
        ++k;
    }
}

int OscilloscopeModule::receiveMono(const float* samples, int frames, int latency)
{
    // The mono input feeds only the left channel, so mRight keeps whatever it last captured. The
    // signal passes on unchanged, and push's answer becomes this routine's latency answer.
    if (frames > 0)
        capture(mLeft, samples, frames);
    return mMonoOut->push(samples, frames, latency);
}

int OscilloscopeModule::receiveStereo(const float* left, const float* right, int frames, int latency)
{
    if (frames > 0)
    {
        capture(mLeft, left, frames);
        capture(mRight, right, frames);
    }
    return mStereoOut->push(left, right, frames, latency);
}

// ---------------------------------------------------------------- window side

int OscilloscopeModule::copyTraces(float* left, float* right, int n)
{
    // The clamp keeps the copy within the display buffers, which hold kBufferLength samples.
    n = std::clamp(n, 0, kBufferLength);
    mInputs.copyDisplays(mLeft.display, mRight.display, left, right, n, mBusy);
    const float gain = getYGain();
    for (int i = 0; i < n; ++i)
    {
        left[i] *= gain;
        right[i] *= gain;
    }
    // The caller gets the capture length to tell how many of the n copied samples belong to a
    // screen.
    return getCaptureLength();
}

// ---------------------------------------------------------------- factory

void registerScopeModules()
{
    // A scope of 5 ms per division and 200 pixels.
    creators::joinFactory({
        {moduletype::kOscilloscopeModule,
         creators::creator<OscilloscopeModule, creators::kRate, creators::kOwner, 0.005f, 200>()},
    });
}
