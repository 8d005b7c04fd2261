/*
 * Locates the parts of the installation and offers small path and text helpers. Each getter builds
 * its path under getInstallDir, which checks the base folder first. The getter then checks its
 * part and, through missingPart, shows the fatal box when it is missing; the user-effects folder
 * is created instead. Graphic lookups reject names that could leave the Graphics folder, try the
 * direct path, then fall back to a depth-first search that remembers each folder entered by device
 * and inode.
 */
#include "services/Installation.h"

#include "services/HtmlPage.h"
#include "services/Messages.h"
#include "services/Preferences.h"
#include "services/ProcessRole.h"

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace
{

// Shows the "Fatal Error" box for a missing part of the installation. The
// path comes from the settings: it is shown as written, never as markup.
void missingPart(const char* what, const std::string& path)
{
    stopOnFatal(std::string(what) + "\n[" + escapeHtml(path) + "]\nPlease reinstall Sonadrix.", "Fatal Error",
                true);
}

std::string checkedPart(const char* suffix, const char* what)
{
    // getInstallDir reports a missing base folder before the part is looked at, so a missing
    // installation names that folder rather than each part.
    std::string path = getInstallDir() + suffix;
    if (!fileExists(path))
        missingPart(what, path);
    return path;
}

bool isFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder reached twice (through a link) is searched once: a link back to a
// parent would otherwise make the search endless.
using Visited = std::set<std::pair<dev_t, ino_t>>;

std::string searchTree(const std::string& folder, const std::string& name, Visited& visited)
{
    struct stat st;
    // stat follows links, so a linked folder carries its target's device and inode; a second visit
    // returns empty and the caller goes on with its next entry.
    if (::stat(folder.c_str(), &st) != 0 || !visited.insert({st.st_dev, st.st_ino}).second)
        return {};
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return {};
    std::string found;
    while (found.empty())
    {
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        std::string entryName = entry->d_name;
        // Skips ".", ".." and every other entry whose name starts with a dot.
        if (entryName.empty() || entryName[0] == '.')
            continue;
        std::string path = folder + "/" + entryName;
        // A folder is entered, never compared with name. The loop stops at the first hit, so which
        // copy is found depends on the order readdir gives.
        if (isFolder(path))
            found = searchTree(path, name, visited);
        else if (entryName == name)
            found = path;
    }
    ::closedir(dir);
    return found;
}

// True when name, taken relative to a folder, stays inside it.
bool staysInside(const std::string& name)
{
    if (name.empty() || name[0] == '/')
        return false;
    std::size_t start = 0;
    // Checks each "/"-separated part, including the empty part after a trailing "/": "a/../b"
    // fails at its second part, while "a/..b" passes, as only a part equal to ".." counts.
    while (start <= name.size())
    {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

std::string getInstallDir()
{
    if (!fileExists(gInstallDir))
        missingPart("Could not find installation directory", gInstallDir);
    return gInstallDir;
}

std::string getUserEffectsDir()
{
    std::string path = getInstallDir() + "/User Effects";
    normalizeSlashes(path);
    if (!fileExists(path))
    {
        ::mkdir(path.c_str(), 0777);
        if (!isFolder(path))
            stopOnFatal("Could not create folder " + escapeHtml(path) + "\n Please reinstall Sonadrix",
                        "Error", true);
    }
    return path;
}

std::string getFactoryEffectsDir()
{
    return checkedPart("/Factory Effects", "Could not find algorithms directory");
}

std::string getGraphicsDir()
{
    return checkedPart("/Graphics", "Could not find graphics directory");
}

std::string getHelpDir()
{
    return checkedPart("/Help", "Could not find HTML help directory");
}

std::string getDefaultEffectPath()
{
    return checkedPart("/default.pub", "Could not find default algorithm");
}

std::string findGraphicFile(const std::string& name)
{
    std::string relative = name;
    normalizeSlashes(relative);
    if (!staysInside(relative))
        return {};
    std::string graphics = getGraphicsDir();
    std::string path = graphics + "/" + relative;
    normalizeSlashes(path);
    // A folder at the direct place is not taken. The search below compares single entry names, so
    // a name holding "/" is found only at its direct place.
    if (fileExists(path) && !isFolder(path))
        return path;
    return findFileRecursive(graphics, relative);
}

std::string findFileRecursive(const std::string& folder, const std::string& name)
{
    Visited visited;
    return searchTree(folder, name, visited);
}

bool fileExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

void normalizeSlashes(std::string& path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
}

int stringToInt(const std::string& text)
{
    std::size_t i = 0;
    // Skips blanks and the control characters from tab to carriage return, then at most one sign.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        value = value * 10 + (text[i] - '0');
        // Capped at INT_MAX + 1 so that the negative side reaches INT_MIN: "-2147483648" gives
        // INT_MIN, "99999999999" gives INT_MAX, and " +12abc" gives 12.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1; // saturates; more digits change nothing
    }
    if (negative)
        return value > INT_MAX ? INT_MIN : -static_cast<int>(value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

std::string FilePath::fileName(bool withExtension) const
{
    if (!exists())
        return {};
    // Either separator counts: "C:\fx\a.b.pub" without extension gives "a.b", while a name whose
    // only dot comes first, like ".cfg", stays whole.
    std::size_t slash = mPath.find_last_of("/\\");
    if (slash == std::string::npos)
        return {};
    std::string name = mPath.substr(slash + 1);
    if (!withExtension)
    {
        std::size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot != 0)
            name.resize(dot);
    }
    return name;
}
