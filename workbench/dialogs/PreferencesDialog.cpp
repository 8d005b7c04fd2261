/*
 * Edits the audio, MIDI, VST and workbench preferences on four notebook pages, applying them to
 * the audio and MIDI handlers and the global settings. The PreferencesDialog base does the
 * hardware bookkeeping: it saves the devices and channels in force when the lists are filled, maps
 * list positions to device indices and turns list choices back into handler calls. CPreferencesDlg
 * builds the pages and binds most controls to member fields with validators. LoadSettings saves
 * every global and fills the controls. Apply reads the typed buffer length, then writes the
 * globals, sends the audio changes in one batch and stores the preferences. Cancel puts the saved
 * values back. The workbench reaches the redraw and toolbar actions only through hooks, which may
 * be left empty.
 */
#include "workbench/dialogs/PreferencesDialog.h"

#include "audio/AudioHandler.h"
#include "audio/MidiHandler.h"
#include "engine/Params.h"
#include "services/HtmlPage.h"
#include "services/Installation.h"
#include "services/Messages.h"
#include "services/Preferences.h"
#include "workbench/dialogs/PreferencesFolderChooser.h"
#include "workbench/dialogs/TypedText.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

namespace
{

PreferencesWorkbenchHooks& workbenchHooks()
{
    // A function-local static, so the hooks exist before setPreferencesWorkbenchHooks is first
    // called. Unset functions are simply not called.
    static PreferencesWorkbenchHooks hooks;
    return hooks;
}

void redrawCanvases()
{
    if (workbenchHooks().redrawCanvases)
        workbenchHooks().redrawCanvases();
}

wxString number(int n)
{
    return wxString::Format("%d", n);
}

// The rates the audio page offers, of those the chosen output device takes.
constexpr int kCommonSampleRates[] = {44100, 48000, 88200, 96000};

std::string textOf(const wxChoice* list)
{
    // With nothing selected the result is an empty string, which the Apply functions read as "keep
    // the saved device".
    const int sel = list->GetSelection();
    return sel == wxNOT_FOUND ? std::string() : list->GetString(static_cast<unsigned>(sel)).utf8_string();
}

// The channel index (from 0) a channel list shows, or none.
std::optional<int> channelOf(const wxChoice* list)
{
    if (list->GetSelection() == wxNOT_FOUND)
        return std::nullopt;
    // The lists number channels from 1, so the text "3" gives channel index 2.
    return stringToInt(textOf(list)) - 1;
}

} // namespace

void setPreferencesWorkbenchHooks(PreferencesWorkbenchHooks hooks)
{
    workbenchHooks() = std::move(hooks);
}

// ---------------------------------------------------------------------------
// Hardware bookkeeping

PreferencesDialog::PreferencesDialog(wxWindow* parent, const wxString& title)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      mAudio(AudioHandler::instance()), mMidi(MidiHandler::instance())
{
}

std::optional<int> PreferencesDialog::OutputDeviceAt(int position) const
{
    // The device lists leave out devices that have no channels in the needed direction, so a list
    // position is not a device index. Example: device 0 has inputs only and devices 1 and 2 have
    // outputs, so output positions 0 and 1 map to 1 and 2. A position not in the map, including
    // wxNOT_FOUND, gives none.
    const auto it = mOutputPositions.find(position);
    if (it == mOutputPositions.end())
        return std::nullopt;
    return it->second;
}

int PreferencesDialog::maxOutputChannelsAt(const wxChoice* outputList) const
{
    const std::optional<int> device = OutputDeviceAt(outputList->GetSelection());
    // With no device listed at the selection, 0 is returned, which leaves the channel lists empty.
    return device ? mAudio->maxOutputChannels(*device) : 0;
}

int PreferencesDialog::maxInputChannelsAt(const wxChoice* inputList) const
{
    const auto it = mInputPositions.find(inputList->GetSelection());
    return it == mInputPositions.end() ? 0 : mAudio->maxInputChannels(it->second);
}

