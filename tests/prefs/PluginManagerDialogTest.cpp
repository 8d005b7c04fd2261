// The plug-in manager over an installation folder of its own: the tree of
// factory and user effects with their installed state, and Install,
// Uninstall and Delete with their messages.
#include "workbench/dialogs/PluginManagerDialog.h"
#include "services/ConfigStore.h"
#include "services/Preferences.h"
#include "support/RealKeys.h"
#include "support/RecordingMessages.h"
#include "tests/prefs/PrefsTestSupport.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/wfstream.h>

#include <algorithm>
#include <map>
#include <sys/stat.h>

using namespace prefstest;

namespace
{

// Tests for the plug-in manager dialog. Each test builds the installation folder's two effect
// folders and a temporary VST folder that already holds a published Echo plug-in. It then drives
// the dialog by button clicks and tree events. Results are checked in three places: on disk, in
// the tree's items, icons and colours, and in the store's file read back by key. Every message the
// dialog raises lands in the fixture's RecordingMessages, whose answers list supplies the replies.
// The dialog reads the folders when it is constructed, so a test changes gVstDir or the files
// before it builds a CPluginDlg.
void writeText(const std::string& path, const std::string& text)
{
    audiotest::writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Any entry counts, whether file or folder; a failed stat for any reason reads as absent.
bool exists(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0;
}

// Rebuilt from installDir() on each call, so both helpers follow wherever the installation folder
// is.
std::string factory()
{
    return installDir() + "/Factory Effects";
}
std::string user()
{
    return installDir() + "/User Effects";
}

// A value of the published-effect records as the plug-in reads them: from
// the store's file on disk.
wxString recorded(const std::string& key)
{
    wxFileInputStream in(wxString::FromUTF8(configStoreLocalFile()));
    if (!in.IsOk())
        return "<no file>";
    wxFileConfig file(in);
    wxString value;
    return file.Read(wxString::FromUTF8(key), &value) ? value : wxString("<none>");
}

class PluginManagerTest : public ::testing::Test
{
  public:
    // Effects and decoys are mixed on purpose: a .pub in a sub-folder, a top-level .enc, a .txt, a
    // hidden .pub and a .pub.bak. The tree test expects the last three not to be listed.
    void SetUp() override
    {
        if (!guiReady())
            GTEST_SKIP() << "no display";
        freshSettings();
        // Earlier tests delete and publish files, and one test calls SetUp again mid-test, so both
        // effect folders are wiped before being rebuilt.
        audiotest::TempDir::run({"rm", "-rf", factory(), user()});
        ::mkdir(factory().c_str(), 0755);
        ::mkdir((factory() + "/Delays").c_str(), 0755);
        ::mkdir(user().c_str(), 0755);
        ::mkdir((user() + "/Mine").c_str(), 0755);
        writeText(factory() + "/Delays/Echo.pub", "V|8\n");
        writeText(factory() + "/Chorus.enc", "scrambled");
        writeText(factory() + "/readme.txt", "not an effect");
        writeText(factory() + "/.Hidden.pub", "V|8\n");
        writeText(user() + "/Fuzz.enc", "scrambled");
        writeText(user() + "/Mine/Warm.pub", "V|8\n");
        writeText(user() + "/Warm.pub.bak", "V|8\n");
        // Each SetUp call makes a new temporary VST folder and replaces the previous one held
        // here.
        vst = std::make_unique<audiotest::TempDir>();
        // The dialog looks for published plug-ins in gVstDir when it is built; the missing-folder
        // test sets it to other values before constructing one.
        gVstDir = vst->path();
        // Echo was published before.
        ::mkdir((gVstDir + "/Sonadrix 2").c_str(), 0755);
        ::mkdir((gVstDir + "/Sonadrix 2/Delays").c_str(), 0755);
        // This existing copy is why Echo starts out installed. Its short text lets the install
        // test check it was not overwritten.
        writeText(gVstDir + "/Sonadrix 2/Delays/Echo.so", "old copy");
    }

    // Published plug-ins sit under "Sonadrix 2" in the VST folder, keeping the effect's path
    // relative to the installation folder.
    std::string published(const std::string& relative) const { return gVstDir + "/Sonadrix 2" + relative; }

    // Unselecting first makes the selection exactly the given names. A failed ASSERT here ends
    // only this helper, and the test carries on.
    void select(CPluginDlg& dlg, std::initializer_list<const char*> names)
    {
        dlg.tree()->UnselectAll();
        for (const char* name : names)
        {
            const wxTreeItemId item = dlg.findEffectItem(name);
            ASSERT_TRUE(item.IsOk()) << name;
            dlg.tree()->SelectItem(item);
        }
    }

    // Cleared between steps within a test; answers queued here reply to confirmation requests in
    // order.
    RecordingMessages messages;
    std::unique_ptr<audiotest::TempDir> vst;
};

TEST_F(PluginManagerTest, TreeListsFactoryAndUserEffectsWithTheirInstalledState)
{
    CPluginDlg dlg(nullptr);
    EXPECT_EQ(dlg.GetTitle(), "Plugin Manager");
    EXPECT_EQ(dlg.GetId(), kPluginDlgId);
    // The missing-folder test shows that a request here would be the folder error.
    EXPECT_TRUE(messages.requests.empty()) << "the VST folder exists";
    wxTreeCtrl* tree = dlg.tree();
    const wxTreeItemId root = tree->GetRootItem();
    EXPECT_EQ(tree->GetItemText(root), "All Effects");
    EXPECT_TRUE(tree->IsExpanded(root));
    wxTreeItemIdValue cookie;
    // Factory effects come first and user effects second under the root.
    const wxTreeItemId factoryItem = tree->GetFirstChild(root, cookie);
    const wxTreeItemId userItem = tree->GetNextChild(root, cookie);
    EXPECT_EQ(tree->GetItemText(factoryItem), "Factory Effects") << "the folder's name in the library too";
    EXPECT_EQ(tree->GetItemText(userItem), "User Effects");
    EXPECT_EQ(tree->GetItemImage(factoryItem), kPluginIconFolder);

    struct Case
    {
        const char* name;
        bool present;
        bool installed;
        bool userEffect;
    };
    // Echo is installed only because SetUp left Echo.so in the published Delays folder. Items are
    // looked up by label, and the decoy files must not yield one.
    const Case cases[] = {
        {"Echo", true, true, false},      {"Chorus", true, false, false},
        {"Fuzz", true, false, true},      {"Warm", true, false, true},
        {"Warm.bak", false, false, true}, {"readme.txt", false, false, false},
        {".Hidden", false, false, false},
    };
    for (const Case& c : cases)
    {
        const wxTreeItemId item = dlg.findEffectItem(c.name);
        ASSERT_EQ(item.IsOk(), c.present) << c.name;
        if (!c.present)
            continue;
        const CPluginManagerData* d = CPluginDlg::dataOf(tree, item);
        EXPECT_EQ(d->installed, c.installed) << c.name;
        EXPECT_EQ(d->userEffect, c.userEffect) << c.name;
        EXPECT_EQ(tree->GetItemImage(item), c.installed ? kPluginIconInstalled : kPluginIconNotInstalled)
            << c.name;
        // Only the installed colour is checked here; the uninstalled grey is checked after
        // Uninstall in the next test.
        if (c.installed)
        {
            EXPECT_EQ(tree->GetItemTextColour(item), wxColour(0, 0, 255)) << c.name;
        }
    }
    // folderPath is the folder holding the effect file, not the file itself.
    EXPECT_EQ(CPluginDlg::dataOf(tree, dlg.findEffectItem("Echo"))->folderPath, factory() + "/Delays");
}

TEST_F(PluginManagerTest, InstallPublishesACopyAndRecordsTheEffectThenUninstallRemovesTheCopy)
{
    CPluginDlg dlg(nullptr);
    // Echo's old copy keeps its size below, which proves the already-installed item was skipped
    // rather than republished.
    select(dlg, {"Fuzz", "Echo"}); // Echo is installed already: passed over
    click(&dlg, kPluginInstallId);
    EXPECT_TRUE(messages.requests.empty());
    const std::string copy = published("/User Effects/Fuzz.so");
    ASSERT_TRUE(exists(copy));
    // A plug-in is a byte-for-byte copy of the single library plugcase.so in the installation
    // folder, whichever effect it publishes.
    EXPECT_EQ(audiotest::readBytes(copy), audiotest::readBytes(installDir() + "/plugcase.so"));
    EXPECT_EQ(audiotest::readBytes(published("/Delays/Echo.so")).size(), std::string("old copy").size());
    EXPECT_EQ(recorded("/Effects/Fuzz/pub"), wxString::FromUTF8(user() + "/Fuzz.enc"));
    // The first install takes the current free ID and moves the counter up by exactly one:
    // 1402937344, then 1402937345.
    EXPECT_EQ(recorded("/Effects/Fuzz/vstid"), "1402937344");
    EXPECT_EQ(recorded("/Effects/nextFreeID"), "1402937345");
    EXPECT_EQ(recorded("/Effects/Echo/pub"), "<none>") << "an installed effect is not installed again";
    const wxTreeItemId fuzz = dlg.findEffectItem("Fuzz");
    EXPECT_EQ(dlg.tree()->GetItemImage(fuzz), kPluginIconInstalled);
    EXPECT_EQ(dlg.tree()->GetItemTextColour(fuzz), wxColour(0, 0, 255));
    wxArrayTreeItemIds none;
    EXPECT_EQ(dlg.tree()->GetSelections(none), 0u) << "Install clears the selection";

    // A sub-folder of the user effects keeps its name below "User Effects".
    select(dlg, {"Warm"});
    click(&dlg, kPluginInstallId);
    EXPECT_TRUE(exists(published("/User Effects/Mine/Warm.so")));
    // Warm takes the ID that Fuzz's install left as next free.
    EXPECT_EQ(recorded("/Effects/Warm/vstid"), "1402937345");

    // Chorus was never installed, so Uninstall passes over it, just as Install passed over Echo.
    select(dlg, {"Fuzz", "Chorus"}); // Chorus is not installed: passed over
    click(&dlg, kPluginUninstallId);
    EXPECT_FALSE(exists(copy));
    EXPECT_EQ(dlg.tree()->GetItemImage(fuzz), kPluginIconNotInstalled);
    EXPECT_EQ(dlg.tree()->GetItemTextColour(fuzz), wxColour(85, 85, 85));
    EXPECT_FALSE(CPluginDlg::dataOf(dlg.tree(), fuzz)->installed);
    // Uninstall removes only the published copy and resets the item. The record and the effect
    // file stay, which lets a later install reuse the ID.
    EXPECT_EQ(recorded("/Effects/Fuzz/vstid"), "1402937344") << "records stay";
    EXPECT_TRUE(exists(user() + "/Fuzz.enc"));

    // Published again, the name keeps its ID.
    select(dlg, {"Fuzz"});
    click(&dlg, kPluginInstallId);
    EXPECT_TRUE(exists(copy));
    // The name's existing record is reused, so nextFreeID is not consumed again.
    EXPECT_EQ(recorded("/Effects/Fuzz/vstid"), "1402937344");
    EXPECT_TRUE(messages.requests.empty());
}

// Each folder in the library's order, and long names readable whole.
TEST_F(PluginManagerTest, ItemsComeInTheLibrarysOrderAndLongNamesShowWhole)
{
    const std::string longName = "A tape echo with wow, flutter and a long name nobody shortened";
    for (const std::string& name :
         {std::string("zeta"), std::string("Alpha"), std::string("beta"), longName, std::string("Mid")})
        writeText(user() + "/" + name + ".pub", "V|8\n");
    CPluginDlg dlg(nullptr);
    wxTreeCtrl* tree = dlg.tree();
    const wxTreeItemId users = tree->GetItemParent(dlg.findEffectItem("zeta"));
    ASSERT_TRUE(users.IsOk());
    std::vector<wxString> shown;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(users, cookie); c.IsOk(); c = tree->GetNextChild(users, cookie))
        shown.push_back(tree->GetItemText(c));
    // The library tree sorts each folder by its labels (the tree's own order).
    std::vector<wxString> sorted = shown;
    // wxString::Cmp is case-sensitive, so capitalised labels are expected before lowercase ones,
    // as the tree itself sorts them.
    std::sort(sorted.begin(), sorted.end(),
              [](const wxString& a, const wxString& b) { return a.Cmp(b) < 0; });
    EXPECT_EQ(shown, sorted);
    // Warm lives inside Mine, so it is not a direct child here, and Warm.pub.bak is not listed.
    EXPECT_EQ(shown.size(), 7u); // Fuzz, Mine and the five above (no backups)

    // The longest name fits the tree: its indent, icon and text.
    const int text = tree->GetTextExtent(wxString::FromUTF8(longName)).GetWidth();
    // Twice the indent stands for the indent plus the icon in front of the text.
    EXPECT_GE(tree->GetMinSize().GetWidth(), 2 * int(tree->GetIndent()) + text);
    EXPECT_GE(tree->GetSize().GetWidth(), tree->GetMinSize().GetWidth());
}

// An effect kept plain and encrypted side by side (File > Encrypt writes the
// copy beside the plain file) is two items, the encrypted one marked so.
// Either can be published: the plug-in file is the one published last, and
// only that item shows it. Delete takes the chosen item's files and record
// only, and its warning names them.
TEST_F(PluginManagerTest, APlainEffectAndItsEncryptedCopyAreItemsOfTheirOwn)
{
    writeText(user() + "/Twin.pub", "V|8\n");
    writeText(user() + "/Twin.enc", "scrambled");
    writeText(factory() + "/Delays/Echo.enc", "scrambled");
    CPluginDlg dlg(nullptr);
    wxTreeCtrl* tree = dlg.tree();
    // findFileItem tells the two Twin items apart by folder and file name, where the label alone
    // would not.
    const wxTreeItemId twin = dlg.findFileItem(user(), "Twin.pub");
    const wxTreeItemId sealed = dlg.findFileItem(user(), "Twin.enc");
    ASSERT_TRUE(twin.IsOk());
    ASSERT_TRUE(sealed.IsOk());
    struct Listed
    {
        wxTreeItemId item;
        const char* label;
        bool installed;
    };
    const auto expectListed = [&](std::initializer_list<Listed> items, const char* when)
    {
        for (const Listed& l : items)
        {
            SCOPED_TRACE(std::string(when) + ": " + l.label);
            EXPECT_EQ(tree->GetItemText(l.item), l.label);
            EXPECT_EQ(CPluginDlg::dataOf(tree, l.item)->installed, l.installed);
            EXPECT_EQ(tree->GetItemImage(l.item),
                      l.installed ? kPluginIconInstalled : kPluginIconNotInstalled);
        }
    };
    const wxTreeItemId echo = dlg.findFileItem(factory() + "/Delays", "Echo.pub");
    const wxTreeItemId echoSealed = dlg.findFileItem(factory() + "/Delays", "Echo.enc");
    ASSERT_TRUE(echo.IsOk());
    ASSERT_TRUE(echoSealed.IsOk());
    // With no record, Echo's existing copy counts as the plain file's. Its encrypted twin shows as
    // not installed.
    expectListed({{twin, "Twin", false},
                  {sealed, "Twin (encrypted)", false},
                  {echo, "Echo", true}, // published before any record: the plain file's
                  {echoSealed, "Echo (encrypted)", false}},
                 "listed");
    // When both files exist, lookup by label returns the plain item.
    EXPECT_EQ(dlg.findEffectItem("Twin"), twin) << "the plain file comes first";

    const std::string copy = published("/User Effects/Twin.so");
    tree->UnselectAll();
    tree->SelectItem(sealed);
    // Installing the encrypted item points the record at Twin.enc. Installing the plain one next
    // repoints it, and the installed mark moves with it: only the item named in the record shows
    // installed.
    click(&dlg, kPluginInstallId);
    EXPECT_EQ(recorded("/Effects/Twin/pub"), wxString::FromUTF8(user() + "/Twin.enc"));
    EXPECT_TRUE(exists(copy));
    expectListed({{twin, "Twin", false}, {sealed, "Twin (encrypted)", true}}, "encrypted copy installed");

    tree->UnselectAll();
    tree->SelectItem(twin);
    click(&dlg, kPluginInstallId);
    EXPECT_EQ(recorded("/Effects/Twin/pub"), wxString::FromUTF8(user() + "/Twin.pub"));
    expectListed({{twin, "Twin", true}, {sealed, "Twin (encrypted)", false}}, "plain file installed");
    // Kept to compare with nextFreeID after the record is deleted.
    const wxString id = recorded("/Effects/Twin/vstid");

    // Deleting the encrypted copy leaves the plain file, its plug-in and its record.
    const std::string warning = "This will <b>permanently</b> delete the VST plugins <b>and the Sonadrix "
                                "effect file!</b><p>There is no way to undo this - your effect will be gone "
                                "forever. Proceed with caution!<p>Files to be deleted:<br>";
    messages.clear();
    // A single true answer confirms the one warning Delete is expected to raise.
    messages.answers = {true};
    tree->UnselectAll();
    tree->SelectItem(sealed);
    click(&dlg, kPluginDeleteId);
    ASSERT_EQ(messages.requests.size(), 1u);
    // Only Twin.enc is listed, because the record names the plain file. The copy is neither listed
    // nor removed.
    EXPECT_EQ(messages.requests[0].text, warning + user() + "/Twin.enc");
    EXPECT_FALSE(exists(user() + "/Twin.enc"));
    EXPECT_TRUE(exists(user() + "/Twin.pub"));
    EXPECT_TRUE(exists(copy));
    EXPECT_EQ(recorded("/Effects/Twin/pub"), wxString::FromUTF8(user() + "/Twin.pub"));
    EXPECT_FALSE(dlg.findFileItem(user(), "Twin.enc").IsOk());
    expectListed({{twin, "Twin", true}}, "encrypted copy deleted");

    // Deleting the plain file takes its plug-in and its record.
    messages.clear();
    messages.answers = {true};
    tree->UnselectAll();
    tree->SelectItem(twin);
    click(&dlg, kPluginDeleteId);
    ASSERT_EQ(messages.requests.size(), 1u);
    // The plain file is the published one, so its copy is listed after it, separated by <br>, and
    // goes with it.
    EXPECT_EQ(messages.requests[0].text, warning + user() + "/Twin.pub<br>" + copy);
    EXPECT_FALSE(exists(user() + "/Twin.pub"));
    EXPECT_FALSE(exists(copy));
    EXPECT_EQ(recorded("/Effects/Twin/pub"), "<none>");
    EXPECT_EQ(recorded("/Effects/Twin/vstid"), "<none>");
    long held = 0, next = 0;
    ASSERT_TRUE(id.ToLong(&held));
    ASSERT_TRUE(recorded("/Effects/nextFreeID").ToLong(&next));
    // Deleting a record does not lower the counter, so the freed ID cannot be handed out again.
    EXPECT_GT(next, held) << "the deleted record's ID is not given out again";
    EXPECT_FALSE(dlg.findEffectItem("Twin").IsOk());
}

TEST_F(PluginManagerTest, InstallWithNothingSelectedSaysSo)
{
    CPluginDlg dlg(nullptr);
    dlg.tree()->UnselectAll();
    click(&dlg, kPluginInstallId);
    EXPECT_EQ(messages.shown(), (std::vector<std::pair<std::string, std::string>>{
                                    {"No Effects selected..", "Install - Manager"}}));
}

// The refusal comes before any confirmation. The factory file, its published copy and the item's
// installed state are all left as they were.
TEST_F(PluginManagerTest, DeletingAFactoryEffectIsRefusedBeforeItsPluginIsUninstalled)
{
    CPluginDlg dlg(nullptr);
    select(dlg, {"Echo"});
    click(&dlg, kPluginDeleteId);
    EXPECT_EQ(messages.shown(), (std::vector<std::pair<std::string, std::string>>{
                                    {"Attention : Echo is a Factory Effect. You can not delete this effect.",
                                     "Plugin Manager Info"}}));
    EXPECT_TRUE(exists(published("/Delays/Echo.so")));
    EXPECT_TRUE(exists(factory() + "/Delays/Echo.pub"));
    const wxTreeItemId echo = dlg.findEffectItem("Echo");
    ASSERT_TRUE(echo.IsOk());
    EXPECT_TRUE(CPluginDlg::dataOf(dlg.tree(), echo)->installed);
    EXPECT_EQ(dlg.tree()->GetItemImage(echo), kPluginIconInstalled);
}

// The wording depends on whether the effect is installed. Not installed: title "DELETE EFFECT" and
// the stronger checkbox label. Installed: "Plugin Manager Info", and the copy added to the file
// list. Answering false keeps everything; true removes the file, the item, the copy and the
// record.
TEST_F(PluginManagerTest, DeletingAUserEffectAsksWithACheckBoxThenRemovesCopyFileAndItem)
{
    const std::string kWarning = "This will <b>permanently</b> delete the VST plugins <b>and the Sonadrix "
                                 "effect file!</b><p>There is no "
                                 "way to undo this - your effect will be gone forever. Proceed with caution!"
                                 "<p>Files to be deleted:<br>" +
                                 user() + "/Fuzz.enc";
    struct Case
    {
        bool installedFirst;
        bool answer;
        const char* title;
        const char* box;
    };
    const Case cases[] = {
        {false, false, "DELETE EFFECT", "Yes, I really want to delete the effect!"},
        {true, false, "Plugin Manager Info", "Yes, I want to delete the effect."},
        {true, true, "Plugin Manager Info", "Yes, I want to delete the effect."},
    };
    for (const Case& c : cases)
    {
        // Rewritten and the dialog rebuilt each pass, so every case starts from an existing
        // Fuzz.enc and a fresh tree.
        writeText(user() + "/Fuzz.enc", "scrambled");
        CPluginDlg dlg(nullptr);
        if (c.installedFirst)
        {
            select(dlg, {"Fuzz"});
            click(&dlg, kPluginInstallId);
        }
        messages.clear();
        messages.answers = {c.answer};
        select(dlg, {"Fuzz"});
        click(&dlg, kPluginDeleteId);
        ASSERT_EQ(messages.requests.size(), 1u);
        const MessageRequest& r = messages.requests[0];
        EXPECT_EQ(r.kind, MessageKind::Checkbox);
        EXPECT_EQ(r.text,
                  c.installedFirst ? kWarning + "<br>" + published("/User Effects/Fuzz.so") : kWarning);
        EXPECT_EQ(r.title, c.title);
        EXPECT_EQ(r.checkboxLabel, c.box);
        EXPECT_TRUE(r.confirmMode);
        EXPECT_FALSE(r.hintMode);
        EXPECT_EQ(exists(user() + "/Fuzz.enc"), !c.answer) << c.title;
        EXPECT_EQ(dlg.findEffectItem("Fuzz").IsOk(), !c.answer) << c.title;
        EXPECT_EQ(exists(published("/User Effects/Fuzz.so")), c.installedFirst && !c.answer) << c.title;
        // The record survives only where it was created by installing and the deletion was
        // declined.
        EXPECT_EQ(recorded("/Effects/Fuzz/pub") == wxString::FromUTF8(user() + "/Fuzz.enc"),
                  c.installedFirst && !c.answer)
            << "a deleted effect leaves no record behind";
    }
}

// Several items refuse Delete with a message and clear the selection. A folder item gets neither a
// message nor a deletion.
TEST_F(PluginManagerTest, DeletingSeveralAtOnceOrAFolderDoesNothing)
{
    CPluginDlg dlg(nullptr);
    select(dlg, {"Fuzz", "Warm", "Chorus"});
    click(&dlg, kPluginDeleteId);
    EXPECT_EQ(messages.shown(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"You can only delete one Effect at the same time", "Plugin Manager Info"}}));
    wxArrayTreeItemIds ids;
    EXPECT_EQ(dlg.tree()->GetSelections(ids), 0u);

    messages.clear();
    dlg.tree()->UnselectAll();
    const wxTreeItemId userFolder = dlg.tree()->GetLastChild(dlg.tree()->GetRootItem());
    ASSERT_EQ(dlg.tree()->GetItemText(userFolder), "User Effects");
    dlg.tree()->SelectItem(userFolder);
    click(&dlg, kPluginDeleteId);
    EXPECT_TRUE(messages.requests.empty());
    EXPECT_TRUE(exists(user() + "/Fuzz.enc"));
}

