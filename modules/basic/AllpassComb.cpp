// Allpass and comb filters: AllPass, AllPassBank, Comb, CombBank.
#include "modules/basic/AllpassComb.h"

#include "modules/basic/ModuleCommon.h"
#include "modules/basic/Registration.h"

#include <algorithm>
#include <cstdio>

using namespace basic;

namespace
{
// Lengths count samples, and the top of the range equals DelayLinePair::kMaxLength, so a parameter
// at its maximum uses the whole line.
constexpr float kLengthMin = 1.0f, kLengthMax = 2000.0f, kLengthDefault = 500.0f;

// Names the per-stage length parameters "Length0", "Length1" and so on; the 24-byte buffer holds
// the prefix plus any int.
std::string stageName(int i)
{
    char text[24];
    std::snprintf(text, sizeof text, "Length%d", i);
    return text;
}

// The length a parameter asks for, kept inside the delay line.
uint32_t lengthOf(ADspParam* p)
{
    // Truncates toward zero and caps at 2000, so 500.9 gives 500; the cap keeps every index inside
    // the fixed 2000-slot arrays.
    return std::min(truncToUint32(p->getValue(0)), static_cast<uint32_t>(DelayLinePair::kMaxLength));
}

float* lineOf(DelayLinePair& lines, int channel)
{
    // Channel 0 reads the left line and any other value reads the right one; mono filters only
    // ever pass channel 0.
    return channel == 0 ? lines.left.data() : lines.right.data();
}

// One allpass stage over a block; returns the position after it.
uint32_t allpassRun(float* d, uint32_t pos, uint32_t length, float feedback, const float* in, float* out,
                    int frames)
{
    // Each sample outputs the delayed value minus the input and stores the input plus the
    // feedback-scaled delayed value. With feedback 0.5 on an empty line, x = 1 gives out of about
    // -1 and stores 1, which comes back length samples later.
    for (int i = 0; i < frames; ++i)
    {
        const float x = in[i];
        const float b = d[pos] + kDenormalGuard;
        out[i] = b - x;
        d[pos] = x + b * feedback;
        // Wraps at the current length, not at 2000, so a shorter length only reuses the front of
        // the line.
        if (++pos >= length)
            pos = 0;
    }
    return pos;
}

// One comb stage over a block, adding its output into out (or storing it).
uint32_t combRun(float* d, uint32_t pos, uint32_t length, float feedback, float damp, float undamped,
                 float& state, const float* in, float* out, int frames, bool accumulate)
{
    // The damping state is kept in a local during the loop and written back once, so each channel
    // carries its own filter memory from block to block.
    float s = state;
    for (int i = 0; i < frames; ++i)
    {
        const float b = d[pos] + kDenormalGuard;
        // One-pole low-pass on the delayed sample: with damp 0.5, s moves halfway toward b each
        // sample, and with damp 0, s equals b and the loop is undamped.
        s = damp * s + undamped * b;
        s = s + kDenormalGuard;
        // The line gets the filtered value times feedback plus the input, while the output takes
        // the unfiltered delayed value b.
        d[pos] = s * feedback + in[i];
        // With accumulate set, a bank sums its stages into one out buffer, which the caller must
        // zero first.
        out[i] = accumulate ? out[i] + b : b;
        if (++pos >= length)
            pos = 0;
    }
    state = s;
    return pos;
}
} // namespace

// ---------------------------------------------------------------- AFilterBlock

AFilterBlock::AFilterBlock(int typeId, std::string name, double sampleRate, CompoundModule* owner, int stereo)
    : ADspModule(typeId, std::move(name), toSampleRateHz(sampleRate), owner, true, true), mStereo(stereo != 0)
{
}

void AFilterBlock::createPins()
{
    // mStereo is fixed at construction, so an instance has only one of mOutM and mOutS; only the
    // receive routine bound here uses that pin.
    if (mStereo)
    {
        makeStereoInput("In", StereoRoutine::bind<&AFilterBlock::receiveStereo>(this));
        mOutS = makeStereoOutput("Out");
    }
    else
    {
        makeMonoInput("In", MonoRoutine::bind<&AFilterBlock::receiveMono>(this));
        mOutM = makeMonoOutput("Out");
    }
}

int AFilterBlock::receiveMono(const float* in, int frames, int latency)
{
    // Bypass forwards the input unchanged and skips processBlock and finishBlock, so the delay
    // positions stay put until bypass ends.
    if (isBypassed())
        return mOutM->push(in, frames, latency);
    float out[kBlockSize];
    // processBlock only records the next position; finishBlock commits it.
    processBlock(0, in, out, frames);
    finishBlock(frames);
    return mOutM->pushScratch(out, frames, latency);
}

int AFilterBlock::receiveStereo(const float* left, const float* right, int frames, int latency)
{
    if (isBypassed())
        return mOutS->push(left, right, frames, latency);
    float outL[kBlockSize];
    float outR[kBlockSize];
    // Both channels start from the same stored positions, and finishBlock commits only after the
    // right channel has run. Committing between the two calls would start the right side a block
    // ahead of the left.
    processBlock(0, left, outL, frames);
    processBlock(1, right, outR, frames);
    finishBlock(frames);
    return mOutS->pushScratch(outL, outR, frames, latency);
}