void PreferencesDialog::FillDeviceLists(wxChoice* inputList, wxChoice* outputList)
{
    // These values are kept so that Cancel can put them back. The output channels are also copied
    // to working values, which the lists read and Apply updates. Input channels have no working
    // copy and go to the handler directly.
    mSavedOutputName = mAudio->outputDeviceName();
    mSavedOutputLeft = mAudio->getOutputChLeft();
    mSavedOutputRight = mAudio->getOutputChRight();
    mSavedInputName = mAudio->inputDeviceName();
    mSavedInputLeft = mAudio->getInputChLeft();
    mSavedInputRight = mAudio->getInputChRight();
    mWorkOutputLeft = mSavedOutputLeft;
    mWorkOutputRight = mSavedOutputRight;

    outputList->Clear();
    inputList->Clear();
    mOutputPositions.clear();
    mInputPositions.clear();
    const int count = mAudio->deviceCount(0);
    for (int i = 0; i < count; ++i)
    {
        if (mAudio->maxOutputChannels(i) <= 0)
            continue;
        // The entry text is "[host API] device name". A saved name is selected only when it equals
        // this whole text, so a device that is absent now leaves the list with no selection.
        const std::string text = "[" + mAudio->hostApiName(i) + "] " + mAudio->deviceName(i, 0);
        const int pos = outputList->Append(wxString::FromUTF8(text));
        mOutputPositions[pos] = i;
        if (text == mSavedOutputName)
            outputList->SetSelection(pos);
    }
    const int inputs = mAudio->deviceCount(1);
    for (int i = 0; i < inputs; ++i)
    {
        if (mAudio->maxInputChannels(i) <= 0)
            continue;
        const std::string text = "[" + mAudio->hostApiName(i) + "] " + mAudio->deviceName(i, 1);
        const int pos = inputList->Append(wxString::FromUTF8(text));
        mInputPositions[pos] = i;
        if (text == mSavedInputName)
            inputList->SetSelection(pos);
    }
}

void PreferencesDialog::FillMidiList(wxChoice* midiList)
{
    mSavedMidiName = mMidi->getDeviceName();
    midiList->Clear();
    mMidiEntries.clear();
    // With no MIDI input, a single disabled "not available" entry is shown and mMidiEntries stays
    // empty, which makes ApplyMidiDevice do nothing.
    if (MidiHandler::deviceCount() <= 0 || !MidiHandler::hasInputDevices())
    {
        midiList->Append(_("not available"));
        midiList->SetSelection(0);
        midiList->Disable();
        return;
    }
    const int count = MidiHandler::deviceCount();
    for (int id = 0; id < count; ++id)
    {
        if (!MidiHandler::isInputDevice(id))
            continue;
        MidiDeviceEntry entry{MidiHandler::deviceName(id), MidiHandler::interfaceName(id), id};
        const std::string text = entry.displayName();
        // Entries and list items are appended together, so a list position is also an index into
        // mMidiEntries.
        mMidiEntries.push_back(std::move(entry));
        const int pos = midiList->Append(wxString::FromUTF8(text));
        if (text == mSavedMidiName)
            midiList->SetSelection(pos);
    }
}

void PreferencesDialog::FillInputChannelLists(wxChoice* inputList, wxChoice* left, wxChoice* right)
{
    left->Clear();
    right->Clear();
    const int n = maxInputChannelsAt(inputList);
    // A channel the new device does not have falls back to the first pair at once.
    if (n > 0 && mAudio->getInputChLeft() >= n)
        mAudio->setInputChLeft(0);
    if (n > 0 && mAudio->getInputChRight() >= n)
        mAudio->setInputChRight(1);
    for (int i = 0; i < n; ++i)
    {
        left->Append(number(i + 1));
        right->Append(number(i + 1));
        if (i == mAudio->getInputChLeft())
            left->SetSelection(i);
        if (i == mAudio->getInputChRight())
            right->SetSelection(i);
    }
}

void PreferencesDialog::FillOutputChannelLists(wxChoice* outputList, wxChoice* left, wxChoice* right)
{
    left->Clear();
    right->Clear();
    const int n = maxOutputChannelsAt(outputList);
    // With more than two channels both lists offer 1..n and select the working channels that are
    // in range. With exactly two the pair is fixed and disabled. With fewer, both lists stay
    // empty.
    if (n > 2)
    {
        left->Enable();
        right->Enable();
        for (int i = 1; i <= n; ++i)
        {
            left->Append(number(i));
            right->Append(number(i));
        }
        if (mWorkOutputLeft >= 0 && mWorkOutputLeft < n)
            left->SetSelection(mWorkOutputLeft);
        if (mWorkOutputRight >= 0 && mWorkOutputRight < n)
            right->SetSelection(mWorkOutputRight);
    }
    else if (n == 2)
    {
        left->Append("1");
        right->Append("2");
        left->SetSelection(0);
        // Both lists hold a single item, so selection 0 shows "1" on the left and "2" on the
        // right. channelOf then reads channels 0 and 1.
        right->SetSelection(0);
        left->Disable();
        right->Disable();
    }
}

