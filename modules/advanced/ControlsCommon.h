// Small pieces the control families of the advanced library share: the
// factory's creators, saturating conversions and the silent block.
#pragma once

#include "modules/ModuleCreators.h"
#include "modules/basic/ModuleCommon.h"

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

// A block length as the routines use it: 0 .. 32.
inline int blockFrames(int frames)
{
    return frames < 0 ? 0 : (frames > kBlockSize ? kBlockSize : frames);
}

// Creators for the factory (see modules/ModuleCreators.h).
using namespace ::creators;

} // namespace controls
