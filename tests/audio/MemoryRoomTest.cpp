// The memory a sound-file load may take, from prepared /proc and cgroup
// files: what the system has available (swap left out), limited by the room
// under the limits of the process's group and of the groups above it; and a
// load that does not fit is refused with the sizes named.
#include "audio/MemoryRoom.h"
#include "audio/SoundFileReader.h"

#include "audio/AudioTestSupport.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace audiotest;

namespace
{

constexpr uint64_t kMiB = 1024 * 1024;

void writeText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A group's limit and use, as memory.max, memory.current and memory.stat
// hold them.
struct Group
{
    std::string folder; // below the mount point ("" for the mount's own)
    std::string max;    // "max": no limit
    uint64_t current = 0;
    uint64_t inactiveFile = 0; // file cache the kernel takes back first
    uint64_t activeFile = 0;   // file cache in use
};

// memory.stat as the kernel writes it, with the figures that matter here
// among others.
std::string memoryStat(uint64_t inactiveFile, uint64_t activeFile)
{
    return "anon 1048576\nfile " + std::to_string(inactiveFile + activeFile) + "\nkernel 65536\nshmem 0\n" +
           "inactive_anon 0\nactive_anon 1048576\ninactive_file " + std::to_string(inactiveFile) +
           "\nactive_file " + std::to_string(activeFile) + "\nunevictable 0\n";
}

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
        writeText(point + g.folder + "/memory.stat", memoryStat(g.inactiveFile, g.activeFile));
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
        // Limits on several levels bound each other whichever is tighter.
        {"a tight group under a loose slice",
         "/",
         {{scope, std::to_string(300 * kMiB), 250 * kMiB},
          {"/work.slice", std::to_string(2048 * kMiB), 1000 * kMiB}},
         50 * kMiB},
        {"a loose group under a tight slice",
         "/",
         {{scope, std::to_string(2048 * kMiB), 250 * kMiB},
          {"/work.slice", std::to_string(1024 * kMiB), 974 * kMiB}},
         50 * kMiB},
        {"the tightest in the middle of three",
         "/",
         {{scope, std::to_string(2048 * kMiB), 250 * kMiB},
          {"/work.slice", std::to_string(1024 * kMiB), 994 * kMiB},
          {"", std::to_string(3072 * kMiB), 1024 * kMiB}},
         30 * kMiB},
        // File cache the kernel takes back on demand is room; cache in use
        // and the rest of what a group holds are not.
        {"a group whose use is mostly cache",
         "/",
         {{scope, std::to_string(300 * kMiB), 290 * kMiB, 250 * kMiB, 20 * kMiB}},
         260 * kMiB},
        {"cache in use only",
         "/",
         {{scope, std::to_string(300 * kMiB), 290 * kMiB, 0, 250 * kMiB}},
         10 * kMiB},
        {"each group's own cache, the tighter room below",
         "/",
         {{scope, std::to_string(300 * kMiB), 290 * kMiB, 250 * kMiB},
          {"/work.slice", std::to_string(1024 * kMiB), 1000 * kMiB, 700 * kMiB}},
         260 * kMiB},
        {"each group's own cache, the tighter room above",
         "/",
         {{scope, std::to_string(300 * kMiB), 290 * kMiB, 250 * kMiB},
          {"/work.slice", std::to_string(1024 * kMiB), 1000 * kMiB, 100 * kMiB}},
         124 * kMiB},
        {"more cache than use",
         "/",
         {{scope, std::to_string(300 * kMiB), 100 * kMiB, 200 * kMiB}},
         300 * kMiB},
        {"more used than the limit", "/", {{scope, std::to_string(100 * kMiB), 120 * kMiB}}, 0},
        {"more used than the limit, some of it cache",
         "/",
         {{scope, std::to_string(100 * kMiB), 120 * kMiB, 30 * kMiB}},
         10 * kMiB},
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

// Files no kernel writes: nothing read from them ends the program or wraps
// round; a figure that cannot be read, or a group that cannot be placed,
// sets no limit, and the other files still count.
TEST(MemoryRoom, OddFilesSetNoLimitOfTheirOwn)
{
    // Relative paths are read from the test's own folder, where a group
    // with a tight limit waits to be wrongly found.
    TempDir dir;
    const std::string here = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.path());
    struct Back
    {
        std::string to;
        ~Back() { std::filesystem::current_path(to); }
    } back{here};
    for (const char* trap : {"rel", "rel/sdx.scope", "relsdx.scope", "cgsdx.scope", "trap"})
    {
        writeText(dir.file(trap) + "/memory.max", std::to_string(kMiB) + "\n");
        writeText(dir.file(trap) + "/memory.current", "0\n");
    }
    writeText(dir.file("cg/memory.max"), "max\n");
    writeText(dir.file("cg/memory.current"), "0\n");
    const std::string point = dir.file("cg");