void PreferencesDialog::RefillRightOutputList(wxChoice* outputList, wxChoice* left, wxChoice* right)
{
    const int n = maxOutputChannelsAt(outputList);
    if (n <= 0)
        return;
    const wxString leftText = left->GetStringSelection();
    const wxString rightText = right->GetStringSelection();
    right->Clear();
    for (int i = 1; i <= n; ++i)
        right->Append(number(i));
    // The right list first selects the same channel as the left one. SetStringSelection then
    // brings back the earlier right choice when one was shown, so the left's channel is used only
    // when the right had none. Example: left "3" and right empty gives right "3".
    const int at = stringToInt(leftText.utf8_string()) - 1;
    if (at >= 0 && at < n)
        right->SetSelection(at);
    right->SetStringSelection(rightText);
}

void PreferencesDialog::RefillLeftOutputList(wxChoice* outputList, wxChoice* left, wxChoice* right)
{
    const int n = maxOutputChannelsAt(outputList);
    if (n <= 0)
        return;
    const wxString leftText = left->GetStringSelection();
    const wxString rightText = right->GetStringSelection();
    left->Clear();
    for (int i = 1; i <= n; ++i)
        left->Append(number(i));
    // The mirror of RefillRightOutputList: the right list's channel is the fallback and the
    // earlier left choice is restored when there was one.
    const int at = stringToInt(rightText.utf8_string()) - 1;
    if (at >= 0 && at < n)
        left->SetSelection(at);
    left->SetStringSelection(leftText);
}

void PreferencesDialog::ApplyOutputDevice(bool restore, wxChoice* outputList, wxChoice* left, wxChoice* right)
{
    if (restore)
    {
        // The restore path sends back exactly what FillDeviceLists saved, ignoring the lists.
        mAudio->selectOutputDevice(mSavedOutputName);
        mAudio->setOutputChLeft(mSavedOutputLeft);
        mAudio->setOutputChRight(mSavedOutputRight);
        return;
    }
    // A list with no selection keeps the working channel it had.
    if (const auto ch = channelOf(left))
        mWorkOutputLeft = *ch;
    if (const auto ch = channelOf(right))
        mWorkOutputRight = *ch;
    // A configured device that is absent has no entry: it keeps its name
    // (the default plays meanwhile), so plugging it in again brings it back.
    const std::string chosen = textOf(outputList);
    mAudio->selectOutputDevice(chosen.empty() ? mSavedOutputName : chosen);
    mAudio->setOutputChLeft(mWorkOutputLeft);
    mAudio->setOutputChRight(mWorkOutputRight);
}

void PreferencesDialog::ApplyInputDevice(bool restore, wxChoice* inputList, wxChoice* left, wxChoice* right)
{
    if (restore)
    {
        mAudio->selectInputDevice(mSavedInputName);
        mAudio->setInputChLeft(mSavedInputLeft);
        mAudio->setInputChRight(mSavedInputRight);
        return;
    }
    const std::string chosen = textOf(inputList);
    mAudio->selectInputDevice(chosen.empty() ? mSavedInputName : chosen);
    // The input lists start at "1" and follow the channel order, so a list position is the channel
    // index itself.
    if (left->GetSelection() != wxNOT_FOUND)
        mAudio->setInputChLeft(left->GetSelection());
    if (right->GetSelection() != wxNOT_FOUND)
        mAudio->setInputChRight(right->GetSelection());
}

void PreferencesDialog::ApplyMidiDevice(bool restore, wxChoice* midiList)
{
    if (mMidiEntries.empty())
        return;
    if (restore)
    {
        mMidi->selectInputDevice(mSavedMidiName);
        return;
    }
    const int sel = midiList->GetSelection();
    // The bound check protects against a selection beyond the entries, which mMidiEntries.size()
    // does not cover.
    if (sel != wxNOT_FOUND && sel < static_cast<int>(mMidiEntries.size()))
        mMidi->selectInputDevice(mMidiEntries[static_cast<size_t>(sel)].displayName());
}

void PreferencesDialog::FillSampleRateList(wxChoice* rates, wxChoice* outputList)
{
    // The rate already chosen in the list is kept if the new device offers it; otherwise the rate
    // in force is used. On the first fill nothing is chosen yet, so keep is the saved rate.
    const int keep = ChosenSampleRate(rates).value_or(mSavedSampleRate);
    const std::optional<int> listed = OutputDeviceAt(outputList->GetSelection());
    // When the output list has no selection, the rates are checked against the device the handler
    // is using now.
    const int device = listed ? *listed : mAudio->getOutputDevice();
    mRates.clear();
    for (int rate : kCommonSampleRates)
        if (rate == mSavedSampleRate || mAudio->acceptsSampleRate(device, 0, rate))
            mRates.push_back(rate);
    // The rate in force is shown even when it is none of the common ones.
    if (std::find(mRates.begin(), mRates.end(), mSavedSampleRate) == mRates.end())
        mRates.insert(std::upper_bound(mRates.begin(), mRates.end(), mSavedSampleRate), mSavedSampleRate);
    const bool keepListed = std::find(mRates.begin(), mRates.end(), keep) != mRates.end();
    rates->Clear();
    for (size_t i = 0; i < mRates.size(); ++i)
    {
        const int pos = rates->Append(wxString::Format(_("%d Hz"), mRates[i]));
        if (mRates[i] == (keepListed ? keep : mSavedSampleRate))
            rates->SetSelection(pos);
    }
}

