/*
 * Shows the module library as a tree. The catalogue's folders and module types sit under the
 * basic-modules folder, followed by the factory and user effect folders as read from disk. Each
 * entry carries a CLibraryItemData with a type id, a name or file path, and a help page.
 * Activating an entry asks the host to add it to the active effect; selecting one shows its help
 * page in the host's pane; dragging one sends its encoded record for a canvas to drop. The tree
 * owns the item data and the image list.
 */
#include "workbench/shell/LibraryPanel.h"

#include "services/Installation.h"
#include "services/Messages.h"
#include "services/wx/SdxHelpWindow.h"
#include "workbench/shell/LibraryDragObject.h"
#include "workbench/shell/LibraryItemData.h"

#include <map>
#include <wx/dnd.h>
#include <wx/imaglist.h>

namespace
{

constexpr int kIconSize = 16;
constexpr const char* kRootLabel = "ROOT";

// An icon of the tree; a blank one when the picture is not installed.
wxBitmap treeIcon(const char* name)
{
    const std::string path = findGraphicFile(name);
    wxImage image;
    if (!path.empty() && image.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG))
    {
        // Every image in the list must be 16x16, so a picture of any other size is rescaled first.
        if (image.GetWidth() != kIconSize || image.GetHeight() != kIconSize)
            image.Rescale(kIconSize, kIconSize);
        return wxBitmap(image);
    }
    // The fallback is fully transparent, so each file still adds one image and the images after it
    // keep their positions in the list.
    wxImage blank(kIconSize, kIconSize);
    blank.InitAlpha();
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x)
            blank.SetAlpha(x, y, 0);
    return wxBitmap(blank);
}

} // namespace

CLibraryPanel::CLibraryPanel(wxWindow* parent, LibraryHost& host)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER), mHost(host)
{
    // wxTR_HIDE_ROOT keeps the ROOT item out of sight, so its folders show at the top level.
    mTree = new wxTreeCtrl(this, ID_LIBRARY_TREE, wxDefaultPosition, wxDefaultSize,
                           wxTR_HAS_BUTTONS | wxTR_TWIST_BUTTONS | wxTR_HIDE_ROOT | wxTR_SINGLE);
    mTree->SetBackgroundColour(wxColour(255, 255, 255));
    wxFont font = *wxNORMAL_FONT;
    font.SetPointSize(8);
    font.SetUnderlined(false);
    mTree->SetFont(font);
    InitImageList();
    BuildTree();

    mTree->Bind(wxEVT_TREE_ITEM_ACTIVATED, &CLibraryPanel::OnItemActivated, this);
    mTree->Bind(wxEVT_TREE_SEL_CHANGED, &CLibraryPanel::OnSelChanged, this);
    mTree->Bind(wxEVT_TREE_BEGIN_DRAG, &CLibraryPanel::OnBeginDrag, this);
    Bind(wxEVT_SIZE, &CLibraryPanel::OnSize, this);
}

void CLibraryPanel::InitImageList()
{
    auto* images = new wxImageList(kIconSize, kIconSize, true, 4);
    for (const char* file : kLibraryImageFiles)
        images->Add(treeIcon(file));
    mTree->AssignImageList(images);
}

CLibraryItemData* CLibraryPanel::GetItemData(const wxTreeItemId& item) const
{
    // A null item id gives null. The cast holds because every item added here, the root included,
    // carries a CLibraryItemData.
    return item.IsOk() ? static_cast<CLibraryItemData*>(mTree->GetItemData(item)) : nullptr;
}

wxTreeItemId CLibraryPanel::AddItem(const wxTreeItemId& parent, const std::string& label, LibraryImage image,
                                    CLibraryItemData* data)
{
    return mTree->AppendItem(parent, wxString::FromUTF8(label), image, image, data);
}

wxTreeItemId CLibraryPanel::AddRootItem(const std::string& label)
{
    return mTree->AddRoot(wxString::FromUTF8(label), kFolderImage, kFolderImage,
                          new CLibraryItemData(label, kNoModuleTypeId));
}

wxTreeItemId CLibraryPanel::AddFolderItem(const wxTreeItemId& parent, const std::string& label, bool withHelp)
{
    // Folders carry kNoModuleTypeId, so activating one adds nothing. Without withHelp the help
    // page is empty, and selecting the folder clears the help pane.
    return AddItem(parent, label, kFolderImage,
                   new CLibraryItemData(label, kNoModuleTypeId, withHelp ? catalogueFolderHelp(label) : ""));
}

wxTreeItemId CLibraryPanel::AddMonoModuleItem(const wxTreeItemId& parent, const std::string& label,
                                              int typeId, const std::string& helpPage)
{
    return AddItem(parent, label, kMonoModuleImage, new CLibraryItemData(label, typeId, helpPage));
}

