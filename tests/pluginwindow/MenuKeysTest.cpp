// The menus' keys pressed on the keyboard (through the X server) while the
// workbench's other windows have the focus: the plug-in window, the presets
// window, the parameter properties and the analyser windows pass them on to
// the main frame, but a key the focused control uses stays with it, Ctrl+W
// closes the window it is pressed in and Delete there leaves the canvas
// behind alone; the parameter properties keep the keyboard through their
// reloads; a closed effect tab hands the keys to the tab shown next.
#include "PluginWindowTestSupport.h"

#include "audio/AudioHandler.h"
#include "engine/CompoundModule.h"
#include "engine/ModuleTypes.h"
#include "platform/kit/CFrame.h"
#include "support/RealKeys.h"
#include "workbench/dialogs/DialogIds.h"
#include "workbench/dialogs/ParamDialog.h"
#include "workbench/dialogs/PresetDialog.h"
#include "workbench/shell/AnalyserWindow.h"
#include "workbench/shell/CanvasViews.h"
#include "workbench/shell/ChildFrame.h"
#include "workbench/shell/CommandIds.h"
#include "workbench/shell/DspCanvas.h"
#include "workbench/shell/LibraryPanel.h"
#include "workbench/shell/PluginWindow.h"
#include "workbench/shell/ScopeWindow.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <wx/checkbox.h>
#include <wx/sashwin.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

using namespace pwtest;

namespace
{

class MenuKeys : public PanelFixture
{
  protected:
    // Presses the keys with the window focused; false when the server takes no keys.
    bool press(wxWindow& window, const std::string& keys)
    {
        return wxtest::focusWindow(window) && wxtest::pressKeys(keys);
    }

    // Counts the Open chooser's runs (each answered "cancelled").
    int countOpens()
    {
        shellPrompts().chooseOpenFile =
            [this](wxWindow*, const std::string&, const std::string&, const std::string&, std::string& path)
        {
            ++opens;
            path.clear();
            return false;
        };
        return opens;
    }

