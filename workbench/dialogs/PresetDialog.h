// CPresetDlg: the modeless "Presets" dialog, where the designer keeps the
// named presets of the open (top-level) effect: adds the current settings
// as a preset, moves presets up and down, replaces one with the current
// settings, deletes one and loads one into the effect.
//
// The main frame's "P&resets" toggle creates it over the top-level effect
// (remembered in gPresetDlg), in front of the workbench's windows with the
// keyboard (it floats above them as the parameter properties do), and
// destroys it; closing it destroys it too
// and clears gPresetDlg. When the top-level effect is replaced or closed
// the main frame hands the new one (or none) to SetEffect. The list follows
// the effect's presets as they change, whoever changes them, and the
// effect's reloads (an open, an undo).
//
// GUI thread only.
#pragma once

#include "engine/Observable.h"
#include "services/wx/RawTextField.h"

#include <wx/dialog.h>

class CompoundModule;
class wxListBox;
class wxTextCtrl;

class CPresetDlg : public wxDialog, public Observer
{
  public:
    // The effect is not owned (null: no effect open).
    CPresetDlg(wxWindow* parent, CompoundModule* effect);
    ~CPresetDlg() override;

    // Works on another effect from now on and refills the list.
    void SetEffect(CompoundModule* effect);
    CompoundModule* getEffect() const { return mEffect; }

    // Refills the list from the effect's presets; nothing is selected after.
    void RefreshList();
    // The selected preset's index, -1 when none.
    int selectedIndex() const { return mSelected; }

    wxTextCtrl* nameControl() const { return mName; }
    wxListBox* listControl() const { return mList; }

    void OnAdd(wxCommandEvent& event);
    void OnSelect(wxCommandEvent& event);
    void OnLoad(wxCommandEvent& event);
    void OnMoveUp(wxCommandEvent& event);
    void OnMoveDown(wxCommandEvent& event);
    void OnReplace(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    // Observer: the effect's presets changed, it was reloaded or it goes.
    void update(Observable* subject, int event) override;
    // Clears gPresetDlg and destroys the dialog.
    void CloseDialog();

  private:
    // The effect is open and the selection names one of its presets;
    // otherwise shows the notice (none selected) and answers false.
    bool haveSelection(const char* notice, const char* title);
    bool haveEffect();
    void select(int index);
    void watch(CompoundModule* effect);

    CompoundModule* mEffect;
    int mSelected = -1;
    wxTextCtrl* mName = nullptr;
    RawTextField mNameShown; // the selected preset's name, kept as its bytes unless edited
    wxListBox* mList = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// The open presets dialog, null when none is open.
extern CPresetDlg* gPresetDlg;
