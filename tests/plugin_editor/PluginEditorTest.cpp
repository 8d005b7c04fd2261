// The plug-in's editor in a private X server, driven the way a Linux host
// drives it: the host makes a window, asks the editor's size, opens the
// editor into it, calls idle about every 40 ms, sends it the mouse, closes it.
#include "tests/plugin_editor/EditorTestSupport.h"

#include "support/RenamedFactoryEffect.h"
#include "support/WaitUntil.h"
#include "support/X11HostWindows.h"

#include "plugin/MyPlugEditor.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

using namespace edtest;
using x11test::HostWindows;

namespace
{

// Idle calls as a host makes them, about every 40 ms, until the condition
// holds; false when the patience limit passed first.
bool idleUntil(std::initializer_list<VstTestHost*> hosts, const std::function<bool()>& done)
{
    const auto idle = [&]
    {
        for (VstTestHost* h : hosts)
            h->editorIdle();
    };
    idle();
    return sdxtest::waitUntil(done, idle, sdxtest::kPatience, std::chrono::milliseconds(40));
}

// For what must not happen: the X server has handled everything sent so far
// (the round trip) and the editor has had idle calls to read it since.
void idleAfterRoundTrip(Display* display, std::initializer_list<VstTestHost*> hosts)
{
    XSync(display, False);
    for (int i = 0; i < 3; ++i)
        for (VstTestHost* h : hosts)
            h->editorIdle();
}

size_t distinctColours(const std::vector<uint32_t>& px)
{
    return std::set<uint32_t>(px.begin(), px.end()).size();
}

// Audio through the plug-in (what moves its meters).
void playAudio(VstTestHost& host, float level)
{
    std::vector<std::vector<float>> in(2, std::vector<float>(4096, level));
    for (size_t i = 0; i < in[0].size(); i += 2)
        in[0][i] = in[1][i] = -level;
    host.run(in, {256});
}

class Editor : public PublishedEditor
{
  protected:
    void SetUp() override
    {
        PublishedEditor::SetUp();
        if (!windows.display())
            GTEST_SKIP() << "no display";
    }
    HostWindows windows;
};

} // namespace

TEST_F(Editor, TheRectangleIsThePanelsSizeAndWithoutAnEffectAHundredSquareWithNothingOnIt)
{
    auto fx = buildPanelEffect();
    auto host = load(publish(*fx, "Panel.pub"));
    ASSERT_TRUE(host);
    // An editor of a plug-in that could load no effect at all.
    MyPlugEditor effectless(nullptr);

    struct Case
    {
        const char* name;
        std::function<bool(vst::ERect&)> getRect;
        std::function<bool(Window)> open;
        std::function<void()> idle, close;
        int width, height;
        size_t minColours;
    };
    const Case cases[] = {
        {"published effect", [&](vst::ERect& r) { return host->editorRect(r); },
         [&](Window p) { return host->openEditor(reinterpret_cast<void*>(p)); }, [&] { host->editorIdle(); },
         [&] { host->closeEditor(); }, kPanelW, kPanelH, 8},
        {"no effect",
         [&](vst::ERect& r)
         {
             vst::ERect* p = nullptr;
             const bool ok = effectless.getRect(&p);
             if (p)
                 r = *p;
             return ok && p;
         },
         [&](Window p) { return effectless.open(reinterpret_cast<void*>(p)); }, [&] { effectless.idle(); },
         [&] { effectless.close(); }, 100, 100, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        vst::ERect rect{};
        ASSERT_TRUE(c.getRect(rect));
        EXPECT_EQ(rect.top, 0);
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.right, c.width);
        EXPECT_EQ(rect.bottom, c.height);

        Window parent = windows.makeParent(c.width, c.height);
        ASSERT_TRUE(c.open(parent));
        auto kids = windows.children(parent);
        ASSERT_EQ(kids.size(), 1u);
        // Painted: the panel shows more than its plain background.
        XSync(windows.display(), False);
        for (int i = 0; i < 3; ++i)
            c.idle();
        std::vector<uint32_t> px;
        const bool painted = sdxtest::waitUntil(
            [&]
            {
                px = windows.pixels(kids[0], c.width, c.height);
                return c.minColours == 1 || distinctColours(px) > c.minColours;
            },
            c.idle, sdxtest::kPatience, std::chrono::milliseconds(40));
        EXPECT_TRUE(painted);
        ASSERT_EQ(px.size(), static_cast<size_t>(c.width * c.height));
        // The effectless frame is one plain colour: nothing on it.
        if (c.minColours > 1)
            EXPECT_GT(distinctColours(px), c.minColours);
        else
            EXPECT_EQ(distinctColours(px), 1u);
        // The rectangle is the same after opening.
        ASSERT_TRUE(c.getRect(rect));
        EXPECT_EQ(rect.right, c.width);
        EXPECT_EQ(rect.bottom, c.height);
        c.close();
        windows.destroy(parent);
    }
}

