// The parameter properties dialog, loaded with the parameters of an effect
// built in code and saved through its buttons: what reaches the parameter
// and its panel record, what the controls show, and the refusals.
#include "DialogTestSupport.h"

#include "engine/ModuleTypes.h"
#include "modules/ModuleLibraries.h"
#include "services/HtmlPage.h"
#include "support/HeardOtherwise.h"
#include "support/RealKeys.h"
#include "support/RenamedFactoryEffect.h"
#include "workbench/dialogs/DialogIds.h"
#include "workbench/dialogs/ParamDialog.h"
#include "workbench/dialogs/TypedText.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace dialogtest;

namespace
{

// A dialog as the canvas makes it: remembered in gParamDlg; the refresh
// callback counts its calls. Destroyed at the end of the test unless the
// test closed it.
struct OpenDialog
{
    OpenDialog()
    {
        dialog = new CEditParamDlg(
            [this]
            {
                ++refreshes;
                if (gParamDlg)
                    gParamDlg->ClearParam(); // what every canvas does when it rebuilds
            });
        gParamDlg = dialog;
    }
    ~OpenDialog()
    {
        if (gParamDlg)
            gParamDlg->CloseDialog();
        deletePendingWindows();
    }
    OpenDialog(const OpenDialog&) = delete;
    OpenDialog& operator=(const OpenDialog&) = delete;

    CEditParamDlg& d() { return *dialog; }
    std::string title()
    {
        return static_cast<wxStaticText*>(dialog->FindWindow(kStaticLabelId))->GetLabel().utf8_string();
    }
    std::string divisorLabel()
    {
        // The divisor label is the one after the slider in the smoothing row.
        wxWindow* slider = dialog->FindWindow(kParamSmoothingSliderId);
        const wxWindowList& siblings = slider->GetParent()->GetChildren();
        for (auto node = siblings.GetFirst(); node; node = node->GetNext())
            if (node->GetData() == slider && node->GetNext())
                return node->GetNext()->GetData()->GetLabel().utf8_string();
        return "?";
    }

    CEditParamDlg* dialog;
    int refreshes = 0;
};

const int kEditIds[] = {kParamValueId,        kParamChoiceId, kParamRangeLoId,   kParamRangeHiId,
                        kParamShowInPluginId, kParamNameId,   kParamSmoothingId, kParamSmoothingSliderId,
                        kParamChaosId,        kParamLinearId, kParamLogId,       kParamInvLogId,
                        kParamBrowseId};

TEST(ParamDialog, StartsEmptyAndEmptiesAgain)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    OpenDialog o;
    EXPECT_EQ(o.d().GetTitle(), "Parameter Properties");
    EXPECT_TRUE(o.d().HasFlag(wxSTAY_ON_TOP));
    auto checkEmpty = [&]
    {
        EXPECT_EQ(o.title(), "Click on any parameter to edit it...");
        for (int id : kEditIds)
            EXPECT_FALSE(isEnabled(o.d(), id)) << id;
        EXPECT_FALSE(isEnabled(o.d(), kParamSaveId));
        EXPECT_FALSE(isEnabled(o.d(), kParamSaveCloseId));
        EXPECT_TRUE(isEnabled(o.d(), kParamHelpId)) << "Help works without a parameter and holds the keys";
        EXPECT_EQ(o.d().getParam(), nullptr);
    };
    checkEmpty();
    TestEffect t;
    o.d().SetParam(t.fx.get(), t.a->gain);
    EXPECT_EQ(o.d().getParam(), t.a->gain);
    o.d().ClearParam();
    checkEmpty();
    EXPECT_EQ(textOf(o.d(), kParamRangeLoId), "");
    EXPECT_EQ(textOf(o.d(), kParamNameId), "");
}

TEST(ParamDialog, LoadsWhatTheParameterHolds)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    TestEffect t;
    t.fx->setParamExported(t.a->gain, true);
    t.a->gain->setSmoothing(true);
    t.a->gain->setSmoothingRate(0.25f);
    t.a->gain->setTaper(TaperInverseLogarithmic);
    t.a->gain->setChaosEnabled(false);
    t.a->gain->setValue(12.5f);
    OpenDialog o;
    o.d().SetParam(t.fx.get(), t.a->gain);
    EXPECT_EQ(o.title(), "A Gain");
    EXPECT_EQ(textOf(o.d(), kParamValueId), "12.50");
    EXPECT_EQ(textOf(o.d(), kParamRangeLoId), "0.00");
    EXPECT_EQ(textOf(o.d(), kParamRangeHiId), "100.00");
    EXPECT_EQ(textOf(o.d(), kParamNameId), "A Gain");
    EXPECT_TRUE(static_cast<wxCheckBox*>(o.d().FindWindow(kParamShowInPluginId))->GetValue());
    EXPECT_TRUE(static_cast<wxCheckBox*>(o.d().FindWindow(kParamSmoothingId))->GetValue());
    EXPECT_FALSE(static_cast<wxCheckBox*>(o.d().FindWindow(kParamChaosId))->GetValue());
    EXPECT_TRUE(static_cast<wxRadioButton*>(o.d().FindWindow(kParamInvLogId))->GetValue());
    EXPECT_EQ(static_cast<wxSlider*>(o.d().FindWindow(kParamSmoothingSliderId))->GetValue(), 4);
    EXPECT_EQ(o.divisorLabel(), "4");
    for (int id : {kParamValueId, kParamRangeLoId, kParamRangeHiId, kParamNameId, kParamSmoothingId,
                   kParamSmoothingSliderId, kParamChaosId})
        EXPECT_TRUE(isEnabled(o.d(), id)) << id;
    EXPECT_FALSE(isEnabled(o.d(), kParamChoiceId));
    EXPECT_FALSE(isEnabled(o.d(), kParamBrowseId));
    // Loading is no edit; the first edit wakes the Save buttons.
    EXPECT_FALSE(isEnabled(o.d(), kParamSaveId));
    EXPECT_FALSE(isEnabled(o.d(), kParamSaveCloseId));
    type(o.d(), kParamValueId, "13");
    EXPECT_TRUE(isEnabled(o.d(), kParamSaveId));
    EXPECT_TRUE(isEnabled(o.d(), kParamSaveCloseId));
}

TEST(ParamDialog, SaveWritesAnExposedParameter)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    TestEffect t;
    t.fx->setParamExported(t.a->gain, true);
    OpenDialog o;
    o.d().SetParam(t.fx.get(), t.a->gain);
    type(o.d(), kParamRangeLoId, "10");
    type(o.d(), kParamRangeHiId, "60");
    type(o.d(), kParamValueId, "42.5");
    tick(o.d(), kParamSmoothingId, true);
    slide(o.d(), kParamSmoothingSliderId, 8);
    EXPECT_EQ(o.divisorLabel(), "8");
    tick(o.d(), kParamChaosId, false);
    chooseRadio(o.d(), kParamLogId);
    type(o.d(), kParamNameId, "Drive");
    press(o.d(), kParamSaveId);

    ADspParam* p = t.a->gain;
    EXPECT_FLOAT_EQ(p->getMin(), 10.0f);
    EXPECT_FLOAT_EQ(p->getMax(), 60.0f);
    EXPECT_FLOAT_EQ(p->getTargetValue(), 42.5f);
    EXPECT_TRUE(p->isSmoothing());
    EXPECT_FLOAT_EQ(p->getSmoothingRate(), 0.125f);
    EXPECT_FALSE(p->isChaosEnabled());
    EXPECT_EQ(p->getTaper(), TaperLogarithmic);
    EXPECT_EQ(p->getName(), "Drive");
    EXPECT_TRUE(t.fx->isParamExported(p));
    EXPECT_TRUE(t.fx->isModified());
    EXPECT_EQ(o.refreshes, 1);
    // The views' rebuild asked to empty the dialog while it saved: it
    // shows what the parameter now holds instead.
    EXPECT_EQ(o.d().getParam(), p);
    EXPECT_EQ(o.title(), "Drive");
    EXPECT_EQ(textOf(o.d(), kParamValueId), "42.50");
    EXPECT_FALSE(isEnabled(o.d(), kParamSaveId));
    EXPECT_EQ(gParamDlg, o.dialog); // Save changes keeps the dialog open
}

