// The latency a host asks for while a published effect runs: with dynamic
// delay compensation a block size, an unchanged rate or a chunk given while
// resumed has the plug-in measure the running effect, which must leave it
// as it found it. Each effect plays through the same host calls twice, in
// copies of its own: once measured on every such call (dynamic delay
// compensation) and once never measured (none); both must sound the same,
// sample for sample.
#include "engine/CompoundModule.h"
#include "engine/ModuleTypes.h"
#include "support/PublishedPluginFixture.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/vsthost/host/VstHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace plugtest;

namespace
{

using Signal = std::vector<std::vector<float>>;

std::unique_ptr<CompoundModule> loadFactoryEffect(const std::string& file)
{
    auto fx = newEffect();
    EXPECT_TRUE(fx->loadFromFile(
        (std::filesystem::path(SDX_SOURCE_DIR) / "data/install/Factory Effects" / file).string()));
    return fx;
}

struct MeasuredEffect
{
    const char* name;
    std::function<std::unique_ptr<CompoundModule>()> build;
};

const MeasuredEffect kMeasuredEffects[] = {
    {"MIDI signals", buildMidiSignals},
    {"Key Resonator", [] { return loadFactoryEffect("MIDI/Key Resonator.pub"); }},
    {"Auto-Pan", [] { return loadFactoryEffect("Modulation/Auto-Pan.pub"); }},
    {"Chorus", [] { return loadFactoryEffect("Modulation/Chorus.pub"); }},
    {"Tremolo", [] { return loadFactoryEffect("Modulation/Tremolo.pub"); }},
    {"Vibrato", [] { return loadFactoryEffect("Modulation/Vibrato.pub"); }},
};

// The host calls made while the effect runs, between two stretches of sound.
struct RunningCalls
{
    const char* name;
    std::function<void(VstTestHost&, const std::vector<uint8_t>& chunk)> make;
};

const RunningCalls kRunningCalls[] = {
    {"block sizes",
     [](VstTestHost& host, const std::vector<uint8_t>&)
     {
         host.setBlockSize(256);
         host.setBlockSize(512);
     }},
    {"the rate it runs at",
     [](VstTestHost& host, const std::vector<uint8_t>&) { host.setSampleRate(44100.0f); }},
    {"a chunk", [](VstTestHost& host, const std::vector<uint8_t>& chunk) { host.setChunk(chunk); }},
    {"all of them, twice",
     [](VstTestHost& host, const std::vector<uint8_t>& chunk)
     {
         for (int round = 0; round < 2; ++round)
         {
             host.setBlockSize(1024);
             host.setSampleRate(44100.0f);
             host.setChunk(chunk);
             host.setBlockSize(512);
         }
     }},
};

// The same seeded noise for both instances, each channel its own.
Signal runningNoise(size_t length)
{
    Signal s(2, std::vector<float>(length));
    uint32_t seed = 0x1B873593u;
    for (auto& channel : s)
        for (float& v : channel)
        {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<float>(static_cast<double>(seed >> 8) / 16777216.0 - 0.5);
        }
    return s;
}

// Started as a host starts it, played with notes, a bend and a controller,
// given the calls while running, then played on.
Signal playAroundCalls(VstTestHost& host, const RunningCalls& calls, const std::vector<uint8_t>& chunk)
{
    constexpr size_t kPart = 4096;
    host.open();
    host.setSampleRate(44100.0f);
    host.setBlockSize(512);
    host.resume();
    host.startProcess();
    host.setTransport(0.0, 0.0, 120.0);
    host.advanceTransport = true;
    const Signal in = runningNoise(2 * kPart);
    Signal out(2);
    for (size_t part = 0; part < 2; ++part)
    {
        if (part == 0)
            host.sendMidi({{0xB0, 0, 100}, {0x90, 69, 100}, {0xE0, 0, 90}});
        else
        {
            calls.make(host, chunk);
            host.sendMidi({{0xB0, 0, 12}, {0x80, 69, 0}, {0x90, 76, 90}, {0xE0, 0, 30}});
        }
        Signal slice(2);
        for (size_t ch = 0; ch < 2; ++ch)
            slice[ch].assign(in[ch].begin() + static_cast<long>(part * kPart),
                             in[ch].begin() + static_cast<long>((part + 1) * kPart));
        const Signal played = host.run(slice, {512});
        for (size_t ch = 0; ch < 2 && ch < played.size(); ++ch)
            out[ch].insert(out[ch].end(), played[ch].begin(), played[ch].end());
    }
    host.close();
    return out;
}

class PublishedLatency : public PublishedPluginFixture
{
};

} // namespace

TEST_F(PublishedLatency, AMeasurementWhileRunningLeavesTheEffectAsItWas)
{
    std::vector<std::string> differing;
    for (const MeasuredEffect& effect : kMeasuredEffects)
    {
        SCOPED_TRACE(effect.name);
        auto fx = effect.build();
        const std::string name = effect.name;
        const std::string measuredCopy = publish(*fx, name + " measured.pub");
        const std::string plainCopy = publish(*fx, name + " plain.pub");

        // A chunk of other values, from an instance of a third copy.
        std::vector<uint8_t> chunk;
        {
            std::string error;
            auto donor = VstTestHost::load(publish(*fx, name + " donor.pub"), &error);
            ASSERT_TRUE(donor) << error;
            donor->open();
            for (int32_t i = 0; i < donor->numParams(); ++i)
                donor->setParameter(i, static_cast<float>((i * 5 + 2) % 9) / 8.0f);
            chunk = donor->getChunk();
            ASSERT_FALSE(chunk.empty());
            donor->close();
        }

        for (const RunningCalls& calls : kRunningCalls)
        {
            // A copy reads the settings when it is loaded.
            std::string error;
            Sandbox::setDelayCompensation(1, 0, 22);
            auto a = VstTestHost::load(measuredCopy, &error);
            ASSERT_TRUE(a) << error;
            Sandbox::setDelayCompensation(0, 0, 22);
            auto b = VstTestHost::load(plainCopy, &error);
            ASSERT_TRUE(b) << error;
            const Signal heardMeasured = playAroundCalls(*a, calls, chunk);
            const Signal heardPlain = playAroundCalls(*b, calls, chunk);
            // Only the first told its host of a latency.
            EXPECT_GT(a->ioChangedCount, 0) << calls.name;
            EXPECT_EQ(b->ioChangedCount, 0) << calls.name;
            const std::string difference =
                firstUnlikeSample(heardMeasured, heardPlain, "measured", "never measured");
            if (!difference.empty())
                differing.push_back(name + ", " + calls.name + ": " + difference);
        }
    }
    std::string report;
    for (const std::string& line : differing)
        report += "\n  " + line;
    EXPECT_TRUE(differing.empty()) << "measurements that moved a running effect:" << report;
}