TEST_F(Editor, OpensIntoTheHostsWindowPaintsTheBackgroundAndClosesAndReopens)
{
    auto fx = buildPanelEffect();
    auto host = load(publish(*fx, "Panel.pub"));
    ASSERT_TRUE(host);
    vst::ERect rect{};
    ASSERT_TRUE(host->editorRect(rect));
    Window parent = windows.makeParent(rect.right, rect.bottom);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_TRUE(host->openEditor(reinterpret_cast<void*>(parent)));
        auto kids = windows.children(parent);
        ASSERT_EQ(kids.size(), 1u);
        EXPECT_TRUE(idleUntil({host.get()}, [&]
                              { return distinctColours(windows.pixels(kids[0], kPanelW, kPanelH)) > 8u; }))
            << "never painted";
        XWindowAttributes attributes{};
        ASSERT_TRUE(XGetWindowAttributes(windows.display(), kids[0], &attributes));
        EXPECT_EQ(attributes.width, kPanelW);
        EXPECT_EQ(attributes.height, kPanelH);
        EXPECT_EQ(attributes.map_state, IsViewable);
        // The panel's background and controls, not an empty window.
        auto px = windows.pixels(kids[0], kPanelW, kPanelH);
        ASSERT_EQ(px.size(), static_cast<size_t>(kPanelW * kPanelH));
        EXPECT_GT(distinctColours(px), 8u);
        host->closeEditor();
        EXPECT_TRUE(windows.children(parent).empty());
    }
    // Idle and close with no editor open are harmless.
    host->editorIdle();
    host->closeEditor();
    windows.destroy(parent);
}

TEST_F(Editor, AKnobDraggedWithTheMouseReachesTheHostAsAutomationWhateverKnobModeTheHostAsks)
{
    auto fx = buildPanelEffect();
    auto host = load(publish(*fx, "Panel.pub"));
    ASSERT_TRUE(host);
    // A host asking for circular knobs still gets straight dragging.
    EXPECT_EQ(host->dispatch(vst::effSetEditKnobMode, 0, 0), 1);
    Window parent = windows.makeParent(kPanelW, kPanelH);
    ASSERT_TRUE(host->openEditor(reinterpret_cast<void*>(parent)));
    EXPECT_EQ(host->dispatch(vst::effSetEditKnobMode, 0, 0), 1);
    auto kids = windows.children(parent);
    ASSERT_EQ(kids.size(), 1u);
    const Window editor = kids[0];
    const float before = host->getParameter(0);

    // Press on the Vol knob, move straight up, then on with Shift held (fine
    // steps), release.
    const int x = kVolX + 12, y = kVolY + 12;
    windows.sendButton(editor, ButtonPress, Button1, x, y, 0);
    windows.sendMotion(editor, x, y - 30, Button1Mask);
    windows.sendMotion(editor, x, y - 40, Button1Mask | ShiftMask);
    windows.sendButton(editor, ButtonRelease, Button1, x, y - 40, Button1Mask);
    // The last move reached the host: its value is the parameter's.
    EXPECT_TRUE(idleUntil({host.get()},
                          [&]
                          {
                              return !host->automation.empty() && host->getParameter(0) != before &&
                                     host->automation.back().second == host->getParameter(0);
                          }));

    ASSERT_FALSE(host->automation.empty());
    for (const auto& [index, value] : host->automation)
        EXPECT_EQ(index, 0);
    const float after = host->getParameter(0);
    EXPECT_NE(after, before);
    EXPECT_FLOAT_EQ(host->automation.back().second, after);

    // A wheel step or a middle press moves nothing.
    host->automation.clear();
    windows.sendButton(editor, ButtonPress, Button4, x, y, 0);
    windows.sendButton(editor, ButtonRelease, Button4, x, y, 0);
    idleAfterRoundTrip(windows.display(), {host.get()});
    EXPECT_TRUE(host->automation.empty());

    host->closeEditor();
    windows.destroy(parent);
}

