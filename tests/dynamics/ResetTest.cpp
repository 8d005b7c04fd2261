// Every dynamics module with a gain of its own (compressor, expander, their
// keyed twins, limiter; mono and stereo) after a reset, as a host's resume
// or a new rate brings one: it sounds exactly as a new module of the same
// settings, whatever the sound before the reset left in it (a gain pulled
// down, a gate closed, a hold pending, a half-read analysis block).
#include "DynamicsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace dyntest;

constexpr ModuleTypeId kTypes[] = {
    moduletype::kCompressorModuleMono,   moduletype::kCompressorModuleStereo,
    moduletype::kCompressorScModuleMono, moduletype::kCompressorScModuleStereo,
    moduletype::kGateModuleMono,         moduletype::kGateModuleStereo,
    moduletype::kGateScModuleMono,       moduletype::kGateScModuleStereo,
    moduletype::kLimiterModuleMono,      moduletype::kLimiterModuleStereo,
};

// What the module heard before the reset; 32 x 40 + 7 samples, so that the
// reset falls inside a block of the limiter's analysis.
constexpr size_t kBefore = 32 * 40 + 7;
// What it hears after: quiet, a loud passage, quiet again.
constexpr size_t kAfter = 32 * 200;

struct Before
{
    const char* name;
    float level; // of the last 400 samples; 0.9 before them
};
// A compressor or limiter left pulled down and an expander left open with
// its hold pending; or an expander left closed.
constexpr Before kBeforeCases[] = {{"loud to the end", 0.9f}, {"loud, then quiet", 0.001f}};

std::vector<float> tone(size_t length, double amplitude, double freq)
{
    return sine(freq, 44100, length, amplitude);
}

std::vector<float> before(const Before& b)
{
    std::vector<float> v = tone(kBefore, 0.9, 997);
    for (size_t i = kBefore - 400; i < kBefore; ++i)
        v[i] *= b.level / 0.9f;
    return v;
}

std::vector<float> after()
{
    std::vector<float> v = tone(kAfter, 0.02, 1499);
    for (size_t i = 1500; i < 3500; ++i)
        v[i] *= 45.0f;
    return v;
}

std::vector<float> joined(std::vector<float> a, const std::vector<float>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Settings under which the gain moves quickly one way and slowly back, so
// that what the sound before leaves lasts well into the sound after.
void set(ADspModule* m)
{
    const bool expander = param(m, "Hold") != nullptr;
    for (const auto& [name, value] : {std::pair{"Thresh", -20.0f},
                                      {"Attack", expander ? 200.0f : 0.1f},
                                      {"Release", expander ? 2.0f : 500.0f},
                                      {"Hold", 20.0f},
                                      {"Floor", -40.0f},
                                      {"Lookahead", 2.0f}})
        if (ADspParam* p = param(m, name))
            p->setValue(value);
}

// A steady tone for what a keyed module hears on "In", and a quiet one for
// the right side of its stereo key; the same samples after the reset as in
// a new module.
std::vector<float> steady(bool used, double amplitude, double freq)
{
    const std::vector<float> after = tone(kAfter, amplitude, freq);
    return used ? joined(tone(kBefore, amplitude, freq), after) : after;
}

// One module of the type with its settings: "In" fed the signal (a keyed
// module a steady tone, and "Sidechain" the signal), every output captured.
struct Bench
{
    Bench(ModuleTypeId id, unsigned rate, const std::vector<float>& signal, bool used) : h(rate)
    {
        m = h.create(id);
        if (!m)
            return;
        set(m);
        const bool stereo = !m->getStereoInputs().empty();
        const bool keyed = m->getMonoInputs().size() + m->getStereoInputs().size() == 2;
        const std::vector<float> in = keyed ? steady(used, 0.3, 211) : signal;
        std::vector<float> right(in);
        for (float& v : right)
            v *= -0.5f;
        if (stereo)
            h.feedStereo(m->getStereoInput(0), in, right);
        else
            h.feedMono(m->getMonoInput(0), in);
        if (keyed && stereo)
            h.feedStereo(m->getStereoInput(1), signal, steady(used, 0.01, 3001));
        else if (keyed)
            h.feedMono(m->getMonoInput(1), signal);
        for (OutputPinS* out : m->getStereoOutputs())
            captures.push_back(h.captureStereo(out));
        for (OutputPinM* out : m->getMonoOutputs())
            captures.push_back(h.captureMono(out));
    }
    void run(size_t samples)
    {
        for (; samples >= static_cast<size_t>(kBlockSize); samples -= kBlockSize)
            h.runBlock();
        if (samples > 0)
            h.runBlock(static_cast<int>(samples));
    }

    DynamicsHarness h;
    ADspModule* m = nullptr;
    std::vector<Capture*> captures;
};

// The first sample after `from` in which a differs from b bit for bit.
std::string firstDifference(const std::vector<float>& a, size_t from, const std::vector<float>& b)
{
    if (a.size() != from + b.size())
        return "lengths " + std::to_string(a.size() - from) + " and " + std::to_string(b.size());
    for (size_t i = 0; i < b.size(); ++i)
        if (std::memcmp(&a[from + i], &b[i], sizeof(float)) != 0)
        {
            std::ostringstream s;
            s.precision(9);
            s << "sample " << i << ": " << a[from + i] << " after the reset, " << b[i] << " new";
            return s.str();
        }
    return {};
}

// The ways a reset reaches a module: a host's suspend and resume (the
// effect resets every module before it processes again), and a new rate
// (each module takes the rate and resets; then the start resets again).
struct Way
{
    const char* name;
    unsigned rate; // the rate after the reset
};
constexpr Way kWays[] = {{"suspend and resume", 44100}, {"a new rate", 48000}};

TEST(DynamicsReset, AfterAResetEachModuleSoundsAsANewOne)
{
    std::vector<std::string> faults;
    for (ModuleTypeId id : kTypes)
        for (const Before& b : kBeforeCases)
            for (const Way& way : kWays)
            {
                Bench used(id, 44100, joined(before(b), after()), true);
                ASSERT_NE(used.m, nullptr) << id;
                used.run(kBefore);
                if (way.rate != used.h.sampleRate())
                    used.h.effect().setSampleRate(way.rate);
                used.h.effect().reset();
                used.run(kAfter);

                Bench fresh(id, way.rate, after(), false);
                fresh.h.effect().reset();
                fresh.run(kAfter);

                const std::string what = std::to_string(id) + " \"" + used.m->getName() + "\" (" +
                                         (used.m->getStereoInputs().empty() ? "mono" : "stereo") + "), " +
                                         b.name + ", " + way.name + ": ";
                for (size_t k = 0; k < used.captures.size(); ++k)
                    for (const auto& [side, a, n] :
                         {std::tuple{"left", &used.captures[k]->left, &fresh.captures[k]->left},
                          {"right", &used.captures[k]->right, &fresh.captures[k]->right}})
                    {
                        if (n->empty() && a->empty())
                            continue;
                        if (const std::string d = firstDifference(*a, kBefore, *n); !d.empty())
                            faults.push_back(what + "output " + std::to_string(k) + " " + side + ", " + d);
                    }
            }
    std::string report;
    for (const std::string& line : faults)
        report += "\n  " + line;
    EXPECT_TRUE(faults.empty()) << "modules that carry something across a reset:" << report;
}

} // namespace