    int opens = 0;
};

TEST_F(MenuKeys, TheMenusKeysWorkInTheWorkbenchsOtherWindows)
{
    wb.command(ID_TOGGLE_PLUGIN); // opened with the effect: closed first, F2 opens it again
    ASSERT_EQ(gPluginEditorFrame, nullptr);
    ASSERT_TRUE(press(*wb.frame(), "F2")) << "no XTest on this server";
    ASSERT_TRUE(wxtest::runUntil([] { return gPluginEditorFrame != nullptr; })) << "F2 in the main frame";

    ASSERT_TRUE(press(*gPluginEditorFrame, "F5"));
    EXPECT_TRUE(wxtest::runUntil([] { return gPresetDlg != nullptr; })) << "F5 in the plug-in window";
    ASSERT_NE(gPresetDlg, nullptr);

    countOpens();
    ASSERT_TRUE(press(*gPresetDlg, "ctrl+o"));
    EXPECT_TRUE(wxtest::runUntil([this] { return opens == 1; })) << "Ctrl+O in the presets window";

    // F5 again in the presets window closes it; F2 in the plug-in window closes that.
    ASSERT_TRUE(press(*gPresetDlg, "F5"));
    EXPECT_TRUE(wxtest::runUntil([] { return gPresetDlg == nullptr; })) << "F5 in the presets window";
    ASSERT_NE(gPluginEditorFrame, nullptr);
    ASSERT_TRUE(press(*gPluginEditorFrame, "F2"));
    EXPECT_TRUE(wxtest::runUntil([] { return gPluginEditorFrame == nullptr; })) << "F2 in the plug-in window";

    // The parameter properties: Ctrl+O reaches the menu, a plain letter stays in its fields.
    ADspParam* vol = nullptr;
    for (const auto& m : effect()->getChildren())
        for (ADspParam* p : m->getParams())
            if (p->getName() == "Vol")
                vol = p;
    ASSERT_NE(vol, nullptr);
    gRootAlgorithmFrame->ShowParamDialog(effect(), vol);
    ASSERT_NE(gParamDlg, nullptr);
    ASSERT_TRUE(press(*gParamDlg, "ctrl+o"));
    EXPECT_TRUE(wxtest::runUntil([this] { return opens == 2; })) << "Ctrl+O in the parameter properties";

    // The oscilloscope takes F7 (its own toggle) and the other menu keys alike.
    OscilloscopeMDIClient* scope = wb.frame()->GetScopeWindow();
    ASSERT_NE(scope, nullptr);
    wb.command(ID_TOGGLE_SCOPE);
    ASSERT_TRUE(scope->IsShown());
    ASSERT_TRUE(press(*scope, "ctrl+o"));
    EXPECT_TRUE(wxtest::runUntil([this] { return opens == 3; })) << "Ctrl+O in the oscilloscope";
    if (scope->IsShown())
    {
        ASSERT_TRUE(press(*scope, "F7"));
        EXPECT_TRUE(wxtest::runUntil([scope] { return !scope->IsShown(); })) << "F7 in the oscilloscope";
    }
}

TEST_F(MenuKeys, CtrlWClosesOneTabAfterAnother)
{
    const std::string inner = files.file("inner.pub");
    {
        CompoundModule fx(kCompoundTypeId, "Inner", 44100u, nullptr);
        fx.addModule(moduletype::kStereoAudioIn)->setPosition(20, 20);
        fx.addModule(moduletype::kStereoAudioOut)->setPosition(300, 20);
        ASSERT_TRUE(fx.saveToFile(inner, false));
    }
    CompoundModule* first = gRootAlgorithmFrame->AddEffectAt(inner, 200, 300);
    CompoundModule* second = gRootAlgorithmFrame->AddEffectAt(inner, 400, 300);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(wb.frame()->OpenSubAlgorithm(first), nullptr);
    ASSERT_NE(wb.frame()->OpenSubAlgorithm(second), nullptr);
    ASSERT_EQ(gAlgorithmFrames.size(), 3u);
    effect()->clearModified(); // the root's close asks nothing

    // The designer clicked into the nested effect shown last: each Ctrl+W
    // closes the tab shown and hands the keys to the one shown next, the
    // last Ctrl+W closes the effect.
    wb.script.saveAnswers = {SaveAnswer::No};
    ASSERT_NE(gActiveAlgorithmFrame, nullptr);
    gActiveAlgorithmFrame->GetCanvas()->SetFocus();
    for (int left = 2; left >= 0; --left)
    {
        SCOPED_TRACE(left);
        ASSERT_TRUE(press(*wb.frame(), "ctrl+w"));
        ASSERT_TRUE(wxtest::runUntil([left] { return gAlgorithmFrames.size() == size_t(left); }))
            << "Ctrl+W after a closed tab";
        if (left > 0)
        {
            ASSERT_NE(gActiveAlgorithmFrame, nullptr);
            EXPECT_EQ(wxWindow::FindFocus(), static_cast<wxWindow*>(gActiveAlgorithmFrame->GetCanvas()))
                << "the shown tab has the keys";
        }
    }
    EXPECT_EQ(wb.frame()->GetRootEffect(), nullptr);
}

// The menus show what the last periodic update found, up to a second
// before: a key pressed in the main frame runs its command whenever the
// command is there, also at once after the effect opened (its plug-in
// window just opened) or a window opened from the key took the keyboard
// and gave it back, whether a control of the frame has the keys or none
// has; the menu's tick shows it at once. A key whose command is not there
// does nothing and ticks nothing.
TEST_F(MenuKeys, AMainFrameKeyRunsWhenItsCommandIsThereWhateverTheMenusShowedLast)
{
    CMainFrame* main = wb.frame();
    wxMenuBar* bar = main->GetMenuBar();
    // No periodic update meanwhile: the menus stay as they were last set.
    main->GetTimerState().stateTicks = std::numeric_limits<int>::min() / 2;
    struct Toggle
    {
        const char* key;
        int id;
        std::function<bool()> shown;
    };
    const Toggle toggles[] = {
        {"F5", ID_TOGGLE_PRESETS, [] { return gPresetDlg != nullptr; }},
        {"F7", ID_TOGGLE_SCOPE, [main] { return main->GetScopeWindow()->IsShown(); }},
        {"F8", ID_TOGGLE_ANALYSER, [main] { return main->GetAnalyserWindow()->IsShown(); }},
        {"F2", ID_TOGGLE_PLUGIN, [] { return gPluginEditorFrame != nullptr; }},
    };
    for (const bool canvasHasKeys : {false, true})
    {
        SCOPED_TRACE(canvasHasKeys ? "the canvas has the keys" : "no control of the frame has the keys");
        // The effect closed, and the menus grey its commands.
        effect()->clearModified();
        wb.command(wxID_CLOSE);
        pump();
        ASSERT_EQ(effect(), nullptr);
        main->UpdateCommandStates();
        ASSERT_FALSE(bar->IsEnabled(ID_TOGGLE_PRESETS));
        wb.messages.clear();
        ASSERT_TRUE(wxtest::focusWindow(*main)) << "no XTest on this server";
        main->GetLibraryPanel()->SetFocus();
        ASSERT_TRUE(wxtest::runUntil(
            [main] { return main->GetLibraryPanel()->IsDescendant(wxWindow::FindFocus()); }));
        // F5 greyed, then F3: once the library pane has gone, F5 was handled.
        ASSERT_TRUE(wxtest::pressKeys("F5"));
        ASSERT_TRUE(wxtest::pressKeys("F3"));
        ASSERT_TRUE(wxtest::runUntil([main] { return !main->GetLibraryPane()->IsShown(); }));
        EXPECT_EQ(gPresetDlg, nullptr) << "a greyed F5 opened the presets";
        EXPECT_TRUE(wb.messages.requests.empty()) << "a greyed F5 told something";
        EXPECT_FALSE(bar->IsChecked(ID_TOGGLE_PRESETS)) << "a greyed F5 ticked Presets";
        wb.command(ID_TOGGLE_LIBRARY);
        pump();

        // Opened again, with its plug-in window: the menus still grey it.
        wb.script.openPath = effectPath;
        wb.command(ID_OPEN);
        settle();
        ASSERT_NE(effect(), nullptr);
        ASSERT_NE(window(), nullptr) << "the plug-in window opens with the effect";
        ASSERT_FALSE(bar->IsEnabled(ID_TOGGLE_PRESETS));
        for (const Toggle& t : toggles)
            for (const bool shows : {t.id != ID_TOGGLE_PLUGIN, t.id == ID_TOGGLE_PLUGIN})
            {
                SCOPED_TRACE(std::string(t.key) + (shows ? " opening" : " closing"));
                ASSERT_TRUE(wxtest::focusWindow(*main));
                if (canvasHasKeys)
                {
                    wxWindow* canvas = gRootAlgorithmFrame->GetCanvas();
                    canvas->SetFocus();
                    ASSERT_TRUE(wxtest::runUntil([canvas] { return wxWindow::FindFocus() == canvas; }));
                }
                else
                {
                    ASSERT_EQ(wxWindow::FindFocus(), nullptr) << "a control of the frame has the keys";
                }
                ASSERT_TRUE(wxtest::pressKeys(t.key));
                EXPECT_TRUE(wxtest::runUntil([&] { return t.shown() == shows; })) << "nothing happened";
                EXPECT_EQ(bar->IsChecked(t.id), shows) << "the tick";
            }
        EXPECT_TRUE(wxtest::runUntil([] { return gPluginEditorFrame != nullptr; }));
    }
    main->GetTimerState().stateTicks = 0;
}

// --- One table over the windows and the keys ------------------------------------------

// The workbench's windows besides the main frame that take the menus' keys.
enum class Win
{
    Plugin,
    Presets,
    Params,
    Scope,
    Analyser
};

const char* nameOf(Win w)
{
    switch (w)
    {
    case Win::Plugin:
        return "the plug-in window";
    case Win::Presets:
        return "the presets window";
    case Win::Params:
        return "the parameter properties";
    case Win::Scope:
        return "the oscilloscope";
    case Win::Analyser:
        return "the spectrum analyser";
    }
    return "?";
}

class WindowKeys : public MenuKeys
{
  protected:
    void SetUp() override
    {
        MenuKeys::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        AudioHandler* audio = AudioHandler::instance();
        ASSERT_TRUE(audio->selectOutputDevice("[ALSA] sdxtest"));
        ASSERT_TRUE(audio->selectInputDevice("[ALSA] sdxtest"));
        const std::string sound = files.file("sine.wav");
        writeSine(sound, 4410);
        AudioHandler::setSoundFileChooser(
            [this, sound](wxWindow*, const std::string&, const std::string&, const std::string&,
                          std::string& chosen)
            {
                ++soundChoosers;
                chosen = soundChoosers == 1 ? sound : "";
                return !chosen.empty();
            });
        wb.command(ID_OPEN_AUDIO);
        ASSERT_TRUE(audio->hasSoundFile());
        shellPrompts().chooseEffectType = [this](wxWindow*, const std::vector<std::string>&, int)
        {
            ++newEffects;
            return -1; // cancelled
        };
        countOpens();
        effect()->setModified(); // closing the effect would ask first
    }

