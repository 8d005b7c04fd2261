// Small pieces the control families of the advanced library share: the
// factory's creators, saturating conversions, and how a
// module with several outputs answers a push.
#pragma once

#include "modules/ModuleCreators.h"
#include "modules/basic/ModuleCommon.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

namespace controls
{

using basic::truncToInt32;
using basic::truncToUint32;

// A silent block: what a push of zero frames (a latency probe) carries.
inline constexpr float kSilentBlock[kBlockSize] = {};

// The largest finite single-precision value: the open limit of a few
// parameters ("Val", "Step %d", "StepTime").
inline constexpr float kFloatMax = 3.4028235e38f;

// The smallest answer that is neither -1 nor "no answer yet", compared
// unsigned; -1 when there is none (what an output with several
// connections answers, applied to several outputs).
inline int smallestAnswer(std::initializer_list<int> answers)
{
    uint32_t best = kNoLatencyAnswer;
    for (int a : answers)
    {
        const auto u = static_cast<uint32_t>(a);
        if (a != -1 && u < kNoLatencyAnswer && u < best)
            best = u;
    }
    return best == kNoLatencyAnswer ? -1 : static_cast<int>(best);
}

// A block length as the routines use it: 0 .. 32.
inline int blockFrames(int frames)
{
    return frames < 0 ? 0 : (frames > kBlockSize ? kBlockSize : frames);
}

// Creators for the factory (see modules/ModuleCreators.h).
using namespace ::creators;

} // namespace controls
