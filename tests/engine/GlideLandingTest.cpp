// A glide lands where it was sent: once a smoothed parameter has glided to
// its target, the module sounds exactly as the same module set straight to
// that value. A glide whose last step (the jump onto the target once the
// rest is below the threshold) leaves the module uninformed keeps the
// module's own state, the filter's coefficients or the gain of a volume or
// a mixer input, up to a thousandth of the range short of the target: a
// level or a corner slightly off that no ear checks, but a test does.
#include "support/ModuleHarness.h"

#include "engine/ModuleTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

using harness::ModuleHarness;

ADspParam* named(ADspModule* m, const std::string& name)
{
    for (ADspParam* p : m->getParams())
        if (p->getName() == name)
            return p;
    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}

// A 1 kHz sine, near the filters' corners where a corner moves the level most.
std::vector<float> sine(size_t length)
{
    std::vector<float> v(length);
    for (size_t i = 0; i < length; ++i)
        v[i] = 0.5f *
               static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / harness::kRate));
    return v;
}

TEST(GlideLanding, AGlidedModuleSoundsAsTheSameModuleSetToTheTarget)
{
    registerAllModules();
    struct Case
    {
        const char* what;
        ModuleTypeId type;
        const char* param;
        float from, to;
    };
    const Case cases[] = {
        {"low pass corner", moduletype::kLpModuleMono, "Freq", 12000.0f, 1000.0f},
        {"high pass corner", moduletype::kHpModuleMono, "Freq", 100.0f, 1000.0f},
        {"volume", moduletype::kVolume, "Vol", -30.0f, 6.0f},
        {"mixer input level", moduletype::kMixer2V, "Vol 1", -60.0f, -3.0f},
    };
    constexpr size_t kSignal = 1 << 15; // past every block the case runs
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ModuleHarness h;
        // Two of the module, fed the same sine: one glides, one is set.
        ADspModule* glided = h.create(c.type);
        ADspModule* set = h.create(c.type);
        ASSERT_TRUE(glided && set);
        h.feedMono(glided->getMonoInput(0), sine(kSignal));
        h.feedMono(set->getMonoInput(0), sine(kSignal));
        auto* heardGlided = h.captureMono(glided->getMonoOutput(0));
        auto* heardSet = h.captureMono(set->getMonoOutput(0));
        ADspParam* g = named(glided, c.param);
        ADspParam* s = named(set, c.param);
        ASSERT_TRUE(g && s);
        ASSERT_TRUE(g->isSmoothable());
        g->setValue(c.from);
        s->setValue(c.to);
        g->setSmoothing(true);
        // A glide of several blocks (at rate 1 one block reaches the target
        // all but a rounding): the last step has a real way left to go.
        g->setSmoothingRate(0.25f);
        h.effect().setRunning(true);
        h.runBlocks(8);
        g->setValue(c.to);
        ASSERT_TRUE(g->isGliding()) << "a change this large glides";
        int blocks = 0;
        while (g->isGliding() && blocks < 100000)
            h.runBlock(), ++blocks;
        ASSERT_FALSE(g->isGliding()) << "the glide never ended";
        EXPECT_EQ(g->getValue(0), c.to);
        // What each sounds like once the filters' transients are gone.
        h.runBlocks(256);
        heardGlided->clear();
        heardSet->clear();
        h.runBlocks(64);
        ASSERT_EQ(heardGlided->left.size(), heardSet->left.size());
        ASSERT_FALSE(heardSet->left.empty());
        float loudest = 0.0f, apart = 0.0f;
        for (size_t i = 0; i < heardSet->left.size(); ++i)
        {
            loudest = std::max(loudest, std::fabs(heardSet->left[i]));
            apart = std::max(apart, std::fabs(heardGlided->left[i] - heardSet->left[i]));
        }
        EXPECT_GT(loudest, 0.01f) << "the module is heard";
        // Rounding apart at most; a glide ending short by a rounding of its
        // range's threshold moves the level by far more.
        EXPECT_LE(apart, 1e-5f * loudest)
            << "the glided module sounds " << apart / loudest << " of its level apart from the one set";
    }
}

} // namespace
