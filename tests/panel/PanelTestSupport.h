// A front panel on a scripted host: an effect with one module of test
// parameters, a kit frame without a display and the controller built on it.
#pragma once

#include "engine/CompoundModule.h"
#include "engine/Params.h"
#include "modules/advanced/Meter.h"
#include "panel/PanelControls.h"
#include "panel/PanelSurface.h"
#include "panel/PanelViews.h"
#include "panel/PluginEditorView.h"
#include "platform/kit/ScriptedKitHost.h"
#include "services/Preferences.h"
#include "support/RecordingMessages.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace paneltest
{
constexpr int kTestModuleTypeId = 30101;
constexpr int kTestMeterTypeId = 30102;
inline const char* const kChoices[] = {"One", "Two", "Three", "Four"};

// A parameter that remembers the texts it was asked to read.
class RecordingParam : public ADspParam
{
  public:
    RecordingParam(ADspModule* owner, std::string name)
        : ADspParam(owner, std::move(name), 0.0f, 10.0f, 5.0f, false, false)
    {
    }
    std::optional<float> readTyped(const char* text, std::string* why = nullptr) override
    {
        parsed.push_back(text);
        return ADspParam::readTyped(text, why);
    }
    std::vector<std::string> parsed;
};

// A module with one parameter of each kind the panel treats differently.
class TestModule : public ADspModule
{
  public:
    TestModule(CompoundModule* owner, const std::string& name)
        : ADspModule(kTestModuleTypeId, name, owner->getSampleRateHz(), owner, false, true)
    {
        gain = makeParam<ADspParam>("Gain", 0.0f, 10.0f, 5.0f, false, false);
        choice = makeParam<EnumParam>("Choice", kChoices, 4, false);
        level = makeParam<RecordingParam>("Level");
        onOff = makeParam<ADspParam>("OnOff", 0.0f, 1.0f, 0.0f, false, false);
        freq = makeParam<FreqParam>("Freq", 20.0f, 20000.0f, 1000.0f, false, false);
    }
    void reset() override {}

    ADspParam* gain;
    EnumParam* choice;
    RecordingParam* level;
    ADspParam* onOff;
    FreqParam* freq; // its text is not the plain number's
};

// What the hosting window was asked for.
class TestPanelHost : public PanelHost
{
  public:
    bool canEditLayout() const override { return workbench; }
    void panelSizeChanged(int w, int h) override { panelSizes.push_back({w, h}); }
    void backgroundSizeChanged(int w, int h) override { backgroundSizes.push_back({w, h}); }
    CRect clientBounds() const override { return client; }
    void lockChanged(bool locked) override { locks.push_back(locked); }
    bool editObjects(CompoundModule*, const std::vector<ADspParam*>& params) override
    {
        edited.push_back(params);
        return editAnswer;
    }
    std::optional<std::string> chooseBackground(const std::string& folder,
                                                const std::string& current) override
    {
        chooserFolder = folder;
        chooserCurrent = current;
        return backgroundAnswer;
    }
    void rebuildPanel() override { ++rebuildRequests; }

    bool workbench = true;
    CRect client{0, 0, 500, 200};
    std::vector<std::pair<int, int>> panelSizes;
    std::vector<std::pair<int, int>> backgroundSizes;
    std::vector<bool> locks;
    std::vector<std::vector<ADspParam*>> edited;
    bool editAnswer = true;
    std::optional<std::string> backgroundAnswer;
    std::string chooserFolder;
    std::string chooserCurrent;
    int rebuildRequests = 0;
};

// An effect whose file version a test can choose (effects saved long ago).
class OldEffect : public CompoundModule
{
  public:
    using CompoundModule::CompoundModule;
    void setFileVersion(int v) { mFileVersion = v; }
};

// Settings go to a fresh folder (snap to grid is stored when toggled); the
// installation is the one staged with the build.
inline void useTemporarySettings()
{
    gInstallDir = SDX_DATA_STAGE_DIR;
    static std::string dir;
    if (dir.empty())
    {
        char tmpl[] = "/tmp/sdx-panel-XXXXXX";
        const char* made = mkdtemp(tmpl);
        dir = made ? made : "/tmp";
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
}

class PanelTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        useTemporarySettings();
        gSnapToGrid = 0;
        fx = std::make_unique<OldEffect>(kCompoundTypeId, "Test", 44100, nullptr);
        mod = static_cast<TestModule*>(fx->adoptModule(std::make_unique<TestModule>(fx.get(), "Mod")));
        panel = std::make_unique<CPluginEditorView>(&panelHost, &frame);
    }
    void TearDown() override
    {
        panel.reset();
        fx.reset();
        gSnapToGrid = 0;
    }

    // Exposes the parameter at (x, y) with a behaviour and a graphic.
    void expose(ADspParam* p, int x, int y, int behaviour = PanelKnob, const std::string& graphic = "")
    {
        fx->setParamExported(p, true);
        fx->setControlX(p, x);
        fx->setControlY(p, y);
        fx->setControlBehaviour(p, behaviour);
        fx->setControlGraphic(p, graphic);
    }
    void build() { panel->rebuild(fx.get()); }

    PluginParamView* viewOf(ADspParam* p) const
    {
        for (auto& v : panel->getViews())
            if (auto* pv = dynamic_cast<PluginParamView*>(v.get()); pv && pv->getParam() == p)
                return pv;
        return nullptr;
    }
    CAnimKnobHParam* controlOf(ADspParam* p) const
    {
        auto* v = viewOf(p);
        return v ? v->getControl() : nullptr;
    }
    // The centre of a parameter's control in frame coordinates.
    CPoint centreOf(ADspParam* p) const
    {
        CRect r = controlOf(p)->getFrameRect();
        return {r.left + r.width() / 2, r.top + r.height() / 2};
    }

    RecordingMessages messages;
    ScriptedKitHost kitHost;
    TestPanelHost panelHost;
    CFrame frame{CRect(0, 0, 500, 200), &kitHost};
    std::unique_ptr<OldEffect> fx;
    TestModule* mod = nullptr;
    std::unique_ptr<CPluginEditorView> panel;
};
} // namespace paneltest