std::optional<int> PreferencesDialog::ChosenSampleRate(const wxChoice* rates) const
{
    const int sel = rates->GetSelection();
    // List positions match the indices of mRates, because FillSampleRateList appends them in step.
    if (sel == wxNOT_FOUND || sel >= static_cast<int>(mRates.size()))
        return std::nullopt;
    return mRates[static_cast<size_t>(sel)];
}

// ---------------------------------------------------------------------------
// The dialog

// clang-format off
wxBEGIN_EVENT_TABLE(CPreferencesDlg, PreferencesDialog)
    EVT_BUTTON(wxID_OK, CPreferencesDlg::OnOK)
    EVT_BUTTON(wxID_APPLY, CPreferencesDlg::OnApply)
    EVT_BUTTON(wxID_CANCEL, CPreferencesDlg::OnCancel)
    EVT_BUTTON(wxID_HELP, CPreferencesDlg::OnHelp)
    EVT_CHOICE(kPrefsInputDeviceId, CPreferencesDlg::OnInputDevice)
    EVT_CHOICE(kPrefsOutputDeviceId, CPreferencesDlg::OnOutputDevice)
    EVT_CHOICE(kPrefsOutputLeftId, CPreferencesDlg::OnOutputLeft)
    EVT_CHOICE(kPrefsOutputRightId, CPreferencesDlg::OnOutputRight)
    EVT_CHECKBOX(kPrefsPdcActiveId, CPreferencesDlg::OnPdcActive)
    EVT_BUTTON(kPrefsBrowseId, CPreferencesDlg::OnBrowseVstFolder)
    EVT_CHECKBOX(kPrefsCurvyId, CPreferencesDlg::OnCurvyLines)
    EVT_SLIDER(kPrefsSpacingId, CPreferencesDlg::OnLineStyle)
    EVT_SLIDER(kPrefsAutoSaveId, CPreferencesDlg::OnAutoSave)
wxEND_EVENT_TABLE()
    // clang-format on

    CPreferencesDlg::CPreferencesDlg(wxWindow* parent, const wxString& title)
    : PreferencesDialog(parent, title)
{
    // The controls live on panels inside the notebook, so validation and data transfer must
    // recurse to reach their validators. Block-events stops command events from going up past the
    // dialog to its parent.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY | wxWS_EX_BLOCK_EVENTS);
    CreateControls();
    GetSizer()->SetSizeHints(this);
    GetSizer()->Fit(this);
    Centre(wxBOTH);
    // LoadSettings needs the controls and their validators, so it must follow CreateControls.
    LoadSettings();
}

void CPreferencesDlg::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    mNotebook = new wxNotebook(this, kPrefsNotebookId);
    mNotebook->AddPage(CreateAudioPage(mNotebook), _("Audio Hardware "));
    mNotebook->AddPage(CreateMidiPage(mNotebook), _("MIDI Hardware "));
    mNotebook->AddPage(CreateVstPage(mNotebook), _("VST Settings"));
    mNotebook->AddPage(CreateWorkbenchPage(mNotebook), _("Workbench"));
    // The pages alone make the book narrower than its row of tabs, which would
    // then hide some of them behind scroll arrows.
    constexpr int kTabPadding = 40; // a tab's frame and inner margins around its label
    constexpr int kRowMargin = 24;
    int tabsWidth = kRowMargin;
    for (size_t i = 0; i < mNotebook->GetPageCount(); ++i)
        tabsWidth += mNotebook->GetTextExtent(mNotebook->GetPageText(i)).x + kTabPadding;
    // Example: four labels 80 pixels wide give 24 + 4 * (80 + 40) = 504. The book takes this or
    // its own best width, whichever is larger.
    mNotebook->SetMinSize(wxSize(std::max(tabsWidth, mNotebook->GetBestSize().x), -1));
    top->Add(mNotebook, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, _("OK"));
    ok->SetDefault();
    buttons->Add(ok, 0, wxALL, 5);
    buttons->Add(new wxButton(this, wxID_APPLY, _("Apply")), 0, wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), 0, wxALL, 5);
    buttons->Add(new wxButton(this, wxID_HELP, _("Help")), 0, wxALL, 5);
    top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    SetSizer(top);
}

