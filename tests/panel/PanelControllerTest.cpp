// The front panel controller: building the panel, the system controls, the
// context menu and MIDI learn, notifications from the effect and from other
// threads, layout editing, and parameters that go away under the panel.
#include "PanelTestSupport.h"

#include "modules/ModuleLibraries.h"
#include "panel/PanelFlags.h"
#include "platform/kit/CButtons.h"
#include "services/Installation.h"
#include "support/RenamedFactoryEffect.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using namespace paneltest;

namespace
{
// Tests of the panel controller, run through a scripted windowing host and a scripted panel host
// that record every menu, notice, text entry, size request and invalidated rectangle. Most tests
// expose some of the fixture effect's parameters at given positions, call build(), then click,
// drag, send MIDI or change the effect, sometimes from another thread, and check the views, the
// stored positions and what the hosts recorded. Answers for menus, text fields and choosers are
// queued before the click that uses them. Global settings such as gSnapToGrid, gUndoInProgress and
// gInstallDir are set around a step and put back once it is done.
class ControllerTest : public PanelTest
{
  protected:
    // The items of the last menu the host was asked to show, as
    // "text", "(text)" when greyed, "[x] text" when ticked, "-" for separators.
    std::vector<std::string> lastMenu() const
    {
        // No menu shown yet gives an empty list, so a comparison with an expected menu fails
        // instead of reading an item that is not there.
        std::vector<std::string> out;
        if (kitHost.menus.empty())
            return out;
        // Only the newest menu is rendered; menus from earlier right-clicks stay in the host's
        // list. A separator is checked first, then greying, so a greyed item never shows a tick.
        for (const auto& item : kitHost.menus.back().items)
        {
            if (item.separator)
                out.push_back("-");
            else if (!item.enabled)
                out.push_back("(" + item.text + ")");
            else
                out.push_back(std::string(item.checked ? "[x] " : "") + item.text);
        }
        return out;
    }
    // The right button at the control's centre opens the context menu; the menu answer queued
    // beforehand decides what it does.
    void rightClick(ADspParam* p) { ScriptedKitHost::click(frame, centreOf(p), kRButton); }
    // An installation whose Graphics folder is the staged one, with room
    // for backgrounds of the test's own; answers its folder.
    static std::filesystem::path installBesideTheStagedGraphics()
    {
        namespace fs = std::filesystem;
        const fs::path staged = fs::path(SDX_DATA_STAGE_DIR) / "Graphics";
        // remove_all first, so each call starts from an empty folder and files written by an
        // earlier call are gone.
        const fs::path install = fs::path(std::getenv("XDG_CONFIG_HOME")) / "damaged-install";
        fs::remove_all(install);
        fs::create_directories(install / "Graphics" / "backgrounds");
        // Each staged entry except backgrounds is linked into place, so the install shares the
        // staged graphics without copying them. backgrounds stays a real folder so a test can
        // write its own files there without touching the stage.
        for (const auto& entry : fs::directory_iterator(staged))
            if (entry.path().filename() != "backgrounds")
                fs::create_directory_symlink(entry.path(), install / "Graphics" / entry.path().filename());
        // Each staged background is linked one by one, so the standard backgrounds still load next
        // to the test's own files.
        for (const auto& entry : fs::directory_iterator(staged / "backgrounds"))
            fs::create_symlink(entry.path(), install / "Graphics" / "backgrounds" / entry.path().filename());
        return install;
    }
    std::vector<PluginParamView*> paramViews() const
    {
        std::vector<PluginParamView*> out;
        // dynamic_cast gives null for a view that is not a PluginParamView, and callers such as
        // shownNames skip those.
        for (auto& v : panel->getViews())
            out.push_back(dynamic_cast<PluginParamView*>(v.get()));
        return out;
    }
};

// ---------------------------------------------------------------- building

TEST_F(ControllerTest, AnEffectWithoutParametersGetsOnlyTheSystemControls)
{
    build();
    EXPECT_TRUE(panel->getViews().empty());
    auto* surface = panel->getSurface();
    ASSERT_TRUE(surface);
    // Bypass, preset menu, help, context menu, learn overlay.
    EXPECT_EQ(surface->getNbViews(), 5);
    EXPECT_FALSE(panel->getLearnSplash()->isShown());
    EXPECT_EQ(panel->getPresetMenu()->getNbEntries(), 0);
    EXPECT_GT(surface->getBackground()->getWidth(), 0);
    // panelSizes records every size request; the last one is the default 500 x 200.
    EXPECT_EQ(panelHost.panelSizes.back(), std::make_pair(500, 200));
    // Bypass top left, preset menu top right, help left of it.
    EXPECT_EQ(panel->getBypassButton()->getViewSize().topLeft(), CPoint(2, 2));
    // 498 leaves the same 2-pixel margin on the right that the bypass button keeps at (2, 2) on
    // the left.
    EXPECT_EQ(panel->getPresetMenu()->getViewSize().right, 498);
    // The help button's right edge sits 4 pixels left of the preset menu. With a 100-pixel-wide
    // menu, for example, that edge would be at 500 - 100 - 4 = 396.
    EXPECT_EQ(panel->getHelpButton()->getViewSize().right,
              500 - panel->getPresetMenu()->getBackground()->getWidth() - 4);
}

TEST_F(ControllerTest, UnplacedControlsArePlacedAfterTheOthers)
{
    struct Case
    {
        const char* name;
        int panelHeight;
        std::vector<std::pair<int, int>> stored; // -1, -1: never placed
        std::vector<std::pair<int, int>> expected;
    };
    // First case: gain stays at (420, 60), the next control goes 40 to its right at 460, and the
    // one after that would start at 500, which does not fit, so it wraps to x 40 one row lower at
    // y 100. Third case: the wrap would land at y 210, below a 200-high panel, so the row is held
    // at 160, which is 200 minus the 40-pixel knob.
    const std::vector<Case> cases = {
        {"wrap to the next row",
         200,
         {{420, 60}, {-1, -1}, {-1, -1}, {-1, -1}},
         {{420, 60}, {460, 60}, {40, 100}, {80, 100}}},
        {"nothing placed starts at (40, 50)", 200, {{-1, -1}, {-1, -1}}, {{40, 50}, {80, 50}}},
        {"never below the panel's bottom",
         200,
         {{470, 170}, {-1, -1}, {-1, -1}},
         {{470, 170}, {40, 160}, {80, 160}}},
    };
    // The order here matches the indices of stored and expected. Parameters past stored.size()
    // stay unexported and are not checked.
    ADspParam* params[] = {mod->gain, mod->choice, mod->level, mod->onOff};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A panel that does not watch the effect yet: no rebuild places
        // anything while the case is set up.
        panel = std::make_unique<CPluginEditorView>(&panelHost, &frame);
        fx->setPanelHeight(c.panelHeight);
        // Every parameter is unexported first, so an export from the previous case does not carry
        // over.
        for (ADspParam* p : params)
            fx->setParamExported(p, false);
        for (size_t i = 0; i < c.stored.size(); ++i)
            expose(params[i], c.stored[i].first, c.stored[i].second);
        build();
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_EQ(fx->getControlX(params[i]), c.expected[i].first) << i;
            EXPECT_EQ(fx->getControlY(params[i]), c.expected[i].second) << i;
            EXPECT_EQ(viewOf(params[i])->x, c.expected[i].first) << i;
        }
    }
}