    const struct
    {
        const char* name;
        std::string available; // what follows "MemAvailable:"
        std::string group;     // what follows "0::"
        std::string mountPoint;
        std::string max, current, stat; // the group's files, at <mountPoint>/sdx.scope
        uint64_t room;
    } cases[] = {
        {"a mount point without \"/\"", "4194304 kB", "/sdx.scope", "rel", "max", "0", "", 4096 * kMiB},
        {"a group without \"/\"", "4194304 kB", "sdx.scope", point, "max", "0", "", 4096 * kMiB},
        {"neither with \"/\"", "4194304 kB", "sdx.scope", "rel", "max", "0", "", 4096 * kMiB},
        {"a group that steps out", "4194304 kB", "/../trap", point, "max", "0", "", 4096 * kMiB},
        {"the group of the mount", "4194304 kB", "/", point, "max", "0", "", 4096 * kMiB},
        // MemAvailable
        {"the most kB that fit in bytes", "18014398509481983 kB", "/", point, "", "", "", UINT64_MAX - 1023},
        {"2^54 kB", "18014398509481984 kB", "/", point, "", "", "", UINT64_MAX},
        {"past 64 bits", "99999999999999999999999 kB", "/", point, "", "", "", UINT64_MAX},
        {"a negative MemAvailable", "-5 kB", "/", point, "", "", "", UINT64_MAX},
        {"a sign", "+5 kB", "/", point, "", "", "", UINT64_MAX},
        {"a fraction", "5.5 kB", "/", point, "", "", "", UINT64_MAX},
        {"no figure", "", "/", point, "", "", "", UINT64_MAX},
        {"nothing available", "0 kB", "/", point, "", "", "", 0},
        // A group's figures: a limit that cannot be read is none.
        {"a negative limit", "4194304 kB", "/sdx.scope", point, "-5", "0", "", 4096 * kMiB},
        {"a limit past 64 bits", "4194304 kB", "/sdx.scope", point, "18446744073709551616", "0", "",
         4096 * kMiB},
        {"a limit with words after it", "4194304 kB", "/sdx.scope", point, "5 MB", "0", "", 4096 * kMiB},
        {"a negative use", "4194304 kB", "/sdx.scope", point, std::to_string(300 * kMiB), "-5", "",
         4096 * kMiB},
        {"an empty use", "4194304 kB", "/sdx.scope", point, std::to_string(300 * kMiB), "", "", 4096 * kMiB},
        // ... and cache that cannot be read is none.
        {"a negative cache", "4194304 kB", "/sdx.scope", point, std::to_string(300 * kMiB),
         std::to_string(200 * kMiB), "inactive_file -5\n", 100 * kMiB},
        {"cache past 64 bits", "4194304 kB", "/sdx.scope", point, std::to_string(300 * kMiB),
         std::to_string(200 * kMiB), "inactive_file 18446744073709551616\n", 100 * kMiB},
        {"cache past the use", "4194304 kB", "/sdx.scope", point, std::to_string(300 * kMiB),
         std::to_string(200 * kMiB), "inactive_file 18446744073709551615\n", 300 * kMiB},
        {"cache the largest figure, no limit", "4194304 kB", "/sdx.scope", point, std::to_string(UINT64_MAX),
         std::to_string(UINT64_MAX), "inactive_file 18446744073709551615\n", 4096 * kMiB},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir files;
        const MemorySources from{files.file("meminfo"), files.file("cgroup"), files.file("mountinfo")};
        writeText(from.meminfo, "MemTotal:       16000000 kB\nMemAvailable:   " + c.available + "\n");
        writeText(from.cgroup, "0::" + c.group + "\n");
        writeText(from.mountinfo, "30 22 0:26 / " + c.mountPoint + " rw - cgroup2 cgroup2 rw\n");
        // The group's own files replace the tight ones while the case runs.
        const std::string group = dir.file("cg/sdx.scope");
        writeText(group + "/memory.max", c.max.empty() ? "max\n" : c.max + "\n");
        writeText(group + "/memory.current", c.current + "\n");
        writeText(group + "/memory.stat", c.stat);
        uint64_t room = 0;
        EXPECT_NO_THROW(room = memoryRoom(from));
        EXPECT_EQ(room, c.room);
    }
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

// What a load in a process of its own made of a file under a limit on the
// process's address space (ulimit -v) `margin` bytes above what it maps
// already: how it ended (the exit status; 128 + a signal), the frames
// loaded and the refusal.
struct LimitedLoad
{
    int status = -1;
    size_t frames = 0;
    std::string refused;
};

LimitedLoad loadUnderALimit(const std::string& path, int playRate, uint64_t margin)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0)
    {
        ::close(out[0]);
        std::ifstream status("/proc/self/status");
        std::string line;
        uint64_t mappedKiB = 0;
        while (std::getline(status, line))
            if (line.rfind("VmSize:", 0) == 0)
                mappedKiB = std::stoull(line.substr(7));
        const rlimit limit{mappedKiB * 1024 + margin, mappedKiB * 1024 + margin};
        if (mappedKiB == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(3);
        try
        {
            SoundFileReader r;
            const bool opened = r.open(path, playRate);
            const bool valid = opened && r.validate();
            const std::string told = std::to_string(valid ? r.frameCount() : 0) + "\n" + r.getErrorText();
            const bool written = write(out[1], told.data(), told.size()) == ssize_t(told.size());
            _exit(written ? 0 : 4);
        }
        catch (...)
        {
            _exit(5); // what the load let out would end the workbench
        }
    }
    ::close(out[1]);
    std::string told;
    char buffer[512];
    for (ssize_t got = 0; (got = read(out[0], buffer, sizeof buffer)) > 0;)
        told.append(buffer, size_t(got));
    ::close(out[0]);
    LimitedLoad load;
    load.status = testproc::waitForExit(child);
    const size_t newline = told.find('\n');
    if (newline != std::string::npos)
    {
        load.frames = std::stoull(told.substr(0, newline));
        load.refused = told.substr(newline + 1);
    }
    return load;
}

