// A new user's journey, in one run: the workbench starts on an empty
// configuration with the ALSA test device; a new stereo effect gets a volume
// and a delay dragged from the library tree with the pointer, wired Audio In -> volume -> delay ->
// Audio Out and set by mouse on the canvas; a WAV plays through the test
// device with the oscilloscope probing the volume's output; the plug-in
// window's panel is laid out; a preset is stored; the effect is saved and
// published through the plug-in manager; our test host runs the published
// copy. The host's output equals the workbench engine's, the stored preset
// chosen from the plug-in's own panel in the host sets the level as it does
// in the workbench, the audition's output file carries the level and the
// delay, and the effect reopens with its modules where they were left.
#include "shell/CanvasTestSupport.h"

#include "pluginwindow/PluginWindowTestSupport.h"

#include "audio/AudioHandler.h"
#include "engine/CompoundModule.h"
#include "modules/advanced/Scope.h"
#include "panel/PanelViews.h"
#include "platform/kit/CDrawContext.h"
#include "services/Installation.h"
#include "services/Preferences.h"
#include "services/SettingsStore.h"
#include "tests/vsthost/host/VstHost.h"
#include "workbench/dialogs/DialogIds.h"
#include "workbench/dialogs/ParamDialog.h"
#include "workbench/dialogs/PluginManagerDialog.h"
#include "workbench/dialogs/PresetDialog.h"
#include "workbench/dialogs/Publishing.h"
#include "workbench/shell/CommandIds.h"
#include "workbench/shell/KitPanelCanvas.h"
#include "workbench/shell/LibraryItemData.h"
#include "workbench/shell/LibraryPanel.h"
#include "workbench/shell/PluginWindow.h"
#include "workbench/shell/ScopeView.h"
#include "workbench/shell/ScopeWindow.h"

#include "support/PointerDrag.h"
#include "support/WaitUntil.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <tuple>
#include <wx/checkbox.h>
#include <wx/image.h>
#include <wx/treectrl.h>

#include "support/X11HostWindows.h" // last: X's macros would clash with the toolkit's names

namespace fs = std::filesystem;
using namespace canvastest;

namespace
{

constexpr int kRate = 44100;
constexpr int kEngineDelay = 32;                      // the engine's block staging
constexpr int kDefaultDelay = 4410;                   // the delay module's 100 ms
constexpr float kSineAmplitude = 30000.0f / 32768.0f; // pwtest::writeSine's

// The library tree item that creates a module type.
wxTreeItemId itemOfType(CLibraryPanel* panel, const wxTreeItemId& from, int typeId)
{
    wxTreeCtrl* tree = panel->GetTree();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(from, cookie); c.IsOk(); c = tree->GetNextChild(from, cookie))
    {
        if (const CLibraryItemData* d = panel->GetItemData(c); d && d->typeId == typeId)
            return c;
        if (wxTreeItemId inner = itemOfType(panel, c, typeId); inner.IsOk())
            return inner;
    }
    return {};
}

ADspParam* named(ADspModule* m, const std::string& name)
{
    for (ADspParam* p : m->getParams())
        if (p->getName() == name)
            return p;
    return nullptr;
}

// Where a wiring drag starts: on an output pin, left of its anchor.
wxPoint pinGrip(const APinView& pin)
{
    return {pin.getAnchorX() - 3, pin.getAnchorY() + 3};
}

// The ALSA test device's playback file (raw interleaved float32 frames).
std::string deviceOutputFile()
{
    const char* conf = std::getenv("ALSA_CONFIG_PATH");
    return conf ? (fs::path(conf).parent_path() / "out.raw").string() : std::string();
}

std::vector<float> readFloatsFrom(const std::string& path, std::uintmax_t offset)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

