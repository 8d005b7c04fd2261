// A sample-rate change, for every module type of the type table: an effect
// built at 44100 Hz and switched to another rate through the effect's own
// rate call sounds exactly as the same effect built at that rate.
//
// Each effect holds one module of the type, every input fed a signal of its
// own (left and right unlike, none symmetric about zero), every output
// captured, a host tempo set and MIDI played to it. Before the switch the
// effect goes through what a plug-in does when it loads an effect (one
// parameter update and one generated sample for the latency it reports);
// the switch is then followed by the reset that starts processing. The
// effect built at the target rate goes through the same steps without the
// switch. What a reset leaves (the tempo-synced oscillator keeps its place
// in the cycle) was made by the same one sample in both effects, so the
// outputs must agree bit for bit: no tolerance.
#include "support/AllocationCounter.h"
#include "support/ModuleHarness.h"

#include "engine/ModuleTypes.h"
#include "modules/basic/Noise.h"
#include "modules/dsp/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace harness;

namespace
{

constexpr unsigned kBuildRate = 44100;
constexpr unsigned kTargetRates[] = {48000, 96000};
// Long enough for the slowest timing that depends on the rate at the
// default settings to come round several times: the 50 ms between the
// linear-phase filters' design checks is 4800 samples at 96000 Hz, the
// tempo-synced oscillator's sixteenth note at 120 beats per minute 1500 at
// 48000 Hz.
constexpr size_t kSamples = 16 * 1024;
// For the modules that follow the host's tempo (not one of the defaults).
constexpr double kHostTempo = 133.0;

// Every id of the table, runs spelled out.
std::vector<ModuleTypeId> tableIds()
{
    std::vector<ModuleTypeId> ids;
    for (const ModuleTypeRow& row : kModuleTypeTable)
        for (int k = 0; k < row.idCount; ++k)
            ids.push_back(row.firstId + k);
    return ids;
}

// The same samples at any rate: a low sine on an offset, a faster one, and
// a burst every 4096 samples that crosses 0.5 upward (a trigger, a gate's
// and a compressor's threshold), with a small seeded noise on top. Input k
// and side s (0 left, 1 right) get different frequencies, offsets and bursts.
std::vector<float> signal(size_t length, int k, int side)
{
    std::vector<float> v(length);
    uint32_t seed = 0x9E3779B9u * static_cast<uint32_t>(2 * k + side + 1);
    const double slow = 0.0021 * (1 + k) + 0.0007 * side;
    const double fast = 0.093 + 0.011 * k + 0.029 * side;
    const double offset = side == 0 ? 0.15 : -0.08;
    const size_t burstAt = 1000 + 300 * static_cast<size_t>(k) + 170 * static_cast<size_t>(side);
    for (size_t n = 0; n < length; ++n)
    {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.02;
        double x = offset + 0.3 * std::sin(slow * static_cast<double>(n)) +
                   0.1 * std::sin(fast * static_cast<double>(n)) + noise;
        if ((n + 4096 - burstAt % 4096) % 4096 < 700)
            x += 0.55;
        v[n] = static_cast<float>(x);
    }
    return v;
}

// MIDI played to every effect at the given block: a controller every
// receiver follows at its defaults (controller 0), notes and pitch bends.
void playMidi(CompoundModule& fx, size_t block)
{
    if (block == 0)
    {
        fx.handleMidi(0xB0, 0, 100);
        fx.handleMidi(0x90, 57, 100);
        fx.handleMidi(0xE0, 0, 100);
    }
    else if (block == 150)
    {
        fx.handleMidi(0xB0, 0, 10);
        fx.handleMidi(0x80, 57, 0);
        fx.handleMidi(0x90, 76, 90);
        fx.handleMidi(0xE0, 0, 20);
    }
    else if (block == 350)
    {
        fx.handleMidi(0x80, 76, 0);
        fx.handleMidi(0xB0, 0, 127);
    }
}

// One effect holding one module of the type, fed and captured.
class Bench
{
  public:
    // What is compared: one named output (or what stands for one), its
    // left side and, for a stereo one, its right.
    struct Output
    {
        std::string name;
        const std::vector<float>* left;
        const std::vector<float>* right;
    };

    Bench(ModuleTypeId id, unsigned rate) : mHarness(rate)
    {
        CompoundModule& fx = mHarness.effect();
        fx.setHostTempo(kHostTempo);
        mModule = mHarness.create(id);
        if (!mModule)
            return;
        int k = 0;
        for (InputPinM* in : mModule->getMonoInputs())
            mHarness.feedMono(in, signal(kSamples, k++, 0));
        for (InputPinS* in : mModule->getStereoInputs())
            mHarness.feedStereo(in, signal(kSamples, k, 0), signal(kSamples, k, 1)), ++k;
        for (OutputPinM* out : mModule->getMonoOutputs())
            capture(out->getName(), mHarness.captureMono(out));
        for (OutputPinS* out : mModule->getStereoOutputs())
            capture(out->getName(), mHarness.captureStereo(out));
        if (mOutputs.empty())
            driveWhatItDrives(k);
    }

    ADspModule* module() const { return mModule; }
    const std::vector<Output>& outputs() const { return mOutputs; }

