// A published plug-in in a strict host: every call gets buffers of its own
// between guard zones, in place or apart, and the previous call's buffers
// are freed once the next call returns. Whatever the effect's terminals and
// however long the host's calls, the plug-in writes only the frames of the
// call it is in, and leaves its inputs alone when they are apart. Every text
// and pin record it hands back fits the field of the interface's length the
// host gave it, and while it processes it asks its host for the time only.
//
// Each test is one process that runs its whole table, loading one published
// copy whose effect file is replaced before each instance.
#include "engine/CompoundModule.h"
#include "engine/ModuleTypes.h"
#include "support/PublishedPluginFixture.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/vsthost/host/VstHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

using namespace plugtest;

namespace
{

using Signal = std::vector<std::vector<float>>;

// Calls of every length from one frame to twice the block runner's slice,
// each length more than once in a row (the call before has the same size).
// Whole blocks come first, while no sample is carried behind them: blocks
// then land whole in the host's buffers, up to the end of every slice.
std::vector<int32_t> callSizes()
{
    std::vector<int32_t> sizes;
    const auto calls = [&sizes](int count, std::initializer_list<int32_t> lengths)
    {
        for (int32_t n : lengths)
            sizes.insert(sizes.end(), static_cast<size_t>(count), n);
    };
    calls(24, {32});
    calls(4, {512});
    calls(2, {4096});
    calls(1, {5000});
    calls(2, {8192});
    calls(24, {1, 31, 33});
    calls(2, {4095, 4097, 5000, 8192});
    return sizes;
}

size_t totalFrames(const std::vector<int32_t>& sizes)
{
    size_t total = 0;
    for (int32_t n : sizes)
        total += static_cast<size_t>(n);
    return total;
}

// Left and right unlike, never silent, never the same sample twice running.
Signal stereoSignal(size_t length)
{
    Signal s(2, std::vector<float>(length));
    for (size_t t = 0; t < length; ++t)
    {
        const double x = static_cast<double>(t);
        s[0][t] = static_cast<float>(0.5 * std::sin(0.013 * x) + 0.25 * std::sin(0.71 * x) + 0.01);
        s[1][t] = static_cast<float>(0.4 * std::cos(0.029 * x) - 0.3 * std::sin(0.37 * x) - 0.02);
    }
    return s;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](float x, float y)
                      { return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y); });
}

// The first sample where two signals differ, or -1.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i]))
            return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

std::string describe(const VstBufferFaults& faults)
{
    std::string text;
    for (const std::string& f : faults.first)
        text += "\n  " + f;
    return text;
}

class HostBuffers : public PublishedPluginFixture
{
  protected:
    // One published copy serves every effect: its effect file is replaced
    // before each instance, which reads it when it is made.
    void publishProbe(CompoundModule& fx)
    {
        if (mLibrary.empty())
            mLibrary = publish(fx, "Probe.pub");
        else
            ASSERT_TRUE(fx.saveToFile(box.userEffect("Probe.pub").string(), false));
    }
    // An effect file as the workbench saves it under the copy's name.
    void publishProbeFile(const std::filesystem::path& effectFile)
    {
        auto fx = newEffect();
        ASSERT_TRUE(fx->loadFromFile(effectFile.string()));
        publishProbe(*fx);
    }
    // A fresh instance (the file loaded anew: nothing carries over from the
    // instance before) run through the calls with strict buffers.
    Signal runStrict(const Signal& in, const std::vector<int32_t>& sizes, bool inPlace,
                     VstBufferFaults& faults)
    {
        std::string error;
        auto host = VstTestHost::load(mLibrary, &error);
        EXPECT_TRUE(host) << error;
        if (!host)
            return {};
        host->startUp();
        host->setTransport(0.0, 0.0, 120.0);
        host->advanceTransport = true;
        return host->runStrict(in, sizes, inPlace, faults);
    }

    std::string mLibrary;
};

// One row of the table: which terminals the effect has and how they are
// wired, and what each output sample is made of the input (left, right) of
// the same time; a processed effect answers 32 samples late.
struct Layout
{
    const char* name;
    std::function<void(CompoundModule&)> build;
    std::function<std::pair<float, float>(float, float)> heard;
    bool delayed = true;
};