// Lets the audio run for at least this many more frames.
void playFrames(uint64_t frames)
{
    AudioHandler* audio = AudioHandler::instance();
    const uint64_t target = audio->framesProcessed() + frames;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (audio->framesProcessed() < target && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(audio->framesProcessed(), target) << "the audio stopped";
}

std::vector<std::vector<float>> noise(size_t length)
{
    std::vector<std::vector<float>> s(2, std::vector<float>(length));
    uint32_t seed = 7;
    for (auto& channel : s)
        for (float& v : channel)
        {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<float>((seed >> 9) & 0x7FFF) / 16384.0f - 1.0f;
        }
    return s;
}

// The effect file run by the workbench's engine, in the host's block sizes.
std::vector<std::vector<float>> runEngine(const std::string& path,
                                          const std::vector<std::vector<float>>& input,
                                          const std::vector<int>& blocks)
{
    CompoundModule fx(kCompoundTypeId, "", kRate, nullptr);
    EXPECT_TRUE(fx.loadFromFile(path));
    const size_t length = input[0].size();
    std::vector<std::vector<float>> out(2, std::vector<float>(length));
    fx.setRunning(true);
    for (size_t at = 0, b = 0; at < length; ++b)
    {
        const int n = static_cast<int>(std::min<size_t>(blocks[b % blocks.size()], length - at));
        fx.process(&input[0][at], &input[1][at], &out[0][at], &out[1][at], n, false);
        at += static_cast<size_t>(n);
    }
    fx.setRunning(false);
    return out;
}

// Idle calls as a host makes them, about every 40 ms, until the condition holds.
bool editorIdleUntil(VstTestHost& host, const std::function<bool()>& done)
{
    host.editorIdle();
    return sdxtest::waitUntil(
        done, [&] { host.editorIdle(); }, sdxtest::kPatience, std::chrono::milliseconds(40));
}

using Placement = std::tuple<int, int, int>; // type, x, y

std::vector<Placement> placements(CompoundModule* fx)
{
    std::vector<Placement> out;
    for (const auto& m : fx->getChildren())
        out.emplace_back(m->getTypeId(), m->getX(), m->getY());
    std::sort(out.begin(), out.end());
    return out;
}

// An installation of the test's own (the staged graphics, help and factory
// effects, the plug-in library) and a VST folder of its own, so that saved
// and published copies stay in the test's folder; a fresh configuration.
class Journey : public CanvasTest
{
  protected:
    void SetUp() override
    {
        if (!shelltest::gGuiReady)
            GTEST_SKIP() << "no display";
        install = fs::path(files.path()) / "install";
        const fs::path stage = SDX_DATA_STAGE_DIR;
        fs::create_directories(install / "User Effects");
        for (const char* shared : {"Graphics", "Help", "Factory Effects"})
            fs::create_directory_symlink(stage / shared, install / shared);
        fs::copy_file(stage / "default.pub", install / "default.pub");
        fs::copy_file(SDX_PLUGCASE_PATH, install / "plugcase.so");
        fs::create_directories(fs::path(files.path()) / "vst");

        wb = std::make_unique<shelltest::Workbench>();
        SettingsKey::open().writeText("InstallDir", install.string());
        wb->start();
        ASSERT_EQ(gInstallDir, install.string());
        gVstDir = (fs::path(files.path()) / "vst").string();
    }
    void TearDown() override
    {
        if (shelltest::gGuiReady)
            AudioHandler::instance()->stop();
        CanvasTest::TearDown();
    }

    // Drags a library item's row onto the canvas point with the pointer.
    ADspModule* dragFromLibrary(int typeId, wxPoint at)
    {
        wxTreeCtrl* tree = wb->frame()->GetLibraryPanel()->GetTree();
        const wxTreeItemId item = itemOfType(wb->frame()->GetLibraryPanel(), tree->GetRootItem(), typeId);
        EXPECT_TRUE(item.IsOk()) << "type " << typeId << " in the library";
        if (!item.IsOk())
            return nullptr;
        tree->EnsureVisible(item);
        shelltest::pump();
        wxRect row;
        EXPECT_TRUE(tree->GetBoundingRect(item, row, true));
        const size_t before = effect()->getChildren().size();
        const wxPoint from = tree->ClientToScreen(row.GetPosition() + wxPoint(row.width / 2, row.height / 2));
        EXPECT_TRUE(wxtest::dragWithPointer(
            {from, [&] { return canvas()->ClientToScreen(canvas()->CalcScrolledPosition(at)); }}));
        shelltest::pump();
        EXPECT_EQ(effect()->getChildren().size(), before + 1)
            << "type " << typeId << " dropped on the canvas";
        if (effect()->getChildren().size() != before + 1)
            return nullptr;
        ADspModule* placed = effect()->getChildren().back().get();
        EXPECT_EQ(placed->getTypeId(), typeId);
        EXPECT_EQ(placed->getX(), at.x);
        EXPECT_EQ(placed->getY(), at.y);
        canvas()->Render();
        return placed;
    }

    void wire(const APinView& from, const APinView& to)
    {
        wb->messages.clear();
        drag(pinGrip(from), centre(to));
        EXPECT_TRUE(wb->messages.requests.empty()) << wb->messages.requests.front().text;
    }

    shelltest::TempFolder files;
    fs::path install;
    // Unloaded after the workbench has closed: the plug-in's library ends
    // the process's toolkit when it goes.
    std::unique_ptr<VstTestHost> host;
};

} // namespace