// Fields left as they were filled keep what the parameter holds exactly:
// the text shows a rounded value, and a save for another field's sake must
// not round the value or the range to it.
TEST(ParamDialog, UntouchedFieldsKeepTheirExactValues)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    TestEffect t;
    ADspParam* p = t.a->gain;
    p->setMin(0.125f);
    p->setMax(99.987f);
    p->setValue(12.3456f);
    OpenDialog o;
    o.d().SetParam(t.fx.get(), p);
    EXPECT_EQ(textOf(o.d(), kParamValueId), "12.35");
    tick(o.d(), kParamShowInPluginId, true);
    press(o.d(), kParamSaveId);
    EXPECT_TRUE(t.fx->isParamExported(p));
    EXPECT_FLOAT_EQ(p->getTargetValue(), 12.3456f);
    EXPECT_FLOAT_EQ(p->getMin(), 0.125f);
    EXPECT_FLOAT_EQ(p->getMax(), 99.987f);
    // A typed range leaves the value as it is where the value lies inside it.
    type(o.d(), kParamRangeHiId, "50");
    press(o.d(), kParamSaveId);
    EXPECT_FLOAT_EQ(p->getMax(), 50.0f);
    EXPECT_FLOAT_EQ(p->getMin(), 0.125f);
    EXPECT_EQ(p->getTargetValue(), 12.3456f);
}

// Each control shows what it stands for only as finely as it can: the
// slider whole divisors up to 100, the curve three kinds, the choice one
// item for a stretch of stored values, the value and range fields rounded
// text. Whatever the designer leaves as it was loaded keeps the very value
// stored, through a save made for another control's sake and in the effect
// file.
TEST(ParamDialog, ControlsLeftAsLoadedKeepTheValuesTheyStandFor)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    using Step = std::function<void(CEditParamDlg&)>;
    const auto typing = [](int id, const char* text) { return [=](CEditParamDlg& d) { type(d, id, text); }; };
    const auto ticking = [](int id, bool on) { return [=](CEditParamDlg& d) { tick(d, id, on); }; };
    struct Case
    {
        const char* what;
        std::function<ADspParam*(TestEffect&)> prepare; // the parameter loaded
        Step change;                                    // another control changed
        std::function<void(ADspParam&)> check;
        const char* row; // in the effect file's parameter row, null: not checked
    };
    const auto gainAt = [](float rate, bool smoothing, int taper)
    {
        return [=](TestEffect& t)
        {
            t.fx->setParamExported(t.a->gain, true);
            t.a->gain->setSmoothing(smoothing);
            t.a->gain->setSmoothingRate(rate);
            t.a->gain->setTaper(taper);
            return t.a->gain;
        };
    };
    const auto rate = [](float r) { return [=](ADspParam& p) { EXPECT_EQ(p.getSmoothingRate(), r); }; };
    const Case cases[] = {
        {"a glide slower than the slider reaches", gainAt(0.001f, true, TaperLinear),
         typing(kParamValueId, "60"), rate(0.001f), "|A Gain|1|0.001000|0|"},
        {"a glide between the slider's steps", gainAt(0.3f, true, TaperLinear), typing(kParamValueId, "60"),
         rate(0.3f), "|A Gain|1|0.300000|0|"},
        {"a glide's rate when Smoothing is ticked", gainAt(0.005f, false, TaperLinear),
         ticking(kParamSmoothingId, true), rate(0.005f), "|A Gain|1|0.005000|0|"},
        {"a curve the buttons do not name", gainAt(1.0f, false, 5), ticking(kParamChaosId, false),
         [](ADspParam& p) { EXPECT_EQ(p.getTaper(), 5); }, "|A Gain|0|1.000000|5|0|"},
        {"a choice stored off its middle",
         [](TestEffect& t)
         {
             t.a->mode->setValue(0.0f); // as effect files written elsewhere hold it
             return t.a->mode;
         },
         ticking(kParamShowInPluginId, true), [](ADspParam& p) { EXPECT_EQ(p.getTargetValue(), 0.0f); },
         "0.000000|0.000000|1.000000|0|1|A Mode|"},
        {"a value finer than its field inside a moved range",
         [](TestEffect& t)
         {
             t.a->gain->setValue(12.3456f);
             return t.a->gain;
         },
         typing(kParamRangeLoId, "10"),
         [](ADspParam& p)
         {
             EXPECT_EQ(p.getMin(), 10.0f);
             EXPECT_EQ(p.getTargetValue(), 12.3456f);
         },
         "12.345600|10.000000|100.000000|"},
        {"a value the moved range leaves outside",
         [](TestEffect& t)
         {
             t.a->gain->setValue(12.3456f);
             return t.a->gain;
         },
         typing(kParamRangeLoId, "20"), [](ADspParam& p) { EXPECT_EQ(p.getTargetValue(), 20.0f); }, nullptr},
        {"a share of a range whose high end moves",
         [](TestEffect& t) { return t.a->makeParam<PercentParam>("A Width", 0.0f, 1.0f, 0.4567f); },
         typing(kParamRangeHiId, "80 %"),
         [](ADspParam& p)
         {
             EXPECT_EQ(p.getMax(), 0.8f);
             EXPECT_EQ(p.getTargetValue(), 0.4567f);
         },
         "0.456700|0.000000|0.800000|"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RecordingMessages messages;
        TestEffect t;
        ADspParam* p = c.prepare(t);
        OpenDialog o;
        o.d().SetParam(t.fx.get(), p);
        c.change(o.d());
        press(o.d(), kParamSaveId);
        EXPECT_TRUE(messages.requests.empty());
        c.check(*p);
        std::string text;
        t.fx->serialize(text);
        if (c.row)
        {
            EXPECT_NE(text.find(c.row), std::string::npos) << text;
        }
    }
}

// A parameter heard otherwise than it is set, wired to a modulation source
// or still gliding, keeps its setting when Range Lo or Range Hi changes: the
// Value field shows the setting, and the range carries the setting along,
// never what is heard.
TEST(ParamDialog, ARangeChangeKeepsTheSettingOfAParameterHeardOtherwise)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    struct Case
    {
        bool wired, gliding;
        const char *lo, *hi; // null: left as loaded
        float min, max;
    };
    const Case cases[] = {
        {true, false, "100", nullptr, 100, 2000}, {true, false, nullptr, "1800", 0, 1800},
        {true, false, "100", "1800", 100, 1800},  {false, true, "100", nullptr, 100, 2000},
        {false, true, nullptr, "1800", 0, 1800},  {false, true, "100", "1800", 100, 1800},
        {true, true, "100", "1800", 100, 1800},
    };
    const float setting = 1500.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.wired ? "wired" : "") + (c.gliding ? " gliding" : "") + " Lo " +
                     (c.lo ? c.lo : "-") + " Hi " + (c.hi ? c.hi : "-"));
        TestEffect t;
        // Audio In to Audio Out: the effect runs.
        t.fx->addModule(moduletype::kStereoAudioIn, nullptr)
            ->getStereoOutput(0)
            ->connect(t.fx->addModule(moduletype::kStereoAudioOut, nullptr)->getStereoInput(0));
        ADspParam* time = t.a->makeParam<TimeParam>("A Time", 0.0f, 2000.0f, 250.0f);
        t.fx->createParamTweaks(t.a);
        t.fx->setParamExported(time, true); // else the save ends its glide
        ASSERT_TRUE(t.fx->isParamExported(time));
        ASSERT_NO_FATAL_FAILURE(
            sdxtest::soundOtherThanTheSetting(*t.fx, *t.b, *time, setting, c.wired, c.gliding));
        OpenDialog o;
        o.d().SetParam(t.fx.get(), time);
        EXPECT_EQ(textOf(o.d(), kParamValueId), time->valueToText(setting));
        if (c.lo)
            type(o.d(), kParamRangeLoId, c.lo);
        if (c.hi)
            type(o.d(), kParamRangeHiId, c.hi);
        press(o.d(), kParamSaveId);
        EXPECT_EQ(time->getMin(), c.min);
        EXPECT_EQ(time->getMax(), c.max);
        EXPECT_EQ(time->getTargetValue(), setting);
        t.fx->setRunning(false);
    }
}

