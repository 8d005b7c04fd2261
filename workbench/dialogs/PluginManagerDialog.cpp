/*
 * Shows every effect file of the factory and user effects folders as a tree and publishes,
 * unpublishes or deletes the selected ones. The constructor builds the controls, then FillTree
 * walks both folders recursively through ScanFolder, which passes each subfolder and each effect
 * file to AddEffectItem. Each item owns a PluginTreeData copy of its CPluginManagerData, reached
 * through dataOf. The command handlers work on selected(), change that data through the publishing
 * calls and recolour items with markInstalled and markUninstalled. After an install or a delete,
 * refreshInstalledMarks re-reads every item, because publishing one file of a plain and encrypted
 * pair takes the plug-in from the other.
 */
#include "workbench/dialogs/PluginManagerDialog.h"

#include "services/HtmlPage.h"
#include "services/Installation.h"
#include "services/Messages.h"
#include "services/Preferences.h"
#include "services/VisibleText.h"
#include "services/wx/SdxDialogs.h"
#include "services/wx/WindowFront.h"

#include <algorithm>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/progdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <tuple>

namespace
{

// Text colour of installed items. The grey below is set only by markUninstalled, so items that
// were never installed keep the tree's default colour.
const wxColour kInstalledColour(0, 0, 255);
const wxColour kUninstalledColour(85, 85, 85);

// A 16 x 16 tree icon from the Graphics folder; an empty one when it is missing.
wxBitmap treeIcon(const char* name)
{
    // An empty path means the graphic was not found; a file that fails to load also falls through
    // to the blank icon.
    const std::string path = findGraphicFile(name);
    if (!path.empty())
    {
        wxImage image;
        if (image.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG) && image.IsOk())
        {
            // The image list holds only 16 x 16 images, so a graphic of any other size is scaled
            // to fit.
            if (image.GetWidth() != 16 || image.GetHeight() != 16)
                image.Rescale(16, 16);
            return wxBitmap(image);
        }
    }
    // The fallback is fully transparent and still adds one image, so the images keep the positions
    // that kPluginIconFolder, kPluginIconInstalled and kPluginIconNotInstalled name.
    wxImage blank(16, 16);
    blank.InitAlpha();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            blank.SetAlpha(x, y, 0);
    return wxBitmap(blank);
}