ADspModule* add(CompoundModule& fx, ModuleTypeId id)
{
    return fx.addModule(id);
}
void wireMono(ADspModule* from, ADspModule* to)
{
    from->getMonoOutput(0)->connect(to->getMonoInput(0));
}
void wireStereo(ADspModule* from, ADspModule* to)
{
    from->getStereoOutput(0)->connect(to->getStereoInput(0));
}

std::vector<Layout> layouts()
{
    using moduletype::kMonoAudioIn, moduletype::kMonoAudioOut, moduletype::kStereoAudioIn,
        moduletype::kStereoAudioOut, moduletype::kMonoStereo, moduletype::kStereoMono;
    const auto mono = [](float l, float) { return std::pair{l, l}; };
    const auto stereo = [](float l, float r) { return std::pair{l, r}; };
    const auto silent = [](float, float) { return std::pair{0.0f, 0.0f}; };
    return {
        {"mono", [](CompoundModule& fx) { wireMono(add(fx, kMonoAudioIn), add(fx, kMonoAudioOut)); }, mono},
        {"stereo", [](CompoundModule& fx) { wireStereo(add(fx, kStereoAudioIn), add(fx, kStereoAudioOut)); },
         stereo},
        // Both passes are heard: the mono pass writes, the stereo pass adds.
        {"both pairs wired",
         [](CompoundModule& fx)
         {
             wireMono(add(fx, kMonoAudioIn), add(fx, kMonoAudioOut));
             wireStereo(add(fx, kStereoAudioIn), add(fx, kStereoAudioOut));
         },
         [](float l, float r) {
             return std::pair{l + l, l + r};
         }},
        {"both pairs, mono wired",
         [](CompoundModule& fx)
         {
             wireMono(add(fx, kMonoAudioIn), add(fx, kMonoAudioOut));
             add(fx, kStereoAudioIn);
             add(fx, kStereoAudioOut);
         },
         mono},
        {"both pairs, stereo wired",
         [](CompoundModule& fx)
         {
             add(fx, kMonoAudioIn);
             add(fx, kMonoAudioOut);
             wireStereo(add(fx, kStereoAudioIn), add(fx, kStereoAudioOut));
         },
         stereo},
        {"both pairs, neither wired",
         [](CompoundModule& fx)
         {
             for (ModuleTypeId id : {kMonoAudioIn, kMonoAudioOut, kStereoAudioIn, kStereoAudioOut})
                 add(fx, id);
         },
         silent},
        // A designer's new effect before its first wire: nothing reaches
        // Audio Out, and the host hears silence, never what its buffers
        // held (its own old samples, or the input where it processes in
        // place).
        {"mono pair, not wired",
         [](CompoundModule& fx)
         {
             add(fx, kMonoAudioIn);
             add(fx, kMonoAudioOut);
         },
         silent},
        {"stereo pair, not wired",
         [](CompoundModule& fx)
         {
             add(fx, kStereoAudioIn);
             add(fx, kStereoAudioOut);
         },
         silent},
        {"stereo pair, the input wired into a volume that leads nowhere",
         [](CompoundModule& fx)
         {
             wireStereo(add(fx, kStereoAudioIn), add(fx, moduletype::kVolumeSt));
             add(fx, kStereoAudioOut);
         },
         silent},
        // A path across to the other pair's output is heard in the call
        // that made it, added to what that pair's own pass puts there.
        {"mono in across to stereo out",
         [](CompoundModule& fx)
         {
             add(fx, kStereoAudioIn);
             ADspModule* widen = add(fx, kMonoStereo);
             wireMono(add(fx, kMonoAudioIn), widen);
             wireStereo(widen, add(fx, kStereoAudioOut));
             add(fx, kMonoAudioOut);
         },
         mono},
        {"stereo in across to mono out",
         [](CompoundModule& fx)
         {
             add(fx, kMonoAudioIn);
             ADspModule* narrow = add(fx, kStereoMono);
             wireStereo(add(fx, kStereoAudioIn), narrow);
             wireMono(narrow, add(fx, kMonoAudioOut));
             add(fx, kStereoAudioOut);
         },
         [](float l, float r)
         {
             const float m = 0.5f * l + 0.5f * r; // the converter's mono
             return std::pair{m, m};
         }},
        {"mono pair wired and across",
         [](CompoundModule& fx)
         {
             add(fx, kStereoAudioIn);
             ADspModule* in = add(fx, kMonoAudioIn);
             ADspModule* widen = add(fx, kMonoStereo);
             wireMono(in, widen);
             wireStereo(widen, add(fx, kStereoAudioOut));
             wireMono(in, add(fx, kMonoAudioOut));
         },
         [](float l, float) {
             return std::pair{l + l, l + l};
         }},
        {"stereo pair wired and across",
         [](CompoundModule& fx)
         {
             add(fx, kMonoAudioIn);
             ADspModule* in = add(fx, kStereoAudioIn);
             ADspModule* narrow = add(fx, kStereoMono);
             wireStereo(in, narrow);
             wireMono(narrow, add(fx, kMonoAudioOut));
             wireStereo(in, add(fx, kStereoAudioOut));
         },
         [](float l, float r)
         {
             const float m = 0.5f * l + 0.5f * r;
             return std::pair{m + l, m + r};
         }},
        // Without a complete pair the sound passes as it is.
        {"mono in, stereo out",
         [](CompoundModule& fx)
         {
             add(fx, kMonoAudioIn);
             add(fx, kStereoAudioOut);
         },
         stereo, false},
        {"no terminals", [](CompoundModule&) {}, stereo, false},
    };
}

} // namespace

