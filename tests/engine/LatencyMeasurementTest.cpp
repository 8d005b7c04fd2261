// The latency measurement a plug-in makes, for every module type of the
// table with two inputs or more: measured twice in a row, across a suspend
// and a resume, and while the effect runs, each module answers the same
// latency every time, the latency of the path into its last input counts,
// and the effect sounds exactly as the same effect taken through the same
// host calls without a measurement, with a meter on the module's output
// reading the same.
//
// Each effect runs as a plug-in runs it: stereo "Audio In" feeds the
// module's inputs (mono inputs one side each, through a splitter) but the
// last, which an oscillator feeds; or "Audio In" feeds the last input alone,
// through a mixer (a path with latency). The module's first output reaches
// the stereo "Audio Out", and the host's buffers pass through the effect's
// own block processing.
#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "engine/ModuleTypes.h"
#include "modules/ModuleLibraries.h"
#include "modules/advanced/Meter.h"
#include "services/GlobalClock.h"
#include "support/ModuleTypeIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr unsigned kMeasuredRate = 44100;
constexpr int kMeasuredHostBlock = 512;
constexpr int kMeasuredHostBlocks = 24;
// The latency of the mixer on the path into the last input, when "Audio In" feeds it.
constexpr int kMeasuredPathLatency = kBlockSize;

// Left and right unlike, with a burst that crosses 0.5 (a trigger, a
// threshold) now and then.
std::vector<float> measuredSide(size_t length, int which)
{
    std::vector<float> v(length);
    for (size_t n = 0; n < length; ++n)
    {
        const double t = static_cast<double>(n);
        double x = (which == 0 ? 0.1 : -0.05) + 0.3 * std::sin((0.0023 + 0.0009 * which) * t) +
                   0.1 * std::sin((0.091 + 0.027 * which) * t);
        if ((n + 700 * static_cast<size_t>(which)) % 3000 < 600)
            x += 0.55;
        v[n] = static_cast<float>(x);
    }
    return v;
}

// An effect holding one module of the type, wired from and to the stereo
// terminals; null module when the type has fewer than two inputs. With
// lastDelayed the input reaches the module only through its last input,
// along a path with latency, and the other inputs are left open.
struct MeasuredRig
{
    MeasuredRig(ModuleTypeId id, bool measured, bool lastDelayed = false)
        : fx(std::make_unique<CompoundModule>(kCompoundTypeId, "MeasuredRig", kMeasuredRate, nullptr)),
          measuring(measured)
    {
        DspModuleFactory& factory = DspModuleFactory::instance();
        const auto add = [&](ModuleTypeId type)
        { return fx->adoptModule(factory.create(fx.get(), type, kMeasuredRate)); };
        ADspModule* candidate = add(id);
        if (!candidate || candidate->getMonoInputs().size() + candidate->getStereoInputs().size() < 2)
            return;
        module = candidate;
        ADspModule* in = add(moduletype::kStereoAudioIn);
        ADspModule* out = add(moduletype::kStereoAudioOut);
        ADspModule* split = add(moduletype::kStereoSplitter);
        in->getStereoOutput(0)->connect(split->getStereoInput(0));
        // The last input is fed by an oscillator, as a sidechain or a
        // crossfade is often driven, the others by the input.
        ADspModule* lfo = add(moduletype::kDspModulator);
        const std::vector<InputPinM*>& monoInputs = module->getMonoInputs();
        const std::vector<InputPinS*>& stereoInputs = module->getStereoInputs();
        for (size_t k = 0; k < monoInputs.size(); ++k)
        {
            const bool last = k + 1 == monoInputs.size() && stereoInputs.empty();
            if (lastDelayed && last)
            {
                ADspModule* mixer = add(moduletype::kMixer2);
                split->getMonoOutput(0)->connect(mixer->getMonoInput(0));
                mixer->getMonoOutput(0)->connect(monoInputs[k]);
            }
            else if (last)
                lfo->getMonoOutput(0)->connect(monoInputs[k]);
            else if (!lastDelayed)
                split->getMonoOutput(static_cast<int>(k % 2))->connect(monoInputs[k]);
        }
        for (size_t k = 0; k < stereoInputs.size(); ++k)
        {
            const bool last = k + 1 == stereoInputs.size();
            if (lastDelayed && last)
            {
                ADspModule* mixer = add(moduletype::kMixer2S);
                in->getStereoOutput(0)->connect(mixer->getStereoInput(0));
                mixer->getStereoOutput(0)->connect(stereoInputs[k]);
            }
            else if (last)
            {
                ADspModule* widen = add(moduletype::kMonoStereo);
                lfo->getMonoOutput(0)->connect(widen->getMonoInput(0));
                widen->getStereoOutput(0)->connect(stereoInputs[k]);
            }
            else if (!lastDelayed)
                in->getStereoOutput(0)->connect(stereoInputs[k]);
        }
        // A meter on the first output, as a front panel shows one.
        meter = static_cast<VuMeter*>(add(moduletype::kVuMeter));
        if (!module->getStereoOutputs().empty())
        {
            module->getStereoOutput(0)->connect(out->getStereoInput(0));
            ADspModule* sides = add(moduletype::kStereoSplitter);
            module->getStereoOutput(0)->connect(sides->getStereoInput(0));
            sides->getMonoOutput(0)->connectParam(meter->getLevelParam());
        }
        else if (!module->getMonoOutputs().empty())
        {
            ADspModule* widen = add(moduletype::kMonoStereo);
            module->getMonoOutput(0)->connect(widen->getMonoInput(0));
            widen->getStereoOutput(0)->connect(out->getStereoInput(0));
            module->getMonoOutput(0)->connectParam(meter->getLevelParam());
        }
    }