// Memory that cannot be had never ends the program: under a limit on the
// address space (the workbench started under `ulimit -v`), a 10 s tone with
// a stray first page and 20 MB of bytes that begin no page after it loads
// whole within a little room, and with less room than a load needs beside
// its sound (for the decoder and the converter, which would not survive an
// allocation that fails) it is refused as too large for the memory, with
// nothing of it held, from the start or once its sound no longer fits.
TEST(MemoryRoom, ALoadUnderALimitOnTheAddressSpaceLoadsOrIsRefusedNeverEndingTheProgram)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP()
        << "AddressSanitizer maps terabytes of shadow memory: no limit on the address space can be set";
#endif
    TempDir dir;
    const int enc = encodeOggTone(dir.path(), dir.file("take.ogg"), {44100, 2, 441000, 440.0, 660.0, 0.5}, 7);
    if (enc == -1)
        GTEST_SKIP() << "oggenc is not installed";
    ASSERT_EQ(enc, 0);
    std::vector<uint8_t> bytes = readBytes(dir.file("take.ogg"));
    const std::vector<OggPage> pages = oggPages(bytes);
    ASSERT_GT(pages.size(), 6u);
    const OggPage& page5 = pages[5];
    bytes[page5.at + 5] |= 0x02;
    for (size_t b = 0; b < 4; ++b)
        bytes[page5.at + 14 + b] = uint8_t(999 >> (8 * b));
    fixOggCrc(bytes, page5);
    writeBytes(dir.file("turned.ogg"), bytes);
    bytes.insert(bytes.begin() + long(page5.at + page5.length), size_t(20) << 20, 'O');
    writeBytes(dir.file("turned, junk.ogg"), bytes);

    constexpr uint64_t kMiB = 1024 * 1024;
    for (const int playRate : {44100, 48000})
    {
        SCOPED_TRACE(playRate);
        SoundFileReader alone;
        ASSERT_TRUE(alone.open(dir.file("turned.ogg"), playRate));
        ASSERT_TRUE(alone.validate()) << alone.getErrorText();
        for (const uint64_t margin : {uint64_t(0), 16 * kMiB, 48 * kMiB, 66 * kMiB, 256 * kMiB})
        {
            SCOPED_TRACE(std::to_string(margin / kMiB) + " MiB of address space to spare");
            const LimitedLoad load = loadUnderALimit(dir.file("turned, junk.ogg"), playRate, margin);
            ASSERT_EQ(load.status, 0) << "the load ended the program";
            if (margin >= 256 * kMiB || load.refused.empty())
            {
                EXPECT_EQ(load.refused, "");
                EXPECT_EQ(load.frames, alone.frameCount());
                continue;
            }
            EXPECT_EQ(load.refused.rfind(SoundFileReader::kNoMemoryText, 0), 0u) << load.refused;
            if (margin < 64 * kMiB)
            {
                EXPECT_EQ(load.refused, SoundFileReader::kNoMemoryText);
            }
            EXPECT_EQ(load.frames, 0u);
        }
    }
}

} // namespace
