// The installed workbench program, moved away from where it was installed:
// started in a fresh configuration (no "InstallDir" setting) it reads the
// data installed beside it, not the build tree's, and its library lists the
// factory effects from there.
#include "WorkbenchProcess.h"

#include "support/Processes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <sys/inotify.h>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// Tells which watched folders were opened (listed) since the watch began.
class FolderOpenings
{
  public:
    FolderOpenings() : mFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~FolderOpenings()
    {
        if (mFd >= 0)
            close(mFd);
    }
    FolderOpenings(const FolderOpenings&) = delete;
    FolderOpenings& operator=(const FolderOpenings&) = delete;

    bool watch(const fs::path& folder)
    {
        const int wd = mFd < 0 ? -1 : inotify_add_watch(mFd, folder.c_str(), IN_OPEN | IN_ONLYDIR);
        if (wd >= 0)
            mWatches.push_back({wd, false});
        return wd >= 0;
    }
    // True when every watched folder was opened.
    bool allOpened()
    {
        alignas(inotify_event) std::array<char, 4096> buffer{};
        for (ssize_t n; (n = read(mFd, buffer.data(), buffer.size())) > 0;)
            for (ssize_t at = 0; at < n;)
            {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                // The folder itself opened, not a file inside it.
                if (e->len == 0)
                    for (Watch& w : mWatches)
                        w.opened = w.opened || w.wd == e->wd;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        for (const Watch& w : mWatches)
            if (!w.opened)
                return false;
        return !mWatches.empty();
    }

  private:
    struct Watch
    {
        int wd;
        bool opened;
    };
    int mFd;
    std::vector<Watch> mWatches;
};

} // namespace

TEST(InstalledProgram, AMovedInstallationReadsTheFactoryEffectsInstalledBesideIt)
{
    smoke::skipWithoutDisplay();
    smoke::XSession x;
    ASSERT_EQ(smoke::sessionProblem(x), "");

    std::string pattern = (fs::temp_directory_path() / "sdx-installed-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path scratch = pattern;
    struct Removed
    {
        fs::path path;
        ~Removed()
        {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } removed{scratch};

    // Installed into one prefix, then moved: nothing may point at the first place.
    const fs::path first = scratch / "first";
    const fs::path moved = scratch / "moved";
    const pid_t install = testproc::spawn(
        {SDX_CMAKE_COMMAND, "--install", SDX_BUILD_DIR, "--prefix", first.string()}, {.quiet = true});
    ASSERT_GT(install, 0);
    ASSERT_EQ(testproc::waitForExit(install), 0) << "cmake --install failed";
    fs::rename(first, moved);

    const fs::path program = moved / SDX_INSTALL_BINDIR / "sonadrix";
    const fs::path data = (program.parent_path() / SDX_DATA_FROM_PROGRAM).lexically_normal();
    const fs::path factory = data / "Factory Effects";
    ASSERT_TRUE(fs::is_regular_file(program)) << program;
    ASSERT_TRUE(fs::is_directory(factory / "Delays")) << factory;

    // The library lists the factory folder and its folders as it builds its tree.
    FolderOpenings openings;
    ASSERT_TRUE(openings.watch(factory));
    ASSERT_TRUE(openings.watch(factory / "Delays"));

    smoke::WorkbenchProcess workbench(program.string());
    ASSERT_TRUE(workbench.start()) << workbench.trouble();
    // A program without its data stops at once with a fatal error window.
    ASSERT_TRUE(workbench.settleFirstStart(x)) << workbench.trouble();
    EXPECT_TRUE(openings.allOpened()) << "the library did not list the installed factory effects";

    for (const smoke::TopWindow& w : x.windows())
        if (w.title == "Sonadrix" || w.title.rfind("Sonadrix [", 0) == 0)
            x.keys(w, "alt+x");
    EXPECT_EQ(workbench.waitForExit(30), 0) << workbench.trouble();
}