// ---------------------------------------------------------------- AllPass

AllPass::AllPass(int typeId, std::string name, double sampleRate, CompoundModule* owner, int stereo)
    : AFilterBlock(typeId, std::move(name), sampleRate, owner, stereo),
      mLines(std::make_unique<DelayLinePair>())
{
    createPins();
    mLength = makeParam<ADspParam>("Length", kLengthMin, kLengthMax, kLengthDefault, false, false);
    mFeedback = makeParam<ADspParam>("Feedback", 0.0f, 1.0f, 0.5f);
    setHelpKey("AllPass");
    mLength->setHelpKey("AllPassA");
    mFeedback->setHelpKey("AllPassB");
    // mCurrentLength is still 0 here, so this reset clears no samples and only sets the position
    // to 0. The first tick sets the length (500 by default) and clears that many samples.
    reset();
    getParamClock()->addObserver(this);
}

void AllPass::paramClockTick(int)
{
    const uint32_t length = lengthOf(mLength);
    if (length != mCurrentLength)
    {
        // A new length starts the diffuser from silence.
        mCurrentLength = length;
        // mCurrentLength is set before reset because reset clears only up to the current length.
        reset();
    }
    mFeedbackValue = mFeedback->getValue(0);
}

void AllPass::reset()
{
    // Only the first mCurrentLength samples are cleared, the part the filter reads; samples past
    // it are cleared when a longer length is set.
    std::fill(mLines->left.begin(), mLines->left.begin() + mCurrentLength, 0.0f);
    std::fill(mLines->right.begin(), mLines->right.begin() + mCurrentLength, 0.0f);
    mPosition = 0;
}

void AllPass::processBlock(int channel, const float* in, float* out, int frames)
{
    mNextPosition =
        allpassRun(lineOf(*mLines, channel), mPosition, mCurrentLength, mFeedbackValue, in, out, frames);
}

void AllPass::finishBlock(int)
{
    mPosition = mNextPosition;
}

// ---------------------------------------------------------------- AllPassBank

AllPassBank::AllPassBank(int typeId, std::string name, double sampleRate, CompoundModule* owner, int stereo,
                         int stages)
    : AFilterBlock(typeId, std::move(name), sampleRate, owner, stereo),
      mStages(std::clamp(stages, 1, kMaxStages))
{
    // Each stage owns its own 2000-slot line pair, allocated here in the constructor, never on the
    // audio thread.
    for (int s = 0; s < mStages; ++s)
        mLines.push_back(std::make_unique<DelayLinePair>());
    createPins();
    for (int s = 0; s < mStages; ++s)
    {
        mLengths[s] =
            makeParam<ADspParam>(stageName(s), kLengthMin, kLengthMax, kLengthDefault, false, false);
        mLengths[s]->setHelpKey("AllPassBankB");
    }
    mFeedback = makeParam<ADspParam>("Feedback", 0.0f, 1.0f, 0.5f);
    setHelpKey("AllPassBank");
    mFeedback->setHelpKey("AllPassBankA");
    reset();
    getParamClock()->addObserver(this);
}

void AllPassBank::paramClockTick(int)
{
    for (int s = 0; s < mStages; ++s)
    {
        const uint32_t length = lengthOf(mLengths[s]);
        if (length != mCurrentLengths[s])
        {
            mCurrentLengths[s] = length;
            // reset clears every stage, so a length change in any one stage silences the whole
            // bank and rewinds all positions.
            reset();
        }
    }
    mFeedbackValue = mFeedback->getValue(0);
}

void AllPassBank::reset()
{
    for (int s = 0; s < mStages; ++s)
    {
        std::fill(mLines[s]->left.begin(), mLines[s]->left.begin() + mCurrentLengths[s], 0.0f);
        std::fill(mLines[s]->right.begin(), mLines[s]->right.begin() + mCurrentLengths[s], 0.0f);
        mPositions[s] = 0;
    }
}

void AllPassBank::processBlock(int channel, const float* in, float* out, int frames)
{
    // Stages run in series: out starts as the input, and each stage reads a copy of the previous
    // stage's output from work while it overwrites out.
    std::copy(in, in + frames, out);
    float work[kBlockSize];
    for (int s = 0; s < mStages; ++s)
    {
        std::copy(out, out + frames, work);
        mNextPositions[s] = allpassRun(lineOf(*mLines[s], channel), mPositions[s], mCurrentLengths[s],
                                       mFeedbackValue, work, out, frames);
    }
}

void AllPassBank::finishBlock(int)
{
    // Copies all kMaxStages entries; those past mStages are never written and stay 0.
    mPositions = mNextPositions;
}

// ---------------------------------------------------------------- Comb

