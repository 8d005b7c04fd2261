#include "workbench/shell/StartDialog.h"

#include <wx/button.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>

wxIMPLEMENT_DYNAMIC_CLASS(StartDialog, wxDialog);

StartDialog::StartDialog(wxWindow* parent, const wxArrayString& choices, wxWindowID id, const wxString& title,
                         const wxPoint& pos, const wxSize& size, long style)
{
    Create(parent, choices, id, title, pos, size, style);
}

bool StartDialog::Create(wxWindow* parent, const wxArrayString& choices, wxWindowID id, const wxString& title,
                         const wxPoint& pos, const wxSize& size, long style)
{
    mChoices = choices;
    mOk = nullptr;
    mCancel = nullptr;
    mRadio = nullptr;
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, title, pos, size, style);
    CreateControls();
    GetSizer()->Fit(this);
    GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    SetTitle(_("New (blank) effect"));
    return true;
}

void StartDialog::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    auto* inner = new wxBoxSizer(wxVERTICAL);
    top->Add(inner, 0, wxALL, 10);
    mRadio = new wxRadioBox(this, wxID_ANY, _("Please choose an effect type"), wxDefaultPosition,
                            wxDefaultSize, mChoices, static_cast<int>(mChoices.size()), wxRA_SPECIFY_COLS);
    inner->Add(mRadio, 0, wxALL, 5); // one choice below the other
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);
    mCancel = new wxButton(this, wxID_CANCEL, _("Cancel"));
    buttons->Add(mCancel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    mOk = new wxButton(this, wxID_OK, _("OK"));
    buttons->Add(mOk, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    mOk->SetDefault();
}

void StartDialog::SetSelection(int index)
{
    if (mRadio && index >= 0 && index < static_cast<int>(mChoices.size()))
        mRadio->SetSelection(index);
}

int StartDialog::GetSelection() const
{
    return mRadio ? mRadio->GetSelection() : 0;
}