TEST_F(ControllerTest, OldEffectsDrawEverything18PixelsHigher)
{
    // File version 6 marks an old effect, whose stored positions are drawn 18 pixels higher.
    fx->setFileVersion(6);
    expose(mod->gain, 100, 10);
    expose(mod->level, 0, 15);
    build();
    // Gain was stored at y 10, so it shows at 10 - 18 = -8.
    EXPECT_EQ(viewOf(mod->gain)->y, -8);
    // (0, 15) becomes (0, -3): never placed.
    EXPECT_EQ(viewOf(mod->level)->x, 140);
    // The background moves up by the same 18 pixels as the controls.
    EXPECT_EQ(panel->getSurface()->getBackgroundOffset(), CPoint(0, -18));
}

TEST_F(ControllerTest, ViewKindsFollowTheParameterKind)
{
    // adoptModule takes ownership of the meter and hands back a plain pointer to it; the meter's
    // level parameter is exported like any other.
    auto* meter = static_cast<VuMeter*>(
        fx->adoptModule(std::make_unique<VuMeter>(kTestMeterTypeId, "Meter", 44100.f, fx.get())));
    expose(mod->gain, 100, 60);
    expose(mod->choice, 160, 60);
    expose(meter->getLevelParam(), 220, 60);
    build();
    // One view for each exported parameter.
    ASSERT_EQ(panel->getViews().size(), 3u);
    // A continuous parameter gets a knob view, not an enum view.
    EXPECT_FALSE(dynamic_cast<PluginEnumParamView*>(viewOf(mod->gain)));
    EXPECT_TRUE(dynamic_cast<PluginEnumParamView*>(viewOf(mod->choice)));
    auto* mv = dynamic_cast<PluginVuMeterView*>(viewOf(meter->getLevelParam()));
    ASSERT_TRUE(mv);
    // With no graphic stored, the meter uses the default meter graphic, and its bar rises upward.
    EXPECT_EQ(mv->getGraphic(), kDefaultMeterGraphic);
    EXPECT_TRUE(mv->getControl()->barUp);
    // A meter's value cannot be clicked into.
    EXPECT_FALSE(mv->getValueLabel()->getMouseEnabled());
}

TEST_F(ControllerTest, MissingGraphicsFallBackToTheDefaultKnobWithANotice)
{
    // Each case gives a knob graphic and the number of notices it should raise. A name pointing
    // outside the graphics folder is treated like a missing file. A name without an image count
    // first raises a notice about the count, then the fallback notice.
    const struct
    {
        const char* graphic;
        size_t notices;
    } cases[] = {{"Knobs/no-such-knob-060.bmp", 1}, {"../../etc/hosts-060.bmp", 1}, {"bad-name.bmp", 2}};
    for (const auto& c : cases)
    {
        // Cleared on each pass so that the counts are per case.
        messages.clear();
        expose(mod->gain, 100, 60, PanelKnob, c.graphic);
        build();
        EXPECT_EQ(viewOf(mod->gain)->getGraphic(), kDefaultKnobGraphic) << c.graphic;
        // The fallback is also written back into the effect, not only shown.
        EXPECT_EQ(fx->getControlGraphic(mod->gain), kDefaultKnobGraphic) << c.graphic;
        ASSERT_EQ(messages.requests.size(), c.notices) << c.graphic;
        // back() is the fallback notice, which comes last in every case.
        EXPECT_EQ(messages.requests.back().title, "Error");
        EXPECT_EQ(messages.requests.back().kind, MessageKind::Modeless);
        EXPECT_EQ(messages.requests.back().text, std::string("Could not find graphics file\n[") + c.graphic +
                                                     "]\nUsing default graphics instead.");
    }
}

TEST_F(ControllerTest, PositionsFarOutsideThePanelKeepTheirControls)
{
    // The extremes and a value just under INT_MAX, where adding a control's width or a label
    // offset would pass the int range, must still yield a view and a control.
    for (const int position : {INT_MAX, INT_MIN, INT_MAX - 5})
    {
        expose(mod->gain, position, position);
        build();
        ASSERT_EQ(panel->getViews().size(), 1u) << position;
        // The system controls, the knob and its two labels.
        EXPECT_EQ(panel->getSurface()->getNbViews(), 8) << position;
        EXPECT_TRUE(controlOf(mod->gain)) << position;
    }
}

TEST_F(ControllerTest, ABackgroundOutsideTheGraphicsFolderIsNotUsed)
{
    // A single pixel serves as a fingerprint of which background bitmap was loaded.
    auto backgroundPixel = [&] { return panel->getSurface()->getBackground()->getPixel(300, 300); };
    fx->setBackground("backgrounds/bg-blue.bmp");
    build();
    const uint32_t blue = backgroundPixel();
    fx->setBackground("");
    build();
    const uint32_t standard = backgroundPixel();
    // The later checks only mean something if the two backgrounds differ at that pixel.
    ASSERT_NE(blue, standard);
    // A relative path that climbs out of the folder and back, an absolute path, and a missing file
    // must each give the standard background.
    for (const char* name : {"../Graphics/backgrounds/bg-blue.bmp", "/etc/passwd", "no-such-background.bmp"})
    {
        fx->setBackground(name);
        build();
        EXPECT_EQ(backgroundPixel(), standard) << name;
    }
}

