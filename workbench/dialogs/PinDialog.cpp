// The pin properties dialog.
#include "workbench/dialogs/PinDialog.h"

#include "engine/CompoundModule.h"
#include "services/HtmlPage.h"
#include "services/Messages.h"
#include "services/wx/SdxDialogs.h"
#include "workbench/dialogs/DialogIds.h"
#include "workbench/dialogs/TypedText.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <string>

// The event table sends OK, Cancel and Help to their handlers, and closing the window ends the
// modal loop like Cancel.
wxBEGIN_EVENT_TABLE(CEditPinDlg, wxDialog) EVT_BUTTON(kPinOkId, CEditPinDlg::OnOK)
    EVT_BUTTON(kPinCancelId, CEditPinDlg::OnCancel) EVT_BUTTON(kPinHelpId, CEditPinDlg::OnHelp)
        EVT_CLOSE(CEditPinDlg::OnClose) wxEND_EVENT_TABLE()

            CEditPinDlg::CEditPinDlg(wxWindow* parent)
    : wxDialog(parent, kPinDialogId, _("Pin properties"), wxDefaultPosition, wxSize(400, 300),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX)
{
    closeOnEscape(*this);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    mName = new wxTextCtrl(this, kPinNameId, wxEmptyString, wxDefaultPosition, wxSize(200, -1));
    // SetPin shows the name through mNameShown and OnOK reads it back from there, so a name left
    // unedited keeps its exact bytes.
    mNameShown.attach(mName);
    row->Add(mName, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    mPublic = new wxCheckBox(this, kPinPublicId, _("Public"));
    row->Add(mPublic, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    top->Add(row, 0, wxALIGN_CENTER | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, kPinOkId, _("OK"));
    ok->SetDefault();
    buttons->Add(ok, 0, wxALL, 5);
    buttons->Add(new wxButton(this, kPinCancelId, _("Cancel")), 0, wxALL, 5);
    buttons->Add(new wxButton(this, kPinHelpId, _("Help")), 0, wxALL, 5);
    top->Add(buttons, 0, wxALIGN_CENTER | wxALL, 5);

    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);
    Centre();
}

// Either pointer may be null: a null pin shows an empty name, and Public is ticked only when both
// are set and the effect exports the pin.
void CEditPinDlg::SetPin(CompoundModule* effect, ADspConnectable* pin)
{
    mEffect = effect;
    mPin = pin;
    mNameShown.show(pin ? pin->getName() : std::string());
    mPublic->SetValue(effect && pin && effect->isPinExported(pin));
}

void CEditPinDlg::OnOK(wxCommandEvent&)
{
    // With no effect or pin loaded, OK closes as Cancel and writes nothing.
    if (!mEffect || !mPin)
    {
        EndModal(kDialogResultCancel);
        return;
    }
    // A name left as shown keeps its very bytes (RawTextField).
    const std::string name = mNameShown.text();
    // A name that checkTypedName refuses leaves the dialog open with nothing written.
    if (!checkTypedName(name))
        return;
    const bool makePublic = mPublic->GetValue();
    // Only pins being made public are checked, and only against other public pins; the pin keeping
    // its own name is no clash.
    if (makePublic)
        for (const ADspConnectable* other : mEffect->getExportedPins())
            if (other != mPin && other->getName() == name)
            {
                showMessage("There is already a public pin called [" + escapeHtml(name) +
                                "]\nPlease try a different name",
                            "Oops", true);
                return;
            }
    // Both writes come after every check, so a refused OK leaves the pin unchanged.
    mEffect->setPinExported(mPin, makePublic);
    mPin->setName(name);
    EndModal(kDialogResultOk);
}

void CEditPinDlg::OnCancel(wxCommandEvent&)
{
    EndModal(kDialogResultCancel);
}

void CEditPinDlg::OnHelp(wxCommandEvent&)
{
    showHelp("Messages/pinprop.html", "Pin properties help");
}

// Closing the window cancels, like the Cancel button.
void CEditPinDlg::OnClose(wxCloseEvent&)
{
    EndModal(kDialogResultCancel);
}
