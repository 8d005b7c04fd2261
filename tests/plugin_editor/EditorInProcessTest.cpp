// The editor class in this process, on a plug-in instance made through the
// library's own entry: its timer, its sizes, and the views it follows after
// the panel rebuilt them.
#include "engine/DspModuleFactory.h"
#include "panel/PanelControls.h"
#include "panel/PanelViews.h"
#include "plugin/MyPlug.h"
#include "plugin/MyPlugEditor.h"
#include "plugin/PluginLibrary.h"
#include "services/EffectRegistry.h"
#include "services/Preferences.h"
#include "services/ProcessRole.h"
#include "support/RecordingMessages.h"
#include "support/WaitUntil.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/vsthost/host/VstHost.h"

// Google Test before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include "platform/x11/X11KitWindow.h"

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

using namespace plugtest;

namespace
{

// Set by openEffect just before the host is made and read by inProcessEntry when the host calls
// it; it is a global because a plain function pointer is passed as the entry and cannot capture
// anything.
std::string gLibraryPath;

vst::AEffect* inProcessEntry(vst::HostCallback host)
{
    // Builds the plug-in object in this process from the host callback and the published library's
    // path, and hands the host its AEffect.
    return (new MyPlugEdit(host, gLibraryPath))->getAeffect();
}

class EditorInProcess : public ::testing::Test
{
  protected:
    // The plug-in library is started once for the whole suite; a failure stops every test in it.
    static void SetUpTestSuite() { ASSERT_TRUE(startPluginLibrary()); }
    void SetUp() override
    {
        // Each test starts from the initial preferences and a cleared installation-broken flag,
        // and gets the panel's graphics copied into its sandbox before the display check can skip
        // it.
        setInitialPreferences();
        clearInstallationBroken();
        std::filesystem::copy(std::filesystem::path(SDX_DATA_STAGE_DIR) / "Graphics",
                              box.install / "Graphics", std::filesystem::copy_options::recursive);
        // A null name opens the display named by DISPLAY.
        display = XOpenDisplay(nullptr);
        if (!display)
            GTEST_SKIP() << "no display";
    }
    void TearDown() override
    {
        // TearDown also runs after a skip in SetUp, when display is still null.
        if (display)
            XCloseDisplay(display);
        clearInstallationBroken();
    }

    // Saves the effect as a user effect, records it as publishing does and
    // makes an instance of it.
    std::unique_ptr<VstTestHost> openEffect(CompoundModule& fx, const std::string& name)
    {
        // Must come before fromEntry, since the entry reads gLibraryPath when the host calls it.
        gLibraryPath = publishUserEffect(box, fx, name);
        std::string error;
        auto host = VstTestHost::fromEntry(&inProcessEntry, &error);
        // EXPECT rather than ASSERT so a null host is still returned and the caller's ASSERT_TRUE
        // stops the test.
        EXPECT_TRUE(host) << error;
        if (host)
            host->startUp();
        return host;
    }
    static MyPlug& plugOf(VstTestHost& host)
    {
        // The cast assumes the object behind the AEffect is a MyPlug, which holds for hosts made
        // through inProcessEntry.
        return *static_cast<MyPlug*>(vst::VstEffect::fromAeffect(host.effect()));
    }
    static MyPlugEditor& editorOf(VstTestHost& host)
    {
        return *static_cast<MyPlugEditor*>(plugOf(host).getEditor());
    }

    Window makeParent(int w, int h)
    {
        // Placed at the origin with no border; mapped and synced so the window exists at the
        // server before an editor is opened into it.
        Window p = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(w),
                                       static_cast<unsigned>(h), 0, 0, 0);
        XMapWindow(display, p);
        XSync(display, False);
        return p;
    }

    Sandbox box;
    RecordingMessages messages;
    Display* display = nullptr;
};

std::unique_ptr<CompoundModule> buildEffect()
{
    // The showcase effect plus a VU meter whose Level is exported, so the panel carries a meter as
    // well as the showcase controls.
    auto fx = buildShowcase(100);
    ADspModule* meter = fx->addModule(moduletype::kVuMeter);
    fx->setParamExported(paramNamed(meter, "Level"), true);
    return fx;
}

PluginParamView* viewOf(MyPlugEditor& editor, const std::string& name)
{
    // Scans the panel's current views on each call, so a lookup made after a rebuild finds the new
    // views; the first view whose parameter has the name wins, and nullptr when none does.
    for (const auto& v : editor.getPanel()->getViews())
        if (auto* pv = dynamic_cast<PluginParamView*>(v.get());
            pv && pv->getParam() && pv->getParam()->getName() == name)
            return pv;
    return nullptr;
}

} // namespace

