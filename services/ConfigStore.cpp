#include "services/ConfigStore.h"

#include "services/ProcessRole.h"
#include "services/SettingsStore.h"

#include <filesystem>
#include <memory>
#include <wx/fileconf.h>
#include <wx/log.h>

namespace
{

struct Store
{
    std::unique_ptr<wxFileConfig> config;
    std::string localFile;
};

// The store lives until the process ends, like the toolkit's own store, or
// until closeConfigStore (a plug-in copy being unloaded).
Store*& storeSlot()
{
    static Store* s = nullptr;
    return s;
}

Store& store()
{
    Store*& s = storeSlot();
    if (!s)
        s = new Store;
    return *s;
}

} // namespace

std::string configStoreLocalFile()
{
    return SettingsKey::folderPath() + "/config.ini";
}

std::string configStoreGlobalFile()
{
    return "/etc/xdg/Orbenic/Sonadrix 2/config.ini";
}

wxFileConfig& configStore()
{
    Store& s = store();
    std::string local = configStoreLocalFile();
    if (!s.config || s.localFile != local)
    {
        // A damaged file is read as far as it goes; the toolkit's complaints
        // about it would pop up log windows in the middle of the start-up.
        wxLogNull quiet;
        if (s.config && processRole() == ProcessRole::Workbench)
            s.config->Flush();
        std::error_code ec;
        std::filesystem::create_directories(SettingsKey::folderPath(), ec);
        auto config = std::make_unique<wxFileConfig>(
            wxString("Sonadrix 2"), wxString("Orbenic"), wxString::FromUTF8(local),
            wxString::FromUTF8(configStoreGlobalFile()), wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
        if (processRole() == ProcessRole::Workbench)
            config->SetRecordDefaults(true);
        else
            config->DisableAutoSave(); // the plug-in never writes the store back
        s.config = std::move(config);
        s.localFile = local;
    }
    return *s.config;
}

bool flushConfigStore()
{
    if (processRole() != ProcessRole::Workbench)
        return false;
    wxLogNull quiet; // a failure is answered; the caller reports it where it matters
    return configStore().Flush();
}

void closeConfigStore()
{
    Store*& s = storeSlot();
    delete s;
    s = nullptr;
}
