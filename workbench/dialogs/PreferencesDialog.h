// The preferences dialog: audio and MIDI hardware, VST settings and the
// workbench's options, on four notebook pages.
//
// It edits the machine settings (the g* globals of services/Preferences.h),
// the live devices, channels, buffer length and sample rate of the audio host
// and the MIDI input. Apply makes the choices effective and stores every
// setting; Cancel (also the close box and Escape) hands back what was in force
// when the dialog opened. Two controls act at once: the line style previews on
// every open canvas, and "Browse..." stores the VST folder immediately.
// Cancel after Apply stores what it handed back, so what is stored is what
// runs.
//
// The ASIO control-panel button of the audio page does not exist here: there
// are no ASIO drivers on Linux (PortAudio offers ALSA, JACK and OSS).
//
// GUI thread only. Callers create it on the stack with the main frame and
// the title "Preferences", run it modally and ignore the result.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class AudioHandler;
class MidiHandler;
class wxButton;
class wxChoice;
class wxCheckBox;
class wxNotebook;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

// Window identifiers of the dialog's controls.
enum PreferencesControlId
{
    kPrefsNotebookId = 10100,
    kPrefsInputDeviceId,
    kPrefsInputLeftId,
    kPrefsInputRightId,
    kPrefsOutputDeviceId,
    kPrefsOutputLeftId,
    kPrefsOutputRightId,
    kPrefsBufferLabelId,
    kPrefsBufferId,
    kPrefsMidiInputId,
    kPrefsPdcActiveId,
    kPrefsVstFolderId,
    kPrefsBrowseId,
    kPrefsSmallIconsId,
    kPrefsLabelsId,
    kPrefsCurvyId,
    kPrefsSpacingId,
    kPrefsBackupsId,
    kPrefsAutoSaveId,
    kPrefsAutoSaveLabelId,
    kPrefsSampleRateId,
};

// What the dialog asks of the rest of the workbench. The main frame installs
// them; until then (and in tests that leave them empty) nothing happens.
struct PreferencesWorkbenchHooks
{
    std::function<void()> redrawCanvases; // every open canvas redraws (line-style preview)
    std::function<void()> rebuildToolbar; // the main frame exists: rebuild its toolbar
};
void setPreferencesWorkbenchHooks(PreferencesWorkbenchHooks hooks);

// One MIDI device that has an input, as the MIDI page lists it.
struct MidiDeviceEntry
{
    std::string deviceName;
    std::string interfaceName;
    int id = 0; // PortMidi device id
    std::string displayName() const { return "[" + interfaceName + "] " + deviceName; }
};

// The hardware bookkeeping of the audio and MIDI pages.
class PreferencesDialog : public wxDialog
{
  public:
    PreferencesDialog(wxWindow* parent, const wxString& title);

    // The audio device index an output list position stands for, or none.
    std::optional<int> OutputDeviceAt(int position) const;

  protected:
    void FillDeviceLists(wxChoice* inputList, wxChoice* outputList);
    void FillMidiList(wxChoice* midiList);
    void FillInputChannelLists(wxChoice* inputList, wxChoice* left, wxChoice* right);
    void FillOutputChannelLists(wxChoice* outputList, wxChoice* left, wxChoice* right);
    void RefillRightOutputList(wxChoice* outputList, wxChoice* left, wxChoice* right);
    void RefillLeftOutputList(wxChoice* outputList, wxChoice* left, wxChoice* right);
    void ApplyOutputDevice(bool restore, wxChoice* outputList, wxChoice* left, wxChoice* right);
    void ApplyInputDevice(bool restore, wxChoice* inputList, wxChoice* left, wxChoice* right);
    void ApplyMidiDevice(bool restore, wxChoice* midiList);
    // The sample rates the output device chosen in the list (the one in use
    // when none is chosen) takes, of the common ones, and always the rate in
    // force when the dialog loaded. The rate chosen stays chosen while it is
    // listed; otherwise the rate in force is.
    void FillSampleRateList(wxChoice* rates, wxChoice* outputList);
    // The rate the list shows chosen, or none.
    std::optional<int> ChosenSampleRate(const wxChoice* rates) const;

    int maxOutputChannelsAt(const wxChoice* outputList) const;
    int maxInputChannelsAt(const wxChoice* inputList) const;

    AudioHandler* mAudio = nullptr;      // not owned
    MidiHandler* mMidi = nullptr;        // not owned
    std::map<int, int> mOutputPositions; // list position -> audio device index
    std::map<int, int> mInputPositions;
    std::vector<MidiDeviceEntry> mMidiEntries;
    std::vector<int> mRates; // sample rate list position -> Hz

