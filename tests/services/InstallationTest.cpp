// Installation folders, the fatal checks, the graphics search and the small file helpers.
#include "ServicesTestSupport.h"
#include "support/RecordingMessages.h"

#include "services/Installation.h"

#include <functional>

using sdxtest::ServicesTest;
using sdxtest::writeFile;

namespace
{

// Each case starts from a complete installation that makeInstallation builds under installDir.
class InstallationTest : public ServicesTest
{
  protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        makeInstallation();
    }
};

// installDir plus removed is both the part a case deletes and the path the helper must return. An
// empty removed stands for the installation folder itself.
struct FatalCase
{
    const char* helper;
    std::function<std::string()> call;
    const char* removed; // part of the installation taken away
    const char* message; // the text before the bracketed path
};

const FatalCase kFatalCases[] = {
    {"getInstallDir", getInstallDir, "", "Could not find installation directory"},
    {"getFactoryEffectsDir", getFactoryEffectsDir, "/Factory Effects", "Could not find algorithms directory"},
    {"getGraphicsDir", getGraphicsDir, "/Graphics", "Could not find graphics directory"},
    {"getHelpDir", getHelpDir, "/Help", "Could not find HTML help directory"},
    {"getDefaultEffectPath", getDefaultEffectPath, "/default.pub", "Could not find default algorithm"},
};

// With every part present, each helper answers its own path and shows nothing.
TEST_F(InstallationTest, PartsThatExistAreAnsweredWithoutAMessage)
{
    RecordingMessages messages;
    for (const auto& c : kFatalCases)
        EXPECT_EQ(c.call(), installDir + c.removed) << c.helper;
    EXPECT_TRUE(messages.requests.empty());
}

// In the plugin role a missing part shows one centred message and sets installationBroken, but the
// helper still returns the path and the process goes on.
TEST_F(InstallationTest, AMissingPartShowsItsMessageAndStopsThePluginOnly)
{
    setProcessRole(ProcessRole::Plugin);
    for (const auto& c : kFatalCases)
    {
        SCOPED_TRACE(c.helper);
        // The previous case deleted a part and set the flag, so both are restored first; otherwise
        // the flag check would pass on an earlier case's failure.
        makeInstallation();
        clearInstallationBroken();
        std::filesystem::remove_all(installDir + c.removed);
        // Made inside the loop, so requests hold only this helper's message.
        RecordingMessages messages;
        std::string path = installDir + c.removed;
        EXPECT_EQ(c.call(), path);
        ASSERT_EQ(messages.requests.size(), 1u);
        EXPECT_EQ(messages.requests[0].text,
                  std::string(c.message) + "\n[" + path + "]\nPlease reinstall Sonadrix.");
        EXPECT_EQ(messages.requests[0].title, "Fatal Error");
        EXPECT_TRUE(messages.requests[0].centred);
        EXPECT_TRUE(installationBroken());
    }
}

// No role is set, so the fixture's role applies. A missing part then ends the process with code 1
// after writing the bracketed title and message, which the regex escapes. The deletion runs only
// in the child process, so the parent's installation stays whole for the next case.
TEST_F(InstallationTest, AMissingPartEndsTheWorkbenchWithExitCodeOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& c : kFatalCases)
    {
        SCOPED_TRACE(c.helper);
        std::string path = installDir + c.removed;
        EXPECT_EXIT(
            {
                std::filesystem::remove_all(path);
                c.call();
            },
            ::testing::ExitedWithCode(1), "\\[Fatal Error\\] " + std::string(c.message));
    }
}

// This folder does not exist, so getInstallDir reports it. The path is escaped inside the message,
// since message text is taken as markup, while the fixed wording is not.
TEST_F(InstallationTest, PathsInMessagesShowAsWritten)
{
    setProcessRole(ProcessRole::Plugin);
    RecordingMessages messages;
    gInstallDir = root + "/<i>Sounds & Co</i>";
    getInstallDir();
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].text,
              "Could not find installation directory\n[" + root +
                  "/&lt;i&gt;Sounds &amp; Co&lt;/i&gt;]\nPlease reinstall Sonadrix.");
}

TEST_F(InstallationTest, UserEffectsFolderIsCreatedWhenMissing)
{
    RecordingMessages messages;
    std::filesystem::remove_all(installDir + "/User Effects");
    EXPECT_EQ(getUserEffectsDir(), installDir + "/User Effects");
    EXPECT_TRUE(std::filesystem::is_directory(installDir + "/User Effects"));
    EXPECT_TRUE(messages.requests.empty());
}

// The dangling link makes the folder name exist while pointing nowhere, so it cannot be created. A
// plain "Error" message is shown, with the path unescaped, and the path is still returned.
TEST_F(InstallationTest, UserEffectsFolderThatCannotBeMadeIsReported)
{
    setProcessRole(ProcessRole::Plugin);
    RecordingMessages messages;
    std::filesystem::remove_all(installDir + "/User Effects");
    std::filesystem::create_symlink(root + "/nowhere/at/all", installDir + "/User Effects");
    std::string path = getUserEffectsDir();
    using Shown = std::pair<std::string, std::string>;
    const std::vector<Shown> expected{
        {"Could not create folder " + path + "\n Please reinstall Sonadrix", "Error"}};
    EXPECT_EQ(messages.shown(), expected);
}