    // What the meter holds, read without a poll (which would move it on).
    std::string meterReading() const
    {
        const VuParam* level = meter->getLevelParam();
        std::ostringstream s;
        s.precision(9);
        s << "peak " << level->getPeakLevel() << ", level " << level->getCurrentLevel() << ", "
          << level->getSamplesSincePeak() << " samples since the peak"
          << (level->isHolding() ? ", holding" : "");
        return s.str();
    }

    // A latency measurement, as a plug-in with delay compensation makes
    // one; nothing in the twin that is never measured. Every answer is kept.
    void measure()
    {
        if (measuring)
            answers.push_back(fx->getLatency(true));
        readings.push_back(meterReading());
    }
    // What the plug-in does when it loads the effect, on suspend and on
    // resume.
    void load()
    {
        measure();
        fx->reset();
        fx->setRunning(false);
        GlobalClock::instance().reset();
    }
    void suspend()
    {
        measure();
        fx->reset();
        fx->setRunning(false);
        GlobalClock::instance().reset();
    }
    void resume()
    {
        measure();
        fx->reset();
        fx->setRunning(true);
        GlobalClock::instance().reset();
    }
    // Host buffers from the given one on; the output is appended.
    void play(int from, int count)
    {
        static const std::vector<float> inL = measuredSide(kMeasuredHostBlock * kMeasuredHostBlocks, 0);
        static const std::vector<float> inR = measuredSide(kMeasuredHostBlock * kMeasuredHostBlocks, 1);
        std::vector<float> outL(kMeasuredHostBlock), outR(kMeasuredHostBlock);
        for (int b = from; b < from + count; ++b)
        {
            const size_t at = static_cast<size_t>(b) * kMeasuredHostBlock;
            fx->process(inL.data() + at, inR.data() + at, outL.data(), outR.data(), kMeasuredHostBlock,
                        false);
            heard[0].insert(heard[0].end(), outL.begin(), outL.end());
            heard[1].insert(heard[1].end(), outR.begin(), outR.end());
            readings.push_back(meterReading());
        }
    }

    std::unique_ptr<CompoundModule> fx;
    ADspModule* module = nullptr;
    VuMeter* meter = nullptr;
    bool measuring = true;
    std::vector<int> answers;
    std::vector<float> heard[2];
    // The meter after each measurement (or where the twin would have made
    // one) and each host buffer.
    std::vector<std::string> readings;
};

// The first sample, or else the first meter reading, in which the two differ.
std::string firstDifference(const MeasuredRig& a, const MeasuredRig& b)
{
    for (int ch = 0; ch < 2; ++ch)
    {
        if (a.heard[ch].size() != b.heard[ch].size())
            return "lengths differ";
        for (size_t i = 0; i < a.heard[ch].size(); ++i)
            if (std::memcmp(&a.heard[ch][i], &b.heard[ch][i], sizeof(float)) != 0)
            {
                std::ostringstream s;
                s.precision(9);
                s << "channel " << ch << " sample " << i << ": " << a.heard[ch][i] << " measured, "
                  << b.heard[ch][i] << " never measured";
                return s.str();
            }
    }
    for (size_t i = 0; i < a.readings.size() && i < b.readings.size(); ++i)
        if (a.readings[i] != b.readings[i])
            return "meter reading " + std::to_string(i + 1) + ": " + a.readings[i] + " measured, " +
                   b.readings[i] + " never measured";
    return {};
}