TEST(ParamDialog, SmoothingRateThroughTheSlider)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    struct Case
    {
        float rate;        // stored before loading
        int slider;        // what the slider shows
        const char* label; // what the divisor label shows
        int moveTo;        // -1: left alone
        float savedRate;
    };
    const Case cases[] = {
        {0.25f, 4, "4", -1, 0.25f},
        {0.3f, 3, "3", -1, 0.3f},         // a slider left alone keeps the rate between its steps
        {0.3f, 3, "3", 4, 0.25f},         // moved, it gives 1 / its divisor
        {1.0f, 1, "1", 0, 1.0f},          // a slider at 0 asks for the fastest rate
        {0.005f, 100, "200", -1, 0.005f}, // the label tells the true divisor; the slider holds 100
        {0.001f, 100, "999", 50, 0.02f},  // 1 / 0.001f falls just short of 1000
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rate) + " moved to " + std::to_string(c.moveTo));
        TestEffect t;
        t.fx->setParamExported(t.a->gain, true);
        t.a->gain->setSmoothing(true);
        t.a->gain->setSmoothingRate(c.rate);
        OpenDialog o;
        o.d().SetParam(t.fx.get(), t.a->gain);
        EXPECT_EQ(static_cast<wxSlider*>(o.d().FindWindow(kParamSmoothingSliderId))->GetValue(), c.slider);
        EXPECT_EQ(o.divisorLabel(), c.label);
        if (c.moveTo >= 0)
            slide(o.d(), kParamSmoothingSliderId, c.moveTo);
        else
            type(o.d(), kParamValueId, "12"); // another field edited, to save
        press(o.d(), kParamSaveId);
        EXPECT_FLOAT_EQ(t.a->gain->getSmoothingRate(), c.savedRate);
    }
}

TEST(ParamDialog, ParameterNotShownInPlugin)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    TestEffect t;
    ADspParam* p = t.a->gain;
    p->setSmoothing(true);
    p->setSmoothingRate(0.5f);
    p->setTaper(TaperLogarithmic);
    OpenDialog o;
    o.d().SetParam(t.fx.get(), p);
    EXPECT_FALSE(static_cast<wxCheckBox*>(o.d().FindWindow(kParamShowInPluginId))->GetValue());
    EXPECT_EQ(textOf(o.d(), kParamNameId), "");
    for (int id : {kParamNameId, kParamSmoothingId, kParamChaosId})
        EXPECT_FALSE(isEnabled(o.d(), id)) << id;
    type(o.d(), kParamValueId, "70");
    type(o.d(), kParamRangeHiId, "80");
    chooseRadio(o.d(), kParamLinearId);
    slide(o.d(), kParamSmoothingSliderId, 10);
    press(o.d(), kParamSaveCloseId);
    // Value, range and the exported flag only; smoothing switched off.
    EXPECT_FLOAT_EQ(p->getTargetValue(), 70.0f);
    EXPECT_FLOAT_EQ(p->getMax(), 80.0f);
    EXPECT_FALSE(t.fx->isParamExported(p));
    EXPECT_FALSE(p->isSmoothing());
    EXPECT_FLOAT_EQ(p->getSmoothingRate(), 0.5f);
    EXPECT_EQ(p->getTaper(), TaperLogarithmic);
    EXPECT_EQ(p->getName(), "A Gain");
    // Save and close: unregistered and destroyed.
    EXPECT_EQ(gParamDlg, nullptr);
    deletePendingWindows();
    EXPECT_FALSE(windowExists(kParamDialogId));
}

TEST(ParamDialog, ShowInPluginAndRenameFollowedByPresets)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    TestEffect t;
    t.fx->setParamExported(t.b->gain, true);
    CmPreset soft("Soft");
    soft.addParam("A Gain", 20.0f, -1);
    soft.addParam("B Gain", 30.0f, -1);
    CmPreset loud("Loud");
    loud.addParam("A Gain", 90.0f, 7);
    t.fx->appendPreset(soft);
    t.fx->appendPreset(loud);

    OpenDialog o;
    o.d().SetParam(t.fx.get(), t.a->gain);
    tick(o.d(), kParamShowInPluginId, true);
    EXPECT_EQ(textOf(o.d(), kParamNameId), "A Gain"); // the current name, to edit
    EXPECT_TRUE(isEnabled(o.d(), kParamNameId));
    EXPECT_TRUE(isEnabled(o.d(), kParamSmoothingId));
    EXPECT_TRUE(isEnabled(o.d(), kParamChaosId));
    type(o.d(), kParamNameId, "Input");
    press(o.d(), kParamSaveId);

    EXPECT_TRUE(t.fx->isParamExported(t.a->gain));
    EXPECT_EQ(t.a->gain->getName(), "Input");
    const std::vector<CmPreset> presets = t.fx->getPresets();
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0].getEntries()[0].name, "Input");
    EXPECT_EQ(presets[0].getEntries()[1].name, "B Gain");
    EXPECT_EQ(presets[1].getEntries()[0].name, "Input");
    // The renamed parameter still takes its preset values.
    t.fx->applyPresetAt(1);
    EXPECT_FLOAT_EQ(t.a->gain->getTargetValue(), 90.0f);
    EXPECT_EQ(t.a->gain->getMidiController(), 7);

    // Unticking switches chaos and smoothing off in the dialog.
    tick(o.d(), kParamShowInPluginId, false);
    EXPECT_FALSE(isEnabled(o.d(), kParamNameId));
    EXPECT_FALSE(isEnabled(o.d(), kParamChaosId));
    EXPECT_FALSE(isEnabled(o.d(), kParamSmoothingId));
    EXPECT_FALSE(static_cast<wxCheckBox*>(o.d().FindWindow(kParamSmoothingId))->GetValue());
}

TEST(ParamDialog, RefusedNamesWriteNothing)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    struct Case
    {
        const char* what;
        std::string name;
        std::string message;
        std::string nameFieldAfter; // the duplicate reloads; a bad character keeps the typing
    };
    const Case cases[] = {
        {"another exposed parameter's name", "B Gain",
         "There is already a parameter called [B Gain]\nPlease enter a different parameter name", "A Gain"},
        {"a name with |", "In|Out", kBadNameMessage, "In|Out"},
        {"a name with a line break", "In\nOut", kBadNameMessage, "In\nOut"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RecordingMessages messages;
        TestEffect t;
        t.fx->setParamExported(t.a->gain, true);
        t.fx->setParamExported(t.b->gain, true);
        CmPreset preset("P");
        preset.addParam("A Gain", 1.0f, -1);
        t.fx->appendPreset(preset);
        t.fx->pushUndo(true);
        OpenDialog o;
        o.d().SetParam(t.fx.get(), t.a->gain);
        type(o.d(), kParamValueId, "77");
        tick(o.d(), kParamChaosId, false);
        type(o.d(), kParamNameId, c.name);
        press(o.d(), kParamSaveCloseId);
        EXPECT_EQ(t.fx->getUndoSnapshots().size(), 1u);
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.shown()[0].first, c.message);
        EXPECT_EQ(messages.shown()[0].second, "Oops");
        EXPECT_TRUE(messages.requests[0].centred);
        EXPECT_EQ(t.a->gain->getName(), "A Gain");
        EXPECT_FLOAT_EQ(t.a->gain->getTargetValue(), 50.0f);
        EXPECT_TRUE(t.a->gain->isChaosEnabled());
        EXPECT_EQ(t.fx->getPresets()[0].getEntries()[0].name, "A Gain");
        EXPECT_EQ(o.refreshes, 0);
        // A refused save keeps the dialog open, even from Save and close.
        EXPECT_EQ(gParamDlg, o.dialog);
        EXPECT_EQ(o.d().getParam(), t.a->gain);
        EXPECT_EQ(textOf(o.d(), kParamNameId), c.nameFieldAfter);
    }
}