// The graphics folder tree of these cases:
//   Graphics/knob-060.bmp, Graphics/System/bypass.bmp, Graphics/Knobs/knob.png,
//   Graphics/Knobs/Deep/deep.png, Graphics/.cache/hidden.png, Graphics/Knobs/Deep (a folder),
//   and secret.png beside the Graphics folder.
TEST_F(InstallationTest, GraphicFilesAreFoundInsideTheGraphicsFolderOnly)
{
    const std::string g = installDir + "/Graphics";
    for (const char* f : {"/knob-060.bmp", "/System/bypass.bmp", "/Knobs/knob.png", "/Knobs/Deep/deep.png",
                          "/.cache/hidden.png"})
        writeFile(g + f, "x");
    writeFile(installDir + "/secret.png", "x");

    struct Case
    {
        const char* name;
        std::string expected; // empty: not found
    };
    // A bare name is searched for in every subfolder, while a name with a folder is taken from the
    // Graphics folder, with either slash as the separator. Any name that leads out of the Graphics
    // folder, including an absolute path, finds nothing.
    const Case cases[] = {
        {"knob-060.bmp", g + "/knob-060.bmp"},
        {"System/bypass.bmp", g + "/System/bypass.bmp"},
        {"System\\bypass.bmp", g + "/System/bypass.bmp"},
        {"knob.png", g + "/Knobs/knob.png"},
        {"deep.png", g + "/Knobs/Deep/deep.png"},
        {"Knob.png", ""},      // letter case counts
        {"hidden.png", ""},    // folders starting with "." are not searched
        {"Deep", ""},          // a folder is no graphic
        {"", ""},              // nor is the Graphics folder itself
        {"../secret.png", ""}, // outside the Graphics folder
        {"..\\secret.png", ""},
        {"Knobs/../../secret.png", ""},
        {"..", ""},
        {"/etc/passwd", ""},
        {"missing.png", ""},
    };
    RecordingMessages messages;
    for (const auto& c : cases)
        EXPECT_EQ(findGraphicFile(c.name), c.expected) << c.name;
    EXPECT_TRUE(messages.requests.empty());
}

// The link makes a loop from a/b back to Graphics, so a search for a missing file must still end.
// Since the found file can be reached through the loop, only the name within the answer is
// checked.
TEST_F(InstallationTest, RecursiveSearchEndsOnFolderLoops)
{
    const std::string g = installDir + "/Graphics";
    std::filesystem::create_directories(g + "/a/b");
    std::filesystem::create_directory_symlink(g, g + "/a/b/back");
    writeFile(g + "/a/b/found.png", "x");
    EXPECT_EQ(findFileRecursive(g, "nothing.png"), "");
    EXPECT_NE(findFileRecursive(g, "found.png").find("found.png"), std::string::npos);
    EXPECT_EQ(findFileRecursive(root + "/no such folder", "found.png"), "");
}

// exists and fileName answer only for a file that exists. A backslash is not taken as a separator,
// so that path names no file. Without its extension, a name loses only its last suffix, and a name
// that starts with a dot stays whole.
TEST(FileHelpers, FileNameOfAnEffectPath)
{
    char pattern[] = "/tmp/sdx-filename-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    writeFile(dir + "/My Delay.pub", "V|8\r\n");
    writeFile(dir + "/.hidden", "x");
    writeFile(dir + "/archive.tar.gz", "x");

    struct Case
    {
        std::string path;
        std::string withExtension;
        std::string without;
    };
    const Case cases[] = {
        {dir + "/My Delay.pub", "My Delay.pub", "My Delay"},
        {dir + "\\My Delay.pub", "", ""}, // no such file
        {dir + "/.hidden", ".hidden", ".hidden"},
        {dir + "/archive.tar.gz", "archive.tar.gz", "archive.tar"},
        {dir + "/Missing.pub", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases)
    {
        FilePath p;
        p.set(c.path);
        EXPECT_EQ(p.path(), c.path);
        EXPECT_EQ(p.exists(), !c.withExtension.empty()) << c.path;
        EXPECT_EQ(p.fileName(true), c.withExtension) << c.path;
        EXPECT_EQ(p.fileName(false), c.without) << c.path;
    }
    EXPECT_TRUE(fileExists(dir));
    EXPECT_FALSE(fileExists(""));
    EXPECT_EQ(FilePath().path(), "");
    std::filesystem::remove_all(dir);
}

// Leading blanks and one sign are skipped and digits are read up to the first other character; no
// digits gives 0. Values past the int range are clamped to its limits. The lowest limit is written
// as -2147483647 - 1 because 2147483648 does not fit in an int.
TEST(FileHelpers, StringToInt)
{
    const std::pair<const char*, int> cases[] = {
        {" 42abc", 42},
        {"abc", 0},
        {"", 0},
        {"-17", -17},
        {"+5", 5},
        {"\t\n 7", 7},
        {"- 3", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"99999999999999999999", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-99999999999999999999", -2147483647 - 1},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(stringToInt(text), expected) << text;
}

TEST(FileHelpers, NormalizeSlashes)
{
    // Every backslash becomes a forward slash in place, and existing forward slashes stay as they
    // are.
    std::string p = "C:\\Program Files\\Sonadrix 2/Graphics\\knob.bmp";
    normalizeSlashes(p);
    EXPECT_EQ(p, "C:/Program Files/Sonadrix 2/Graphics/knob.bmp");
}

} // namespace