namespace
{

// A labelled channel list pair in one row.
wxBoxSizer* channelRow(wxWindow* page, wxChoice*& left, int leftId, wxChoice*& right, int rightId)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(page, wxID_ANY, _("Left channel:")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // The 70-pixel width is only the initial size; the proportion of 1 lets each list share the
    // row's extra width.
    left = new wxChoice(page, leftId, wxDefaultPosition, wxSize(70, -1));
    row->Add(left, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(new wxStaticText(page, wxID_ANY, _("Right channel:")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    right = new wxChoice(page, rightId, wxDefaultPosition, wxSize(70, -1));
    row->Add(right, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    return row;
}

} // namespace

wxWindow* CPreferencesDlg::CreateAudioPage(wxNotebook* book)
{
    auto* page = new wxPanel(book);
    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* input = new wxStaticBoxSizer(wxVERTICAL, page, _("Input Device"));
    mInputDevice = new wxChoice(page, kPrefsInputDeviceId, wxDefaultPosition, wxSize(360, -1));
    input->Add(mInputDevice, 0, wxEXPAND | wxALL, 5);
    input->Add(channelRow(page, mInputLeft, kPrefsInputLeftId, mInputRight, kPrefsInputRightId), 0, wxEXPAND);
    column->Add(input, 0, wxEXPAND | wxALL, 5);

    auto* output = new wxStaticBoxSizer(wxVERTICAL, page, _("Output Device"));
    mOutputDevice = new wxChoice(page, kPrefsOutputDeviceId, wxDefaultPosition, wxSize(360, -1));
    output->Add(mOutputDevice, 0, wxEXPAND | wxALL, 5);
    output->Add(channelRow(page, mOutputLeft, kPrefsOutputLeftId, mOutputRight, kPrefsOutputRightId), 0,
                wxEXPAND);
    column->Add(output, 0, wxEXPAND | wxALL, 5);

    // No ASIO here, so no button for an ASIO driver's control panel.
    // The buffer length, and the sample rate in a row of its own below it.
    auto* settings = new wxStaticBoxSizer(wxVERTICAL, page, _("Audio Settings"));
    // Two columns: each row is a label followed by its control.
    auto* rows = new wxFlexGridSizer(2);
    mBufferLabel = new wxStaticText(page, kPrefsBufferLabelId, _("Buffer size (msec):"));
    rows->Add(mBufferLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // The validator copies between this field and mBufferText. ReadBufferMs reads only the member,
    // so TransferDataFromWindow must run before it.
    mBuffer = new wxTextCtrl(page, kPrefsBufferId, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                             wxGenericValidator(&mBufferText));
    rows->Add(mBuffer, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    rows->Add(new wxStaticText(page, wxID_ANY, _("Sample rate:")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    mSampleRate = new wxChoice(page, kPrefsSampleRateId);
    rows->Add(mSampleRate, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    settings->Add(rows, 0, wxEXPAND);
    column->Add(settings, 0, wxEXPAND | wxALL, 5);

    page->SetSizer(column);
    return page;
}

wxWindow* CPreferencesDlg::CreateMidiPage(wxNotebook* book)
{
    auto* page = new wxPanel(book);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* input = new wxStaticBoxSizer(wxVERTICAL, page, _("Input Device"));
    mMidiInput = new wxChoice(page, kPrefsMidiInputId, wxDefaultPosition, wxSize(360, -1));
    input->Add(mMidiInput, 0, wxEXPAND | wxALL, 5);
    column->Add(input, 0, wxEXPAND | wxALL, 5);
    page->SetSizer(column);
    return page;
}

wxWindow* CPreferencesDlg::CreateVstPage(wxNotebook* book)
{
    auto* page = new wxPanel(book);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* pdc = new wxStaticBoxSizer(wxVERTICAL, page, _("Plugin Delay Compensation"));
    pdc->Add(new wxCheckBox(page, kPrefsPdcActiveId, _("Activate PDC in VST plug-ins"), wxDefaultPosition,
                            wxDefaultSize, 0, wxGenericValidator(&mPdcActive)),
             0, wxALL, 5);
    column->Add(pdc, 0, wxEXPAND | wxALL, 5);

    auto* folder = new wxStaticBoxSizer(wxHORIZONTAL, page, _("Target VST plugin folder"));
    mVstFolder = new wxTextCtrl(page, kPrefsVstFolderId, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxTE_READONLY);
    folder->Add(mVstFolder, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    folder->Add(new wxButton(page, kPrefsBrowseId, _("Browse...")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    column->Add(folder, 0, wxEXPAND | wxALL, 5);
    page->SetSizer(column);
    return page;
}

wxWindow* CPreferencesDlg::CreateWorkbenchPage(wxNotebook* book)
{
    auto* page = new wxPanel(book);
    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* toolbar = new wxStaticBoxSizer(wxHORIZONTAL, page, _("Toolbar"));
    toolbar->Add(new wxCheckBox(page, kPrefsSmallIconsId, _("Use small icons"), wxDefaultPosition,
                                wxDefaultSize, 0, wxGenericValidator(&mSmallIcons)),
                 0, wxALL, 5);
    toolbar->Add(new wxCheckBox(page, kPrefsLabelsId, _("Show labels under icons"), wxDefaultPosition,
                                wxDefaultSize, 0, wxGenericValidator(&mLabels)),
                 0, wxALL, 5);
    column->Add(toolbar, 0, wxEXPAND | wxALL, 5);

    auto* algorithm = new wxStaticBoxSizer(wxHORIZONTAL, page, _("Algorithm window"));
    algorithm->Add(new wxCheckBox(page, kPrefsCurvyId, _("Curvy lines"), wxDefaultPosition, wxDefaultSize, 0,
                                  wxGenericValidator(&mCurvy)),
                   0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Spacing runs from 0 to 30. The start value of 5 is replaced by mSpacing when LoadSettings
    // transfers data to the window.
    algorithm->Add(new wxSlider(page, kPrefsSpacingId, 5, 0, 30, wxDefaultPosition, wxDefaultSize,
                                wxSL_HORIZONTAL, wxGenericValidator(&mSpacing)),
                   1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    algorithm->Add(new wxStaticText(page, wxID_ANY, _("Line spacing")), 0, wxALIGN_CENTER_VERTICAL | wxALL,
                   5);
    column->Add(algorithm, 0, wxEXPAND | wxALL, 5);

    auto* files = new wxStaticBoxSizer(wxVERTICAL, page, _("File management"));
    files->Add(new wxCheckBox(page, kPrefsBackupsId, _("Use backup (.bak) files"), wxDefaultPosition,
                              wxDefaultSize, 0, wxGenericValidator(&mBackups)),
               0, wxALL, 5);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(page, wxID_ANY, _("Auto save")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Minutes from 0 to 60, where 0 means auto save is off.
    row->Add(new wxSlider(page, kPrefsAutoSaveId, 0, 0, 60, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL,
                          wxGenericValidator(&mAutoSave)),
             1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // The label is rewritten by SetAutoSaveLabel in LoadSettings before the dialog is shown.
    mAutoSaveLabel = new wxStaticText(page, kPrefsAutoSaveLabelId, _("Every 60 minutes"));
    row->Add(mAutoSaveLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    files->Add(row, 0, wxEXPAND);
    column->Add(files, 0, wxEXPAND | wxALL, 5);

    page->SetSizer(column);
    return page;
}

void CPreferencesDlg::SetAutoSaveLabel()
{
    // Reads mAudio's field copy mAutoSave, not the slider, so callers transfer data from the
    // window first.
    if (mAutoSave == 0)
        mAutoSaveLabel->SetLabel(_("Auto save OFF"));
    else
        mAutoSaveLabel->SetLabel(wxString::Format(_("every %d minutes"), mAutoSave));
}

void CPreferencesDlg::LoadSettings()
{
    // Everything saved here is what Cancel restores, so this must run before any control can
    // change a value.
    mAudio->getBufferMs(mSavedBufferMs);
    mSavedSampleRate = gSampleRate;
    FillDeviceLists(mInputDevice, mOutputDevice);
    FillMidiList(mMidiInput);

    mSavedToolbarSmall = gToolbarSmall;
    mSavedToolbarText = gToolbarText;
    mSavedCurvy = gAlgoCurvyPref;
    mSavedSpacing = gAlgoSpacingPref;
    mSavedPdcActive = gVstPdcActive;
    mSavedPdcStatic = gVstPdcStatic;
    mSavedPdcMin = gVstPdcMin;
    mSavedAutoSave = gAutoSaveTime;
    mSavedBackups = gDoFileBackups;

    mBufferText = number(mSavedBufferMs);
    // mPdcStatic and mPdcMin have no control on any page. They go through Apply unchanged from
    // what is loaded here.
    mPdcActive = gVstPdcActive == 1;
    mPdcStatic = gVstPdcStatic == 1;
    mPdcMin = gVstPdcMin;
    mSmallIcons = gToolbarSmall == 1;
    mLabels = gToolbarText == 1;
    mCurvy = gAlgoCurvyPref == 1;
    mSpacing = gAlgoSpacingPref;
    mBackups = gDoFileBackups == 1;
    mAutoSave = gAutoSaveTime;
    SetAutoSaveLabel();

    // The values are pushed to the controls and then read back, so the members hold what the
    // controls actually show.
    TransferDataToWindow();
    TransferDataFromWindow();

    // The input channel lists depend on the selected input device, so they are filled after the
    // device lists.
    FillInputChannelLists(mInputDevice, mInputLeft, mInputRight);
    wxCommandEvent none;
    // The output handler runs with a dummy event to fill the output channels and the rate list and
    // to set whether the buffer field is enabled.
    OnOutputDevice(none);
    // ChangeValue sets the text without raising a text event.
    mVstFolder->ChangeValue(wxString::FromUTF8(gVstDir));
}

std::optional<int> CPreferencesDlg::ReadBufferMs()
{
    // Read as every typed number is: a number, "ms" after it if typed. A
    // length shorter than the shortest is raised to it; one longer than the
    // longest, or a text that is no number, is refused: the field shows the
    // length in force again, selected, and the message says why.
    static const std::string hint = "Type a buffer size in milliseconds from " +
                                    std::to_string(kShortestBufferMs) + " to " +
                                    std::to_string(kLongestBufferMs) + ".";
    const std::string typed = mBufferText.utf8_string();
    std::string why;
    const std::optional<double> ms =
        ADspParam::readTypedNumber(typed.c_str(), {{"ms", 1.0}}, hint.c_str(), &why);
    // Anything below the longest plus one half rounds to at most the longest. Example: "10.6 ms"
    // gives 11, and a value under the shortest gives the shortest.
    if (ms && *ms < kLongestBufferMs + 0.5)
        return *ms < kShortestBufferMs ? kShortestBufferMs : static_cast<int>(std::lround(*ms));
    // readTypedNumber accepted the text, so the only reason left is the range. A text that is no
    // number keeps the reason readTypedNumber gave.
    if (ms)
        why = "\"" + typed + "\" is out of range. " + hint;
    int inForce = 0;
    mAudio->getBufferMs(inForce);
    mBufferText = number(inForce);
    mBuffer->ChangeValue(mBufferText);
    // Page 0 is where the buffer field is, so the user sees the field that was refused.
    mNotebook->SetSelection(0); // the audio page
    // Given before the message opens: it gives the keys back to the
    // control that had them when it opened.
    mBuffer->SetFocus();
    mBuffer->SelectAll();
    showMessage("Buffer size: " + escapeHtml(why), kTypedTextTitle, true);
    return std::nullopt;
}

void CPreferencesDlg::OnApply(wxCommandEvent&)
{
    Apply();
}

bool CPreferencesDlg::Apply()
{
    // The controls are read into the members before anything else looks at them.
    TransferDataFromWindow();
    // Everything typed is read before anything is applied.
    const std::optional<int> bufferMs = ReadBufferMs();
    // A refused buffer length returns before any global or device changes, so nothing is half
    // applied.
    if (!bufferMs)
        return false;
    gVstPdcMin = mPdcMin;
    gVstPdcActive = mPdcActive ? 1 : 0;
    gVstPdcStatic = mPdcStatic ? 1 : 0;
    gToolbarSmall = mSmallIcons ? 1 : 0;
    gToolbarText = mLabels ? 1 : 0;
    gAlgoCurvyPref = mCurvy ? 1 : 0;
    gAlgoSpacingPref = mSpacing;
    gAutoSaveTime = mAutoSave;
    gDoFileBackups = mBackups ? 1 : 0;

    // The rate, the buffer and the devices reach the stream together: it
    // opens once, with the chosen devices at the chosen rate, when the batch
    // ends (a device may refuse the old rate, or the old device the new one).
    const AudioHandlerHost::SettingsBatch batch(*mAudio);
    // The rate is sent only when the list has a choice; otherwise the handler keeps its rate.
    if (const std::optional<int> rate = ChosenSampleRate(mSampleRate))
        mAudio->setSampleRate(*rate);
    mAudio->setBufferMs(*bufferMs);

    ApplyOutputDevice(false, mOutputDevice, mOutputLeft, mOutputRight);
    ApplyInputDevice(false, mInputDevice, mInputLeft, mInputRight);
    ApplyMidiDevice(false, mMidiInput);
    writePreferences();
    // Tells Cancel that the preferences file now holds applied values and must be rewritten.
    mStored = true;
    if (workbenchHooks().rebuildToolbar)
        workbenchHooks().rebuildToolbar();
    return true;
}

void CPreferencesDlg::OnOK(wxCommandEvent&)
{
    // A refused field keeps the dialog open, so the user sees why.
    if (!Apply())
        return;
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}

void CPreferencesDlg::OnCancel(wxCommandEvent& event)
{
    {
        // Back together, as Apply went: the stream opens once.
        const AudioHandlerHost::SettingsBatch batch(*mAudio);
        mAudio->setSampleRate(mSavedSampleRate);
        mAudio->setBufferMs(mSavedBufferMs);
        ApplyOutputDevice(true, mOutputDevice, mOutputLeft, mOutputRight);
        ApplyInputDevice(true, mInputDevice, mInputLeft, mInputRight);
        ApplyMidiDevice(true, mMidiInput);
    }
    gVstPdcMin = mSavedPdcMin;
    gVstPdcActive = mSavedPdcActive;
    gVstPdcStatic = mSavedPdcStatic;
    gToolbarSmall = mSavedToolbarSmall;
    gToolbarText = mSavedToolbarText;
    gAlgoCurvyPref = mSavedCurvy;
    gAlgoSpacingPref = mSavedSpacing;
    gAutoSaveTime = mSavedAutoSave;
    gDoFileBackups = mSavedBackups;
    // The live previews from OnLineStyle are undone, so the canvases are drawn again with the
    // restored style.
    redrawCanvases();
    // What Apply (or "Browse...") stored is stored again as it now runs, so
    // the next start does not bring back what was cancelled.
    if (mStored)
    {
        writePreferences();
        if (workbenchHooks().rebuildToolbar)
            workbenchHooks().rebuildToolbar();
    }
    // Skipping lets the dialog's default wxID_CANCEL handling end the modal loop.
    event.Skip(); // the dialog's own cancel handling ends the modal loop
}

void CPreferencesDlg::OnHelp(wxCommandEvent&)
{
    showHelp("Messages/prefs.html", _("Preferences help").utf8_string());
}

void CPreferencesDlg::OnInputDevice(wxCommandEvent&)
{
    FillInputChannelLists(mInputDevice, mInputLeft, mInputRight);
}

void CPreferencesDlg::OnOutputDevice(wxCommandEvent&)
{
    FillOutputChannelLists(mOutputDevice, mOutputLeft, mOutputRight);
    FillSampleRateList(mSampleRate, mOutputDevice);
    // ASIO drivers take their buffer length from their own control panel.
    const std::optional<int> device = OutputDeviceAt(mOutputDevice->GetSelection());
    // ASIO is recognised by the host API name of the selected output device; with no device
    // selected, the buffer field stays enabled.
    const bool asio = device && mAudio->hostApiName(*device).find("ASIO") != std::string::npos;
    mBufferLabel->Enable(!asio);
    mBuffer->Enable(!asio);
}

void CPreferencesDlg::OnOutputLeft(wxCommandEvent&)
{
    // A new left channel rebuilds the right list; see RefillRightOutputList.
    RefillRightOutputList(mOutputDevice, mOutputLeft, mOutputRight);
}

void CPreferencesDlg::OnOutputRight(wxCommandEvent&)
{
    RefillLeftOutputList(mOutputDevice, mOutputLeft, mOutputRight);
}

void CPreferencesDlg::OnPdcActive(wxCommandEvent&)
{
    // Only the member is updated; gVstPdcActive changes on Apply.
    TransferDataFromWindow();
}

void CPreferencesDlg::OnBrowseVstFolder(wxCommandEvent&)
{
    std::string folder;
    // If the folder chooser is cancelled, nothing changes.
    if (!chooseFolder(this, _("Select a directory").utf8_string(), folder))
        return;
    gVstDir = folder;
    mVstFolder->ChangeValue(wxString::FromUTF8(gVstDir));
    // The folder is stored at once, without waiting for OK or Apply.
    writePreferences();
    mStored = true;
}

void CPreferencesDlg::OnCurvyLines(wxCommandEvent& event)
{
    // The checkbox and the spacing slider share one live-preview path.
    OnLineStyle(event);
}

void CPreferencesDlg::OnLineStyle(wxCommandEvent&)
{
    TransferDataFromWindow();
    // A live preview: the globals change at once and the canvases are redrawn, ahead of Apply.
    // Cancel puts back the saved values.
    gAlgoCurvyPref = mCurvy ? 1 : 0;
    gAlgoSpacingPref = mSpacing;
    redrawCanvases();
}

void CPreferencesDlg::OnAutoSave(wxCommandEvent&)
{
    // The label follows the slider as it moves. gAutoSaveTime changes only on Apply.
    TransferDataFromWindow();
    SetAutoSaveLabel();
}
