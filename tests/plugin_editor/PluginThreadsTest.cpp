// The plug-in under a host's threads at once: an audio thread processing and
// automating parameters, and a GUI thread opening and closing the editor and
// applying programs and chunks. Built with ThreadSanitizer (its own small
// build), any data race between them is reported and fails the run.
#include "engine/DspModuleFactory.h"
#include "plugin/MyPlug.h"
#include "plugin/PluginLibrary.h"
#include "services/EffectRegistry.h"
#include "services/Preferences.h"
#include "services/ProcessRole.h"
#include "support/RecordingMessages.h"
#include "tests/plugin/PluginTestSupport.h"

// Google Test before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <thread>

using namespace plugtest;

namespace
{

constexpr int kMeterTypeId = 97;
constexpr int kRounds = 30;
constexpr int kFrames = 256;

std::string gLibraryPath;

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

} // namespace

TEST(PluginThreads, AudioAutomationEditorProgramsAndChunksSideBySide)
{
    Sandbox box;
    ASSERT_TRUE(startPluginLibrary());
    setInitialPreferences();
    std::filesystem::copy(std::filesystem::path(SDX_DATA_STAGE_DIR) / "Graphics", box.install / "Graphics",
                          std::filesystem::copy_options::recursive);
    RecordingMessages messages;

    auto fx = buildShowcase(100);
    ADspModule* meter = fx->addModule(kMeterTypeId);
    fx->setParamExported(paramNamed(meter, "Level"), true);
    const std::string path = box.userEffect("Busy.pub").string();
    ASSERT_TRUE(fx->saveToFile(path, false));
    setProcessRole(ProcessRole::Workbench);
    int auid = 0, id = 0;
    assignVstId("Busy", path, false, auid, id);
    setProcessRole(ProcessRole::Plugin);
    gLibraryPath = "/somewhere/vst/Busy.so";

    vst::AEffect* e = (new MyPlugEdit(&quietHost, gLibraryPath))->getAeffect();
    call(e, vst::effOpen);
    call(e, vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    call(e, vst::effSetBlockSize, 0, kFrames);
    call(e, vst::effMainsChanged, 0, 1);
    const int params = e->numParams;
    ASSERT_GT(params, 0);

    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            std::vector<float> inL(kFrames, 0.25f), inR(kFrames, -0.25f), outL(kFrames), outR(kFrames);
            float* in[] = {inL.data(), inR.data()};
            float* out[] = {outL.data(), outR.data()};
            for (int k = 0; !done.load(std::memory_order_relaxed); ++k)
            {
                e->processReplacing(e, in, out, kFrames);
                e->setParameter(e, k % params, static_cast<float>(k % 100) / 100.0f);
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
    done = true;
    audio.join();
    if (display)
        XCloseDisplay(display);
    call(e, vst::effMainsChanged, 0, 0);
    call(e, vst::effClose);
}
