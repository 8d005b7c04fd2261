// The three HTML message dialogs: a page with OK (SdxHelpDialog), a page with
// Cancel and OK (SdxOKandCancelDialog), and a page with a check box, OK and
// Cancel (SdxHelpCheckboxDialog). Pale yellow pages in dark blue for messages,
// the installation's help pages for Help buttons. GUI thread only.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

class wxButton;
class wxCheckBox;
class wxHtmlWindow;

// Window identifiers of the dialogs and their controls.
constexpr int kSdxDialogId = 10052;
constexpr int kSdxHtmlWindowId = 10053;
constexpr int kSdxHelpOkId = 10054; // OK of SdxHelpDialog
constexpr int kSdxCancelId = 10063;
constexpr int kSdxOkId = 10064;
constexpr int kSdxCheckboxId = 10065;

// What ShowModal answers: OK of SdxHelpDialog ends with 0; OK and Cancel of
// the two questions end with the toolkit's OK and Cancel flags; the close box
// ends every dialog with the toolkit's cancel identifier.
constexpr int kSdxHelpDialogOk = 0;
constexpr int kSdxResultOk = wxOK;         // 4
constexpr int kSdxResultCancel = wxCANCEL; // 16

// Escape (without Shift, Ctrl or Alt) closes the dialog as its close box
// does, which in every dialog of the workbench is what its Cancel or Close
// button does.
void closeOnEscape(wxDialog& dialog);

// A page and OK: messages, notices and help pages. Shown modally, or modeless
// (then OK and the close box only hide it).
class SdxHelpDialog : public wxDialog
{
  public:
    SdxHelpDialog(); // for the toolkit's class registry; call Create before use
    explicit SdxHelpDialog(const wxString& title);
    bool Create(const wxString& title);

    wxHtmlWindow* htmlWindow() const { return mHtml; }
    // Shows page (HTML text) and sizes the dialog around it.
    void setPage(const wxString& page);
    // Loads the page file at path and sizes the dialog around it; false when it cannot be read.
    bool loadPage(const wxString& path);

    // Fits the dialog to its contents, centres it, then runs the modal loop.
    int ShowModal() override;

  private:
    void OnOk(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    wxHtmlWindow* mHtml = nullptr;

    wxDECLARE_DYNAMIC_CLASS(SdxHelpDialog);
    wxDECLARE_EVENT_TABLE();
};

// A question with Cancel and OK (OK is the default button).
class SdxOKandCancelDialog : public wxDialog
{
  public:
    SdxOKandCancelDialog();
    explicit SdxOKandCancelDialog(const wxString& title);
    bool Create(const wxString& title);

    wxHtmlWindow* htmlWindow() const { return mHtml; }
    void setPage(const wxString& page);

    int ShowModal() override;

  private:
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    wxHtmlWindow* mHtml = nullptr;

    wxDECLARE_DYNAMIC_CLASS(SdxOKandCancelDialog);
    wxDECLARE_EVENT_TABLE();
};

// A question confirmed with a check box, or a hint that can be switched off.
// Outside hint mode OK can only be pressed while the box is ticked; in hint
// mode Cancel is hidden and OK is always enabled.
class SdxHelpCheckboxDialog : public wxDialog
{
  public:
    SdxHelpCheckboxDialog();
    explicit SdxHelpCheckboxDialog(const wxString& title);
    bool Create(const wxString& title);

    wxHtmlWindow* htmlWindow() const { return mHtml; }
    wxCheckBox* checkBox() const { return mCheck; }
    wxButton* okButton() const { return mOk; }
    wxButton* cancelButton() const { return mCancel; }

    void setPage(const wxString& page);
    void setCheckboxLabel(const wxString& label);
    // Hides Cancel and enables OK.
    void setHintMode();
    bool isTicked() const;

    int ShowModal() override;

  private:
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnCheckbox(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    wxHtmlWindow* mHtml = nullptr;
    wxCheckBox* mCheck = nullptr;
    wxButton* mOk = nullptr;
    wxButton* mCancel = nullptr;

    wxDECLARE_DYNAMIC_CLASS(SdxHelpCheckboxDialog);
    wxDECLARE_EVENT_TABLE();
};
