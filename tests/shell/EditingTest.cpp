// Careful editing keeps a designer's work: the parameter dialog reads back
// what it shows, and every edit is one undo step that brings the effect back
// exactly as it stood, module positions included. Modules come in by a real
// drag and drop under Xvfb, the dialog is worked through its controls, and
// Undo is the main frame's command.
#include "CanvasTestSupport.h"

#include "workbench/dialogs/DialogIds.h"
#include "workbench/dialogs/ParamDialog.h"
#include "workbench/shell/CommandIds.h"
#include "workbench/shell/LibraryDragObject.h"
#include "workbench/shell/MainFrame.h"

#include "support/PointerDrag.h"
#include "support/RealKeys.h"

#include <wx/sashwin.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace canvastest;

namespace shelltest
{
bool saveScreenshot(const std::string& path);
}

namespace
{

std::string textOf(CompoundModule* fx)
{
    std::string text;
    fx->serialize(text);
    return text;
}

// The Xvfb screen, for a person to look at, when SDX_SCREENSHOT_DIR names a folder.
void screenshot(const std::string& name)
{
    if (const char* dir = std::getenv("SDX_SCREENSHOT_DIR"); dir && *dir)
    {
        // The toolkit paints on its frame clock, inside a running event loop.
        EXPECT_TRUE(wxtest::waitForPaint());
        EXPECT_TRUE(shelltest::saveScreenshot(std::string(dir) + "/" + name + ".png"));
    }
}

class Editing : public CanvasTest
{
  protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        gRootAlgorithmFrame->SetSize(900, 600);
        shelltest::pump();
        canvas()->Render();
    }
    void TearDown() override
    {
        if (gParamDlg)
            gParamDlg->CloseDialog();
        mSource.reset();
        CanvasTest::TearDown();
    }

    // A library item dragged with the pointer from a drag source onto the
    // canvas point; the module it made, or null when the drop did not land.
    ADspModule* drop(const char* name, int typeId, wxPoint at)
    {
        if (!mSource)
        {
            const wxSize screen = wxGetDisplaySize();
            mSource = std::make_unique<wxtest::DragSourceWindow>(
                wxPoint(screen.GetWidth() - 80, screen.GetHeight() - 80),
                std::function<std::unique_ptr<wxDataObject>()>{});
            shelltest::pump();
        }
        const size_t before = effect()->getChildren().size();
        mSource->reset(
            [name, typeId]
            {
                const CLibraryItemData item(name, typeId);
                return std::make_unique<CLibraryDragObject>(&item);
            });
        mSource->Raise(); // over the workbench's windows, which the dialogs may have raised
        shelltest::pump();
        const bool ended =
            wxtest::dragWithPointer({mSource->pressPoint(), [&] {
                                         return canvas()->ClientToScreen(canvas()->CalcScrolledPosition(at));
                                     }});
        shelltest::pump();
        if (!ended || mSource->result() != wxDragCopy || effect()->getChildren().size() != before + 1)
            return nullptr;
        canvas()->Render();
        return effect()->getChildren().back().get();
    }

    ParamView* rowOf(const ADspModule* m, const std::string& name)
    {
        for (auto& p : viewOf(m)->paramViews)
            if (p->param.load() && p->param.load()->getName() == name)
                return p.get();
        return nullptr;
    }

    // Opens the parameter dialog on a row by a double-click, as the designer does.
    CEditParamDlg* openDialog(const ADspModule* m, const std::string& name)
    {
        ParamView* row = rowOf(m, name);
        if (!row)
            return nullptr;
        doubleClick(centre(*row));
        shelltest::pump();
        return gParamDlg;
    }

    // Types a value into the open dialog and presses "Save changes".
    void saveValue(const std::string& text)
    {
        ASSERT_NE(gParamDlg, nullptr);
        wxtest::type(*gParamDlg, kParamValueId, text);
        wxtest::click(*gParamDlg, kParamSaveId);
        shelltest::pump();
    }

    void undo()
    {
        wb->command(ID_UNDO);
        shelltest::pump();
    }

    std::unique_ptr<wxtest::DragSourceWindow> mSource;
};

} // namespace