    void TearDown() override
    {
        AudioHandler::setSoundFileChooser(nullptr);
        AudioHandler::instance()->stop();
        MenuKeys::TearDown();
    }

    ADspParam* vol() const
    {
        for (const auto& m : effect()->getChildren())
            for (ADspParam* p : m->getParams())
                if (p->getName() == "Vol")
                    return p;
        return nullptr;
    }

    wxTopLevelWindow* windowOf(Win w) const
    {
        switch (w)
        {
        case Win::Plugin:
            return gPluginEditorFrame;
        case Win::Presets:
            return gPresetDlg;
        case Win::Params:
            return gParamDlg;
        case Win::Scope:
            return wb.frame()->GetScopeWindow()->IsShown() ? wb.frame()->GetScopeWindow() : nullptr;
        case Win::Analyser:
            return wb.frame()->GetAnalyserWindow()->IsShown() ? wb.frame()->GetAnalyserWindow() : nullptr;
        }
        return nullptr;
    }

    // Opens the window when it is not open (as its menu item or the canvas does).
    wxTopLevelWindow* open(Win w)
    {
        if (!windowOf(w))
            switch (w)
            {
            case Win::Plugin:
                wb.command(ID_TOGGLE_PLUGIN);
                break;
            case Win::Presets:
                wb.command(ID_TOGGLE_PRESETS);
                break;
            case Win::Params:
                gRootAlgorithmFrame->ShowParamDialog(effect(), vol());
                break;
            case Win::Scope:
                wb.command(ID_TOGGLE_SCOPE);
                break;
            case Win::Analyser:
                wb.command(ID_TOGGLE_ANALYSER);
                break;
            }
        pump();
        return windowOf(w);
    }

