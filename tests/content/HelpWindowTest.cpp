// Every help page as the workbench's context-help pane shows it: it loads,
// shows its title, and its links lead to the pages they name when followed
// the way the pane follows them.
#include "services/Installation.h"
#include "services/Preferences.h"
#include "services/wx/SdxHelpWindow.h"
#include "support/WxTestSupport.h"
#include "tests/content/ContentTestSupport.h"

#include <gtest/gtest.h>
#include <wx/filesys.h>
#include <wx/frame.h>

using namespace content;

namespace
{

[[maybe_unused]] auto* const gGui = wxtest::addGuiEnvironment("content_help_window_test");

std::string titleOf(const std::string& page)
{
    const size_t from = page.find("<title>") + 7;
    return page.substr(from, page.find("</title>") - from);
}

TEST(HelpWindow, ShowsEveryPageAndFollowsItsLinks)
{
    if (!wxtest::guiReady())
        GTEST_SKIP() << "no display";
    gInstallDir = installDir().string();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "help");
    auto* pane = new SdxHelpWindow(frame);
    frame->Show();
    const fs::path help = installDir() / "Help";
    int followed = 0;
    for (const fs::path& page : helpPages())
    {
        const std::string relative = fs::relative(page, help).string();
        pane->ShowPage(wxString::FromUTF8(relative));
        const std::string shown = pane->ToText().utf8_string();
        std::string title = titleOf(readText(page));
        // A module or folder page shows its title as its heading (entities decoded).
        const bool headed = readText(page).find("<b><font size=\"3\">") != std::string::npos;
        for (auto [entity, ch] : {std::pair{"&gt;", ">"}, {"&lt;", "<"}, {"&amp;", "&"}})
            for (size_t at; (at = title.find(entity)) != std::string::npos;)
                title.replace(at, std::string(entity).size(), ch);
        EXPECT_FALSE(shown.empty()) << relative;
        if (headed)
        {
            EXPECT_NE(shown.find(title), std::string::npos) << relative << " shows: " << shown.substr(0, 80);
        }
        // The first link of the page, followed as a click would.
        const std::string text = readText(page);
        const size_t at = text.find("href=\"");
        if (at == std::string::npos)
            continue;
        const std::string target = text.substr(at + 6, text.find('"', at + 6) - at - 6);
        ASSERT_TRUE(pane->LoadPage(wxString::FromUTF8(target))) << relative << " -> " << target;
        const wxString opened = wxFileSystem::URLToFileName(pane->GetOpenedPage()).GetFullPath();
        EXPECT_EQ(fs::weakly_canonical(opened.utf8_string()),
                  fs::weakly_canonical(page.parent_path() / decodeTarget(target)))
            << relative << " -> " << target;
        EXPECT_FALSE(pane->ToText().IsEmpty()) << relative << " -> " << target;
        pane->Clear();
        ++followed;
    }
    EXPECT_GT(followed, 250);
    frame->Destroy();
}

} // namespace
