// The module catalogue of the library tree: every folder and module the
// designer can take from the library, in tree order, with its type id, icon
// and help page. The labels are tree texts only; a module added from the
// library is named by the factory.
//
// Plain data, no toolkit: the library panel turns it into tree items, tests
// check it against the factory and the installed help pages.
#pragma once

#include <string>
#include <vector>

// The tree's image list, in its loading order.
enum LibraryImage : int
{
    kFolderImage = 0,
    kMonoModuleImage = 1,
    kStereoModuleImage = 2,
    kEffectImage = 3,
};

// The image files, relative to the Graphics folder, indexed by LibraryImage.
inline constexpr const char* kLibraryImageFiles[] = {
    "System/tree-folder.png",
    "System/tree-module-m.png",
    "System/tree-module-s.png",
    "System/tree-effect.png",
};

// One node of the catalogue: a folder (typeId kNoModuleTypeId, image
// kFolderImage) or a module entry.
struct CatalogueNode
{
    std::string label;
    int typeId;
    LibraryImage image;
    std::string helpPage; // under the Help folder; a folder's is its label + ".html"
    int parent;           // index of the parent folder node; -1 for "Basic modules"
};

inline constexpr const char* kBasicModulesLabel = "Basic modules";
inline constexpr const char* kFactoryEffectsLabel = "Factory Effects";
inline constexpr const char* kUserEffectsLabel = "User Effects";

// Every catalogue node in tree order: a folder comes before its children, and
// a parent's index is always smaller than its children's.
const std::vector<CatalogueNode>& moduleCatalogue();

// The help page of a catalogue folder.
std::string catalogueFolderHelp(const std::string& label);

// One entry of an effect folder on disk: a file (an effect item, whatever its
// extension) or a sub-folder with what it holds.
struct EffectFolderEntry
{
    std::string label; // the file or folder name, unchanged
    std::string path;  // folder + "/" + name
    bool isFolder = false;
    std::vector<EffectFolderEntry> children;
};

// Lists a folder as the library shows it: names beginning with "." are left
// out, sub-folders are listed into their entries. Entries come in directory
// order (the tree sorts them). A folder that cannot be listed gives nothing;
// sub-folders deeper than kMaxEffectFolderDepth (a link back to a parent
// folder) are shown empty.
std::vector<EffectFolderEntry> listEffectFolder(const std::string& folder);
inline constexpr int kMaxEffectFolderDepth = 16;