// Names are checked where they would change: a parameter shown in the
// plug-in under a name another shown one has (twins an effect file written
// elsewhere may hold) saves its other fields under that name; one not shown
// yet is refused it when "Show in plugin" is ticked.
TEST(ParamDialog, ANameIsRefusedOnlyWhereItWouldJoinAnotherExposedOne)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    struct Case
    {
        const char* what;
        bool exposed; // A Gain shown in the plug-in when loaded
        int change;   // the control changed: Value typed, or Show in plugin ticked
        bool refused;
    };
    const Case cases[] = {
        {"a twin's value", true, kParamValueId, false},
        {"shown under a shown parameter's name", false, kParamShowInPluginId, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RecordingMessages messages;
        TestEffect t;
        t.a->gain->setName("Gain");
        t.b->gain->setName("Gain");
        t.fx->setParamExported(t.b->gain, true);
        t.fx->setParamExported(t.a->gain, c.exposed);
        OpenDialog o;
        o.d().SetParam(t.fx.get(), t.a->gain);
        if (c.change == kParamValueId)
            type(o.d(), kParamValueId, "60");
        else
            tick(o.d(), kParamShowInPluginId, true);
        press(o.d(), kParamSaveId);
        if (c.refused)
        {
            EXPECT_EQ(
                messages.shown(),
                (std::vector<std::pair<std::string, std::string>>{
                    {"There is already a parameter called [Gain]\nPlease enter a different parameter name",
                     "Oops"}}));
            EXPECT_FALSE(t.fx->isParamExported(t.a->gain));
        }
        else
        {
            EXPECT_TRUE(messages.requests.empty());
            EXPECT_EQ(t.a->gain->getTargetValue(), 60.0f);
        }
        EXPECT_EQ(t.a->gain->getName(), "Gain");
    }
}

// Each save that changes the effect is one undo step, the effect as the
// save left it; a save that changes nothing takes none.
TEST(ParamDialog, ASaveThatChangesTheEffectIsOneUndoStep)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    TestEffect t;
    t.fx->pushUndo(true);
    OpenDialog o;
    std::vector<std::string> states{t.fx->getUndoSnapshots().back()};
    auto now = [&]
    {
        std::string text;
        t.fx->serialize(text);
        return text;
    };
    for (const char* value : {"60", "70", "80"})
    {
        o.d().SetParam(t.fx.get(), t.a->gain);
        type(o.d(), kParamValueId, value);
        press(o.d(), kParamSaveId);
        states.push_back(now());
        EXPECT_EQ(t.fx->getUndoSnapshots().size(), states.size()) << value;
        EXPECT_EQ(t.fx->getUndoSnapshots().back(), states.back()) << value;
    }
    o.d().SetParam(t.fx.get(), t.a->gain);
    type(o.d(), kParamValueId, "80"); // typed otherwise than shown, the value it holds
    press(o.d(), kParamSaveId);
    // The list holds every state in turn, so each undo goes back one save.
    EXPECT_EQ(t.fx->getUndoSnapshots(), states);
}

TEST(ParamDialog, AParameterKeepsItsOwnNameWhenExposed)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    RecordingMessages messages;
    TestEffect t;
    t.fx->setParamExported(t.a->gain, true);
    OpenDialog o;
    o.d().SetParam(t.fx.get(), t.a->gain);
    type(o.d(), kParamValueId, "60");
    press(o.d(), kParamSaveId);
    EXPECT_TRUE(messages.requests.empty());
    EXPECT_FLOAT_EQ(t.a->gain->getTargetValue(), 60.0f);
}

// A range typed without a value moves the value into it; a value typed with
// it is read within it.
TEST(ParamDialog, RangeAndValue)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    struct Case
    {
        const char* what;
        const char* lo;
        const char* hi;
        const char* value; // null: left as filled
        float min, max, result;
    };
    const Case cases[] = {
        {"Range Lo above the value carries it along", "60", "100", nullptr, 60, 100, 60},
        {"Range Hi below the value carries it along", "0", "20", nullptr, 0, 20, 20},
        {"a value typed inside a new range is kept", "70", "90", "80", 70, 90, 80},
        {"a range at the construction limits", "0", "100", "100", 0, 100, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestEffect t;
        OpenDialog o;
        o.d().SetParam(t.fx.get(), t.a->gain);
        type(o.d(), kParamRangeLoId, c.lo);
        type(o.d(), kParamRangeHiId, c.hi);
        if (c.value)
            type(o.d(), kParamValueId, c.value);
        press(o.d(), kParamSaveId);
        EXPECT_FLOAT_EQ(t.a->gain->getMin(), c.min);
        EXPECT_FLOAT_EQ(t.a->gain->getMax(), c.max);
        EXPECT_FLOAT_EQ(t.a->gain->getTargetValue(), c.result);
    }
}

