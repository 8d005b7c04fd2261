// The memory a sound-file load may take, from prepared /proc and cgroup
// files: what the system has available (swap left out), limited by the room
// under the limits of the process's group and of the groups above it; and a
// load that does not fit is refused with the sizes named.
#include "audio/MemoryRoom.h"
#include "audio/SoundFileReader.h"

#include "audio/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace audiotest;

namespace
{

constexpr uint64_t kMiB = 1024 * 1024;

void writeText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A group's limit and use, as memory.max and memory.current hold them.
struct Group
{
    std::string folder; // below the mount point ("" for the mount's own)
    std::string max;    // "max": no limit
    uint64_t current = 0;
};

// Prepared files: /proc/meminfo with MemAvailable (and SwapFree, which must
// not count), the process's cgroup line, a cgroup2 mount of the hierarchy's
// folder `root` at <dir>/cg root (mountinfo escapes the space), and groups.
MemorySources prepare(const TempDir& dir, uint64_t availableKiB, const std::string& root,
                      const std::string& processGroup, const std::vector<Group>& groups)
{
    MemorySources files{dir.file("meminfo"), dir.file("cgroup"), dir.file("mountinfo")};
    writeText(files.meminfo, "MemTotal:       16000000 kB\nMemFree:          100000 kB\nMemAvailable:   " +
                                 std::to_string(availableKiB) +
                                 " kB\nSwapTotal:      8000000 kB\nSwapFree:       " + "8000000 kB\n");
    writeText(files.cgroup, "12:memory:/old\n0::" + processGroup + "\n");
    const std::string point = dir.file("cg root");
    writeText(files.mountinfo, "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                               "30 22 0:26 " +
                                   root + " " + dir.file("cg\\040root") +
                                   " rw,nosuid shared:9 - cgroup2 cgroup2 rw,nsdelegate\n");
    for (const Group& g : groups)
    {
        writeText(point + g.folder + "/memory.max", g.max + "\n");
        writeText(point + g.folder + "/memory.current", std::to_string(g.current) + "\n");
    }
    return files;
}

TEST(MemoryRoom, IsWhatIsAvailableWithinTheRoomUnderEveryLimitAbove)
{
    const std::string scope = "/work.slice/sdx.scope";
    const struct
    {
        const char* name;
        std::string root; // the hierarchy's folder the mount shows
        std::vector<Group> groups;
        uint64_t room;
    } cases[] = {
        {"no limit set", "/", {{"", "max", 0}, {"/work.slice", "max", 0}, {scope, "max", 0}}, 4096 * kMiB},
        {"a limit on the group", "/", {{scope, std::to_string(300 * kMiB), 100 * kMiB}}, 200 * kMiB},
        {"a limit on the slice above",
         "/",
         {{scope, "max", 500 * kMiB}, {"/work.slice", std::to_string(1024 * kMiB), 900 * kMiB}},
         124 * kMiB},
        {"the smaller room of two",
         "/",
         {{scope, std::to_string(300 * kMiB), 100 * kMiB},
          {"/work.slice", std::to_string(1024 * kMiB), 974 * kMiB}},
         50 * kMiB},
        {"more used than the limit", "/", {{scope, std::to_string(100 * kMiB), 120 * kMiB}}, 0},
        {"a limit beyond what is available",
         "/",
         {{scope, std::to_string(64 * 1024 * kMiB), 0}},
         4096 * kMiB},
        // A container's mount shows its own group as the root.
        {"in a container", "/work.slice", {{"", std::to_string(1024 * kMiB), 1000 * kMiB}}, 24 * kMiB},
        {"a group outside the mount", "/other.slice", {{"", std::to_string(kMiB), 0}}, 4096 * kMiB},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        EXPECT_EQ(memoryRoom(prepare(dir, 4096 * 1024, c.root, scope, c.groups)), c.room);
    }

    // Nothing to read: no limit is known.
    TempDir empty;
    EXPECT_EQ(memoryRoom({empty.file("meminfo"), empty.file("cgroup"), empty.file("mountinfo")}), UINT64_MAX);
    // No cgroup2 hierarchy: what is available.
    TempDir v1;
    MemorySources files = prepare(v1, 2048, "/", scope, {{scope, std::to_string(kMiB), 0}});
    writeText(files.mountinfo, "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n");
    EXPECT_EQ(memoryRoom(files), 2 * kMiB);
}

// A load that would not fit in the room is refused, before any memory is
// taken for a file that states its length exactly, and as the buffers grow
// for an Ogg Vorbis file, which only hints at it.
TEST(MemoryRoom, BoundsWhatASoundFileLoadMayTake)
{
    TempDir dir;
    writeSilentWav(dir.file("long.wav"), 44100, 1, 5000000); // 20 MB of sound
    std::vector<uint8_t> samples;
    for (int k = 0; k < 44100 * 5; ++k)
        for (double f : {0.01, 0.02})
            putLe(samples, uint16_t(int16_t(9000.0 * std::sin(f * k))), 2);
    WavSpec tone;
    tone.data = samples;
    writeBytes(dir.file("tone.wav"), makeWav(tone));
    const int enc =
        TempDir::run({"oggenc", "-Q", "-q", "2", "-o", dir.file("tone.ogg"), dir.file("tone.wav")});

    const struct
    {
        const char* name;
        std::string path;
        uint64_t room;       // bytes
        const char* refused; // the message, or its start; null: it loads
    } cases[] = {
        {"a WAV file that fits", dir.file("long.wav"), 21000000, nullptr},
        {"a WAV file that does not", dir.file("long.wav"), 10000000,
         "There is not enough memory to load that sound file. It needs 20 MB to play, and 10 MB are free."},
        {"an Ogg file that fits", dir.file("tone.ogg"), 2000000, nullptr},
        {"an Ogg file that does not", dir.file("tone.ogg"), 1000000,
         "There is not enough memory to load that sound file. It needs "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (enc != 0 && c.path == dir.file("tone.ogg"))
            GTEST_SKIP() << "oggenc is not installed";
        TempDir files;
        setMemorySources(
            prepare(files, 64 * 1024 * 1024, "/", "/sdx.scope", {{"/sdx.scope", std::to_string(c.room), 0}}));
        SoundFileReader r;
        ASSERT_TRUE(r.open(c.path, 44100));
        EXPECT_EQ(r.validate(), c.refused == nullptr) << r.getErrorText();
        if (c.refused)
        {
            EXPECT_EQ(r.getErrorText().rfind(c.refused, 0), 0u) << r.getErrorText();
            EXPECT_EQ(r.frameCount(), 0u);
        }
    }
    setMemorySources({});
}

} // namespace
