// The memory room a sound-file load weighs itself against.
#include "audio/MemoryRoom.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace
{

MemorySources& sources()
{
    static MemorySources s;
    return s;
}

// The first line of a small file, or nothing.
bool firstLine(const std::string& path, std::string& out)
{
    std::ifstream in(path);
    return bool(std::getline(in, out));
}

// A whole number of bytes (or kB) as the kernel writes one: digits only,
// then at most white space. Anything else (a sign, a fraction, a value past
// 64 bits, "max") cannot be read.
bool parseNumber(std::string_view text, uint64_t& out)
{
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, out);
    return error == std::errc() && at != text.data() &&
           std::all_of(at, end, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// A mount point as mountinfo writes it: space, tab, newline and backslash as
// three octal digits after a backslash.
std::string unescape(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i)
    {
        if (field[i] == '\\' && i + 3 < field.size())
        {
            const std::string digits = field.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; }))
            {
                out += char(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// The folders of a path that starts with "/", or nothing when it does not or
// steps out of where it starts ("." or ".."): such a path cannot be placed.
bool folders(const std::string& path, std::vector<std::string>& out)
{
    out.clear();
    if (path.empty() || path.front() != '/')
        return false;
    std::istringstream parts(path);
    for (std::string part; std::getline(parts, part, '/');)
    {
        if (part == "." || part == "..")
            return false;
        if (!part.empty())
            out.push_back(part);
    }
    return true;
}

// The cgroup2 mount: the hierarchy's folder it shows (its root) and where.
bool cgroup2Mount(const std::string& mountinfo, std::string& root, std::string& point)
{
    std::ifstream in(mountinfo);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string word; fields >> word;)
            f.push_back(word);
        const auto dash = std::find(f.begin(), f.end(), "-");
        if (f.size() < 5 || dash == f.end() || dash + 1 == f.end() || *(dash + 1) != "cgroup2")
            continue;
        root = unescape(f[3]);
        point = unescape(f[4]);
        return true;
    }
    return false;
}

// The process's group in the cgroup2 hierarchy ("0::/path").
bool cgroupPath(const std::string& cgroup, std::string& path)
{
    std::ifstream in(cgroup);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("0::", 0) == 0)
        {
            path = line.substr(3);
            return true;
        }
    return false;
}

// MemAvailable in bytes; no limit when it cannot be read or does not fit in
// 64 bits as bytes.
uint64_t memAvailable(const std::string& meminfo)
{
    std::ifstream in(meminfo);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::string name, value;
        if (!(fields >> name) || name != "MemAvailable:")
            continue;
        uint64_t kib = 0;
        if (!(fields >> value) || !parseNumber(value, kib) || kib > UINT64_MAX / 1024)
            return UINT64_MAX;
        return kib * 1024;
    }
    return UINT64_MAX;
}

// The group's file cache that the kernel drops first when the group needs
// memory (memory.stat's "inactive_file"); 0 when it cannot be read. The
// active file cache is left out: it holds what the group reads often (its
// own program and libraries among it), which the kernel gives up only after
// the inactive list and at the price of reading it again.
uint64_t reclaimableCache(const std::string& folder)
{
    std::ifstream in(folder + "/memory.stat");
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::string name, value;
        uint64_t bytes = 0;
        if (fields >> name >> value && name == "inactive_file")
            return parseNumber(value, bytes) ? bytes : 0;
    }
    return 0;
}

// The room under one group's limit: memory.max less what the group holds
// and cannot give back. No limit when either figure cannot be read.
uint64_t groupRoom(const std::string& folder)
{
    std::string max, current;
    uint64_t limit = 0, used = 0;
    if (!firstLine(folder + "/memory.max", max) || !parseNumber(max, limit) ||
        !firstLine(folder + "/memory.current", current) || !parseNumber(current, used))
        return UINT64_MAX;
    used -= std::min(used, reclaimableCache(folder));
    return limit > used ? limit - used : 0;
}

// The smallest room under the limits of the group whose folders below the
// mount point are given and of every group above it up to the mount point:
// each group's room bounds the room of the groups below it.
uint64_t cgroupRoom(const std::string& point, const std::vector<std::string>& below)
{
    std::string folder = point;
    uint64_t room = groupRoom(folder);
    for (const std::string& part : below)
    {
        if (folder.back() != '/')
            folder += '/';
        folder += part;
        room = std::min(room, groupRoom(folder));
    }
    return room;
}

} // namespace

uint64_t memoryRoom(const MemorySources& from)
{
    uint64_t room = memAvailable(from.meminfo);
    std::string root, point, path;
    std::vector<std::string> rootFolders, pointFolders, groupFolders;
    // A mount point, a root or a group that is not a plain path from "/"
    // cannot be placed: the groups set no limit then.
    if (cgroup2Mount(from.mountinfo, root, point) && cgroupPath(from.cgroup, path) &&
        folders(root, rootFolders) && folders(point, pointFolders) && folders(path, groupFolders) &&
        groupFolders.size() >= rootFolders.size() &&
        std::equal(rootFolders.begin(), rootFolders.end(), groupFolders.begin()))
    {
        // The group's folders below the mount point (a mount of a folder of
        // the hierarchy, as in a container, shows the part below it).
        const std::vector<std::string> below(groupFolders.begin() + static_cast<long>(rootFolders.size()),
                                             groupFolders.end());
        std::string mount;
        for (const std::string& part : pointFolders)
            mount += "/" + part;
        room = std::min(room, cgroupRoom(mount.empty() ? "/" : mount, below));
    }
    return room;
}

uint64_t memoryRoom()
{
    return memoryRoom(sources());
}

void setMemorySources(const MemorySources& from)
{
    sources() = from;
}

uint64_t addressSpaceLeft()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return UINT64_MAX;
    std::ifstream status("/proc/self/status");
    std::string line;
    uint64_t kiB = 0;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
        {
            std::istringstream(line.substr(7)) >> kiB;
            break;
        }
    const uint64_t mapped = kiB * 1024;
    return limit.rlim_cur > mapped ? uint64_t(limit.rlim_cur) - mapped : 0;
}
