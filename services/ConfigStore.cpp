#include "services/ConfigStore.h"

#include "services/ProcessRole.h"
#include "services/SettingsStore.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/strconv.h>

namespace
{

struct Store
{
    std::unique_ptr<wxFileConfig> config;
    std::string localFile;
    // False when the user's file could not be read as text: the toolkit then
    // keeps it as it is, and nothing this process records reaches the disk.
    bool savable = true;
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

bool startsWith(const std::string& bytes, std::initializer_list<unsigned char> mark)
{
    return bytes.size() >= mark.size() &&
           std::equal(mark.begin(), mark.end(), bytes.begin(),
                      [](unsigned char m, char b) { return m == (unsigned char)b; });
}

// True when the text starts with a byte-order mark (UTF-8, UTF-16 or UTF-32).
bool hasByteOrderMark(const std::string& bytes)
{
    return startsWith(bytes, {0xEF, 0xBB, 0xBF}) || startsWith(bytes, {0xFF, 0xFE}) ||
           startsWith(bytes, {0xFE, 0xFF}) || startsWith(bytes, {0x00, 0x00, 0xFE, 0xFF});
}

bool replaceFile(const std::string& path, const std::string& text)
{
    const std::string tmp = path + ".converting";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out)
        {
            std::remove(tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0)
    {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// The store is UTF-8 text. A file another editor saved with a byte-order mark
// (UTF-16 say) is turned into UTF-8 once by the workbench, so its records keep
// reading. False when the user's file is there but is no text the store can
// read: it is then left alone rather than overwritten.
bool prepareLocalFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return true; // no file yet: the first save makes it
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!hasByteOrderMark(bytes))
        return bytes.empty() || !wxString::FromUTF8(bytes.data(), bytes.size()).empty();
    wxConvAuto marked; // reads the mark and the text it announces
    const wxString text(bytes.data(), marked, bytes.size());
    if (text.empty() && bytes.size() > 4)
        return false;
    if (processRole() != ProcessRole::Workbench)
        return false; // the plug-in never writes the store: it waits for the workbench to convert it
    return replaceFile(path, text.utf8_string());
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
        if (s.config && processRole() == ProcessRole::Workbench && s.savable)
            s.config->Flush();
        std::error_code ec;
        std::filesystem::create_directories(SettingsKey::folderPath(), ec);
        s.savable = prepareLocalFile(local);
        // UTF-8 both ways: the toolkit's automatic choice would write a file it
        // read as UTF-16 back without its mark, and no record would read again.
        auto config = std::make_unique<wxFileConfig>(
            wxString("Sonadrix 2"), wxString("Orbenic"), wxString::FromUTF8(local),
            wxString::FromUTF8(configStoreGlobalFile()), wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE,
            wxConvUTF8);
        if (processRole() == ProcessRole::Workbench)
            config->SetRecordDefaults(true);
        else
            config->DisableAutoSave(); // the plug-in never writes the store back
        if (!s.savable)
            config->DisableAutoSave();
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
    wxFileConfig& config = configStore();
    return store().savable && config.Flush();
}

void closeConfigStore()
{
    Store*& s = storeSlot();
    delete s;
    s = nullptr;
}
