// Our plug-in side of the VST interface (vst::VstEffect), driven through the
// test host exactly as a host would: the record, the opcode translation,
// the limits of text answers, and hostile calls that must never reach the
// effect or write outside a buffer.
#include "platform/vst/VstEffect.h"
#include "tests/vsthost/host/VstHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// What the probe effect saw; reset by each test.
struct Seen
{
    int destroyed = 0;
    int processCalls = 0;
    int resumes = 0;
    int suspends = 0;
    int chunkSets = 0;
    int32_t lastProgram = -1;
    std::string lastCanDo;
    std::string lastProgramName;
    float rate = 0.0f;
    int32_t block = 0;
};
Seen gSeen;

std::string gLongText = "A name far longer than any buffer the interface allows for it, really";

class ProbeEffect final : public vst::VstEffect
{
  public:
    explicit ProbeEffect(vst::HostCallback host) : VstEffect(host, 4, 2)
    {
        setNumInputs(2);
        setNumOutputs(2);
        setUniqueID(vst::fourCC('T', 'e', 's', 't'));
        canProcessReplacing(true);
        programsAreChunks(true);
    }
    ~ProbeEffect() override { ++gSeen.destroyed; }

    void processReplacing(float** in, float** out, int32_t frames) override
    {
        ++gSeen.processCalls;
        for (int32_t i = 0; i < frames; ++i)
        {
            out[0][i] = in[0][i] * 2.0f;
            out[1][i] = in[1][i] * 3.0f;
        }
    }
    void resume() override
    {
        ++gSeen.resumes;
        VstEffect::resume();
    }
    void suspend() override { ++gSeen.suspends; }
    void setSampleRate(float r) override
    {
        gSeen.rate = r;
        VstEffect::setSampleRate(r);
    }
    void setBlockSize(int32_t n) override
    {
        gSeen.block = n;
        VstEffect::setBlockSize(n);
    }
    void setProgram(int32_t p) override
    {
        gSeen.lastProgram = p;
        VstEffect::setProgram(p);
    }
    void setProgramName(const char* name) override { gSeen.lastProgramName = name; }
    void getProgramName(std::string& t) override { t = gLongText; }
    void getParameterName(int32_t, std::string& t) override { t = gLongText; }
    bool getEffectName(std::string& t) override
    {
        t = gLongText;
        return true;
    }
    bool getProductString(std::string& t) override
    {
        t = gLongText + gLongText;
        return true;
    }
    int32_t canDo(const char* text) override
    {
        gSeen.lastCanDo = text;
        return std::strcmp(text, "receiveVstMidiEvent") == 0 ? 1 : -1;
    }
    int32_t getChunk(void** data, bool) override
    {
        *data = mChunk;
        return sizeof mChunk;
    }
    int32_t setChunk(const void*, int32_t, bool) override
    {
        ++gSeen.chunkSets;
        return 1;
    }
    bool getInputProperties(int32_t index, vst::VstPinProperties& p) override
    {
        if (index != 0)
            return false;
        std::memset(p.label, 'x', sizeof p.label); // no terminator of its own
        p.flags = vst::kVstPinIsActive;
        return true;
    }

  private:
    char mChunk[16] = "chunk contents";
};

vst::AEffect* probeEntry(vst::HostCallback host)
{
    auto* effect = new ProbeEffect(host);
    return effect->getAeffect();
}

// A record that breaks the rules on purpose, for the test host's own checks:
// a parameter name of eleven letters, a pin record four bytes longer than
// the record, and a host call from inside its process routine.
vst::HostCallback gRudeHost = nullptr;
vst::AEffect gRude{};

vst::IntPtr rudeDispatcher(vst::AEffect*, int32_t opcode, int32_t, vst::IntPtr, void* ptr, float)
{
    if (opcode == vst::effGetParamName && ptr)
    {
        std::memset(ptr, 'n', 11);
        static_cast<char*>(ptr)[11] = '\0';
    }
    if (opcode == vst::effGetOutputProperties && ptr)
    {
        std::memset(ptr, 'p', sizeof(vst::VstPinProperties) + 4);
        return 1;
    }
    return 0;
}

void rudeProcess(vst::AEffect* e, float** in, float** out, int32_t frames)
{
    for (int c = 0; c < 2; ++c)
        std::copy(in[c], in[c] + frames, out[c]);
    gRudeHost(e, vst::audioMasterIOChanged, 0, 0, nullptr, 0.0f);
}

