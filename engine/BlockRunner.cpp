// The block runner of a top-level effect.
#include "engine/BlockRunner.h"

#include "engine/Terminators.h"
#include "services/GlobalClock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>

namespace
{
constexpr size_t kStageSize = BlockRunner::kMaxSlice + 2 * kBlockSize;

void copyOrZero(float* dest, const float* src, int n)
{
    if (src)
        std::memmove(dest, src, sizeof(float) * static_cast<size_t>(n));
    else
        std::fill(dest, dest + n, 0.0f);
}

// True when some sample is a NaN or an infinity (all exponent bits set).
// Branch-free over the bits, so the compiler runs it in vector lanes.
bool anyNonFinite(const float* samples, int n)
{
    constexpr uint32_t kExponent = 0x7f800000u;
    uint32_t found = 0;
    for (int i = 0; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        found |= static_cast<uint32_t>((bits & kExponent) == kExponent);
    }
    return found != 0;
}

// Copies n samples (dest null: only looks at them); true when one of them
// is a NaN or an infinity. One pass for the copy and the test.
bool copyFindingNonFinite(float* dest, const float* src, int n)
{
    constexpr uint32_t kExponent = 0x7f800000u;
    uint32_t found = 0;
    if (!dest)
        return anyNonFinite(src, n);
    for (int i = 0; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, src + i, sizeof bits);
        found |= static_cast<uint32_t>((bits & kExponent) == kExponent);
        dest[i] = src[i];
    }
    return found != 0;
}

// Replaces every sample that is not finite with silence; answers how many.
int silenceNonFinite(float* samples, int n)
{
    // Nearly every block is finite throughout: one cheap pass says so.
    if (!anyNonFinite(samples, n))
        return 0;
    int replaced = 0;
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(samples[i]))
        {
            samples[i] = 0.0f;
            ++replaced;
        }
    return replaced;
}
} // namespace

BlockRunner::BlockRunner()
    : mInStageL(kStageSize, 0.0f), mInStageR(kStageSize, 0.0f), mOutStageL(kStageSize, 0.0f),
      mOutStageR(kStageSize, 0.0f)
{
}

uint64_t BlockRunner::run(const Graph& graph, const float* inL, const float* inR, float* outL, float* outR,
                          int frames, bool accumulate, bool prime)
{
    uint64_t replaced = 0;
    int done = 0;
    do
    {
        const int n = std::min(frames - done, kMaxSlice);
        replaced += static_cast<uint64_t>(runSlice(
            graph, inL ? inL + done : nullptr, inR ? inR + done : nullptr, outL ? outL + done : nullptr,
            outR ? outR + done : nullptr, n, accumulate, prime && done == 0));
        done += n;
    } while (done < frames);
    // Nothing keeps the host's buffers past the call: a sink reached
    // outside a pass writes nowhere.
    for (DestBus* sink : {graph.monoSink, graph.stereoSink})
        if (sink)
            sink->setOutputBuffers(nullptr, nullptr, 0, false);
    return replaced;
}