TEST_F(EditorInProcess, TheMeterTimerRunsEvery75MsFromIdleAndKnobsStayLinear)
{
    auto fx = buildEffect();
    auto host = openEffect(*fx, "Meters");
    ASSERT_TRUE(host);
    MyPlugEditor& editor = editorOf(*host);
    Window parent = makeParent(600, 400);
    ASSERT_TRUE(host->openEditor(reinterpret_cast<void*>(parent)));
    ASSERT_NE(editor.getMeterTimer(), nullptr);
    EXPECT_EQ(editor.getMeterTimer()->getInterval(), 75);
    EXPECT_TRUE(editor.getMeterTimer()->isRunning());
    for (int mode : {0, 1})
    {
        // The editor accepts both modes (answers 1) but its frame stays linear either way.
        EXPECT_EQ(host->dispatch(vst::effSetEditKnobMode, 0, mode), 1);
        EXPECT_EQ(editor.getFrame()->getKnobMode(), kLinearMode);
    }
    // Time alone fires nothing: the timer runs from the host's idle calls.
    const int before = editor.getMeterTimer()->fireCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(editor.getMeterTimer()->fireCount(), before);
    // Idles about every 40 ms: it fires, never more often than every 75 ms
    // (a busy machine only makes the idles, and so the refreshes, later).
    const auto start = std::chrono::steady_clock::now();
    // Counts only fires since before, so any made while the knob modes were set are left out.
    const auto fired = [&] { return editor.getMeterTimer()->fireCount() - before; };
    EXPECT_TRUE(sdxtest::waitUntil([&] { return fired() >= 4; }, [&] { host->editorIdle(); },
                                   sdxtest::kPatience, std::chrono::milliseconds(40)));
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Integer bound: after 320 ms, 320 / 75 + 1 = 5 fires at most; the +1 allows one fire right at
    // the start.
    EXPECT_LE(fired(), elapsed.count() / 75 + 1) << "in " << elapsed.count() << " ms";
    host->closeEditor();
    // Closing the editor drops its meter timer.
    EXPECT_EQ(editor.getMeterTimer(), nullptr);
    EXPECT_FALSE(editor.isOpen());
    XDestroyWindow(display, parent);
}

TEST_F(EditorInProcess, ViewsRebuiltForAChangedShowInPluginFlagStillReachTheHost)
{
    auto fx = buildEffect();
    auto host = openEffect(*fx, "Exposed");
    ASSERT_TRUE(host);
    MyPlugEditor& editor = editorOf(*host);
    Window parent = makeParent(600, 400);
    ASSERT_TRUE(host->openEditor(reinterpret_cast<void*>(parent)));
    CompoundModule* effect = plugOf(*host).getEffect();
    ASSERT_NE(effect, nullptr);

    ADspParam* samples = nullptr;
    for (ADspParam* p : effect->getParams())
        if (p->getName() == "Samples")
            samples = p;
    ASSERT_NE(samples, nullptr);
    // The designer's flag changes on the GUI thread: the panel rebuilds every view.
    effect->setParamExported(samples, false);
    host->editorIdle();
    // Vol is looked up after the idle call, from the rebuilt views, not kept from before.
    PluginParamView* vol = viewOf(editor, "Vol");
    ASSERT_NE(vol, nullptr);
    EXPECT_EQ(viewOf(editor, "Samples"), nullptr);

    // Cleared so that only the change made below is counted.
    host->automation.clear();
    vol->getControl()->setValue(0.8f);
    // Calls the view's change handler directly, without a mouse; the host should see exactly one
    // automation of index 0 with 0.8.
    vol->valueChanged(vol->getControl());
    ASSERT_EQ(host->automation.size(), 1u);
    EXPECT_EQ(host->automation[0].first, 0);
    EXPECT_FLOAT_EQ(host->automation[0].second, 0.8f);
    host->closeEditor();
    XDestroyWindow(display, parent);
}

TEST_F(EditorInProcess, ReopeningAfterThePanelSizeChangedGivesTheHostTheNewSize)
{
    auto fx = buildEffect();
    auto host = openEffect(*fx, "Sized");
    ASSERT_TRUE(host);
    MyPlugEditor& editor = editorOf(*host);
    CompoundModule* effect = plugOf(*host).getEffect();
    ASSERT_NE(effect, nullptr);
    Window parent = makeParent(800, 600);
    struct Case
    {
        int width, height;
    };
    for (const Case& c : {Case{500, 300}, Case{640, 200}, Case{320, 480}})
    {
        SCOPED_TRACE(c.width);
        // The size is changed while the editor is closed; the rectangle must follow before any
        // open.
        effect->setPanelWidth(c.width);
        effect->setPanelHeight(c.height);
        vst::ERect rect{};
        ASSERT_TRUE(host->editorRect(rect));
        EXPECT_EQ(rect.right, c.width);
        EXPECT_EQ(rect.bottom, c.height);
        ASSERT_TRUE(host->openEditor(reinterpret_cast<void*>(parent)));
        // One idle call before the window and frame sizes are read.
        host->editorIdle();
        EXPECT_EQ(editor.getWindow()->width(), c.width);
        EXPECT_EQ(editor.getWindow()->height(), c.height);
        EXPECT_EQ(editor.getFrame()->getViewSize().width(), c.width);
        ASSERT_TRUE(host->editorRect(rect));
        EXPECT_EQ(rect.right, c.width);
        EXPECT_EQ(rect.bottom, c.height);
        // Closed each round, so the next open builds at the next case's size inside the same 800 x
        // 600 parent, which is larger than every case.
        host->closeEditor();
    }
    XDestroyWindow(display, parent);
}
