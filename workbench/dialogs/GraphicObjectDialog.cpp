// The graphic object properties dialog.
#include "workbench/dialogs/GraphicObjectDialog.h"

#include "engine/CompoundModule.h"
#include "engine/ParamTweaks.h"
#include "services/Installation.h"
#include "services/Messages.h"
#include "services/wx/RawTextField.h"
#include "services/wx/SdxDialogs.h"
#include "workbench/dialogs/DialogIds.h"
#include "workbench/dialogs/DialogPrompts.h"
#include "workbench/dialogs/TypedText.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <system_error>

namespace
{

// The message and file filter handed to the file-open prompt when browsing.
constexpr const char* kBrowseMessage = "Open graphics file";
constexpr const char* kBrowseWildcard = "Graphics (*.bmp;*.png)|*.bmp;*.png";
// Mask bitmaps are companions of a graphic, never a control's graphic.
constexpr const char* kMaskMark = "-mask";

// The three-state value of a check box for flags that may disagree.
wxCheckBoxState agreedState(bool allAgree, bool value)
{
    // Disagreement takes precedence: when allAgree is false, value is ignored and the box shows
    // its third state.
    if (!allAgree)
        return wxCHK_UNDETERMINED;
    return value ? wxCHK_CHECKED : wxCHK_UNCHECKED;
}

std::string fileNamePart(const std::string& path)
{
    // Only '/' counts as a separator. A path without one is returned whole, so the mask check then
    // looks at the entire string.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

wxBEGIN_EVENT_TABLE(CEditPluginObjDlg, wxDialog) EVT_BUTTON(kObjBrowseId, CEditPluginObjDlg::OnBrowse)
    EVT_BUTTON(kObjOkId, CEditPluginObjDlg::OnOK) EVT_BUTTON(kObjCancelId, CEditPluginObjDlg::OnCancel)
        EVT_BUTTON(kObjHelpId, CEditPluginObjDlg::OnHelp)
            EVT_TEXT(kObjGraphicId, CEditPluginObjDlg::OnGraphicEdited) EVT_CLOSE(CEditPluginObjDlg::OnClose)
                wxEND_EVENT_TABLE()

                    CEditPluginObjDlg::CEditPluginObjDlg(wxWindow* parent)
    : wxDialog(parent, kObjDialogId, _("Graphic object properties"), wxDefaultPosition, wxSize(400, 300),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX)
{
    closeOnEscape(*this);
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* graphicBox = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Graphic file"));
    // Controls inside a static box sizer are created as children of its box, so they are parented
    // to gb.
    wxWindow* gb = graphicBox->GetStaticBox();
    mGraphic = new wxTextCtrl(gb, kObjGraphicId, wxEmptyString, wxDefaultPosition, wxSize(300, -1));
    // The field is attached before anything is shown, so every later show and text goes through
    // the raw-bytes handling.
    mGraphicShown.attach(mGraphic);
    graphicBox->Add(mGraphic, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    graphicBox->Add(new wxButton(gb, kObjBrowseId, _("Browse...")), 0, wxALL, 5);
    top->Add(graphicBox, 0, wxEXPAND | wxALL, 5);

    auto* decorBox = new wxStaticBoxSizer(wxVERTICAL, this, _("Decorations"));
    wxWindow* db = decorBox->GetStaticBox();
    mShowName = new wxCheckBox(db, kObjShowNameId, _("Show control name above graphic"), wxDefaultPosition,
                               wxDefaultSize, wxCHK_3STATE);
    mShowValue = new wxCheckBox(db, kObjShowValueId, _("Show control value below graphic"), wxDefaultPosition,
                                wxDefaultSize, wxCHK_3STATE);
    decorBox->Add(mShowName, 0, wxALL, 5);
    decorBox->Add(mShowValue, 0, wxALL, 5);
    top->Add(decorBox, 0, wxEXPAND | wxALL, 5);

    auto* behaviourBox = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Behaviour"));
    wxWindow* bb = behaviourBox->GetStaticBox();
    // A radio group always has one button on: a hidden first button stands
    // for "no behaviour chosen", so the group can start with none of the
    // four visible ones selected.
    mUndecided = new wxRadioButton(bb, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    mUndecided->Hide();
    mKnob = new wxRadioButton(bb, kObjKnobId, _("Knob/slider"));
    mVerticalSlider = new wxRadioButton(bb, kObjVerticalSliderId, _("Vertical slider"));
    mSwitch = new wxRadioButton(bb, kObjSwitchId, _("Switch"));
    mNonLatching = new wxRadioButton(bb, kObjNonLatchingId, _("Non-latching switch"));
    // Selects the hidden button, so the dialog opens with none of the four visible behaviours
    // selected.
    mUndecided->SetValue(true);
    for (wxRadioButton* b : {mKnob, mVerticalSlider, mSwitch, mNonLatching})
        behaviourBox->Add(b, 0, wxALL, 5);
    top->Add(behaviourBox, 0, wxEXPAND | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, kObjOkId, _("OK"));
    ok->SetDefault();
    buttons->Add(ok, 0, wxALL, 5);
    buttons->Add(new wxButton(this, kObjCancelId, _("Cancel")), 0, wxALL, 5);
    buttons->Add(new wxButton(this, kObjHelpId, _("Help")), 0, wxALL, 5);
    top->Add(buttons, 0, wxALIGN_CENTER | wxALL, 5);

    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);
    Centre();
}

// Resets every field to its undecided state first. A call with no effect or an empty selection
// therefore leaves the dialog blank rather than showing the previous selection.
void CEditPluginObjDlg::SetObjects(CompoundModule* effect, std::vector<ADspParam*> params)
{
    mEffect = effect;
    mParams = std::move(params);
    mGraphicMixed = false;
    mGraphicEdited = false;
    mGraphicShown.show({});
    mShowName->Set3StateValue(wxCHK_UNDETERMINED);
    mShowValue->Set3StateValue(wxCHK_UNDETERMINED);
    chooseBehaviour(-1);
    if (!mEffect || mParams.empty())
        return;

    // The first parameter supplies the reference values, and every parameter, the first included,
    // is compared with them. For graphics "a.png", "a.png", "b.png", sameGraphic ends false, the
    // field stays empty and mGraphicMixed is set.
    ADspParam* first = mParams.front();
    const std::string graphic = mEffect->getControlGraphic(first);
    const bool showName = mEffect->getControlShowName(first);
    const bool showValue = mEffect->getControlShowValue(first);
    const int behaviour = mEffect->getControlBehaviour(first);
    bool sameGraphic = true, sameName = true, sameValue = true, sameBehaviour = true;
    for (ADspParam* p : mParams)
    {
        sameGraphic = sameGraphic && mEffect->getControlGraphic(p) == graphic;
        sameName = sameName && mEffect->getControlShowName(p) == showName;
        sameValue = sameValue && mEffect->getControlShowValue(p) == showValue;
        sameBehaviour = sameBehaviour && mEffect->getControlBehaviour(p) == behaviour;
    }
    mGraphicMixed = !sameGraphic;
    // A file name written in another encoding shows written out, and is
    // kept unless changed.
    if (sameGraphic)
        mGraphicShown.show(graphic);
    mShowName->Set3StateValue(agreedState(sameName, showName));
    mShowValue->Set3StateValue(agreedState(sameValue, showValue));
    // A selection that agrees on a behaviour without a visible button, such as the selector, also
    // shows none chosen.
    chooseBehaviour(sameBehaviour ? behaviour : -1);
}

// Returns the behaviour of whichever visible button is on. When the hidden button is on, none of
// these is, and the result is -1.
int CEditPluginObjDlg::chosenBehaviour() const
{
    if (mKnob->GetValue())
        return PanelKnob;
    if (mVerticalSlider->GetValue())
        return PanelVerticalSlider;
    if (mNonLatching->GetValue())
        return PanelNonLatchingSwitch;
    if (mSwitch->GetValue())
        return PanelSwitch;
    return -1;
}

// Any value other than the four constants selects the hidden button, so -1 and the selector both
// show as no behaviour.
void CEditPluginObjDlg::chooseBehaviour(int behaviour)
{
    switch (behaviour)
    {
    case PanelKnob:
        mKnob->SetValue(true);
        break;
    case PanelVerticalSlider:
        mVerticalSlider->SetValue(true);
        break;
    case PanelNonLatchingSwitch:
        mNonLatching->SetValue(true);
        break;
    case PanelSwitch:
        mSwitch->SetValue(true);
        break;
    default: // the selector (2) has no button of its own
        mUndecided->SetValue(true);
        break;
    }
}

// Every text change sets this flag, including the one Browse makes through SetValue. Only the next
// SetObjects clears it.
void CEditPluginObjDlg::OnGraphicEdited(wxCommandEvent&)
{
    mGraphicEdited = true;
}

void CEditPluginObjDlg::OnBrowse(wxCommandEvent&)
{
    // Asks again until the chosen file's name lacks "-mask" or the designer cancels. Only the file
    // name part is checked, so a folder whose name contains "-mask" is accepted.
    const std::string folder = getGraphicsDir();
    std::string path;
    for (;;)
    {
        if (!dialogPrompts().chooseFileToOpen(this, kBrowseMessage, folder, kBrowseWildcard, path))
            return;
        if (fileNamePart(path).find(kMaskMark) == std::string::npos)
            break;
        showMessage("That is a mask file.<br>Please choose a file without <b>mask</b> in the name.", "Oops",
                    true);
    }
    std::string name;
    // The stored name is relative to the Graphics folder. A file outside that folder is refused,
    // and the field is left unchanged.
    if (!graphicNameInFolder(path, folder, name))
    {
        showMessage("Sorry, that bitmap is not located in the Sonadrix Graphics folder!", "Error.", true);
        return;
    }
    // Because this counts as an edit, OnGraphicEdited runs, and a mixed selection given a graphic
    // by Browse has that graphic written to all controls on OK.
    mGraphic->SetValue(wxString::FromUTF8(name)); // an edit like typing
}

void CEditPluginObjDlg::OnOK(wxCommandEvent&)
{
    // Left as shown, the graphic keeps its very bytes (RawTextField).
    const std::string graphic = mGraphicShown.text();
    // If the name is refused, the dialog stays open and nothing is written.
    if (!checkTypedName(graphic))
        return;
    if (mEffect)
    {
        // A field the selection disagreed on and the designer left alone
        // keeps each control's own value.
        const bool writeGraphic = !(mGraphicMixed && !mGraphicEdited);
        const wxCheckBoxState showName = mShowName->Get3StateValue();
        const wxCheckBoxState showValue = mShowValue->Get3StateValue();
        // A result of -1 leaves each control's behaviour as it was.
        const int behaviour = chosenBehaviour();
        for (ADspParam* p : mParams)
        {
            if (writeGraphic)
                mEffect->setControlGraphic(p, graphic);
            if (showName != wxCHK_UNDETERMINED)
                mEffect->setControlShowName(p, showName == wxCHK_CHECKED);
            if (showValue != wxCHK_UNDETERMINED)
                mEffect->setControlShowValue(p, showValue == wxCHK_CHECKED);
            if (behaviour >= 0)
                mEffect->setControlBehaviour(p, behaviour);
        }
    }
    // With no effect loaded, OK still ends with 1 but writes nothing.
    EndModal(kDialogResultOk);
}

void CEditPluginObjDlg::OnCancel(wxCommandEvent&)
{
    EndModal(kDialogResultCancel);
}

void CEditPluginObjDlg::OnHelp(wxCommandEvent&)
{
    showHelp("Messages/pluginobj.html", "Graphic object help");
}

void CEditPluginObjDlg::OnClose(wxCloseEvent&)
{
    EndModal(kDialogResultCancel);
}

// Returns false without showing anything when there is no effect or no parameter. The dialog lives
// on the stack and is destroyed on return.
bool editPanelObjects(wxWindow* parent, CompoundModule* effect, const std::vector<ADspParam*>& params)
{
    if (!effect || params.empty())
        return false;
    CEditPluginObjDlg dialog(parent);
    dialog.SetObjects(effect, params);
    return dialog.ShowModal() == kDialogResultOk;
}

// Both paths are made canonical as far as they exist, which resolves "." and ".." and links in
// their existing parts. The relative path from the folder is then worked out lexically. For folder
// /g, the file /g/knobs/k.png gives "knobs/k.png".
bool graphicNameInFolder(const std::string& chosenPath, const std::string& graphicsFolder, std::string& name)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(fs::path(graphicsFolder), ec);
    if (ec)
        return false;
    const fs::path file = fs::weakly_canonical(fs::path(chosenPath), ec);
    if (ec)
        return false;
    const fs::path relative = file.lexically_relative(folder);
    // Rejects the file when the roots differ (an empty result), when the file is the folder itself
    // ("."), or when it lies outside the folder. For example, /other/x.png relative to /g starts
    // with "..".
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return false;
    name = relative.generic_string();
    return true;
}