int BlockRunner::runSlice(const Graph& graph, const float* inL, const float* inR, float* outL, float* outR,
                          int frames, bool accumulate, bool prime)
{
    float* sL = mInStageL.data();
    float* sR = mInStageR.data();
    float* oL = mOutStageL.data();
    float* oR = mOutStageR.data();

    // The input follows the carried samples (or 32 zeros on a fresh start).
    const int base = prime ? kBlockSize : mInCarryCount;
    if (prime)
        mOutCarryCount = 0;
    const int staged = base + frames;

    // Stage the output behind the processed samples still owed.
    const int writeBase = mOutCarryCount;
    std::copy(mOutCarryL.begin(), mOutCarryL.begin() + writeBase, oL);
    std::copy(mOutCarryR.begin(), mOutCarryR.begin() + writeBase, oR);

    // Blocks are taken while more than 32 samples would stay staged.
    const int blocks = staged > kBlockSize ? (staged - (kBlockSize + 1)) / kBlockSize + 1 : 0;
    const int made = blocks * kBlockSize;

    // The first pass writes each block's output, silence where the graph
    // delivers nothing (never old memory); a second adds onto it. Without a
    // pass, the blocks are silent. Replacing two distinct host buffers, the
    // blocks that land whole in them behind the samples owed are written
    // there at once; the stage takes the rest.
    const bool mono = graph.monoIn != nullptr;
    const bool stereo = graph.stereoIn != nullptr;
    const int owed = writeBase + made - frames;
    mDirectL = outL;
    mDirectR = outR;
    mDirectBlocks = !accumulate && outL && outR && outL != outR && owed >= 0 && (mono || stereo)
                        ? std::max(0, std::min(blocks, (frames - writeBase) / kBlockSize))
                        : 0;

    // Every block after the first lies whole in the host's input and is read
    // there; only the first, which begins with the carried samples, is
    // staged. An input that is missing, or that shares memory with an output
    // written block by block, is staged whole: a block written out must not
    // reach an input block not yet read.
    const bool written = mDirectBlocks > 0;
    const auto overlaps = [frames](const float* in, const float* out)
    { return std::less<const float*>()(in, out + frames) && std::less<const float*>()(out, in + frames); };
    const bool inPlace = blocks > 0 && inL && inR &&
                         !(written && (overlaps(inL, outL) || overlaps(inL, outR) || overlaps(inR, outL) ||
                                       overlaps(inR, outR)));
    mInPlaceL = inPlace ? inL : nullptr;
    mInPlaceR = inPlace ? inR : nullptr;
    mInPlaceBase = base;
    const int stagedHere = inPlace ? kBlockSize : staged;
    if (prime)
    {
        std::fill(sL, sL + kBlockSize, 0.0f);
        std::fill(sR, sR + kBlockSize, 0.0f);
    }
    else
    {
        std::copy(mInCarryL.begin(), mInCarryL.begin() + base, sL);
        std::copy(mInCarryR.begin(), mInCarryR.begin() + base, sR);
    }
    copyOrZero(sL + base, inL, stagedHere - base);
    copyOrZero(sR + base, inR, stagedHere - base);

    if (mono)
        runBlocks(graph, blocks, false, false);
    if (stereo)
        runBlocks(graph, blocks, true, mono);
    if (!mono && !stereo)
    {
        std::fill(oL + writeBase, oL + writeBase + made, 0.0f);
        std::fill(oR + writeBase, oR + writeBase + made, 0.0f);
    }

    // Carry the unprocessed input (past the first block, all of it the
    // host's).
    const int rest = staged - made;
    if (inPlace)
    {
        std::copy(inL + (made - base), inL + frames, mInCarryL.begin());
        std::copy(inR + (made - base), inR + frames, mInCarryR.begin());
    }
    else
    {
        std::copy(sL + made, sL + staged, mInCarryL.begin());
        std::copy(sR + made, sR + staged, mInCarryR.begin());
    }
    mInCarryCount = rest;

    // The output stage: whatever a module did, a host never gets NaN or an
    // infinity; the effect is told how many samples were silenced. Replacing
    // output is tested while it is copied out (and kept for the next call);
    // the samples still owed from the last call were tested then, so a find
    // lies in the new blocks: silenced, then copied again.
    if (mDirectBlocks > 0)
    {
        const int replaced = handOutDirect(outL, outR, frames, writeBase, made, owed);
        mOutCarryCount = owed;
        return replaced;
    }
    int replaced = 0;
    if (accumulate || !handOut(outL, outR, frames, owed))
    {
        replaced = silenceNonFinite(oL + writeBase, made) + silenceNonFinite(oR + writeBase, made);
        if (accumulate)
        {
            for (int i = 0; outL && i < frames; ++i)
                outL[i] += oL[i];
            for (int i = 0; outR && i < frames; ++i)
                outR[i] += oR[i];
        }
        else
        {
            if (outL)
                std::copy(oL, oL + frames, outL);
            if (outR)
                std::copy(oR, oR + frames, outR);
        }
        if (owed >= 0)
        {
            std::copy(oL + frames, oL + frames + owed, mOutCarryL.begin());
            std::copy(oR + frames, oR + frames + owed, mOutCarryR.begin());
        }
    }
    if (owed >= 0)
        mOutCarryCount = owed;
    return replaced;
}

bool BlockRunner::handOut(float* outL, float* outR, int frames, int owed)
{
    const float* oL = mOutStageL.data();
    const float* oR = mOutStageR.data();
    bool found = copyFindingNonFinite(outL, oL, frames);
    found = copyFindingNonFinite(outR, oR, frames) || found;
    if (owed > 0)
    {
        found = copyFindingNonFinite(mOutCarryL.data(), oL + frames, owed) || found;
        found = copyFindingNonFinite(mOutCarryR.data(), oR + frames, owed) || found;
    }
    return !found;
}