    // The window takes the keyboard, with the control given (none: the
    // window's own choice) focused in it.
    void focus(Win w, wxWindow* control = nullptr)
    {
        wxTopLevelWindow* window = open(w);
        ASSERT_NE(window, nullptr) << nameOf(w);
        ASSERT_TRUE(wxtest::focusWindow(*window)) << "no XTest on this server";
        if (control)
        {
            control->SetFocus();
            ASSERT_TRUE(wxtest::runUntil([control] { return wxWindow::FindFocus() == control; }))
                << nameOf(w) << " never gave the keys to the control";
        }
    }

    wxWindow* control(Win w, int id)
    {
        wxTopLevelWindow* window = open(w);
        return window ? window->FindWindow(id) : nullptr;
    }

    wxTextCtrl* field(Win w, int id) { return dynamic_cast<wxTextCtrl*>(control(w, id)); }

    int shownCount(const std::string& text) const
    {
        return static_cast<int>(std::count_if(wb.messages.requests.begin(), wb.messages.requests.end(),
                                              [&](const MessageRequest& r) { return r.text == text; }));
    }

    int soundChoosers = 0;
    int newEffects = 0;
};

TEST_F(WindowKeys, TheMenusKeysWorkFromEveryWindowWhateverControlHasTheKeys)
{
    // Each key's command changes what its reading reads; a toggle is set
    // back by running its command again.
    struct MenuKey
    {
        const char* keys;
        std::function<long()> reading;
        int toggleBack; // 0: nothing to set back
    };
    AudioHandler* audio = AudioHandler::instance();
    CMainFrame* main = wb.frame();
    const MenuKey keys[] = {
        {"ctrl+o", [this] { return long(opens); }, 0},
        {"ctrl+s", [this] { return long(shownCount("Save completed")); }, 0},
        {"ctrl+n", [this] { return long(newEffects); }, 0},
        {"F1", [this] { return long(shownCount("Messages/about.html")); }, 0},
        {"F2", [] { return long(gPluginEditorFrame != nullptr); }, ID_TOGGLE_PLUGIN},
        {"F3", [main] { return long(main->GetLibraryPane()->IsShown()); }, ID_TOGGLE_LIBRARY},
        {"F5", [] { return long(gPresetDlg != nullptr); }, ID_TOGGLE_PRESETS},
        {"F7", [main] { return long(main->GetScopeWindow()->IsShown()); }, ID_TOGGLE_SCOPE},
        {"F8", [main] { return long(main->GetAnalyserWindow()->IsShown()); }, ID_TOGGLE_ANALYSER},
        {"ctrl+shift+a", [this] { return long(soundChoosers); }, 0},
        {"ctrl+shift+l", [audio] { return long(audio->isMonitoring()); }, ID_LIVE},
    };
    // In the dialogs the keys start in a text field, which types what it can.
    const std::pair<Win, int> windows[] = {{Win::Plugin, 0},
                                           {Win::Presets, kPresetNameId},
                                           {Win::Params, kParamValueId},
                                           {Win::Scope, 0},
                                           {Win::Analyser, 0}};
    for (const auto& [w, fieldId] : windows)
        for (const MenuKey& k : keys)
        {
            SCOPED_TRACE(std::string(k.keys) + " in " + nameOf(w));
            focus(w, fieldId ? control(w, fieldId) : nullptr);
            if (HasFatalFailure())
                return;
            const long before = k.reading();
            ASSERT_TRUE(wxtest::pressKeys(k.keys));
            EXPECT_TRUE(wxtest::runUntil([&] { return k.reading() != before; })) << "nothing happened";
            if (k.toggleBack && k.reading() != before)
            {
                wb.command(k.toggleBack);
                pump();
            }
        }
    EXPECT_NE(effect(), nullptr) << "the effect is still open";
    EXPECT_EQ(wb.script.saveQuestions, 0);
}

TEST_F(WindowKeys, AKeyTheFocusedControlUsesStaysWithIt)
{
    AudioHandler* audio = AudioHandler::instance();
    effect()->pushUndo(false); // an edit the effect's Undo would take back
    ADspParam* const volBefore = vol();
    // Each key and what shows it has been handled (none: the next key's sign
    // shows it too; keys are handled in turn).
    struct Step
    {
        const char* keys;
        std::function<bool()> then;
    };
    struct Case
    {
        const char* what;
        Win window;
        std::function<wxWindow*()> control; // none: the window's own choice
        std::vector<Step> steps;
        std::function<bool()> untouched; // and no menu command ran
    };
    auto quiet = [audio] { return !audio->isPlaying(); };
    auto notUndone = [this, volBefore] { return vol() == volBefore; };
    auto playing = [audio] { return audio->isPlaying(); };
    auto always = [] { return true; };
    auto text = [this](Win w, int id) { return field(w, id)->GetValue().utf8_string(); };
    auto shows = [text](Win w, int id, const std::string& t) { return [=] { return text(w, id) == t; }; };
    auto in = [this](Win w, int id) { return [this, w, id] { return control(w, id); }; };
    // A value typed on the plug-in window's panel, in the field the panel opens over it.
    std::string panelText;
    auto panelField = [this, &panelText]() -> wxWindow*
    {
        TextEntryRequest request;
        request.area = CRect(10, 10, 90, 26);
        request.text = "-30.0";
        window()->GetPanelWindow()->editText(request,
                                             [&panelText](bool, const std::string& t) { panelText = t; });
        return window()->GetPanelWindow()->textField();
    };
    auto panelShows = [this](const std::string& t)
    {
        return [this, t]
        {
            wxTextCtrl* f = window()->GetPanelWindow()->textField();
            return f && f->GetValue().utf8_string() == t;
        };
    };
    std::string volText;
    // The meter's Direction, a choice the parameter properties show in a
    // drop-down list; whether that list has dropped down (kept for as long
    // as the list may tell).
    const auto listShown = std::make_shared<bool>(false);
    auto directionList = [this, listShown]() -> wxWindow*
    {
        for (const auto& m : effect()->getChildren())
            for (ADspParam* p : m->getParams())
                if (p->getName() == "Direction")
                    gRootAlgorithmFrame->ShowParamDialog(effect(), p);
        pump();
        wxWindow* list = control(Win::Params, kParamChoiceId);
        if (list)
        {
            list->Bind(wxEVT_COMBOBOX_DROPDOWN, [listShown](wxCommandEvent&) { *listShown = true; });
            list->Bind(wxEVT_COMBOBOX_CLOSEUP, [listShown](wxCommandEvent&) { *listShown = false; });
        }
        return list;
    };
    const Case cases[] = {
        // Space presses a button and ticks a box; where the keys are not a
        // control's, it plays.
        {"Space on the parameter properties' Help button",
         Win::Params,
         in(Win::Params, kParamHelpId),
         {{"space", [this] { return shownCount("Messages/editparam.html") == 1; }}},
         quiet},
        {"Space on the Enable chaos box",
         Win::Params,
         in(Win::Params, kParamChaosId),
         {{"space",
           [this]
           {
               return static_cast<wxCheckBox*>(control(Win::Params, kParamChaosId))->GetValue() !=
                      vol()->isChaosEnabled();
           }}},
         quiet},
        {"Space on the presets window's Load button",
         Win::Presets,
         in(Win::Presets, kPresetLoadId),
         {{"space", [this] { return shownCount("Select the preset you want to load") == 1; }}},
         quiet},
        {"Space in the presets list plays",
         Win::Presets,
         in(Win::Presets, kPresetListId),
         {{"space", playing}},
         always},
        {"Space in the plug-in window plays", Win::Plugin, {}, {{"space", playing}}, always},
        {"Space in the oscilloscope plays", Win::Scope, {}, {{"space", playing}}, always},
        // The editing keys of a text field.
        {"Ctrl+Z undoes the typing",
         Win::Params,
         in(Win::Params, kParamValueId),
         {{"5", [&] { return text(Win::Params, kParamValueId) != volText; }},
          {"ctrl+z", [&] { return text(Win::Params, kParamValueId) == volText; }}},
         notUndone},
        {"Typing over a selected part, then Ctrl+Z once for each change",
         Win::Params,
         in(Win::Params, kParamValueId),
         {{"ctrl+a", {}},
          {"1", shows(Win::Params, kParamValueId, "1")},
          {"2", shows(Win::Params, kParamValueId, "12")},
          {"shift+Left", {}},
          {"7", shows(Win::Params, kParamValueId, "17")},
          {"ctrl+z", shows(Win::Params, kParamValueId, "12")},
          {"ctrl+z", shows(Win::Params, kParamValueId, "1")},
          {"ctrl+z", [&] { return text(Win::Params, kParamValueId) == volText; }}},
         notUndone},
        {"Ctrl+A, Ctrl+X, Ctrl+V",
         Win::Presets,
         in(Win::Presets, kPresetNameId),
         {{"a", shows(Win::Presets, kPresetNameId, "a")},
          {"b", shows(Win::Presets, kPresetNameId, "ab")},
          {"ctrl+a", {}},
          {"ctrl+x", shows(Win::Presets, kPresetNameId, "")},
          {"ctrl+v", shows(Win::Presets, kPresetNameId, "ab")},
          {"ctrl+v", shows(Win::Presets, kPresetNameId, "abab")}},
         notUndone},
        {"Ctrl+C, Home, End",
         Win::Presets,
         in(Win::Presets, kPresetNameId),
         {{"ctrl+a", {}},
          {"ctrl+c", {}},
          {"Home", {}},
          {"x", shows(Win::Presets, kPresetNameId, "xabab")},
          {"End", {}},
          {"ctrl+v", shows(Win::Presets, kPresetNameId, "xabababab")}},
         notUndone},
        {"Ctrl+Z in the plug-in window's text field",
         Win::Plugin,
         panelField,
         {{"5", panelShows("5")},
          {"ctrl+z", panelShows("-30.0")},
          {"Return", [&] { return panelText == "-30.0"; }}},
         notUndone},
        // Outside a text field Ctrl+Z is the effect's Undo.
        {"Ctrl+Z on a button undoes the edit",
         Win::Presets,
         in(Win::Presets, kPresetLoadId),
         {{"ctrl+z", [this, volBefore] { return vol() != volBefore; }}},
         always},
        // Last: the parameter properties show another parameter from here on.
        {"Space on a drop-down list drops it down",
         Win::Params,
         directionList,
         {{"space", {}},
          {"alt+Down", [listShown] { return *listShown; }},
          {"Escape", [listShown] { return !*listShown; }}},
         quiet},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (audio->isPlaying())
            wb.command(ID_PLAY);
        wb.messages.clear();
        if (c.window == Win::Params)
            volText = text(Win::Params, kParamValueId);
        focus(c.window, c.control ? c.control() : nullptr);
        if (HasFatalFailure())
            return;
        for (const Step& step : c.steps)
        {
            ASSERT_TRUE(wxtest::pressKeys(step.keys)) << step.keys;
            if (step.then)
            {
                EXPECT_TRUE(wxtest::runUntil(step.then)) << step.keys << " never reached the control";
            }
        }
        EXPECT_TRUE(c.untouched()) << "a menu command ran";
    }
}

// Delete removes what is selected on the canvas from the main frame only:
// in another window it is that window's own, whichever control has the
// keys there.
TEST_F(WindowKeys, DeleteInAnotherWindowLeavesTheCanvasAlone)
{
    CMainFrame* main = wb.frame();
    const size_t modules = effect()->getChildren().size();
    // The volume, found afresh each time (Undo brings back a copy).
    auto volume = [this]() -> const ADspModule*
    {
        for (const auto& m : effect()->getChildren())
            for (ADspParam* p : m->getParams())
                if (p == vol())
                    return m.get();
        return nullptr;
    };
    auto select = [&]
    {
        for (const auto& v : gRootAlgorithmFrame->GetCanvas()->GetViews())
            v->setSelected(v->getModule() == volume());
    };
    auto kept = [&] { return effect()->getChildren().size() == modules && volume() != nullptr; };
    ASSERT_TRUE(kept());
    // The keys on a control that is no text field: the presets list, the
    // parameter properties' Logarithmic choice, the window's own choice.
    const std::pair<Win, int> windows[] = {{Win::Plugin, 0},
                                           {Win::Presets, kPresetListId},
                                           {Win::Params, kParamLogId},
                                           {Win::Scope, 0},
                                           {Win::Analyser, 0}};
    for (const auto& [w, controlId] : windows)
    {
        SCOPED_TRACE(nameOf(w));
        select();
        focus(w, controlId ? control(w, controlId) : nullptr);
        if (HasFatalFailure())
            return;
        // F3 after it shows it has been handled: the keys are handled in turn.
        const bool libraryShown = main->GetLibraryPane()->IsShown();
        ASSERT_TRUE(wxtest::pressKeys("Delete"));
        ASSERT_TRUE(wxtest::pressKeys("F3"));
        EXPECT_TRUE(wxtest::runUntil([&] { return main->GetLibraryPane()->IsShown() != libraryShown; }))
            << "F3 did nothing";
        EXPECT_TRUE(kept()) << "the module selected on the canvas was deleted";
        wb.command(ID_TOGGLE_LIBRARY);
        if (!kept())
            wb.command(ID_UNDO);
        pump();
    }

    // In the main frame Delete deletes it.
    select();
    ASSERT_TRUE(press(*main, "Delete"));
    EXPECT_TRUE(wxtest::runUntil([&] { return !kept(); })) << "Delete in the main frame did nothing";
}

TEST_F(WindowKeys, CtrlWClosesTheWindowItIsPressedIn)
{
    const std::pair<Win, const char*> presses[] = {{Win::Plugin, "ctrl+w"},   {Win::Presets, "ctrl+w"},
                                                   {Win::Params, "ctrl+w"},   {Win::Scope, "ctrl+w"},
                                                   {Win::Analyser, "ctrl+w"}, {Win::Presets, "ctrl+F4"}};
    for (const auto& [w, keys] : presses)
    {
        SCOPED_TRACE(std::string(keys) + " in " + nameOf(w));
        focus(w);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(wxtest::pressKeys(keys));
        EXPECT_TRUE(wxtest::runUntil([&] { return windowOf(w) == nullptr; })) << "the window stayed";
        EXPECT_NE(gRootAlgorithmFrame, nullptr) << "the effect behind it stays open";
        EXPECT_EQ(wb.script.saveQuestions, 0);
    }
}

} // namespace
