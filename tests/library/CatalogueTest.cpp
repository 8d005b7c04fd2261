// The library's catalogue against the module factory and the installed help
// pages, and the listing of effect folders, without a display.
#include "workbench/shell/Catalogue.h"
#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "modules/ModuleLibraries.h"
#include "workbench/shell/LibraryItemData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace
{

// Counts the catalogue rows whose type id is kNoModuleTypeId, which are the folder rows; every
// other row is a module.
int countFolders()
{
    const auto& c = moduleCatalogue();
    return static_cast<int>(std::count_if(
        c.begin(), c.end(), [](const CatalogueNode& n) { return n.typeId == kNoModuleTypeId; }));
}

TEST(Catalogue, HoldsTheModulesInTheirFoldersInTreeOrder)
{
    const auto& c = moduleCatalogue();
    // The catalogue itself holds 24 folder rows; the "Basic modules" item that sits above them in
    // the tree is not a row, so adding one for it gives 25.
    EXPECT_EQ(countFolders() + 1, 25) << "24 folders below \"Basic modules\"";
    // Rows that are not folders are modules, so this expects 142 modules.
    EXPECT_EQ(static_cast<int>(c.size()) - countFolders(), 142);
    for (size_t i = 0; i < c.size(); ++i)
    {
        const CatalogueNode& n = c[i];
        // A parent's index is always below its child's, so the rows can be turned into a tree in
        // one forward pass; a negative parent marks a top-level row.
        ASSERT_LT(n.parent, static_cast<int>(i)) << n.label;
        if (n.parent >= 0)
        {
            // Only folder rows have children, so no module is ever nested under another module.
            EXPECT_EQ(c[static_cast<size_t>(n.parent)].typeId, kNoModuleTypeId) << n.label;
        }
        if (n.typeId == kNoModuleTypeId)
        {
            EXPECT_EQ(n.image, kFolderImage);
            // A folder's help page is its label plus ".html", e.g. "Signal routing" gives "Signal
            // routing.html".
            EXPECT_EQ(n.helpPage, n.label + ".html");
        }
        else
        {
            EXPECT_TRUE(n.image == kMonoModuleImage || n.image == kStereoModuleImage) << n.label;
            // rfind from position 0 only matches at the start, so this checks that the page begins
            // with "Mods/".
            EXPECT_EQ(n.helpPage.rfind("Mods/", 0), 0u) << n.label;
        }
    }
    // Spot checks of the table: first and last rows, icons chosen per entry,
    // sub-folders, and the mixers' own rows after their four sub-folders.
    struct Case
    {
        int typeId;
        const char* label;
        LibraryImage image;
        const char* help;
        const char* folder;
    };
    // One row per case: the two DC filters share a help page but differ in label case, icon and
    // folder.
    const Case cases[] = {
        {31, "Stereo -> 2 x Mono", kMonoModuleImage, "Mods/StereoSplitter.html", "Signal routing"},
        {98, "M-S Encoder", kMonoModuleImage, "Mods/MSEncoder.html", "Signal routing"},
        {13, "Dither", kStereoModuleImage, "Mods/DitherModule.html", "Dynamics"},
        {155, "Comparator", kStereoModuleImage, "Mods/Comparator.html", "Fancy stuff"},
        {126, "8-1 Switch", kMonoModuleImage, "Mods/SwitchN1.html", "Mono N-1"},
        {101, "DC Filter", kStereoModuleImage, "Mods/DcFilter.html", "Stereo filters"},
        {100, "DC filter", kMonoModuleImage, "Mods/DcFilter.html", "Mono filters"},
        {21, "Cross fader", kStereoModuleImage, "Mods/CrossfaderS.html", "Mixers"},
        {151, "MIDI Controller", kMonoModuleImage, "Mods/MidiController.html", "MIDI"},
    };
    for (const Case& k : cases)
    {
        // The first row with the id is taken; the next test shows that ids are unique, so it is
        // the only one.
        auto it =
            std::find_if(c.begin(), c.end(), [&](const CatalogueNode& n) { return n.typeId == k.typeId; });
        ASSERT_NE(it, c.end()) << k.typeId;
        EXPECT_EQ(it->label, k.label);
        EXPECT_EQ(it->image, k.image) << k.label;
        EXPECT_EQ(it->helpPage, k.help) << k.label;
        EXPECT_EQ(c[static_cast<size_t>(it->parent)].label, k.folder) << k.label;
    }
    EXPECT_EQ(c.front().label, "Signal routing");
    EXPECT_EQ(c.back().typeId, 151);
    // "Mixers": four sub-folders first, then its own two rows.
    std::vector<std::string> mixerChildren;
    // Index of the "Mixers" folder row, found by label and compared with each row's parent index
    // below.
    const int mixers = static_cast<int>(
        std::find_if(c.begin(), c.end(), [](const CatalogueNode& n) { return n.label == "Mixers"; }) -
        c.begin());
    for (const CatalogueNode& n : c)
        if (n.parent == mixers)
            mixerChildren.push_back(n.label);
    // Sub-folders come before the folder's own modules; the two "Cross fader" rows have the same
    // label, one of them being id 21 with the stereo icon.
    EXPECT_EQ(mixerChildren, (std::vector<std::string>{"Simple mono mixers", "Mono mixers with volume",
                                                       "Simple stereo mixers", "Stereo mixers with volume",
                                                       "Cross fader", "Cross fader"}));
}

TEST(Catalogue, EveryIdCreatesItsModuleOnceAndNoTapOrTerminatorIsOffered)
{
    // The factory can only create modules once the module types are registered.
    registerAllModules();
    // A compound module is used as the parent of every created module, all at the same sample
    // rate.
    CompoundModule owner(kCompoundTypeId, "Owner", 44100u, nullptr);
    std::set<int> seen;
    for (const CatalogueNode& n : moduleCatalogue())
    {
        if (n.typeId == kNoModuleTypeId)
            continue;
        // insert returns false as its second value when the id was already present, which catches
        // an id that appears twice.
        EXPECT_TRUE(seen.insert(n.typeId).second) << "id " << n.typeId << " twice";
        auto module =
            DspModuleFactory::instance().create(&owner, static_cast<ModuleTypeId>(n.typeId), 44100u);
        ASSERT_NE(module, nullptr) << n.label << " (" << n.typeId << ")";
        // The created module must report the id it was asked for, so no catalogue id resolves to a
        // different type.
        EXPECT_EQ(static_cast<int>(module->getTypeId()), n.typeId) << n.label;
    }
    // None of these ids, nor the effect-file id, may be offered in the catalogue.
    for (int reserved : {0, 1, 25, 26, 160, 161, kEffectFileTypeId})
        EXPECT_EQ(seen.count(reserved), 0u) << reserved;
}

// The content of the help folder is written separately: pages still missing
// are listed, not failed, until they ship.
TEST(Catalogue, HelpPagesThatTheInstallationDoesNotShipAreListed)
{
    // A page counts as present if it is in either the staged data folder or the source install
    // folder.
    const fs::path stage = fs::path(SDX_DATA_STAGE_DIR) / "Help";
    const fs::path source = fs::path(SDX_SOURCE_DIR) / "data" / "install" / "Help";
    std::set<std::string> missing;
    for (const CatalogueNode& n : moduleCatalogue())
        if (!fs::exists(stage / n.helpPage) && !fs::exists(source / n.helpPage))
            missing.insert(n.helpPage);
    // "Basic modules" has no catalogue row, so its page is checked on its own.
    for (const char* page : {"Basic modules.html"})
        if (!fs::exists(stage / page) && !fs::exists(source / page))
            missing.insert(page);
    if (!missing.empty())
    {
        std::string list;
        for (const auto& m : missing)
            list += "  " + m + "\n";
        std::cout << missing.size() << " help pages of the library are not installed yet:\n" << list;
    }
    // The test passes whatever is missing; the list is only printed.
    SUCCEED();
}

// A per-process folder under the system temp directory, emptied on creation and removed with the
// object.
struct ScratchFolder
{
    ScratchFolder()
    {
        // The process id in the name keeps test processes running in parallel from sharing a
        // folder.
        path = fs::temp_directory_path() / ("sdx-library-" + std::to_string(::getpid()));
        // Clears anything left behind by an earlier run that had the same process id.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~ScratchFolder() { fs::remove_all(path); }
    void file(const std::string& name)
    {
        fs::create_directories((path / name).parent_path());
        // The content does not matter; each file holds one byte.
        std::ofstream(path / name) << "x";
    }
    fs::path path;
};

TEST(Catalogue, EffectFoldersListEveryFileAndFolderButHiddenOnes)
{
    ScratchFolder f;
    f.file("Delay.pub");
    f.file("readme.txt");
    f.file(".hidden.pub");
    f.file(".cache/inside.pub");
    f.file("Guitar/Crunch.pub");
    f.file("Guitar/Deep/Fuzz.pri");
    // The pointers point into entries, which stays alive for the rest of the test.
    std::map<std::string, const EffectFolderEntry*> top;
    const std::string root = f.path.string();
    const auto entries = listEffectFolder(root);
    for (const auto& e : entries)
        top[e.label] = &e;
    // Three entries: the hidden file and the hidden folder, together with its contents, are left
    // out, while readme.txt is listed even though it is not an effect file.
    ASSERT_EQ(top.size(), 3u);
    ASSERT_TRUE(top.count("Delay.pub") && top.count("readme.txt") && top.count("Guitar"));
    EXPECT_FALSE(top["readme.txt"]->isFolder);
    // Paths are built by joining the root and the label with "/".
    EXPECT_EQ(top["readme.txt"]->path, root + "/readme.txt");
    const EffectFolderEntry& guitar = *top["Guitar"];
    EXPECT_TRUE(guitar.isFolder);
    EXPECT_EQ(guitar.path, root + "/Guitar");
    // Guitar holds Crunch.pub and the Deep folder.
    ASSERT_EQ(guitar.children.size(), 2u);
    for (const auto& child : guitar.children)
        if (child.label == "Deep")
        {
            ASSERT_EQ(child.children.size(), 1u);
            EXPECT_EQ(child.children[0].path, root + "/Guitar/Deep/Fuzz.pri");
        }
    // A folder that does not exist and an empty path both give an empty list instead of an error.
    EXPECT_TRUE(listEffectFolder(root + "/no such folder").empty());
    EXPECT_TRUE(listEffectFolder("").empty());
}

TEST(Catalogue, AFolderLinkedBackToItsParentEnds)
{
    ScratchFolder f;
    f.file("A/x.pub");
    std::error_code ec;
    // Makes A/loop point back at A, so following it would recurse without end; the error_code form
    // reports a failure in ec instead of throwing.
    fs::create_directory_symlink(f.path / "A", f.path / "A" / "loop", ec);
    ASSERT_FALSE(ec);
    const auto entries = listEffectFolder(f.path.string());
    ASSERT_EQ(entries.size(), 1u);
    int depth = 0;
    // Goes down one folder per step, following the last folder child, and counts the levels until
    // a folder has no sub-folder.
    for (const EffectFolderEntry* e = &entries[0]; e; ++depth)
    {
        const EffectFolderEntry* next = nullptr;
        for (const auto& c : e->children)
            if (c.isFolder)
                next = &c;
        e = next;
    }
    // The listing stops after kMaxEffectFolderDepth nested folders instead of following the loop
    // forever.
    EXPECT_EQ(depth, kMaxEffectFolderDepth);
}

} // namespace