// An empty path and a path that does not exist get the same error, showing the folder as given.
// Install and Uninstall are disabled, but Delete stays enabled. Echo shows as not installed
// because its old copy lives in the folder no longer looked at.
TEST_F(PluginManagerTest, AMissingVstFolderIsReportedAndInstallIsDisabled)
{
    for (const std::string& folder : {std::string(), vst->path() + "/gone"})
    {
        messages.clear();
        gVstDir = folder;
        CPluginDlg dlg(nullptr);
        EXPECT_EQ(messages.shown(),
                  (std::vector<std::pair<std::string, std::string>>{
                      {"Sorry, we cannot find your VST plug-ins folder:\n\n    " + folder +
                           "\n\nPlease go to Options->Preferences and specify the correct folder.",
                       "Error"}}));
        EXPECT_FALSE(dlg.FindWindow(kPluginInstallId)->IsEnabled());
        EXPECT_FALSE(dlg.FindWindow(kPluginUninstallId)->IsEnabled());
        EXPECT_TRUE(dlg.FindWindow(kPluginDeleteId)->IsEnabled());
        EXPECT_FALSE(CPluginDlg::dataOf(dlg.tree(), dlg.findEffectItem("Echo"))->installed);
    }
}

// Help raises one Help request naming its page and title. Every way of closing below ends
// ShowModal with kPluginCloseId; each WhenShown holds the action that closes the modal loop.
TEST_F(PluginManagerTest, CloseEscapeAndHelp)
{
    CPluginDlg dlg(nullptr);
    click(&dlg, kPluginHelpId);
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].kind, MessageKind::Help);
    EXPECT_EQ(messages.requests[0].text, "Messages/pmanager.html");
    EXPECT_EQ(messages.requests[0].title, "Plugin manager help");

    WhenShown close([](wxDialog& d) { click(&d, kPluginCloseId); });
    EXPECT_EQ(dlg.ShowModal(), kPluginCloseId);

    WhenShown escape(
        [](wxDialog& d)
        {
            auto* tree = wxDynamicCast(d.FindWindow(kPluginTreeId), wxTreeCtrl);
            wxKeyEvent key(wxEVT_KEY_DOWN);
            key.m_keyCode = WXK_ESCAPE;
            // The tree delivers keys as its own key-down event wrapping the key event, so Escape
            // is sent that way.
            wxTreeEvent event(wxEVT_TREE_KEY_DOWN, tree, wxTreeItemId());
            event.SetKeyEvent(key);
            tree->GetEventHandler()->ProcessEvent(event);
        });
    EXPECT_EQ(dlg.ShowModal(), kPluginCloseId);

    // Escape with the focus on a button closes it too.
    WhenShown escapeOnAButton(
        [](wxDialog& d)
        {
            wxWindow* help = d.FindWindow(kPluginHelpId);
            // Char-hook events travel up to the parent, so the dialog sees an Escape aimed at a
            // focused button.
            wxKeyEvent key(wxEVT_CHAR_HOOK);
            key.m_keyCode = WXK_ESCAPE;
            key.SetEventObject(help);
            help->GetEventHandler()->ProcessEvent(key);
        });
    EXPECT_EQ(dlg.ShowModal(), kPluginCloseId);

    // Escape pressed on the keyboard with the focus in the tree.
    WhenShown realEscape(
        [](wxDialog& d)
        {
            // A real key press needs the dialog focused by the system. runUntil waits for the
            // modal loop to end, or reports that it did not.
            d.FindWindow(kPluginTreeId)->SetFocus();
            ASSERT_TRUE(wxtest::focusWindow(d));
            ASSERT_TRUE(wxtest::pressKeys("Escape"));
            EXPECT_TRUE(wxtest::runUntil([&d] { return !d.IsModal(); })) << "Escape left the manager open";
        });
    EXPECT_EQ(dlg.ShowModal(), kPluginCloseId);
}

} // namespace

