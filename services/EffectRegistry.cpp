#include "services/EffectRegistry.h"

#include "services/ConfigStore.h"
#include "services/ProcessRole.h"

#include <wx/fileconf.h>

namespace
{

wxString entry(const std::string& name, const char* field)
{
    return "/Effects/" + wxString::FromUTF8(name) + "/" + field;
}

const wxString kNextFreeId = "/Effects/nextFreeID";

// Reads a 32-bit integer without recording a default.
bool readInt(wxFileConfig& config, const wxString& path, int& out)
{
    long value = 0;
    if (!config.Read(path, &value))
        return false;
    out = static_cast<int>(static_cast<uint32_t>(value));
    return true;
}

} // namespace

bool isValidEffectName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return false;
    return !wxString::FromUTF8(name).empty(); // the store keeps names as UTF-8 text
}

bool assignVstId(const std::string& name, const std::string& pubPath, bool forceNew, int& auid, int& vstid)
{
    if (!isValidEffectName(name) || processRole() != ProcessRole::Workbench)
        return false; // the plug-in only reads the store
    wxFileConfig& config = configStore();
    wxString storedPath;
    bool hasRecord = config.Read(entry(name, "pub"), &storedPath);
    int storedId = 0;
    // A record without an ID would leave the plug-in without one: it gets a new ID like a new effect.
    if (hasRecord && !forceNew && readInt(config, entry(name, "vstid"), storedId))
    {
        config.Write(entry(name, "pub"), wxString::FromUTF8(pubPath));
        readInt(config, entry(name, "auid"), auid);
        vstid = storedId;
        flushConfigStore();
        return false;
    }

    int id = kFirstVstId;
    readInt(config, kNextFreeId, id);
    config.Write(entry(name, "pub"), wxString::FromUTF8(pubPath));
    config.Write(entry(name, "vstid"), static_cast<long>(id));
    vstid = id;
    config.Write(kNextFreeId, static_cast<long>(static_cast<uint32_t>(id) + 1u));
    flushConfigStore();
    return true;
}

bool lookupEffect(const std::string& name, std::string& pubPath, int& vstid)
{
    if (!isValidEffectName(name))
        return false;
    wxFileConfig& config = configStore();
    wxString path;
    if (!config.Read(entry(name, "pub"), &path))
        return false;
    int id = 0;
    if (!readInt(config, entry(name, "vstid"), id))
        return false;
    pubPath = path.utf8_string();
    vstid = id;
    return true;
}