// A Low Pass's Freq shown in kHz and its range in Hz and kHz come back as
// they were from "Save and close"; typed values read in their units.
TEST_F(Editing, TheParameterDialogKeepsAFrequencyAndItsRange)
{
    ADspModule* lowPass = drop("Low Pass", moduletype::kLpModuleStereo, {60, 420}); // beside the dialog
    ASSERT_NE(lowPass, nullptr) << "the drag and drop did not reach the canvas";
    ADspParam* freq = lowPass->getParams()[0];
    ASSERT_EQ(freq->getName(), "Freq");
    ASSERT_NE(openDialog(lowPass, "Freq"), nullptr);
    EXPECT_EQ(gParamDlg->getParam(), freq);
    EXPECT_EQ(wxtest::textOf(*gParamDlg, kParamValueId), "1.00 kHz");
    EXPECT_EQ(wxtest::textOf(*gParamDlg, kParamRangeLoId), "20.0 Hz");
    EXPECT_EQ(wxtest::textOf(*gParamDlg, kParamRangeHiId), "20.0 kHz");
    wxtest::tick(*gParamDlg, kParamShowInPluginId, true);
    screenshot("low-pass-freq-dialog");
    wxtest::click(*gParamDlg, kParamSaveCloseId);
    shelltest::pump();
    EXPECT_EQ(gParamDlg, nullptr);
    EXPECT_TRUE(effect()->isParamExported(freq));
    EXPECT_FLOAT_EQ(freq->getTargetValue(), 1000.0f);
    EXPECT_FLOAT_EQ(freq->getMin(), 20.0f);
    EXPECT_FLOAT_EQ(freq->getMax(), 20000.0f);
    EXPECT_EQ(freq->formatValue(), "1.00 kHz");

    // Values typed afterwards, in either unit or none, are what they say.
    ASSERT_NE(openDialog(lowPass, "Freq"), nullptr);
    struct Case
    {
        const char* typed;
        float value;
    };
    for (const Case& c :
         {Case{"2.5 kHz", 2500.0f}, Case{"440 Hz", 440.0f}, Case{"15000", 15000.0f}, Case{"12khz", 12000.0f}})
    {
        SCOPED_TRACE(c.typed);
        saveValue(c.typed);
        EXPECT_FLOAT_EQ(freq->getTargetValue(), c.value);
        EXPECT_FLOAT_EQ(freq->getMin(), 20.0f);
        EXPECT_FLOAT_EQ(freq->getMax(), 20000.0f);
    }
    screenshot("low-pass-freq-typed");
}

// New stereo, a volume dropped in the middle, a second module dropped,
// Undo: the second goes and the first stays where it was put.
TEST_F(Editing, UndoAfterADropLeavesEveryOtherModuleWhereItStood)
{
    std::vector<std::string> states{textOf(effect())};
    ADspModule* volume = drop("Volume (stereo)", moduletype::kVolumeSt, {300, 220});
    ASSERT_NE(volume, nullptr) << "the drag and drop did not reach the canvas";
    EXPECT_EQ(volume->getX(), 300);
    EXPECT_EQ(volume->getY(), 220);
    states.push_back(textOf(effect()));
    // The step is the effect as it stands once the module is placed.
    EXPECT_EQ(effect()->getUndoSnapshots().back(), states.back());
    ASSERT_NE(drop("Delay (stereo)", moduletype::kModDelayS, {600, 120}), nullptr);
    EXPECT_EQ(effect()->getUndoSnapshots().back(), textOf(effect()));
    const wxPoint inAt(ofType(moduletype::kStereoAudioIn)->getX(),
                       ofType(moduletype::kStereoAudioIn)->getY());
    screenshot("before-undo");

    undo();
    EXPECT_EQ(ofType(moduletype::kModDelayS), nullptr);
    volume = ofType(moduletype::kVolumeSt);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->getX(), 300);
    EXPECT_EQ(volume->getY(), 220);
    EXPECT_EQ(ofType(moduletype::kStereoAudioIn)->getX(), inAt.x);
    EXPECT_EQ(ofType(moduletype::kStereoAudioIn)->getY(), inAt.y);
    EXPECT_EQ(textOf(effect()), states[1]);
    screenshot("undo-after-drop");

    undo();
    EXPECT_EQ(textOf(effect()), states[0]);
    EXPECT_EQ(ofType(moduletype::kVolumeSt), nullptr);
}