TEST_F(HostBuffers, EveryLayoutOfTerminalsWritesOnlyTheFramesOfTheCallItIsIn)
{
    const std::vector<int32_t> sizes = callSizes();
    const Signal in = stereoSignal(totalFrames(sizes));
    for (const Layout& layout : layouts())
    {
        SCOPED_TRACE(layout.name);
        auto fx = newEffect();
        layout.build(*fx);
        publishProbe(*fx);
        Signal expected(2, std::vector<float>(in[0].size(), 0.0f));
        const size_t delay = layout.delayed ? 32 : 0;
        for (size_t t = delay; t < in[0].size(); ++t)
            std::tie(expected[0][t], expected[1][t]) = layout.heard(in[0][t - delay], in[1][t - delay]);
        for (bool inPlace : {false, true})
        {
            SCOPED_TRACE(inPlace ? "in place" : "apart");
            VstBufferFaults faults;
            const Signal out = runStrict(in, sizes, inPlace, faults);
            EXPECT_FALSE(faults.any()) << describe(faults);
            ASSERT_EQ(out.size(), 2u);
            EXPECT_EQ(firstDifference(out[0], expected[0]), -1) << "left";
            EXPECT_EQ(firstDifference(out[1], expected[1]), -1) << "right";
        }
    }
}

// An effect with both pairs of terminals whose passes each reach the other
// pair's output (through modules that keep a state of their own): what it
// plays, in every call size, apart and in place, is the sum of what the
// same effect plays with only the mono pass's path wired and with only the
// stereo pass's path wired, each run on its own.
struct CrossWiring
{
    const char* name;
    // Wire the pass's path from its input terminal to the other pair's
    // output terminal.
    std::function<void(CompoundModule&, ADspModule* monoIn, ADspModule* stereoOut)> monoAcross;
    std::function<void(CompoundModule&, ADspModule* stereoIn, ADspModule* monoOut)> stereoAcross;
    // The stereo pass's modules are made (and so run) first.
    bool stereoFirst = false;
};