TEST_F(Editor, TwoEditorsAtOnceEachRefreshTheirMetersAndClosingOneLeavesTheOther)
{
    auto fx = buildPanelEffect();
    const std::string file = publish(*fx, "Panel.pub");
    auto a = load(file);
    auto b = load(file);
    ASSERT_TRUE(a && b);
    Window pa = windows.makeParent(kPanelW, kPanelH);
    Window pb = windows.makeParent(kPanelW, kPanelH, kPanelW + 10);
    ASSERT_TRUE(a->openEditor(reinterpret_cast<void*>(pa)));
    ASSERT_TRUE(b->openEditor(reinterpret_cast<void*>(pb)));
    const Window ea = windows.children(pa).at(0);
    const Window eb = windows.children(pb).at(0);
    EXPECT_TRUE(idleUntil({a.get(), b.get()},
                          [&]
                          {
                              return distinctColours(windows.pixels(ea, kPanelW, kPanelH)) > 8u &&
                                     distinctColours(windows.pixels(eb, kPanelW, kPanelH)) > 8u;
                          }))
        << "never painted";

    // The meters start at full scale: a quiet signal lets them fall, a loud
    // one makes them rise again.
    auto snapshotAfterAudio =
        [&](VstTestHost& host, Window w, std::initializer_list<VstTestHost*> idlers, float level)
    {
        auto before = windows.pixels(w, kPanelW, kPanelH);
        playAudio(host, level);
        return idleUntil(idlers, [&] { return windows.pixels(w, kPanelW, kPanelH) != before; });
    };
    EXPECT_TRUE(snapshotAfterAudio(*a, ea, {a.get(), b.get()}, 0.05f));
    EXPECT_TRUE(snapshotAfterAudio(*b, eb, {a.get(), b.get()}, 0.05f));

    a->closeEditor();
    EXPECT_TRUE(windows.children(pa).empty());
    EXPECT_TRUE(snapshotAfterAudio(*b, eb, {a.get(), b.get()}, 0.8f));
    b->closeEditor();
    windows.destroy(pa);
    windows.destroy(pb);
}

TEST_F(Editor, AWindowThatDoesNotExistIsRefusedAndTheHostLivesOn)
{
    auto fx = buildPanelEffect();
    auto host = load(publish(*fx, "Panel.pub"));
    ASSERT_TRUE(host);
    Window gone = windows.makeParent(50, 50);
    windows.destroy(gone);
    for (void* parent : {static_cast<void*>(nullptr), reinterpret_cast<void*>(gone)})
    {
        EXPECT_FALSE(host->openEditor(parent));
        host->editorIdle();
        host->closeEditor();
    }
    // Still opens properly afterwards.
    Window parent = windows.makeParent(kPanelW, kPanelH);
    EXPECT_TRUE(host->openEditor(reinterpret_cast<void*>(parent)));
    idleAfterRoundTrip(windows.display(), {host.get()});
    EXPECT_EQ(windows.children(parent).size(), 1u);
    host->closeEditor();
    windows.destroy(parent);
}

