// Shared ground of the plug-in window tests: a started workbench with an
// effect whose front panel is known, synthetic mouse and key events for the
// panel's window, and the engine run directly to judge the sound.
#pragma once

#include "shell/ShellTestSupport.h"

#include <functional>
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <wx/event.h>

class ADspParam;
class CompoundModule;
class CPluginEditorFrame;
class PluginParamView;
class wxDialog;
class wxWindow;

namespace pwtest
{

using namespace shelltest;

// Where the test effect's controls stand on its 500 x 200 panel.
constexpr int kVolX = 60, kVolY = 60;
constexpr int kMeterX = 200, kMeterY = 60;

// Mono In -> Volume -> Mono Out; the volume's output also drives a meter.
// Exposed: "Vol" (-60..0 dB, at -30) and the meter's "Level".
void writePanelEffect(const std::string& path);

// Synthetic mouse events for a plug-in window's panel, handled at once.
void panelMouse(CPluginEditorFrame* window, wxEventType type, wxPoint at, bool leftDown, bool shift = false);
// A drag over the panel in steps, as a hand moves.
void panelDrag(CPluginEditorFrame* window, wxPoint from, wxPoint to);
// The panel view of a named parameter (null when it has none).
PluginParamView* panelViewOf(CPluginEditorFrame* window, const std::string& name);
// The centre of a parameter's control, in the panel window's coordinates.
wxPoint panelCentreOf(CPluginEditorFrame* window, const std::string& name);
// Runs the events until the open plug-in window's panel has been painted
// again (a positive sign that the toolkit has handled what came before).
void settlePanel();

// A workbench started with the test effect opened (which opens the
// plug-in window). Skips the test when there is no display.
class PanelFixture : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    CompoundModule* effect() const;
    CPluginEditorFrame* window() const;
    PluginParamView* viewOf(const std::string& name) const;
    ADspParam* paramOf(const std::string& name) const;
    // The centre of a parameter's control, in the panel window's coordinates.
    wxPoint centreOf(const std::string& name) const;

    // Synthetic events for the panel's window, handled at once.
    void mouse(wxEventType type, wxPoint at, bool leftDown, bool shift = false);
    void drag(wxPoint from, wxPoint to);
    void doubleClick(wxPoint at);
    void key(int code, bool shift = false);
    // Runs the events until the panel has been painted again.
    void settle();

    TempFolder files;
    std::string effectPath;
    Workbench wb;
};

// The effect's output level for a constant input of 0.5, once smoothing
// settled: the engine run directly on its current parameters.
float outputLevel(CompoundModule& effect);

// A 16-bit stereo WAV of a sine at full scale.
void writeSine(const std::string& path, int frames);

// Shows a dialog modally and runs the step inside its modal loop; the step
// ends it (or it ends with wxID_CANCEL).
int runModalWith(wxDialog& dialog, std::function<void(wxDialog&)> step);

} // namespace pwtest
