// Encrypt as the published plug-in sees it: the workbench writes the ".enc"
// copy of the open effect, the publishing code installs it, and our test
// host runs it next to the plain file. A program of its own: the plug-in's
// library, unloaded at the end, ends this process's toolkit with it.
#include "PluginWindowTestSupport.h"

#include "engine/CompoundModule.h"
#include "services/Installation.h"
#include "services/SettingsStore.h"
#include "tests/vsthost/host/VstHost.h"
#include "workbench/dialogs/Publishing.h"
#include "workbench/shell/ChildFrame.h"
#include "workbench/shell/CommandIds.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace pwtest;

namespace
{

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An installation of the test's own (the staged graphics and help, the
// plug-in library) so that published copies land in a VST folder of its own.
class EncryptTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!gGuiReady)
            GTEST_SKIP() << "no display";
        install = fs::path(folder.path()) / "install";
        const fs::path stage = SDX_DATA_STAGE_DIR;
        fs::create_directories(install / "Factory Effects");
        fs::create_directories(install / "User Effects");
        fs::create_directory_symlink(stage / "Graphics", install / "Graphics");
        fs::create_directory_symlink(stage / "Help", install / "Help");
        fs::copy_file(stage / "default.pub", install / "default.pub");
        fs::copy_file(SDX_PLUGCASE_PATH, install / "plugcase.so");
        fs::create_directories(fs::path(folder.path()) / "vst");
    }
    TempFolder folder;
    fs::path install;
};

std::vector<std::vector<float>> noise(size_t length)
{
    std::vector<std::vector<float>> s(2, std::vector<float>(length));
    uint32_t seed = 11;
    for (auto& channel : s)
        for (float& v : channel)
        {
            seed = seed * 214013u + 2531011u;
            v = static_cast<float>((seed >> 16) & 0x7FFF) / 16384.0f - 1.0f;
        }
    return s;
}

} // namespace

TEST_F(EncryptTest, AnEncryptedEffectRunsInThePluginExactlyAsThePlainOne)
{
    Workbench wb;
    SettingsKey::open().writeText("InstallDir", install.string());
    wb.start();
    ASSERT_EQ(gInstallDir, install.string());
    gVstDir = (fs::path(folder.path()) / "vst").string();

    // A stereo volume with its level on the panel.
    const std::string source = folder.file("Source.pub");
    {
        CompoundModule fx(kCompoundTypeId, "Source", 44100u, nullptr);
        ADspModule* in = fx.addModule(moduletype::kStereoAudioIn);
        ADspModule* vol = fx.addModule(moduletype::kVolumeSt);
        ADspModule* out = fx.addModule(moduletype::kStereoAudioOut);
        in->getStereoOutput(0)->connect(vol->getStereoInput(0));
        vol->getStereoOutput(0)->connect(out->getStereoInput(0));
        for (ADspParam* p : vol->getParams())
            if (p->getName() == "Vol")
            {
                p->setRange(-60.0f, 0.0f);
                p->setValue(-12.0f);
                fx.setParamExported(p, true);
            }
        ASSERT_TRUE(fx.saveToFile(source, false));
    }
    wb.script.openPath = source;
    wb.command(ID_OPEN);
    ASSERT_NE(gMainFrame->GetRootEffect(), nullptr);

    const std::string userEffects = getUserEffectsDir();
    wb.script.savePath = userEffects + "/Plain.pub";
    wb.command(ID_SAVE_AS);
    // The typed name gets its extension; one that only holds ".enc" inside
    // still gets it, so the plug-in knows the file.
    wb.script.savePath = userEffects + "/Sealed.enc.v2";
    wb.command(ID_ENCRYPT);
    ASSERT_TRUE(fs::exists(userEffects + "/Sealed.enc.v2.enc"));
    wb.script.savePath = userEffects + "/Sealed";
    wb.command(ID_ENCRYPT);
    ASSERT_TRUE(fs::exists(userEffects + "/Sealed.enc"));
    EXPECT_EQ(gMainFrame->GetFilePath().path(), userEffects + "/Plain.pub");
    EXPECT_EQ(gMainFrame->GetRootFrame()->GetTitle(), "Sealed");
    EXPECT_EQ(readBytes(userEffects + "/Sealed.enc").find("Vol"), std::string::npos) << "unreadable";

    auto runPublished = [&](const std::string& fileName)
    {
        CPluginManagerData item = CPluginManagerData::forEffect(fileName, userEffects, true);
        EXPECT_TRUE(installEffect(item));
        std::string error;
        auto host = VstTestHost::load(publishedLibraryPath(item), &error);
        EXPECT_TRUE(host) << error;
        if (!host)
            return std::vector<std::vector<float>>{};
        host->startUp();
        EXPECT_EQ(host->numParams(), 1);
        EXPECT_EQ(host->paramName(0), "Vol");
        return host->run(noise(6000), {64, 500, 32, 1000});
    };
    const auto plain = runPublished("Plain.pub");
    const auto sealed = runPublished("Sealed.enc");
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(sealed, plain);
    float loudest = 0.0f;
    for (float v : plain[0])
        loudest = std::max(loudest, std::fabs(v));
    EXPECT_GT(loudest, 0.1f) << "the effect was heard";
}