namespace
{

// In both failure cases Install shows one error, leaves no copy and keeps the item uninstalled,
// but the record naming Fuzz.enc is still written.
TEST_F(PluginManagerTest, InstallFailuresAreReportedAndTheRecordIsWrittenAnyway)
{
    struct Case
    {
        const char* what;
        std::function<std::pair<std::string, std::string>(PluginManagerTest&)> arrange; // -> expected message
    };
    const Case cases[] = {
        {"the library is missing",
         [](PluginManagerTest& t)
         {
             ::rename((installDir() + "/plugcase.so").c_str(), (installDir() + "/plugcase.away").c_str());
             return std::make_pair("Failed copying plugcase " + installDir() + "/plugcase.so to " +
                                       t.published("/User Effects/Fuzz.so"),
                                   std::string("Error"));
         }},
        {"a target folder cannot be made",
         [](PluginManagerTest&)
         {
             audiotest::TempDir::run({"rm", "-rf", gVstDir + "/Sonadrix 2"});
             // A plain file where the "Sonadrix 2" folder must go makes creating the target folder
             // fail.
             writeText(gVstDir + "/Sonadrix 2", "a file in the way");
             return std::make_pair("Could not create folder " + gVstDir + "/Sonadrix 2",
                                   std::string("Error"));
         }},
    };
    for (const Case& c : cases)
    {
        // Rebuilds the folders and a fresh VST folder for each case; the dialog is built before
        // arrange, so its tree reflects the unbroken state.
        SetUp();
        CPluginDlg dlg(nullptr);
        const auto expected = c.arrange(*this);
        select(dlg, {"Fuzz"});
        click(&dlg, kPluginInstallId);
        ::rename((installDir() + "/plugcase.away").c_str(), (installDir() + "/plugcase.so").c_str());
        EXPECT_EQ(messages.shown(), (std::vector<std::pair<std::string, std::string>>{expected})) << c.what;
        EXPECT_FALSE(exists(published("/User Effects/Fuzz.so"))) << c.what;
        EXPECT_FALSE(CPluginDlg::dataOf(dlg.tree(), dlg.findEffectItem("Fuzz"))->installed) << c.what;
        EXPECT_EQ(dlg.tree()->GetItemImage(dlg.findEffectItem("Fuzz")), kPluginIconNotInstalled) << c.what;
        EXPECT_EQ(recorded("/Effects/Fuzz/pub"), wxString::FromUTF8(user() + "/Fuzz.enc")) << c.what;
        messages.clear();
    }
}

// Activating an item toggles it: Chorus installs, then uninstalls, and Echo, installed by SetUp,
// uninstalls. Both copies end up gone, with no messages.
TEST_F(PluginManagerTest, ActivatingAnItemInstallsOrUninstallsTheSelection)
{
    CPluginDlg dlg(nullptr);
    const std::pair<const char*, bool> steps[] = {{"Chorus", true}, {"Chorus", false}, {"Echo", false}};
    for (const auto& [name, installedAfter] : steps)
    {
        select(dlg, {name});
        const wxTreeItemId item = dlg.findEffectItem(name);
        wxTreeEvent event(wxEVT_TREE_ITEM_ACTIVATED, dlg.tree(), item);
        dlg.tree()->GetEventHandler()->ProcessEvent(event);
        EXPECT_EQ(CPluginDlg::dataOf(dlg.tree(), item)->installed, installedAfter) << name;
    }
    EXPECT_FALSE(exists(published("/Chorus.so")));
    EXPECT_FALSE(exists(published("/Delays/Echo.so")));
    EXPECT_TRUE(messages.requests.empty());
}

} // namespace