// Whether the latency of the path into the type's last input reaches the
// effect's answer: not for a key that only steers the sound (the S/C
// modules' sidechain), nor for an input the N-to-1 switch does not pass on
// (it answers for the input it selects, the first).
bool lastInputCarriesLatency(ModuleTypeId id)
{
    using namespace moduletype;
    const bool nToOneSwitch = id >= kSwitchN1Mono && id < kSwitchN1Stereo + kSwitchPinCounts;
    return !nToOneSwitch && id != kCompressorScModuleMono && id != kCompressorScModuleStereo &&
           id != kGateScModuleMono && id != kGateScModuleStereo;
}

// The ways a host has the effect measured.
struct MeasuredSequence
{
    const char* name;
    void (*run)(MeasuredRig&);
};

const MeasuredSequence kMeasuredSequences[] = {
    {"twice in a row before the start",
     [](MeasuredRig& rig)
     {
         rig.load();
         rig.measure(); // a rate and a block size set while suspended
         rig.measure();
         rig.resume();
         rig.play(0, kMeasuredHostBlocks);
     }},
    {"twice in a row while running",
     [](MeasuredRig& rig)
     {
         rig.load();
         rig.resume();
         rig.play(0, kMeasuredHostBlocks / 2);
         rig.measure(); // a block size and a chunk given while running
         rig.measure();
         rig.play(kMeasuredHostBlocks / 2, kMeasuredHostBlocks / 2);
     }},
    {"across a suspend and a resume",
     [](MeasuredRig& rig)
     {
         rig.load();
         rig.resume();
         rig.play(0, kMeasuredHostBlocks / 2);
         rig.suspend();
         rig.measure(); // a block size set while suspended
         rig.resume();
         rig.play(0, kMeasuredHostBlocks);
     }},
};

// Each type through each sequence twice, measured and never measured, in
// both wirings: the measured effect answers the same latency every time,
// the latency of the path into the last input included, and both sound the
// same, sample for sample, and show the same on the meter.
TEST(LatencyMeasurement, ModulesWithTwoInputsAnswerAlikeAndStayAsTheyWere)
{
    registerAllModules();
    std::vector<std::string> faults;
    int tried = 0;
    for (ModuleTypeId id : sdxtest::everyModuleTypeId())
    {
        if (!MeasuredRig(id, false).module)
            continue;
        ++tried;
        for (bool lastDelayed : {false, true})
            for (const MeasuredSequence& sequence : kMeasuredSequences)
            {
                MeasuredRig measured(id, true, lastDelayed);
                MeasuredRig plain(id, false, lastDelayed);
                sequence.run(measured);
                sequence.run(plain);
                const std::string what = std::to_string(id) + " \"" + measured.module->getName() + "\", " +
                                         (lastDelayed ? "the last input alone fed, " : "") + sequence.name +
                                         ": ";
                for (size_t i = 1; i < measured.answers.size(); ++i)
                    if (measured.answers[i] != measured.answers[0])
                        faults.push_back(what + "measurement " + std::to_string(i + 1) + " answers " +
                                         std::to_string(measured.answers[i]) + ", the first " +
                                         std::to_string(measured.answers[0]));
                for (size_t i = 0; lastDelayed && lastInputCarriesLatency(id) && i < measured.answers.size();
                     ++i)
                    if (measured.answers[i] < kMeasuredPathLatency + kBlockSize)
                        faults.push_back(what + "measurement " + std::to_string(i + 1) + " answers " +
                                         std::to_string(measured.answers[i]) + ", less than the path's " +
                                         std::to_string(kMeasuredPathLatency) + " and the staging's " +
                                         std::to_string(kBlockSize));
                if (const std::string difference = firstDifference(measured, plain); !difference.empty())
                    faults.push_back(what + difference);
            }
    }
    EXPECT_GE(tried, 40) << "types with two inputs or more";
    std::string report;
    for (const std::string& line : faults)
        report += "\n  " + line;
    EXPECT_TRUE(faults.empty()) << "measurements that changed an answer or the sound:" << report;
}

} // namespace