int BlockRunner::handOutDirect(float* outL, float* outR, int frames, int writeBase, int made, int owed)
{
    const float* oL = mOutStageL.data();
    const float* oR = mOutStageR.data();
    const int head = writeBase + mDirectBlocks * kBlockSize;
    // The new samples in the host's buffers (tested as the sink wrote them:
    // looked at again only after a find), then those in the stage: a sample
    // that is not finite is silenced where it lies.
    int replaced = 0;
    if (mDirectNonFinite)
        replaced = silenceNonFinite(outL + writeBase, head - writeBase) +
                   silenceNonFinite(outR + writeBase, head - writeBase);
    replaced += silenceNonFinite(mOutStageL.data() + head, writeBase + made - head) +
                silenceNonFinite(mOutStageR.data() + head, writeBase + made - head);
    // The samples owed from the last call (tested then) go first.
    std::copy(oL, oL + writeBase, outL);
    std::copy(oR, oR + writeBase, outR);
    if (frames > head)
    {
        std::copy(oL + head, oL + frames, outL + head);
        std::copy(oR + head, oR + frames, outR + head);
    }
    std::copy(oL + frames, oL + frames + owed, mOutCarryL.begin());
    std::copy(oR + frames, oR + frames + owed, mOutCarryR.begin());
    return replaced;
}

void BlockRunner::runBlocks(const Graph& graph, int blocks, bool stereo, bool mixing)
{
    const float* sL = mInStageL.data();
    const float* sR = mInStageR.data();
    float* oL = mOutStageL.data() + mOutCarryCount;
    float* oR = mOutStageR.data() + mOutCarryCount;
    DestBus* sink = stereo ? graph.stereoSink : graph.monoSink;
    DestBus* other = stereo ? graph.monoSink : graph.stereoSink;
    // With both pairs of terminals a block of either pass may reach either
    // Audio Out (a mono Audio In wired on to the stereo Audio Out): both
    // sinks add into the block of this call the pass makes, which the first
    // pass silences before its sources and its input run. With one pair
    // the other sink has nothing wired to it, and writes nowhere.
    const bool across = graph.monoIn && graph.stereoIn && other;
    if (other && !across)
        other->setOutputBuffers(nullptr, nullptr, 0, false);
    ParamClock& paramClock = graph.clock;
    ADspModule& effect = graph.effect;
    InputPinM* monoIn = graph.monoIn;
    InputPinS* stereoIn = graph.stereoIn;
    GlobalClock& clock = GlobalClock::instance();
    sink->takeNonFiniteMark();
    if (across)
        other->takeNonFiniteMark();
    for (int k = 0; k < blocks; ++k)
    {
        const int at = k * kBlockSize;
        // The block in the host's input where it lies whole there, else in the stage.
        const bool host = mInPlaceL && at >= mInPlaceBase;
        const float* blockL = host ? mInPlaceL + (at - mInPlaceBase) : sL + at;
        const float* blockR = host ? mInPlaceR + (at - mInPlaceBase) : sR + at;
        // Both passes of an effect with a mono and a stereo pair are heard:
        // the first writes the block (silence where nothing arrives), the
        // second adds onto it.
        float* destL = k < mDirectBlocks ? mDirectL + mOutCarryCount + at : oL + at;
        float* destR = k < mDirectBlocks ? mDirectR + mOutCarryCount + at : oR + at;
        if (across)
        {
            if (!mixing)
            {
                std::fill(destL, destL + kBlockSize, 0.0f);
                std::fill(destR, destR + kBlockSize, 0.0f);
            }
            sink->setOutputBuffers(destL, destR, kBlockSize, true);
            other->setOutputBuffers(destL, destR, kBlockSize, true);
        }
        else
            sink->setOutputBuffers(destL, destR, kBlockSize, mixing);
        paramClock.tick(kBlockSize);
        effect.generate(kBlockSize);
        if (stereo)
            stereoIn->receive(blockL, blockR, kBlockSize);
        else
            monoIn->receive(blockL, kBlockSize);
        sink->silenceUnwritten();
        clock.advance(kBlockSize);
    }
    // A pass that wrote nothing but finite samples leaves the mark of the
    // one before it.
    const bool acrossNonFinite = across && other->takeNonFiniteMark();
    mDirectNonFinite = (mixing && mDirectNonFinite) || sink->takeNonFiniteMark() || acrossNonFinite;
}