vst::AEffect* rudeEntry(vst::HostCallback host)
{
    gRudeHost = host;
    gRude = vst::AEffect{};
    gRude.magic = vst::kEffectMagic;
    gRude.dispatcher = &rudeDispatcher;
    gRude.process = &rudeProcess;
    gRude.processReplacing = &rudeProcess;
    gRude.numInputs = 2;
    gRude.numOutputs = 2;
    gRude.flags = vst::effFlagsCanReplacing;
    return &gRude;
}

std::unique_ptr<VstTestHost> startProbe()
{
    gSeen = Seen{};
    std::string error;
    auto host = VstTestHost::fromEntry(&probeEntry, &error);
    EXPECT_TRUE(host) << error;
    return host;
}

} // namespace

TEST(VstLayerRecord, HoldsTheMagicTheRoutinesAndTheSettings)
{
    auto host = startProbe();
    ASSERT_TRUE(host);
    vst::AEffect* e = host->effect();
    EXPECT_EQ(e->magic, 0x56737450);
    EXPECT_EQ(std::memcmp(&e->magic, "PtsV", 4), 0);
    EXPECT_NE(e->dispatcher, nullptr);
    EXPECT_NE(e->processReplacing, nullptr);
    EXPECT_EQ(e->process, e->processReplacing);
    EXPECT_EQ(e->numPrograms, 4);
    EXPECT_EQ(e->numParams, 2);
    EXPECT_EQ(e->flags, vst::effFlagsCanReplacing | vst::effFlagsProgramChunks);
    EXPECT_EQ(e->uniqueID, vst::fourCC('T', 'e', 's', 't'));
    for (char c : e->future)
        EXPECT_EQ(c, 0);
}

TEST(VstLayerLifecycle, OpcodesReachTheirOperationsAndCloseDeletesTheInstance)
{
    auto host = startProbe();
    ASSERT_TRUE(host);
    host->sampleRate = 96000.0;
    host->blockSize = 333;
    host->startUp();
    EXPECT_EQ(gSeen.rate, 96000.0f);
    EXPECT_EQ(gSeen.block, 333);
    EXPECT_EQ(gSeen.resumes, 1);
    // The base resume asks for MIDI because the effect wants it.
    EXPECT_EQ(host->countCalls(vst::audioMasterWantMidi), 1);
    host->suspend();
    EXPECT_EQ(gSeen.suspends, 1);

    std::vector<std::vector<float>> in{{1.0f, 2.0f}, {1.0f, 2.0f}};
    std::vector<std::vector<float>> out(2, std::vector<float>(2, 0.0f));
    host->process(in, out, 2);
    EXPECT_EQ(out[0], (std::vector<float>{2.0f, 4.0f}));
    EXPECT_EQ(out[1], (std::vector<float>{3.0f, 6.0f}));

    EXPECT_EQ(host->dispatch(vst::effIdentify), vst::fourCC('N', 'v', 'E', 'f'));
    EXPECT_EQ(host->dispatch(12345), 0);
    host->close();
    EXPECT_EQ(gSeen.destroyed, 1);
    EXPECT_FALSE(host->isOpen());
}

TEST(VstLayerText, AnswersAreCutToTheLimitsOfTheInterface)
{
    auto host = startProbe();
    ASSERT_TRUE(host);
    struct Case
    {
        int32_t opcode;
        size_t limit;
    };
    const Case cases[] = {
        {vst::effGetEffectName, 31},
        {vst::effGetProductString, 63},
        {vst::effGetProgramName, 23},
        {vst::effGetParamName, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.opcode);
        char buffer[256];
        std::memset(buffer, '#', sizeof buffer);
        host->dispatch(c.opcode, 0, 0, buffer);
        EXPECT_EQ(std::strlen(buffer), c.limit);
        EXPECT_EQ(std::string(buffer), (gLongText + gLongText).substr(0, c.limit));
        EXPECT_EQ(buffer[c.limit + 1], '#'); // nothing written after the terminator
    }
    vst::VstPinProperties pin{};
    ASSERT_TRUE(host->pinProperties(true, 0, pin));
    EXPECT_EQ(std::strlen(pin.label), 63u);
    EXPECT_FALSE(host->pinProperties(true, 1, pin));
    EXPECT_FALSE(host->pinProperties(false, 0, pin));
}

