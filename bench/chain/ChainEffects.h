// The effects of this folder, opened for the benchmarks that run them: in
// the engine as the audio host runs it, and (when the plug-in and the test
// host are built) published as plug-ins in a private folder and loaded
// through the test host, as a sequencer loads them.
#pragma once

#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "modules/ModuleLibraries.h"

#ifdef SDX_CHAIN_PLUGCASE
#include "services/EffectRegistry.h"
#include "services/SettingsStore.h"
#include "tests/vsthost/host/VstHost.h"

#include <wx/init.h>

#include <cstdlib>
#include <filesystem>
#endif

#include <cstdio>
#include <memory>
#include <string>

namespace chain
{

constexpr int kRate = 44100;
constexpr int kHostBuffer = 512;

inline std::string effectPath(const char* name)
{
    return std::string(SDX_CHAIN_EFFECTS_DIR) + "/" + name + ".pub";
}

// The effect read from its file and running (null, with a message, when
// the file cannot be read).
inline std::unique_ptr<CompoundModule> openEffect(const char* name)
{
    registerAllModules();
    auto fx = std::make_unique<CompoundModule>(kCompoundTypeId, name, kRate, nullptr);
    if (!fx->loadFromFile(effectPath(name)) || fx->getChildren().empty())
    {
        std::fprintf(stderr, "cannot read %s\n", effectPath(name).c_str());
        return nullptr;
    }
    fx->setRunning(true);
    return fx;
}

#ifdef SDX_CHAIN_PLUGCASE
// A private settings folder and installation, in which the effects of this
// folder are published as copies of plugcase.so; removed at exit.
class PluginSandbox
{
  public:
    static PluginSandbox& instance()
    {
        static PluginSandbox box;
        return box;
    }
    // The loaded plug-in of a published effect (null, and why, on failure).
    std::unique_ptr<VstTestHost> load(const char* name, std::string& error)
    {
        namespace fs = std::filesystem;
        if (mRoot.empty())
        {
            error = "no temporary folder";
            return nullptr;
        }
        const fs::path effect = mRoot / "install" / "User Effects" / (std::string(name) + ".pub");
        const fs::path library = mRoot / "vst" / (std::string(name) + ".so");
        std::error_code ec;
        if (!fs::exists(library))
        {
            fs::copy_file(effectPath(name), effect, ec);
            int auid = 0, vstid = 0;
            assignVstId(name, effect.string(), false, auid, vstid);
            fs::copy_file(SDX_CHAIN_PLUGCASE, library, ec);
            if (ec)
            {
                error = "cannot copy the plug-in: " + ec.message();
                return nullptr;
            }
        }
        return VstTestHost::load(library.string(), &error);
    }
    ~PluginSandbox()
    {
        std::error_code ec;
        if (!mRoot.empty())
            std::filesystem::remove_all(mRoot, ec);
    }

  private:
    PluginSandbox()
    {
        namespace fs = std::filesystem;
        char pattern[] = "/tmp/sdx-chain-bench-XXXXXX";
        if (!::mkdtemp(pattern))
            return;
        mRoot = pattern;
        ::setenv("XDG_CONFIG_HOME", (mRoot / "config").c_str(), 1);
        const fs::path install = mRoot / "install";
        fs::create_directories(install / "Factory Effects");
        fs::create_directories(install / "User Effects");
        fs::create_directories(mRoot / "vst");
        std::error_code ec;
        fs::copy_file(fs::path(SDX_SOURCE_DIR) / "data/install/default.pub", install / "default.pub", ec);
        SettingsKey::open().writeText("InstallDir", install.string());
    }
    // The settings store reads the toolkit's standard paths, which want the
    // toolkit started; the loaded plug-ins join this start.
    wxInitializer mToolkit;
    std::filesystem::path mRoot;
};
#endif

} // namespace chain