TEST_F(Editor, AHostThatDestroysItsWindowBeforeClosingTheEditorLivesOn)
{
    auto fx = buildPanelEffect();
    auto host = load(publish(*fx, "Panel.pub"));
    ASSERT_TRUE(host);
    for (bool idleBetween : {true, false})
    {
        SCOPED_TRACE(idleBetween);
        Window parent = windows.makeParent(kPanelW, kPanelH);
        ASSERT_TRUE(host->openEditor(reinterpret_cast<void*>(parent)));
        idleAfterRoundTrip(windows.display(), {host.get()});
        windows.destroy(parent);
        if (idleBetween) // the editor hears of its window's end
            idleAfterRoundTrip(windows.display(), {host.get()});
        // Meters still move and ask to be painted.
        playAudio(*host, 0.3f);
        idleAfterRoundTrip(windows.display(), {host.get()});
        host->closeEditor();
    }
    // And it opens again into a new window.
    Window parent = windows.makeParent(kPanelW, kPanelH);
    ASSERT_TRUE(host->openEditor(reinterpret_cast<void*>(parent)));
    EXPECT_EQ(windows.children(parent).size(), 1u);
    EXPECT_TRUE(idleUntil(
        {host.get()}, [&]
        { return distinctColours(windows.pixels(windows.children(parent).at(0), kPanelW, kPanelH)) > 8u; }))
        << "never painted";
    host->closeEditor();
    windows.destroy(parent);
}

TEST_F(Editor, ARightClickOnAKnobOpensTheContextMenuAsAWindowOfItsOwn)
{
    auto fx = buildPanelEffect();
    auto host = load(publish(*fx, "Panel.pub"));
    ASSERT_TRUE(host);
    Window parent = windows.makeParent(kPanelW, kPanelH);
    const int x = kVolX + 12, y = kVolY + 12;
    auto openEditor = [&]
    {
        EXPECT_TRUE(host->openEditor(reinterpret_cast<void*>(parent)));
        idleAfterRoundTrip(windows.display(), {host.get()});
        return windows.children(parent).at(0);
    };
    auto openMenu = [&](Window editor)
    {
        windows.sendButton(editor, ButtonPress, Button3, x, y, 0);
        windows.sendButton(editor, ButtonRelease, Button3, x, y, Button3Mask);
        EXPECT_TRUE(idleUntil({host.get()}, [&] { return !windows.menus().empty(); })) << "no menu";
        auto menus = windows.menus();
        EXPECT_EQ(menus.size(), 1u);
        return menus.empty() ? Window{0} : menus[0];
    };
    // A press that closes the menu, and one that must leave it open.
    auto pressInMenu = [&](Window menu, int mx, int my, bool closes)
    {
        windows.sendButton(menu, ButtonPress, Button1, mx, my, 0);
        if (closes)
            EXPECT_TRUE(idleUntil({host.get()}, [&] { return windows.menus().empty(); }))
                << "the menu stayed";
        else
            idleAfterRoundTrip(windows.display(), {host.get()});
    };
    Window editor = openEditor();
    ASSERT_TRUE(windows.menus().empty());

    // A press far outside dismisses it.
    Window menu = openMenu(editor);
    ASSERT_NE(menu, 0u);
    pressInMenu(menu, -200, -200, true);
    EXPECT_TRUE(windows.menus().empty());

    // Closing the editor with the menu open takes the menu away too.
    ASSERT_NE(openMenu(editor), 0u);
    host->closeEditor();
    EXPECT_TRUE(windows.menus().empty());

    // The parameter's name heads the menu and chooses nothing; "Learn" below
    // it closes the menu.
    editor = openEditor();
    menu = openMenu(editor);
    ASSERT_NE(menu, 0u);
    pressInMenu(menu, 20, 8, false);
    EXPECT_EQ(windows.menus().size(), 1u);
    pressInMenu(menu, 20, 27, true);
    EXPECT_TRUE(windows.menus().empty());
    host->closeEditor();
    windows.destroy(parent);
}