// Typed numbers are read whole, shorthand included ("10k" is 10 kHz), with
// blanks around the number and its unit as users type them, in a locale
// with a decimal comma as in any other. A field whose text cannot be read,
// or reads as a value the parameter cannot take (an end of the range outside
// the limits it was built with, a value outside the range it is to have, a
// low end above the high end), says why, naming the limits, shows the
// parameter's value again and writes nothing, not even the other fields
// typed with it; the dialog stays open. Typed text reaches the message as
// text, never as markup.
TEST(ParamDialog, TypedNumbersAreReadWholeOrRefused)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // where it is installed
    const std::string hint = "Type a frequency in hertz, or in kilohertz with k or kHz (for example 440, 440 "
                             "Hz, 2.5k or 2.5 kHz).";
    // The parameter typed into.
    enum Kind
    {
        Freq,   // 20 Hz .. 20 kHz, 1 kHz
        Filter, // built for 20 Hz .. 20 kHz, narrowed to 800 Hz .. 12 kHz, 1 kHz
        Whole,  // -10 .. 10, 2
        Time,   // 0 .. 10000 ms, 100 ms
        Level,  // -60 .. 30 dB, 0 dB
        Share,  // a percentage of 0 .. 1, 0.2 (20.0 %)
        Half,   // a percentage built for 0 .. 1, narrowed to 0 .. 0.5, 0.25 (50.0 %)
        Ratio,  // a compressor's: 1:1 .. 100:1 stored as 1 .. 0.01 (downwards), 2:1
        Low,    // built for 20 Hz .. 20 kHz, narrowed to 20 .. 99.96 Hz (named "100.0 Hz"), 50 Hz
        Upper,  // a percentage built for 0 .. 1, narrowed to 0.5 .. 1, 0.75 (50.0 %)
        Fall,   // a percentage built falling from 1 to 0, 0.5 (50.0 %)
    };
    struct Case
    {
        const char* what;
        Kind kind;
        const char *lo, *hi, *value; // null: the field is left as filled
        int refused;                 // the field refused, 0 when the save goes through
        std::string message;         // as the user reads it
        float min, max, result;
    };
    const Case cases[] = {
        {"a lone k in Value", Freq, nullptr, nullptr, "5k", 0, "", 20, 20000, 5000},
        {"a lone k in Range Hi keeps the range", Freq, nullptr, "10k", nullptr, 0, "", 20, 10000, 1000},
        {"kHz with a point", Freq, "0.1 kHz", nullptr, "2.5 kHz", 0, "", 100, 20000, 2500},
        {"blanks around every number and unit", Freq, " 0.1 kHz ", "  10 k  ", "  2.5 kHz  ", 0, "", 100,
         10000, 2500},
        {"blanks around a time and its unit", Time, nullptr, nullptr, "  250 ms  ", 0, "", 0, 10000, 250},
        {"blanks around a level and its unit", Level, " -40 dB ", nullptr, " -6 dB ", 0, "", -40, 30, -6},
        {"letters in Value", Freq, nullptr, nullptr, "abc", kParamValueId,
         "Value: \"abc\" cannot be read. " + hint, 20, 20000, 1000},
        {"a decimal comma in Value", Freq, nullptr, nullptr, "2,5 kHz", kParamValueId,
         "Value: \"2,5 kHz\" cannot be read: decimals follow a point, not a comma. " + hint, 20, 20000, 1000},
        {"markup in Value", Freq, nullptr, nullptr, "<b>5", kParamValueId,
         "Value: \"<b>5\" cannot be read. " + hint, 20, 20000, 1000},
        {"a typo in Range Hi", Freq, nullptr, "10x", nullptr, kParamRangeHiId,
         "Range Hi: \"10x\" cannot be read. " + hint, 20, 20000, 1000},
        {"an empty Range Lo writes no other field", Freq, "", "10k", "5k", kParamRangeLoId,
         "Range Lo: Nothing was typed. " + hint, 20, 20000, 1000},
        {"a letter after a whole number", Whole, nullptr, nullptr, "3x", kParamValueId,
         "Value: \"3x\" cannot be read. Type a whole number (for example 4).", -10, 10, 2},
        {"a whole number truncated as a stored one", Whole, nullptr, nullptr, "-2.5", 0, "", -10, 10, -2},
        {"Range Hi below the limits", Filter, nullptr, "  5  ", nullptr, kParamRangeHiId,
         "Range Hi: \"  5  \" is out of range. Type a value from 20.0 Hz to 20.0 kHz.", 800, 12000, 1000},
        {"Range Lo above the limits", Filter, "50000", nullptr, nullptr, kParamRangeLoId,
         "Range Lo: \"50000\" is out of range. Type a value from 20.0 Hz to 20.0 kHz.", 800, 12000, 1000},
        {"Range Lo above Range Hi", Filter, "15k", nullptr, nullptr, kParamRangeLoId,
         "Range Lo (15.0 kHz) lies above Range Hi (12.0 kHz).\nPlease type a low end that is not above the "
         "high end",
         800, 12000, 1000},
        {"Range Hi below Range Lo", Filter, nullptr, "500", nullptr, kParamRangeHiId,
         "Range Lo (800 Hz) lies above Range Hi (500 Hz).\nPlease type a low end that is not above the high "
         "end",
         800, 12000, 1000},
        {"a range raised past its old high end", Filter, "15k", "18k", nullptr, 0, "", 15000, 18000, 15000},
        {"Value above the range", Filter, nullptr, nullptr, "50000", kParamValueId,
         "Value: \"50000\" is out of range. Type a value from 800 Hz to 12.0 kHz.", 800, 12000, 1000},
        {"Value below the range inside the limits", Filter, nullptr, nullptr, "500", kParamValueId,
         "Value: \"500\" is out of range. Type a value from 800 Hz to 12.0 kHz.", 800, 12000, 1000},
        {"Value outside the new range typed with it", Filter, "2k", "4k", "1k", kParamValueId,
         "Value: \"1k\" is out of range. Type a value from 2.00 kHz to 4.00 kHz.", 800, 12000, 1000},
        {"Value inside a widened range", Filter, "400", nullptr, " 500 Hz ", 0, "", 400, 12000, 500},
        {"a time too long", Time, nullptr, nullptr, "20000", kParamValueId,
         "Value: \"20000\" is out of range. Type a value from 0.00 ms to 10000 ms.", 0, 10000, 100},
        {"a negative time", Time, nullptr, nullptr, "-3 ms", kParamValueId,
         "Value: \"-3 ms\" is out of range. Type a value from 0.00 ms to 10000 ms.", 0, 10000, 100},
        {"a level too high", Level, nullptr, nullptr, "100", kParamValueId,
         "Value: \"100\" is out of range. Type a value from -60 to 30.0.", -60, 30, 0},
        {"a whole number past the range", Whole, nullptr, nullptr, "11", kParamValueId,
         "Value: \"11\" is out of range. Type a value from -10 to 10.", -10, 10, 2},
        {"a percentage typed with a narrowed range is a share of it", Share, nullptr, "50 %", "80 %", 0, "",
         0, 0.5f, 0.4f},
        {"a percentage past a widened range", Half, nullptr, "200 %", "150 %", kParamValueId,
         "Value: \"150 %\" is out of range. Type a value from 0.0 % to 100.0 %.", 0, 0.5f, 0.25f},
        {"a percentage inside a widened range", Half, nullptr, "200 %", "75 %", 0, "", 0, 1, 0.75f},
        // Range Lo moved: a percentage typed with it counts from the new low end.
        {"a percentage past a range with Range Lo raised", Share, "50 %", nullptr, "120 %", kParamValueId,
         "Value: \"120 %\" is out of range. Type a value from 0.0 % to 100.0 %.", 0, 1, 0.2f},
        {"a percentage below a range with Range Lo raised", Share, "50 %", nullptr, "-10 %", kParamValueId,
         "Value: \"-10 %\" is out of range. Type a value from 0.0 % to 100.0 %.", 0, 1, 0.2f},
        {"the top of a range with Range Lo raised", Share, "50 %", nullptr, "100 %", 0, "", 0.5f, 1, 1},
        {"a share of a range with Range Lo raised", Share, "50 %", nullptr, "40 %", 0, "", 0.5f, 1, 0.7f},
        {"a share of a range with Range Lo lowered", Upper, "-100 %", nullptr, "25 %", 0, "", 0, 1, 0.25f},
        {"a percentage past a range with Range Lo lowered", Upper, "-100 %", nullptr, "150 %", kParamValueId,
         "Value: \"150 %\" is out of range. Type a value from 0.0 % to 100.0 %.", 0.5f, 1, 0.75f},
        {"a percentage past a range with both ends moved", Upper, "-100 %", "50 %", "120 %", kParamValueId,
         "Value: \"120 %\" is out of range. Type a value from 0.0 % to 100.0 %.", 0.5f, 1, 0.75f},
        {"the top of a range with both ends moved", Upper, "-100 %", "50 %", "100 %", 0, "", 0, 0.75f, 0.75f},
        {"a share of a falling range with Range Lo moved", Fall, "20 %", nullptr, "50 %", 0, "", 0.8f, 0,
         0.4f},
        {"a percentage past a falling range with Range Lo moved", Fall, "20 %", nullptr, "120 %",
         kParamValueId, "Value: \"120 %\" is out of range. Type a value from 100.0 % to 0.0 %.", 1, 0, 0.5f},
        {"a ratio range in the order of its limits", Ratio, "2:1", "10:1", nullptr, 0, "", 0.5f, 0.1f, 0.5f},
        {"a ratio range crossed", Ratio, "10:1", "2:1", nullptr, kParamRangeLoId,
         "Range Lo (10.0:1) lies above Range Hi (2.0:1).\nPlease type a low end that is not above the high "
         "end",
         1, 0.01f, 0.5f},
        {"the high end typed back as the refusal names it", Low, nullptr, nullptr, "100.0 Hz", 0, "", 20,
         99.96f, 99.96f},
        {"past the high end the refusal names", Low, nullptr, nullptr, "100.1 Hz", kParamValueId,
         "Value: \"100.1 Hz\" is out of range. Type a value from 20.0 Hz to 100.0 Hz.", 20, 99.96f, 50},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RecordingMessages messages;
        TestEffect t;
        ADspParam* param = nullptr;
        switch (c.kind)
        {
        case Freq:
            param = t.a->makeParam<FreqParam>("A Cutoff", 20.0f, 20000.0f, 1000.0f);
            break;
        case Filter:
            param = t.a->makeParam<FreqParam>("A Cutoff", 20.0f, 20000.0f, 1000.0f);
            param->setRange(800.0f, 12000.0f);
            break;
        case Whole:
            param = t.a->steps;
            break;
        case Time:
            param = t.a->makeParam<TimeParam>("A Time", 0.0f, 10000.0f, 100.0f);
            break;
        case Level:
            param = t.a->makeParam<VolParam>("A Level", -60.0f, 30.0f, 0.0f);
            break;
        case Share:
            param = t.a->makeParam<PercentParam>("A Width", 0.0f, 1.0f, 0.2f);
            break;
        case Half:
            param = t.a->makeParam<PercentParam>("A Width", 0.0f, 1.0f, 0.25f);
            param->setRange(0.0f, 0.5f);
            break;
        case Ratio:
            param = t.a->makeParam<RatioParam>("A Ratio", 1.0f, 0.01f, 0.5f);
            break;
        case Low:
            param = t.a->makeParam<FreqParam>("A Cutoff", 20.0f, 20000.0f, 50.0f);
            param->setRange(20.0f, 99.96f);
            break;
        case Upper:
            param = t.a->makeParam<PercentParam>("A Width", 0.0f, 1.0f, 0.75f);
            param->setRange(0.5f, 1.0f);
            break;
        case Fall:
            param = t.a->makeParam<PercentParam>("A Width", 1.0f, 0.0f, 0.5f);
            break;
        }
        t.fx->pushUndo(true);
        OpenDialog o;
        o.d().SetParam(t.fx.get(), param);
        const std::string shown = c.refused ? textOf(o.d(), c.refused) : "";
        if (c.lo)
            type(o.d(), kParamRangeLoId, c.lo);
        if (c.hi)
            type(o.d(), kParamRangeHiId, c.hi);
        if (c.value)
            type(o.d(), kParamValueId, c.value);
        press(o.d(), kParamSaveCloseId);
        EXPECT_FLOAT_EQ(param->getMin(), c.min);
        EXPECT_FLOAT_EQ(param->getMax(), c.max);
        EXPECT_FLOAT_EQ(param->getTargetValue(), c.result);
        if (!c.refused)
        {
            EXPECT_TRUE(messages.requests.empty());
            EXPECT_EQ(gParamDlg, nullptr); // saved and closed
            continue;
        }
        EXPECT_EQ(messages.shown().size(), 1u);
        if (messages.shown().size() != 1u || gParamDlg != o.dialog)
        {
            ADD_FAILURE() << "not refused";
            continue;
        }
        EXPECT_EQ(htmlToPlainText(messages.shown()[0].first), c.message);
        EXPECT_EQ(messages.shown()[0].second, "Oops");
        EXPECT_EQ(t.fx->getUndoSnapshots().size(), 1u);
        EXPECT_EQ(textOf(o.d(), c.refused), shown); // the parameter's value again
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// The Save buttons follow whether anything is to be saved: a refused field
// goes back to what the parameter holds, and with nothing else edited they
// sleep again; a field typed back as it was loaded puts them to sleep too.
TEST(ParamDialog, SaveButtonsFollowWhatIsToBeSaved)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    struct Case
    {
        const char* what;
        const char* name; // typed first, null: left as loaded
        int field;
        const char* typed;  // then this into the field, null: what it was loaded with
        const char* before; // typed into the field before that, null: nothing
        bool save;          // Save changes pressed after
        bool awake;
    };
    const Case cases[] = {
        {"a refused value", nullptr, kParamValueId, "abc", nullptr, true, false},
        {"a value outside the range", nullptr, kParamValueId, "500", nullptr, true, false},
        {"a refused range end", nullptr, kParamRangeHiId, "1e9", nullptr, true, false},
        {"a refused value beside a new name", "A Drive", kParamValueId, "abc", nullptr, true, true},
        {"a value typed back as it was loaded", nullptr, kParamValueId, nullptr, "7", false, false},
        {"a name typed back as it was loaded", nullptr, kParamNameId, nullptr, "A Drive", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RecordingMessages messages;
        TestEffect t;
        t.fx->setParamExported(t.a->gain, true);
        OpenDialog o;
        o.d().SetParam(t.fx.get(), t.a->gain);
        const std::string loaded = textOf(o.d(), c.field);
        if (c.name)
            type(o.d(), kParamNameId, c.name);
        if (c.before)
        {
            type(o.d(), c.field, c.before);
            EXPECT_TRUE(isEnabled(o.d(), kParamSaveId));
        }
        type(o.d(), c.field, c.typed ? c.typed : loaded);
        if (c.save)
        {
            EXPECT_TRUE(isEnabled(o.d(), kParamSaveId));
            press(o.d(), kParamSaveId);
            ASSERT_EQ(messages.shown().size(), 1u);
            EXPECT_EQ(textOf(o.d(), c.field), loaded);
        }
        EXPECT_EQ(isEnabled(o.d(), kParamSaveId), c.awake);
        EXPECT_EQ(isEnabled(o.d(), kParamSaveCloseId), c.awake);
        if (!c.awake)
            continue;
        // What is left to save is saved.
        press(o.d(), kParamSaveId);
        EXPECT_EQ(t.a->gain->getName(), c.name);
        EXPECT_FLOAT_EQ(t.a->gain->getTargetValue(), 50.0f);
        EXPECT_FALSE(isEnabled(o.d(), kParamSaveId));
    }
}

// Every control of the dialog, changed alone, wakes the Save buttons; put
// back alone as it was loaded, they sleep again; changed alone and saved,
// the change reaches the parameter and they sleep.
TEST(ParamDialog, EachControlChangedAloneWakesTheSaveButtons)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    ScriptedPrompts prompts;
    RecordingMessages messages;
    using Step = std::function<void(CEditParamDlg&)>;
    using Check = std::function<bool(const TestEffect&)>;
    enum Load
    {
        Gain,   // shown in the plug-in, smoothing at divisor 4, chaos off, linear
        Hidden, // the same, not shown in the plug-in
        Mode,   // the choice parameter at "Hard"
        Sample, // the sample's file name
    };
    struct Case
    {
        const char* what;
        Load load;
        std::function<void(ADspParam&)> prepare; // before loading, null: nothing
        Step change, back;                       // back puts the control alone back as loaded
        Check saved;
    };
    const auto typing = [](int id, const char* text) { return [=](CEditParamDlg& d) { type(d, id, text); }; };
    const auto ticking = [](int id, bool on) { return [=](CEditParamDlg& d) { tick(d, id, on); }; };
    const auto choosing = [](int id) { return [=](CEditParamDlg& d) { chooseRadio(d, id); }; };
    const auto taper = [](int t) { return [=](const TestEffect& e) { return e.a->gain->getTaper() == t; }; };
    const Case cases[] = {
        {"Value", Gain, nullptr, typing(kParamValueId, "60"), typing(kParamValueId, "50.00"),
         [](const TestEffect& t) { return t.a->gain->getTargetValue() == 60.0f; }},
        {"Range Lo", Gain, nullptr, typing(kParamRangeLoId, "10"), typing(kParamRangeLoId, "0.00"),
         [](const TestEffect& t) { return t.a->gain->getMin() == 10.0f; }},
        {"Range Hi", Gain, nullptr, typing(kParamRangeHiId, "90"), typing(kParamRangeHiId, "100.00"),
         [](const TestEffect& t) { return t.a->gain->getMax() == 90.0f; }},
        {"Name", Gain, nullptr, typing(kParamNameId, "Drive"), typing(kParamNameId, "A Gain"),
         [](const TestEffect& t) { return t.a->gain->getName() == "Drive"; }},
        {"Show in plugin unticked", Gain, [](ADspParam& p) { p.setSmoothing(false); },
         ticking(kParamShowInPluginId, false), ticking(kParamShowInPluginId, true),
         [](const TestEffect& t) { return !t.fx->isParamExported(t.a->gain); }},
        {"Show in plugin ticked", Hidden, [](ADspParam& p) { p.setSmoothing(false); },
         ticking(kParamShowInPluginId, true), ticking(kParamShowInPluginId, false),
         [](const TestEffect& t) { return t.fx->isParamExported(t.a->gain); }},
        {"Smoothing unticked", Gain, nullptr, ticking(kParamSmoothingId, false),
         ticking(kParamSmoothingId, true), [](const TestEffect& t) { return !t.a->gain->isSmoothing(); }},
        {"Smoothing ticked", Gain, [](ADspParam& p) { p.setSmoothing(false); },
         ticking(kParamSmoothingId, true), ticking(kParamSmoothingId, false),
         [](const TestEffect& t) { return t.a->gain->isSmoothing(); }},
        {"the smoothing slider", Gain, nullptr,
         [](CEditParamDlg& d) { slide(d, kParamSmoothingSliderId, 8); },
         [](CEditParamDlg& d) { slide(d, kParamSmoothingSliderId, 4); },
         [](const TestEffect& t) { return t.a->gain->getSmoothingRate() == 0.125f; }},
        {"Enable chaos ticked", Gain, nullptr, ticking(kParamChaosId, true), ticking(kParamChaosId, false),
         [](const TestEffect& t) { return t.a->gain->isChaosEnabled(); }},
        {"Enable chaos unticked", Gain, [](ADspParam& p) { p.setChaosEnabled(true); },
         ticking(kParamChaosId, false), ticking(kParamChaosId, true),
         [](const TestEffect& t) { return !t.a->gain->isChaosEnabled(); }},
        {"Logarithmic", Gain, nullptr, choosing(kParamLogId), choosing(kParamLinearId),
         taper(TaperLogarithmic)},
        {"Inverse logarithmic", Gain, nullptr, choosing(kParamInvLogId), choosing(kParamLinearId),
         taper(TaperInverseLogarithmic)},
        {"Linear", Gain, [](ADspParam& p) { p.setTaper(TaperLogarithmic); }, choosing(kParamLinearId),
         choosing(kParamLogId), taper(TaperLinear)},
        {"Inverse logarithmic from logarithmic", Gain, [](ADspParam& p) { p.setTaper(TaperLogarithmic); },
         choosing(kParamInvLogId), choosing(kParamLogId), taper(TaperInverseLogarithmic)},
        {"the choice", Mode, nullptr, [](CEditParamDlg& d) { chooseItem(d, kParamChoiceId, 2); },
         [](CEditParamDlg& d) { chooseItem(d, kParamChoiceId, 1); },
         [](const TestEffect& t) { return t.a->mode->getIndex() == 2; }},
        {"the sample through Browse", Sample, nullptr,
         [&prompts](CEditParamDlg& d)
         {
             prompts.files.push_back("/samples/loops/break.wav");
             press(d, kParamBrowseId);
         },
         typing(kParamValueId, "/samples/drums/kick.wav"),
         [](const TestEffect& t) { return t.a->sample->getFileName() == "/samples/loops/break.wav"; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestEffect t;
        ADspParam* gain = t.a->gain;
        t.fx->setParamExported(gain, c.load != Hidden);
        gain->setSmoothing(true);
        gain->setSmoothingRate(0.25f);
        gain->setChaosEnabled(false);
        gain->setTaper(TaperLinear);
        t.a->mode->setIndex(1);
        t.a->sample->setFileName("/samples/drums/kick.wav");
        if (c.prepare)
            c.prepare(*gain);
        ADspParam* loaded = c.load == Mode ? t.a->mode : c.load == Sample ? t.a->sample : gain;
        OpenDialog o;
        o.d().SetParam(t.fx.get(), loaded);
        EXPECT_FALSE(isEnabled(o.d(), kParamSaveId)) << "loaded";
        c.change(o.d());
        EXPECT_TRUE(isEnabled(o.d(), kParamSaveId)) << "changed alone";
        EXPECT_TRUE(isEnabled(o.d(), kParamSaveCloseId)) << "changed alone";
        c.back(o.d());
        EXPECT_FALSE(isEnabled(o.d(), kParamSaveId)) << "put back";
        EXPECT_FALSE(isEnabled(o.d(), kParamSaveCloseId)) << "put back";
        c.change(o.d());
        if (!isEnabled(o.d(), kParamSaveId))
            continue; // nothing to press: the change did not wake them above
        press(o.d(), kParamSaveId);
        EXPECT_TRUE(c.saved(t));
        EXPECT_FALSE(isEnabled(o.d(), kParamSaveId)) << "saved";
        EXPECT_TRUE(messages.requests.empty());
    }
}

TEST(ParamDialog, ChoiceParameter)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    TestEffect t;
    t.a->mode->setIndex(1);
    OpenDialog o;
    o.d().SetParam(t.fx.get(), t.a->mode);
    auto* combo = static_cast<wxComboBox*>(o.d().FindWindow(kParamChoiceId));
    ASSERT_EQ(combo->GetCount(), 3u);
    EXPECT_EQ(combo->GetString(0), "Soft");
    EXPECT_EQ(combo->GetString(2), "Fold");
    EXPECT_EQ(combo->GetSelection(), 1);
    EXPECT_TRUE(isEnabled(o.d(), kParamChoiceId));
    for (int id : {kParamValueId, kParamRangeLoId, kParamRangeHiId, kParamBrowseId})
        EXPECT_FALSE(isEnabled(o.d(), id)) << id;
    chooseItem(o.d(), kParamChoiceId, 2);
    EXPECT_TRUE(isEnabled(o.d(), kParamSaveId));
    press(o.d(), kParamSaveId);
    EXPECT_EQ(t.a->mode->getIndex(), 2);
    EXPECT_FLOAT_EQ(t.a->mode->getMin(), 0.0f);
    EXPECT_FLOAT_EQ(t.a->mode->getMax(), 1.0f);
}

TEST(ParamDialog, ParameterThatCannotSmooth)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    TestEffect t;
    t.fx->setParamExported(t.a->steps, true);
    OpenDialog o;
    o.d().SetParam(t.fx.get(), t.a->steps);
    for (int id : {kParamSmoothingId, kParamSmoothingSliderId})
        EXPECT_FALSE(isEnabled(o.d(), id)) << id;
    tick(o.d(), kParamShowInPluginId, true);
    EXPECT_FALSE(isEnabled(o.d(), kParamSmoothingId));
    EXPECT_TRUE(isEnabled(o.d(), kParamChaosId));
    type(o.d(), kParamValueId, "-3");
    press(o.d(), kParamSaveId);
    EXPECT_FLOAT_EQ(t.a->steps->getTargetValue(), -3.0f);
    EXPECT_FALSE(t.a->steps->isSmoothing());
}