bool isDirectory(const std::string& path)
{
    struct stat st
    {
    };
    // stat follows symbolic links, so a link to a folder is scanned as a folder. A path that
    // cannot be stat'ed counts as no folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool endsWith(const std::string& text, const std::string& end)
{
    // The size check comes first: "bak" against ".bak" is false with no compare. "Echo.bak"
    // against ".bak" compares the last four characters.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Room for an item's icon and its gaps, and past the widest item (the
// tree's border and a vertical scroll bar).
constexpr int kTreeIconRoom = 24;
constexpr int kTreeMargin = 24;

bool containsPath(const std::string& path, const std::string& folder)
{
    // An empty folder must not match, because find("") returns 0 and would mark every path as a
    // user effect.
    return !folder.empty() && path.find(folder) != std::string::npos;
}

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(CPluginDlg, wxDialog)
    EVT_TREE_ITEM_ACTIVATED(kPluginTreeId, CPluginDlg::OnItemActivated)
    EVT_TREE_KEY_DOWN(kPluginTreeId, CPluginDlg::OnTreeKey)
    EVT_BUTTON(kPluginInstallId, CPluginDlg::OnInstall)
    EVT_BUTTON(kPluginUninstallId, CPluginDlg::OnUninstall)
    EVT_BUTTON(kPluginDeleteId, CPluginDlg::OnDelete)
    EVT_BUTTON(kPluginCloseId, CPluginDlg::OnClose)
    EVT_BUTTON(kPluginHelpId, CPluginDlg::OnHelp)
wxEND_EVENT_TABLE()
    // clang-format on

    CPluginDlg::CPluginDlg(wxWindow* parent)
    : wxDialog(parent, kPluginDlgId, _("Plugin Manager"), wxDefaultPosition, wxSize(400, 300),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER)
{
    closeOnEscape(*this);
    CreateControls();
    // Escape closes the dialog wherever the focus is, as Close does.
    SetEscapeId(kPluginCloseId);
    // A first fit, before the tree has items; FitTreeToNames fits the dialog again once the names
    // are known.
    GetSizer()->Fit(this);
    GetSizer()->SetSizeHints(this);
    Centre();

    // The icons are added in the order of the kPluginIcon constants (folder 0, installed 1, not
    // installed 2). AssignImageList gives the list to the tree, which deletes it.
    auto* images = new wxImageList(16, 16, true, 3);
    images->Add(treeIcon("System/tree-folder.png"));
    images->Add(treeIcon("System/tree-effect.png"));
    images->Add(treeIcon("System/tree-notinstalled.png"));
    mTree->AssignImageList(images);
    FillTree();
    FitTreeToNames();
    // Without the folder, Install and Uninstall stay disabled for the life of the dialog. Delete
    // stays enabled.
    if (!vstFolderExists())
    {
        showMessage("Sorry, we cannot find your VST plug-ins folder:\n\n    " + escapeHtml(gVstDir) +
                        "\n\nPlease go to Options->Preferences and specify the correct folder.",
                    "Error", true);
        mInstall->Disable();
        mUninstall->Disable();
    }
}

void CPluginDlg::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Installed effects"));
    // wxTR_MULTIPLE lets Install and Uninstall act on several effects at once. OnDelete refuses
    // more than one.
    mTree = new wxTreeCtrl(this, kPluginTreeId, wxDefaultPosition, wxSize(250, 350),
                           wxTR_MULTIPLE | wxTR_HAS_BUTTONS);
    mTree->SetBackgroundColour(*wxWHITE);
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(8);
    mTree->SetFont(font);
    box->Add(mTree, 1, wxEXPAND | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    mInstall = new wxButton(this, kPluginInstallId, _("Install"));
    mUninstall = new wxButton(this, kPluginUninstallId, _("Uninstall"));
    buttons->Add(mInstall, 0, wxEXPAND | wxALL, 5);
    buttons->Add(mUninstall, 0, wxEXPAND | wxALL, 5);
    buttons->Add(new wxButton(this, kPluginDeleteId, _("Delete")), 0, wxEXPAND | wxALL, 5);
    box->Add(buttons, 0, wxALL, 0);
    top->Add(box, 1, wxEXPAND | wxALL, 10);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* close = new wxButton(this, kPluginCloseId, _("Close"));
    close->SetDefault();
    row->Add(close, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(new wxButton(this, kPluginHelpId, _("Help")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    top->Add(row, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    SetSizer(top);
}

CPluginManagerData* CPluginDlg::dataOf(const wxTreeCtrl* tree, const wxTreeItemId& item)
{
    // An invalid id, or an item with no PluginTreeData, gives null. Callers must check this,
    // except for ids taken from effectItems.
    if (!item.IsOk())
        return nullptr;
    auto* d = dynamic_cast<PluginTreeData*>(tree->GetItemData(item));
    return d ? &d->data : nullptr;
}

void CPluginDlg::FillTree()
{
    CPluginManagerData rootData;
    rootData.fileName = "All Effects";
    rootData.isFolder = 1;
    // The root carries folder data, so every handler that skips folders also skips it.
    const wxTreeItemId root = mTree->AddRoot(_("All Effects"), -1, -1, new PluginTreeData(rootData));
    // The folder bears the name the library gives it.
    AddEffectItem(root, "Factory Effects", getFactoryEffectsDir(), true, false);
    // The factory folder item was just appended under the root, so GetLastChild is that item.
    ScanFolder(mTree->GetLastChild(root), getFactoryEffectsDir());
    AddEffectItem(root, "User Effects", getUserEffectsDir(), true, true);
    ScanFolder(mTree->GetLastChild(root), getUserEffectsDir());
    mTree->Expand(root);
}

void CPluginDlg::ScanFolder(const wxTreeItemId& parent, const std::string& folder)
{
    // closedir is the deleter, so the handle is closed on every path. A folder that cannot be
    // opened leaves its item with no children.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get()))
    {
        const std::string name = entry->d_name;
        // A leading dot hides ".", ".." and hidden files. Without this check, ".." would make the
        // scan recurse forever.
        if (!name.empty() && name[0] != '.')
            names.push_back(name);
    }
    // The handle is closed before recursing into subfolders, so only one directory handle is open
    // at a time, whatever the depth.
    dir.reset();
    // By effect name, a plain file before its encrypted copy.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b)
              {
                  // The sort key is (effect name, contains ".enc", file name). For two files with
                  // the same effect name, the one without ".enc" sorts first (false < true).
                  return std::tuple(effectNameOfFile(a), a.find(".enc") != std::string::npos, a) <
                         std::tuple(effectNameOfFile(b), b.find(".enc") != std::string::npos, b);
              });
    const std::string userFolder = getUserEffectsDir();
    for (const std::string& name : names)
    {
        const std::string path = folder + "/" + name;
        if (isDirectory(path))
        {
            AddEffectItem(parent, name, path, true, false);
            // The subfolder item was just appended, so GetLastChild is where its contents go.
            ScanFolder(mTree->GetLastChild(parent), path);
        }
        else if (name.find(".pub") != std::string::npos || name.find(".enc") != std::string::npos)
        {
            // A backup holds no effect a host could load under its name.
            if (endsWith(effectNameOfFile(name), ".bak"))
                continue;
            // An effect counts as a user effect when its folder path contains the user effects
            // folder, so this also holds in subfolders of it.
            AddEffectItem(parent, name, folder, false, containsPath(folder, userFolder));
        }
    }
    // In the order the library shows them (whatever order the folder keeps).
    mTree->SortChildren(parent);
}

void CPluginDlg::AddEffectItem(const wxTreeItemId& parent, const std::string& fileName,
                               const std::string& folderPath, bool isFolder, bool userEffect)
{
    if (isFolder)
    {
        CPluginManagerData d;
        d.fileName = fileName;
        d.name = fileName;
        d.folderPath = folderPath;
        d.isFolder = 1;
        mTree->AppendItem(parent, wxString::FromUTF8(fileName), kPluginIconFolder, kPluginIconFolder,
                          new PluginTreeData(d));
        return;
    }
    // forEffect builds the data, and updateInstalledState then decides from the files present
    // whether it is published.
    CPluginManagerData d = CPluginManagerData::forEffect(fileName, folderPath, userEffect);
    updateInstalledState(d);
    const int icon = d.installed ? kPluginIconInstalled : kPluginIconNotInstalled;
    // The encrypted copy is an item of its own, marked so.
    const std::string label = d.encrypted() ? d.name + kEncryptedMark : d.name;
    const wxTreeItemId item =
        mTree->AppendItem(parent, wxString::FromUTF8(label), icon, icon, new PluginTreeData(d));
    if (d.installed)
        mTree->SetItemTextColour(item, kInstalledColour);
}

void CPluginDlg::FitTreeToNames()
{
    // Every name shows whole: the tree is as wide as its widest item (its
    // depth's indent, the icon, the text), up to two thirds of the screen;
    // a wider one scrolls.
    int widest = 0;
    // Depth-first walk with an explicit stack; the root has depth 0. Example: an item at depth 2
    // with an indent of 15 and text 120 pixels wide needs 15 * 3 + 24 + 120 = 189.
    std::vector<std::pair<wxTreeItemId, int>> stack{{mTree->GetRootItem(), 0}};
    while (!stack.empty())
    {
        const auto [item, depth] = stack.back();
        stack.pop_back();
        if (!item.IsOk())
            continue;
        const int text = mTree->GetTextExtent(mTree->GetItemText(item)).GetWidth();
        widest = std::max(widest, int(mTree->GetIndent()) * (depth + 1) + kTreeIconRoom + text);
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = mTree->GetFirstChild(item, cookie); c.IsOk();
             c = mTree->GetNextChild(item, cookie))
            stack.emplace_back(c, depth + 1);
    }
    // Uses the client area of the first display, so on a 1920-wide work area the tree is never
    // wider than 1280.
    const int screen = wxDisplay(0u).GetClientArea().GetWidth();
    // Example: widest 189 plus a margin of 24 gives 213. This is below a 250 minimum, so 250 is
    // kept. A 2000-pixel name would be capped at two thirds of the screen and scroll.
    const int width =
        std::min(std::max(widest + kTreeMargin, mTree->GetMinSize().GetWidth()), screen * 2 / 3);
    mTree->SetMinSize(wxSize(width, mTree->GetMinSize().GetHeight()));
    // The sizer must refit the dialog, or the new minimum width of the tree would not grow the
    // window.
    GetSizer()->Fit(this);
    GetSizer()->SetSizeHints(this);
    Centre();
}

wxTreeItemId CPluginDlg::findEffectItem(const std::string& name) const
{
    // Each item's children are inserted at the front in their own order, so the walk visits items
    // in tree order and the first match is the topmost. It matches the effect name, not the label,
    // so an encrypted copy matches too.
    std::vector<wxTreeItemId> stack{mTree->GetRootItem()};
    while (!stack.empty())
    {
        const wxTreeItemId item = stack.front();
        stack.erase(stack.begin());
        if (!item.IsOk())
            continue;
        const CPluginManagerData* d = dataOf(mTree, item);
        if (d && !d->isFolder && d->name == name)
            return item;
        wxTreeItemIdValue cookie;
        std::vector<wxTreeItemId> children;
        for (wxTreeItemId c = mTree->GetFirstChild(item, cookie); c.IsOk();
             c = mTree->GetNextChild(item, cookie))
            children.push_back(c);
        stack.insert(stack.begin(), children.begin(), children.end());
    }
    return {};
}

wxTreeItemId CPluginDlg::findFileItem(const std::string& folderPath, const std::string& fileName) const
{
    // effectItems returns only items with data, so d is never null here.
    for (const wxTreeItemId& item : effectItems())
    {
        const CPluginManagerData* d = dataOf(mTree, item);
        if (d->folderPath == folderPath && d->fileName == fileName)
            return item;
    }
    return {};
}

std::vector<wxTreeItemId> CPluginDlg::effectItems() const
{
    // Children are pushed in order and popped from the back, so the result is not in tree order.
    // Callers use it only as a set.
    std::vector<wxTreeItemId> out;
    std::vector<wxTreeItemId> stack{mTree->GetRootItem()};
    while (!stack.empty())
    {
        const wxTreeItemId item = stack.back();
        stack.pop_back();
        if (!item.IsOk())
            continue;
        const CPluginManagerData* d = dataOf(mTree, item);
        if (d && !d->isFolder)
            out.push_back(item);
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = mTree->GetFirstChild(item, cookie); c.IsOk();
             c = mTree->GetNextChild(item, cookie))
            stack.push_back(c);
    }
    return out;
}

void CPluginDlg::refreshInstalledMarks()
{
    // Publishing one file of a plain and encrypted pair takes the plug-in
    // file from the other: every item shows whose it is now.
    for (const wxTreeItemId& item : effectItems())
    {
        CPluginManagerData* d = dataOf(mTree, item);
        const bool was = d->installed;
        // The flag is cleared before updateInstalledState runs, so the new state comes only from
        // what that call finds now. Only items whose state changed are recoloured.
        d->installed = false;
        updateInstalledState(*d);
        if (d->installed != was)
        {
            if (d->installed)
                markInstalled(item);
            else
                markUninstalled(item);
        }
    }
}

std::vector<CPluginDlg::Chosen> CPluginDlg::selected() const
{
    wxArrayTreeItemIds ids;
    mTree->GetSelections(ids);
    std::vector<Chosen> out;
    // Selected items without data are dropped, so each Chosen has a non-null data pointer.
    for (size_t i = 0; i < ids.size(); ++i)
        if (CPluginManagerData* d = dataOf(mTree, ids[i]))
            out.push_back({d, ids[i]});
    return out;
}

void CPluginDlg::markInstalled(const wxTreeItemId& item)
{
    mTree->SetItemImage(item, kPluginIconInstalled);
    mTree->SetItemImage(item, kPluginIconInstalled, wxTreeItemIcon_Selected);
    mTree->SetItemTextColour(item, kInstalledColour);
}

void CPluginDlg::markUninstalled(const wxTreeItemId& item)
{
    mTree->SetItemImage(item, kPluginIconNotInstalled);
    mTree->SetItemImage(item, kPluginIconNotInstalled, wxTreeItemIcon_Selected);
    mTree->SetItemTextColour(item, kUninstalledColour);
}

void CPluginDlg::OnInstall(wxCommandEvent&)
{
    const std::vector<Chosen> chosen = selected();
    if (chosen.empty())
    {
        showMessage("No Effects selected..", "Install - Manager");
        return;
    }
    std::vector<Chosen> work;
    // Folders and effects that are already installed are left out, so the progress count covers
    // only real work.
    for (const Chosen& c : chosen)
        if (!c.data->isFolder && !c.data->installed)
            work.push_back(c);
    if (!work.empty())
    {
        // Modal as every modal window of the workbench is.
        ModalProgress shown(_("Progress"), _("Installing plugins, please wait"),
                            static_cast<int>(work.size()), this, wxPD_APP_MODAL | wxPD_AUTO_HIDE);
        wxGenericProgressDialog& progress = shown.window();
        progress.SetSize(wxSize(400, -1));
        for (size_t i = 0; i < work.size(); ++i)
        {
            // Update(i) runs before the i-th install, so with 3 effects the bar shows 0, 1, 2 of 3
            // as each one starts.
            progress.Update(
                static_cast<int>(i),
                wxString::FromUTF8("Installing " + visibleName(work[i].data->name) + ", please wait"));
            if (installEffect(*work[i].data))
                markInstalled(work[i].item);
        }
        // Runs once after the batch, since installing one file of a pair can take the plug-in from
        // the other file's item.
        refreshInstalledMarks();
    }
    // The selection is cleared even when nothing needed installing.
    mTree->UnselectAll();
}

void CPluginDlg::OnUninstall(wxCommandEvent&)
{
    // Only installed effects whose uninstall succeeds are recoloured. The selection is kept and no
    // other item is re-read.
    for (const Chosen& c : selected())
        if (!c.data->isFolder && c.data->installed && uninstallEffect(*c.data))
            markUninstalled(c.item);
}

void CPluginDlg::OnDelete(wxCommandEvent&)
{
    const std::vector<Chosen> chosen = selected();
    if (chosen.empty())
        return;
    if (chosen.size() > 1)
    {
        showMessage("You can only delete one Effect at the same time", "Plugin Manager Info", true);
        mTree->UnselectAll();
        return;
    }
    const Chosen& c = chosen.front();
    if (!c.data->isFolder)
    {
        // The outcome reports separately whether the plug-in was removed and whether the file was
        // deleted; either, both or neither may happen.
        const DeleteOutcome outcome = deleteEffect(*c.data);
        if (outcome.uninstalled)
            markUninstalled(c.item);
        if (outcome.deleted)
        {
            // Deleting the item also deletes its PluginTreeData, so c.data must not be used after
            // this line.
            mTree->Delete(c.item);
            refreshInstalledMarks(); // the other file of a pair may own the plug-in now
            return;                  // nothing is selected any more
        }
    }
    // Reached for a folder, or for an effect whose file was not deleted.
    mTree->UnselectAll();
}

void CPluginDlg::OnItemActivated(wxTreeEvent& event)
{
    const CPluginManagerData* d = dataOf(mTree, event.GetItem());
    if (!d || d->isFolder)
        return;
    // Activation (double-click or Enter) toggles the state, but the handlers act on the whole
    // selection, not only the activated item.
    wxCommandEvent none;
    if (d->installed)
        OnUninstall(none);
    else
        OnInstall(none);
}

void CPluginDlg::OnTreeKey(wxTreeEvent& event)
{
    // The tree takes Escape itself, so it is caught here to end the dialog as Close does. Every
    // other key goes on to the tree's own handling.
    if (event.GetKeyCode() == WXK_ESCAPE)
        EndDialog(kPluginCloseId);
    else
        event.Skip();
}

void CPluginDlg::OnClose(wxCommandEvent&)
{
    EndDialog(kPluginCloseId);
}

void CPluginDlg::OnHelp(wxCommandEvent&)
{
    showHelp("Messages/pmanager.html", "Plugin manager help");
}