TEST_F(Editor, AValueTypedIntoTheValueLabelReachesTheHost)
{
    auto fx = buildPanelEffect();
    auto host = load(publish(*fx, "Panel.pub"));
    ASSERT_TRUE(host);
    Window parent = windows.makeParent(kPanelW, kPanelH);
    ASSERT_TRUE(host->openEditor(reinterpret_cast<void*>(parent)));
    idleAfterRoundTrip(windows.display(), {host.get()});
    const Window editor = windows.children(parent).at(0);

    // The value label sits below the Vol knob ("-30.0").
    const int x = kVolX + 20, y = kVolY + 46;
    windows.sendButton(editor, ButtonPress, Button1, x, y, 0);
    windows.sendButton(editor, ButtonRelease, Button1, x, y, Button1Mask);
    EXPECT_TRUE(idleUntil({host.get()}, [&] { return !windows.menus().empty(); })) << "no field";
    auto fields = windows.menus();
    ASSERT_EQ(fields.size(), 1u);
    host->automation.clear();
    std::vector<KeySym> keys(8, XK_BackSpace);
    for (KeySym k : {XK_minus, XK_1, XK_2, XK_Return})
        keys.push_back(k);
    for (KeySym k : keys)
    {
        XEvent e{};
        e.xkey.type = KeyPress;
        e.xkey.display = windows.display();
        e.xkey.window = fields[0];
        e.xkey.root = DefaultRootWindow(windows.display());
        e.xkey.keycode = XKeysymToKeycode(windows.display(), k);
        e.xkey.same_screen = True;
        XSendEvent(windows.display(), fields[0], False, KeyPressMask, &e);
    }
    XSync(windows.display(), False);
    EXPECT_TRUE(
        idleUntil({host.get()}, [&] { return windows.menus().empty() && !host->automation.empty(); }));
    EXPECT_TRUE(windows.menus().empty());
    ASSERT_FALSE(host->automation.empty());
    EXPECT_EQ(host->automation.back().first, 0);
    EXPECT_NEAR(host->automation.back().second, 0.8f, 1e-4f); // -12 in -60..0
    EXPECT_EQ(host->paramDisplay(0), "-12.00");
    host->closeEditor();
    windows.destroy(parent);
}

TEST_F(Editor, AKnobDraggedOnThePanelIsKeptInTheProgramItWasMovedIn)
{
    auto fx = buildPanelEffect();
    auto host = load(publish(*fx, "Panel.pub"));
    ASSERT_TRUE(host);
    host->setProgram(1);
    Window parent = windows.makeParent(kPanelW, kPanelH);
    ASSERT_TRUE(host->openEditor(reinterpret_cast<void*>(parent)));
    const Window editor = windows.children(parent).at(0);
    // The Vol knob with its name above and its value below, once the editor
    // has painted what it was told: two reads with idle calls between agree.
    const auto knobPicture = [&]
    {
        const auto px = windows.pixels(editor, kPanelW, kPanelH);
        std::vector<uint32_t> part;
        for (int y = kVolY - 20; y < kVolY + 60; ++y)
            for (int x = kVolX - 30; x < kVolX + 80; ++x)
                part.push_back(px.empty() ? 0u : px[static_cast<size_t>(y * kPanelW + x)]);
        return part;
    };
    const auto settledKnobPicture = [&]
    {
        std::vector<uint32_t> last = knobPicture(), now;
        EXPECT_TRUE(sdxtest::waitUntil(
            [&]
            {
                idleAfterRoundTrip(windows.display(), {host.get()});
                now = knobPicture();
                const bool same = now == last;
                last = now;
                return same;
            },
            [] {}, sdxtest::kPatience, std::chrono::milliseconds(40)))
            << "the panel never settled";
        return now;
    };
    EXPECT_TRUE(idleUntil({host.get()},
                          [&] { return distinctColours(windows.pixels(editor, kPanelW, kPanelH)) > 8u; }))
        << "never painted";
    const std::vector<uint32_t> untouched = settledKnobPicture();
    const float loaded = host->getParameter(0);
    const std::string loadedText = host->paramDisplay(0);

    // Vol dragged up with the mouse in program 2 (index 1).
    const int x = kVolX + 12, y = kVolY + 12;
    windows.sendButton(editor, ButtonPress, Button1, x, y, 0);
    windows.sendMotion(editor, x, y - 30, Button1Mask);
    windows.sendButton(editor, ButtonRelease, Button1, x, y - 30, Button1Mask);
    ASSERT_TRUE(idleUntil({host.get()},
                          [&]
                          {
                              return !host->automation.empty() && host->getParameter(0) != loaded &&
                                     host->automation.back().second == host->getParameter(0);
                          }));
    const float dragged = host->getParameter(0);
    const std::string draggedText = host->paramDisplay(0);
    ASSERT_NE(draggedText, loadedText);
    const std::vector<uint32_t> moved = settledKnobPicture();
    ASSERT_NE(moved, untouched);

    // Another program holds what it held; coming back brings the dragged
    // value back, to the host and onto the panel.
    host->setProgram(4);
    EXPECT_FLOAT_EQ(host->getParameter(0), loaded);
    EXPECT_EQ(host->paramDisplay(0), loadedText);
    EXPECT_TRUE(idleUntil({host.get()}, [&] { return knobPicture() == untouched; }))
        << "the panel did not follow the program";
    host->setProgram(1);
    EXPECT_FLOAT_EQ(host->getParameter(0), dragged);
    EXPECT_EQ(host->paramDisplay(0), draggedText);
    EXPECT_TRUE(idleUntil({host.get()}, [&] { return knobPicture() == moved; }))
        << "the panel did not show the value brought back";
    host->closeEditor();
    windows.destroy(parent);
}

