#include "services/ConfigStore.h"

#include "services/ProcessRole.h"
#include "services/SettingsStore.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <vector>
#include <wx/confbase.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/sstream.h>
#include <wx/strconv.h>

namespace
{

struct Store
{
    std::unique_ptr<wxFileConfig> config;
    std::string localFile;
    // False when the user's file could not be read as text, or holds text
    // that cannot be written back as it was read: the file is then kept as it
    // is, and nothing this process records reaches the disk. problem says why
    // and where.
    bool savable = true;
    std::string problem;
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

std::string lineNumber(int line)
{
    return "line " + std::to_string(line);
}

// Where UTF-8 bytes are no text: the line that does not decode. UTF-8 never
// uses the line-break byte inside a character, so each line decodes alone.
std::string notUtf8(const std::string& bytes)
{
    int line = 1;
    for (std::size_t start = 0; start < bytes.size(); ++line)
    {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        if (end > start && wxString::FromUTF8(bytes.data() + start, end - start).empty())
            return lineNumber(line) + " is not text (its bytes are not UTF-8)";
        start = end + 1;
    }
    return "it is not text (its bytes are not UTF-8)";
}

// Where decoded text holds a code point beyond Unicode (the toolkit's
// readers accept one; no writer can encode it), or empty.
std::string unwritable(const wxString& text)
{
    int line = 1;
    for (wxUniChar c : text)
    {
        if (c == '\n')
            ++line;
        else if (c.GetValue() > 0x10FFFF)
            return lineNumber(line) + " is not text (it holds a character code beyond Unicode)";
    }
    return {};
}

// The store is UTF-8 text. A file another editor saved with a byte-order mark
// (UTF-16 say) is turned into UTF-8 once by the workbench, so its records keep
// reading. Says why and where when the user's file is there but is no text the
// store can read and write back as it was: it is then left alone rather than
// overwritten. Empty when the file can be saved.
std::string prepareLocalFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {}; // no file yet: the first save makes it
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!hasByteOrderMark(bytes))
    {
        if (bytes.empty())
            return {};
        const wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
        return text.empty() ? notUtf8(bytes) : unwritable(text);
    }
    wxConvAuto marked; // reads the mark and the text it announces
    const wxString text(bytes.data(), marked, bytes.size());
    if (text.empty() && bytes.size() > 4)
        return "it is not text in the encoding its byte-order mark names";
    if (std::string problem = unwritable(text); !problem.empty())
        return problem;
    if (processRole() != ProcessRole::Workbench)
        return "it waits for the workbench to convert it to UTF-8"; // the plug-in never writes the store
    if (!replaceFile(path, text.utf8_string()))
        return "it could not be converted to UTF-8";
    return {};
}

// The text of a file of the store as the toolkit decodes it (empty when
// there is none or it is no UTF-8).
wxString storeText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return wxString::FromUTF8(bytes.data(), bytes.size());
}

