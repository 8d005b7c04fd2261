// Sample player.
#include "modules/advanced/SamplePlayer.h"

#include "engine/EditLock.h"
#include "modules/advanced/ControlsCommon.h"
#include "modules/advanced/ControlsRegistration.h"
#include "modules/dsp/WaveFile.h"
#include "services/Messages.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kDirectionItems[] = {"Forward", "Reverse", "PingPong"};
// ln(2) / 12, as the player has always used it: 12 semitones give 1.99999.
constexpr double kSemitoneLog = 0.057761885;

// Brings a play position back inside 0 .. frames (a step longer than the
// whole sample can leave it further out than one wrap mends).
double wrapPosition(double p, int frames)
{
    const auto length = static_cast<double>(frames);
    if (p >= 0.0 && p < length)
        return p;
    p = std::fmod(p, length);
    if (p < 0.0)
        p += length;
    // Rounding can land exactly on the length.
    return p < length && p >= 0.0 ? p : 0.0;
}
} // namespace

SamplePlayer::SamplePlayer(int typeId, std::string name, double sampleRate, int stereo, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, false, true),
      mStereo(stereo != 0)
{
    makeMonoInput("Trig", MonoRoutine::bind<&SamplePlayer::receiveTrig>(this));
    if (mStereo)
        mOutS = makeStereoOutput("Out");
    else
        mOutM = makeMonoOutput("Out");
    mFile = makeParam<FilenameParam>("Load File");
    mPitch = makeParam<ADspParam>("Pitch", -48.0f, 48.0f, 0.0f);
    mPitch->setRange(-24.0f, 24.0f);
    mTrigLvl = makeParam<ADspParam>("TrigLvl", 0.0f, 1.0f, 0.5f);
    mDirection = makeParam<EnumParam>("Direction", kDirectionItems, 3);
    getParamClock()->addObserver(this);
    mFile->attach(this);
}

SamplePlayer::~SamplePlayer()
{
    mFile->detach(this);
}

void SamplePlayer::reset()
{
    mHigh = false;
    mPosition = 0.0;
}

void SamplePlayer::install(std::unique_ptr<PlayerSample> sample)
{
    // No block is processed while the edit lock is held: the audio side
    // sees the old sample or the new one, never a freed one.
    EditLock::Guard guard(getEditLock());
    mLive.store(sample.get(), std::memory_order_release);
    mSample.swap(sample);
    mPosition = 0.0;
} // the old sample is freed here, still under the lock

void SamplePlayer::update(Observable*, int event)
{
    if (event != EventValueChanged)
        return;
    std::string name;
    {
        EditLock* lock = getEditLock();
        EditLock::Guard guard(lock);
        // On the processing thread the lock nests without being taken for
        // editing: a value set there (modulation, chaos) never changes the
        // name, and nothing is read from disk on that thread.
        if (lock && !lock->isEditing())
            return;
        name = mFile->getFileName();
        if (name.empty() || name == mLastName)
            return;
        mLastName = name;
    }

    WaveSample wave;
    switch (loadWaveSample(name, wave))
    {
    case WaveLoadResult::BadFile:
        showMessage("Bad wave file", "Oops");
        return; // the sample loaded before stays
    case WaveLoadResult::Blank:
        showMessage("Wave file blank", "Oops");
        return;
    case WaveLoadResult::Loaded:
        break;
    }

    auto sample = std::make_unique<PlayerSample>();
    sample->channels = wave.channels;
    sample->frames = wave.frames;
    if (wave.channels == 2)
    {
        const auto frames = static_cast<size_t>(wave.frames);
        sample->left.resize(frames);
        sample->right.resize(frames);
        for (size_t i = 0; i < frames; ++i)
        {
            sample->left[i] = wave.samples[2 * i];
            sample->right[i] = wave.samples[2 * i + 1];
        }
    }
    else
        sample->mono = std::move(wave.samples);
    install(std::move(sample));
}

void SamplePlayer::generate(int frames)
{
    const PlayerSample* s = mLive.load(std::memory_order_acquire);
    if (!s || s->frames <= 0)
        return;
    // The mono form plays the left channel of a two-channel file; the stereo
    // form plays a one-channel file on both sides. More channels: silence.
    const float* left = nullptr;
    const float* right = nullptr;
    if (s->channels == 1)
        left = right = s->mono.data();
    else if (s->channels == 2)
        left = s->left.data(), right = s->right.data();
    if (!left)
        return;

    const int length = s->frames;
    const int n = controls::blockFrames(frames);
    const auto step = static_cast<float>(std::exp(static_cast<double>(mPitch->getValue(0)) * kSemitoneLog));
    const bool forward = mDirection->getIndex() == 0;
    double p = wrapPosition(mPosition, length);
    float outL[kBlockSize];
    float outR[kBlockSize];
    for (int i = 0; i < n; ++i)
    {
        if (step == 1.0f)
        {
            const auto i0 = static_cast<size_t>(p);
            outL[i] = left[i0];
            outR[i] = right[i0];
            p = forward ? p + 1.0 : p - 1.0;
            if (forward && p >= length)
                p = 0.0;
            else if (!forward && p < 0.0)
                p += length;
        }
        else
        {
            const int i0 = static_cast<int>(p);
            const int i1 = i0 + 1 >= length ? i0 : i0 + 1;
            const auto f = static_cast<float>(p - std::floor(p));
            const float g = 1.0f - f;
            outL[i] = g * left[i0] + f * left[i1];
            outR[i] = g * right[i0] + f * right[i1];
            p = forward ? p + step : p - step;
            if (forward && p >= length)
                p -= length;
            else if (!forward && p < 0.0)
                p += length;
        }
        p = wrapPosition(p, length);
    }
    mPosition = p;
    if (mStereo)
        mOutS->push(outL, outR, n, 0);
    else
        mOutM->push(outL, n, 0);
}

int SamplePlayer::receiveTrig(const float* in, int frames, int latency)
{
    if (frames == 0)
        return latency;
    const int n = controls::blockFrames(frames);
    if (!mHigh)
    {
        for (int i = 0; i < n; ++i)
            if (in[i] > mTrigLvl->getValue(i))
            {
                mHigh = true;
                mPosition = 0.0;
            }
        return 0;
    }
    for (int i = 0; i < n; ++i)
        if (in[i] <= mTrigLvl->getValue(i))
            mHigh = false;
    return 0;
}

// ---------------------------------------------------------------- factory

void registerSamplePlayerModules()
{
    controls::joinFactory({
        {moduletype::kSamplePlayerMono, controls::flagThenOwner<SamplePlayer, 0>()},
        {moduletype::kSamplePlayerStereo, controls::flagThenOwner<SamplePlayer, 1>()},
    });
}
