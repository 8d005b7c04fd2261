// The presets dialog.
#include "workbench/dialogs/PresetDialog.h"

#include "engine/CompoundModule.h"
#include "engine/EditLock.h"
#include "services/Messages.h"
#include "services/VisibleText.h"
#include "services/wx/RawTextField.h"
#include "services/wx/SdxDialogs.h"
#include "workbench/dialogs/DialogIds.h"
#include "workbench/dialogs/DialogPrompts.h"
#include "workbench/dialogs/TypedText.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <string>

// Points at the open presets dialog; the destructor and CloseDialog clear it only while it points
// at this one, so closing another dialog leaves it alone.
CPresetDlg* gPresetDlg = nullptr;

namespace
{

// The notices of this dialog have no title.
constexpr const char* kNoTitle = "";

} // namespace

// A double click in the list and the Load button both go to OnLoad; the close box goes to OnClose,
// which destroys the dialog rather than hiding it.
wxBEGIN_EVENT_TABLE(CPresetDlg, wxDialog) EVT_BUTTON(kPresetAddId, CPresetDlg::OnAdd)
    EVT_LISTBOX(kPresetListId, CPresetDlg::OnSelect) EVT_LISTBOX_DCLICK(kPresetListId, CPresetDlg::OnLoad)
        EVT_BUTTON(kPresetLoadId, CPresetDlg::OnLoad) EVT_BUTTON(kPresetMoveUpId, CPresetDlg::OnMoveUp)
            EVT_BUTTON(kPresetMoveDownId, CPresetDlg::OnMoveDown)
                EVT_BUTTON(kPresetReplaceId, CPresetDlg::OnReplace)
                    EVT_BUTTON(kPresetDeleteId, CPresetDlg::OnDelete)
                        EVT_BUTTON(kPresetHelpId, CPresetDlg::OnHelp) EVT_CLOSE(CPresetDlg::OnClose)
                            wxEND_EVENT_TABLE()

                                CPresetDlg::CPresetDlg(wxWindow* parent, CompoundModule* effect)
    : wxDialog(parent, kPresetDialogId, _("Presets"), wxDefaultPosition, wxSize(400, 300),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP),
      mEffect(nullptr)
{
    closeOnEscape(*this);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* addRow = new wxBoxSizer(wxHORIZONTAL);
    mName = new wxTextCtrl(this, kPresetNameId, wxEmptyString, wxDefaultPosition, wxSize(150, -1));
    // The name box is read and filled through mNameShown, never through the control directly, so
    // OnAdd gets the exact bytes a selected preset's name had.
    mNameShown.attach(mName, RawTextField::Lines::One, RawTextField::Undo::Keys);
    auto* add = new wxButton(this, kPresetAddId, _("Add"));
    // Add is the default button, so Enter in the name box adds a preset.
    add->SetDefault();
    addRow->Add(mName, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    addRow->Add(add, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    top->Add(addRow, 0, wxALL, 5);

    auto* listRow = new wxBoxSizer(wxHORIZONTAL);
    mList = new wxListBox(this, kPresetListId, wxDefaultPosition, wxSize(150, 250), 0, nullptr, wxLB_SINGLE);
    listRow->Add(mList, 0, wxALL, 5);
    auto* column = new wxBoxSizer(wxVERTICAL);
    // Each pair is a window identifier and its label; the labels are translated as the buttons are
    // made.
    const std::pair<int, const char*> buttons[] = {
        {kPresetMoveUpId, "Move Up"}, {kPresetMoveDownId, "Move Down"}, {kPresetReplaceId, "Replace"},
        {kPresetDeleteId, "Delete"},  {kPresetLoadId, "Load"},          {kPresetHelpId, "Help"},
    };
    for (const auto& [id, label] : buttons)
        column->Add(new wxButton(this, id, wxGetTranslation(label)), 0, wxEXPAND | wxALL, 3);
    listRow->Add(column, 0, wxALL, 5);
    top->Add(listRow, 0, wxALL, 5);

    SetSizer(top);
    // The dialog takes the size its controls need and cannot be shrunk below it.
    top->Fit(this);
    top->SetSizeHints(this);
    Centre();
    // mEffect starts null, so a non-null effect gets attached here; the list is filled only after,
    // from the effect now observed.
    watch(effect);
    RefreshList();
}

CPresetDlg::~CPresetDlg()
{
    // Detaching here keeps the effect from notifying a dialog that no longer exists.
    watch(nullptr);
    if (gPresetDlg == this)
        gPresetDlg = nullptr;
}

void CPresetDlg::watch(CompoundModule* effect)
{
    // Returning on the same effect keeps the dialog from attaching twice.
    if (effect == mEffect)
        return;
    // The audio thread walks the effect's observers as it notifies.
    if (mEffect)
    {
        EditLock::Guard guard(mEffect->getEditLock());
        mEffect->detach(this);
    }
    // The pointer changes between the two locked sections, each lock guarding only its own
    // effect's observer list.
    mEffect = effect;
    if (mEffect)
    {
        EditLock::Guard guard(mEffect->getEditLock());
        mEffect->attach(this);
    }
}

// The list is rebuilt even when the effect is the same one, because watch returns early but
// RefreshList still runs.
void CPresetDlg::SetEffect(CompoundModule* effect)
{
    watch(effect);
    RefreshList();
}

void CPresetDlg::update(Observable* subject, int event)
{
    // Values moved by smoothing arrive here on the audio thread: only the
    // list's own events, all sent on the GUI thread, are taken.
    if (!mEffect || subject != static_cast<Observable*>(mEffect))
        return;
    // Once the effect is gone the list empties, and every button that needs an effect answers with
    // the load-an-algorithm notice.
    if (event == EventDestroyed)
    {
        mEffect = nullptr; // it detaches nobody as it goes
        RefreshList();
    }
    else if (event == EventPresetsChanged || event == EventEffectReloaded)
        RefreshList();
}

// Rebuilding the list drops the selection, so mSelected goes back to -1; callers that must keep a
// position call select afterwards.
void CPresetDlg::RefreshList()
{
    mList->Clear();
    if (mEffect)
        for (const CmPreset& preset : mEffect->getPresets())
            mList->Append(shownName(preset.getName()));
    mSelected = -1;
}

// Setting the selection from code raises no selection event, so mSelected is set here too.
void CPresetDlg::select(int index)
{
    mList->SetSelection(index);
    mSelected = index;
}

bool CPresetDlg::haveEffect()
{
    if (mEffect)
        return true;
    showMessage("Please load an algorithm first!", "Oops", true);
    return false;
}

// The notice and title are for a missing or stale selection; a missing effect gets haveEffect's
// own notice.
bool CPresetDlg::haveSelection(const char* notice, const char* title)
{
    if (!haveEffect())
        return false;
    // The list may be older than the effect's presets (changed elsewhere):
    // an index the effect no longer has counts as no selection.
    if (mSelected < 0 || mSelected >= static_cast<int>(mEffect->getPresets().size()))
    {
        showMessage(notice, title, true);
        return false;
    }
    return true;
}

void CPresetDlg::OnSelect(wxCommandEvent&)
{
    // GetSelection gives wxNOT_FOUND (-1) when nothing is selected, which the test below skips.
    mSelected = mList->GetSelection();
    if (mEffect && mSelected >= 0)
    {
        // The index is checked against this copy of the effect's presets before a name is shown,
        // since the list may be older than them.
        const std::vector<CmPreset> presets = mEffect->getPresets();
        if (mSelected < static_cast<int>(presets.size()))
            mNameShown.show(presets[static_cast<std::size_t>(mSelected)].getName());
    }
}

void CPresetDlg::OnAdd(wxCommandEvent&)
{
    if (!haveEffect())
        return;
    // The selected preset's name left as shown names the new one with its
    // very bytes (RawTextField).
    const std::string name = mNameShown.text();
    // An empty name is refused before checkTypedName looks at it.
    if (name.empty())
    {
        showMessage("No name defined for the new preset!", "Error", true);
        return;
    }
    if (!checkTypedName(name))
        return;
    // The new preset holds the effect's current settings under the typed name and goes to the end
    // of the list.
    CmPreset preset = mEffect->captureCurrentPreset();
    preset.setName(name);
    mEffect->appendPreset(preset);
    mEffect->setModified();
    RefreshList();
}

void CPresetDlg::OnLoad(wxCommandEvent& event)
{
    // A double click loads the entry clicked, whether or not its selection
    // event came first.
    if (event.GetEventType() == wxEVT_LISTBOX_DCLICK)
        OnSelect(event);
    if (!haveSelection("Select the preset you want to load", kNoTitle))
        return;
    // mSelected was checked against the effect's presets by haveSelection just above.
    mEffect->applyPresetAt(mSelected);
}

void CPresetDlg::OnMoveUp(wxCommandEvent&)
{
    if (!haveSelection("Select the preset you want to move up", kNoTitle))
        return;
    // Index 0 has nothing above it to swap with.
    if (mSelected == 0)
    {
        showMessage("Preset already at start of list", kNoTitle, true);
        return;
    }
    const int to = mSelected - 1;
    mEffect->movePreset(mSelected, to);
    mEffect->setModified();
    RefreshList();
    // RefreshList cleared the selection, so the moved preset is selected again at its new place:
    // moving index 2 up selects index 1.
    select(to);
}

void CPresetDlg::OnMoveDown(wxCommandEvent&)
{
    if (!haveSelection("Select the preset you want to move down", kNoTitle))
        return;
    // The last index is size - 1: with three presets, index 2 is refused.
    if (mSelected >= static_cast<int>(mEffect->getPresets().size()) - 1)
    {
        showMessage("Preset already at end of list", kNoTitle, true);
        return;
    }
    const int to = mSelected + 1;
    mEffect->movePreset(mSelected, to);
    mEffect->setModified();
    RefreshList();
    select(to);
}

void CPresetDlg::OnReplace(wxCommandEvent&)
{
    if (!haveSelection("Select the preset you want to replace with the current settings", kNoTitle))
        return;
    const int index = mSelected;
    // The name is read before asking, so the replacement keeps the old preset's name.
    const std::string name = mEffect->getPresets()[static_cast<std::size_t>(index)].getName();
    if (!dialogPrompts().askYesNo(
            this, "This will replace \"" + visibleName(name) + "\" with the current settings. Continue?",
            "Question"))
        return;
    CmPreset preset = mEffect->captureCurrentPreset();
    preset.setName(name);
    mEffect->replacePresetAt(index, preset);
    mEffect->setModified();
    RefreshList();
    select(index);
}

void CPresetDlg::OnDelete(wxCommandEvent&)
{
    if (!haveSelection("Select the preset you want to delete", "Info"))
        return;
    const int index = mSelected;
    const std::string name = mEffect->getPresets()[static_cast<std::size_t>(index)].getName();
    if (!dialogPrompts().askYesNo(this, "Really delete preset " + visibleName(name) + "?", "Question"))
        return;
    mEffect->deletePresetAt(index);
    mEffect->setModified();
    RefreshList();
    // The name box is emptied; mSelected is already -1 from RefreshList.
    mNameShown.show({});
}

void CPresetDlg::OnHelp(wxCommandEvent&)
{
    showHelp("Messages/presets.html", "Presets help");
}

void CPresetDlg::OnClose(wxCloseEvent&)
{
    CloseDialog();
}

void CPresetDlg::CloseDialog()
{
    // The global is cleared first, so nothing finds this dialog while it waits for destruction.
    if (gPresetDlg == this)
        gPresetDlg = nullptr;
    watch(nullptr); // the effect may go before the deferred destruction
    Hide();
    // Destroy deletes the dialog later; by then mEffect is null, so the destructor's
    // watch(nullptr) does nothing.
    Destroy();
}