// Dialog saves, a value drag and a drop are one step each: every Undo takes
// back exactly the last of them, back to the new effect.
TEST_F(Editing, EveryUndoTakesBackOneEditOnly)
{
    ADspModule* lowPass = drop("Low Pass", moduletype::kLpModuleStereo, {300, 200});
    ASSERT_NE(lowPass, nullptr) << "the drag and drop did not reach the canvas";
    std::vector<std::string> states{textOf(effect())};
    ADspParam* freq = lowPass->getParams()[0];

    ASSERT_NE(openDialog(lowPass, "Freq"), nullptr);
    for (const char* typed : {"2 kHz", "3 kHz", "4 kHz", "5 kHz"})
    {
        saveValue(typed);
        states.push_back(textOf(effect()));
    }
    wxtest::tick(*gParamDlg, kParamShowInPluginId, true);
    wxtest::click(*gParamDlg, kParamSaveId);
    shelltest::pump();
    ASSERT_TRUE(effect()->isParamExported(freq));
    states.push_back(textOf(effect()));
    // A save that changes nothing is no step.
    const size_t steps = effect()->getUndoSnapshots().size();
    saveValue("5000 Hz"); // typed otherwise than shown, the value it holds
    EXPECT_EQ(effect()->getUndoSnapshots().size(), steps);
    gParamDlg->CloseDialog();
    shelltest::pump();

    // A value drag, in several moves, is one step.
    const wxPoint row = centre(*rowOf(lowPass, "Freq"));
    mouse(wxEVT_LEFT_DOWN, row);
    for (int dy : {5, 10, 20, 30})
        mouse(wxEVT_MOTION, row + wxPoint(0, dy));
    mouse(wxEVT_LEFT_UP, row + wxPoint(0, 30));
    EXPECT_LT(freq->getTargetValue(), 5000.0f);
    states.push_back(textOf(effect()));

    ASSERT_NE(drop("Volume (stereo)", moduletype::kVolumeSt, {520, 300}), nullptr);

    for (size_t k = states.size(); k-- > 0;)
    {
        SCOPED_TRACE("undo back to state " + std::to_string(k));
        undo();
        EXPECT_EQ(textOf(effect()), states[k]);
    }
    EXPECT_NE(ofType(moduletype::kLpModuleStereo), nullptr);
    EXPECT_EQ(ofType(moduletype::kVolumeSt), nullptr);
}

// The dialog keeps the keyboard on one of its controls through every
// reload, pressed on the keyboard: once the designer is back in the dialog
// (by its title bar, which focuses no control), a menu key (F3, the library
// pane) works from it at once after each, and Escape closes it at the end.
TEST_F(Editing, TheParameterDialogKeepsTheKeysThroughItsReloads)
{
    add(moduletype::kLpModuleStereo, 60, 420);                             // beside the dialog
    auto lowPass = [this] { return ofType(moduletype::kLpModuleStereo); }; // Undo replaces it
    ASSERT_NE(openDialog(lowPass(), "Freq"), nullptr);
    CEditParamDlg* const dialog = gParamDlg;
    auto focusOn = [dialog](int id)
    {
        wxWindow* control = dialog->FindWindow(id);
        if (!wxtest::focusWindow(*dialog))
            return false;
        control->SetFocus();
        return wxtest::runUntil([control] { return wxWindow::FindFocus() == control; });
    };
    // A value moved on the canvas, with the main window holding the keys as
    // a click there gives them.
    auto dragRow = [&](const char* name)
    {
        ASSERT_TRUE(wxtest::focusWindow(*wb->frame()));
        const wxPoint row = centre(*rowOf(lowPass(), name));
        drag(row, row + wxPoint(0, 20));
    };
    struct Reload
    {
        const char* what;
        std::function<void()> run;
    };
    const Reload reloads[] = {
        {"a drag on another row of the canvas", [&] { dragRow("Q"); }},
        {"a drag on the row shown", [&] { dragRow("Q"); }},
        {"Save changes pressed",
         [&]
         {
             wxtest::type(*dialog, kParamValueId, "2"); // the Q shown since the drag
             ASSERT_TRUE(focusOn(kParamSaveId));
             ASSERT_TRUE(wxtest::pressKeys("space"));
             EXPECT_TRUE(wxtest::runUntil([&] { return !dialog->FindWindow(kParamSaveId)->IsEnabled(); }))
                 << "Space did not press Save";
         }},
        {"Undo pressed in the dialog",
         [&]
         {
             const std::string before = textOf(effect());
             ASSERT_TRUE(focusOn(kParamLinearId));
             ASSERT_TRUE(wxtest::pressKeys("ctrl+z"));
             EXPECT_TRUE(wxtest::runUntil([&] { return textOf(effect()) != before; })) << "nothing undone";
         }},
    };
    wxSashWindow* library = wb->frame()->GetLibraryPane();
    for (const Reload& r : reloads)
    {
        SCOPED_TRACE(r.what);
        r.run();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(gParamDlg, dialog);
        ASSERT_TRUE(wxtest::focusWindow(*dialog));
        const bool shown = library->IsShown();
        ASSERT_TRUE(wxtest::pressKeys("F3"));
        EXPECT_TRUE(wxtest::runUntil([&] { return library->IsShown() != shown; }))
            << "the dialog lost the keys";
        if (library->IsShown() != shown)
            wb->command(ID_TOGGLE_LIBRARY);
    }
    ASSERT_TRUE(wxtest::pressKeys("Escape"));
    EXPECT_TRUE(wxtest::runUntil([] { return gParamDlg == nullptr; })) << "Escape after the reloads";
}