    // What a plug-in does with an effect it has just loaded: the latency it
    // reports is measured with one parameter update and one generated sample.
    void load()
    {
        mHarness.effect().getParamClock()->tick(1);
        mHarness.effect().generate(1);
        for (Capture* c : mCaptures)
            c->clear();
    }
    // The engine's rate call.
    void switchTo(unsigned rate) { mHarness.effect().setSampleRate(rate); }
    // Processing starts: the effect is reset, the sample clock starts at 0.
    // What the process shares is taken from its start for each run (the
    // other effect's run has moved it on): the noise generators' sequence
    // and the random numbers a chaos module draws.
    void start()
    {
        GlobalClock::instance().reset();
        mHarness.effect().reset();
        GlobalClock::instance().reset();
        gNoiseSeed.store(kNoiseSeedStart);
        sdxSeedRandom(1);
    }
    void run()
    {
        const size_t blocks = kSamples / kBlockSize;
        for (size_t b = 0; b < blocks; ++b)
        {
            playMidi(mHarness.effect(), b);
            mHarness.runBlock();
            for (size_t i = 0; i < mPolled.size(); ++i)
                mPolls[i].push_back(mPolled[i]->getNormalised(0));
        }
    }

  private:
    void capture(const std::string& name, Capture* c)
    {
        mCaptures.push_back(c);
        mOutputs.push_back({name, &c->left, &c->right});
    }
    // A module without outputs shows its work elsewhere: a meter in the
    // levels the front panel polls from its meter parameters (fed a signal
    // here, polled once a block as the panel's timer polls), a chaos module
    // in the exported parameters of the effect it moves (here the level of a
    // volume module whose sound is captured).
    void driveWhatItDrives(int k)
    {
        for (ADspParam* p : mModule->getParams())
            if (p->meterTrait() != ADspParam::MeterTrait::None)
            {
                mHarness.modulate(p, signal(kSamples, k++, 0));
                mPolled.push_back(p);
                mOutputs.push_back({p->getName() + " polled", &mPolls.emplace_back(), &kNothing});
            }
        ADspModule* volume = mHarness.create(moduletype::kVolume);
        mHarness.feedMono(volume->getMonoInput(0), signal(kSamples, k, 0));
        mHarness.effect().setParamExported(volume->getParam(0), true);
        capture("moved \"" + volume->getParam(0)->getName() + "\"",
                mHarness.captureMono(volume->getMonoOutput(0)));
    }

    static inline const std::vector<float> kNothing;
    ModuleHarness mHarness;
    ADspModule* mModule = nullptr;
    std::vector<Output> mOutputs;
    std::vector<Capture*> mCaptures;
    std::vector<ADspParam*> mPolled;
    std::deque<std::vector<float>> mPolls; // stays where it is as it grows
};

// Where two sample runs first differ bit for bit (NaNs of equal bits agree),
// or an empty text when they agree.
std::string firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
        {
            std::ostringstream s;
            s.precision(9);
            s << "sample " << i << ": " << a[i] << " switched, " << b[i] << " built at the rate";
            return s.str();
        }
    return {};
}

// The differences between the switched effect and the one built at the
// rate, one line per output side that differs.
std::vector<std::string> compare(const Bench& switched, const Bench& built)
{
    std::vector<std::string> lines;
    const auto& a = switched.outputs();
    const auto& b = built.outputs();
    for (size_t i = 0; i < a.size(); ++i)
    {
        const std::string left = firstDifference(*a[i].left, *b[i].left);
        if (!left.empty())
            lines.push_back("\"" + a[i].name + "\" left, " + left);
        const std::string right = firstDifference(*a[i].right, *b[i].right);
        if (!right.empty())
            lines.push_back("\"" + a[i].name + "\" right, " + right);
    }
    return lines;
}

TEST(SampleRateChange, EveryModuleTypeSoundsAsOneBuiltAtTheNewRate)
{
    registerAllModules();
    std::vector<std::string> differing;
    for (ModuleTypeId id : tableIds())
        for (unsigned rate : kTargetRates)
        {
            Bench switched(id, kBuildRate);
            Bench built(id, rate);
            ASSERT_NE(switched.module(), nullptr) << id;
            switched.load();
            built.load();
            switched.switchTo(rate);
            switched.start();
            switched.run();
            built.start();
            built.run();
            ASSERT_EQ(switched.module()->getSampleRateHz(), rate) << id;
            ASSERT_EQ(switched.outputs().size(), built.outputs().size()) << id;
            for (const std::string& line : compare(switched, built))
                differing.push_back(std::to_string(id) + " \"" + switched.module()->getName() + "\" at " +
                                    std::to_string(rate) + " Hz: " + line);
        }
    std::string report;
    for (const std::string& line : differing)
        report += "\n  " + line;
    EXPECT_TRUE(differing.empty()) << "types that do not follow the rate change:" << report;
}

// The rate call runs where allocating is allowed; what follows it on the
// audio thread (the reset that starts processing, then the blocks in which
// the modules take up the new rate) allocates nothing.
TEST(SampleRateChange, TheNewRateIsTakenUpWithoutAllocating)
{
    registerAllModules();
    for (ModuleTypeId id : tableIds())
    {
        ModuleHarness h(kBuildRate);
        ADspModule* m = h.create(id);
        ASSERT_NE(m, nullptr) << id;
        int k = 0;
        for (InputPinM* in : m->getMonoInputs())
            h.feedMono(in, signal(kSamples, k++, 0));
        for (InputPinS* in : m->getStereoInputs())
            h.feedStereo(in, signal(kSamples, k, 0), signal(kSamples, k, 1)), ++k;
        h.sinkOutputs(m);
        h.runBlocks(4);
        h.effect().setSampleRate(96000);
        const std::size_t before = allocationsOnThisThread();
        h.effect().reset();
        h.runBlocks(200);
        EXPECT_EQ(allocationsOnThisThread(), before) << id << " \"" << m->getName() << "\"";
    }
}

} // namespace
