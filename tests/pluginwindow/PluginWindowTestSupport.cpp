/*
 * Test helpers for the plug-in window tests. They build a small compound effect with an exported
 * volume and meter, open it in the workbench, and drive its panel with synthetic mouse and key
 * events. PanelFixture::SetUp writes the effect file, opens it through ID_OPEN, then waits for a
 * paint so the panel views exist before tests look them up by parameter name. The free functions
 * take the window explicitly; the fixture members forward to them with the current global window.
 * Other helpers render audio through an effect, write a stereo 16-bit WAV file and script a modal
 * dialog.
 */
#include "PluginWindowTestSupport.h"

#include "engine/CompoundModule.h"
#include "engine/Params.h"
#include "panel/PanelControls.h"
#include "panel/PanelViews.h"
#include "workbench/dialogs/ParamDialog.h"
#include "workbench/dialogs/PresetDialog.h"
#include "workbench/shell/CommandIds.h"
#include "workbench/shell/PluginWindow.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>

namespace pwtest
{

namespace
{
// Returns the first parameter with that exact name. A missing name records a non-fatal test
// failure and returns null.
ADspParam* named(ADspModule* m, const std::string& name)
{
    for (ADspParam* p : m->getParams())
        if (p->getName() == name)
            return p;
    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}

// Writes the low `bytes` bytes of v, least significant first, as the WAV header expects;
// v=0x12345678 with bytes=2 writes 0x78 then 0x34.
void putLe(std::ofstream& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}
} // namespace

// Wires mono in to volume to mono out, and also feeds the volume output into the meter's Level
// parameter. Gain and Level are exported with panel positions, so the saved panel holds two
// parameter views.
void writePanelEffect(const std::string& path)
{
    CompoundModule fx(kCompoundTypeId, "Panel", 44100u, nullptr);
    ADspModule* in = fx.addModule(moduletype::kMonoAudioIn);
    ADspModule* vol = fx.addModule(moduletype::kVolume);
    ADspModule* out = fx.addModule(moduletype::kMonoAudioOut);
    ADspModule* meter = fx.addModule(moduletype::kVuMeter);
    in->getMonoOutput(0)->connect(vol->getMonoInput(0));
    vol->getMonoOutput(0)->connect(out->getMonoInput(0));
    ADspParam* level = named(meter, "Level");
    level->setValue(0.0f); // the wired signal adds to the value: 0 reads as silence
    vol->getMonoOutput(0)->connectParam(level);
    ADspParam* gain = named(vol, "Vol");
    gain->setRange(-60.0f, 0.0f);
    gain->setValue(-30.0f);
    fx.setParamExported(gain, true);
    fx.setParamExported(level, true);
    fx.setControlX(gain, kVolX);
    fx.setControlY(gain, kVolY);
    fx.setControlX(level, kMeterX);
    fx.setControlY(level, kMeterY);
    fx.setPanelWidth(500);
    fx.setPanelHeight(200);
    // A failed ASSERT here returns only from this helper; the failure is still recorded against
    // the running test.
    ASSERT_TRUE(fx.saveToFile(path, false));
}

void PanelFixture::SetUp()
{
    // GTEST_SKIP in SetUp skips the test body, and TearDown copes with nothing having been opened.
    if (!gGuiReady)
        GTEST_SKIP() << "no display";
    // Reset here and in TearDown so every test starts with the same snapping value.
    gSnapToGrid = 0;
    wb.start(); // registers the modules
    effectPath = files.file("Panel.pub");
    writePanelEffect(effectPath);
    // The open command takes this path from the script rather than asking for a file.
    wb.script.openPath = effectPath;
    wb.command(ID_OPEN);
    // Waits for the panel to paint, so the window and its views exist before the asserts below.
    settle();
    ASSERT_NE(effect(), nullptr);
    ASSERT_NE(window(), nullptr) << "opening an effect with a panel opens the plug-in window";
}

void PanelFixture::TearDown()
{
    // The parameter properties have no parent: they would outlive the
    // workbench and meet the next test's.
    if (gParamDlg)
        gParamDlg->CloseDialog();
    if (gPresetDlg)
        gPresetDlg->CloseDialog();
    gSnapToGrid = 0;
}

CompoundModule* PanelFixture::effect() const
{
    return wb.frame() ? wb.frame()->GetRootEffect() : nullptr;
}

CPluginEditorFrame* PanelFixture::window() const
{
    // A global that the fixture does not own; it is null whenever no plug-in window is open.
    return gPluginEditorFrame;
}

PluginParamView* panelViewOf(CPluginEditorFrame* window, const std::string& name)
{
    if (!window)
        return nullptr;
    // Only views bound to a parameter are matched; the first name match wins, and no match gives
    // null.
    for (const auto& v : window->GetPanel()->getViews())
        if (auto* pv = dynamic_cast<PluginParamView*>(v.get());
            pv && pv->getParam() && pv->getParam()->getName() == name)
            return pv;
    return nullptr;
}

wxPoint panelCentreOf(CPluginEditorFrame* window, const std::string& name)
{
    PluginParamView* v = panelViewOf(window, name);
    if (!v || !v->getControl())
        return {};
    const CRect r = v->getControl()->getFrameRect();
    // The centre in panel coordinates. A rect with left 10 and width 40 gives x = 30. An unknown
    // name gives (0,0).
    return {r.left + r.width() / 2, r.top + r.height() / 2};
}

void panelMouse(CPluginEditorFrame* window, wxEventType type, wxPoint at, bool leftDown, bool shift)
{
    wxWindow* target = window->GetPanelWindow();
    wxMouseEvent e(type);
    e.SetEventObject(target);
    e.SetPosition(at);
    // Set directly so that motion events report the button as held.
    e.m_leftDown = leftDown;
    e.SetShiftDown(shift);
    target->GetEventHandler()->ProcessEvent(e);
}

void panelDrag(CPluginEditorFrame* window, wxPoint from, wxPoint to)
{
    panelMouse(window, wxEVT_LEFT_DOWN, from, true);
    // In steps, as a hand moves.
    for (int i = 1; i <= 4; ++i)
        panelMouse(window, wxEVT_MOTION, from + wxSize((to.x - from.x) * i / 4, (to.y - from.y) * i / 4),
                   true);
    panelMouse(window, wxEVT_LEFT_UP, to, false);
}

void settlePanel()
{
    CPluginEditorFrame* window = gPluginEditorFrame;
    // With no visible window there is nothing to paint, so only pending events are pumped.
    if (!window || !window->IsShown())
    {
        pump();
        return;
    }
    // Painted again since now: every event before has been handled too.
    PluginWindow* panel = window->GetPanelWindow();
    const int before = panel->paintCount();
    panel->Refresh();
    // Fails if no newer paint arrives, or if the global window was replaced meanwhile.
    EXPECT_TRUE(
        wxtest::waitUntil([&] { return gPluginEditorFrame == window && panel->paintCount() > before; }))
        << "the panel was not painted";
}

PluginParamView* PanelFixture::viewOf(const std::string& name) const
{
    return panelViewOf(window(), name);
}

ADspParam* PanelFixture::paramOf(const std::string& name) const
{
    PluginParamView* v = viewOf(name);
    return v ? v->getParam() : nullptr;
}

wxPoint PanelFixture::centreOf(const std::string& name) const
{
    return panelCentreOf(window(), name);
}

void PanelFixture::mouse(wxEventType type, wxPoint at, bool leftDown, bool shift)
{
    panelMouse(window(), type, at, leftDown, shift);
}

void PanelFixture::drag(wxPoint from, wxPoint to)
{
    panelDrag(window(), from, to);
}

void PanelFixture::doubleClick(wxPoint at)
{
    // Mirrors the sequence a real double-click delivers: a down/up pair, then a double-click and
    // its up.
    mouse(wxEVT_LEFT_DOWN, at, true);
    mouse(wxEVT_LEFT_UP, at, false);
    mouse(wxEVT_LEFT_DCLICK, at, true);
    mouse(wxEVT_LEFT_UP, at, false);
}

void PanelFixture::key(int code, bool shift)
{
    wxWindow* target = window()->GetPanelWindow();
    wxKeyEvent e(wxEVT_KEY_DOWN);
    e.SetEventObject(target);
    // Only key-down is sent; no char or key-up event follows.
    e.m_keyCode = code;
    e.SetShiftDown(shift);
    target->GetEventHandler()->ProcessEvent(e);
}

void PanelFixture::settle()
{
    settlePanel();
}

float outputLevel(CompoundModule& effect)
{
    constexpr int kBlock = 512;
    // A constant 0.5 goes into both inputs for 40 blocks of 512 (20480 frames). The result is the
    // magnitude of the last left sample.
    std::vector<float> in(kBlock, 0.5f), outL(kBlock), outR(kBlock);
    effect.setRunning(true);
    for (int i = 0; i < 40; ++i)
        effect.process(in.data(), in.data(), outL.data(), outR.data(), kBlock, false);
    effect.setRunning(false);
    return std::fabs(outL[kBlock - 1]);
}

void writeSine(const std::string& path, int frames)
{
    std::ofstream out(path, std::ios::binary);
    // Each frame takes 4 bytes, two channels of 16 bits. The RIFF size, 36 plus the data bytes,
    // counts everything after its own field.
    const uint32_t dataBytes = static_cast<uint32_t>(frames) * 4;
    out.write("RIFF", 4);
    putLe(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    putLe(out, 16, 4);
    putLe(out, 1, 2);
    putLe(out, 2, 2);
    putLe(out, 44100, 4);
    putLe(out, 44100 * 4, 4);
    putLe(out, 4, 2);
    putLe(out, 16, 2);
    out.write("data", 4);
    putLe(out, dataBytes, 4);
    for (int k = 0; k < frames; ++k)
    {
        // At 441 Hz and 44100 samples per second, the period is exactly 100 frames; the amplitude
        // of 30000 stays under the 16-bit limit.
        const auto v = static_cast<int16_t>(30000.0 * std::sin(2.0 * M_PI * 441.0 * k / 44100.0));
        putLe(out, static_cast<uint16_t>(v), 2);
        putLe(out, static_cast<uint16_t>(v), 2);
    }
}

int runModalWith(wxDialog& dialog, std::function<void(wxDialog&)> step)
{
    wxDialog* d = &dialog;
    // Queues the step to run inside the modal loop once ShowModal has started. If the step leaves
    // the dialog open, it is cancelled so ShowModal returns, and the code passed to EndModal is
    // returned.
    dialog.CallAfter(
        [d, step]
        {
            step(*d);
            if (d->IsModal())
                d->EndModal(wxID_CANCEL);
        });
    return dialog.ShowModal();
}

} // namespace pwtest