std::vector<CrossWiring> crossWirings()
{
    using moduletype::kMonoStereo, moduletype::kStereoMono, moduletype::kLpModuleMono, moduletype::kModDelayS,
        moduletype::kVolume;
    const auto widen = [](CompoundModule& fx, ADspModule* from, ADspModule* to)
    {
        ADspModule* m = add(fx, kMonoStereo);
        wireMono(from, m);
        wireStereo(m, to);
    };
    const auto narrow = [](CompoundModule& fx, ADspModule* from, ADspModule* to)
    {
        ADspModule* m = add(fx, kStereoMono);
        wireStereo(from, m);
        wireMono(m, to);
    };
    // The mono input through a low pass to both sides of the stereo output.
    const auto lowPassWide = [widen](CompoundModule& fx, ADspModule* in, ADspModule* out)
    {
        ADspModule* lp = add(fx, kLpModuleMono);
        wireMono(in, lp);
        widen(fx, lp, out);
    };
    // The stereo input through a delay, then a volume, made mono first.
    const auto delayNarrow = [narrow](CompoundModule& fx, ADspModule* in, ADspModule* out)
    {
        ADspModule* delay = add(fx, kModDelayS);
        ADspModule* volume = add(fx, kVolume);
        paramNamed(delay, "Delay")->setValue(1.5f);
        wireStereo(in, delay);
        narrow(fx, delay, volume);
        wireMono(volume, out);
    };
    return {
        {"plain converters", widen, narrow},
        {"a low pass and a delay", lowPassWide, delayNarrow},
        {"a low pass and a delay, the stereo pass's made first", lowPassWide, delayNarrow, true},
    };
}

TEST_F(HostBuffers, CrossWiredLayoutsSoundAsTheSumOfTheirPassesRunApart)
{
    using moduletype::kMonoAudioIn, moduletype::kMonoAudioOut, moduletype::kStereoAudioIn,
        moduletype::kStereoAudioOut;
    const std::vector<int32_t> sizes = callSizes();
    const Signal in = stereoSignal(totalFrames(sizes));
    for (const CrossWiring& wiring : crossWirings())
    {
        SCOPED_TRACE(wiring.name);
        const auto run = [&](bool withMono, bool withStereo, bool inPlace)
        {
            auto fx = newEffect();
            ADspModule* monoIn = add(*fx, kMonoAudioIn);
            ADspModule* monoOut = add(*fx, kMonoAudioOut);
            ADspModule* stereoIn = add(*fx, kStereoAudioIn);
            ADspModule* stereoOut = add(*fx, kStereoAudioOut);
            if (withStereo && wiring.stereoFirst)
                wiring.stereoAcross(*fx, stereoIn, monoOut);
            if (withMono)
                wiring.monoAcross(*fx, monoIn, stereoOut);
            if (withStereo && !wiring.stereoFirst)
                wiring.stereoAcross(*fx, stereoIn, monoOut);
            publishProbe(*fx);
            VstBufferFaults faults;
            Signal out = runStrict(in, sizes, inPlace, faults);
            EXPECT_FALSE(faults.any()) << describe(faults);
            return out;
        };
        const Signal monoPass = run(true, false, false);
        const Signal stereoPass = run(false, true, false);
        ASSERT_EQ(monoPass.size(), 2u);
        ASSERT_EQ(stereoPass.size(), 2u);
        // Each pass is heard on its own (its path is not silent).
        for (const Signal* pass : {&monoPass, &stereoPass})
            EXPECT_TRUE(std::any_of((*pass)[1].begin(), (*pass)[1].end(), [](float v) { return v != 0.0f; }));
        for (bool inPlace : {false, true})
        {
            SCOPED_TRACE(inPlace ? "in place" : "apart");
            const Signal out = run(true, true, inPlace);
            ASSERT_EQ(out.size(), 2u);
            for (size_t ch = 0; ch < 2; ++ch)
            {
                ASSERT_EQ(out[ch].size(), in[ch].size());
                // Each pass adds its block once: the sum of the two exactly
                // (the first pass's block, to which the second adds).
                std::vector<float> sum(in[ch].size());
                for (size_t t = 0; t < sum.size(); ++t)
                    sum[t] = monoPass[ch][t] + stereoPass[ch][t];
                const long wrong = firstDifference(out[ch], sum);
                EXPECT_EQ(wrong, -1) << "channel " << ch << ": "
                                     << (wrong < 0 ? 0.0f : out[ch][static_cast<size_t>(wrong)])
                                     << " against "
                                     << (wrong < 0 ? 0.0f : monoPass[ch][static_cast<size_t>(wrong)]) << " + "
                                     << (wrong < 0 ? 0.0f : stereoPass[ch][static_cast<size_t>(wrong)]);
            }
        }
    }
}

// The factory effects' files, in name order.
std::vector<std::filesystem::path> factoryEffects()
{
    std::vector<std::filesystem::path> effects;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::filesystem::path(SDX_SOURCE_DIR) / "data/install/Factory Effects"))
        if (entry.is_regular_file() && entry.path().extension() == ".pub")
            effects.push_back(entry.path());
    std::sort(effects.begin(), effects.end());
    return effects;
}

