// A sample-rate change, for every module type of the type table: an effect
// built at 44100 Hz and switched to another rate through the effect's own
// rate call sounds exactly as the same effect built at that rate; and at any
// settings, along paths down, up and back, as the same effect built at the
// last rate with the same settings.
//
// Each effect holds one module of the type, every input fed a signal of its
// own (left and right unlike, none symmetric about zero), every output
// captured, a host tempo set and MIDI played to it. Before the switch the
// effect goes through what a plug-in does when it loads an effect (one
// parameter update and one generated sample for the latency it reports);
// the switch is then followed by the reset that starts processing. The
// effect built at the target rate goes through the same steps without the
// switch. What a reset leaves (the tempo-synced oscillator keeps its place
// in the cycle, a MIDI controller its value) is left alike in both effects
// (the sample generated for a latency measurement moves neither), so the
// outputs must agree bit for bit: no tolerance.
#include "support/AllocationCounter.h"
#include "support/ModuleHarness.h"
#include "support/ModuleTypeIds.h"

#include "engine/ModuleTypes.h"
#include "modules/basic/Noise.h"
#include "modules/dsp/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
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
// receiver follows (controller 0 at the defaults), notes and pitch bends, on
// the channel the receivers listen to (the first at the defaults).
void playMidi(CompoundModule& fx, size_t block, int channel, int controller)
{
    const int cc = 0xB0 | channel, on = 0x90 | channel, off = 0x80 | channel, bend = 0xE0 | channel;
    if (block == 0)
    {
        fx.handleMidi(on, 57, 100);
        fx.handleMidi(bend, 0, 100);
    }
    else if (block == 20)
    {
        // Until here a controller's value sits on its first target of 0,
        // where only the smoother's guard against denormal numbers moves it.
        fx.handleMidi(cc, controller, 100);
    }
    else if (block == 150)
    {
        fx.handleMidi(cc, controller, 10);
        fx.handleMidi(off, 57, 0);
        fx.handleMidi(on, 76, 90);
        fx.handleMidi(bend, 0, 20);
    }
    else if (block == 350)
    {
        fx.handleMidi(off, 76, 0);
        fx.handleMidi(cc, controller, 127);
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

    // What a plug-in does with an effect it has just loaded, and on each
    // resume: the latency it reports is measured with one parameter update
    // and one generated sample.
    void load()
    {
        mHarness.effect().prepareLatencyProbe();
        mHarness.effect().getParamClock()->tick(1);
        mHarness.effect().generate(1);
        for (Capture* c : mCaptures)
            c->clear();
    }
    // The engine's rate call.
    void switchTo(unsigned rate) { mHarness.effect().setSampleRate(rate); }
    // Whether the host has the effect running (a suspended one is not).
    void setRunning(bool running) { mHarness.effect().setRunning(running); }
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
        // A MIDI module set to one channel or controller is played there.
        int channel = 0, controller = 0;
        for (ADspParam* p : mModule->getParams())
            if (auto* choice = dynamic_cast<EnumParam*>(p); choice && p->getName() == "Channel")
                channel = std::max(choice->getIndex() - 1, 0);
            else if (p->getName() == "Controller")
                controller = static_cast<int>(p->getValue(0)) & 0x7F;
        const size_t blocks = kSamples / kBlockSize;
        for (size_t b = 0; b < blocks; ++b)
        {
            playMidi(mHarness.effect(), b, channel, controller);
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
    for (ModuleTypeId id : sdxtest::everyModuleTypeId())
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

// ---------------------------------------------------------------- any settings, any path

// The rates a host may take an effect through, the first the one it is
// built at and the last the one it ends at: down and back, up and down in
// steps, and down from the highest.
struct RatePath
{
    const char* name;
    std::vector<unsigned> rates;
};
const RatePath kRatePaths[] = {
    {"44.1 -> 8 -> 44.1 kHz", {44100, 8000, 44100}},
    {"44.1 -> 22.05 -> 96 -> 48 kHz", {44100, 22050, 96000, 48000}},
    {"96 -> 44.1 kHz", {96000, 44100}},
};

// A small generator of its own, so that the settings of a seed are the
// same on every machine and library.
class Settings
{
  public:
    explicit Settings(uint64_t seed) : mState(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    // A number in [0, 1): now and then exactly an end of the range, where
    // clamps and limits bite.
    double next()
    {
        const double u = draw();
        const double pick = draw();
        return pick < 0.06 ? 0.0 : pick < 0.12 ? 1.0 - 1e-9 : u;
    }
    // Every parameter of the module anywhere in its range (a file name has
    // no range, a meter's level is fed, not set).
    void apply(ADspModule* m)
    {
        for (ADspParam* p : m->getParams())
        {
            const double u = next();
            if (dynamic_cast<FilenameParam*>(p) || p->meterTrait() != ADspParam::MeterTrait::None)
                continue;
            const double lo = p->getMin();
            const double hi = p->getMax();
            p->setValue(static_cast<float>(lo + (hi - lo) * u));
        }
    }

  private:
    double draw()
    {
        // splitmix64
        uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
    }
    uint64_t mState;
};

// Each type with settings drawn anywhere in the ranges, taken along each
// path as a host takes it: the effect is loaded at the first rate with one
// set of values, the user or the host changes every value before the
// switch, and each new rate comes while the effect is suspended or while it
// runs, followed by the latency measurement a host's resume makes. At the
// end it must sound exactly as the same module made at the last rate with
// the last values and loaded there. MIDI is played after the switch on the
// channel and controller the settings chose, so that glides (a "Legato"
// above 0), bends and controller smoothing run at the new rate's
// coefficients. No tolerance anywhere.
TEST(SampleRateChange, EveryModuleTypeAtAnySettingsFollowsEveryRatePath)
{
    registerAllModules();
    std::vector<std::string> differing;
    for (ModuleTypeId id : sdxtest::everyModuleTypeId())
        for (size_t path = 0; path < std::size(kRatePaths); ++path)
        {
            const std::vector<unsigned>& rates = kRatePaths[path].rates;
            const uint64_t seed = static_cast<uint64_t>(id) * 16 + path;
            Bench switched(id, rates.front());
            Bench built(id, rates.back());
            ASSERT_NE(switched.module(), nullptr) << id;
            Settings(seed).apply(switched.module());
            switched.load();
            Settings(seed + 8).apply(switched.module());
            for (size_t step = 1; step < rates.size(); ++step)
            {
                switched.setRunning(step % 2 == 0);
                switched.switchTo(rates[step]);
                switched.load();
            }
            Settings(seed + 8).apply(built.module());
            built.load();
            switched.start();
            switched.run();
            built.start();
            built.run();
            ASSERT_EQ(switched.module()->getSampleRateHz(), rates.back()) << id;
            ASSERT_EQ(switched.outputs().size(), built.outputs().size()) << id;
            for (const std::string& line : compare(switched, built))
                differing.push_back(std::to_string(id) + " \"" + switched.module()->getName() + "\", " +
                                    kRatePaths[path].name + ": " + line);
        }
    std::string report;
    for (const std::string& line : differing)
        report += "\n  " + line;
    EXPECT_TRUE(differing.empty()) << "types that do not follow the rate path:" << report;
}

// The rate call runs where allocating is allowed; what follows it on the
// audio thread (the reset that starts processing, then the blocks in which
// the modules take up the new rate) allocates nothing.
TEST(SampleRateChange, TheNewRateIsTakenUpWithoutAllocating)
{
    registerAllModules();
    for (ModuleTypeId id : sdxtest::everyModuleTypeId())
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
