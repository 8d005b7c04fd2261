// Shared ground for the editor tests: a sandboxed installation with
// plugcase.so, effects built in code, saved, published and loaded through
// our test host.
#pragma once

#include "engine/DspModuleFactory.h"
#include "modules/ModuleLibraries.h"
#include "services/Installation.h"
#include "services/Preferences.h"
#include "support/PublishedPluginFixture.h"
#include "support/RecordingMessages.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/vsthost/host/VstHost.h"
#include "workbench/dialogs/Publishing.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <memory>
#include <string>

// Published copies that a test unloads leave process-wide objects behind
// until the process ends; leak checks would only name those.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace edtest
{

using namespace plugtest;

// Where the tests place the panel's controls, and the panel's size.
constexpr int kVolX = 60, kVolY = 80;
constexpr int kSamplesX = 200, kSamplesY = 80;
constexpr int kMeterX = 340, kMeterY = 80;
constexpr int kPanelW = 480, kPanelH = 260;

// The showcase effect (Vol, Samples exposed) with a meter on the mono input
// whose Level is exposed too, every control placed, on a panel of kPanelW x
// kPanelH.
inline std::unique_ptr<CompoundModule> buildPanelEffect()
{
    auto fx = buildShowcase(100);
    ADspModule* monoIn = fx->addModule(moduletype::kMonoAudioIn);
    ADspModule* meter = fx->addModule(moduletype::kVuMeter);
    ADspParam* level = paramNamed(meter, "Level");
    // Wired, the Level's value is added to the signal: 0 reads it as it is.
    level->setValue(0.0f);
    monoIn->getMonoOutput(0)->connectParam(level);
    fx->setParamExported(level, true);
    ADspParam* vol = nullptr;
    ADspParam* samples = nullptr;
    for (ADspParam* p : fx->getParams())
    {
        if (p->getName() == "Vol")
            vol = p;
        else if (p->getName() == "Samples")
            samples = p;
    }
    fx->setControlX(vol, kVolX);
    fx->setControlY(vol, kVolY);
    fx->setControlX(samples, kSamplesX);
    fx->setControlY(samples, kSamplesY);
    fx->setControlX(level, kMeterX);
    fx->setControlY(level, kMeterY);
    fx->setPanelWidth(kPanelW);
    fx->setPanelHeight(kPanelH);
    return fx;
}

class PublishedEditor : public PublishedPluginFixture
{
  protected:
    void SetUp() override
    {
        PublishedPluginFixture::SetUp();
        // The panel's pictures: knobs, meters, the system buttons, backgrounds.
        fs::copy(fs::path(SDX_DATA_STAGE_DIR) / "Graphics", box.install / "Graphics",
                 fs::copy_options::recursive);
    }
    static std::unique_ptr<VstTestHost> load(const std::string& library)
    {
        std::string error;
        auto host = VstTestHost::load(library, &error);
        EXPECT_TRUE(host) << error;
        if (host)
            host->startUp();
        return host;
    }
};

} // namespace edtest
