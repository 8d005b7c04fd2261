// Published effects taken through the host calls around a sample-rate
// change (rates set while suspended or while running, programs and the bank
// chunk before and after the switch, automation), each against a fresh
// instance that is only given the final rate and the same program, chunk
// and values: both must sound the same, sample for sample.
//
// Each effect is published twice under two names, so that the switched and
// the fresh instance run in copies of their own: nothing a copy keeps for
// the whole process (the clock, the dither's random numbers) passes from
// one to the other, and both copies draw alike as long as both run alike.
#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "engine/ModuleTypes.h"
#include "services/GlobalClock.h"
#include "support/ModuleTypeIds.h"
#include "support/PublishedPluginFixture.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/vsthost/host/VstHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace plugtest;

namespace
{

using Signal = std::vector<std::vector<float>>;

// ---------------------------------------------------------------- the effects

// A limiter into a shaped dither: the dither's noise shaper has its corner
// near the top of the audible band.
std::unique_ptr<CompoundModule> buildDitheredLimiter()
{
    auto fx = newEffect();
    ADspModule* in = fx->addModule(moduletype::kStereoAudioIn);
    ADspModule* limiter = fx->addModule(moduletype::kLimiterModuleStereo);
    ADspModule* dither = fx->addModule(moduletype::kDitherModule);
    ADspModule* out = fx->addModule(moduletype::kStereoAudioOut);
    in->getStereoOutput(0)->connect(limiter->getStereoInput(0));
    limiter->getStereoOutput(0)->connect(dither->getStereoInput(0));
    dither->getStereoOutput(0)->connect(out->getStereoInput(0));
    dynamic_cast<EnumParam*>(paramNamed(dither, "Type"))->setIndex(2); // "SHAPED"
    for (ADspParam* p : limiter->getParams())
        exportGliding(*fx, p);
    return fx;
}

// A tempo-synced oscillator as the sound.
std::unique_ptr<CompoundModule> buildTempoModulator()
{
    auto fx = newEffect();
    fx->addModule(moduletype::kMonoAudioIn);
    ADspModule* osc = fx->addModule(moduletype::kTempoModulator);
    ADspModule* out = fx->addModule(moduletype::kMonoAudioOut);
    osc->getMonoOutput(0)->connect(out->getMonoInput(0));
    exportAll(*fx, osc, {"Tempo", "Unit", "Period", "Type", "Width"});
    return fx;
}

// The three linear-phase filters in a row: low pass, high pass, the
// crossover's low band.
std::unique_ptr<CompoundModule> buildLinearPhase()
{
    auto fx = newEffect();
    ADspModule* in = fx->addModule(moduletype::kStereoAudioIn);
    ADspModule* lp = fx->addModule(moduletype::kLpFirStereo);
    ADspModule* hp = fx->addModule(moduletype::kHpFirStereo);
    ADspModule* split = fx->addModule(moduletype::kFirCrossoverStereo);
    ADspModule* out = fx->addModule(moduletype::kStereoAudioOut);
    in->getStereoOutput(0)->connect(lp->getStereoInput(0));
    lp->getStereoOutput(0)->connect(hp->getStereoInput(0));
    hp->getStereoOutput(0)->connect(split->getStereoInput(0));
    split->getStereoOutput(0)->connect(out->getStereoInput(0));
    for (ADspModule* m : {lp, hp, split})
        exportAll(*fx, m, {"Freq", "Taps"});
    return fx;
}

// MIDI Notes playing a low pass's corner (glide and bend) and a MIDI
// Controller setting the level before it.
std::unique_ptr<CompoundModule> buildMidiPlayed()
{
    auto fx = newEffect();
    ADspModule* in = fx->addModule(moduletype::kStereoAudioIn);
    ADspModule* vol = fx->addModule(moduletype::kVolumeSt);
    ADspModule* lp = fx->addModule(moduletype::kLpModuleStereo);
    ADspModule* out = fx->addModule(moduletype::kStereoAudioOut);
    ADspModule* notes = fx->addModule(moduletype::kMidiNote);
    ADspModule* controller = fx->addModule(moduletype::kMidiController);
    in->getStereoOutput(0)->connect(vol->getStereoInput(0));
    vol->getStereoOutput(0)->connect(lp->getStereoInput(0));
    lp->getStereoOutput(0)->connect(out->getStereoInput(0));
    notes->getMonoOutput(1)->connectParam(paramNamed(lp, "Freq"));
    controller->getMonoOutput(0)->connectParam(paramNamed(vol, "Vol"));
    paramNamed(controller, "Min")->setValue(0.0f);
    paramNamed(controller, "Max")->setValue(10.0f);
    exportAll(*fx, controller, {"Min", "Max", "Smooth"});
    exportAll(*fx, notes, {"Legato", "Smooth", "Pitchbend"});
    return fx;
}

struct EffectCase
{
    const char* name;
    std::function<std::unique_ptr<CompoundModule>()> build;
};

const EffectCase kEffects[] = {
    {"dithered limiter", buildDitheredLimiter}, {"tempo modulator", buildTempoModulator},
    {"linear-phase filters", buildLinearPhase}, {"MIDI modules", buildMidiPlayed},
    {"MIDI signals", buildMidiSignals},
};

// ---------------------------------------------------------------- host calls

struct Call
{
    enum Kind
    {
        Rate,     // effSetSampleRate with value
        Resume,   // effMainsChanged 1
        Suspend,  // effMainsChanged 0
        Program,  // effSetProgram value
        Chunk,    // the bank chunk of the case
        Automate, // every parameter to the automation values of the case
        FarOut,   // every parameter (0 first) to a value far outside 0..1
    };
    Kind kind;
    float value = 0.0f;
};

struct Sequence
{
    const char* name;
    std::vector<Call> switched;
    std::vector<Call> fresh;
};

using C = Call;
const Sequence kSequences[] = {
    {"down to 8 kHz and back while suspended",
     {{C::Rate, 8000}, {C::Resume}, {C::Suspend}, {C::Rate, 44100}, {C::Resume}},
     {{C::Rate, 44100}, {C::Resume}}},
    {"22.05, 96 and 48 kHz set while running",
     {{C::Rate, 44100}, {C::Resume}, {C::Rate, 22050}, {C::Rate, 96000}, {C::Rate, 48000}},
     {{C::Rate, 48000}, {C::Resume}}},
    {"96 down to 44.1 kHz while suspended",
     {{C::Rate, 96000}, {C::Resume}, {C::Suspend}, {C::Rate, 44100}, {C::Resume}},
     {{C::Rate, 44100}, {C::Resume}}},
    {"a program and the chunk before the switch",
     {{C::Rate, 44100}, {C::Resume}, {C::Suspend}, {C::Program, 7}, {C::Chunk}, {C::Rate, 8000}, {C::Resume}},
     {{C::Rate, 8000}, {C::Program, 7}, {C::Chunk}, {C::Resume}}},
    {"a far value, the rate while suspended, programs and the chunk",
     {{C::FarOut}, {C::Rate, 22050}, {C::Program, 7}, {C::Program, 14}, {C::Chunk}, {C::Resume}},
     {{C::Rate, 22050}, {C::Program, 7}, {C::Program, 14}, {C::Chunk}, {C::Resume}}},
    {"programs and the chunk after a switch while running",
     {{C::Rate, 96000}, {C::Resume}, {C::Rate, 44100}, {C::Program, 14}, {C::Chunk}},
     {{C::Rate, 44100}, {C::Resume}, {C::Program, 14}, {C::Chunk}}},
    {"automation before the switch",
     {{C::Rate, 44100}, {C::Resume}, {C::Automate}, {C::Suspend}, {C::Rate, 22050}, {C::Resume}},
     {{C::Rate, 22050}, {C::Automate}, {C::Resume}}},
    {"automation after a round trip",
     {{C::Rate, 44100},
      {C::Resume},
      {C::Suspend},
      {C::Rate, 8000},
      {C::Resume},
      {C::Suspend},
      {C::Rate, 44100},
      {C::Resume},
      {C::Automate}},
     {{C::Rate, 44100}, {C::Resume}, {C::Automate}}},
};

// What one case hands both instances: automation values and a bank chunk,
// made by an instance of its own.
struct Material
{
    std::vector<float> automation;
    std::vector<uint8_t> chunk;
};

void perform(VstTestHost& host, const std::vector<Call>& calls, const Material& material)
{
    for (const Call& call : calls)
        switch (call.kind)
        {
        case Call::Rate:
            host.setSampleRate(call.value);
            break;
        case Call::Resume:
            host.resume();
            break;
        case Call::Suspend:
            host.suspend();
            break;
        case Call::Program:
            host.setProgram(static_cast<int32_t>(call.value));
            break;
        case Call::Chunk:
            host.setChunk(material.chunk);
            break;
        case Call::Automate:
            for (size_t i = 0; i < material.automation.size(); ++i)
                host.setParameter(static_cast<int32_t>(i), material.automation[i]);
            break;
        case Call::FarOut:
            for (size_t i = 0; i < material.automation.size(); ++i)
                host.setParameter(static_cast<int32_t>(i), i % 2 ? -1.0e6f : 1.0e6f);
            break;
        }
}

// The same seeded noise for both instances, each channel its own.
Signal noise(size_t length)
{
    Signal s(2, std::vector<float>(length));
    uint32_t seed = 0x2545F491u;
    for (auto& channel : s)
        for (float& v : channel)
        {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<float>(static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 1.6f;
        }
    return s;
}

// Processing from the start: MIDI notes, a bend and a controller at the
// start and in the middle, the noise in host blocks of 512 samples.
Signal play(VstTestHost& host)
{
    constexpr size_t kPart = 8192;
    const Signal in = noise(2 * kPart);
    host.startProcess();
    host.setTransport(0.0, 0.0, 120.0);
    host.advanceTransport = true;
    Signal out(2);
    for (size_t part = 0; part < 2; ++part)
    {
        if (part == 0)
            host.sendMidi({{0xB0, 0, 100}, {0x90, 57, 100}, {0xE0, 0, 90}});
        else
            host.sendMidi({{0xB0, 0, 12}, {0x80, 57, 0}, {0x90, 76, 90}, {0xE0, 0, 30}});
        Signal slice(2);
        for (size_t ch = 0; ch < 2; ++ch)
            slice[ch].assign(in[ch].begin() + static_cast<long>(part * kPart),
                             in[ch].begin() + static_cast<long>((part + 1) * kPart));
        const Signal played = host.run(slice, {512});
        for (size_t ch = 0; ch < 2 && ch < played.size(); ++ch)
            out[ch].insert(out[ch].end(), played[ch].begin(), played[ch].end());
    }
    return out;
}

class PublishedRateChange : public PublishedPluginFixture
{
  protected:
    std::unique_ptr<VstTestHost> load(const std::string& library)
    {
        std::string error;
        auto host = VstTestHost::load(library, &error);
        EXPECT_TRUE(host) << error;
        return host;
    }
};

} // namespace

TEST_F(PublishedRateChange, EveryHostSequenceSoundsAsAFreshInstanceGivenTheSameCalls)
{
    std::vector<std::string> differing;
    for (const EffectCase& effect : kEffects)
    {
        auto fx = effect.build();
        const std::string name = effect.name;
        const std::string switchedCopy = publish(*fx, name + " a.pub");
        const std::string freshCopy = publish(*fx, name + " b.pub");

        // Automation values and a chunk of other values, from an instance
        // of a third copy.
        Material material;
        {
            auto donor = load(publish(*fx, name + " c.pub"));
            ASSERT_TRUE(donor);
            donor->open();
            const int32_t count = donor->numParams();
            ASSERT_GT(count, 0) << name;
            for (int32_t i = 0; i < count; ++i)
            {
                material.automation.push_back(static_cast<float>((i * 7 + 3) % 11) / 10.5f);
                donor->setParameter(i, static_cast<float>((i * 5 + 2) % 9) / 8.0f);
            }
            material.chunk = donor->getChunk();
            ASSERT_FALSE(material.chunk.empty()) << name;
            donor->close();
        }

        for (const Sequence& sequence : kSequences)
        {
            auto switched = load(switchedCopy);
            auto fresh = load(freshCopy);
            ASSERT_TRUE(switched && fresh);
            switched->open();
            switched->setBlockSize(512);
            fresh->open();
            fresh->setBlockSize(512);
            perform(*switched, sequence.switched, material);
            perform(*fresh, sequence.fresh, material);
            const Signal a = play(*switched);
            const Signal b = play(*fresh);
            const std::string difference = firstUnlikeSample(a, b, "switched", "fresh");
            if (!difference.empty())
                differing.push_back(name + ", " + sequence.name + ": " + difference);
            switched->close();
            fresh->close();
        }
    }
    std::string report;
    for (const std::string& line : differing)
        report += "\n  " + line;
    EXPECT_TRUE(differing.empty()) << "sequences that do not sound as a fresh instance:" << report;
}

// ---------------------------------------------------------------- every module type

namespace
{

// One module of the type between the stereo terminals: every input fed
// (mono inputs one side each, through a splitter), the first output heard.
// Null when the type has no output to hear, or draws from the random
// numbers a copy keeps for the whole process.
std::unique_ptr<CompoundModule> buildAround(ModuleTypeId id)
{
    using namespace moduletype;
    for (ModuleTypeId skipped : {kNoiseGenerator, kChaos, kDitherModule, kMonoAudioIn, kMonoAudioOut,
                                 kStereoAudioIn, kStereoAudioOut})
        if (id == skipped)
            return nullptr;
    auto fx = newEffect();
    ADspModule* m = fx->addModule(id);
    if (!m || (m->getMonoOutputs().empty() && m->getStereoOutputs().empty()))
        return nullptr;
    ADspModule* in = fx->addModule(moduletype::kStereoAudioIn);
    ADspModule* out = fx->addModule(moduletype::kStereoAudioOut);
    ADspModule* split = fx->addModule(moduletype::kStereoSplitter);
    in->getStereoOutput(0)->connect(split->getStereoInput(0));
    int k = 0;
    for (InputPinM* pin : m->getMonoInputs())
        split->getMonoOutput(k++ % 2)->connect(pin);
    for (InputPinS* pin : m->getStereoInputs())
        in->getStereoOutput(0)->connect(pin);
    if (!m->getStereoOutputs().empty())
        m->getStereoOutput(0)->connect(out->getStereoInput(0));
    else
    {
        ADspModule* widen = fx->addModule(moduletype::kMonoStereo);
        m->getMonoOutput(0)->connect(widen->getMonoInput(0));
        widen->getStereoOutput(0)->connect(out->getStereoInput(0));
    }
    return fx;
}

// The types whose reset keeps what they hold, as a designer expects of
// them: the sample-and-hold its held value, the tempo-synced oscillator its
// place in the cycle, the MIDI controller the value last played to it.
bool keepsWhatItHoldsAcrossAReset(ModuleTypeId id)
{
    using namespace moduletype;
    return id == kSampleAndHold || id == kTempoModulator || id == kMidiController;
}

} // namespace

// A rate set while the plug-in is suspended reaches every module: each type
// of the table, in a copy that was resumed at 44.1 kHz, played (but for the
// types that keep what they hold across a reset), suspended and given the
// new rate, sounds exactly as the same effect file built at the new rate and
// run directly, prepared and measured as the plug-in prepares it.
TEST_F(PublishedRateChange, ARateSetWhileSuspendedReachesEveryModuleType)
{
    constexpr size_t kLength = 4096;
    constexpr float kRate = 96000.0f;
    constexpr int32_t kHostBlock = 512;
    const Signal in = noise(kLength);
    // Over full scale, so that a limiter at its default threshold works too.
    Signal loud = in;
    for (auto& channel : loud)
        for (float& v : channel)
            v *= 2.0f;
    const fs::path effectFile = box.userEffect("Every Type.pub");
    std::string library;
    std::vector<std::string> differing;
    int tried = 0;
    for (ModuleTypeId id : sdxtest::everyModuleTypeId())
    {
        const auto fx = buildAround(id);
        if (!fx)
            continue;
        ++tried;
        // One published copy: its effect file is replaced for each type.
        if (library.empty())
            library = publish(*fx, effectFile.filename().string());
        else
            ASSERT_TRUE(fx->saveToFile(effectFile.string(), false));
        auto host = load(library);
        ASSERT_TRUE(host);
        host->sampleRate = 44100.0;
        host->open();
        host->setSampleRate(44100.0f);
        host->setBlockSize(kHostBlock);
        host->resume();
        if (!keepsWhatItHoldsAcrossAReset(id))
        {
            // Played first, so that whatever the sound leaves in a module
            // (a gain pulled down, a gate closed, a delay filled) must go
            // with the reset.
            host->startProcess();
            host->run(loud, {kHostBlock});
        }
        host->suspend();
        host->sampleRate = kRate;
        host->setSampleRate(kRate);
        host->resume();
        host->startProcess();
        host->setTransport(0.0, 0.0, 120.0, false, false);
        host->advanceTransport = true;
        const Signal plugged = host->run(in, {kHostBlock});
        host->close();

        // The effect file built at the rate, started as the plug-in
        // starts one: measured when loaded, at the block size and on
        // resume, then reset; the clock where the host's position puts it.
        CompoundModule direct(kCompoundTypeId, "Direct", static_cast<unsigned>(kRate), nullptr, 0);
        ASSERT_TRUE(direct.loadFromFile(effectFile.string()));
        for (int measure = 0; measure < 3; ++measure)
            direct.getLatency(true);
        GlobalClock::instance().reset();
        direct.reset();
        direct.setRunning(true);
        Signal heard(2, std::vector<float>(kLength));
        for (size_t at = 0; at < kLength; at += kHostBlock)
        {
            GlobalClock::instance().reset();
            GlobalClock::instance().advance(static_cast<uint32_t>(at));
            direct.process(in[0].data() + at, in[1].data() + at, heard[0].data() + at, heard[1].data() + at,
                           kHostBlock, false);
        }
        const std::string difference =
            firstUnlikeSample(plugged, heard, "through the plug-in", "built at the rate");
        if (!difference.empty())
            differing.push_back(std::to_string(id) + " \"" + fx->getChildren().front()->getName() + "\" at " +
                                std::to_string(static_cast<int>(kRate)) + " Hz: " + difference);
    }
    EXPECT_GE(tried, 100);
    std::string report;
    for (const std::string& line : differing)
        report += "\n  " + line;
    EXPECT_TRUE(differing.empty()) << "types a rate set while suspended does not reach:" << report;
}
