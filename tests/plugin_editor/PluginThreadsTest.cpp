// The plug-in under a host's threads at once: an audio thread processing and
// automating parameters, an automation thread setting parameters between
// process calls, and a GUI thread opening and closing the editor and
// applying programs and chunks; the host's parameter calls while the GUI
// side holds the effect; and the sidechain bus between two instances
// processed on their own threads while a GUI deletes and re-adds the
// sidechain modules. Built with ThreadSanitizer (its own small build), any
// data race between them is reported and fails the run.
#include "engine/DspModuleFactory.h"
#include "engine/EditLock.h"
#include "modules/advanced/Sidechain.h"
#include "panel/PanelControls.h"
#include "panel/PanelViews.h"
#include "plugin/MyPlug.h"
#include "plugin/MyPlugEditor.h"
#include "plugin/PluginLibrary.h"
#include "services/EffectRegistry.h"
#include "services/Preferences.h"
#include "services/ProcessRole.h"
#include "support/RecordingMessages.h"
#include "tests/plugin/PluginTestSupport.h"

// Google Test before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <vector>

using namespace plugtest;

namespace
{

constexpr int kRounds = 30;
constexpr int kFrames = 256;
// Long enough for any call that does not wait forever.
constexpr auto kNoWaitForever = std::chrono::seconds(10);

// A host that answers the version query and nothing else: safe from any thread.
vst::IntPtr quietHost(vst::AEffect*, int32_t opcode, int32_t, vst::IntPtr, void*, float)
{
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

vst::IntPtr call(vst::AEffect* e, int32_t opcode, int32_t index = 0, vst::IntPtr value = 0,
                 void* ptr = nullptr, float opt = 0.0f)
{
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

MyPlug& plugOf(vst::AEffect* e)
{
    return *static_cast<MyPlug*>(vst::VstEffect::fromAeffect(e));
}

// A host's audio thread: processes until destroyed, and between blocks does
// whatever step asks (automation).
std::jthread audioThread(vst::AEffect* e, std::function<void(int)> step = {})
{
    return std::jthread(
        [e, step = std::move(step)](const std::stop_token& stop)
        {
            std::vector<float> inL(kFrames, 0.25f), inR(kFrames, -0.25f), outL(kFrames), outR(kFrames);
            float* in[] = {inL.data(), inR.data()};
            float* out[] = {outL.data(), outR.data()};
            for (int k = 0; !stop.stop_requested(); ++k)
            {
                e->processReplacing(e, in, out, kFrames);
                if (step)
                    step(k);
            }
        });
}

// Processes one block on the calling thread.
void processOnce(vst::AEffect* e)
{
    std::vector<float> inL(kFrames, 0.25f), inR(kFrames, -0.25f), outL(kFrames), outR(kFrames);
    float* in[] = {inL.data(), inR.data()};
    float* out[] = {outL.data(), outR.data()};
    e->processReplacing(e, in, out, kFrames);
}

// A published effect and instances of it made as a host makes them.
class PluginThreads : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(startPluginLibrary()); }
    void SetUp() override
    {
        setInitialPreferences();
        std::filesystem::copy(std::filesystem::path(SDX_DATA_STAGE_DIR) / "Graphics",
                              box.install / "Graphics", std::filesystem::copy_options::recursive);
    }
    void TearDown() override
    {
        for (vst::AEffect* e : instances)
        {
            call(e, vst::effMainsChanged, 0, 0);
            call(e, vst::effClose);
        }
    }

    // Saves the effect and records it as published under name.
    void publish(CompoundModule& fx, const std::string& name)
    {
        libraryPath = publishUserEffect(box, fx, name);
    }
    // A new instance of the published effect, opened and set up; resumed
    // when running.
    vst::AEffect* instance(bool running = true)
    {
        vst::AEffect* e = (new MyPlugEdit(&quietHost, libraryPath))->getAeffect();
        instances.push_back(e);
        call(e, vst::effOpen);
        call(e, vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
        call(e, vst::effSetBlockSize, 0, kFrames);
        if (running)
            call(e, vst::effMainsChanged, 0, 1);
        return e;
    }

    Sandbox box;
    RecordingMessages messages;
    std::string libraryPath;
    std::vector<vst::AEffect*> instances;
};

std::unique_ptr<CompoundModule> buildBusyEffect()
{
    auto fx = buildShowcase(100);
    ADspModule* meter = fx->addModule(moduletype::kVuMeter);
    fx->setParamExported(paramNamed(meter, "Level"), true);
    return fx;
}

} // namespace

TEST_F(PluginThreads, AudioAutomationEditorProgramsAndChunksSideBySide)
{
    auto fx = buildBusyEffect();
    publish(*fx, "Busy");
    vst::AEffect* e = instance();
    const int params = e->numParams;
    ASSERT_GT(params, 0);

    const std::jthread audio = audioThread(
        e, [e, params](int k) { e->setParameter(e, k % params, static_cast<float>(k % 100) / 100.0f); });
    // A host's automation thread, between and during process calls.
    const std::jthread automation(
        [e, params](const std::stop_token& stop)
        {
            for (int k = 0; !stop.stop_requested(); ++k)
            {
                e->setParameter(e, (k + 1) % params, static_cast<float>(k % 37) / 37.0f);
                (void)e->getParameter(e, k % params);
                // About a host's automation rate, leaving the others room.
                if (k % 8 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });

    Display* display = XOpenDisplay(nullptr);
    for (int round = 0; round < kRounds; ++round)
    {
        if (display)
        {
            const Window parent =
                XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 600, 400, 0, 0, 0);
            XSync(display, False);
            call(e, vst::effEditOpen, 0, 0, reinterpret_cast<void*>(parent));
            for (int i = 0; i < 3; ++i)
                call(e, vst::effEditIdle);
            call(e, vst::effEditClose);
            XDestroyWindow(display, parent);
            XSync(display, False);
        }
        call(e, vst::effSetProgram, 0, round % kProgramCount);
        void* data = nullptr;
        const auto size = call(e, vst::effGetChunk, 0, 0, &data);
        ASSERT_GT(size, 0);
        const std::vector<char> chunk(static_cast<const char*>(data), static_cast<const char*>(data) + size);
        call(e, vst::effSetChunk, 0, static_cast<vst::IntPtr>(chunk.size()), const_cast<char*>(chunk.data()));
    }
    if (display)
        XCloseDisplay(display);
}

// A host's audio or automation thread sets and reads parameters while its
// GUI thread holds the effect (a preset being applied, the editor attaching
// its views): the calls complete at once, and the panel shows the value at
// the editor's next idle.
TEST_F(PluginThreads, HostParameterCallsNeverWaitForTheEditor)
{
    auto fx = buildBusyEffect();
    publish(*fx, "Waitless");
    vst::AEffect* e = instance(false);
    MyPlug& plug = plugOf(e);
    ASSERT_NE(plug.getEffect(), nullptr);
    EditLock* lock = plug.getEffect()->getEditLock();
    ASSERT_NE(lock, nullptr);

    Display* display = XOpenDisplay(nullptr);
    Window parent = 0;
    if (display)
    {
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 600, 400, 0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);
        ASSERT_EQ(call(e, vst::effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
        call(e, vst::effEditIdle);
    }

    // "Vol" (host parameter 0, -60..0 dB) from -30 dB to -12 dB.
    const float target = 0.8f;
    std::future<float> answer; // outlives the hold below, whatever fails
    {
        std::optional<EditLock::Guard> hold;
        hold.emplace(lock);
        answer = std::async(std::launch::async,
                            [e, target]
                            {
                                e->setParameter(e, 0, target);
                                return e->getParameter(e, 0);
                            });
        const bool completed = answer.wait_for(kNoWaitForever) == std::future_status::ready;
        EXPECT_TRUE(lock->isEditing());
        hold.reset();
        ASSERT_TRUE(completed) << "setParameter waited for the edit lock";
    }
    EXPECT_FLOAT_EQ(answer.get(), target);
    ADspParam* vol = plug.getEffect()->getParams()[0];
    EXPECT_FLOAT_EQ(vol->getTargetValue(), -12.0f);

    if (display)
    {
        auto* editor = static_cast<MyPlugEditor*>(plug.getEditor());
        ASSERT_NE(editor->getPanel(), nullptr);
        PluginParamView* view = nullptr;
        for (const auto& v : editor->getPanel()->getViews())
            if (auto* pv = dynamic_cast<PluginParamView*>(v.get()); pv && pv->getParam() == vol)
                view = pv;
        ASSERT_NE(view, nullptr);
        call(e, vst::effEditIdle);
        EXPECT_FLOAT_EQ(view->getControl()->getDrawnValue(), target);
        call(e, vst::effEditClose);
        XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }
}

// Two instances of an effect with a sidechain send and receive on one
// channel, each processed on its own thread (they contend for the channel's
// places), while the GUI deletes and re-adds the first instance's sidechain
// modules under its edit lock, as the workbench does.
TEST_F(PluginThreads, SidechainModulesDeletedAndAddedWhileTwoInstancesProcess)
{
    auto fx = newEffect();
    ADspModule* in = fx->addModule(moduletype::kStereoAudioIn);
    ADspModule* mixer = fx->addModule(moduletype::kMixer2S);
    ADspModule* out = fx->addModule(moduletype::kStereoAudioOut);
    mixer->getStereoOutput(0)->connect(out->getStereoInput(0));
    // In -> send -> mixer 1; In -> receive, its chain -> mixer 2.
    auto addSidechains = [](CompoundModule& effect, ADspModule* source, ADspModule* sink)
    {
        ADspModule* send = effect.addModule(moduletype::kSidechainStereo);
        ADspModule* receive = effect.addModule(moduletype::kSidechainStereo);
        dynamic_cast<EnumParam*>(paramNamed(receive, "Mode"))->setIndex(1);
        source->getStereoOutput(0)->connect(send->getStereoInput(0));
        source->getStereoOutput(0)->connect(receive->getStereoInput(0));
        send->getStereoOutput(2)->connect(sink->getStereoInput(0));
        receive->getStereoOutput(0)->connect(sink->getStereoInput(1));
    };
    addSidechains(*fx, in, mixer);
    publish(*fx, "Chained");
    vst::AEffect* first = instance();
    vst::AEffect* second = instance();
    CompoundModule* effect = plugOf(first).getEffect();
    ASSERT_NE(effect, nullptr);
    auto moduleOfType = [effect](int typeId)
    {
        for (const auto& child : effect->getChildren())
            if (child->getTypeId() == typeId)
                return child.get();
        return static_cast<ADspModule*>(nullptr);
    };

    {
        const std::jthread audioFirst = audioThread(first);
        const std::jthread audioSecond = audioThread(second);
        for (int round = 0; round < 200; ++round)
        {
            const EditLock::Guard hold(effect->getEditLock());
            while (ADspModule* sidechain = moduleOfType(moduletype::kSidechainStereo))
                effect->deleteModule(sidechain);
            addSidechains(*effect, moduleOfType(moduletype::kStereoAudioIn),
                          moduleOfType(moduletype::kMixer2S));
            if (round % 8 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Every place of the channel is held by a sidechain module that exists
    // (a deleted module gave its place up), once each instance ran a block.
    processOnce(first);
    processOnce(second);
    std::vector<const void*> live;
    for (vst::AEffect* e : {first, second})
        for (const auto& child : plugOf(e).getEffect()->getChildren())
            if (const auto* sidechain = dynamic_cast<const Sidechain*>(child.get()))
                live.push_back(sidechain);
    const SidechainChannel* channel = gSidechainChannels[0];
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(std::ranges::find(live, channel->getSender()) != live.end());
    EXPECT_TRUE(std::ranges::find(live, channel->getReceiver()) != live.end());
}
