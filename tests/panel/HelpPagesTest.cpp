// Help pages: the workbench's dialog, and the plug-in's browser started
// directly with the page as one argument.
#include "panel/HelpPages.h"
#include "services/Installation.h"
#include "services/Preferences.h"
#include "support/RecordingMessages.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// A unique directory from mkdtemp, removed with everything in it when the test ends.
struct TempDir
{
    TempDir()
    {
        char tmpl[] = "/tmp/sdx-help-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// An opener that writes each argument it gets on a line of its own.
fs::path recordingOpener(const TempDir& dir)
{
    fs::path script = dir.path / "opener";
    // The script overwrites args on each run, so the file holds only the last call's arguments,
    // one per line.
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                          << (dir.path / "args").string() << "'\n";
    // owner_all gives the owner read, write and execute, so the script can be run.
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

std::string readAll(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(HelpPages, TheWorkbenchShowsThePageInItsHelpDialog)
{
    RecordingMessages messages;
    openHelpPage("Messages/about.html", "About");
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].kind, MessageKind::Help);
    EXPECT_EQ(messages.requests[0].text, "Messages/about.html");
    EXPECT_EQ(messages.requests[0].title, "About");
}

// Each name would split into several words or run a command that creates pwned if a shell read it;
// the test expects exactly one argument equal to the name and no pwned file.
TEST(HelpPages, TheBrowserGetsThePathAsOneArgumentNeverThroughAShell)
{
    TempDir dir;
    BrowserHelpPages pages(recordingOpener(dir).string());
    const std::string tricky[] = {
        "plain.html",
        "with space.html",
        "x.html; touch " + (dir.path / "pwned").string(),
        "$(touch " + (dir.path / "pwned").string() + ").html",
        "`id` & | > quote' \" .html",
    };
    for (const auto& name : tricky)
    {
        ASSERT_TRUE(pages.openFile(name)) << name;
        // Waits for the opener to finish before args is read, so the file is complete and belongs
        // to this name.
        pages.waitAll();
        EXPECT_EQ(readAll(dir.path / "args"), name + "\n");
    }
    EXPECT_FALSE(fs::exists(dir.path / "pwned"));
}

// Relative pages are resolved under the help folder of the staged data; climbing paths, absolute
// paths and the empty name must never reach the opener.
TEST(HelpPages, BrowserPagesStayInsideTheHelpFolder)
{
    gInstallDir = SDX_DATA_STAGE_DIR;
    TempDir dir;
    BrowserHelpPages pages(recordingOpener(dir).string());
    setHelpPageService(&pages);
    openHelpPage("Mods/Volume.html", "Volume");
    pages.waitAll();
    EXPECT_EQ(readAll(dir.path / "args"), getHelpDir() + "/Mods/Volume.html\n");
    // Removed so that any later call to the opener would show up as the file existing again.
    fs::remove(dir.path / "args");
    for (const char* bad : {"../../etc/passwd", "/etc/passwd", ""})
    {
        openHelpPage(bad, "x");
        pages.waitAll();
        EXPECT_FALSE(fs::exists(dir.path / "args")) << bad;
    }
    // Clears the process-wide service so later code never uses this local object after it is
    // destroyed.
    setHelpPageService(nullptr);
}

TEST(HelpPages, AMissingOpenerIsReportedAsNotStarted)
{
    // A path that cannot exist makes the start fail, and openFile reports false.
    BrowserHelpPages pages("/nonexistent/sdx-opener");
    EXPECT_FALSE(pages.openFile("page.html"));
}
} // namespace
