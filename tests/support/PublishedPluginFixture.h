// What the tests of published plug-ins share: a sandboxed installation with
// plugcase.so and every module registered; effects built in code are saved
// as user effects and published as the plug-in manager publishes them, ready
// for our test host to load.
#pragma once

#include "modules/ModuleLibraries.h"
#include "services/Installation.h"
#include "services/Preferences.h"
#include "support/RecordingMessages.h"
#include "tests/plugin/PluginTestSupport.h"
#include "workbench/dialogs/Publishing.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <filesystem>
#include <string>

namespace plugtest
{

// Readies the sandbox for publishing: its installation holds plugcase.so and
// is the one in use, and the published copies go to its own VST folder.
inline void preparePublishing(const Sandbox& box)
{
    std::filesystem::copy_file(SDX_PLUGCASE_PATH, box.install / "plugcase.so");
    gInstallDir = box.install.string();
    gVstDir = (box.root / "vst").string();
    std::filesystem::create_directories(gVstDir);
}

class PublishedPluginFixture : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        static wxInitializer toolkit;
        registerAllModules();
    }
    void SetUp() override { preparePublishing(box); }

    // Saves the effect as a user effect and publishes it; the answer is its
    // published library file.
    std::string publish(CompoundModule& fx, const std::string& fileName, bool scramble = false)
    {
        EXPECT_TRUE(fx.saveToFile(box.userEffect(fileName).string(), scramble));
        return publishFile(fileName);
    }
    // Publishes a user effect already saved under this file name.
    std::string publishFile(const std::string& fileName)
    {
        CPluginManagerData item = CPluginManagerData::forEffect(fileName, getUserEffectsDir(), true);
        EXPECT_TRUE(installEffect(item));
        return publishedLibraryPath(item);
    }

    Sandbox box;
    RecordingMessages messages;
};

} // namespace plugtest
