#include "services/EffectRegistry.h"

#include "services/ConfigStore.h"
#include "services/HtmlPage.h"
#include "services/Messages.h"
#include "services/ProcessRole.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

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

// The next ID to give out: past the stored "nextFreeID" and past every ID a
// record holds, so that a counter lost or damaged in the file (a broken
// group header moves it elsewhere) never hands out an ID again. IDs count up
// as unsigned 32-bit numbers; once a record holds the top one there is
// nothing past it, and the first ID no record holds from the first ID on
// (round through the whole range) is given instead.
int nextFreeId(wxFileConfig& config)
{
    int stored = kFirstVstId;
    readInt(config, kNextFreeId, stored);
    uint64_t next = static_cast<uint32_t>(stored);

    std::vector<wxString> names;
    const wxString before = config.GetPath();
    config.SetPath("/Effects");
    wxString group;
    long cookie = 0;
    for (bool more = config.GetFirstGroup(group, cookie); more; more = config.GetNextGroup(group, cookie))
        names.push_back(group);
    config.SetPath(before);
    std::set<uint32_t> held;
    for (const wxString& name : names)
    {
        int id = 0;
        if (readInt(config, "/Effects/" + name + "/vstid", id))
        {
            held.insert(static_cast<uint32_t>(id));
            next = std::max<uint64_t>(next, uint64_t{static_cast<uint32_t>(id)} + 1u);
        }
    }
    if (next <= UINT32_MAX)
        return static_cast<int>(static_cast<uint32_t>(next));
    uint32_t id = static_cast<uint32_t>(kFirstVstId);
    while (held.count(id)) // fewer records than IDs: this ends
        ++id;
    return static_cast<int>(id);
}

// The entries a registration changes, as they were before it: a registration
// whose save fails puts them back, so the store never holds an ID that is not
// on disk (a restart would give it out a second time).
class Undo
{
  public:
    Undo(wxFileConfig& config, std::initializer_list<wxString> paths) : mConfig(config)
    {
        for (const wxString& path : paths)
        {
            wxString value;
            mEntries.push_back(
                {path, mConfig.Read(path, &value) ? std::optional<wxString>(value) : std::nullopt});
        }
    }
    void restore()
    {
        for (const auto& [path, value] : mEntries)
        {
            if (value)
                mConfig.Write(path, *value);
            else
                mConfig.DeleteEntry(path, false);
        }
    }

  private:
    wxFileConfig& mConfig;
    std::vector<std::pair<wxString, std::optional<wxString>>> mEntries;
};

// Saves the registration; a failure is reported, and the entries go back to
// what they were.
bool save(Undo& undo)
{
    if (flushConfigStore())
        return true;
    undo.restore();
    // A file that is no text stops every later publish too: say what to repair.
    const std::string problem = configStoreProblem();
    std::string text = "Could not save the record of published effects in " + configStoreLocalFile();
    text += problem.empty() ? "."
                            : ": " + problem + ".\nRepair or remove that part of the file to publish again.";
    showMessage(escapeHtml(text) + "\nThe effect was not published.", "Error");
    return false;
}

} // namespace

bool isValidEffectName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return false;
    return !wxString::FromUTF8(name).empty(); // the store keeps names as UTF-8 text
}

bool assignVstId(const std::string& name, const std::string& pubPath, bool forceNew, int& auid, int& vstid,
                 bool* saved)
{
    if (saved)
        *saved = false;
    if (!isValidEffectName(name) || processRole() != ProcessRole::Workbench)
        return false; // the plug-in only reads the store
    wxFileConfig& config = configStore();
    Undo undo(config, {entry(name, "pub"), entry(name, "vstid"), kNextFreeId});
    wxString storedPath;
    bool hasRecord = config.Read(entry(name, "pub"), &storedPath);
    int storedId = 0;
    // A record without an ID would leave the plug-in without one: it gets a new ID like a new effect.
    if (hasRecord && !forceNew && readInt(config, entry(name, "vstid"), storedId))
    {
        config.Write(entry(name, "pub"), wxString::FromUTF8(pubPath));
        readInt(config, entry(name, "auid"), auid);
        vstid = storedId;
        const bool ok = save(undo);
        if (saved)
            *saved = ok;
        return false;
    }

    const int id = nextFreeId(config);
    config.Write(entry(name, "pub"), wxString::FromUTF8(pubPath));
    config.Write(entry(name, "vstid"), static_cast<long>(id));
    config.Write(kNextFreeId, static_cast<long>(static_cast<uint32_t>(id) + 1u));
    if (!save(undo))
        return false;
    vstid = id;
    if (saved)
        *saved = true;
    return true;
}

bool forgetEffect(const std::string& name, const std::string& pubPath)
{
    if (!isValidEffectName(name) || processRole() != ProcessRole::Workbench)
        return false;
    wxFileConfig& config = configStore();
    wxString storedPath;
    if (!config.Read(entry(name, "pub"), &storedPath) || storedPath.utf8_string() != pubPath)
        return false;
    // The counter moves past the record's ID first: a store whose counter
    // was lost must not give that ID out again once the record is gone.
    config.Write(kNextFreeId, static_cast<long>(static_cast<uint32_t>(nextFreeId(config))));
    config.DeleteGroup("/Effects/" + wxString::FromUTF8(name));
    if (flushConfigStore())
        return true;
    const std::string problem = configStoreProblem();
    showMessage(escapeHtml("Could not remove the record of the deleted effect " + name + " from " +
                           configStoreLocalFile() + (problem.empty() ? "." : ": " + problem + ".")),
                "Error");
    return false;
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
