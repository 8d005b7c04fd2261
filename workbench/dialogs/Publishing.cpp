#include "workbench/dialogs/Publishing.h"

#include "services/EffectRegistry.h"
#include "services/HtmlPage.h"
#include "services/Installation.h"
#include "services/Messages.h"
#include "services/Preferences.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

const char* const kPackageFolder = "/Sonadrix 2";
const char* const kUserEffectsFolder = "/User Effects";

// rest = what follows folder in path, when path is folder or lies below it.
bool isUnder(const std::string& path, const std::string& folder, std::string& rest)
{
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0)
        return false;
    if (path.size() > folder.size() && path[folder.size()] != '/')
        return false;
    rest = path.substr(folder.size());
    return true;
}

// A relative folder may not climb out of the VST folder.
bool staysInside(const std::string& relative)
{
    size_t start = 0;
    while (start <= relative.size())
    {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        if (relative.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

std::string libraryFileName(const CPluginManagerData& item)
{
    return "/" + item.name + kPluginFileExtension;
}

// Copies source to target through a temporary file in the target's folder,
// renamed over the target at the end.
bool copyThroughTemporary(const std::string& source, const std::string& target)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const size_t slash = target.find_last_of('/');
    std::string tmpl =
        (slash == std::string::npos ? std::string(".") : target.substr(0, slash)) + "/.publish-XXXXXX";
    std::vector<char> tmpName(tmpl.begin(), tmpl.end());
    tmpName.push_back('\0');
    const int out = ::mkostemp(tmpName.data(), O_CLOEXEC);
    if (out < 0)
    {
        ::close(in);
        return false;
    }
    bool ok = true;
    std::vector<char> buffer(1 << 16);
    for (;;)
    {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;)
        {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
            {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    ::close(in);
    // A plug-in is a library: readable and loadable by everybody, like the original.
    ok = ok && ::fchmod(out, 0755) == 0 && ::fsync(out) == 0;
    ok = (::close(out) == 0) && ok;
    ok = ok && ::rename(tmpName.data(), target.c_str()) == 0;
    if (!ok)
        ::unlink(tmpName.data());
    return ok;
}

bool isDirectory(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The other file of a plain and encrypted pair ("Echo.pub" <-> "Echo.enc").
std::string twinPath(const CPluginManagerData& item)
{
    return item.folderPath + "/" + item.name + (item.encrypted() ? ".pub" : ".enc");
}

// A plain file and its encrypted copy publish to one plug-in file: it is the
// item's whose file the record points at. A record naming neither file (or
// none at all) leaves it with the plain file, or with a file that has no twin.
bool ownsPublishedFile(const CPluginManagerData& item)
{
    std::string recorded;
    int vstId = 0;
    const bool hasRecord = lookupEffect(item.name, recorded, vstId);
    if (hasRecord && recorded == item.filePath())
        return true;
    const std::string twin = twinPath(item);
    if (!fileExists(twin))
        return true;
    if (hasRecord && recorded == twin)
        return false;
    return !item.encrypted();
}

} // namespace

std::string effectNameOfFile(const std::string& fileName)
{
    std::string name = fileName;
    for (const char* ext : {".enc", ".pub"})
    {
        const size_t at = name.find(ext);
        if (at != std::string::npos)
            name.erase(at, 4);
    }
    return name;
}

CPluginManagerData CPluginManagerData::forEffect(const std::string& fileName, const std::string& folderPath,
                                                 bool userEffect)
{
    CPluginManagerData d;
    d.fileName = fileName;
    d.name = effectNameOfFile(fileName);
    d.folderPath = folderPath;
    d.userEffect = userEffect;
    return d;
}

bool CPluginManagerData::encrypted() const
{
    return fileName.size() > 4 && fileName.compare(fileName.size() - 4, 4, ".enc") == 0;
}

bool vstFolderExists()
{
    // The default folder counts as there: the first publish makes it.
    return fileExists(gVstDir) || (!gVstDir.empty() && gVstDir == defaultVstDir());
}

bool publishedRelativeFolder(const CPluginManagerData& item, std::string& relative)
{
    std::string rest;
    if (isUnder(item.folderPath, getFactoryEffectsDir(), rest))
        relative = rest;
    else if (isUnder(item.folderPath, getUserEffectsDir(), rest))
        relative = kUserEffectsFolder + rest;
    else
        return false;
    return staysInside(relative);
}

std::string publishedLibraryPath(const CPluginManagerData& item)
{
    std::string relative;
    if (publishedRelativeFolder(item, relative))
        return gVstDir + kPackageFolder + relative + libraryFileName(item);
    return item.folderPath + libraryFileName(item);
}

void updateInstalledState(CPluginManagerData& item)
{
    if (!vstFolderExists() || item.isFolder || !isValidEffectName(item.name))
        return;
    item.installed = fileExists(publishedLibraryPath(item)) && ownsPublishedFile(item);
}

bool createTargetFolders(const CPluginManagerData& item, std::string& relative)
{
    std::string inner;
    if (!publishedRelativeFolder(item, inner))
        return false;
    // From the VST folder inwards, one level at a time.
    std::vector<std::string> levels{kPackageFolder};
    for (size_t start = 1; start < inner.size();)
    {
        size_t end = inner.find('/', start);
        if (end == std::string::npos)
            end = inner.size();
        if (end > start)
            levels.push_back(inner.substr(start - 1, end - start + 1));
        start = end + 1;
    }
    std::string folder = gVstDir;
    relative.clear();
    for (const std::string& level : levels)
    {
        folder += level;
        relative += level;
        if (!isDirectory(folder) && ::mkdir(folder.c_str(), 0777) != 0 && !isDirectory(folder))
        {
            showMessage("Could not create folder " + escapeHtml(folder), "Error");
            return false;
        }
    }
    return true;
}

bool installEffect(CPluginManagerData& item)
{
    if (item.isFolder)
        return false;
    // The name becomes a file name in the VST folder and a key of the store.
    if (!isValidEffectName(item.name))
    {
        showMessage("The effect name \"" + escapeHtml(item.name) +
                        "\" cannot be published:\n"
                        "it may not contain \"/\" or be \".\" or \"..\".",
                    "Error");
        return false;
    }
    int auid = 0;
    int vstId = 0;
    bool recorded = false;
    assignVstId(item.name, item.filePath(), false, auid, vstId, &recorded);
    if (!recorded)
        return false; // already reported: a copy without its record would load no effect
    if (!vstFolderExists())
        return false;
    std::error_code ignored; // a folder that cannot be made is reported below, level by level
    std::filesystem::create_directories(gVstDir, ignored);
    std::string relative;
    if (!createTargetFolders(item, relative))
        return false;
    const std::string source = getInstallDir() + "/" + kPluginLibraryName;
    const std::string target = gVstDir + relative + libraryFileName(item);
    if (!copyThroughTemporary(source, target))
    {
        showMessage("Failed copying plugcase " + escapeHtml(source) + " to " + escapeHtml(target), "Error");
        return false;
    }
    item.installed = true;
    return true;
}

bool uninstallEffect(CPluginManagerData& item)
{
    if (item.isFolder || !isValidEffectName(item.name) || !vstFolderExists())
        return false;
    std::string relative;
    if (!publishedRelativeFolder(item, relative))
        return false;
    const std::string target = gVstDir + kPackageFolder + relative + libraryFileName(item);
    if (!fileExists(target) || ::unlink(target.c_str()) != 0)
        return false;
    item.installed = false;
    return true;
}

bool deleteEffectFile(const CPluginManagerData& item)
{
    if (item.isFolder)
        return false;
    if (!item.userEffect)
    {
        showMessage("Attention : " + escapeHtml(item.name) +
                        " is a Factory Effect. You can not delete this effect.",
                    "Plugin Manager Info", true);
        return false;
    }
    const std::string path = item.filePath();
    return fileExists(path) && ::unlink(path.c_str()) == 0;
}

DeleteOutcome deleteEffect(CPluginManagerData& item)
{
    DeleteOutcome outcome;
    if (item.isFolder)
        return outcome;
    // A factory effect is refused before anything happens to its plug-in.
    if (!item.userEffect)
    {
        deleteEffectFile(item);
        return outcome;
    }
    static const char* const kWarning =
        "This will <b>permanently</b> delete the VST plugins <b>and the Sonadrix effect file!</b><p>There is "
        "no way "
        "to undo this - your effect will be gone forever. Proceed with caution!";
    // The designer sees exactly which files go: the other file of a plain
    // and encrypted pair is not among them.
    std::string warning = kWarning;
    warning += "<p>Files to be deleted:<br>" + escapeHtml(item.filePath());
    if (item.installed)
        warning += "<br>" + escapeHtml(publishedLibraryPath(item));
    if (item.installed)
        outcome.confirmed = askWithCheckbox(warning, "Plugin Manager Info",
                                            "Yes, I want to delete the effect.", true, true, false);
    else
        outcome.confirmed = askWithCheckbox(warning, "DELETE EFFECT",
                                            "Yes, I really want to delete the effect!", true, true, false);
    if (!outcome.confirmed)
        return outcome;
    if (item.installed)
        outcome.uninstalled = uninstallEffect(item);
    outcome.deleted = deleteEffectFile(item);
    // The record would point a host's plug-in at a file that is gone.
    if (outcome.deleted)
        forgetEffect(item.name, item.filePath());
    return outcome;
}