TEST_F(ControllerTest, ADamagedBackgroundShowsTheDefaultOneWithANotice)
{
    namespace fs = std::filesystem;
    auto backgroundPixel = [&] { return panel->getSurface()->getBackground()->getPixel(300, 300); };
    fx->setBackground("");
    build();
    const uint32_t standard = backgroundPixel();
    const fs::path install = installBesideTheStagedGraphics();
    // The three contents are: only the bitmap signature, the signature followed by a short header,
    // and text that is no picture at all.
    for (const char* bytes : {"BM", "BM6 truncated header", "not a picture"})
    {
        // Each case overwrites the same file, so only that case's bytes are read.
        std::ofstream(install / "Graphics" / "backgrounds" / "bg-damaged.bmp", std::ios::binary) << bytes;
        // gInstallDir points at the damaged install only for the build and is put back before the
        // assertions, so a failing ASSERT cannot leave it pointing there for later tests.
        gInstallDir = install.string();
        messages.clear();
        fx->setBackground("backgrounds/bg-damaged.bmp");
        build();
        gInstallDir = SDX_DATA_STAGE_DIR;
        EXPECT_EQ(backgroundPixel(), standard);
        ASSERT_EQ(messages.requests.size(), 1u);
        EXPECT_EQ(messages.requests[0].title, "Error");
        EXPECT_EQ(messages.requests[0].kind, MessageKind::Modeless);
        EXPECT_EQ(
            messages.requests[0].text,
            "Could not find graphics file\n[backgrounds/bg-damaged.bmp]\nUsing default graphics instead.");
        // The panel still has its views after the failed load.
        EXPECT_GT(panel->getSurface()->getNbViews(), 0);
    }
}

