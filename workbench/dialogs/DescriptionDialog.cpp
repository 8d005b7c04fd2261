// The description dialog.
#include "workbench/dialogs/DescriptionDialog.h"

#include "engine/CompoundModule.h"
#include "services/Messages.h"
#include "services/wx/SdxDialogs.h"
#include "workbench/dialogs/DialogIds.h"
#include "workbench/dialogs/TypedText.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

wxBEGIN_EVENT_TABLE(CDescDlg, wxDialog) EVT_BUTTON(kDescOkId, CDescDlg::OnOK)
    EVT_BUTTON(kDescCancelId, CDescDlg::OnCancel) EVT_BUTTON(kDescHelpId, CDescDlg::OnHelp)
        EVT_CLOSE(CDescDlg::OnClose) wxEND_EVENT_TABLE()

            CDescDlg::CDescDlg(wxWindow* parent, CompoundModule* effect)
    : wxDialog(parent, kDescDialogId, _("Description"), wxDefaultPosition, wxSize(600, 300),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      mEffect(effect)
{
    closeOnEscape(*this);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, kStaticLabelId, _("Enter your description for the effect...")), 0,
             wxALIGN_CENTER | wxALL, 10);
    mText =
        new wxTextCtrl(this, kDescTextId, wxEmptyString, wxDefaultPosition, wxSize(500, 300), wxTE_MULTILINE);
    top->Add(mText, 1, wxEXPAND | wxALL, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, kDescOkId, _("OK"));
    ok->SetDefault();
    buttons->Add(ok, 0, wxALL, 5);
    buttons->Add(new wxButton(this, kDescCancelId, _("Cancel")), 0, wxALL, 5);
    buttons->Add(new wxButton(this, kDescHelpId, _("Help")), 0, wxALL, 5);
    top->Add(buttons, 0, wxALIGN_CENTER);

    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);
    Centre();

    mTextShown.attach(mText, RawTextField::Lines::Many);
    if (mEffect)
        mTextShown.show(mEffect->getDescription());
}

void CDescDlg::OnOK(wxCommandEvent&)
{
    // The text as typed, line breaks included; an empty text is a description
    // too. Left as it was, the description keeps its very bytes, those the
    // field could only show written out included.
    const std::string text = mTextShown.text();
    if (!checkTypedDescription(text))
        return; // stays open with the text, so the line can be changed
    if (mEffect)
    {
        // A changed description is an unsaved change like any other edit,
        // so closing the effect offers to save it.
        if (text != mEffect->getDescription())
            mEffect->setModified();
        mEffect->setDescription(text);
        mEffect->pushUndo(false);
    }
    EndModal(kDialogResultOk);
}

void CDescDlg::OnCancel(wxCommandEvent&)
{
    EndModal(kDialogResultCancel);
}

void CDescDlg::OnHelp(wxCommandEvent&)
{
    showHelp("Messages/desc.html", "Description help");
}

void CDescDlg::OnClose(wxCloseEvent&)
{
    EndModal(kDialogResultCancel);
}