// Text cut for a host's fixed field keeps whole characters: a cut that
// would fall inside a character falls before it, so the host never shows
// half an accented letter (or a broken character in a list of names).
TEST(VstLayerText, ACutFallsBetweenCharacters)
{
    struct Case
    {
        const char* what;
        std::string text;
        size_t capacity;
        std::string expected;
    };
    const std::string reverb = "Delay de la r\u00e9verb\u00e9ration \u00e9\u00e9\u00e9"; // 34 bytes
    const Case cases[] = {
        {"an effect name past its field, cut inside an \u00e9", reverb, 32,
         "Delay de la r\u00e9verb\u00e9ration \u00e9"},
        {"a cut right after a whole \u00e9", reverb, 31, "Delay de la r\u00e9verb\u00e9ration \u00e9"},
        {"text that fits", reverb, 64, reverb},
        {"a three-byte character at the cut", "Gain \u20ac\u20ac", 8, "Gain "},
        {"a three-byte character that just fits", "Gain \u20ac\u20ac", 9, "Gain \u20ac"},
        {"a four-byte character at the cut", "Pad \U0001D11E", 8, "Pad "},
        {"nothing but a two-byte character in a field of one byte", "\u00e9", 2, ""},
        {"bytes that are no UTF-8 are cut at the limit", std::string(10, '\x80'), 5, std::string(4, '\x80')},
        {"a Latin-1 \u00e9 is one byte", "r\xe9verb\xe9ration", 4, "r\xe9v"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        char buffer[80];
        std::memset(buffer, '#', sizeof buffer);
        vst::copyString(buffer, c.text, c.capacity);
        EXPECT_EQ(std::string(buffer), c.expected);
        EXPECT_EQ(vst::wholeCharacters(c.text, c.capacity - 1), c.expected.size());
    }
}

TEST(VstLayerHostile, NullBuffersBadSizesAndBadIndexesNeverReachTheEffect)
{
    auto host = startProbe();
    ASSERT_TRUE(host);
    const int32_t textOpcodes[] = {vst::effGetProgramName,     vst::effGetParamLabel,
                                   vst::effGetParamDisplay,    vst::effGetParamName,
                                   vst::effGetEffectName,      vst::effGetVendorString,
                                   vst::effGetProductString,   vst::effCanDo,
                                   vst::effSetProgramName,     vst::effGetProgramNameIndexed,
                                   vst::effGetInputProperties, vst::effGetOutputProperties,
                                   vst::effGetChunk,           vst::effProcessEvents,
                                   vst::effEditGetRect,        vst::effString2Parameter};
    for (int32_t op : textOpcodes)
        EXPECT_EQ(host->dispatch(op, 0, 0, nullptr), 0) << op;

    // Chunks of no size, negative size or no data are refused.
    char data[4] = {1, 2, 3, 4};
    EXPECT_EQ(host->setChunkRaw(nullptr, 10), 0);
    EXPECT_EQ(host->setChunkRaw(data, 0), 0);
    EXPECT_EQ(host->setChunkRaw(data, -5), 0);
    EXPECT_EQ(gSeen.chunkSets, 0);
    EXPECT_EQ(host->setChunkRaw(data, 4), 1);
    EXPECT_EQ(gSeen.chunkSets, 1);

    // Programs outside the count are not chosen.
    for (vst::IntPtr p : {vst::IntPtr(-1), vst::IntPtr(4), vst::IntPtr(1) << 40})
        host->dispatch(vst::effSetProgram, 0, p);
    EXPECT_EQ(gSeen.lastProgram, -1);
    host->dispatch(vst::effSetProgram, 0, 3);
    EXPECT_EQ(gSeen.lastProgram, 3);

    // Rates and block sizes no host means.
    host->dispatch(vst::effSetSampleRate, 0, 0, nullptr, -44100.0f);
    host->dispatch(vst::effSetSampleRate, 0, 0, nullptr, std::nanf(""));
    host->dispatch(vst::effSetBlockSize, 0, -1);
    EXPECT_EQ(gSeen.rate, 0.0f);
    EXPECT_EQ(gSeen.block, 0);

    // A process call with a missing channel is not passed on.
    float a[4] = {}, b[4] = {};
    float* ins[2] = {a, nullptr};
    float* outs[2] = {a, b};
    host->effect()->processReplacing(host->effect(), ins, outs, 4);
    host->effect()->processReplacing(host->effect(), nullptr, outs, 4);
    ins[1] = b;
    host->effect()->processReplacing(host->effect(), ins, outs, 0);
    EXPECT_EQ(gSeen.processCalls, 0);
}

TEST(VstLayerStrings, HostStringsAreReadWithinBounds)
{
    auto host = startProbe();
    ASSERT_TRUE(host);
    // An unterminated program name is read no further than the interface allows.
    char name[24];
    std::memset(name, 'N', sizeof name);
    host->dispatch(vst::effSetProgramName, 0, 0, name);
    EXPECT_EQ(gSeen.lastProgramName, std::string(24, 'N'));
    EXPECT_EQ(host->canDo("receiveVstMidiEvent"), 1);
    EXPECT_EQ(host->canDo("bypass"), -1);
    EXPECT_EQ(gSeen.lastCanDo, "bypass");
}

TEST(VstLayerHostCalls, TheEffectReachesItsHost)
{
    auto host = startProbe();
    ASSERT_TRUE(host);
    auto* effect = vst::VstEffect::fromAeffect(host->effect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->getHostVersion(), vst::kVstVersion);

    host->setTransport(1000.0, 2.5, 93.0);
    vst::VstTimeInfo* t = effect->getTimeInfo(vst::kVstTempoValid | vst::kVstPpqPosValid);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->tempo, 93.0);
    EXPECT_EQ(t->ppqPos, 2.5);
    EXPECT_EQ(t->samplePos, 1000.0);
    EXPECT_EQ(host->lastTimeMask, vst::kVstTempoValid | vst::kVstPpqPosValid);
    host->timeAvailable = false;
    EXPECT_EQ(effect->getTimeInfo(0), nullptr);

    effect->setParameterAutomated(1, 0.25f);
    ASSERT_EQ(host->automation.size(), 1u);
    EXPECT_EQ(host->automation[0], std::make_pair(1, 0.25f));
    EXPECT_TRUE(effect->ioChanged());
    EXPECT_EQ(host->ioChangedCount, 1);
    EXPECT_TRUE(effect->hostCanDo("sendVstTimeInfo"));
    EXPECT_FALSE(effect->hostCanDo("offline"));

    // A chunk handed out stays the effect's; the host gets a copy.
    const auto chunk = host->getChunk();
    EXPECT_EQ(std::string(chunk.begin(), chunk.end() - 2), "chunk contents");
}

