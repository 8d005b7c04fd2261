// The test host checked against a plug-in we did not write: Debian's
// MaFreeverb (dpf-plugins-vst), a deterministic mono reverb. If the host
// gets an offset, an opcode or a calling convention wrong, these fail.
#include "tests/vsthost/host/VstHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

namespace
{

const char* const kFreeverb = "/usr/lib/vst/MaFreeverb-vst.so";

bool haveFreeverb()
{
    struct stat st
    {
    };
    return ::stat(kFreeverb, &st) == 0;
}

#define REQUIRE_FREEVERB()                                                                                   \
    do                                                                                                       \
    {                                                                                                        \
        if (!haveFreeverb())                                                                                 \
            GTEST_SKIP() << kFreeverb << " is not installed (Debian package dpf-plugins-vst)";               \
    } while (0)

std::unique_ptr<VstTestHost> startFreeverb()
{
    std::string error;
    auto host = VstTestHost::load(kFreeverb, &error);
    EXPECT_TRUE(host) << error;
    if (host)
        host->startUp();
    return host;
}

std::vector<float> impulseResponse(VstTestHost& host, size_t frames, const std::vector<int32_t>& blocks)
{
    std::vector<std::vector<float>> in(1, std::vector<float>(frames, 0.0f));
    in[0][0] = 1.0f;
    auto out = host.run(in, blocks);
    return out.empty() ? std::vector<float>() : out[0];
}

double energy(const std::vector<float>& s, size_t from = 0)
{
    double e = 0.0;
    for (size_t i = from; i < s.size(); ++i)
        e += static_cast<double>(s[i]) * s[i];
    return e;
}

} // namespace

TEST(ThirdPartyEntry, FindsTheEntryItExportsAndRefusesTheOneItLacks)
{
    REQUIRE_FREEVERB();
    struct Case
    {
        VstEntryChoice choice;
        bool loads;
        const char* entry;
    };
    const Case cases[] = {
        {VstEntryChoice::Standard, true, "main"}, // falls back from VSTPluginMain
        {VstEntryChoice::MainOnly, true, "main"},
        {VstEntryChoice::VstPluginMainOnly, false, ""},
    };
    for (const Case& c : cases)
    {
        std::string error;
        auto host = VstTestHost::load(kFreeverb, &error, c.choice);
        EXPECT_EQ(static_cast<bool>(host), c.loads) << error;
        if (host)
        {
            EXPECT_EQ(host->entryName(), c.entry);
            // It asked for our version from inside the entry, before it had a record.
            ASSERT_FALSE(host->calls.empty());
            EXPECT_EQ(host->calls.front().opcode, vst::audioMasterVersion);
            EXPECT_TRUE(host->calls.front().effectWasNull);
        }
        else
            EXPECT_EQ(error, "no entry point");
    }
}

TEST(ThirdPartyEntry, ARefusalFromTheEntryIsReportedNotFollowed)
{
    REQUIRE_FREEVERB();
    // A host answering version 0 is too old for it: it gives no effect.
    std::string error;
    auto host = VstTestHost::load(kFreeverb, &error, VstEntryChoice::Standard, 0);
    EXPECT_FALSE(host);
    EXPECT_EQ(error, "the entry returned no effect");
    EXPECT_FALSE(VstTestHost::load("/nonexistent/plugin.so", &error));
    EXPECT_NE(error.find("cannot load"), std::string::npos);
}

TEST(ThirdPartyQueries, AnswersWhatTheRecordAndTheDispatcherSay)
{
    REQUIRE_FREEVERB();
    auto host = startFreeverb();
    ASSERT_TRUE(host);
    EXPECT_EQ(host->uniqueId(), vst::fourCC('D', 'M', 'f', 'v'));
    EXPECT_EQ(host->numInputs(), 1);
    EXPECT_EQ(host->numOutputs(), 1);
    EXPECT_EQ(host->numParams(), 4);
    EXPECT_EQ(host->numPrograms(), 1);
    EXPECT_TRUE(host->flags() & vst::effFlagsCanReplacing);
    EXPECT_FALSE(host->flags() & vst::effFlagsProgramChunks);
    EXPECT_EQ(host->effectName(), "MaFreeverb");
    EXPECT_EQ(host->productString(), "MaFreeverb");
    EXPECT_EQ(host->vendorString(), "DISTRHO");
    EXPECT_EQ(host->plugCategory(), vst::kPlugCategEffect);
    EXPECT_EQ(host->vstVersion(), vst::kVstVersion);
    EXPECT_EQ(host->canDo("receiveVstMidiEvent"), vst::kCanDoNo);
    EXPECT_EQ(host->initialDelay(), 0);
    std::string program;
    EXPECT_TRUE(host->programNameIndexed(0, program));
    EXPECT_EQ(program, "Default");
    // DPF asks its host for rate and block size while opening.
    EXPECT_GE(host->countCalls(vst::audioMasterGetSampleRate), 1);
    EXPECT_GE(host->countCalls(vst::audioMasterGetBlockSize), 1);
}

