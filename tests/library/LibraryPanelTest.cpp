// The module library tree in a running workbench under Xvfb: the catalogue
// and the scanned effect folders, the rescan after Save As and after the
// plug-in manager, help on selection and activation. The installation
// folder is a scratch copy (graphics and help shared with the staged one)
// so that scanned folders hold exactly what a test puts there.
#include "workbench/shell/LibraryPanel.h"
#include "engine/CompoundModule.h"
#include "services/Preferences.h"
#include "services/wx/SdxHelpWindow.h"
#include "workbench/dialogs/PluginManagerDialog.h"
#include "workbench/dialogs/Publishing.h"
#include "workbench/shell/CommandIds.h"
#include "workbench/shell/LibraryItemData.h"

#include "library/LibraryTestSupport.h"
#include "shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace shelltest;
namespace fs = std::filesystem;

namespace
{

using librarytest::findItem;

// The tree as (depth, label, image, type id, help page) rows in tree order.
struct Row
{
    // Depth relative to the item where collect started, counting from 0.
    int depth;
    std::string label;
    // Index into the tree's image list.
    int image;
    // -1 for an item without item data.
    int typeId;
    std::string help;
    // The data's name: the label for catalogue rows and the full file path for effect files.
    std::string name;
};

// Walks the tree depth-first, visiting a parent before its children, which matches the catalogue's
// order, so rows[i] can be compared with catalogue[i].
void collect(wxTreeCtrl* tree, const wxTreeItemId& item, int depth, std::vector<Row>& out)
{
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk(); c = tree->GetNextChild(item, cookie))
    {
        auto* data = static_cast<CLibraryItemData*>(tree->GetItemData(c));
        out.push_back({depth, tree->GetItemText(c).utf8_string(), tree->GetItemImage(c),
                       data ? data->typeId : -1, data ? data->helpPage : "", data ? data->name : ""});
        collect(tree, c, depth + 1, out);
    }
}

// Only the direct children, in the order the tree shows them.
std::vector<std::string> childLabels(wxTreeCtrl* tree, const wxTreeItemId& item)
{
    std::vector<std::string> out;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk(); c = tree->GetNextChild(item, cookie))
        out.push_back(tree->GetItemText(c).utf8_string());
    return out;
}

// Creates any missing parent folders first; the content defaults to "x".
void touch(const fs::path& file, const std::string& text = "x")
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

class LibraryPanelTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Every test here needs a running display; without one the test is skipped and TearDown
        // does nothing.
        if (!gGuiReady)
            GTEST_SKIP() << "no display";
        wb.start();
        // A scratch installation: the staged graphics, a help folder of our own.
        staged = gInstallDir;
        root = fs::path(install.path());
        // The graphics are linked from the staged folder so the images load, while the help folder
        // is our own, so it holds only the two pages written below.
        fs::create_directory_symlink(fs::path(staged) / "Graphics", root / "Graphics");
        touch(root / "Help" / "Signal routing.html", "<html><body>Signal routing</body></html>");
        touch(root / "Help" / "Mods" / "Volume.html", "<html><body>Volume</body></html>");
        touch(root / "Factory Effects" / "Zither.pub");
        touch(root / "Factory Effects" / "Amp.pub");
        touch(root / "Factory Effects" / "Guitar" / "Crunch.pub");
        // A hidden file, which the scan must leave out.
        touch(root / "Factory Effects" / ".hidden.pub");
        touch(root / "User Effects" / "readme.txt");
        // The global must point at the scratch folder before BuildTree, since the scan reads the
        // effect folders from it.
        gInstallDir = root.string();
        panel = wb.frame()->GetLibraryPanel();
        ASSERT_NE(panel, nullptr);
        // Rebuilds the tree because the workbench first built it from the staged folder.
        panel->BuildTree();
        tree = panel->GetTree();
    }
    void TearDown() override
    {
        if (!gGuiReady)
            return;
        // Three "No" answers so that any save prompts on closing do not block.
        wb.script.saveAnswers.assign(3, SaveAnswer::No);
        wb.close(true);
        gInstallDir = staged;
    }

    void activate(const std::string& label)
    {
        const wxTreeItemId item = findItem(tree, tree->GetRootItem(), label);
        ASSERT_TRUE(item.IsOk()) << label;
        // Sends the tree's activation event straight to its handler, as a double-click or Enter
        // would.
        wxTreeEvent e(wxEVT_TREE_ITEM_ACTIVATED, tree, item);
        tree->GetEventHandler()->ProcessEvent(e);
    }

    Workbench wb;
    TempFolder install;
    fs::path root;
    std::string staged;
    CLibraryPanel* panel = nullptr;
    wxTreeCtrl* tree = nullptr;
};

