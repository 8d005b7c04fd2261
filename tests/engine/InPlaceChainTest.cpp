// Modules that work on a block in place where they are its only reader.
#include "engine/CompoundModule.h"
#include "engine/ModuleTypes.h"
#include "modules/ModuleLibraries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

void setParam(ADspModule* m, const std::string& name, float value)
{
    for (ADspParam* p : m->getParams())
        if (p->getName() == name)
        {
            p->setValue(value);
            return;
        }
    FAIL() << "no parameter " << name;
}

struct Step
{
    ModuleTypeId type;
    const char* param; // set before the run (null: none)
    float value;
    bool bypassed;
};

// Mono and stereo chains through every module that works in place, with
// the blocks that must never be written: a bypassed module and a zero-drive
// saturation hand on the block they were given, here the host's input.
const Step kMono[] = {
    {moduletype::kVolume, nullptr, 0.0f, true},
    {moduletype::kVolume, "Vol", -6.0f, false},
    {moduletype::kLpModuleMono, "Freq", 2000.0f, false},
    {moduletype::kSaturateMono, "Amount", 0.4f, false},
    {moduletype::kVolume, "Vol", 3.0f, true},
    {moduletype::kSaturateMono, nullptr, 0.0f, false},
    {moduletype::kHpModuleMono, "Freq", 300.0f, false},
    {moduletype::kLpModuleMono, "Freq", 500.0f, true},
    {moduletype::kVolume, "Vol", -1.0f, false},
    {moduletype::kInvertPhaseMono, nullptr, 0.0f, false},
    {moduletype::kBitCrusherMono, "Bits", 6.0f, false},
    {moduletype::kPeakFilterMono, "Gain", 6.0f, false},
    {moduletype::kDcFilterMono, nullptr, 0.0f, false},
};
const Step kStereo[] = {
    {moduletype::kSaturateStereo, nullptr, 0.0f, false},
    {moduletype::kLpModuleStereo, "Freq", 900.0f, false},
    {moduletype::kSaturateStereo, "Amount", 0.7f, false},
    {moduletype::kHpModuleStereo, "Freq", 100.0f, true},
    {moduletype::kHpModuleStereo, "Freq", 2500.0f, false},
    {moduletype::kVolumeSt, "Vol", -4.0f, false},
    {moduletype::kInvertPhaseStereo, "Invert", 1.0f, false},
    {moduletype::kBitCrusherStereo, "Bits", 5.0f, false},
    {moduletype::kLowShelfStereo, "Gain", -5.0f, false},
    {moduletype::kDcFilterStereo, nullptr, 0.0f, false},
};

struct Chain
{
    std::unique_ptr<CompoundModule> fx;
    std::vector<ADspModule*> modules;
};

// fanned: every output also feeds a second input, so that no module is the
// only reader of a block and each copies.
Chain makeChain(bool stereo, bool fanned)
{
    registerAllModules();
    Chain c;
    c.fx = std::make_unique<CompoundModule>(kCompoundTypeId, "InPlace", 44100, nullptr);
    CompoundModule& fx = *c.fx;
    ADspModule* in = fx.addModule(stereo ? moduletype::kStereoAudioIn : moduletype::kMonoAudioIn);
    ADspModule* prev = in;
    const auto link = [&](ADspModule* from, ADspModule* to)
    {
        if (stereo)
            from->getStereoOutput(0)->connect(to->getStereoInput(0));
        else
            from->getMonoOutput(0)->connect(to->getMonoInput(0));
        if (fanned)
        {
            ADspModule* extra = fx.addModule(stereo ? moduletype::kSaturateStereo : moduletype::kVolume);
            if (stereo)
                from->getStereoOutput(0)->connect(extra->getStereoInput(0));
            else
                from->getMonoOutput(0)->connect(extra->getMonoInput(0));
        }
    };
    const auto& steps = stereo ? std::vector<Step>(std::begin(kStereo), std::end(kStereo))
                               : std::vector<Step>(std::begin(kMono), std::end(kMono));
    for (const Step& s : steps)
    {
        ADspModule* m = fx.addModule(s.type);
        if (s.param)
            setParam(m, s.param, s.value);
        m->setBypassed(s.bypassed);
        link(prev, m);
        c.modules.push_back(m);
        prev = m;
    }
    link(prev, fx.addModule(stereo ? moduletype::kStereoAudioOut : moduletype::kMonoAudioOut));
    fx.setRunning(true);
    return c;
}

struct Heard
{
    std::vector<float> left, right;
    bool inputUntouched = true;
};

// Buffers of 100 frames (blocks cut short at their ends); halfway, a volume
// ramps to a new level and a bypass is switched off.
Heard run(Chain& c, bool stereo)
{
    constexpr int kFrames = 100;
    constexpr int kBuffers = 24;
    Heard r;
    std::vector<float> inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames);
    for (int b = 0; b < kBuffers; ++b)
    {
        for (int i = 0; i < kFrames; ++i)
        {
            const double t = (b * kFrames + i) / 44100.0;
            inL[i] = static_cast<float>(0.9 * std::sin(2 * M_PI * 220.0 * t) +
                                        0.3 * std::sin(2 * M_PI * 5100.0 * t));
            inR[i] = static_cast<float>(0.8 * std::cos(2 * M_PI * 330.0 * t));
        }
        const std::vector<float> keptL = inL, keptR = inR;
        if (b == kBuffers / 2)
        {
            if (!stereo)
                setParam(c.modules[1], "Vol", 2.0f);
            c.modules[stereo ? 3 : 4]->setBypassed(false);
        }
        c.fx->process(inL.data(), inR.data(), outL.data(), outR.data(), kFrames, false);
        r.inputUntouched = r.inputUntouched && inL == keptL && inR == keptR;
        r.left.insert(r.left.end(), outL.begin(), outL.end());
        r.right.insert(r.right.end(), outR.begin(), outR.end());
    }
    return r;
}

TEST(InPlaceChain, SoundsAsTheCopyingChainAndWritesNoBlockItDoesNotOwn)
{
    for (bool stereo : {false, true})
    {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        Chain lone = makeChain(stereo, false);
        Chain fanned = makeChain(stereo, true);
        const Heard a = run(lone, stereo);
        const Heard b = run(fanned, stereo);
        EXPECT_TRUE(a.inputUntouched);
        EXPECT_TRUE(b.inputUntouched);
        ASSERT_EQ(a.left.size(), b.left.size());
        int differ = 0;
        double energy = 0.0;
        for (size_t i = 0; i < a.left.size(); ++i)
        {
            differ += a.left[i] != b.left[i] || a.right[i] != b.right[i];
            energy += double(a.left[i]) * a.left[i];
        }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(energy, 1.0); // the chain passes signal
    }
}

} // namespace
