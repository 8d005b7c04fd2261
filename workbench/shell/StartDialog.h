// The "New (blank) effect" dialog: a radio box with one choice per effect
// type (the main frame passes "Mono" and "Stereo") and Cancel / OK. It knows
// nothing of effects and only answers the chosen index.
#pragma once
#include <wx/arrstr.h>
#include <wx/dialog.h>

class wxButton;
class wxRadioBox;

class StartDialog : public wxDialog
{
    wxDECLARE_DYNAMIC_CLASS(StartDialog);

  public:
    StartDialog() = default;
    StartDialog(wxWindow* parent, const wxArrayString& choices, wxWindowID id, const wxString& title,
                const wxPoint& pos, const wxSize& size, long style);

    bool Create(wxWindow* parent, const wxArrayString& choices, wxWindowID id, const wxString& title,
                const wxPoint& pos, const wxSize& size, long style);
    void CreateControls();

    // Selects choice index when it exists; otherwise nothing changes.
    void SetSelection(int index);
    int GetSelection() const;

    // The least width that shows title in full in the caption: the title in
    // bold type and room for the close box and margins.
    static constexpr int kCaptionExtra = 96;
    int captionWidth(const wxString& title) const;

  private:
    wxButton* mOk = nullptr;
    wxButton* mCancel = nullptr;
    wxRadioBox* mRadio = nullptr;
    wxArrayString mChoices;
};
