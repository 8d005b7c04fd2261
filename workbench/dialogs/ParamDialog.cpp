// The parameter properties dialog.
#include "workbench/dialogs/ParamDialog.h"

#include "engine/CompoundModule.h"
#include "engine/Params.h"
#include "services/HtmlPage.h"
#include "services/Messages.h"
#include "services/Preferences.h"
#include "services/wx/RawTextField.h"
#include "services/wx/SdxDialogs.h"
#include "services/wx/TypingUndo.h"
#include "workbench/dialogs/DialogIds.h"
#include "workbench/dialogs/DialogPrompts.h"
#include "workbench/dialogs/TypedText.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/intl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <optional>
#include <utility>

CEditParamDlg* gParamDlg = nullptr;

namespace
{

// The smoothing slider sets the divisor of the smoothing rate (rate = 1 / divisor).
constexpr int kSliderMax = 100;
constexpr const char* kEmptyTitle = "Click on any parameter to edit it...";
constexpr const char* kSampleMessage = "Open wave file";
constexpr const char* kSampleWildcard = "Wave files (*.wav)|*.wav;*.WAV";

wxString fromUtf8(const std::string& text)
{
    return wxString::FromUTF8(text);
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Sets and clears mApplying around a save, whatever way it leaves.
class ApplyingGuard
{
  public:
    explicit ApplyingGuard(bool& flag) : mFlag(flag) { mFlag = true; }
    ~ApplyingGuard() { mFlag = false; }
    ApplyingGuard(const ApplyingGuard&) = delete;
    ApplyingGuard& operator=(const ApplyingGuard&) = delete;

  private:
    bool& mFlag;
};

} // namespace

wxBEGIN_EVENT_TABLE(CEditParamDlg, wxDialog) EVT_TEXT(kParamValueId, CEditParamDlg::OnFieldChanged)
    EVT_TEXT(kParamRangeLoId, CEditParamDlg::OnFieldChanged) EVT_TEXT(kParamRangeHiId,
                                                                      CEditParamDlg::OnFieldChanged)
        EVT_TEXT(kParamNameId, CEditParamDlg::OnFieldChanged) EVT_COMBOBOX(kParamChoiceId,
                                                                           CEditParamDlg::OnFieldChanged)
            EVT_CHECKBOX(kParamShowInPluginId, CEditParamDlg::OnShowInPlugin)
                EVT_CHECKBOX(kParamSmoothingId, CEditParamDlg::OnSmoothingCheck)
                    EVT_SLIDER(kParamSmoothingSliderId, CEditParamDlg::OnSmoothingSlider)
                        EVT_CHECKBOX(kParamChaosId, CEditParamDlg::OnOptionChanged)
                            EVT_RADIOBUTTON(kParamLinearId, CEditParamDlg::OnOptionChanged)
                                EVT_RADIOBUTTON(kParamLogId, CEditParamDlg::OnOptionChanged)
                                    EVT_RADIOBUTTON(kParamInvLogId, CEditParamDlg::OnOptionChanged)
                                        EVT_BUTTON(kParamBrowseId, CEditParamDlg::OnBrowse)
                                            EVT_BUTTON(kParamSaveId, CEditParamDlg::OnSaveChanges)
                                                EVT_BUTTON(kParamSaveCloseId, CEditParamDlg::OnSaveAndClose)
                                                    EVT_BUTTON(kParamHelpId, CEditParamDlg::OnHelp)
                                                        EVT_CLOSE(CEditParamDlg::OnClose) wxEND_EVENT_TABLE()

