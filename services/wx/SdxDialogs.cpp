#include "services/wx/SdxDialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>
#include <wx/statline.h>

namespace
{

constexpr long kDialogStyle = wxCAPTION | wxSTAY_ON_TOP | wxCLOSE_BOX;
constexpr int kDialogWidth = 400;

bool createDialog(wxDialog* dialog, const wxString& title)
{
    dialog->SetExtraStyle(dialog->GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    if (!dialog->wxDialog::Create(nullptr, kSdxDialogId, title, wxDefaultPosition, wxSize(kDialogWidth, -1),
                                  kDialogStyle))
        return false;
    closeOnEscape(*dialog);
    // A message that opens takes the keyboard: Return and Escape answer it
    // at once, whichever window had the focus before. Asked as it shows
    // (without a window manager nobody else gives the focus) and once more
    // from its own event loop (a window manager may map it only then).
    dialog->Bind(wxEVT_INIT_DIALOG,
                 [dialog](wxInitDialogEvent& event)
                 {
                     event.Skip();
                     dialog->Raise();
                     dialog->CallAfter([dialog] { dialog->Raise(); });
                 });
    return true;
}

// The page area: a fixed width, no scroll bars, growing with the dialog.
wxHtmlWindow* addHtmlWindow(wxDialog* dialog, wxSizer* top, int width)
{
    auto* html = new wxHtmlWindow(dialog, kSdxHtmlWindowId, wxDefaultPosition, wxSize(width, -1),
                                  wxHW_SCROLLBAR_NEVER | wxBORDER_STATIC, "htmlWindow");
    top->Add(html, 1, wxALL | wxALIGN_CENTER_HORIZONTAL, 10);
    top->Add(new wxStaticLine(dialog, wxID_ANY), 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    return html;
}

// Sizes the page area to the laid-out page. A page taller than most of the
// screen keeps the screen's height and gets a scroll bar, so that none of it
// is out of reach.
void sizeToPage(wxDialog* dialog, wxHtmlWindow* html)
{
    const wxHtmlContainerCell* cell = html->GetInternalRepresentation();
    if (!cell)
        return;
    wxSize frame = html->GetSize() - html->GetClientSize();
    int height = cell->GetHeight();
    int index = wxDisplay::GetFromWindow(dialog);
    int display = wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetClientArea().GetHeight();
    int maxHeight = display > 0 ? display * 3 / 4 : height;
    if (height > maxHeight)
    {
        height = maxHeight;
        html->SetWindowStyleFlag(html->GetWindowStyleFlag() &
                                 ~wxHW_SCROLLBAR_NEVER); // takes effect at the resize
    }
    wxSize size(cell->GetWidth() + frame.x, height + frame.y);
    html->SetMinSize(size);
    html->SetSize(size);
    dialog->GetSizer()->SetSizeHints(dialog);
    dialog->Centre(wxBOTH);
}

// Fits the dialog to its sizer (minimum size and size) and centres it.
void fitAndCentre(wxDialog* dialog)
{
    dialog->GetSizer()->SetSizeHints(dialog);
    dialog->Centre(wxBOTH);
}

// The close box ends a modal dialog with the toolkit's cancel identifier and
// hides a modeless one.
void closeBox(wxDialog* dialog)
{
    if (dialog->IsModal())
        dialog->EndModal(wxID_CANCEL);
    else
        dialog->Hide();
}

} // namespace

void closeOnEscape(wxDialog& dialog)
{
    dialog.Bind(wxEVT_CHAR_HOOK,
                [&dialog](wxKeyEvent& event)
                {
                    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE)
                        dialog.Close();
                    else
                        event.Skip();
                });
}

// ---------------------------------------------------------------------------
// SdxHelpDialog: a page and OK

wxIMPLEMENT_DYNAMIC_CLASS(SdxHelpDialog, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(SdxHelpDialog, wxDialog)
    EVT_BUTTON(kSdxHelpOkId, SdxHelpDialog::OnOk)
    EVT_CLOSE(SdxHelpDialog::OnClose)
wxEND_EVENT_TABLE()

SdxHelpDialog::SdxHelpDialog() = default;
// clang-format on

SdxHelpDialog::SdxHelpDialog(const wxString& title)
{
    Create(title);
}

bool SdxHelpDialog::Create(const wxString& title)
{
    if (!createDialog(this, title))
        return false;
    auto* top = new wxBoxSizer(wxVERTICAL);
    mHtml = addHtmlWindow(this, top, kDialogWidth);
    auto* ok = new wxButton(this, kSdxHelpOkId, "OK");
    ok->SetDefault();
    top->Add(ok, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    SetSizer(top);
    return true;
}

void SdxHelpDialog::setPage(const wxString& page)
{
    mHtml->SetPage(page);
    sizeToPage(this, mHtml);
}

bool SdxHelpDialog::loadPage(const wxString& path)
{
    bool ok = mHtml->LoadFile(wxFileName(path));
    sizeToPage(this, mHtml);
    return ok;
}

int SdxHelpDialog::ShowModal()
{
    fitAndCentre(this);
    return wxDialog::ShowModal();
}

void SdxHelpDialog::OnOk(wxCommandEvent&)
{
    if (IsModal())
        EndModal(kSdxHelpDialogOk);
    else
        Hide();
}

void SdxHelpDialog::OnClose(wxCloseEvent&)
{
    closeBox(this);
}

// ---------------------------------------------------------------------------
// SdxOKandCancelDialog: a question with Cancel and OK

wxIMPLEMENT_DYNAMIC_CLASS(SdxOKandCancelDialog, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(SdxOKandCancelDialog, wxDialog)
    EVT_BUTTON(kSdxOkId, SdxOKandCancelDialog::OnOk)
    EVT_BUTTON(kSdxCancelId, SdxOKandCancelDialog::OnCancel)
    EVT_CLOSE(SdxOKandCancelDialog::OnClose)
wxEND_EVENT_TABLE()

SdxOKandCancelDialog::SdxOKandCancelDialog() = default;
// clang-format on

SdxOKandCancelDialog::SdxOKandCancelDialog(const wxString& title)
{
    Create(title);
}

bool SdxOKandCancelDialog::Create(const wxString& title)
{
    if (!createDialog(this, title))
        return false;
    auto* top = new wxBoxSizer(wxVERTICAL);
    mHtml = addHtmlWindow(this, top, 300);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxButton(this, kSdxCancelId, "Cancel"), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    auto* ok = new wxButton(this, kSdxOkId, "OK");
    ok->SetDefault();
    row->Add(ok, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    top->Add(row, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    SetSizer(top);
    return true;
}

void SdxOKandCancelDialog::setPage(const wxString& page)
{
    mHtml->SetPage(page);
    sizeToPage(this, mHtml);
}

int SdxOKandCancelDialog::ShowModal()
{
    fitAndCentre(this);
    return wxDialog::ShowModal();
}

void SdxOKandCancelDialog::OnOk(wxCommandEvent&)
{
    EndModal(kSdxResultOk);
}

void SdxOKandCancelDialog::OnCancel(wxCommandEvent&)
{
    EndModal(kSdxResultCancel);
}

void SdxOKandCancelDialog::OnClose(wxCloseEvent&)
{
    closeBox(this);
}

// ---------------------------------------------------------------------------
// SdxHelpCheckboxDialog: a page, a check box, OK and Cancel

wxIMPLEMENT_DYNAMIC_CLASS(SdxHelpCheckboxDialog, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(SdxHelpCheckboxDialog, wxDialog)
    EVT_BUTTON(kSdxOkId, SdxHelpCheckboxDialog::OnOk)
    EVT_BUTTON(kSdxCancelId, SdxHelpCheckboxDialog::OnCancel)
    EVT_CHECKBOX(kSdxCheckboxId, SdxHelpCheckboxDialog::OnCheckbox)
    EVT_CLOSE(SdxHelpCheckboxDialog::OnClose)
wxEND_EVENT_TABLE()

SdxHelpCheckboxDialog::SdxHelpCheckboxDialog() = default;
// clang-format on

SdxHelpCheckboxDialog::SdxHelpCheckboxDialog(const wxString& title)
{
    Create(title);
}

bool SdxHelpCheckboxDialog::Create(const wxString& title)
{
    if (!createDialog(this, title))
        return false;
    auto* top = new wxBoxSizer(wxVERTICAL);
    mHtml = addHtmlWindow(this, top, 300);
    auto* group = new wxBoxSizer(wxVERTICAL);
    mCheck = new wxCheckBox(this, kSdxCheckboxId, wxEmptyString);
    mCheck->SetValue(false);
    group->Add(mCheck, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    top->Add(group, 0, wxEXPAND | wxALL, 5);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    mOk = new wxButton(this, kSdxOkId, "OK");
    mOk->SetDefault();
    mOk->Disable();
    row->Add(mOk, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    mCancel = new wxButton(this, kSdxCancelId, "Cancel");
    row->Add(mCancel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    top->Add(row, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    SetSizer(top);
    return true;
}

void SdxHelpCheckboxDialog::setPage(const wxString& page)
{
    mHtml->SetPage(page);
    sizeToPage(this, mHtml);
}

void SdxHelpCheckboxDialog::setCheckboxLabel(const wxString& label)
{
    mCheck->SetLabel(label);
    fitAndCentre(this);
}

void SdxHelpCheckboxDialog::setHintMode()
{
    mCancel->Hide();
    mOk->Enable();
    Layout();
}

bool SdxHelpCheckboxDialog::isTicked() const
{
    return mCheck->IsChecked();
}

int SdxHelpCheckboxDialog::ShowModal()
{
    fitAndCentre(this);
    return wxDialog::ShowModal();
}

void SdxHelpCheckboxDialog::OnOk(wxCommandEvent&)
{
    if (mOk->IsEnabled()) // a confirmation is given only with the box ticked
        EndModal(kSdxResultOk);
}

void SdxHelpCheckboxDialog::OnCancel(wxCommandEvent&)
{
    EndModal(kSdxResultCancel);
}

void SdxHelpCheckboxDialog::OnCheckbox(wxCommandEvent& event)
{
    bool ticked = event.IsChecked();
    if (mCancel->IsShown())
        mOk->Enable(ticked);
    else if (ticked)
        mOk->Enable(); // hint mode: OK stays usable whatever the box says
}

void SdxHelpCheckboxDialog::OnClose(wxCloseEvent&)
{
    closeBox(this);
}
