// A parameter heard otherwise than it is set: what a file, a preset or a
// dialog must keep apart from the sound is the setting, never the sound.
#pragma once

#include "engine/CompoundModule.h"
#include "engine/Params.h"
#include "engine/Pins.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace sdxtest
{

// Makes what a parameter sounds at differ from its own setting: the effect
// runs, the parameter is set to own (gliding there, when asked) and, when
// asked, wired to the source's first output, which plays 600.
inline void soundOtherThanTheSetting(CompoundModule& fx, ADspModule& source, ADspParam& param, float own,
                                     bool wired, bool gliding)
{
    std::vector<float> in(ADspParam::kBlock, 0.1f), outL(in.size()), outR(in.size());
    const auto run = [&](int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            ASSERT_TRUE(fx.process(in.data(), in.data(), outL.data(), outR.data(), ADspParam::kBlock, false));
    };
    fx.setRunning(true);
    run(1);
    if (gliding)
    {
        param.setSmoothing(true);
        param.setSmoothingRate(0.1f);
    }
    param.setValue(own);
    run(2);
    ASSERT_EQ(param.isGliding(), gliding);
    if (wired)
    {
        source.getMonoOutput(0)->connectParam(&param);
        const std::vector<float> modulation(ADspParam::kBlock, 600.0f);
        source.getMonoOutput(0)->push(modulation.data(), ADspParam::kBlock, 0);
        ASSERT_TRUE(param.isModulated());
    }
    ASSERT_GT(std::fabs(param.getValue(0) - own), 100.0f) << "what is heard is the setting";
}

} // namespace sdxtest
