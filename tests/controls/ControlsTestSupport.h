// Shared ground for the control-module tests: the module harness with the
// control families registered, WAV files written on the fly, and a temporary
// folder for them.
#pragma once

#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "modules/advanced/ControlsRegistration.h"
#include "support/ModuleHarness.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace controlstest
{

inline void registerControlModules()
{
    registerSwitchModules();
    registerMathModules();
    registerTempoControlModules();
    registerResamplingModules();
    registerComparatorModules();
    registerStepSequencerModules();
    registerSamplePlayerModules();
    registerMidiModules();
    registerSidechainModules();
}

// The harness with the control families in the factory.
class ControlsHarness : public harness::ModuleHarness
{
  public:
    explicit ControlsHarness(unsigned rate = harness::kRate) : ModuleHarness(rate)
    {
        registerControlModules();
    }
};

// Sets a choice parameter by its text (fails the test when there is none).
inline void choose(ADspParam* p, const std::string& item)
{
    auto* e = dynamic_cast<EnumParam*>(p);
    ASSERT_NE(e, nullptr) << p->getName();
    for (int i = 0; i < e->getCount(); ++i)
        if (e->getItem(i) == item)
            return e->setIndex(i);
    FAIL() << "no choice " << item << " in " << p->getName();
}

// The parameter of a module by name (null when none).
inline ADspParam* param(ADspModule* m, const std::string& name)
{
    for (ADspParam* p : m->getParams())
        if (p->getName() == name)
            return p;
    return nullptr;
}

// ---------------------------------------------------------------- WAV files

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

inline void put32(Bytes& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

inline void putId(Bytes& b, const char* id)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(id[i]));
}

// What goes into a test WAV file.
struct WavSpec
{
    std::uint16_t channels = 1;
    std::uint16_t bits = 16;
    int blockAlign = -1;               // -1: channels x bits / 8
    std::vector<std::int16_t> samples; // interleaved
    std::int64_t dataDeclared = -1;    // -1: the real size
    std::int64_t riffDeclared = -1;
    std::size_t cutAt = 0; // when not 0: the file ends after this many bytes
};

inline Bytes makeWav(const WavSpec& s)
{
    Bytes fmt;
    put16(fmt, 1);
    put16(fmt, s.channels);
    put32(fmt, 44100);
    const int align = s.blockAlign >= 0 ? s.blockAlign : s.channels * s.bits / 8;
    put32(fmt, 44100u * static_cast<std::uint32_t>(align));
    put16(fmt, static_cast<std::uint32_t>(align));
    put16(fmt, s.bits);
    Bytes data;
    for (std::int16_t v : s.samples)
        put16(data, static_cast<std::uint16_t>(v));

    Bytes body;
    putId(body, "WAVE");
    putId(body, "fmt ");
    put32(body, static_cast<std::uint32_t>(fmt.size()));
    body.insert(body.end(), fmt.begin(), fmt.end());
    putId(body, "data");
    put32(body, s.dataDeclared >= 0 ? static_cast<std::uint32_t>(s.dataDeclared)
                                    : static_cast<std::uint32_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());

    Bytes file;
    putId(file, "RIFF");
    put32(file, s.riffDeclared >= 0 ? static_cast<std::uint32_t>(s.riffDeclared)
                                    : static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    if (s.cutAt != 0 && s.cutAt < file.size())
        file.resize(s.cutAt);
    return file;
}

// A private folder, removed afterwards.
class TempFolder
{
  public:
    TempFolder()
    {
        char pattern[] = "/tmp/sdx-controls-XXXXXX";
        if (mkdtemp(pattern))
            mPath = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return mPath; }
    std::string file(const std::string& name) const { return mPath + "/" + name; }
    std::string write(const std::string& name, const Bytes& bytes) const
    {
        const std::string p = file(name);
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

  private:
    std::string mPath;
};

// Frame i of a test sample: a recognisable value (i + 1) x 16 (as 16-bit).
inline std::vector<std::int16_t> countingSamples(int frames, int channels = 1, int rightOffset = 1000)
{
    std::vector<std::int16_t> s;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s.push_back(static_cast<std::int16_t>((i + 1) * 16 + (c == 1 ? rightOffset : 0)));
    return s;
}

// What the player makes of a 16-bit sample.
inline float pcm(std::int16_t v)
{
    return static_cast<float>(static_cast<double>(v) * (1.0 / 32768.0));
}

} // namespace controlstest