TEST(ParamDialog, SampleFileThroughBrowse)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    ScriptedPrompts prompts;
    RecordingMessages messages;
    TestEffect t;
    FilenameParam* file = t.a->sample;
    file->setFileName("/samples/drums/kick.wav");
    OpenDialog o;
    o.d().SetParam(t.fx.get(), file);
    EXPECT_EQ(textOf(o.d(), kParamValueId), "/samples/drums/kick.wav");
    EXPECT_TRUE(isEnabled(o.d(), kParamBrowseId));
    EXPECT_FALSE(isEnabled(o.d(), kParamRangeLoId));
    EXPECT_FALSE(isEnabled(o.d(), kParamRangeHiId));
    EXPECT_FALSE(isEnabled(o.d(), kParamChoiceId));

    // Cancelled: nothing changes.
    press(o.d(), kParamBrowseId);
    ASSERT_EQ(prompts.choosers.size(), 1u);
    EXPECT_EQ(prompts.choosers[0].message, "Open wave file");
    EXPECT_EQ(prompts.choosers[0].folder, "/samples/drums");
    EXPECT_EQ(prompts.choosers[0].wildcard, "Wave files (*.wav)|*.wav;*.WAV");
    EXPECT_EQ(textOf(o.d(), kParamValueId), "/samples/drums/kick.wav");
    EXPECT_FALSE(isEnabled(o.d(), kParamSaveId));

    // Chosen: shown, and written by Save.
    prompts.files.push_back("/samples/loops/break.wav");
    press(o.d(), kParamBrowseId);
    EXPECT_EQ(textOf(o.d(), kParamValueId), "/samples/loops/break.wav");
    EXPECT_EQ(file->getFileName(), "/samples/drums/kick.wav"); // not before Save
    press(o.d(), kParamSaveId);
    EXPECT_EQ(file->getFileName(), "/samples/loops/break.wav");
    EXPECT_TRUE(messages.requests.empty());

    // A file name that the effect file could not keep is refused.
    type(o.d(), kParamValueId, "/samples/two\nlines.wav");
    press(o.d(), kParamSaveId);
    EXPECT_EQ(file->getFileName(), "/samples/loops/break.wav");
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].first, kBadFileNameMessage);
}

