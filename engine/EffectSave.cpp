// Saving effects: plain or encrypted, through a temporary file beside the
// target that replaces it only once it is completely written, and the
// backup copy the Save command makes first.
#include "engine/CompoundModule.h"
#include "engine/EffectFile.h"
#include "engine/EffectFileWrapper.h"
#include "services/HtmlPage.h"
#include "services/Messages.h"
#include "services/SettingsStore.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const char* const kCouldNotCreate = "Could not create file [%s]";
const char* const kCouldNotWrite = "Could not write file [%s]\nThe file was left as it was";

std::string withPath(const char* pattern, const std::string& path)
{
    std::string text = pattern;
    const std::size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, escapeHtml(path));
    return text;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A symbolic link is replaced at the file it points to, not turned into a file.
std::string resolveTarget(const std::string& path)
{
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf))
        return buf;
    return path;
}

bool writeAll(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Creates a new file beside target with a name no one else uses; -1 when
// the folder does not let us.
int createTemporary(const std::string& target, std::string& tempPath)
{
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    const std::string stem = folderOf(target) + "/." + fileNameOf(target) + ".";
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        tempPath = stem + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                   std::to_string(rd() % 100000) + ".tmp";
        // 0666 less the umask, as any newly created file.
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

} // namespace

// ---------------------------------------------------------------- files

FileWriteResult writeFileReplacing(const std::string& path, std::string_view bytes)
{
    if (path.empty())
        return FileWriteResult::CannotCreate;
    const std::string target = resolveTarget(path);
    std::string temp;
    const int fd = createTemporary(target, temp);
    if (fd < 0)
        return FileWriteResult::CannotCreate;
    // A replaced file keeps its permissions.
    struct stat old
    {
    };
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    bool ok = writeAll(fd, bytes);
    ok = (::fsync(fd) == 0 || errno == EINVAL) && ok;
    ok = (::close(fd) == 0) && ok;
    if (!ok)
    {
        ::unlink(temp.c_str());
        return FileWriteResult::CannotWrite;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0)
    {
        ::unlink(temp.c_str());
        return FileWriteResult::CannotRename;
    }
    return FileWriteResult::Ok;
}

std::string backupPathFor(const std::string& path)
{
    std::string out = path;
    for (const char* ext : {".pub", ".pri"})
    {
        for (std::size_t at = out.find(ext); at != std::string::npos; at = out.find(ext, at + 4))
            out.replace(at, 4, ".bak");
    }
    return out;
}

bool makeBackupCopy(const std::string& path)
{
    const std::string backup = backupPathFor(path);
    // A path without ".pub" or ".pri" would be copied onto itself.
    if (backup == path)
        return false;
    auto file = DiskImageStore::instance()->open(path);
    if (!file->isOpened() || file->isMemory())
        return false;
    file->rewind("rb");
    std::string bytes;
    char chunk[65536];
    for (;;)
    {
        const int n = file->readBlock(chunk, 1, sizeof chunk);
        if (n <= 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    file->close();
    return writeFileReplacing(backup, bytes) == FileWriteResult::Ok;
}

// ---------------------------------------------------------------- scramble key

std::string effectScrambleKey()
{
    std::string key;
    if (SettingsKey::open().readText(kScrambleKeySetting, key) && key.size() == kScrambleKeyLength)
        return key;
    return kDefaultScrambleKey;
}

// ---------------------------------------------------------------- saving

bool CompoundModule::saveToFile(const std::string& path, bool scramble)
{
    const std::string oldName = getName();
    // The first section bears the file's name, as the readers expect.
    setName(effectBaseName(path));
    std::string text;
    serialize(text, scramble);
    const std::string bytes = scramble ? scrambleEffectText(text, effectScrambleKey()) : toCrLf(text);
    const FileWriteResult result = writeFileReplacing(path, bytes);
    if (result == FileWriteResult::Ok)
        return true;
    // A failed save leaves the effect as it was.
    setName(oldName);
    showMessage(withPath(result == FileWriteResult::CannotCreate ? kCouldNotCreate : kCouldNotWrite, path),
                "", true);
    return false;
}
