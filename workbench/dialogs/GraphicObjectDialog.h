// CEditPluginObjDlg: the modal "Graphic object properties" dialog, where the
// designer sets how the selected controls of an effect's front panel look
// and behave: graphic file, name above and value below the graphic, and the
// control's behaviour. It reads and writes the effect's panel record of
// each selected parameter.
//
// Where the selected controls disagree a field shows no value (an empty
// graphic, a check box in its third state, no behaviour chosen); a field
// left like that keeps each control's own value on OK, so editing one
// field of a mixed selection changes only that field.
//
// The front panel's host creates it (editPanelObjects does the whole
// round), and takes the undo snapshot and rebuilds the panel afterwards.
// GUI thread only.
#pragma once

#include "services/wx/RawTextField.h"

#include <wx/dialog.h>

#include <string>
#include <vector>

class ADspParam;
class CompoundModule;
class wxCheckBox;
class wxRadioButton;
class wxTextCtrl;

class CEditPluginObjDlg : public wxDialog
{
  public:
    explicit CEditPluginObjDlg(wxWindow* parent = nullptr);

    // Loads the selection (the effect and parameters are not owned; the
    // vector is copied). Fields show a value only where all agree.
    void SetObjects(CompoundModule* effect, std::vector<ADspParam*> params);

    wxTextCtrl* graphicControl() const { return mGraphic; }
    wxCheckBox* showNameControl() const { return mShowName; }
    wxCheckBox* showValueControl() const { return mShowValue; }
    // The behaviour the radio buttons say: 0, 1, 3, 4, or -1 when none is chosen.
    int chosenBehaviour() const;
    // Chooses the radio button of a behaviour (-1 or 2: none).
    void chooseBehaviour(int behaviour);

    // Browse: a graphics file inside the Graphics folder, not a mask.
    void OnBrowse(wxCommandEvent& event);
    // Writes every decided field to every selected parameter, ends with 1.
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnGraphicEdited(wxCommandEvent& event);

  private:
    CompoundModule* mEffect = nullptr;
    std::vector<ADspParam*> mParams;
    bool mGraphicMixed = false;  // the selection had different graphics
    bool mGraphicEdited = false; // the field changed since loading
    bool mLoading = false;

    wxTextCtrl* mGraphic = nullptr;
    RawTextField mGraphicShown; // the agreed graphic, kept as its bytes unless edited
    wxCheckBox* mShowName = nullptr;
    wxCheckBox* mShowValue = nullptr;
    wxRadioButton* mUndecided = nullptr; // hidden: no behaviour chosen
    wxRadioButton* mKnob = nullptr;
    wxRadioButton* mVerticalSlider = nullptr;
    wxRadioButton* mSwitch = nullptr;
    wxRadioButton* mNonLatching = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// The whole round as the front panel's host runs it: the dialog over the
// parameters, modal; true when it ended with OK.
bool editPanelObjects(wxWindow* parent, CompoundModule* effect, const std::vector<ADspParam*>& params);

// The name of a chosen graphics file relative to the Graphics folder, with
// "/" between folders; false when the file is not inside that folder.
bool graphicNameInFolder(const std::string& chosenPath, const std::string& graphicsFolder, std::string& name);
