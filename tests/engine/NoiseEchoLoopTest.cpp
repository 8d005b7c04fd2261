// The chain benchmark's hand-written "Noise Echo" loop against the engine's
// run of the same effect file: the same samples and the same meter level,
// bit for bit, for any split of the audio into host calls.
#include "bench/chain/NoiseEchoLoop.h"

#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "modules/ModuleLibraries.h"
#include "modules/advanced/Meter.h"
#include "modules/basic/Noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kRate = 44100;

struct Heard
{
    std::vector<float> out;
    float meter = 0.0f; // the loudest level the meter held
};

// Several seconds of the effect through the engine, in host calls cycling
// through sizes.
Heard runEngine(const std::vector<int>& calls, int total)
{
    registerAllModules();
    gNoiseSeed.store(kNoiseSeedStart);
    auto fx = std::make_unique<CompoundModule>(kCompoundTypeId, "Noise Echo", kRate, nullptr);
    EXPECT_TRUE(fx->loadFromFile(std::string(SDX_SOURCE_DIR) + "/bench/chain/Noise Echo.pub"));
    VuParam* level = nullptr;
    for (const auto& m : fx->getChildren())
        if (m->getTypeId() == moduletype::kVuMeter)
            level = dynamic_cast<VuParam*>(m->getParams().front());
    EXPECT_NE(level, nullptr) << "the effect's meter";
    fx->setRunning(true);
    // The held level let go (a meter at rest holds full scale): with no
    // poll to let it fall, it then holds the loudest level of the run.
    if (level)
        level->restart(true);
    Heard run;
    std::vector<float> in(4096, 0.25f), right(4096);
    run.out.resize(static_cast<size_t>(total));
    for (int done = 0, k = 0; done < total; ++k)
    {
        const int n = std::min(calls[static_cast<size_t>(k) % calls.size()], total - done);
        fx->process(in.data(), in.data(), run.out.data() + done, right.data(), n, false);
        done += n;
    }
    run.meter = level ? level->getPeakLevel() : -1.0f;
    return run;
}

Heard runLoop(const std::vector<int>& calls, int total)
{
    NoiseEchoLoop loop(kRate);
    Heard run;
    run.out.resize(static_cast<size_t>(total));
    for (int done = 0, k = 0; done < total; ++k)
    {
        const int n = std::min(calls[static_cast<size_t>(k) % calls.size()], total - done);
        loop.process(run.out.data() + done, n);
        done += n;
    }
    run.meter = loop.peak();
    return run;
}

TEST(NoiseEchoLoop, GivesTheEnginesSamplesAndMeterLevel)
{
    // Past several trips round the 250 ms feedback loop.
    constexpr int kTotal = 3 * kRate + 17;
    struct Case
    {
        std::vector<int> engineCalls, loopCalls;
    };
    const Case cases[] = {
        {{512}, {512}},
        {{512}, {1, 31, 100, 7}},
        {{136, 4096, 1}, {33}},
    };
    for (const Case& c : cases)
    {
        const Heard engineRun = runEngine(c.engineCalls, kTotal);
        const Heard loopRun = runLoop(c.loopCalls, kTotal);
        const std::vector<float>& engine = engineRun.out;
        const std::vector<float>& loop = loopRun.out;
        size_t differ = 0, first = engine.size();
        for (size_t i = 0; i < engine.size(); ++i)
            if (std::memcmp(&engine[i], &loop[i], sizeof(float)) != 0)
            {
                first = std::min(first, i);
                ++differ;
            }
        EXPECT_EQ(differ, 0u) << "first at " << first << ": engine "
                              << engine[std::min(first, engine.size() - 1)] << ", loop "
                              << loop[std::min(first, loop.size() - 1)] << " (engine calls of "
                              << c.engineCalls[0] << ", loop calls of " << c.loopCalls[0] << ")";
        EXPECT_GT(std::fabs(loop[static_cast<size_t>(kTotal - 1)]), 0.0f); // the loop is heard
        // The meter: the same loudest level, bit for bit, and a level heard.
        EXPECT_EQ(std::memcmp(&engineRun.meter, &loopRun.meter, sizeof(float)), 0)
            << "engine meter " << engineRun.meter << ", loop " << loopRun.meter;
        EXPECT_GT(loopRun.meter, 0.1f);
    }
}
} // namespace