TEST(ThirdPartyParameters, NamesDefaultsAndDisplaysComeThrough)
{
    REQUIRE_FREEVERB();
    auto host = startFreeverb();
    ASSERT_TRUE(host);
    struct Case
    {
        int index;
        const char* name;
        float initial;
        float set;
        const char* display;
    };
    const Case cases[] = {
        {0, "fb2", 0.5f, 0.25f, "0.250000"},
        {1, "damp", 0.5f, 0.75f, "0.750000"},
        {2, "fb1", 0.9f, 0.5f, "0.500000"},
        {3, "spread", 0.0f, 0.25f, "100.000000"}, // shown in its own range, 0 to 400
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host->paramName(c.index), c.name);
        EXPECT_NEAR(host->getParameter(c.index), c.initial, 1e-6);
        host->setParameter(c.index, c.set);
        EXPECT_NEAR(host->getParameter(c.index), c.set, 1e-6);
        EXPECT_EQ(host->paramDisplay(c.index), c.display);
    }
}

TEST(ThirdPartyAudio, AnImpulseGivesTheSameReverbTailEveryTimeAtAnyBlockSize)
{
    REQUIRE_FREEVERB();
    const size_t frames = 44100;
    auto first = startFreeverb();
    ASSERT_TRUE(first);
    const auto reference = impulseResponse(*first, frames, {512});
    ASSERT_EQ(reference.size(), frames);

    // The tail: silent until the shortest comb delay has passed, then long
    // and audible, and decaying.
    size_t onset = 0;
    while (onset < frames && reference[onset] == 0.0f)
        ++onset;
    EXPECT_GT(onset, 500u);
    EXPECT_LT(onset, 2000u);
    EXPECT_GT(energy(reference), 1e-3);
    EXPECT_GT(energy(reference, frames / 2), 0.0);
    EXPECT_LT(energy(reference, frames / 2), energy(reference, 0) / 2);

    // A fresh instance, cut into other blocks, gives the very same samples.
    const std::vector<std::vector<int32_t>> patterns = {{512}, {1}, {7, 300, 64}, {4096}};
    for (const auto& pattern : patterns)
    {
        auto again = startFreeverb();
        ASSERT_TRUE(again);
        const auto out = impulseResponse(*again, frames, pattern);
        EXPECT_EQ(out, reference) << "blocks of " << pattern.front();
    }
}

TEST(ThirdPartyAudio, ParametersCopiedToAnotherInstanceGiveTheSameSound)
{
    REQUIRE_FREEVERB();
    auto a = startFreeverb();
    auto b = startFreeverb();
    ASSERT_TRUE(a && b);
    const float settings[] = {0.3f, 0.8f, 0.6f, 0.4f};
    for (int i = 0; i < 4; ++i)
        a->setParameter(i, settings[i]);
    // The round trip a host makes when it saves a plug-in without chunks.
    EXPECT_TRUE(a->getChunk().empty());
    for (int i = 0; i < a->numParams(); ++i)
        b->setParameter(i, a->getParameter(i));
    const auto outA = impulseResponse(*a, 22050, {256});
    const auto outB = impulseResponse(*b, 22050, {256});
    EXPECT_EQ(outA, outB);

    // And the settings matter: a default instance sounds different.
    auto plain = startFreeverb();
    ASSERT_TRUE(plain);
    EXPECT_NE(impulseResponse(*plain, 22050, {256}), outA);
}

TEST(ThirdPartyAudio, TwoInstancesOfOneFileKeepTheirOwnState)
{
    REQUIRE_FREEVERB();
    auto ringing = startFreeverb();
    auto quiet = startFreeverb();
    ASSERT_TRUE(ringing && quiet);
    impulseResponse(*ringing, 2048, {512});
    // Silence into the other instance stays silence.
    std::vector<std::vector<float>> silence(1, std::vector<float>(4096, 0.0f));
    const auto out = quiet->run(silence, {512});
    EXPECT_EQ(energy(out[0]), 0.0);
    // While the first one still rings.
    const auto tail = ringing->run(silence, {512});
    EXPECT_GT(energy(tail[0]), 0.0);
}
