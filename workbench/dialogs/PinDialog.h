// CEditPinDlg: the modal "Pin properties" dialog, where the designer renames
// a pin of a module and decides whether it is public (one of the effect's
// exported pins, which become the pins of the effect when it is nested in
// another). The canvas creates it, calls SetPin, shows it modally and takes
// an undo snapshot when it ends with 1.
//
// GUI thread only.
#pragma once

#include "services/wx/RawTextField.h"

#include <wx/dialog.h>

class ADspConnectable;
class CompoundModule;
class wxCheckBox;
class wxTextCtrl;

class CEditPinDlg : public wxDialog
{
  public:
    explicit CEditPinDlg(wxWindow* parent = nullptr);

    // Remembers the effect and the pin (neither owned) and shows the pin's
    // name (its bytes that are not UTF-8 written out) and whether it is
    // public.
    void SetPin(CompoundModule* effect, ADspConnectable* pin);

    wxTextCtrl* nameControl() const { return mName; }
    wxCheckBox* publicControl() const { return mPublic; }

    // Checks the name (no "|" or line break; a public name unique among the
    // effect's public pins), then writes and ends with 1. A refused name
    // leaves everything as it was and the dialog open.
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

  private:
    CompoundModule* mEffect = nullptr;
    ADspConnectable* mPin = nullptr;
    wxTextCtrl* mName = nullptr;
    RawTextField mNameShown;
    wxCheckBox* mPublic = nullptr;

    wxDECLARE_EVENT_TABLE();
};