TEST_F(Journey, ANewUserBuildsAuditionsLaysOutPublishesAndReopensAnEffect)
{
    // ---- New stereo effect; a volume and a delay from the library.
    wb->script.effectType = 1;
    wb->command(ID_NEW);
    ASSERT_NE(canvas(), nullptr);
    canvas()->Render();
    ADspModule* in = ofType(moduletype::kStereoAudioIn);
    ADspModule* out = ofType(moduletype::kStereoAudioOut);
    ASSERT_TRUE(in && out);
    ADspModule* vol = dragFromLibrary(moduletype::kVolumeSt, {in->getX() + 150, in->getY() + 40});
    ADspModule* delay = dragFromLibrary(moduletype::kModDelaySAlt, {in->getX() + 300, in->getY() + 40});
    ASSERT_TRUE(vol && delay);

    // ---- Wired by mouse: Audio In -> volume -> delay -> Audio Out.
    wire(*viewOf(in)->stereoOutViews[0], *viewOf(vol)->stereoInViews[0]);
    wire(*viewOf(vol)->stereoOutViews[0], *viewOf(delay)->stereoInViews[0]);
    wire(*viewOf(delay)->stereoOutViews[0], *viewOf(out)->stereoInViews[0]);
    EXPECT_EQ(vol->getStereoInput(0)->getSource(), in->getStereoOutput(0));
    EXPECT_EQ(delay->getStereoInput(0)->getSource(), vol->getStereoOutput(0));
    EXPECT_EQ(out->getStereoInput(0)->getSource(), delay->getStereoOutput(0));

    // ---- The volume set by a value drag: 20 pixels down of 200 for its 60 dB.
    ADspParam* level = named(vol, "Vol");
    ASSERT_NE(level, nullptr);
    ParamView* levelRow = nullptr;
    for (const auto& p : viewOf(vol)->paramViews)
        if (p->param.load() == level)
            levelRow = p.get();
    ASSERT_NE(levelRow, nullptr);
    drag(centre(*levelRow), centre(*levelRow) + wxPoint(0, 20));
    EXPECT_NEAR(level->getTargetValue(), -6.0f, 1e-3f);
    const float gain = std::pow(10.0f, level->getTargetValue() / 20.0f);

    // ---- A WAV played through the test device, the scope probing the volume's output.
    const std::string wav = files.file("sine.wav");
    pwtest::writeSine(wav, kRate); // 441 Hz, a whole number of periods: it loops seamlessly
    wb->script.openPath = wav;
    wb->command(ID_OPEN_AUDIO);
    AudioHandler* audio = AudioHandler::instance();
    ASSERT_TRUE(audio->hasSoundFile());
    APinView* probed = viewOf(vol)->stereoOutViews[0].get();
    click(centre(*probed), canvastest::kShift);
    EXPECT_EQ(effect()->findScopeModule()->getStereoInput(0)->getSource(), vol->getStereoOutput(0));
    EXPECT_EQ(probed->marks, kMarkBase | kMarkScope);
    // The probe shows the oscilloscope.
    OscilloscopeMDIClient* scope = wb->frame()->GetScopeWindow();
    ASSERT_TRUE(scope && scope->IsShown());

    const std::string deviceFile = deviceOutputFile();
    const std::uintmax_t outputBefore = fs::exists(deviceFile) ? fs::file_size(deviceFile) : 0;
    const uint64_t framesBefore = audio->framesProcessed();
    wb->command(ID_PLAY);
    ASSERT_TRUE(audio->isPlaying());
    playFrames(2 * kRate);
    scope->runTick();
    {
        // The trace (left green, right red over it) spans the sine's height on the scope's screen.
        const CRect r = scope->getCanvas()->getFrame()->getViewSize();
        COffscreenContext image(r.width(), r.height());
        scope->getCanvas()->renderTo(image);
        const ScopeScreen s = scope->getView()->getDisplay()->screen();
        int highest = s.bottom, lowest = s.top;
        for (int y = s.top; y <= s.bottom; ++y)
            for (int x = s.x0; x <= s.x0 + s.w; ++x)
                if (const uint32_t c = image.getPixel(x, y); c == 0xFF00FF00u || c == 0xFFFF0000u)
                {
                    highest = std::min(highest, y);
                    lowest = std::max(lowest, y);
                }
        EXPECT_GT(lowest - highest, s.h / 8) << "the scope shows the probed sine";
    }
    wb->command(ID_PLAY);
    ASSERT_FALSE(audio->isPlaying());
    const uint64_t framesPlayed = audio->framesProcessed() - framesBefore;

    // The output file: the device's priming silence, the engine's 32 samples
    // and the delay's 100 ms, then the sine at the volume's level.
    {
        const std::vector<float> played = readFloatsFrom(deviceFile, outputBefore);
        const size_t frames = played.size() / 2;
        ASSERT_GT(frames, framesPlayed);
        const size_t priming = frames - framesPlayed;
        size_t first = 0;
        while (first < frames && played[first * 2] == 0.0f)
            ++first;
        ASSERT_LT(first, frames) << "the audition was heard";
        // The sine starts at zero: its first sound is its second sample.
        EXPECT_EQ(static_cast<long>(first) - static_cast<long>(priming) - kEngineDelay - 1, kDefaultDelay);
        float peak = 0.0f;
        for (size_t i = first + kRate / 2; i < frames; ++i)
            peak = std::max({peak, std::fabs(played[i * 2]), std::fabs(played[i * 2 + 1])});
        EXPECT_NEAR(peak, kSineAmplitude * gain, 0.01f);
    }

    // ---- The plug-in window: the level shown on the panel, laid out unlocked.
    doubleClick(centre(*levelRow));
    ASSERT_NE(gParamDlg, nullptr);
    auto* show = wxDynamicCast(gParamDlg->FindWindow(kParamShowInPluginId), wxCheckBox);
    ASSERT_NE(show, nullptr);
    show->SetValue(true);
    wxCommandEvent tick(wxEVT_CHECKBOX, kParamShowInPluginId);
    tick.SetInt(1);
    tick.SetEventObject(show);
    show->GetEventHandler()->ProcessEvent(tick);
    wxCommandEvent saveClose(wxEVT_BUTTON, kParamSaveCloseId);
    gParamDlg->GetEventHandler()->ProcessEvent(saveClose);
    shelltest::pump();
    ASSERT_TRUE(effect()->isParamExported(level));
    if (!gPluginEditorFrame || !gPluginEditorFrame->IsShown())
        wb->command(ID_TOGGLE_PLUGIN);
    ASSERT_NE(gPluginEditorFrame, nullptr);
    pwtest::settlePanel();
    wb->command(ID_LOCK_PLUGIN);
    ASSERT_FALSE(gPluginEditorFrame->IsLocked());
    const int controlX = effect()->getControlX(level), controlY = effect()->getControlY(level);
    const wxPoint knob = pwtest::panelCentreOf(gPluginEditorFrame, "Vol");
    pwtest::panelDrag(gPluginEditorFrame, knob, knob + wxPoint(40, 12));
    pwtest::settlePanel();
    EXPECT_EQ(effect()->getControlX(level), controlX + 40);
    EXPECT_EQ(effect()->getControlY(level), controlY + 12);
    EXPECT_NEAR(level->getTargetValue(), -6.0f, 1e-3f) << "laying out does not turn the knob";
    wb->command(ID_LOCK_PLUGIN);

    // ---- A preset stored.
    wb->command(ID_TOGGLE_PRESETS);
    ASSERT_NE(gPresetDlg, nullptr);
    gPresetDlg->nameControl()->SetValue("Quiet echo");
    wxCommandEvent add(wxEVT_BUTTON, kPresetAddId);
    gPresetDlg->GetEventHandler()->ProcessEvent(add);
    ASSERT_EQ(effect()->getPresets().size(), 1u);
    wb->command(ID_TOGGLE_PRESETS);
    shelltest::pump();

    // ---- Saved among the user effects.
    const std::string saved = getUserEffectsDir() + "/Journey.pub";
    wb->script.savePath = saved;
    wb->command(ID_SAVE);
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_FALSE(effect()->isModified());
    {
        CompoundModule stored(kCompoundTypeId, "", kRate, nullptr);
        ASSERT_TRUE(stored.loadFromFile(saved));
        ASSERT_EQ(stored.getPresets().size(), 1u);
        EXPECT_EQ(stored.getPresets()[0].getName(), "Quiet echo");
        ADspParam* storedLevel = nullptr;
        for (ADspParam* p : stored.getParams())
            if (p->getName() == "Vol")
                storedLevel = p;
        ASSERT_NE(storedLevel, nullptr) << "the level is on the panel";
        EXPECT_EQ(stored.getControlX(storedLevel), controlX + 40);
    }

    // ---- Published through the plug-in manager.
    CPluginManagerData published = CPluginManagerData::forEffect("Journey.pub", getUserEffectsDir(), true);
    shellPrompts().runPluginManager = [](wxWindow* parent)
    {
        CPluginDlg dialog(parent);
        pwtest::runModalWith(dialog,
                             [](wxDialog& d)
                             {
                                 auto& manager = static_cast<CPluginDlg&>(d);
                                 const wxTreeItemId item = manager.findEffectItem("Journey");
                                 ASSERT_TRUE(item.IsOk());
                                 manager.tree()->UnselectAll();
                                 manager.tree()->SelectItem(item);
                                 wxCommandEvent install(wxEVT_BUTTON, kPluginInstallId);
                                 manager.GetEventHandler()->ProcessEvent(install);
                             });
    };
    // Nothing since the wiring asked or warned.
    EXPECT_TRUE(wb->messages.requests.empty()) << wb->messages.requests.front().text;
    wb->messages.clear();
    wb->command(ID_MANAGE_PLUGINS);
    EXPECT_TRUE(wb->messages.requests.empty());
    ASSERT_TRUE(fs::exists(publishedLibraryPath(published)));

    // ---- The test host runs the published copy as the workbench's engine runs the file.
    std::string error;
    host = VstTestHost::load(publishedLibraryPath(published), &error);
    ASSERT_TRUE(host) << error;
    host->startUp();
    ASSERT_EQ(host->numParams(), 1);
    EXPECT_EQ(host->paramName(0), "Vol");
    const std::vector<int32_t> blocks = {64, 500, 32, 1000};
    const auto input = noise(3 * kDefaultDelay);
    const auto hosted = host->run(input, blocks);
    const auto engine = runEngine(saved, input, {blocks.begin(), blocks.end()});
    ASSERT_EQ(hosted.size(), 2u);
    float worst = 0.0f, loudest = 0.0f;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < input[c].size(); ++i)
        {
            worst = std::max(worst, std::fabs(hosted[c][i] - engine[c][i]));
            loudest = std::max(loudest, std::fabs(hosted[c][i]));
        }
    EXPECT_LE(worst, 1e-6f);
    EXPECT_GT(loudest, 0.1f) << "the plug-in was heard";
    // Silent until the delay has passed, then the input at the volume's level.
    const size_t lag = kDefaultDelay + kEngineDelay;
    EXPECT_EQ(hosted[0][lag - 1], 0.0f);
    EXPECT_NEAR(hosted[0][lag + 1000], input[0][1000] * gain, 1e-4f);

    // ---- The stored preset, chosen from the plug-in's own panel in the host.
    host->setParameter(0, 1.0f); // the level all the way up first
    host->automation.clear();
    {
        vst::ERect rect{};
        ASSERT_TRUE(host->editorRect(rect));
        x11test::HostWindows windows;
        ASSERT_NE(windows.display(), nullptr);
        const ::Window parent = windows.makeParent(rect.right, rect.bottom);
        ASSERT_TRUE(host->openEditor(reinterpret_cast<void*>(parent)));
        host->editorIdle();
        const auto panel = windows.children(parent);
        ASSERT_EQ(panel.size(), 1u);
        // The preset menu: the upper half of its picture, 2 pixels in from the panel's top right corner.
        const wxImage picture(wxString::FromUTF8(findGraphicFile("System/preset.bmp")), wxBITMAP_TYPE_BMP);
        ASSERT_TRUE(picture.IsOk());
        // The workbench's own pop-up windows stay apart.
        const auto others = windows.menus();
        auto opened = [&]
        {
            std::vector<::Window> out;
            for (::Window w : windows.menus())
                if (std::find(others.begin(), others.end(), w) == others.end())
                    out.push_back(w);
            return out;
        };
        const int menuX = rect.right - 2 - picture.GetWidth() / 2, menuY = 2 + picture.GetHeight() / 4;
        windows.sendButton(panel[0], ButtonPress, Button1, menuX, menuY, 0);
        windows.sendButton(panel[0], ButtonRelease, Button1, menuX, menuY, Button1Mask);
        editorIdleUntil(*host, [&] { return !opened().empty(); });
        const auto menus = opened();
        ASSERT_EQ(menus.size(), 1u) << "the preset menu opens";
        windows.sendButton(menus[0], ButtonPress, Button1, 20, 8,
                           0); // its one entry, "Quiet echo": chosen on the press
        EXPECT_TRUE(editorIdleUntil(*host, [&] { return opened().empty(); })) << "the menu stayed";
        host->closeEditor();
        windows.destroy(parent);
    }
    {
        // As the workbench applies it.
        CompoundModule workbenchSide(kCompoundTypeId, "", kRate, nullptr);
        ASSERT_TRUE(workbenchSide.loadFromFile(saved));
        workbenchSide.getParams()[0]->setValue(workbenchSide.getParams()[0]->getMax());
        workbenchSide.applyPresetAt(0);
        const float preset = workbenchSide.getParams()[0]->getNormalisedValue();
        EXPECT_NEAR(host->getParameter(0), preset, 1e-4f);
        EXPECT_LT(preset, 1.0f);
        ASSERT_FALSE(host->automation.empty()) << "the host hears the preset's value";
        EXPECT_EQ(host->automation.back().first, 0);
        EXPECT_NEAR(host->automation.back().second, preset, 1e-4f);
    }
    // The level's glide runs out, the delay line empties, and the sound is the saved effect's again.
    host->run(noise(4096), {512});
    host->suspend();
    host->resume();
    const auto withPreset = host->run(input, blocks);
    float presetWorst = 0.0f;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < input[c].size(); ++i)
            presetWorst = std::max(presetWorst, std::fabs(withPreset[c][i] - engine[c][i]));
    EXPECT_LE(presetWorst, 1e-6f);
    EXPECT_NEAR(withPreset[0][lag + 1000], input[0][1000] * gain, 1e-4f);

    // ---- Closed and reopened: the same modules at the same places.
    const std::vector<Placement> before = placements(effect());
    gRootAlgorithmFrame->Close();
    shelltest::pump();
    EXPECT_EQ(wb->script.saveQuestions, 0) << "a saved effect closes without asking";
    ASSERT_EQ(gRootAlgorithmFrame, nullptr);
    wb->script.openPath = saved;
    wb->command(ID_OPEN);
    shelltest::pump();
    ASSERT_NE(effect(), nullptr);
    EXPECT_EQ(placements(effect()), before);
    ADspModule* reopened = ofType(moduletype::kVolumeSt);
    ASSERT_NE(reopened, nullptr);
    EXPECT_NEAR(named(reopened, "Vol")->getTargetValue(), -6.0f, 1e-3f);
    EXPECT_NE(viewOf(reopened), nullptr);
}
