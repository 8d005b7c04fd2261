// CEditParamDlg: the modeless "Parameter Properties" dialog, where the
// designer edits one parameter of a module on the algorithm canvas: its
// value, its range, whether it is shown on the plug-in's front panel ("Show
// in plugin") and under which name, its smoothing, its chaos flag and its
// control curve; for a file-name parameter (the sample player's sample) a
// Browse button chooses the file.
//
// The algorithm frame creates it on first use, when its canvas first shows
// a parameter (remembered in gParamDlg), and brings it in front of the
// workbench's windows with the keyboard whenever a parameter is opened; the canvas loads a parameter into
// it with SetParam and empties it with ClearParam whenever it rebuilds its
// views. Saving writes straight into the parameter and the
// effect's panel record, then asks every open view to rebuild through the
// callback given at construction (the workbench's refreshAllAlgorithmViews);
// a save that changed the effect is one undo step.
// Through every load and emptying a control holds the keyboard, so the
// menus' keys and Escape work from the dialog at once (Help stays usable
// while the dialog is empty). Closing destroys the dialog and clears
// gParamDlg.
//
// GUI thread only.
#pragma once

#include "services/wx/RawTextField.h"

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <vector>

class ADspParam;
class CompoundModule;
class wxButton;
class wxCheckBox;
class wxComboBox;
class wxRadioButton;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

class CEditParamDlg : public wxDialog
{
  public:
    // refreshViews rebuilds every open view (may be empty). No parent: the
    // dialog stays on top of the workbench's windows.
    explicit CEditParamDlg(std::function<void()> refreshViews = {});
    ~CEditParamDlg() override;

    // Loads a parameter of the effect (neither owned).
    void SetParam(CompoundModule* effect, ADspParam* param);
    // Empties the dialog (ignored while it is saving).
    void ClearParam();

    CompoundModule* getEffect() const { return mEffect; }
    ADspParam* getParam() const { return mParam; }

    // Writes the controls into the parameter and its panel record; false
    // when a name was refused (then nothing is written).
    bool SaveChanges();

    void OnFieldChanged(wxCommandEvent& event);
    void OnShowInPlugin(wxCommandEvent& event);
    void OnSmoothingCheck(wxCommandEvent& event);
    void OnSmoothingSlider(wxCommandEvent& event);
    void OnOptionChanged(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnSaveChanges(wxCommandEvent& event);
    void OnSaveAndClose(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    // Clears gParamDlg and destroys the dialog.
    void CloseDialog();

  private:
    // What the controls show, to tell whether anything is to be saved.
    struct Shown
    {
        std::string value, choice, lo, hi, name;
        bool exported = false, smoothing = false, chaos = false;
        int choiceAt = -1; // the choice's place in the list
        int divisor = 0, taper = 0;
        bool operator==(const Shown&) const = default;
    };
    Shown shownNow() const;
    void enableSaveButtons(bool enable);
    // The Save buttons wake when a control shows other than it was loaded
    // with, and sleep again when everything is back as loaded.
    void followEdits();
    void setSmoothingControls(bool enable);
    int sliderDivisor() const;
    // Every control but the title label, the Save buttons and Help.
    std::vector<wxWindow*> editControls() const;
    // The controls that can hold the keys, in the order they are tried.
    std::vector<wxWindow*> keyControls() const;
    // Gives the keys back to a control that can take them after a load, at
    // once in the active dialog, else when the dialog is activated.
    void keepKeys(bool active);
    // A refused field takes the keys with its text selected, so that the
    // designer types it again at once (or leaves with Escape).
    void keysToRefusedField(wxTextCtrl* field);

    std::function<void()> mRefreshViews;
    CompoundModule* mEffect = nullptr;
    ADspParam* mParam = nullptr;
    bool mLoading = true;
    bool mApplying = false;
    wxWindow* mKeyControl = nullptr; // the control that last had the keys
    bool mKeysOwed = false;          // to be given back when the dialog is activated
    Shown mLoaded;                   // what the controls showed after the last load

    wxStaticText* mTitle = nullptr;
    wxStaticText* mValueLabel = nullptr;
    wxTextCtrl* mValue = nullptr;
    RawTextField mValueShown; // a sample's file name, as mNameShown
    wxComboBox* mChoice = nullptr;
    wxButton* mBrowse = nullptr;
    wxStaticText* mRangeLoLabel = nullptr;
    wxTextCtrl* mRangeLo = nullptr;
    wxStaticText* mRangeHiLabel = nullptr;
    wxTextCtrl* mRangeHi = nullptr;
    wxCheckBox* mShowInPlugin = nullptr;
    wxTextCtrl* mName = nullptr;
    RawTextField mNameShown; // the name, kept as its bytes unless edited
    wxStaticText* mNameLabel = nullptr;
    wxCheckBox* mSmoothing = nullptr;
    wxSlider* mSlider = nullptr;
    wxStaticText* mDivisor = nullptr;
    wxCheckBox* mChaos = nullptr;
    wxRadioButton* mLinear = nullptr;
    wxRadioButton* mLog = nullptr;
    wxRadioButton* mInvLog = nullptr;
    wxButton* mSave = nullptr;
    wxButton* mSaveClose = nullptr;
    wxButton* mHelp = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// The open parameter dialog, null when none is open.
extern CEditParamDlg* gParamDlg;