TEST_F(LibraryPanelTest, TheTreeHoldsTheCatalogueThenTheEffectFolders)
{
    EXPECT_EQ(tree->GetId(), ID_LIBRARY_TREE);
    EXPECT_TRUE(tree->HasFlag(wxTR_HIDE_ROOT));
    EXPECT_EQ(tree->GetItemText(tree->GetRootItem()), "ROOT");
    EXPECT_EQ(childLabels(tree, tree->GetRootItem()),
              (std::vector<std::string>{"Basic modules", "Factory Effects", "User Effects"}));
    const wxTreeItemId basic = findItem(tree, tree->GetRootItem(), "Basic modules");
    EXPECT_TRUE(tree->IsExpanded(basic));
    // The image list holds exactly four images.
    EXPECT_EQ(tree->GetImageList()->GetImageCount(), 4);

    std::vector<Row> rows;
    collect(tree, basic, 0, rows);
    const auto& catalogue = moduleCatalogue();
    // The "Basic modules" subtree matches the catalogue row for row, so the panel adds the rows in
    // catalogue order and adds none of its own.
    ASSERT_EQ(rows.size(), catalogue.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const CatalogueNode& n = catalogue[i];
        EXPECT_EQ(rows[i].label, n.label) << i;
        EXPECT_EQ(rows[i].image, n.image) << n.label;
        EXPECT_EQ(rows[i].typeId, n.typeId) << n.label;
        EXPECT_EQ(rows[i].help, n.helpPage) << n.label;
        EXPECT_EQ(rows[i].name, n.label) << n.label;
    }

    // Scanned folders: every file but hidden ones, sub-folders too, sorted by the tree.
    const wxTreeItemId factory = findItem(tree, tree->GetRootItem(), "Factory Effects");
    // The tree sorts the labels, so Zither.pub comes last even though it was created first, and
    // .hidden.pub is not shown.
    EXPECT_EQ(childLabels(tree, factory), (std::vector<std::string>{"Amp.pub", "Guitar", "Zither.pub"}));
    std::vector<Row> effects;
    collect(tree, factory, 0, effects);
    // Depth-first order gives Amp.pub, Guitar, Crunch.pub, Zither.pub, so effects[2] is the file
    // inside Guitar.
    ASSERT_EQ(effects.size(), 4u);
    EXPECT_EQ(effects[0].typeId, kEffectFileTypeId);
    EXPECT_EQ(effects[0].image, kEffectImage);
    EXPECT_EQ(effects[0].name, (root / "Factory Effects" / "Amp.pub").string());
    // Effect files carry no help page.
    EXPECT_EQ(effects[0].help, "");
    EXPECT_EQ(effects[1].typeId, kNoModuleTypeId);
    EXPECT_EQ(effects[1].image, kFolderImage);
    EXPECT_EQ(effects[2].name, (root / "Factory Effects" / "Guitar" / "Crunch.pub").string());
    const wxTreeItemId user = findItem(tree, tree->GetRootItem(), "User Effects");
    // Non-effect files are listed as well.
    EXPECT_EQ(childLabels(tree, user), (std::vector<std::string>{"readme.txt"}));
}

TEST_F(LibraryPanelTest, AnEffectSavedIntoANewUserFolderShowsAfterSaveAs)
{
    // Opens a new algorithm so that Save As has something to save.
    wb.command(ID_NEW);
    const fs::path folder = root / "User Effects" / "Drums";
    fs::create_directories(folder);
    // The path the scripted save dialog returns.
    wb.script.savePath = (folder / "Snare.pub").string();
    wb.command(ID_SAVE_AS);
    ASSERT_TRUE(fs::exists(folder / "Snare.pub"));
    const wxTreeItemId user = findItem(tree, tree->GetRootItem(), "User Effects");
    // Drums was created after the tree was built, so it appears only because Save As rescanned the
    // folders.
    EXPECT_EQ(childLabels(tree, user), (std::vector<std::string>{"Drums", "readme.txt"}));
    const wxTreeItemId drums = findItem(tree, user, "Drums");
    EXPECT_EQ(childLabels(tree, drums), (std::vector<std::string>{"Snare.pub"}));
    // The rescan keeps "Basic modules" expanded.
    EXPECT_TRUE(tree->IsExpanded(findItem(tree, tree->GetRootItem(), "Basic modules")));
}