// Lines as the toolkit's reader splits them: at "\n", "\r\n" or a lone "\r".
std::vector<wxString> storeLines(const wxString& text)
{
    std::vector<wxString> lines;
    wxString line;
    for (auto it = text.begin(); it != text.end(); ++it)
    {
        if (*it == '\r' || *it == '\n')
        {
            if (*it == '\r' && it + 1 != text.end() && *(it + 1) == '\n')
                ++it;
            lines.push_back(line);
            line.clear();
        }
        else
            line += *it;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// A name in the store with its backslash escapes taken out.
wxString unescapedName(const wxString& name)
{
    wxString out;
    for (auto it = name.begin(); it != name.end(); ++it)
    {
        if (*it == '\\' && ++it == name.end())
            break;
        out += *it;
    }
    return out;
}

// The store's files read around the two lines the toolkit's reader cannot
// take (it stops on an assertion, which a user would see as a dialog and a
// host must never see): a group header naming a group given before in the
// same file, and a value with no name. readable is the text the toolkit can
// read instead, meaning what the files mean: each group's lines gathered
// under its first header (the machine's file first, so the user's values
// win), values with no name left out. problem says which file, which line
// and why, or is empty when both files read as they are.
struct StoreReading
{
    wxString readable;
    std::string problem;
};

StoreReading readAroundFaults(const std::vector<std::pair<std::string, wxString>>& files)
{
    struct Group
    {
        wxString header; // empty for the values outside every group
        wxString body;
    };
    std::vector<Group> groups(1);
    std::map<wxString, size_t> byPath; // the group's path in lower case, as the toolkit compares them
    StoreReading reading;
    for (const auto& [file, text] : files)
    {
        auto fault = [&, &file = file](int line, const std::string& why)
        {
            if (reading.problem.empty())
                reading.problem =
                    (file == configStoreLocalFile() ? "" : "in " + file + ", ") + lineNumber(line) + why;
        };
        std::map<wxString, int> headerLines; // where each group began in this file
        size_t current = 0;
        int number = 0;
        for (const wxString& line : storeLines(text))
        {
            ++number;
            // The toolkit reads a line up to its first zero character.
            wxString rest = line.BeforeFirst('\0');
            size_t start = 0;
            while (start < rest.length() && wxIsspace(rest[start]))
                ++start;
            rest.erase(0, start);
            if (rest.StartsWith("["))
            {
                // The group's name runs to the first "]" not escaped by a backslash.
                size_t end = 1;
                while (end < rest.length() && rest[end] != ']')
                    end += rest[end] == '\\' ? 2 : 1;
                if (end < rest.length())
                {
                    const wxString name = rest.Mid(1, end - 1);
                    wxArrayString parts;
                    wxSplitPath(parts, "/" + unescapedName(name));
                    wxString path;
                    for (const wxString& part : parts)
                        path += "/" + part.Lower();
                    if (path.empty())
                    {
                        current = 0;
                        continue;
                    }
                    if (auto [first, isNew] = headerLines.emplace(path, number); !isNew)
                    {
                        fault(number, " gives the group [" + name.utf8_string() +
                                          "] a second time (it began at " + lineNumber(first->second) + ")");
                        current = byPath.at(path);
                        continue;
                    }
                    const auto [known, isNew] = byPath.emplace(path, groups.size());
                    if (isNew)
                        groups.push_back({line, {}});
                    current = known->second;
                    continue;
                }
            }
            else if (!rest.empty() && rest[0] != ';' && rest[0] != '#')
            {
                // A value's name runs to the first "=" not escaped by a backslash.
                size_t end = 0;
                while (end < rest.length() && rest[end] != '=')
                    end += rest[end] == '\\' ? 2 : 1;
                if (end < rest.length() && unescapedName(rest.Left(end).Trim()).empty())
                {
                    fault(number, " holds a value with no name");
                    continue;
                }
            }
            groups[current].body += line + "\n";
        }
    }
    if (reading.problem.empty())
        return reading;
    for (const Group& group : groups)
        reading.readable += (group.header.empty() ? wxString() : group.header + "\n") + group.body;
    return reading;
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
        s.problem = prepareLocalFile(local);
        const StoreReading reading = readAroundFaults(
            {{configStoreGlobalFile(), storeText(configStoreGlobalFile())}, {local, storeText(local)}});
        if (s.problem.empty())
            s.problem = reading.problem;
        s.savable = s.problem.empty();
        std::unique_ptr<wxFileConfig> config;
        if (!reading.problem.empty())
        {
            // Read only, from the text around the faults: the file stays as
            // the user left it until they repair it.
            wxStringInputStream readable(reading.readable);
            config = std::make_unique<wxFileConfig>(readable, wxConvUTF8);
        }
        else
        {
            // UTF-8 both ways: the toolkit's automatic choice would write a file it
            // read as UTF-16 back without its mark, and no record would read again.
            config = std::make_unique<wxFileConfig>(
                wxString("Sonadrix 2"), wxString("Orbenic"), wxString::FromUTF8(local),
                wxString::FromUTF8(configStoreGlobalFile()),
                wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE, wxConvUTF8);
        }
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

std::string configStoreProblem()
{
    configStore();
    return store().problem;
}

void closeConfigStore()
{
    Store*& s = storeSlot();
    delete s;
    s = nullptr;
}
