// Shared ground for the effect-file tests: a private settings folder and
// installation (with a default effect), recorded message boxes, a test
// module carrying every parameter class, and the Thru effect.
#pragma once

#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "engine/EffectFile.h"
#include "services/Preferences.h"
#include "services/ProcessRole.h"
#include "support/HeardOtherwise.h"
#include "support/RecordingMessages.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace filestest
{

inline std::string readFile(const std::string& path)
{
    // The file is opened in binary mode, so line ends are not translated; a file that cannot be
    // opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    // Parent folders are made first; the temporary ofstream is flushed and closed at the end of
    // the statement.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string fixturePath(const std::string& name)
{
    // SDX_SOURCE_DIR must be defined by the build for this to compile.
    return std::string(SDX_SOURCE_DIR) + "/tests/files/fixtures/" + name;
}

// A module with one parameter of every class, and pins of every kind.
class ParamZoo : public ADspModule
{
  public:
    // Stands in for a module class of the library.
    static constexpr ModuleTypeId kTypeId = moduletype::kVolume;
    // Three entries, matching the count 3 passed to the EnumParam below.
    static constexpr const char* kChoices[] = {"Sine", "Square", "Triangle"};

    // The order of makeParam fixes the indexes tests rely on: 1 is Time, 3 is Mix and 5 is Level.
    ParamZoo(int typeId, std::string name, double rate, CompoundModule* owner)
        : ADspModule(typeId, std::move(name), toSampleRateHz(rate), owner, true, true)
    {
        // Each input is bound to a member routine that pushes what arrives straight to the first
        // output of the same width, so audio passes through unchanged.
        makeMonoInput("In", MonoRoutine::bind<&ParamZoo::receiveMono>(this));
        makeStereoInput("St In", StereoRoutine::bind<&ParamZoo::receiveStereo>(this));
        makeMonoOutput("Out");
        makeStereoOutput("St Out");
        makeParam<ADspParam>("Plain", -1.0f, 1.0f, 0.25f);
        makeParam<TimeParam>("Time", 0.0f, 2000.0f, 250.0f);
        makeParam<IntegerParam>("Count", 1.0f, 16.0f, 4.0f);
        makeParam<PercentParam>("Mix", 0.0f, 1.0f, 0.5f);
        makeParam<FreqParam>("Freq", 20.0f, 20000.0f, 1000.0f);
        makeParam<VolParam>("Level", -96.0f, 12.0f, 0.0f);
        makeParam<RatioParam>("Ratio", 0.05f, 1.0f, 0.5f);
        makeParam<FilenameParam>("Load File");
        makeParam<EnumParam>("Wave", kChoices, 3);
    }
    // Holds no state of its own, so there is nothing to clear.
    void reset() override {}

  private:
    int receiveMono(const float* in, int frames, int latency)
    {
        return getMonoOutput(0)->push(in, frames, latency);
    }
    int receiveStereo(const float* l, const float* r, int frames, int latency)
    {
        return getStereoOutput(0)->push(l, r, frames, latency);
    }
};

inline void registerTestModules()
{
    // Runs in every SetUp. The creator's unsigned rate goes into ParamZoo's double parameter, and
    // it uses the id it is given, so one creator serves any id it is registered under.
    DspModuleFactory::instance().registerCreator(
        ParamZoo::kTypeId,
        [](CompoundModule* owner, ModuleTypeId id, std::string name, unsigned rate) {
            return std::unique_ptr<ADspModule>(std::make_unique<ParamZoo>(id, std::move(name), rate, owner));
        });
}

// The worked example: Audio In at (20, 20) wired to Audio Out at (500, 300).
inline const std::string kThruText = "V|8\n"
                                     "N|Thru\n"
                                     "2\n"
                                     "0|20|20|Audio In\n"
                                     "1\n"
                                     "1.000000|0.000000|1.000000|0|0|IsInput|0|1.000000|0|1|-1\n"
                                     "IM|0\n"
                                     "IS|1\n"
                                     "0|St In\n"
                                     "OM|0\n"
                                     "OS|1\n"
                                     "0|St Out\n"
                                     "1|500|300|Audio Out\n"
                                     "1\n"
                                     "0.000000|0.000000|1.000000|0|0|IsInput|0|1.000000|0|1|-1\n"
                                     "IM|0\n"
                                     "IS|1\n"
                                     "0|St In\n"
                                     "OM|0\n"
                                     "OS|1\n"
                                     "0|St Out\n"
                                     "0\n"
                                     "1\n"
                                     "0|St Out|1|St In\n"
                                     "0\n"
                                     "FP|0\n"
                                     "500|200|bg-standard-v2.bmp\n"
                                     "[D]\n"
                                     "\n"
                                     "[EOD]\n"
                                     "-------------------------\n";

inline std::unique_ptr<CompoundModule> newEffect(const std::string& name = "New Algorithm")
{
    // A top-level effect: no parent and a rate of 44100 Hz.
    return std::make_unique<CompoundModule>(kCompoundTypeId, name, 44100u, nullptr, 0);
}

// Fills an effect with the Thru graph.
inline void buildThru(CompoundModule& fx)
{
    ADspModule* in = fx.addModule(moduletype::kStereoAudioIn, nullptr);
    ADspModule* out = fx.addModule(moduletype::kStereoAudioOut, nullptr);
    // These positions are the ones kThruText holds, (20, 20) and (500, 300).
    in->setPosition(20, 20);
    out->setPosition(500, 300);
    // The one wire, from stereo output 0 of Audio In to stereo input 0 of Audio Out, is the single
    // connection row of kThruText.
    in->getStereoOutput(0)->connect(out->getStereoInput(0));
}

// Private settings and installation, recorded messages, the workbench role.
class FilesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/sdx-files-XXXXXX";
        // mkdtemp replaces the XXXXXX in place and creates the folder; a failed ASSERT in SetUp
        // ends the test before it runs.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // Set before setInitialPreferences so that preferences live under this test's root.
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setInitialPreferences();
        setProcessRole(ProcessRole::Workbench);
        clearInstallationBroken();
        installDir = root + "/install";
        gInstallDir = installDir;
        for (const char* sub : {"/Factory Effects", "/User Effects", "/Graphics", "/Help"})
            std::filesystem::create_directories(installDir + sub);
        std::string text = kThruText;
        // 6 is the length of "N|Thru"; the default effect is Thru renamed to "default" and written
        // with CRLF line ends.
        text.replace(text.find("N|Thru"), 6, "N|default");
        writeFile(installDir + "/default.pub", toCrLf(text));
        registerTestModules();
    }
    void TearDown() override
    {
        setProcessRole(ProcessRole::Workbench);
        std::error_code ec;
        // Owner rights are restored on the root and everything under it so remove_all can delete
        // folders a test left read-only; the error_code keeps failures from throwing.
        std::filesystem::permissions(root, std::filesystem::perms::owner_all, ec);
        for (auto& p : std::filesystem::recursive_directory_iterator(root, ec))
            std::filesystem::permissions(p.path(), std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(root, ec);
    }

    std::string path(const std::string& name) const { return root + "/" + name; }

    // Serialises an effect (LF text, as a snapshot).
    static std::string textOf(CompoundModule& fx)
    {
        std::string out;
        fx.serialize(out);
        return out;
    }

    // Records the message boxes shown during a test; tests read requests and shown() to check what
    // the user would have been told.
    RecordingMessages messages;
    std::string root;
    std::string installDir;
};

using sdxtest::soundOtherThanTheSetting;

} // namespace filestest