Comb::Comb(int typeId, std::string name, double sampleRate, CompoundModule* owner, int stereo)
    : AFilterBlock(typeId, std::move(name), sampleRate, owner, stereo),
      mLines(std::make_unique<DelayLinePair>())
{
    createPins();
    mLength = makeParam<ADspParam>("Length", kLengthMin, kLengthMax, kLengthDefault, false, false);
    mFeedback = makeParam<ADspParam>("Feedback", 0.0f, 1.0f, 0.5f);
    mDamp = makeParam<ADspParam>("Damp", 0.0f, 1.0f, 0.5f);
    setHelpKey("Comb");
    mLength->setHelpKey("CombA");
    mFeedback->setHelpKey("CombB");
    mDamp->setHelpKey("CombC");
    reset();
    getParamClock()->addObserver(this);
}

void Comb::paramClockTick(int)
{
    // Unlike AllPass, a length change does not clear the line; the old contents keep circulating
    // inside the new wrap point.
    mCurrentLength = lengthOf(mLength);
    mFeedbackValue = mFeedback->getValue(0);
    mDampValue = mDamp->getValue(0);
    // mUndamped is stored so combRun gets 1 - damp without recomputing it each sample: damp 0.3
    // gives 0.7.
    mUndamped = 1.0f - mDampValue;
}

void Comb::reset()
{
    // Clears all 2000 samples of both lines and both channels' damping states, whatever the
    // current length.
    mLines->left.fill(0.0f);
    mLines->right.fill(0.0f);
    mPosition = 0;
    mState[0] = mState[1] = 0.0f;
}

void Comb::processBlock(int channel, const float* in, float* out, int frames)
{
    // mState[channel] is passed by reference, so the left and right damping filters update
    // separately while sharing one position.
    mNextPosition = combRun(lineOf(*mLines, channel), mPosition, mCurrentLength, mFeedbackValue, mDampValue,
                            mUndamped, mState[channel], in, out, frames, false);
}

void Comb::finishBlock(int)
{
    mPosition = mNextPosition;
}

// ---------------------------------------------------------------- CombBank

CombBank::CombBank(int typeId, std::string name, double sampleRate, CompoundModule* owner, int stereo,
                   int stages)
    : AFilterBlock(typeId, std::move(name), sampleRate, owner, stereo),
      mStages(std::clamp(stages, 1, kMaxStages))
{
    for (int s = 0; s < mStages; ++s)
        mLines.push_back(std::make_unique<DelayLinePair>());
    createPins();
    for (int s = 0; s < mStages; ++s)
    {
        mLengths[s] =
            makeParam<ADspParam>(stageName(s), kLengthMin, kLengthMax, kLengthDefault, false, false);
        mLengths[s]->setHelpKey("CombBankC");
    }
    mFeedback = makeParam<ADspParam>("Feedback", 0.0f, 1.0f, 0.5f);
    mDamp = makeParam<ADspParam>("Damp", 0.0f, 1.0f, 0.5f);
    setHelpKey("CombBank");
    mFeedback->setHelpKey("CombBankA");
    mDamp->setHelpKey("CombBankB");
    reset();
    getParamClock()->addObserver(this);
}

void CombBank::paramClockTick(int)
{
    for (int s = 0; s < mStages; ++s)
        mCurrentLengths[s] = lengthOf(mLengths[s]);
    mFeedbackValue = mFeedback->getValue(0);
    mDampValue = mDamp->getValue(0);
    mUndamped = 1.0f - mDampValue;
}

void CombBank::reset()
{
    for (int s = 0; s < mStages; ++s)
    {
        mLines[s]->left.fill(0.0f);
        mLines[s]->right.fill(0.0f);
        mStates[s] = {0.0f, 0.0f};
        mPositions[s] = 0;
    }
}

void CombBank::processBlock(int channel, const float* in, float* out, int frames)
{
    // Stages run in parallel: each reads the same input and adds its delayed output into out, so
    // out is zeroed first.
    std::fill(out, out + frames, 0.0f);
    for (int s = 0; s < mStages; ++s)
        mNextPositions[s] =
            combRun(lineOf(*mLines[s], channel), mPositions[s], mCurrentLengths[s], mFeedbackValue,
                    mDampValue, mUndamped, mStates[s][channel], in, out, frames, true);
}

void CombBank::finishBlock(int)
{
    mPositions = mNextPositions;
}

// ---------------------------------------------------------------- factory

void registerAllpassCombModules()
{
    // Each filter has a mono and a stereo type, told apart by the 0 or 1 flag; the bank types also
    // pass 4.
    joinFactory({
        {moduletype::kAllPassMono, ownerThenFlag<AllPass, 0>()},
        {moduletype::kAllPassStereo, ownerThenFlag<AllPass, 1>()},
        {moduletype::kCombMono, ownerThenFlag<Comb, 0>()},
        {moduletype::kCombStereo, ownerThenFlag<Comb, 1>()},
        {moduletype::kAllPassBankMono, ownerFlagCount<AllPassBank, 0, 4>()},
        {moduletype::kAllPassBankStereo, ownerFlagCount<AllPassBank, 1, 4>()},
        {moduletype::kCombBankMono, ownerFlagCount<CombBank, 0, 4>()},
        {moduletype::kCombBankStereo, ownerFlagCount<CombBank, 1, 4>()},
    });
}