// The factory Slapback as an effect file edited elsewhere leaves it: its
// Time renamed in Latin-1 on its module's row, on the panel and in each
// preset. The dialog shows the name with its byte written out; a save that
// leaves the name as shown keeps its very bytes, in the effect, in its
// saved text and in the presets that find the parameter by it; so does a
// name with more typed after it; what the designer typed is taken as typed,
// a look-alike of a written-out byte too, which then shows otherwise than
// the byte.
TEST(ParamDialog, ANameThatIsNotUtf8ShowsWrittenOutAndIsKeptUnlessEdited)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    registerAllModules();
    const std::string latin1 = "Tim\xE9";
    const std::string text =
        sdxtest::factoryEffectWithParamRenamed("Delays/Slapback.pub", "Slapback", "Time", latin1);
    using Edit = std::function<void(CEditParamDlg&)>;
    struct Case
    {
        const char* what;
        Edit edit; // besides the value typed
        std::string name;
        std::string shownAgain; // in the dialog opened on it again
    };
    const Case cases[] = {
        {"the name left as shown", [](CEditParamDlg&) {}, latin1, "Tim\\xE9"},
        {"the name with more typed after it", [](CEditParamDlg& d) { type(d, kParamNameId, "Tim\\xE9 X"); },
         latin1 + " X", "Tim\\xE9 X"},
        {"the name changed, then typed as it showed",
         [](CEditParamDlg& d)
         {
             type(d, kParamNameId, "Tempo");
             type(d, kParamNameId, "Tim\\xE9");
         },
         "Tim\\xE9", "Tim\\\\xE9"},
        {"the name typed over", [](CEditParamDlg& d) { type(d, kParamNameId, "Gap"); }, "Gap", "Gap"},
        {"the name typed with its character", [](CEditParamDlg& d) { type(d, kParamNameId, "Tim\xC3\xA9"); },
         "Tim\xC3\xA9", "Tim\xC3\xA9"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RecordingMessages messages;
        CompoundModule fx(kCompoundTypeId, "Slapback", 44100, nullptr);
        ASSERT_TRUE(fx.loadFromText(text));
        const auto exposed = [](CompoundModule& effect, const std::string& name) -> ADspParam*
        {
            for (ADspParam* p : effect.getParams())
                if (p->getName() == name)
                    return p;
            return nullptr;
        };
        ADspParam* time = exposed(fx, latin1);
        ASSERT_NE(time, nullptr);
        OpenDialog o;
        o.d().SetParam(&fx, time);
        EXPECT_EQ(o.title(), "Tim\\xE9");
        EXPECT_EQ(textOf(o.d(), kParamNameId), "Tim\\xE9");
        c.edit(o.d());
        type(o.d(), kParamValueId, "120");
        press(o.d(), kParamSaveId);
        EXPECT_EQ(time->getName(), c.name);
        EXPECT_FLOAT_EQ(time->getTargetValue(), 120.0f);
        EXPECT_TRUE(messages.requests.empty());
        o.d().SetParam(&fx, time);
        EXPECT_EQ(textOf(o.d(), kParamNameId), c.shownAgain);

        // Saved, the name stands where it stood: its module's row, the
        // panel and the three presets; opened again, the presets set it.
        std::string saved;
        fx.serialize(saved);
        EXPECT_EQ(sdxtest::fieldsReading(saved, c.name), 5);
        CompoundModule reopened(kCompoundTypeId, "Slapback", 44100, nullptr);
        ASSERT_TRUE(reopened.loadFromText(saved));
        ADspParam* again = exposed(reopened, c.name);
        ASSERT_NE(again, nullptr);
        reopened.applyPresetAt(1); // "Tight Double": 40 ms
        EXPECT_FLOAT_EQ(again->getTargetValue(), 40.0f);
    }
}

