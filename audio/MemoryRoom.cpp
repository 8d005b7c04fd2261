// The memory room a sound-file load weighs itself against.
#include "audio/MemoryRoom.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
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

bool parseNumber(const std::string& text, uint64_t& out)
{
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, out);
    return error == std::errc() && at != text.data();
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

uint64_t memAvailable(const std::string& meminfo)
{
    std::ifstream in(meminfo);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::string name;
        uint64_t kib = 0;
        if (fields >> name >> kib && name == "MemAvailable:")
            return kib * 1024;
    }
    return UINT64_MAX;
}

// The room under the limits of the group at folder and every group above
// it up to the mount point.
uint64_t cgroupRoom(std::string folder, const std::string& point)
{
    uint64_t room = UINT64_MAX;
    for (;;)
    {
        std::string max, current;
        uint64_t limit = 0, used = 0;
        if (firstLine(folder + "/memory.max", max) && parseNumber(max, limit) &&
            firstLine(folder + "/memory.current", current) && parseNumber(current, used))
            room = std::min(room, limit > used ? limit - used : 0);
        if (folder.size() <= point.size())
            return room;
        folder.erase(folder.find_last_of('/'));
    }
}

} // namespace

uint64_t memoryRoom(const MemorySources& from)
{
    uint64_t room = memAvailable(from.meminfo);
    std::string root, point, path;
    if (cgroup2Mount(from.mountinfo, root, point) && cgroupPath(from.cgroup, path) &&
        (root == "/" || path == root || path.rfind(root + "/", 0) == 0))
    {
        // The group's folder below the mount point (a mount of a folder of
        // the hierarchy, as in a container, shows the part below it).
        std::string below = root == "/" ? path : path.substr(root.size());
        while (!below.empty() && below.back() == '/')
            below.pop_back();
        while (point.size() > 1 && point.back() == '/')
            point.pop_back();
        room = std::min(room, cgroupRoom(point + below, point));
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
