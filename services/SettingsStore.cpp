/*
 * Keeps machine settings in a text file under the XDG config folder, one "text Name=value" or
 * "number Name=value" line per value. SettingsKey::open reads the file into entries. Lookups
 * ignore ASCII case, and the first line naming a value wins. Each write reads the file again,
 * updates or appends one entry and replaces the whole file through a temporary file and a rename,
 * then keeps those entries. A missing "InstallDir" reads as the built-in folder, which
 * setBuiltInInstallDir can replace.
 */
#include "services/SettingsStore.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

#ifndef SDX_DEFAULT_INSTALL_DIR
// With these empty defaults isFolder fails for both folders, so the built-in folder is empty and
// readText reports a missing "InstallDir" as missing.
#define SDX_DEFAULT_INSTALL_DIR ""
#endif
#ifndef SDX_INSTALLED_DATA_DIR
#define SDX_INSTALLED_DATA_DIR ""
#endif
#ifndef SDX_DATA_FROM_PROGRAM
#define SDX_DATA_FROM_PROGRAM ""
#endif

namespace
{

// A settings file larger than this is damaged: only its beginning is read.
constexpr std::size_t kMaxSettingsFileBytes = 1 << 20;

bool isFolder(const std::string& path)
{
    struct stat st
    {
    };
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder compiled in; when that is gone (a build tree removed after the
// installation), the folder the installation puts the data in.
std::string compiledInDir()
{
    const std::string dir = SDX_DEFAULT_INSTALL_DIR;
    const std::string installed = SDX_INSTALLED_DATA_DIR;
    // When both folders are missing, the compiled-in one is still returned.
    if (!isFolder(dir) && isFolder(installed))
        return installed;
    return dir;
}

std::string& builtInDir()
{
    // Computed on first use only; setBuiltInInstallDir assigns to this same static, so a change
    // holds for the rest of the process.
    static std::string dir = compiledInDir();
    return dir;
}

char lowerAscii(char c)
{
    // Only ASCII letters change, so bytes of non-ASCII names must match exactly.
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

std::string lowerName(std::string_view name)
{
    std::string out(name);
    std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
    return out;
}

bool validName(std::string_view name)
{
    // Rejects what would break the line format: '=' ends the name, a space separates the type
    // word, and line breaks end a line.
    if (name.empty())
        return false;
    for (char c : name)
        if (c == '=' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0')
            return false;
    return true;
}

std::string escapeText(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s)
    {
        // Only backslash, LF and CR are escaped; '=' in a value is written raw, since parseLine
        // splits at the first '='.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string unescapeText(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
    {
        // A backslash before any other character, or at the end, is kept: "C:\x" reads back
        // unchanged.
        if (s[i] == '\\' && i + 1 < s.size())
        {
            char n = s[i + 1];
            if (n == '\\' || n == 'n' || n == 'r')
            {
                out += n == 'n' ? '\n' : n == 'r' ? '\r' : '\\';
                ++i;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool parseNumber(std::string_view s, int& out)
{
    // Only trailing blanks are trimmed; from_chars rejects leading blanks and '+', so "42 " gives
    // 42 while " 42", "+42", "42x" and "3000000000" all fail.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    if (s.empty())
        return false;
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        return false; // not a number, or beyond 32 bits
    out = v;
    return true;
}

// One line of the file as a value; false for comments, blanks and garbage.
bool parseLine(std::string_view line, SettingsKey::Entry& e)
{
    // Dropping the CR lets files with CRLF line ends parse.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line[start] == '#')
        return false;
    line.remove_prefix(start);
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    std::string_view head = line.substr(0, eq);
    std::string_view value = line.substr(eq + 1);
    e.type = SettingsKey::Type::Text;
    // Without a type word a line is text, so "Name=x" is text; an unknown word such as "long
    // Name=1" rejects the line.
    if (std::size_t sp = head.find(' '); sp != std::string_view::npos)
    {
        std::string_view type = head.substr(0, sp);
        if (type == "text")
            e.type = SettingsKey::Type::Text;
        else if (type == "number")
            e.type = SettingsKey::Type::Number;
        else
            return false;
        head.remove_prefix(sp + 1);
    }
    if (!validName(head))
        return false;
    e.name.assign(head);
    // Number values stay raw until readNumber parses them, so a malformed number still claims its
    // name and hides any later line naming it.
    e.value = e.type == SettingsKey::Type::Text ? unescapeText(value) : std::string(value);
    return true;
}

std::vector<SettingsKey::Entry> readEntries(const std::string& path)
{
    std::vector<SettingsKey::Entry> entries;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return entries;
    std::string text;
    char buf[8192];
    std::size_t n;
    // Stops at the cap and trims the last chunk to fit; a line cut at the cap is parsed like any
    // other.
    while (text.size() < kMaxSettingsFileBytes && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, std::min(n, kMaxSettingsFileBytes - text.size()));
    std::fclose(f);

    // The names seen so far, lower-cased: a file at the size cap holds tens of
    // thousands of lines, and the plug-in reads it at every instance.
    std::unordered_set<std::string> seen;
    std::string_view rest(text);
    while (!rest.empty())
    {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        // With no newline left, the rest of the text is the last line.
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        SettingsKey::Entry e;
        // Comments and unparsed lines are never kept, so the next write drops them from the file.
        if (!parseLine(line, e))
            continue;
        if (seen.insert(lowerName(e.name)).second) // the first of two lines naming one value holds
            entries.push_back(std::move(e));
    }
    return entries;
}

std::string serialise(const std::vector<SettingsKey::Entry>& entries)
{
    std::string out = "# Sonadrix 2 machine settings: one value a line, \"text Name=value\" or "
                      "\"number Name=value\".\n";
    for (const auto& e : entries)
    {
        if (e.type == SettingsKey::Type::Number)
            out += "number " + e.name + "=" + e.value + "\n";
        else
            out += "text " + e.name + "=" + escapeText(e.value) + "\n";
    }
    return out;
}

// Writes text to a temporary file beside path and renames it over path.
bool replaceFile(const std::string& path, const std::string& text)
{
    // mkstemp fills in the six X's in place, in the same folder, so the later rename stays on one
    // file system.
    std::string tmp = path + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0)
        return false;
    bool ok = true;
    const char* p = text.data();
    std::size_t left = text.size();
    // Repeats until every byte is written: a partial write advances the pointer, EINTR retries,
    // and zero or any other error fails.
    while (ok && left > 0)
    {
        ssize_t w = ::write(fd, p, left);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            ok = false;
        else
        {
            p += w;
            left -= std::size_t(w);
        }
    }
    if (ok)
        ok = ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    // The rename replaces the file in one step, so a reader sees either the old file or the new
    // one.
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0)
        ok = false;
    // On any failure the temporary file is removed and the settings file is left as it was.
    if (!ok)
        ::unlink(tmp.c_str());
    return ok;
}

void createFolder()
{
    std::error_code ec;
    std::filesystem::create_directories(SettingsKey::folderPath(), ec); // a failure shows at the first write
}

} // namespace

std::string dataFolderBesideProgram()
{
    const std::string relative = SDX_DATA_FROM_PROGRAM;
    std::error_code ec;
    // Any failure to read the link gives an empty result instead of a guessed folder.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (relative.empty() || ec || program.empty())
        return {};
    const std::filesystem::path folder = (program.parent_path() / relative).lexically_normal();
    std::string path = folder.string();
    // Trailing slashes go, but a lone "/" stays.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // The default effect marks an installation's data folder.
    return std::filesystem::is_regular_file(folder / "default.pub", ec) ? path : std::string();
}

const std::string& builtInInstallDir()
{
    return builtInDir();
}

void setBuiltInInstallDir(const std::string& folder)
{
    builtInDir() = folder;
}

std::string SettingsKey::folderPath()
{
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') // relative values are ignored, as the XDG rules say
        base = xdg;
    else
    {
        const char* home = std::getenv("HOME");
        if (!home || !home[0])
        {
            const passwd* pw = ::getpwuid(::getuid());
            home = pw ? pw->pw_dir : "/tmp";
        }
        base = std::string(home) + "/.config";
    }
    return base + "/Orbenic/Sonadrix 2";
}

std::string SettingsKey::filePath()
{
    return folderPath() + "/machine.conf";
}

SettingsKey SettingsKey::open()
{
    createFolder();
    SettingsKey key;
    key.mEntries = readEntries(filePath());
    return key;
}

const SettingsKey::Entry* SettingsKey::find(const std::string& name) const
{
    // Linear search that returns the first entry whose name matches ignoring ASCII case.
    for (const auto& e : mEntries)
        if (sameName(e.name, name))
            return &e;
    return nullptr;
}

bool SettingsKey::has(const std::string& name) const
{
    return find(name) != nullptr;
}

bool SettingsKey::readNumber(const std::string& name, int& out) const
{
    const Entry* e = find(name);
    // parseNumber assigns only on success, so a missing, text-typed or malformed value leaves out
    // as the caller set it.
    return e && e->type == Type::Number && parseNumber(e->value, out);
}

bool SettingsKey::readText(const std::string& name, std::string& out) const
{
    const Entry* e = find(name);
    if (!e)
    {
        // The fallback applies only when no line names "InstallDir"; a stored value wins even when
        // empty.
        if (sameName(name, "InstallDir") && !builtInDir().empty())
        {
            out = builtInDir();
            return true;
        }
        return false;
    }
    // A number-typed "InstallDir" reads as false and gets no fallback.
    if (e->type != Type::Text)
        return false;
    out = e->value;
    return true;
}

bool SettingsKey::writeNumber(const std::string& name, int value)
{
    return write(Entry{Type::Number, name, std::to_string(value)});
}

bool SettingsKey::writeText(const std::string& name, const std::string& value)
{
    return write(Entry{Type::Text, name, value});
}

bool SettingsKey::write(Entry entry)
{
    // An invalid name fails before the folder or the file is touched.
    if (!validName(entry.name))
        return false;
    createFolder();
    // Start from what is on disk now: another workbench may have stored values since this key was opened.
    std::vector<Entry> entries = readEntries(filePath());
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const Entry& e) { return sameName(e.name, entry.name); });
    if (it != entries.end())
    {
        it->type = entry.type; // the stored spelling of the name stays
        it->value = entry.value;
    }
    else
        entries.push_back(entry);
    // On failure mEntries keeps what open or the last successful write gave.
    if (!replaceFile(filePath(), serialise(entries)))
        return false;
    // Afterwards the key holds the file's current content, including values stored by others since
    // it was opened.
    mEntries = std::move(entries);
    return true;
}