                                                            CEditParamDlg::CEditParamDlg(
                                                                std::function<void()> refreshViews)
    : wxDialog(nullptr, kParamDialogId, _("Parameter Properties"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP),
      mRefreshViews(std::move(refreshViews))
{
    closeOnEscape(*this);
    auto* top = new wxBoxSizer(wxVERTICAL);
    mTitle = new wxStaticText(this, kStaticLabelId, _("Name"), wxDefaultPosition, wxDefaultSize,
                              wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    top->Add(mTitle, 0, wxEXPAND | wxALL, 5);

    // Value and range.
    auto* valueBox = new wxStaticBoxSizer(wxVERTICAL, this, wxEmptyString);
    wxWindow* vb = valueBox->GetStaticBox();
    auto* valueRow = new wxBoxSizer(wxHORIZONTAL);
    mValueLabel = new wxStaticText(vb, kStaticLabelId, _("Value"));
    mValue = new wxTextCtrl(vb, kParamValueId, wxEmptyString);
    mChoice = new wxComboBox(vb, kParamChoiceId, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                             wxCB_DROPDOWN | wxCB_READONLY);
    mBrowse = new wxButton(vb, kParamBrowseId, _("Browse..."));
    valueRow->Add(mValueLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    valueRow->Add(mValue, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    valueRow->Add(mChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    valueRow->Add(mBrowse, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    valueBox->Add(valueRow, 0, wxEXPAND);
    auto* rangeRow = new wxBoxSizer(wxHORIZONTAL);
    mRangeLoLabel = new wxStaticText(vb, kStaticLabelId, _("Range Lo"));
    mRangeLo = new wxTextCtrl(vb, kParamRangeLoId, wxEmptyString);
    mRangeHiLabel = new wxStaticText(vb, kStaticLabelId, _("Range Hi"));
    mRangeHi = new wxTextCtrl(vb, kParamRangeHiId, wxEmptyString);
    rangeRow->Add(mRangeLoLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    rangeRow->Add(mRangeLo, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    rangeRow->Add(mRangeHiLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    rangeRow->Add(mRangeHi, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    valueBox->Add(rangeRow, 0, wxEXPAND);
    top->Add(valueBox, 0, wxEXPAND | wxALL, 5);

    // Panel name, smoothing, chaos and curve.
    auto* optionBox = new wxStaticBoxSizer(wxVERTICAL, this, wxEmptyString);
    wxWindow* ob = optionBox->GetStaticBox();
    auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
    mShowInPlugin = new wxCheckBox(ob, kParamShowInPluginId, _("Show in plugin"));
    mName = new wxTextCtrl(ob, kParamNameId, wxEmptyString);
    mNameLabel = new wxStaticText(ob, kStaticLabelId, _("Name"));
    nameRow->Add(mShowInPlugin, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    nameRow->Add(mName, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    nameRow->Add(mNameLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    optionBox->Add(nameRow, 0, wxEXPAND);
    auto* smoothRow = new wxBoxSizer(wxHORIZONTAL);
    mSmoothing = new wxCheckBox(ob, kParamSmoothingId, _("Smoothing"));
    mSlider = new wxSlider(ob, kParamSmoothingSliderId, 0, 0, kSliderMax, wxDefaultPosition, wxSize(150, -1),
                           wxSL_HORIZONTAL);
    mDivisor = new wxStaticText(ob, kStaticLabelId, "255", wxDefaultPosition, wxSize(40, -1));
    smoothRow->Add(mSmoothing, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    smoothRow->Add(mSlider, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    smoothRow->Add(mDivisor, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    optionBox->Add(smoothRow, 0, wxEXPAND);
    mChaos = new wxCheckBox(ob, kParamChaosId, _("Enable chaos"));
    optionBox->Add(mChaos, 0, wxALL, 5);
    auto* taperRow = new wxBoxSizer(wxHORIZONTAL);
    mLinear =
        new wxRadioButton(ob, kParamLinearId, _("Linear"), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    mLog = new wxRadioButton(ob, kParamLogId, _("Logarithmic"));
    mInvLog = new wxRadioButton(ob, kParamInvLogId, _("Inverse logarithmic"));
    for (wxRadioButton* b : {mLinear, mLog, mInvLog})
        taperRow->Add(b, 0, wxALL, 5);
    optionBox->Add(taperRow, 0);
    top->Add(optionBox, 0, wxEXPAND | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    mSave = new wxButton(this, kParamSaveId, _("&Save changes"));
    mSaveClose = new wxButton(this, kParamSaveCloseId, _("Save and &close"));
    mSaveClose->SetDefault();
    mHelp = new wxButton(this, kParamHelpId, _("Help"));
    for (wxButton* b : {mSave, mSaveClose, mHelp})
        buttons->Add(b, 0, wxALL, 5);
    top->Add(buttons, 0, wxALIGN_CENTER | wxALL, 5);

    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);
    Centre();

    for (wxTextCtrl* field : {mRangeLo, mRangeHi})
        enableTypingUndo(*field);
    mValueShown.attach(mValue, RawTextField::Lines::One, RawTextField::Undo::Keys);
    mNameShown.attach(mName, RawTextField::Lines::One, RawTextField::Undo::Keys);
    // The control that last had the keys, to give them back after a load.
    for (wxWindow* w : keyControls())
        w->Bind(wxEVT_SET_FOCUS,
                [this, w](wxFocusEvent& event)
                {
                    if (!mLoading) // not the keys moved by a load
                        mKeyControl = w;
                    event.Skip();
                });
    Bind(wxEVT_ACTIVATE,
         [this](wxActivateEvent& event)
         {
             event.Skip();
             if (event.GetActive() && mKeysOwed)
                 keepKeys(true);
         });
    ClearParam();
}

CEditParamDlg::~CEditParamDlg()
{
    if (gParamDlg == this)
        gParamDlg = nullptr;
}

void CEditParamDlg::enableSaveButtons(bool enable)
{
    mSave->Enable(enable);
    mSaveClose->Enable(enable);
}

CEditParamDlg::Shown CEditParamDlg::shownNow() const
{
    Shown shown;
    shown.value = mValue->GetValue().utf8_string();
    shown.choice = mChoice->GetValue().utf8_string();
    shown.choiceAt = mChoice->GetSelection();
    shown.lo = mRangeLo->GetValue().utf8_string();
    shown.hi = mRangeHi->GetValue().utf8_string();
    shown.name = mName->GetValue().utf8_string();
    shown.exported = mShowInPlugin->GetValue();
    shown.smoothing = mSmoothing->GetValue();
    shown.chaos = mChaos->GetValue();
    shown.divisor = sliderDivisor();
    shown.taper =
        mLog->GetValue() ? TaperLogarithmic : (mInvLog->GetValue() ? TaperInverseLogarithmic : TaperLinear);
    return shown;
}

void CEditParamDlg::followEdits()
{
    enableSaveButtons(mParam && !mLoading && shownNow() != mLoaded);
}

void CEditParamDlg::setSmoothingControls(bool enable)
{
    mSlider->Enable(enable);
    mDivisor->Enable(enable);
}

std::vector<wxWindow*> CEditParamDlg::editControls() const
{
    return {mValueLabel,   mValue,   mChoice,       mBrowse, mRangeLoLabel, mRangeLo,
            mRangeHiLabel, mRangeHi, mShowInPlugin, mName,   mNameLabel,    mSmoothing,
            mSlider,       mDivisor, mChaos,        mLinear, mLog,          mInvLog};
}

std::vector<wxWindow*> CEditParamDlg::keyControls() const
{
    return {mValue,  mChoice, mBrowse, mRangeLo, mRangeHi, mShowInPlugin, mName,      mSmoothing,
            mSlider, mChaos,  mLinear, mLog,     mInvLog,  mSave,         mSaveClose, mHelp};
}

int CEditParamDlg::sliderDivisor() const
{
    return mSlider->GetValue();
}

void CEditParamDlg::SetParam(CompoundModule* effect, ADspParam* param)
{
    if (!effect || !param)
    {
        ClearParam();
        return;
    }
    mEffect = effect;
    mParam = param;
    mLoading = true;

    mValueShown.show({});
    mChoice->Clear();
    mRangeLo->ChangeValue(wxEmptyString);
    mRangeHi->ChangeValue(wxEmptyString);
    mNameShown.show({});
    for (wxWindow* w : editControls())
        w->Enable(true);
    mTitle->Enable(true);
    enableSaveButtons(false);

    if (auto* choice = dynamic_cast<EnumParam*>(param))
    {
        mValue->Enable(false);
        const std::string current = choice->formatValue();
        for (const std::string& item : choice->getItems())
        {
            // A choice named after a pin (a switch's) may come from a file
            // written in another encoding.
            const int at = mChoice->Append(shownName(item));
            if (item == current)
                mChoice->SetSelection(at);
        }
        mRangeLo->Enable(false);
        mRangeLoLabel->Enable(false);
        mRangeHi->Enable(false);
        mRangeHiLabel->Enable(false);
    }
    else
    {
        mChoice->Enable(false);
        if (auto* file = dynamic_cast<FilenameParam*>(param))
        {
            // The sample's file: its full name, typed or chosen with
            // Browse; the range of a file name means nothing. A name that
            // is not UTF-8 (a file on a disk named in another encoding)
            // shows written out and is kept unless changed.
            mValueShown.show(file->getFileName());
            mRangeLo->Enable(false);
            mRangeLoLabel->Enable(false);
            mRangeHi->Enable(false);
            mRangeHiLabel->Enable(false);
        }
        else
        {
            // The setting, not where a glide has got to.
            mValue->ChangeValue(fromUtf8(param->valueToText(param->getTargetValue())));
            mRangeLo->ChangeValue(fromUtf8(param->formatMin()));
            mRangeHi->ChangeValue(fromUtf8(param->formatMax()));
        }
    }
    mBrowse->Enable(dynamic_cast<FilenameParam*>(param) != nullptr);

    if (effect->isParamExported(param))
    {
        mShowInPlugin->SetValue(true);
        mNameShown.show(param->getName());
    }
    else
    {
        mShowInPlugin->SetValue(false);
        mName->Enable(false);
        mNameLabel->Enable(false);
        mChaos->Enable(false);
        mSmoothing->Enable(false);
    }

    if (!param->isSmoothable())
    {
        mSmoothing->Enable(false);
        setSmoothingControls(false);
    }

    // The divisor as a whole number; the slider holds at most 100, the
    // label shows the true divisor of a slower rate.
    const int divisor = static_cast<int>(1.0f / param->getSmoothingRate());
    mSlider->SetValue(std::clamp(divisor, 0, kSliderMax));
    mDivisor->SetLabel(wxString::Format("%d", divisor));

    mSmoothing->SetValue(param->isSmoothing());
    setSmoothingControls(param->isSmoothing());

    mChaos->SetValue(param->isChaosEnabled());
    switch (param->getTaper())
    {
    case TaperLogarithmic:
        mLog->SetValue(true);
        break;
    case TaperInverseLogarithmic:
        mInvLog->SetValue(true);
        break;
    default:
        mLinear->SetValue(true);
        break;
    }

    mTitle->SetLabel(shownName(param->getName()));
    mValue->SelectAll();
    keepKeys(IsActive());
    mLoaded = shownNow();
    mLoading = false;
}

void CEditParamDlg::keepKeys(bool active)
{
    // Loading disables controls on its way (the Save buttons always), and a
    // disabled control loses the keys: without a control that takes them
    // the dialog hears no key at all, not even Escape. The keys go back to
    // the control that had them, else to the first one that can take them
    // (Help at least, which works without a parameter). A dialog in the
    // background gets them back when it is activated: focusing a control
    // of an inactive window would have the toolkit report the focus there
    // while the active window holds it.
    mKeysOwed = !active;
    if (mKeysOwed)
        return;
    wxWindow* target = mKeyControl && mKeyControl->IsEnabled() ? mKeyControl : nullptr;
    for (wxWindow* w : keyControls())
        if (!target && w->IsEnabled() && w->IsShown())
            target = w;
    if (target && wxWindow::FindFocus() != target)
        target->SetFocus();
}

void CEditParamDlg::keysToRefusedField(wxTextCtrl* field)
{
    // Given before the message opens: the message gives the keys back to
    // the control that had them when it opened, whoever clicked what.
    mKeyControl = field;
    field->SetFocus();
    field->SelectAll();
}

void CEditParamDlg::ClearParam()
{
    if (mApplying)
        return;
    mLoading = true; // until the next SetParam
    mEffect = nullptr;
    mParam = nullptr;
    mRangeLo->ChangeValue(wxEmptyString);
    mRangeHi->ChangeValue(wxEmptyString);
    mNameShown.show({});
    for (wxWindow* w : editControls())
        w->Enable(false);
    mTitle->SetLabel(_(kEmptyTitle));
    enableSaveButtons(false);
    keepKeys(IsActive());
}

void CEditParamDlg::OnFieldChanged(wxCommandEvent&)
{
    followEdits();
}

void CEditParamDlg::OnOptionChanged(wxCommandEvent&)
{
    followEdits();
}

void CEditParamDlg::OnSmoothingCheck(wxCommandEvent&)
{
    setSmoothingControls(mSmoothing->GetValue());
    followEdits();
}

void CEditParamDlg::OnSmoothingSlider(wxCommandEvent&)
{
    mDivisor->SetLabel(wxString::Format("%d", sliderDivisor()));
    followEdits();
}

void CEditParamDlg::OnShowInPlugin(wxCommandEvent&)
{
    const bool ticked = mShowInPlugin->GetValue();
    mNameShown.show({});
    mName->Enable(ticked);
    mNameLabel->Enable(ticked);
    if (ticked)
    {
        if (mParam)
        {
            mNameShown.show(mParam->getName());
            mSmoothing->Enable(mParam->isSmoothable());
        }
        mChaos->Enable(true);
    }
    else
    {
        mChaos->Enable(false);
        mSmoothing->Enable(false);
        mSmoothing->SetValue(false);
    }
    followEdits();
}

void CEditParamDlg::OnBrowse(wxCommandEvent&)
{
    auto* file = dynamic_cast<FilenameParam*>(mParam);
    if (!file)
        return;
    std::string folder = folderOf(mValueShown.text());
    if (folder.empty())
        folder = gLastWaveDir;
    std::string path;
    if (!dialogPrompts().chooseFileToOpen(this, kSampleMessage, folder, kSampleWildcard, path))
        return;
    mValue->SetValue(fromUtf8(path)); // an edit like typing: the Save buttons wake up
}

bool CEditParamDlg::SaveChanges()
{
    if (!mEffect || !mParam)
        return false;
    ApplyingGuard applying(mApplying);
    CompoundModule* effect = mEffect;
    ADspParam* param = mParam;
    const bool exported = mShowInPlugin->GetValue();
    // Names left as shown keep their very bytes, those the fields could only
    // show written out included (RawTextField).
    const std::string newName = mNameShown.text();
    auto* file = dynamic_cast<FilenameParam*>(param);
    const std::string fileName = mValueShown.text();

    // Everything typed is checked before anything is written.
    if (exported)
    {
        if (!isStorableName(newName))
        {
            keysToRefusedField(mName);
            return checkTypedName(newName);
        }
        if (const std::string taken = effect->takenExposedName(param, newName); !taken.empty())
        {
            SetParam(effect, param); // back to what the parameter holds
            keysToRefusedField(mName);
            showMessage(escapeHtml(taken), kTypedTextTitle, true);
            return false;
        }
    }
    if (file && !isStorableFileName(fileName))
    {
        keysToRefusedField(mValue);
        return checkTypedFileName(fileName);
    }

    // Typed numbers. A field still showing what it was filled with is left
    // alone: the shown text is rounded, and a save for another field's sake
    // must not round away a value set more finely (a range that moves
    // carries the value along only where it falls outside). A field whose
    // text cannot be read, or reads as a value the parameter cannot take
    // (an end of the range outside the limits the parameter was built with,
    // a typed value outside the range it is to have), goes back to what it
    // was filled with and says why, and nothing is written; so does a range
    // whose low end lies above its high end. Nothing typed is clamped.
    const bool numeric = !file && dynamic_cast<EnumParam*>(param) == nullptr;
    const std::string lo = mRangeLo->GetValue().utf8_string();
    const std::string hi = mRangeHi->GetValue().utf8_string();
    const std::string value = mValue->GetValue().utf8_string();
    const bool loEdited = numeric && lo != mLoaded.lo;
    const bool hiEdited = numeric && hi != mLoaded.hi;
    const bool valueTyped = numeric && value != mLoaded.value;
    const auto refuse =
        [this](std::initializer_list<std::pair<wxTextCtrl*, std::string>> fields, const std::string& message)
    {
        for (const auto& [control, shown] : fields)
            control->ChangeValue(fromUtf8(shown));
        followEdits(); // asleep when nothing else was edited
        keysToRefusedField(fields.begin()->first);
        showMessage(message, kTypedTextTitle, true);
        return false;
    };
    std::string why;
    float newMin = param->getMin();
    float newMax = param->getMax();
    if (loEdited)
    {
        const std::optional<float> x = param->readTypedBound(lo.c_str(), &why);
        if (!x)
            return refuse({{mRangeLo, mLoaded.lo}}, "Range Lo: " + escapeHtml(why));
        newMin = *x;
    }
    if (hiEdited)
    {
        const std::optional<float> x = param->readTypedBound(hi.c_str(), &why);
        if (!x)
            return refuse({{mRangeHi, mLoaded.hi}}, "Range Hi: " + escapeHtml(why));
        newMax = *x;
    }
    // "Low" as the limits run: a parameter built with its limits reversed
    // keeps its range reversed.
    const bool rising = param->getMinLimit() <= param->getMaxLimit();
    if ((loEdited || hiEdited) && (rising ? newMin > newMax : newMin < newMax))
    {
        const std::string message = "Range Lo (" + escapeHtml(param->valueToText(newMin)) +
                                    ") lies above Range Hi (" + escapeHtml(param->valueToText(newMax)) +
                                    ").\nPlease type a low end that is not above the high end";
        if (loEdited && hiEdited)
            return refuse({{mRangeLo, mLoaded.lo}, {mRangeHi, mLoaded.hi}}, message);
        if (loEdited)
            return refuse({{mRangeLo, mLoaded.lo}}, message);
        return refuse({{mRangeHi, mLoaded.hi}}, message);
    }
    // A typed value is read with the range it is to have (a percentage is a
    // share of that range) and lies within it.
    std::optional<float> typedValue;
    if (valueTyped)
    {
        typedValue = param->readTypedValueFor(value.c_str(), newMin, newMax, &why);
        if (!typedValue)
            return refuse({{mValue, mLoaded.value}}, "Value: " + escapeHtml(why));
    }

    // A save that changes the effect is one undo step of its own: the text
    // before the write tells whether it changed anything.
    std::string before;
    effect->serialize(before);

    // What the designer left as it was loaded is not written: a control
    // coarser than what it stands for (the slider's whole divisors up to
    // 100, three curves for any stored number, a choice's middle for its
    // stored value) would otherwise round it away.
    const Shown now = shownNow();
    if (exported)
    {
        param->setSmoothing(now.smoothing);
        const int divisor = now.divisor;
        // A slider at 0 asks for an infinite rate, which the parameter caps at 1.
        if (divisor != mLoaded.divisor)
            param->setSmoothingRate(divisor > 0 ? 1.0f / static_cast<float>(divisor)
                                                : std::numeric_limits<float>::infinity());
        if (now.taper != mLoaded.taper)
            param->setTaper(now.taper);
        param->setChaosEnabled(now.chaos);
        // The effect's presets find their parameters by name: they follow
        // the rename (the name was checked above).
        effect->renameExposedParam(param, newName);
    }
    else
        param->setSmoothing(false);

    effect->setParamExported(param, exported);

    if (auto* choice = dynamic_cast<EnumParam*>(param))
    {
        if (now.choiceAt != mLoaded.choiceAt)
            choice->setIndex(now.choiceAt);
    }
    else if (file)
    {
        if (fileName != file->getFileName())
            file->setFileName(fileName); // the sample player loads it
    }
    else
    {
        // The range first, so that a value typed inside a new range is
        // kept rather than clamped to the old one; each end keeps the
        // setting, clamped into the range (never what a wire or a glide
        // makes heard). Every text was read and checked above.
        if (loEdited)
            param->setMin(newMin);
        if (hiEdited)
            param->setMax(newMax);
        if (typedValue)
            param->setValue(*typedValue);
    }
    effect->setModified();

    SetParam(effect, param);
    if (mRefreshViews)
        mRefreshViews();
    std::string after;
    effect->serialize(after);
    if (after != before)
        effect->pushUndo(false);
    return true;
}

void CEditParamDlg::OnSaveChanges(wxCommandEvent&)
{
    SaveChanges();
}

void CEditParamDlg::OnSaveAndClose(wxCommandEvent&)
{
    // A refused save keeps the dialog open, so the designer sees why.
    if (SaveChanges())
        CloseDialog();
}

void CEditParamDlg::OnHelp(wxCommandEvent&)
{
    showHelp("Messages/editparam.html", "Parameter properties help");
}

void CEditParamDlg::OnClose(wxCloseEvent&)
{
    CloseDialog();
}

void CEditParamDlg::CloseDialog()
{
    // Unregistered first: the toolkit deletes the window later, and nobody
    // may reach it meanwhile.
    if (gParamDlg == this)
        gParamDlg = nullptr;
    mEffect = nullptr;
    mParam = nullptr;
    Hide();
    Destroy();
}