// Names and text that come from the effect file show in the panel's
// notices as written: markup in them neither takes effect nor breaks the
// message around it.
TEST_F(ControllerTest, NoticesShowNamesFromTheEffectFileAsWritten)
{
    const std::string outside = "<b>Warm & \"Soft\"";
    // The same text with <, >, & and the quotes written as HTML entities.
    const std::string shown = "&lt;b&gt;Warm &amp; &quot;Soft&quot;";
    struct Case
    {
        const char* what;
        std::function<void()> show;
        std::vector<std::string> expected;
    };
    // Each case's show() builds or clicks something; expected lists every notice text in order.
    const Case cases[] = {
        {"a knob graphic named without an image count",
         [&]
         {
             // A knob name that ends in ".bmp" without an image count raises the naming notice and
             // then the fallback notice.
             expose(mod->gain, 100, 60, PanelKnob, outside + ".bmp");
             build();
         },
         {"Could not extract image count from graphics file\n[" + shown +
              ".bmp]\nPlease refer to the Sonadrix user manual for correct naming convention.",
          "Could not find graphics file\n[" + shown + ".bmp]\nUsing default graphics instead."}},
        {"a background that cannot be read",
         [&]
         {
             const std::filesystem::path install = installBesideTheStagedGraphics();
             // Only the signature is written, so the background cannot be read and the fallback
             // notice names the file.
             std::ofstream(install / "Graphics" / "backgrounds" / (outside + ".bmp"), std::ios::binary)
                 << "BM";
             gInstallDir = install.string();
             fx->setBackground("backgrounds/" + outside + ".bmp");
             build();
             gInstallDir = SDX_DATA_STAGE_DIR;
         },
         {"Could not find graphics file\n[backgrounds/" + shown + ".bmp]\nUsing default graphics instead."}},
        {"the effect's description",
         [&]
         {
             fx->setDescription(outside + "\nline two");
             build();
             const CRect help = panel->getHelpButton()->getFrameRect();
             // A click on the help button shows the description as a notice.
             ScriptedKitHost::click(frame, {help.left + 3, help.top + 3});
         },
         {shown + "\nline two"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        messages.clear();
        c.show();
        std::vector<std::string> texts;
        for (const auto& request : messages.requests)
            texts.push_back(request.text);
        EXPECT_EQ(texts, c.expected);
    }
}

// The factory Slapback as an effect file edited elsewhere leaves it, its
// Time renamed in Latin-1, with a noncharacter, or typed as a written-out
// byte: the panel shows the name as messages show it (bytes that are not
// UTF-8 or a noncharacter written out, a typed look-alike of a written-out
// byte with its backslash doubled), and draws every other control and label
// as it does for a plain name (cairo refuses a text that is not UTF-8 or
// holds a noncharacter by stopping every drawing after it: one knob showed,
// without labels).
TEST_F(ControllerTest, ANameThatIsNotUtf8ShowsWrittenOutAndTheRestOfThePanelDraws)
{
    // Registering every module type lets the compound effect load the modules inside the factory
    // Slapback.
    registerAllModules();
    // Writes the factory Slapback with Time renamed into one shared file, loads it, and hands the
    // caller ownership. Every call overwrites the same file.
    const auto panelOf = [&](const std::string& timeName)
    {
        const std::filesystem::path file =
            std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "Slapback.pub";
        std::ofstream(file, std::ios::binary)
            << sdxtest::factoryEffectWithParamRenamed("Delays/Slapback.pub", "Slapback", "Time", timeName);
        auto effect = std::make_unique<CompoundModule>(kCompoundTypeId, "Slapback", 44100, nullptr);
        EXPECT_TRUE(effect->loadFromFile(file.string()));
        return effect;
    };
    // Name labels as displayed, in view order; views that are not parameter views, or have no name
    // label, are skipped.
    const auto shownNames = [&]
    {
        std::vector<std::string> names;
        for (PluginParamView* v : paramViews())
            if (v && v->getNameLabel())
                names.push_back(v->getNameLabel()->shownText());
        return names;
    };
    // Time is the first parameter view.
    const auto timeLabel = [&] { return paramViews().at(0)->getNameLabel()->getViewSize(); };

    // The panel lets go of the effects before they go.
    std::unique_ptr<CompoundModule> plain;
    std::vector<std::unique_ptr<CompoundModule>> named;
    // letGo is declared after plain and named, so it is destroyed first and its destructor resets
    // the panel while the effects it shows still exist.
    struct LetGo
    {
        std::unique_ptr<CPluginEditorView>& panel;
        ~LetGo() { panel.reset(); }
    } letGo{panel};

    plain = panelOf("Time");
    panel->rebuild(plain.get());
    // Reference image from the plain name, compared against each renamed case.
    const auto expected = ScriptedKitHost::render(frame);
    ASSERT_EQ(shownNames(), (std::vector<std::string>{"Time", "Tone", "Mix"}));
    const CRect plainLabel = timeLabel();

    struct Case
    {
        const char* what;
        std::string name;
        std::string shown;
    };
    // Each case gives a raw name and the text the label should show for it.
    const Case cases[] = {
        {"Latin-1", "Tim\xE9", "Tim\\xE9"},
        {"a noncharacter", "Tim\xEF\xBF\xBE", "Tim\\xEF\\xBF\\xBE"},
        {"typed as a written-out byte", "Tim\\xE9", "Tim\\\\xE9"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each effect is kept in named because the panel still points at the newest one until
        // letGo releases it.
        named.push_back(panelOf(c.name));
        ASSERT_EQ(named.back()->getParams().size(), 3u);
        EXPECT_EQ(named.back()->getParams()[0]->getName(), c.name);
        panel->rebuild(named.back().get());
        const auto drawn = ScriptedKitHost::render(frame);
        // A success status means cairo did not halt and skip later drawing.
        EXPECT_EQ(cairo_status(drawn->getCairo()), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(shownNames(), (std::vector<std::string>{c.shown, "Tone", "Mix"}));
        ASSERT_EQ(drawn->getWidth(), expected->getWidth());
        ASSERT_EQ(drawn->getHeight(), expected->getHeight());
        // Every label drew its lettering: light over the dark panel.
        for (PluginParamView* v : paramViews())
        {
            SCOPED_TRACE(v->getParam()->getName());
            // Counts pixels whose darkest channel is at least 0xB0, meaning light lettering. More
            // than 5 such pixels inside a label shows its text was drawn.
            int lettering = 0;
            const CRect label = v->getNameLabel()->getViewSize();
            for (int y = label.top; y < label.bottom; ++y)
                for (int x = label.left; x < label.right; ++x)
                {
                    const CColor colour = drawn->getColor(x, y);
                    lettering += std::min({colour.red, colour.green, colour.blue}) >= 0xB0;
                }
            EXPECT_GT(lettering, 5);
        }
        // Everything but Time's label drew as for the plain name.
        const CRect label = timeLabel();
        int differing = 0;
        for (int y = 0; y < drawn->getHeight(); ++y)
            for (int x = 0; x < drawn->getWidth(); ++x)
                if (!label.pointInside({x, y}) && !plainLabel.pointInside({x, y}))
                    differing += drawn->getPixel(x, y) != expected->getPixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

// ---------------------------------------------------------------- system controls

TEST_F(ControllerTest, BypassHelpAndPresetsDoWhatTheyShow)
{
    expose(mod->gain, 100, 60);
    CmPreset soft("Soft");
    soft.addParam("Gain", 2.f, -1);
    CmPreset loud("Loud");
    loud.addParam("Gain", 9.f, -1);
    fx->appendPreset(soft);
    fx->appendPreset(loud);
    fx->setDescription("A test effect");
    build();

    ASSERT_EQ(panel->getPresetMenu()->getNbEntries(), 2);
    EXPECT_EQ(panel->getPresetMenu()->getEntry(1), "Loud");
    // Answer 1 picks the second entry, Loud, whose preset sets Gain to 9.
    kitHost.menuAnswers.push_back(1);
    CRect menu = panel->getPresetMenu()->getFrameRect();
    ScriptedKitHost::click(frame, {menu.left + 5, menu.top + 3});
    EXPECT_EQ(mod->gain->getTargetValue(), 9.f);

    CRect bypass = panel->getBypassButton()->getFrameRect();
    // Each click toggles bypass, so two clicks return it to off.
    ScriptedKitHost::click(frame, {bypass.left + 3, bypass.top + 3});
    EXPECT_TRUE(fx->isBypassed());
    ScriptedKitHost::click(frame, {bypass.left + 3, bypass.top + 3});
    EXPECT_FALSE(fx->isBypassed());

    CRect help = panel->getHelpButton()->getFrameRect();
    ScriptedKitHost::click(frame, {help.left + 3, help.top + 3});
    // The description is shown as one notice titled Description.
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].text, "A test effect");
    EXPECT_EQ(messages.requests[0].title, "Description");
}

TEST_F(ControllerTest, ABypassedEffectShowsTheButtonOn)
{
    fx->setBypassed(true);
    build();
    // A bypassed effect starts the button at 1, meaning on.
    EXPECT_EQ(panel->getBypassButton()->getValue(), 1.f);
}

// ---------------------------------------------------------------- context menu

TEST_F(ControllerTest, TheContextMenuListsWhatTheModeOffers)
{
    expose(mod->gain, 100, 60);
    build();
    // The greyed head entry shows the controller. Forget appears only when a CC is bound. The lock
    // entry appears only in the workbench, and the unlocked menu offers only snapping and locking.
    const std::vector<std::string> lockedNoCc = {"([No Midi CC])", "Learn", "-", "Unlock plug-in window"};
    const std::vector<std::string> lockedCc = {"([CC 7])", "Learn", "Forget", "-", "Unlock plug-in window"};
    const std::vector<std::string> pluginNoCc = {"([No Midi CC])", "Learn", "-"};
    const std::vector<std::string> unlocked = {"Snap objects to grid", "-", "Lock plug-in window"};
    const std::vector<std::string> unlockedSnap = {"[x] Snap objects to grid", "-", "Lock plug-in window"};

    // -1 dismisses the menu without choosing anything.
    kitHost.menuAnswers.push_back(-1);
    rightClick(mod->gain);
    EXPECT_EQ(lastMenu(), lockedNoCc);
    // The panel remembers which parameter the menu was opened for.
    EXPECT_EQ(panel->getPopupParam(), mod->gain);

    mod->gain->setMidiController(7);
    kitHost.menuAnswers.push_back(-1);
    rightClick(mod->gain);
    EXPECT_EQ(lastMenu(), lockedCc);

    panel->setLocked(false);
    for (int snap : {0, 1})
    {
        // The snap entry's tick follows gSnapToGrid.
        gSnapToGrid = snap;
        kitHost.menuAnswers.push_back(-1);
        rightClick(mod->gain);
        EXPECT_EQ(lastMenu(), snap ? unlockedSnap : unlocked);
    }
    panel->setLocked(true);

    // Outside the workbench, in the plugin, the menu has no lock entry.
    panelHost.workbench = false;
    mod->gain->forgetMidiController();
    kitHost.menuAnswers.push_back(-1);
    rightClick(mod->gain);
    EXPECT_EQ(lastMenu(), pluginNoCc);
}

TEST_F(ControllerTest, ContextMenuEntriesAct)
{
    expose(mod->gain, 100, 60);
    build();
    // Unlock, toggle snap twice, lock.
    kitHost.menuAnswers.push_back(3);
    rightClick(mod->gain);
    EXPECT_FALSE(panel->isLocked());
    EXPECT_TRUE(panel->getSurface()->editMode);
    // The host is told once, with false, when the window unlocks.
    EXPECT_EQ(panelHost.locks, std::vector<bool>{false});
    kitHost.menuAnswers.push_back(0);
    rightClick(mod->gain);
    EXPECT_EQ(gSnapToGrid, 1);
    kitHost.menuAnswers.push_back(0);
    rightClick(mod->gain);
    EXPECT_EQ(gSnapToGrid, 0);
    kitHost.menuAnswers.push_back(2);
    rightClick(mod->gain);
    EXPECT_TRUE(panel->isLocked());
    EXPECT_FALSE(panel->getSurface()->editMode);
    // The greyed head entry cannot be chosen.
    kitHost.menuAnswers.push_back(0);
    rightClick(mod->gain);
    EXPECT_FALSE(fx->isMidiLearnArmed());
}

TEST_F(ControllerTest, ThePluginNeverUnlocks)
{
    // Plugin mode ignores unlocking, so the panel stays locked and out of edit mode.
    panelHost.workbench = false;
    build();
    panel->setLocked(false);
    EXPECT_TRUE(panel->isLocked());
    EXPECT_FALSE(panel->getSurface()->editMode);
}

// ---------------------------------------------------------------- MIDI learn

TEST_F(ControllerTest, MidiLearnCompletesThroughTheEffectsMidiEntry)
{
    expose(mod->gain, 100, 60);
    build();
    // Index 1 in the locked menu arms learning for gain.
    kitHost.menuAnswers.push_back(1); // Learn
    rightClick(mod->gain);
    ASSERT_TRUE(fx->isMidiLearnArmed());
    ASSERT_TRUE(panel->getLearnSplash()->isShown());
    // The learn overlay is made modal, so it takes every click.
    EXPECT_EQ(frame.getModalView(), panel->getLearnSplash());
    // While the overlay shows, the knob does not take clicks.
    ScriptedKitHost::drag(frame, centreOf(mod->gain), {centreOf(mod->gain).x, centreOf(mod->gain).y - 40});
    // The 40-pixel drag up would have turned the knob; gain stays at its starting 5.
    EXPECT_EQ(mod->gain->getTargetValue(), 5.f);

    // A controller message on CC 7 with value 127 binds gain to CC 7, ends the learn at once on
    // this thread, and drives gain to 10.
    fx->handleMidi(0xB0, 7, 127);
    EXPECT_EQ(mod->gain->getMidiController(), 7);
    EXPECT_FALSE(panel->getLearnSplash()->isShown());
    EXPECT_EQ(frame.getModalView(), nullptr);
    EXPECT_EQ(mod->gain->getTargetValue(), 10.f);

    // Forget is offered now and takes the controller away.
    kitHost.menuAnswers.push_back(2);
    rightClick(mod->gain);
    EXPECT_EQ(mod->gain->getMidiController(), -1);
}

TEST_F(ControllerTest, AClickOnTheLearnOverlayCancelsTheLearn)
{
    expose(mod->gain, 100, 60);
    build();
    kitHost.menuAnswers.push_back(1);
    rightClick(mod->gain);
    CRect r = panel->getLearnSplash()->getFrameRect();
    // A click at the overlay's centre cancels learning and lifts the modal state.
    ScriptedKitHost::click(frame, {r.left + r.width() / 2, r.top + r.height() / 2});
    EXPECT_FALSE(fx->isMidiLearnArmed());
    EXPECT_FALSE(panel->getLearnSplash()->isShown());
    EXPECT_EQ(frame.getModalView(), nullptr);
    // After the cancel, a controller message binds nothing.
    fx->handleMidi(0xB0, 9, 10);
    EXPECT_EQ(mod->gain->getMidiController(), -1);
}

TEST_F(ControllerTest, ALearnCompletedOnAnotherThreadEndsAtTheNextIdle)
{
    expose(mod->gain, 100, 60);
    build();
    kitHost.menuAnswers.push_back(1);
    rightClick(mod->gain);
    // The binding happens on the calling thread at once, but hiding the overlay, a view, waits for
    // the next idle on the panel's thread.
    std::thread host([&] { fx->handleMidi(0xB0, 11, 0); });
    host.join();
    EXPECT_EQ(mod->gain->getMidiController(), 11);
    EXPECT_TRUE(panel->getLearnSplash()->isShown());
    panel->idle();
    EXPECT_FALSE(panel->getLearnSplash()->isShown());
    EXPECT_EQ(frame.getModalView(), nullptr);
}

// ---------------------------------------------------------------- notifications

TEST_F(ControllerTest, AValueChangedOnAnotherThreadOnlyMarksTheViewDirty)
{
    expose(mod->gain, 100, 60);
    build();
    // idle and render first, so the view starts clean and the label shows the current value.
    panel->idle();
    ScriptedKitHost::render(frame);
    auto* view = viewOf(mod->gain);
    auto* label = view->getValueLabel();
    const std::string before = label->getText();
    // Cleared so that only invalidations caused by the change below are counted.
    kitHost.invalidated.clear();
    ASSERT_FALSE(view->getControl()->isDirty());

    // A value set off the panel's thread must not invalidate or relabel anything; it only marks
    // the control dirty.
    std::thread audio([&] { mod->gain->setValue(8.f); });
    audio.join();
    EXPECT_TRUE(kitHost.invalidated.empty());
    EXPECT_TRUE(view->getControl()->isDirty());
    EXPECT_EQ(label->getText(), before);

    // idle turns the dirty mark into an invalidation of the control's rectangle, and the next
    // render refreshes the value label.
    panel->idle();
    const CRect control = view->getControl()->getFrameRect();
    EXPECT_TRUE(std::any_of(kitHost.invalidated.begin(), kitHost.invalidated.end(),
                            [&](const CRect& r) { return r == control; }));
    ScriptedKitHost::render(frame);
    EXPECT_EQ(label->getText(), mod->gain->getDisplayText());
}

TEST_F(ControllerTest, AnExportChangedOnAnotherThreadRebuildsAtTheNextIdle)
{
    expose(mod->gain, 100, 60);
    build();
    // An export changed off the panel's thread leaves the views as they are until the next idle
    // rebuilds them.
    std::thread other([&] { fx->setParamExported(mod->level, true); });
    other.join();
    EXPECT_EQ(panel->getViews().size(), 1u);
    panel->idle();
    EXPECT_EQ(panel->getViews().size(), 2u);
}

TEST_F(ControllerTest, NotificationsArePassedOnAndRebuildsFollowExports)
{
    // Records each event code the panel passes on to its own observers.
    struct Recorder : Observer
    {
        void update(Observable*, int event) override { events.push_back(event); }
        std::vector<int> events;
    } recorder;
    expose(mod->gain, 100, 60);
    build();
    panel->attach(&recorder);
    // On the panel's thread an export change rebuilds at once.
    fx->setParamExported(mod->level, true);
    EXPECT_EQ(panel->getViews().size(), 2u);
    mod->gain->setValue(1.f);
    // With no preset at index 0 nothing happens, and no event is recorded.
    fx->applyPresetAt(0); // no preset: ignored
    CmPreset p("p");
    fx->appendPreset(p);
    fx->applyPresetAt(0);
    EXPECT_EQ(recorder.events, (std::vector<int>{EventExportedChanged, EventValueChanged, EventPresetsChanged,
                                                 EventPresetApplied}));
    // During an undo the panel stays still; the canvas rebuilds it afterwards.
    gUndoInProgress = true;
    fx->setParamExported(mod->onOff, true);
    gUndoInProgress = false;
    EXPECT_EQ(panel->getViews().size(), 2u);
    // Detached before recorder goes out of scope, so the panel keeps no pointer to it.
    panel->detach(&recorder);
}

// ---------------------------------------------------------------- layout editing

TEST_F(ControllerTest, MovingTheSelectionSnapsAndStaysInside)
{
    // Traces: 13 + 1 = 14, snapped down to 10 and 27 to 25. 450 + 30 = 480 is held at 460, which
    // is 500 - 40. 140 + 20 = 160 is held at 150, which is 200 - 40 - 10. 20 - 15 = 5 is raised to
    // 10. 5 - 10 = -5 is raised to 0.
    struct Case
    {
        const char* name;
        int snap;
        CPoint from;
        CPoint by;
        CPoint expected;
    };
    // The default knob is 40 x 40; the window 500 x 200 (10 pixels kept above
    // and below for the labels).
    const Case cases[] = {
        {"plain step", 0, {13, 27}, {1, 0}, {14, 27}},
        {"snap truncates to 5", 1, {13, 27}, {1, 0}, {10, 25}},
        {"right edge", 0, {450, 60}, {30, 0}, {460, 60}},
        {"bottom edge", 0, {100, 140}, {0, 20}, {100, 150}},
        {"top edge", 0, {100, 20}, {0, -15}, {100, 10}},
        {"left edge", 0, {5, 60}, {-10, 0}, {0, 60}},
        {"top right corner", 0, {450, 20}, {30, -15}, {460, 10}},
    };
    expose(mod->gain, 100, 60);
    build();
    panel->setLocked(false);
    auto* view = viewOf(mod->gain);
    for (const auto& c : cases)
    {
        gSnapToGrid = c.snap;
        view->setPosition(c.from.x, c.from.y);
        view->setSelected(true);
        // Cleared on each pass, so the check below sees only this move.
        panel->setModified(false);
        panel->moveSelected(c.by.x, c.by.y);
        EXPECT_EQ(CPoint(view->x, view->y), c.expected) << c.name;
        EXPECT_EQ(CPoint(fx->getControlX(mod->gain), fx->getControlY(mod->gain)), c.expected) << c.name;
        EXPECT_EQ(view->getControl()->getViewSize().topLeft(), c.expected) << c.name;
        EXPECT_TRUE(panel->isModified()) << c.name;
    }
}

TEST_F(ControllerTest, DraggingMovesTheSelectionAndSnapsAtTheEnd)
{
    expose(mod->gain, 100, 60);
    expose(mod->level, 200, 60);
    expose(mod->onOff, 300, 60);
    build();
    panel->setLocked(false);
    // Select two: click one, Shift-click the other.
    ScriptedKitHost::click(frame, centreOf(mod->gain));
    ScriptedKitHost::click(frame, centreOf(mod->level), kLButton | kShift);
    EXPECT_EQ(panel->collectSelectedParamViews().size(), 2u);
    gSnapToGrid = 1;
    CPoint start = centreOf(mod->gain);
    // Pressing on a selected control while unlocked starts a move of the whole selection.
    ScriptedKitHost::press(frame, start);
    ScriptedKitHost::move(frame, {start.x + 7, start.y + 3});
    // While dragging nothing snaps: 100 + 7 = 107.
    EXPECT_EQ(viewOf(mod->gain)->x, 107);
    ScriptedKitHost::move(frame, {start.x + 13, start.y + 4});
    // On release, 100 + 13 = 113 snaps to 110 and 60 + 4 = 64 to 60. Level moves by the same
    // amount, 213 to 210, and the unselected onOff stays at 300.
    ScriptedKitHost::release(frame, {start.x + 13, start.y + 4});
    EXPECT_EQ(CPoint(viewOf(mod->gain)->x, viewOf(mod->gain)->y), CPoint(110, 60));
    EXPECT_EQ(CPoint(viewOf(mod->level)->x, viewOf(mod->level)->y), CPoint(210, 60));
    EXPECT_EQ(viewOf(mod->onOff)->x, 300);
    EXPECT_EQ(fx->getControlX(mod->level), 210);
    EXPECT_TRUE(panel->isModified());
    // The labels went along: the name stays centred over the control.
    ScriptedKitHost::render(frame);
    CRect c = controlOf(mod->gain)->getViewSize();
    CRect n = viewOf(mod->gain)->getNameLabel()->getViewSize();
    EXPECT_NEAR(n.left + n.width() / 2.0, c.left + c.width() / 2.0, 1);
    // The value label starts where the control ends.
    EXPECT_EQ(viewOf(mod->gain)->getValueLabel()->getViewSize().top, c.bottom);
    // Locked, the same drag turns the knob instead.
    panel->setLocked(true);
    // Locking clears the selection.
    EXPECT_TRUE(panel->collectSelectedParamViews().empty());
}

TEST_F(ControllerTest, RubberBandSelectsWhatItOverlaps)
{
    expose(mod->gain, 100, 60);
    expose(mod->level, 200, 60);
    expose(mod->onOff, 300, 60);
    build();
    panel->setLocked(false);
    ScriptedKitHost::press(frame, {90, 150});
    // Dragging up and right from (90, 150) to (220, 80) gives the band (90, 80, 220, 150). It
    // overlaps gain at 100 to 140 and level at 200 to 240 but not onOff at 300.
    ScriptedKitHost::move(frame, {220, 80});
    // The band is drawn in black while it is dragged.
    EXPECT_EQ(panel->getSurface()->getRubberBand(), CRect(90, 80, 220, 150));
    auto image = ScriptedKitHost::render(frame);
    // Row 149 is the last one inside the band's bottom edge at 150, and the band is opaque black
    // there.
    EXPECT_EQ(image->getPixel(150, 149), 0xFF000000u);
    ScriptedKitHost::release(frame, {220, 80});
    auto selected = panel->collectSelectedParamViews();
    ASSERT_EQ(selected.size(), 2u);
    // The selection comes back in view order, gain before level.
    EXPECT_EQ(selected[0]->getParam(), mod->gain);
    EXPECT_EQ(selected[1]->getParam(), mod->level);
    // A click on the bare panel clears the selection.
    ScriptedKitHost::click(frame, {450, 150});
    EXPECT_TRUE(panel->collectSelectedParamViews().empty());
}

TEST_F(ControllerTest, NameLabelsAreRenamedInPlaceWhenUnlocked)
{
    expose(mod->gain, 100, 60);
    CmPreset preset("p");
    preset.addParam("Gain", 3.f, -1);
    fx->appendPreset(preset);
    build();
    // Rendering gives the name label the frame rectangle that nameAt reads.
    ScriptedKitHost::render(frame);
    auto nameAt = [&]
    {
        CRect r = viewOf(mod->gain)->getNameLabel()->getFrameRect();
        // The label's middle, 6 pixels below its top, so the click lands on its text.
        return CPoint(r.left + r.width() / 2, r.top + 6);
    };
    // Locked: no text field.
    ScriptedKitHost::click(frame, nameAt());
    // While locked, a click on the name opens no text field.
    EXPECT_TRUE(kitHost.textEntries.empty());

    panel->setLocked(false);
    kitHost.textAnswers.push_back(std::string("Drive"));
    ScriptedKitHost::click(frame, nameAt());
    EXPECT_EQ(mod->gain->getName(), "Drive");
    // A preset entry is renamed along with its parameter, so the preset still applies to it.
    EXPECT_EQ(fx->getPresets()[0].getEntries()[0].name, "Drive");

    // A name that would break the effect file is refused.
    ScriptedKitHost::render(frame);
    // The text field's answer is "A|B", which is refused with a notice titled Oops.
    kitHost.textAnswers.push_back(std::string("A|B"));
    ScriptedKitHost::click(frame, nameAt());
    EXPECT_EQ(mod->gain->getName(), "Drive");
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].title, "Oops");
    ScriptedKitHost::render(frame);
    // After the refusal the label still reads the old name.
    EXPECT_EQ(viewOf(mod->gain)->getNameLabel()->getText(), "Drive");
}

TEST_F(ControllerTest, DoubleClickOpensTheObjectDialogForTheSelection)
{
    expose(mod->gain, 100, 60);
    expose(mod->level, 200, 60);
    build();
    panel->setLocked(false);
    // Level is selected first; the Shift double-click then adds gain, and the dialog gets both,
    // with gain first.
    ScriptedKitHost::click(frame, centreOf(mod->level));
    const size_t snapshots = fx->getUndoSnapshots().size();
    ScriptedKitHost::click(frame, centreOf(mod->gain), kLButton | kShift | kDoubleClick);
    ASSERT_EQ(panelHost.edited.size(), 1u);
    EXPECT_EQ(panelHost.edited[0], (std::vector<ADspParam*>{mod->gain, mod->level}));
    // Exactly one undo snapshot is taken for the edit.
    EXPECT_EQ(fx->getUndoSnapshots().size(), snapshots + 1);
    EXPECT_TRUE(panel->isModified());
    // The panel was rebuilt: new views, nothing selected.
    EXPECT_EQ(panel->getViews().size(), 2u);
    EXPECT_TRUE(panel->collectSelectedParamViews().empty());

    // editAnswer false means the dialog was cancelled: no snapshot is taken and the panel is not
    // marked modified.
    panelHost.editAnswer = false;
    panel->setModified(false);
    ScriptedKitHost::click(frame, centreOf(mod->gain), kLButton | kDoubleClick);
    EXPECT_EQ(fx->getUndoSnapshots().size(), snapshots + 1);
    EXPECT_FALSE(panel->isModified());
}

TEST_F(ControllerTest, DoubleClickOnTheBackgroundChoosesAnImageInsideTheGraphicsFolder)
{
    build();
    panel->setLocked(false);
    // The chooser must open in this folder, and only files inside it are accepted.
    const std::string graphics = getGraphicsDir();
    const struct
    {
        std::optional<std::string> chosen;
        std::string background;
        bool refused;
    } cases[] = {
        {graphics + "/backgrounds/bg-blue.bmp", "backgrounds/bg-blue.bmp", false},
        {graphics + "/../Graphics/backgrounds/bg-blue.bmp", "backgrounds/bg-blue.bmp", false},
        {"/tmp/elsewhere/Graphics/bg.bmp", "", true},
        {graphics + "/../default.pub", "", true},
    };
    for (const auto& c : cases)
    {
        messages.clear();
        fx->setBackground("backgrounds/bg-standard-v2.bmp");
        panelHost.backgroundAnswer = c.chosen;
        // Every choice, even a refused one, asks the host for exactly one rebuild.
        int requests = panelHost.rebuildRequests;
        ScriptedKitHost::click(frame, {250, 150}, kLButton | kDoubleClick);
        EXPECT_EQ(panelHost.chooserFolder, graphics);
        EXPECT_EQ(fx->getBackground(), c.background.empty() ? "bg-standard-v2.bmp" : c.background);
        EXPECT_EQ(panelHost.rebuildRequests, requests + 1);
        EXPECT_EQ(messages.requests.size(), c.refused ? 1u : 0u);
        if (c.refused)
        {
            EXPECT_EQ(messages.requests[0].text,
                      "Sorry, that bitmap is not located in the Sonadrix Graphics folder!");
        }
    }
    // Cancelled: nothing changes.
    panelHost.backgroundAnswer.reset();
    fx->setBackground("backgrounds/bg-blue.bmp");
    int requests = panelHost.rebuildRequests;
    ScriptedKitHost::click(frame, {250, 150}, kLButton | kDoubleClick);
    EXPECT_EQ(fx->getBackground(), "backgrounds/bg-blue.bmp");
    EXPECT_EQ(panelHost.rebuildRequests, requests);
}

// ---------------------------------------------------------------- parameters that go away

// Uses the panel every way a user could after its parameter went away.
void usePanelEverywhere(ScriptedKitHost& kitHost, CFrame& frame, CPluginEditorView& panel, CPoint where)
{
    // Each step would reach the gone parameter if the panel still held it: idle and meter updates,
    // a render, a drag on its old spot, a right-click answered with Learn, a click below it,
    // selecting, moving, dragging and double-clicking while unlocked, then a final render.
    panel.idle();
    panel.updateMeters();
    ScriptedKitHost::render(frame);
    ScriptedKitHost::drag(frame, where, {where.x + 10, where.y - 30});
    kitHost.menuAnswers.push_back(1);
    ScriptedKitHost::click(frame, where, kRButton);
    ScriptedKitHost::click(frame, {where.x, where.y + 25});
    panel.setLocked(false);
    ScriptedKitHost::click(frame, where);
    panel.moveSelected(5, 5);
    ScriptedKitHost::drag(frame, where, {where.x + 20, where.y + 5});
    ScriptedKitHost::click(frame, where, kLButton | kDoubleClick);
    panel.setLocked(true);
    ScriptedKitHost::render(frame);
}

TEST_F(ControllerTest, UnexportingAParameterRebuildsThePanelWithoutIt)
{
    expose(mod->gain, 100, 60);
    expose(mod->level, 200, 60);
    build();
    CPoint where = centreOf(mod->gain);
    // Unexporting on the panel's thread rebuilds at once, so gain has no view.
    fx->setParamExported(mod->gain, false);
    ASSERT_EQ(panel->getViews().size(), 1u);
    EXPECT_FALSE(viewOf(mod->gain));
    usePanelEverywhere(kitHost, frame, *panel, where);
    // None of the steps reached gain, which keeps its starting 5.
    EXPECT_EQ(mod->gain->getTargetValue(), 5.f);
}

TEST_F(ControllerTest, ModulesDeletedWhileThePanelLooksAwayLeaveItUsable)
{
    auto* meter = static_cast<VuMeter*>(
        fx->adoptModule(std::make_unique<VuMeter>(kTestMeterTypeId, "Meter", 44100.f, fx.get())));
    expose(mod->gain, 100, 60);
    expose(mod->choice, 200, 60);
    expose(meter->getLevelParam(), 300, 40);
    build();
    CPoint where = centreOf(mod->gain);
    CPoint meterAt = centreOf(meter->getLevelParam());
    // A context menu still open when the parameter goes.
    rightClick(mod->gain);
    ASSERT_TRUE(kitHost.menuOpen());
    // With gUndoInProgress set, the deletion does not rebuild the panel, which still holds views
    // for the deleted parameters.
    gUndoInProgress = true;
    fx->deleteModule(mod);
    fx->deleteModule(meter);
    gUndoInProgress = false;
    // Answering Learn after the parameter went arms nothing.
    kitHost.answerMenu(1); // "Learn" on a parameter that is gone
    EXPECT_FALSE(fx->isMidiLearnArmed());
    usePanelEverywhere(kitHost, frame, *panel, where);
    usePanelEverywhere(kitHost, frame, *panel, meterAt);
    build();
    // Once rebuilt, the panel has no views, since every exposed parameter belonged to a deleted
    // module.
    EXPECT_TRUE(panel->getViews().empty());
}

TEST_F(ControllerTest, AnEffectDeletedUnderThePanelLeavesItUsable)
{
    expose(mod->gain, 100, 60);
    build();
    CPoint where = centreOf(mod->gain);
    // Deleting the effect leaves the panel with no effect.
    fx.reset();
    EXPECT_EQ(panel->getEffect(), nullptr);
    usePanelEverywhere(kitHost, frame, *panel, where);
    // The panel is destroyed here, inside the test, after it has been used without an effect.
    panel.reset();
}

TEST_F(ControllerTest, APanelMovedToAnotherEffectLetsGoOfTheFirst)
{
    expose(mod->gain, 100, 60);
    build();
    auto second = std::make_unique<CompoundModule>(kCompoundTypeId, "Second", 44100, nullptr);
    // The second effect has no parameters, so the rebuilt panel has no views.
    panel->rebuild(second.get());
    EXPECT_TRUE(panel->getViews().empty());
    // The first effect's notifications no longer reach the panel.
    fx->setParamExported(mod->level, true);
    EXPECT_TRUE(panel->getViews().empty());
    // Deleting the first effect after the move leaves the panel able to render.
    fx.reset();
    ScriptedKitHost::render(frame);
    // panel is a fixture member and outlives the test body, so it is reset here before second,
    // which it points at, is destroyed.
    panel.reset();
}
} // namespace