// The test host's own checks, on a record that breaks the rules: text and a
// pin record written past the fields it handed out are reported with how
// far they ran (the text is still read whole), a field answered within its
// length is not, and a host call made inside a process call is marked.
TEST(VstLayerTestHost, ReportsFieldsWrittenPastTheirEndAndCallsMadeWhileProcessing)
{
    std::string error;
    auto host = VstTestHost::fromEntry(&rudeEntry, &error);
    ASSERT_TRUE(host) << error;
    EXPECT_EQ(host->paramName(3), "nnnnnnnnnnn");
    EXPECT_EQ(host->paramLabel(3), "");
    vst::VstPinProperties pin{};
    EXPECT_TRUE(host->pinProperties(false, 1, pin));
    EXPECT_EQ(pin.label[0], 'p');
    ASSERT_EQ(host->fieldOverruns.size(), 2u);
    EXPECT_EQ(host->fieldOverruns[0], "effGetParamName 3: written up to 4 past the end of its 8 bytes");
    EXPECT_EQ(host->fieldOverruns[1],
              "effGetOutputProperties 1: written up to 4 past the end of its 128 bytes");

    gRudeHost(&gRude, vst::audioMasterIOChanged, 0, 0, nullptr, 0.0f);
    std::vector<std::vector<float>> in(2, std::vector<float>(16, 0.5f)), out(2, std::vector<float>(16));
    host->process(in, out, 16);
    ASSERT_EQ(host->calls.size(), 2u);
    EXPECT_FALSE(host->calls[0].duringProcess);
    EXPECT_TRUE(host->calls[1].duringProcess);
    EXPECT_EQ(host->calls[1].opcode, vst::audioMasterIOChanged);
    EXPECT_EQ(out[1][15], 0.5f);
}