    // In force when the dialog loaded (for Cancel).
    std::string mSavedOutputName;
    std::string mSavedInputName;
    std::string mSavedMidiName;
    int mSavedOutputLeft = 0;
    int mSavedOutputRight = 1;
    int mSavedInputLeft = 0;
    int mSavedInputRight = 1;
    int mSavedSampleRate = 44100;
    // The output channels the lists preselect; replaced by Apply.
    int mWorkOutputLeft = 0;
    int mWorkOutputRight = 1;
};

class CPreferencesDlg : public PreferencesDialog
{
  public:
    CPreferencesDlg(wxWindow* parent, const wxString& title);

    virtual void LoadSettings();

    // The controls, for the workbench's tests.
    wxChoice* inputDeviceList() const { return mInputDevice; }
    wxChoice* inputLeftList() const { return mInputLeft; }
    wxChoice* inputRightList() const { return mInputRight; }
    wxChoice* outputDeviceList() const { return mOutputDevice; }
    wxChoice* outputLeftList() const { return mOutputLeft; }
    wxChoice* outputRightList() const { return mOutputRight; }
    wxChoice* midiList() const { return mMidiInput; }
    wxTextCtrl* bufferBox() const { return mBuffer; }
    wxChoice* sampleRateList() const { return mSampleRate; }
    wxTextCtrl* vstFolderBox() const { return mVstFolder; }
    wxStaticText* autoSaveLabel() const { return mAutoSaveLabel; }
    wxNotebook* notebook() const { return mNotebook; }

  private:
    void CreateControls();
    wxWindow* CreateAudioPage(wxNotebook* book);
    wxWindow* CreateMidiPage(wxNotebook* book);
    wxWindow* CreateVstPage(wxNotebook* book);
    wxWindow* CreateWorkbenchPage(wxNotebook* book);
    void SetAutoSaveLabel();

    // Apply's work; false when a typed field is refused (nothing applied).
    bool Apply();
    // The buffer length typed, or nullopt when it is refused (with a message).
    std::optional<int> ReadBufferMs();
    void OnOK(wxCommandEvent& event);
    void OnApply(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnInputDevice(wxCommandEvent& event);
    void OnOutputDevice(wxCommandEvent& event);
    void OnOutputLeft(wxCommandEvent& event);
    void OnOutputRight(wxCommandEvent& event);
    void OnPdcActive(wxCommandEvent& event);
    void OnBrowseVstFolder(wxCommandEvent& event);
    void OnCurvyLines(wxCommandEvent& event);
    void OnLineStyle(wxCommandEvent& event);
    void OnAutoSave(wxCommandEvent& event);

    wxNotebook* mNotebook = nullptr;
    wxChoice* mInputDevice = nullptr;
    wxChoice* mInputLeft = nullptr;
    wxChoice* mInputRight = nullptr;
    wxChoice* mOutputDevice = nullptr;
    wxChoice* mOutputLeft = nullptr;
    wxChoice* mOutputRight = nullptr;
    wxStaticText* mBufferLabel = nullptr;
    wxTextCtrl* mBuffer = nullptr;
    wxChoice* mSampleRate = nullptr;
    wxChoice* mMidiInput = nullptr;
    wxTextCtrl* mVstFolder = nullptr;
    wxStaticText* mAutoSaveLabel = nullptr;

    // Working values, bound to their controls.
    wxString mBufferText; // the buffer length as typed
    bool mPdcActive = false;
    bool mPdcStatic = false; // no control
    int mPdcMin = 22;        // no control
    bool mSmallIcons = false;
    bool mLabels = false;
    bool mCurvy = true;
    int mSpacing = 5;
    bool mBackups = true;
    int mAutoSave = 0;

    // Saved at load for Cancel.
    int mSavedBufferMs = 0;
    int mSavedToolbarSmall = 0;
    int mSavedToolbarText = 0;
    int mSavedCurvy = 1;
    int mSavedSpacing = 5;
    int mSavedPdcActive = 0;
    int mSavedPdcStatic = 0;
    int mSavedPdcMin = 22;
    int mSavedAutoSave = 0;
    int mSavedBackups = 1;
    // Settings were stored while the dialog was open (Apply, "Browse..."):
    // Cancel stores them again as they run after it.
    bool mStored = false;

    wxDECLARE_EVENT_TABLE();
};
