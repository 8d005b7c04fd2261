// Shared ground for the services tests: a private settings folder and a
// throw-away installation folder per test.
#pragma once

#include "services/Preferences.h"
#include "services/ProcessRole.h"
#include "services/SettingsStore.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>

namespace sdxtest
{

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh temporary folder that XDG_CONFIG_HOME points at, and an
// installation folder beside it; every setting starts from its initial value.
class ServicesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/sdx-services-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        configHome = root + "/config";
        installDir = root + "/install";
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        setInitialPreferences();
        setProcessRole(ProcessRole::Workbench);
        clearInstallationBroken();
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::permissions(root, std::filesystem::perms::owner_all, ec);
        for (auto& p : std::filesystem::recursive_directory_iterator(root, ec))
            std::filesystem::permissions(p.path(), std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(root, ec);
    }

    // The machine settings file, written by hand.
    void writeSettings(std::initializer_list<std::string> lines)
    {
        std::string text;
        for (const auto& l : lines)
            text += l + "\n";
        writeFile(SettingsKey::filePath(), text);
    }

    // An installation folder with every part the checks look for.
    void makeInstallation()
    {
        for (const char* d : {"Factory Effects", "User Effects", "Graphics/System", "Graphics/backgrounds",
                              "Help/Messages", "Help/Mods"})
            std::filesystem::create_directories(installDir + "/" + d);
        writeFile(installDir + "/default.pub", "V|8\r\n");
        gInstallDir = installDir;
    }

    std::string root;
    std::string configHome;
    std::string installDir;
};

} // namespace sdxtest
