// The installation folder the build stages: the parts the checks look for,
// the default effect and the help pages the dialogs open.
#include "ServicesTestSupport.h"
#include "support/RecordingMessages.h"

#include "services/Installation.h"

using sdxtest::readFile;
using sdxtest::ServicesTest;

namespace
{

class InstallFolderTest : public ServicesTest
{
  protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        gInstallDir = SDX_DATA_STAGE_DIR;
    }
};

TEST_F(InstallFolderTest, EveryRequiredPartIsThere)
{
    RecordingMessages messages;
    for (const std::string& path : {getInstallDir(), getFactoryEffectsDir(), getGraphicsDir(), getHelpDir(),
                                    getDefaultEffectPath(), getUserEffectsDir()})
        EXPECT_TRUE(fileExists(path)) << path;
    for (const char* folder : {"/Graphics/System", "/Graphics/backgrounds", "/Help/Messages", "/Help/Mods"})
        EXPECT_TRUE(std::filesystem::is_directory(gInstallDir + folder)) << folder;
    EXPECT_TRUE(messages.requests.empty());
}

// Help > Manual opens the typeset manual of the installation.
TEST_F(InstallFolderTest, TheManualIsAPdf)
{
    const std::string text = readFile(gInstallDir + "/Documentation/sdx2_manual.pdf");
    ASSERT_GT(text.size(), 1000u);
    EXPECT_EQ(text.substr(0, 5), "%PDF-");
}

// The default effect is a stereo pass-through: the two terminals wired
// together, stored with CR LF line ends, its section named after the file.
TEST_F(InstallFolderTest, DefaultEffectIsAStereoPassThrough)
{
    const std::string text = readFile(getDefaultEffectPath());
    ASSERT_FALSE(text.empty());
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "the last line has no line end";
        ASSERT_GT(end, start);
        ASSERT_EQ(text[end - 1], '\r') << "line " << lines.size() + 1 << " does not end in CR LF";
        lines.push_back(text.substr(start, end - 1 - start));
        start = end + 1;
    }
    ASSERT_GE(lines.size(), 31u);
    EXPECT_EQ(lines[0], "V|8");
    EXPECT_EQ(lines[1], "N|default");
    EXPECT_EQ(lines[2], "2");
    EXPECT_EQ(lines[3], "0|20|20|Audio In");
    EXPECT_EQ(lines[12], "1|500|300|Audio Out");
    EXPECT_EQ(lines[21], "0");                // no mono connections
    EXPECT_EQ(lines[22], "1");                // one stereo connection
    EXPECT_EQ(lines[23], "0|St Out|1|St In"); // Audio In's output to Audio Out's input
    EXPECT_EQ(lines[lines.size() - 1], std::string(25, '-'));
}

TEST_F(InstallFolderTest, EveryHelpPageTheDialogsOpenIsThere)
{
    const std::pair<const char*, const char*> pages[] = {
        {"Messages/about.html", "Sonadrix"},
        {"Messages/shortcuts_pc.html", "Sonadrix - Shortcuts"},
        {"Messages/soundcardsetup.html", "Please choose your hardware!"},
        {"Messages/desc.html", "Description help"},
        {"Messages/editparam.html", "Parameter properties help"},
        {"Messages/pinprop.html", "Pin properties help"},
        {"Messages/pluginobj.html", "Graphic object help"},
        {"Messages/presets.html", "Presets help"},
        {"Messages/pmanager.html", "Plugin manager help"},
        {"Messages/prefs.html", "Preferences help"},
    };
    for (auto [page, title] : pages)
    {
        std::string html = readFile(getHelpDir() + "/" + page);
        EXPECT_NE(html.find(std::string("<title>") + title + "</title>"), std::string::npos) << page;
        EXPECT_NE(html.find("</html>"), std::string::npos) << page;
    }
}

} // namespace