TEST_F(LibraryPanelTest, TheUserFolderIsRescannedWhenThePluginManagerHasPublishedOrDeleted)
{
    TempFolder vst;
    const std::string vstBefore = gVstDir;
    // Publishing writes into gVstDir, so it is redirected to a temp folder for this test.
    gVstDir = vst.path();
    const fs::path user = root / "User Effects";
    touch(user / "Old.pub");
    touch(root / "plugcase.so", "the library a publish copies");
    // Rebuilds the tree so that Old.pub is shown before the manager runs.
    panel->BuildTree();
    // Written after the last scan, as a designer's file manager would.
    ASSERT_TRUE(librarytest::writeInnerEffect((user / "Fuzz.pub").string()));
    const wxTreeItemId userItem = findItem(tree, tree->GetRootItem(), "User Effects");
    ASSERT_EQ(childLabels(tree, userItem), (std::vector<std::string>{"Old.pub", "readme.txt"}));

    // The manager publishes one effect and deletes another, as its buttons do.
    auto& runManager = shellPrompts().runPluginManager;
    // The prompt is restored after the command so that later tests get the normal manager.
    const auto kept = runManager;
    // Selects only the named effect and then sends the button's click event, as a press would.
    auto pressOn = [](CPluginDlg& manager, const std::string& name, int button)
    {
        const wxTreeItemId item = manager.findEffectItem(name);
        ASSERT_TRUE(item.IsOk()) << name;
        manager.tree()->UnselectAll();
        manager.tree()->SelectItem(item);
        wxCommandEvent press(wxEVT_BUTTON, button);
        manager.GetEventHandler()->ProcessEvent(press);
    };
    runManager = [&](wxWindow* parent)
    {
        CPluginDlg manager(parent);
        // Queued, not timed: installing shows a progress dialog of its own.
        manager.CallAfter(
            [&]
            {
                pressOn(manager, "Fuzz", kPluginInstallId);
                pressOn(manager, "Old", kPluginDeleteId); // the warning's box ticked and OK
                manager.EndModal(wxID_CLOSE);
            });
        manager.ShowModal();
    };
    wb.command(ID_MANAGE_PLUGINS);
    runManager = kept;
    // Checked before gVstDir is restored, because the published path may be derived from it.
    EXPECT_TRUE(
        fs::exists(publishedLibraryPath(CPluginManagerData::forEffect("Fuzz.pub", user.string(), true))));
    gVstDir = vstBefore;
    EXPECT_FALSE(fs::exists(user / "Old.pub"));

    const wxTreeItemId rescanned = findItem(tree, tree->GetRootItem(), "User Effects");
    // The tree now shows Fuzz.pub and no longer shows Old.pub, so the user folder was rescanned
    // after the manager closed.
    EXPECT_EQ(childLabels(tree, rescanned), (std::vector<std::string>{"Fuzz.pub", "readme.txt"}));
    EXPECT_TRUE(tree->IsExpanded(findItem(tree, tree->GetRootItem(), "Basic modules")));
}

TEST_F(LibraryPanelTest, SelectingAnItemShowsItsHelpPageOrClearsThePane)
{
    // The help pane must exist before selection can open pages in it.
    ASSERT_NE(gContextHelpWindow, nullptr);
    struct Case
    {
        const char* label;
        const char* page; // the end of the page shown; "" for a cleared pane
    };
    const Case cases[] = {
        {"Signal routing", "/Help/Signal%20routing.html"}, // a URL of the file
        {"Factory Effects", ""},
        {"Mono Volume", "/Help/Mods/Volume.html"},
        {"Amp.pub", ""},
    };
    for (const Case& c : cases)
    {
        tree->SelectItem(findItem(tree, tree->GetRootItem(), c.label));
        pump();
        const std::string opened = gContextHelpWindow->GetOpenedPage().utf8_string();
        // A non-empty page is compared as a suffix because the URL begins with the scratch root;
        // the space in the first page is encoded as "%20".
        if (*c.page)
        {
            EXPECT_TRUE(opened.size() >= std::strlen(c.page) &&
                        opened.compare(opened.size() - std::strlen(c.page), std::string::npos, c.page) == 0)
                << c.label << ": " << opened;
        }
        else
            EXPECT_EQ(opened, "") << c.label;
    }
}

TEST_F(LibraryPanelTest, ActivationAddsAtTheOriginOrAsksForAnAlgorithm)
{
    wb.messages.clear();
    // With no algorithm open, activating a module adds nothing and asks for an algorithm once.
    activate("Mono Volume");
    ASSERT_EQ(wb.messages.requests.size(), 1u);
    EXPECT_EQ(wb.messages.requests[0].text, "Please load or create an algorithm first");
    EXPECT_EQ(wb.messages.requests[0].title, "Uh-oh!");
    activate("Signal routing");
    EXPECT_EQ(wb.messages.requests.size(), 1u); // a folder: no message

    wb.command(ID_NEW);
    CompoundModule* fx = wb.frame()->GetRootEffect();
    const size_t before = fx->getChildren().size();
    activate("Signal routing");
    // Activating a folder adds nothing even with an algorithm open.
    EXPECT_EQ(fx->getChildren().size(), before);
    activate("Mono Volume");
    ASSERT_EQ(fx->getChildren().size(), before + 1);
    const ADspModule* added = fx->getChildren().back().get();
    EXPECT_EQ(added->getTypeId(), moduletype::kVolume);
    // Activation places the module at the origin, whereas a drop places it at the drop point.
    EXPECT_EQ(added->getX(), 0);
    EXPECT_EQ(added->getY(), 0);
    // No further message came once an algorithm was open.
    EXPECT_EQ(wb.messages.requests.size(), 1u);
}

} // namespace
