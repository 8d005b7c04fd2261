// CDescDlg: the modal "Description" dialog, where the designer writes the
// free-text description of the open effect (saved with the effect file).
// The main frame's "&Description" command creates it over the top-level
// effect, shows it modally and destroys it.
//
// GUI thread only.
#pragma once

#include "services/wx/RawTextField.h"

#include <wx/dialog.h>

class CompoundModule;
class wxTextCtrl;

class CDescDlg : public wxDialog
{
  public:
    // Fills the text with the effect's description (its bytes that are not
    // UTF-8 written out, RawTextField). The effect is not owned.
    CDescDlg(wxWindow* parent, CompoundModule* effect);

    wxTextCtrl* textControl() const { return mText; }

    // OK: stores the text (refusing a line that reads "[EOD]"; the
    // description's own bytes when the text was left as shown), takes an
    // undo snapshot and ends with 1. Cancel and the close box end with 0.
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

  private:
    CompoundModule* mEffect;
    wxTextCtrl* mText = nullptr;
    RawTextField mTextShown;

    wxDECLARE_EVENT_TABLE();
};