// The factory Slapback published from an effect file edited elsewhere, its
// Time renamed in Latin-1 or with a noncharacter (U+FFFE): the editor draws
// Tone and Mix, knobs and labels, exactly as the panel of the plain name
// (cairo refuses a text that is not UTF-8 or holds a noncharacter by
// stopping every drawing after it: the editor opened all black).
TEST_F(Editor, ANameThatIsNotUtf8ShowsWrittenOutAndTheRestOfThePanelDraws)
{
    const auto publishRenamed = [&](const std::string& effectName, const std::string& timeName)
    {
        std::ofstream(box.userEffect(effectName + ".pub"), std::ios::binary)
            << sdxtest::factoryEffectWithParamRenamed("Delays/Slapback.pub", effectName, "Time", timeName);
        return load(publishFile(effectName + ".pub"));
    };
    // Tone's knob and everything right of it: Time's name, centred under
    // its own knob, has no room past Tone's.
    constexpr int kToneLeft = 100;
    const auto rightOfTime = [](const std::vector<uint32_t>& pixels, int width)
    {
        std::vector<uint32_t> part;
        for (std::size_t at = 0; at < pixels.size(); ++at)
            if (static_cast<int>(at % static_cast<std::size_t>(width)) >= kToneLeft)
                part.push_back(pixels[at]);
        return part;
    };
    auto plain = publishRenamed("Plain", "Time");
    ASSERT_TRUE(plain);
    vst::ERect rect{};
    ASSERT_TRUE(plain->editorRect(rect));
    const int width = rect.right, height = rect.bottom;
    ASSERT_GT(width, kToneLeft);
    const Window plainParent = windows.makeParent(width, height);
    ASSERT_TRUE(plain->openEditor(reinterpret_cast<void*>(plainParent)));
    const Window plainEditor = windows.children(plainParent).at(0);
    // The panel of the plain name, once it has painted what it was told:
    // two reads with idle calls between agree.
    std::vector<uint32_t> expected = windows.pixels(plainEditor, width, height);
    EXPECT_TRUE(sdxtest::waitUntil(
        [&]
        {
            idleAfterRoundTrip(windows.display(), {plain.get()});
            const std::vector<uint32_t> now = windows.pixels(plainEditor, width, height);
            const bool settled = now == expected && distinctColours(now) > 8u;
            expected = now;
            return settled;
        },
        [] {}, sdxtest::kPatience, std::chrono::milliseconds(40)))
        << "the panel never settled";
    expected = rightOfTime(expected, width);
    plain->closeEditor();
    windows.destroy(plainParent);

    struct Case
    {
        const char* effect;
        std::string name;
    };
    const Case cases[] = {{"Latin One", "Tim\xE9"}, {"Nonchar", "Tim\xEF\xBF\xBE"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.effect);
        auto named = publishRenamed(c.effect, c.name);
        ASSERT_TRUE(named);
        ASSERT_TRUE(named->editorRect(rect));
        ASSERT_EQ(rect.right, width);
        ASSERT_EQ(rect.bottom, height);
        const Window parent = windows.makeParent(width, height);
        ASSERT_TRUE(named->openEditor(reinterpret_cast<void*>(parent)));
        const Window editor = windows.children(parent).at(0);
        EXPECT_TRUE(
            idleUntil({named.get()},
                      [&] { return rightOfTime(windows.pixels(editor, width, height), width) == expected; }))
            << "Tone and Mix are not drawn as beside the plain name";
        named->closeEditor();
        windows.destroy(parent);
    }
}