// Every factory effect, run apart and in place by fresh instances: the
// same sound either way, and nothing written outside the call's frames.
TEST_F(HostBuffers, EveryFactoryEffectWritesOnlyTheFramesOfTheCallItIsIn)
{
    const std::vector<int32_t> sizes = callSizes();
    const Signal in = stereoSignal(totalFrames(sizes));
    const std::vector<std::filesystem::path> effects = factoryEffects();
    ASSERT_GE(effects.size(), 20u);
    for (const auto& file : effects)
    {
        SCOPED_TRACE(file.filename().string());
        publishProbeFile(file);
        VstBufferFaults apartFaults, inPlaceFaults;
        const Signal apart = runStrict(in, sizes, false, apartFaults);
        const Signal inPlace = runStrict(in, sizes, true, inPlaceFaults);
        EXPECT_FALSE(apartFaults.any()) << describe(apartFaults);
        EXPECT_FALSE(inPlaceFaults.any()) << describe(inPlaceFaults);
        ASSERT_EQ(apart.size(), 2u);
        ASSERT_EQ(inPlace.size(), 2u);
        EXPECT_TRUE(sameBits(apart[0], inPlace[0]))
            << "left, from sample " << firstDifference(apart[0], inPlace[0]);
        EXPECT_TRUE(sameBits(apart[1], inPlace[1]))
            << "right, from sample " << firstDifference(apart[1], inPlace[1]);
        EXPECT_TRUE(std::all_of(apart[0].begin(), apart[0].end(), [](float v) { return std::isfinite(v); }));
        EXPECT_FALSE(sameBits(apart[0], in[0])) << "the effect did not load: the sound passed as it was";
    }
}

// Every factory effect asked everything a host reads from it as text or as
// a pin record, each in a field of the interface's length with a guard zone
// behind it (names longer than the field, parameters past the effect's own,
// programs out of range, pins past the two): nothing is written past a
// field. Processed between the questions, it calls its host for the time
// only (a host rejects or mishandles any other call from its audio thread).
TEST_F(HostBuffers, EveryFactoryEffectKeepsToTheHostsFieldsAndAsksOnlyForTheTimeWhileProcessing)
{
    const std::vector<int32_t> sizes{1, 31, 33, 512, 8192};
    const Signal in = stereoSignal(totalFrames(sizes));
    const std::vector<std::filesystem::path> effects = factoryEffects();
    ASSERT_GE(effects.size(), 20u);
    for (const auto& file : effects)
    {
        SCOPED_TRACE(file.filename().string());
        publishProbeFile(file);
        std::string error;
        auto host = VstTestHost::load(mLibrary, &error);
        ASSERT_TRUE(host) << error;
        host->startUp();
        host->setTransport(0.0, 0.0, 120.0);
        host->advanceTransport = true;
        const auto ask = [&host]
        {
            host->effectName();
            host->vendorString();
            host->productString();
            for (int32_t i = -1; i <= host->numParams(); ++i)
            {
                host->paramName(i);
                host->paramLabel(i);
                host->paramDisplay(i);
            }
            std::string name;
            for (int32_t p = -1; p <= host->numPrograms(); ++p)
                host->programNameIndexed(p, name);
            host->programName();
            vst::VstPinProperties pin{};
            for (int32_t i = -1; i <= 2; ++i)
            {
                host->pinProperties(true, i, pin);
                host->pinProperties(false, i, pin);
            }
        };
        ask();
        VstBufferFaults faults;
        host->runStrict(in, sizes, false, faults);
        EXPECT_FALSE(faults.any()) << describe(faults);
        ask();
        std::string overruns;
        for (const std::string& f : host->fieldOverruns)
            overruns += "\n  " + f;
        EXPECT_TRUE(host->fieldOverruns.empty()) << overruns;
        EXPECT_GT(host->timeRequests, 0);
        for (const VstHostCall& call : host->calls)
            EXPECT_TRUE(!call.duringProcess || call.opcode == vst::audioMasterGetTime)
                << "host call " << call.opcode << " from inside a process call";
    }
}
