// The plug-in manager: every effect file of the factory and user effects
// folders in a tree, with which of them are published as VST plug-ins, and
// the commands to publish ("Install"), unpublish ("Uninstall") and delete
// them. The work on each effect is done by workbench/dialogs/Publishing.h.
//
// Modal, opened by "&Manage VST plugins..." with the main frame as parent;
// ends with 10000 (Close, Escape on the tree). GUI thread only.
#pragma once

#include "workbench/dialogs/Publishing.h"

#include <wx/dialog.h>
#include <wx/treectrl.h>

#include <string>
#include <vector>

class wxButton;

// Window identifiers of the dialog and its controls.
constexpr int kPluginDlgId = 10057;
constexpr int kPluginCloseId = 10000;
constexpr int kPluginTreeId = 10003;
constexpr int kPluginInstallId = 10004;
constexpr int kPluginUninstallId = 10005;
constexpr int kPluginDeleteId = 10006;
constexpr int kPluginHelpId = 10007;

// Tree icons.
constexpr int kPluginIconFolder = 0;
constexpr int kPluginIconInstalled = 1;
constexpr int kPluginIconNotInstalled = 2;

// What follows the effect name in the label of an encrypted copy's item.
constexpr const char* kEncryptedMark = " (encrypted)";

// The effect (or folder) a tree item stands for; the tree owns it.
class PluginTreeData : public wxTreeItemData
{
  public:
    explicit PluginTreeData(CPluginManagerData d) : data(std::move(d)) {}
    CPluginManagerData data;
};

class CPluginDlg : public wxDialog
{
  public:
    explicit CPluginDlg(wxWindow* parent);

    wxTreeCtrl* tree() const { return mTree; }
    // The item labelled with this effect name (first in tree order), or an invalid id.
    wxTreeItemId findEffectItem(const std::string& name) const;
    // The item of the effect file fileName in folderPath, or an invalid id.
    wxTreeItemId findFileItem(const std::string& folderPath, const std::string& fileName) const;
    static CPluginManagerData* dataOf(const wxTreeCtrl* tree, const wxTreeItemId& item);

    void OnInstall(wxCommandEvent& event);
    void OnUninstall(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);

  private:
    struct Chosen
    {
        CPluginManagerData* data;
        wxTreeItemId item;
    };

    void CreateControls();
    void FillTree();
    // Widens the tree so that its longest name can be read.
    void FitTreeToNames();
    void ScanFolder(const wxTreeItemId& parent, const std::string& folder);
    void AddEffectItem(const wxTreeItemId& parent, const std::string& fileName, const std::string& folderPath,
                       bool isFolder, bool userEffect);
    std::vector<Chosen> selected() const;
    void markInstalled(const wxTreeItemId& item);
    void markUninstalled(const wxTreeItemId& item);
    // Every effect item in the tree.
    std::vector<wxTreeItemId> effectItems() const;
    // Sets every effect item's installed state and mark as the files are now.
    void refreshInstalledMarks();

    void OnItemActivated(wxTreeEvent& event);
    void OnTreeKey(wxTreeEvent& event);
    void OnClose(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);

    wxTreeCtrl* mTree = nullptr;
    wxButton* mInstall = nullptr;
    wxButton* mUninstall = nullptr;

    wxDECLARE_EVENT_TABLE();
};