// A name edited with the keyboard where what was pasted or deleted lies
// beside written-out characters that read the same: the edit is taken where
// the designer made it, and what the field shows is what is saved, in the
// effect's text and when the dialog shows the name again.
TEST(ParamDialog, ANameEditedWithTheKeysIsSavedAsItShows)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    registerAllModules();
    struct Case
    {
        const char* what;
        std::string name;  // the parameter's bytes
        std::string shown; // what the field shows first
        long from, to;     // the caret or the selection
        std::string paste; // put on the clipboard first
        std::vector<std::string> keys;
        std::string shownAfter, saved;
    };
    const Case cases[] = {
        {"\\xE9 pasted just before the byte E9",
         "a\xE9",
         "a\\xE9",
         1,
         1,
         "\\xE9",
         {"ctrl+v"},
         "a\\\\xE9\\xE9",
         "a\\xE9\xE9"},
        // Two backslashes, "c", one backslash, "X41": the first two show as
        // they are, the last doubled.
        {"the first three characters of \\\\c\\\\X41 deleted",
         "\\\\c\\X41",
         "\\\\c\\\\X41",
         0,
         3,
         "",
         {"Delete"},
         "\\\\X41",
         "\\X41"},
        {"a backslash typed before the byte, then undone",
         "a\xE9",
         "a\\xE9",
         1,
         1,
         "",
         {"backslash", "ctrl+z"},
         "a\\xE9",
         "a\xE9"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string text =
            sdxtest::factoryEffectWithParamRenamed("Delays/Slapback.pub", "Slapback", "Time", c.name);
        CompoundModule fx(kCompoundTypeId, "Slapback", 44100, nullptr);
        ASSERT_TRUE(fx.loadFromText(text));
        ADspParam* time = nullptr;
        for (ADspParam* p : fx.getParams())
            if (p->getName() == c.name)
                time = p;
        ASSERT_NE(time, nullptr);
        OpenDialog o;
        o.d().SetParam(&fx, time);
        o.d().Show();
        auto* field = static_cast<wxTextCtrl*>(o.d().FindWindow(kParamNameId));
        EXPECT_EQ(field->GetValue().utf8_string(), c.shown);
        if (!c.paste.empty())
        {
            ASSERT_TRUE(wxTheClipboard->Open());
            wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(c.paste)));
            wxTheClipboard->Close();
        }
        ASSERT_TRUE(wxtest::focusWindow(o.d()))
            << "no XTest on this server, or the dialog never had the keys";
        field->SetFocus();
        ASSERT_TRUE(wxtest::waitUntil(
            [&]
            {
                wxtest::syncWithServer();
                return wxWindow::FindFocus() == field;
            }));
        field->SetSelection(c.from, c.to);
        for (const std::string& key : c.keys)
            ASSERT_TRUE(wxtest::pressKeys(key));
        EXPECT_TRUE(wxtest::waitUntil(
            [&]
            {
                wxtest::syncWithServer();
                return field->GetValue().utf8_string() == c.shownAfter;
            }))
            << field->GetValue().utf8_string();
        if (c.saved == c.name)
        {
            // Back as it was: nothing to save.
            EXPECT_FALSE(isEnabled(o.d(), kParamSaveId));
            continue;
        }
        press(o.d(), kParamSaveId);
        EXPECT_EQ(time->getName(), c.saved);
        std::string saved;
        fx.serialize(saved);
        EXPECT_EQ(sdxtest::fieldsReading(saved, c.saved), 5); // its row, the panel, the three presets
        o.d().SetParam(&fx, time);
        EXPECT_EQ(field->GetValue().utf8_string(), c.shownAfter);
    }
}

// A sample's file on a disk named in another encoding: its name shows
// written out and is kept through a save of something else; a choice named
// so shows written out too.
TEST(ParamDialog, AFileNameAndAChoiceThatAreNotUtf8ShowWrittenOut)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    ScriptedPrompts prompts;
    RecordingMessages messages;
    TestEffect t;
    const std::string latin1 = "/samples/caf\xE9/kick.wav";
    t.a->sample->setFileName(latin1);
    OpenDialog o;
    o.d().SetParam(t.fx.get(), t.a->sample);
    EXPECT_EQ(textOf(o.d(), kParamValueId), "/samples/caf\\xE9/kick.wav");
    tick(o.d(), kParamShowInPluginId, true);
    press(o.d(), kParamSaveId);
    EXPECT_TRUE(t.fx->isParamExported(t.a->sample));
    EXPECT_EQ(t.a->sample->getFileName(), latin1);
    // Browse starts in the file's own folder.
    press(o.d(), kParamBrowseId);
    ASSERT_EQ(prompts.choosers.size(), 1u);
    EXPECT_EQ(prompts.choosers[0].folder, "/samples/caf\xE9");
    type(o.d(), kParamValueId, "/samples/kick.wav");
    press(o.d(), kParamSaveId);
    EXPECT_EQ(t.a->sample->getFileName(), "/samples/kick.wav");

    t.a->mode->setItems({"Soft", "H\xE4rd", "Fold"});
    t.a->mode->setIndex(1);
    o.d().SetParam(t.fx.get(), t.a->mode);
    auto* combo = static_cast<wxComboBox*>(o.d().FindWindow(kParamChoiceId));
    ASSERT_EQ(combo->GetCount(), 3u);
    EXPECT_EQ(combo->GetString(1), "H\\xE4rd");
    EXPECT_EQ(combo->GetSelection(), 1);
    EXPECT_TRUE(messages.requests.empty());
}

TEST(ParamDialog, TheCloseBoxAndEscapeDestroyTheDialog)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    for (bool escape : {false, true})
    {
        SCOPED_TRACE(escape ? "Escape" : "close box");
        TestEffect t;
        auto* dialog = new CEditParamDlg;
        gParamDlg = dialog;
        dialog->SetParam(t.fx.get(), t.a->gain);
        dialog->Show();
        type(*dialog, kParamValueId, "99");
        if (escape)
            pressEscape(*dialog, [] { return gParamDlg == nullptr; });
        else
            dialog->Close();
        EXPECT_EQ(gParamDlg, nullptr);
        EXPECT_FLOAT_EQ(t.a->gain->getTargetValue(), 50.0f); // closing saves nothing
        deletePendingWindows();
        EXPECT_FALSE(windowExists(kParamDialogId));
    }
}

TEST(ParamDialog, HelpOpensItsPage)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    RecordingMessages messages;
    TestEffect t;
    OpenDialog o;
    o.d().SetParam(t.fx.get(), t.a->gain);
    press(o.d(), kParamHelpId);
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].kind, MessageKind::Help);
    EXPECT_EQ(messages.requests[0].text, "Messages/editparam.html");
    EXPECT_EQ(messages.requests[0].title, "Parameter properties help");
}

} // namespace
