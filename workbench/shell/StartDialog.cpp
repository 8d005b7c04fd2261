/*
 * Builds the start dialog in two phases, as the toolkit does: Create stores the choices, makes the
 * controls and then sizes the dialog. It widens the dialog when the bold caption needs more room
 * than the controls. Selection get and set pass through to the radio box, which exists only after
 * Create.
 */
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
    // wxWS_EX_BLOCK_EVENTS keeps command events from the dialog's controls from travelling up to
    // the parent window. It must be set before the window is created.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, title, pos, size, style);
    CreateControls();
    const wxString fixedTitle = _("New (blank) effect");
    GetSizer()->Fit(this);
    // Fit sizes the dialog to its controls, and SetSizeHints makes that size the minimum.
    GetSizer()->SetSizeHints(this);
    // The choices alone make a narrower dialog than its title needs.
    const int width = captionWidth(fixedTitle);
    // For example, a title 180 px wide in bold needs 276. A dialog 220 wide then gets a minimum
    // and a size of 276 across, with its height kept.
    if (GetSize().x < width)
    {
        SetMinSize(wxSize(width, GetMinSize().y));
        SetSize(wxSize(width, GetSize().y));
    }
    Centre(wxBOTH);
    // The caption always ends up as the fixed translated title, whatever title was passed in.
    SetTitle(fixedTitle);
    return true;
}

void StartDialog::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    auto* inner = new wxBoxSizer(wxVERTICAL);
    top->Add(inner, 0, wxALL, 10);
    mRadio = new wxRadioBox(this, wxID_ANY, _("Please choose an effect type"), wxDefaultPosition,
                            wxDefaultSize, mChoices, static_cast<int>(mChoices.size()), wxRA_SPECIFY_ROWS);
    inner->Add(mRadio, 0, wxALL, 5); // one choice below the other
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);
    mCancel = new wxButton(this, wxID_CANCEL, _("Cancel"));
    buttons->Add(mCancel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    mOk = new wxButton(this, wxID_OK, _("OK"));
    buttons->Add(mOk, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Makes OK the default button, so Enter confirms the highlighted choice.
    mOk->SetDefault();
}

int StartDialog::captionWidth(const wxString& title) const
{
    wxFont bold = GetFont();
    bold.MakeBold();
    int width = 0, height = 0;
    GetTextExtent(title, &width, &height, nullptr, nullptr, &bold);
    return width + kCaptionExtra;
}

void StartDialog::SetSelection(int index)
{
    if (mRadio && index >= 0 && index < static_cast<int>(mChoices.size()))
        mRadio->SetSelection(index);
}

int StartDialog::GetSelection() const
{
    // A default-constructed dialog without Create answers 0.
    return mRadio ? mRadio->GetSelection() : 0;
}