wxTreeItemId CLibraryPanel::AddStereoModuleItem(const wxTreeItemId& parent, const std::string& label,
                                                int typeId, const std::string& helpPage)
{
    return AddItem(parent, label, kStereoModuleImage, new CLibraryItemData(label, typeId, helpPage));
}

wxTreeItemId CLibraryPanel::AddEffectItem(const wxTreeItemId& parent, const std::string& label,
                                          const std::string& path)
{
    // The item's name is the file path, not the label, so the host is given a file to load; the
    // label appears only in the tree.
    return AddItem(parent, label, kEffectImage, new CLibraryItemData(path, kEffectFileTypeId));
}

void CLibraryPanel::BuildTree()
{
    // The tree is cleared first, so calling BuildTree again rebuilds it without leaving duplicate
    // items.
    mTree->DeleteAllItems();
    const wxTreeItemId root = AddRootItem(kRootLabel);
    const wxTreeItemId basic = AddFolderItem(root, kBasicModulesLabel, true);
    std::map<int, wxTreeItemId> folders;
    const auto& catalogue = moduleCatalogue();
    for (size_t i = 0; i < catalogue.size(); ++i)
    {
        const CatalogueNode& n = catalogue[i];
        // A negative parent means the basic folder. Otherwise the parent must be the index of a
        // folder node earlier in the catalogue, because folders fills up only as the loop reaches
        // each folder.
        const wxTreeItemId parent = n.parent < 0 ? basic : folders[n.parent];
        if (n.typeId == kNoModuleTypeId)
            folders[static_cast<int>(i)] = AddFolderItem(parent, n.label, true);
        else if (n.image == kStereoModuleImage)
            AddStereoModuleItem(parent, n.label, n.typeId, n.helpPage);
        else
            AddMonoModuleItem(parent, n.label, n.typeId, n.helpPage);
    }
    // Only the basic folder starts open; the effect folders start closed.
    mTree->Expand(basic);
    ScanEffectFolder(AddFolderItem(root, kFactoryEffectsLabel, false), getFactoryEffectsDir());
    ScanEffectFolder(AddFolderItem(root, kUserEffectsLabel, false), getUserEffectsDir());
}

void CLibraryPanel::AddEntries(const wxTreeItemId& parent, const std::vector<EffectFolderEntry>& entries)
{
    // Subfolders are filled recursively before this level is sorted. SortChildren orders only the
    // direct children, so each level sorts its own entries.
    for (const EffectFolderEntry& e : entries)
    {
        if (e.isFolder)
            AddEntries(AddFolderItem(parent, e.label, false), e.children);
        else
            AddEffectItem(parent, e.label, e.path);
    }
    mTree->SortChildren(parent);
}

void CLibraryPanel::ScanEffectFolder(const wxTreeItemId& parent, const std::string& folder)
{
    AddEntries(parent, listEffectFolder(folder));
}

void CLibraryPanel::AddToAlgorithm(int typeId, const std::string& name, int x, int y)
{
    // A folder is turned away before the host is asked, so activating a folder never raises the
    // "no algorithm" message.
    if (typeId == kNoModuleTypeId)
        return; // a folder adds nothing, open effect or not
    if (!mHost.AddToActiveEffect(typeId, name, x, y))
        showMessage("Please load or create an algorithm first", "Uh-oh!");
}

void CLibraryPanel::OnItemActivated(wxTreeEvent& event)
{
    if (const CLibraryItemData* data = GetItemData(event.GetItem()))
        AddToAlgorithm(data->typeId, data->name, 0, 0);
    event.Skip(); // a folder still opens or closes
}

void CLibraryPanel::OnSelChanged(wxTreeEvent& event)
{
    const CLibraryItemData* data = GetItemData(event.GetItem());
    // The help pane changes only when the item has data and the host has a pane.
    if (SdxHelpWindow* help = mHost.ContextHelp(); data && help)
    {
        const std::string page = data->GetHelpPage();
        if (page.empty())
            help->Clear();
        else
            help->ShowPage(wxString::FromUTF8(page));
    }
    event.Skip();
}

void CLibraryPanel::OnBeginDrag(wxTreeEvent& event)
{
    const CLibraryItemData* data = GetItemData(event.GetItem());
    if (!data)
        return;
    // The payload and the drop source can live on the stack because DoDragDrop runs the whole drag
    // before it returns. The tree keeps its item whatever the drop answers, even a move.
    CLibraryDragObject payload(data);
    wxDropSource source(payload, this);
    source.DoDragDrop(wxDrag_AllowMove);
}

void CLibraryPanel::OnSize(wxSizeEvent& event)
{
    // There is no sizer, so the tree is sized by hand to fill the panel's client area on each
    // resize.
    mTree->SetSize(GetClientSize());
    event.Skip();
}
