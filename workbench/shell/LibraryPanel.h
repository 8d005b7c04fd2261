// The module library: the tree in the main frame's left-hand pane from which
// the designer takes modules and nested effects. It lists the catalogue
// below "Basic modules" and the files of the installation's "Factory
// Effects" and "User Effects" folders. Selecting an item shows its help
// page in the context-help pane; activating it (double click, Enter) adds it
// to the active algorithm at (0, 0); dragging it carries a ModuleSpec to a
// canvas, which adds it at the drop point. What lies past the tree it asks
// of its host (LibraryHost.h), the main frame.
#pragma once

#include "workbench/shell/Catalogue.h"
#include "workbench/shell/LibraryHost.h"

#include <string>
#include <wx/panel.h>
#include <wx/treectrl.h>

class CLibraryItemData;

constexpr int ID_LIBRARY_TREE = 10053;

class CLibraryPanel : public wxPanel
{
  public:
    CLibraryPanel(wxWindow* parent, LibraryHost& host);

    // Empties the tree and builds it again (after Save As, so new files show).
    void BuildTree();
    wxTreeCtrl* GetTree() const { return mTree; }
    // The data of an item (null for none).
    CLibraryItemData* GetItemData(const wxTreeItemId& item) const;

    wxTreeItemId AddRootItem(const std::string& label);
    wxTreeItemId AddFolderItem(const wxTreeItemId& parent, const std::string& label, bool withHelp);
    wxTreeItemId AddMonoModuleItem(const wxTreeItemId& parent, const std::string& label, int typeId,
                                   const std::string& helpPage);
    wxTreeItemId AddStereoModuleItem(const wxTreeItemId& parent, const std::string& label, int typeId,
                                     const std::string& helpPage);
    wxTreeItemId AddEffectItem(const wxTreeItemId& parent, const std::string& label, const std::string& path);
    // Lists the folder's files and sub-folders into parent, sorted by label.
    void ScanEffectFolder(const wxTreeItemId& parent, const std::string& folder);
    // Adds a module (or, for kEffectFileTypeId, the effect file name) to the
    // active algorithm at (x, y); tells the user when none is open.
    void AddToAlgorithm(int typeId, const std::string& name, int x, int y);

  private:
    void InitImageList();
    wxTreeItemId AddItem(const wxTreeItemId& parent, const std::string& label, LibraryImage image,
                         CLibraryItemData* data);
    void AddEntries(const wxTreeItemId& parent, const std::vector<EffectFolderEntry>& entries);

    void OnItemActivated(wxTreeEvent& event);
    void OnSelChanged(wxTreeEvent& event);
    void OnBeginDrag(wxTreeEvent& event);
    void OnSize(wxSizeEvent& event);

    LibraryHost& mHost;
    wxTreeCtrl* mTree = nullptr;
};
