// The plug-in window under Xvfb: its size follows the effect's panel and a
// resize becomes the panel's size; the panel plays (a knob dragged with
// synthetic mouse events changes the sound the engine makes) and, unlocked,
// is laid out by mouse and arrow keys; its dialogs open from the unlocked
// panel; meters move while audio plays on the ALSA test device; and the
// window opens and closes cleanly again and again.
#include "PluginWindowTestSupport.h"

#include "audio/AudioHandler.h"
#include "engine/CompoundModule.h"
#include "engine/ParamTweaks.h"
#include "panel/PanelControls.h"
#include "panel/PanelSurface.h"
#include "panel/PanelViews.h"
#include "platform/kit/CFrame.h"
#include "support/PointerDrag.h"
#include "support/RealKeys.h"
#include "support/RenamedFactoryEffect.h"
#include "workbench/dialogs/DialogIds.h"
#include "workbench/dialogs/GraphicObjectDialog.h"
#include "workbench/shell/CommandIds.h"
#include "workbench/shell/PluginWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <wx/dialog.h>
#include <wx/textctrl.h>

using namespace pwtest;

namespace
{

class PluginWindowTest : public PanelFixture
{
  protected:
    // Clicks with the real pointer the name label of the parameter shown as
    // name on the unlocked panel (the window holding the keys already): the
    // field that opened showing shows, once it holds the keys and still holds
    // them after the focus changes the click brought and what they queued
    // have run; null when no such field does.
    wxTextCtrl* clickNameLabel(const std::string& name, const wxString& shows)
    {
        PluginParamView* view = viewOf(name);
        if (!view || !view->getNameLabel())
            return nullptr;
        WxKitWindow* panel = window()->GetPanelWindow();
        const CRect r = view->getNameLabel()->getFrameRect();
        const wxPoint at = panel->ClientToScreen(wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        if (!wxtest::clickAt(at.x, at.y))
            return nullptr;
        // The shown text tells the new field from one a click on another
        // label is still closing.
        wxTextCtrl* field = nullptr;
        wxtest::waitUntil(
            [&]
            {
                wxtest::syncWithServer();
                field = panel->textField();
                return field && field->GetValue() == shows && wxWindow::FindFocus() == field;
            });
        wxtest::syncWithServer();
        bool later = false;
        panel->CallAfter([&] { later = true; });
        wxtest::waitUntil([&] { return later; });
        return panel->textField() == field && field && wxWindow::FindFocus() == field ? field : nullptr;
    }

    // What the panel's name field shows, for a failure's message.
    std::string nameFieldShows() const
    {
        const wxTextCtrl* field = window()->GetPanelWindow()->textField();
        return field ? field->GetValue().utf8_string() : "no field";
    }
};

wxSize panelSizeOf(CompoundModule* fx)
{
    return {fx->getPanelWidth(), fx->getPanelHeight()};
}

} // namespace

// --- size ------------------------------------------------------------------------

TEST_F(PluginWindowTest, TakesThePanelSizeAndAResizeBecomesThePanelSizeWithinTheBackground)
{
    EXPECT_EQ(window()->GetClientSize(), wxSize(500, 200));
    EXPECT_EQ(window()->GetTitle(), CPluginEditorFrame::kLockedTitle);
    EXPECT_TRUE(window()->IsShown());
    const CRect kit = window()->GetKitFrame()->getViewSize();
    EXPECT_EQ(kit.width(), 500);
    EXPECT_EQ(kit.height(), 200);
    EXPECT_GE(window()->GetPanelWindow()->GetSize().GetWidth(), 500);

    // Smaller: stored in the effect, and the panel is built again at that size.
    const PluginParamView* before = viewOf("Vol");
    window()->SetClientSize(400, 150);
    EXPECT_TRUE(wxtest::waitUntil([&] { return panelSizeOf(effect()) == wxSize(400, 150); }));
    EXPECT_EQ(panelSizeOf(effect()), wxSize(400, 150));
    EXPECT_EQ(window()->GetKitFrame()->getViewSize().width(), 400);
    EXPECT_EQ(window()->GetKitFrame()->getViewSize().height(), 150);
    EXPECT_NE(viewOf("Vol"), nullptr);
    EXPECT_NE(viewOf("Vol"), before) << "the panel was rebuilt";
    EXPECT_TRUE(window()->GetPanel()->isModified());

    // Larger than the background (1024 x 768): refused.
    window()->SetClientSize(3000, 2000);
    EXPECT_TRUE(wxtest::waitUntil(
        [&]
        {
            const wxSize client = window()->GetClientSize();
            return client != wxSize(400, 150) && panelSizeOf(effect()) == client;
        }));
    EXPECT_LE(window()->GetClientSize().GetWidth(), 1024);
    EXPECT_LE(window()->GetClientSize().GetHeight(), 768);
    EXPECT_LE(effect()->getPanelWidth(), 1024);
    EXPECT_LE(effect()->getPanelHeight(), 768);
    EXPECT_EQ(panelSizeOf(effect()), window()->GetClientSize());
}

// --- playing the panel --------------------------------------------------------------

TEST_F(PluginWindowTest, AKnobDraggedWithTheMouseChangesTheParameterAndTheSound)
{
    ADspParam* vol = paramOf("Vol");
    ASSERT_NE(vol, nullptr);
    const float before = vol->getTargetValue();
    const float levelBefore = outputLevel(*effect());
    EXPECT_NEAR(levelBefore, 0.5f * std::pow(10.0f, before / 20.0f), 0.002f);

    const wxPoint at = centreOf("Vol");
    drag(at, at - wxSize(0, 40)); // up: louder
    settle();
    const float after = vol->getTargetValue();
    EXPECT_GT(after, before + 3.0f);
    EXPECT_LE(after, 0.0f);
    const float levelAfter = outputLevel(*effect());
    EXPECT_NEAR(levelAfter, 0.5f * std::pow(10.0f, after / 20.0f), 0.002f);
    EXPECT_GT(levelAfter, levelBefore * 1.3f);
    // Playing the panel is not laying it out.
    EXPECT_EQ(effect()->getControlX(vol), kVolX);
    EXPECT_EQ(effect()->getControlY(vol), kVolY);
}

TEST_F(PluginWindowTest, TheContextMenuAndTheLockToolSwitchBetweenPlayingAndLayingOut)
{
    std::vector<std::string> offered;
    WxKitWindow::setMenuChooser(
        [&](wxWindow*, const PopupMenuRequest& request)
        {
            offered.clear();
            for (const auto& item : request.items)
                offered.push_back(item.separator ? "-" : item.text);
            for (size_t i = 0; i < request.items.size(); ++i)
                if (request.items[i].text == CPluginEditorView::kUnlock)
                    return static_cast<int>(i);
            return -1;
        });
    const wxPoint at = centreOf("Vol");
    mouse(wxEVT_RIGHT_DOWN, at, false);
    mouse(wxEVT_RIGHT_UP, at, false);
    WxKitWindow::setMenuChooser(nullptr);
    EXPECT_EQ(offered, (std::vector<std::string>{"[No Midi CC]", "Learn", "-", "Unlock plug-in window"}));
    EXPECT_FALSE(window()->IsLocked());
    EXPECT_EQ(window()->GetTitle(), CPluginEditorFrame::kUnlockedTitle);

    wb.command(ID_LOCK_PLUGIN);
    EXPECT_TRUE(window()->IsLocked());
    EXPECT_EQ(window()->GetTitle(), CPluginEditorFrame::kLockedTitle);
    wb.command(ID_LOCK_PLUGIN);
    EXPECT_FALSE(window()->IsLocked());
    EXPECT_EQ(window()->GetTitle(), CPluginEditorFrame::kUnlockedTitle);
}

// --- laying it out ----------------------------------------------------------------

TEST_F(PluginWindowTest, UnlockedAControlMovesByMouseAndByArrowKeysAndIsSavedWithTheEffect)
{
    wb.command(ID_LOCK_PLUGIN);
    ASSERT_FALSE(window()->IsLocked());
    ADspParam* vol = paramOf("Vol");
    const float value = vol->getTargetValue();

    drag(centreOf("Vol"), centreOf("Vol") + wxSize(23, 7));
    settle();
    EXPECT_EQ(effect()->getControlX(vol), kVolX + 23);
    EXPECT_EQ(effect()->getControlY(vol), kVolY + 7);
    EXPECT_FLOAT_EQ(vol->getTargetValue(), value) << "laying out does not turn the knob";
    ASSERT_TRUE(viewOf("Vol")->isSelected());

    struct Case
    {
        int key;
        bool shift, snap;
        int x, y; // from (41, 43)
    };
    const Case cases[] = {
        {WXK_RIGHT, false, false, 42, 43}, {WXK_LEFT, false, false, 40, 43}, {WXK_UP, false, false, 41, 42},
        {WXK_DOWN, false, false, 41, 44},  {WXK_LEFT, true, false, 31, 43},  {WXK_DOWN, false, true, 40, 45},
        {WXK_RIGHT, true, true, 50, 40},   {'A', false, false, 41, 43},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " shift " << c.shift << " snap " << c.snap);
        viewOf("Vol")->setPosition(41, 43);
        gSnapToGrid = c.snap ? 1 : 0;
        key(c.key, c.shift);
        EXPECT_EQ(effect()->getControlX(vol), c.x);
        EXPECT_EQ(effect()->getControlY(vol), c.y);
    }
    gSnapToGrid = 0;
    key(WXK_RIGHT, true);
    EXPECT_TRUE(window()->GetPanel()->isModified());
    EXPECT_TRUE(anyAlgorithmModified());

    wb.command(ID_SAVE);
    EXPECT_FALSE(anyAlgorithmModified());
    CompoundModule reread(kCompoundTypeId, "", 44100u, nullptr);
    ASSERT_TRUE(reread.loadFromFile(effectPath));
    ADspParam* stored = nullptr;
    for (ADspParam* p : reread.getParams())
        if (p->getName() == "Vol")
            stored = p;
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(reread.getControlX(stored), 51);
    EXPECT_EQ(reread.getControlY(stored), 43);
}

// On the locked panel a value is typed into the field under its control
// after a double click, pressed with the real pointer (the X server's focus
// rules included), and the manual teaches that gesture.
TEST_F(PluginWindowTest, ADoubleClickOnTheValueUnderAControlTakesATypedValue)
{
    PluginParamView* view = viewOf("Vol");
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->getValueLabel(), nullptr);
    const CRect r = view->getValueLabel()->getViewSize();
    wxWindow* panel = window()->GetPanelWindow();
    ASSERT_NE(panel, nullptr);
    window()->Raise();
    settle();
    const wxPoint at = panel->ClientToScreen(wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    // A slow build on a busy machine can part the two clicks by more than
    // the double-click time: the gesture is tried again, never counted as
    // passed without the field.
    const auto shownField = [panel]() -> wxTextCtrl*
    {
        for (wxWindow* child : panel->GetChildren())
            if (auto* text = dynamic_cast<wxTextCtrl*>(child); text && text->IsShown())
                return text;
        return nullptr;
    };
    wxTextCtrl* field = nullptr;
    for (int attempt = 0; attempt < 4 && !field; ++attempt)
    {
        for (int i = 0; i < 2; ++i)
            wxtest::dragWithPointer({at, [at] { return at; }, 0});
        // The field shows and has the keyboard: the focus changes the clicks
        // brought have been handled (one that came after the field would
        // end the entry before anything is typed). A gesture the toolkit
        // missed shows no field at all: after a few seconds it is tried
        // again (a field that comes later is found then).
        wxtest::waitUntil(
            [&]
            {
                wxtest::syncWithServer();
                field = shownField();
                return field && wxWindow::FindFocus() == field;
            },
            std::chrono::seconds(5));
        if (field && wxWindow::FindFocus() != field)
            field = nullptr;
    }
    ASSERT_NE(field, nullptr) << "no field to type into";
    field->SetValue("-12");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
    enter.SetEventObject(field);
    field->GetEventHandler()->ProcessEvent(enter);
    // Taken at once; heard once the value's glide (on the workbench's
    // clock) has arrived.
    EXPECT_TRUE(wxtest::waitUntil([&] { return paramOf("Vol")->getTargetValue() == -12.0f; }));
    EXPECT_TRUE(wxtest::waitUntil([&] { return std::fabs(paramOf("Vol")->getValue(0) + 12.0f) < 0.01f; }));
    EXPECT_NEAR(paramOf("Vol")->getValue(0), -12.0f, 0.01f);

    std::ifstream in(SDX_MANUAL_SOURCE);
    const std::string manual((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t typed = manual.find("to type a value");
    ASSERT_NE(typed, std::string::npos);
    const size_t sentence = manual.rfind(".\n", typed);
    EXPECT_NE(manual.substr(sentence, typed - sentence).find("double-click the value"), std::string::npos)
        << manual.substr(sentence, typed - sentence);
}

// The factory Slapback as an effect file edited elsewhere leaves it, its
// Time renamed in Latin-1, opened in the workbench and renamed in place on
// the unlocked panel with the real pointer and keyboard: a click on the name
// opens a field that keeps the keys and shows the name with its byte written
// out; Return on it as shown keeps the name's very bytes, and so does more
// typed after it; a name typed over it is the typed name; the saved file
// holds the name wherever it stood (its module's row, the panel, each
// preset).
TEST_F(PluginWindowTest, ANameThatIsNotUtf8RenamedInPlaceKeepsItsBytesUnlessChanged)
{
    const std::string latin1 = "Tim\xE9";
    struct Case
    {
        const char* what;
        std::vector<std::string> keys; // typed before Return
        std::string name;
    };
    const Case cases[] = {{"Return on the name as shown", {}, latin1},
                          {"more typed after it", {"End", "space", "shift+x"}, latin1 + " X"},
                          {"typed over", {"shift+g", "a", "p"}, "Gap"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A file holds the effect of its own name.
        const std::string path = files.file("Slapback.pub");
        std::ofstream(path, std::ios::binary)
            << sdxtest::factoryEffectWithParamRenamed("Delays/Slapback.pub", "Slapback", "Time", latin1);
        wb.script.openPath = path;
        wb.command(ID_OPEN);
        settle();
        ASSERT_NE(viewOf(latin1), nullptr);
        if (window()->IsLocked())
            wb.command(ID_LOCK_PLUGIN);
        ASSERT_FALSE(window()->IsLocked());
        settle();
        const std::size_t told = wb.messages.shown().size();
        WxKitWindow* panel = window()->GetPanelWindow();
        ASSERT_TRUE(wxtest::focusWindow(*window())) << "no XTest on this server";
        ASSERT_NE(clickNameLabel(latin1, "Tim\\xE9"), nullptr) << "the field shows " << nameFieldShows();
        for (const std::string& key : c.keys)
            ASSERT_TRUE(wxtest::pressKeys(key));
        ASSERT_TRUE(wxtest::pressKeys("Return"));
        EXPECT_TRUE(wxtest::waitUntil([&] { return !panel->textField(); }));
        EXPECT_NE(viewOf(c.name), nullptr);

        wb.command(ID_SAVE);
        std::ifstream in(path, std::ios::binary);
        const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(sdxtest::fieldsReading(saved, c.name), 5);
        // Nothing was refused on the way: the one message says the save went well.
        const auto shown = wb.messages.shown();
        ASSERT_GT(shown.size(), told);
        EXPECT_EQ(std::vector(shown.begin() + static_cast<std::ptrdiff_t>(told), shown.end()),
                  (std::vector<std::pair<std::string, std::string>>{{"Save completed", "Info"}}));
    }
}

// The factory Slapback on the unlocked panel, renamed in place with the real
// pointer and keyboard: while Time's name is being typed, a click on Tone's
// name confirms Time's and opens Tone's field, ready for keys (the end the
// first field queued as it lost the keys once closed the second at once).
TEST_F(PluginWindowTest, AClickOnAnotherNameWhileOneIsRenamedConfirmsItAndOpensTheOther)
{
    const std::string path = files.file("Slapback.pub");
    std::ofstream(path, std::ios::binary)
        << sdxtest::factoryEffectWithParamRenamed("Delays/Slapback.pub", "Slapback", "Time", "Time");
    wb.script.openPath = path;
    wb.command(ID_OPEN);
    settle();
    if (window()->IsLocked())
        wb.command(ID_LOCK_PLUGIN);
    ASSERT_FALSE(window()->IsLocked());
    settle();
    WxKitWindow* panel = window()->GetPanelWindow();
    ASSERT_TRUE(wxtest::focusWindow(*window())) << "no XTest on this server";
    const auto clickName = [&](const std::string& name) { return clickNameLabel(name, name); };

    ASSERT_NE(viewOf("Time"), nullptr);
    ASSERT_NE(clickName("Time"), nullptr) << "no field for Time: " << nameFieldShows();
    ASSERT_TRUE(wxtest::pressKeys("End"));
    for (const char* key : {"space", "shift+a"})
        ASSERT_TRUE(wxtest::pressKeys(key));
    wxTextCtrl* tone = clickName("Tone");
    ASSERT_NE(tone, nullptr) << "the click on Tone opened no field that keeps the keys";
    EXPECT_NE(viewOf("Time A"), nullptr) << "Time's name was not confirmed";
    for (const char* key : {"shift+g", "a", "p", "Return"})
        ASSERT_TRUE(wxtest::pressKeys(key));
    EXPECT_TRUE(wxtest::waitUntil([&] { return !panel->textField(); }));
    EXPECT_NE(viewOf("Gap"), nullptr);
    EXPECT_EQ(viewOf("Tone"), nullptr);
    EXPECT_NE(viewOf("Mix"), nullptr);
    // The field ended by Return or by Escape gives the keys back to the
    // panel: the window's menu keys and arrow keys work at once, without a
    // click first.
    const auto panelHasTheKeys = [&]
    {
        return wxtest::waitUntil(
            [&]
            {
                wxtest::syncWithServer();
                return wxWindow::FindFocus() == panel;
            });
    };
    EXPECT_TRUE(panelHasTheKeys()) << "after Return";
    ASSERT_NE(clickName("Mix"), nullptr);
    ASSERT_TRUE(wxtest::pressKeys("Escape"));
    EXPECT_TRUE(wxtest::waitUntil([&] { return !panel->textField(); }));
    EXPECT_NE(viewOf("Mix"), nullptr);
    EXPECT_TRUE(panelHasTheKeys()) << "after Escape";
}

// The factory Slapback on the unlocked panel, a name typed in place with the
// real pointer and keyboard that another exposed parameter already has: it
// is refused as Parameter Properties refuses it, the old name stays on the
// panel, and the saved file is the file as it was (had Mix become a second
// "Time", every preset would hold two "Time" rows, and "Tight Double" would
// set both to 40 ms and its Mix of 0.45 to nothing).
TEST_F(PluginWindowTest, ANameAnotherExposedParameterHasIsRefusedOnThePanel)
{
    struct Case
    {
        std::string renamed;
        std::vector<std::string> keys; // typed over the name, then Return
        std::string taken;
    };
    const Case cases[] = {{"Mix", {"shift+t", "i", "m", "e"}, "Time"},
                          {"Time", {"shift+t", "o", "n", "e"}, "Tone"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.renamed + " to " + c.taken);
        const std::string path = files.file("Slapback.pub");
        std::ofstream(path, std::ios::binary)
            << sdxtest::factoryEffectWithParamRenamed("Delays/Slapback.pub", "Slapback", "Time", "Time");
        wb.script.openPath = path;
        wb.command(ID_OPEN);
        settle();
        wb.command(ID_SAVE);
        const auto fileText = [&]
        {
            std::ifstream in(path, std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        };
        const std::string before = fileText();
        ASSERT_EQ(sdxtest::fieldsReading(before, c.renamed), 5);
        if (window()->IsLocked())
            wb.command(ID_LOCK_PLUGIN);
        ASSERT_FALSE(window()->IsLocked());
        settle();
        const std::size_t told = wb.messages.shown().size();
        ASSERT_NE(viewOf(c.renamed), nullptr);
        WxKitWindow* panel = window()->GetPanelWindow();
        ASSERT_TRUE(wxtest::focusWindow(*window())) << "no XTest on this server";
        wxTextCtrl* field = clickNameLabel(c.renamed, c.renamed);
        ASSERT_NE(field, nullptr) << "the field shows " << nameFieldShows();
        for (const std::string& key : c.keys)
            ASSERT_TRUE(wxtest::pressKeys(key));
        EXPECT_TRUE(wxtest::waitUntil([&] { return field->GetValue().utf8_string() == c.taken; }))
            << "the field shows " << field->GetValue().utf8_string();
        ASSERT_TRUE(wxtest::pressKeys("Return"));
        EXPECT_TRUE(wxtest::waitUntil([&] { return !panel->textField(); }));

        // Refused, in Parameter Properties' words; the old name stays.
        const auto shown = wb.messages.shown();
        EXPECT_EQ(std::vector(shown.begin() + static_cast<std::ptrdiff_t>(told), shown.end()),
                  (std::vector<std::pair<std::string, std::string>>{
                      {"There is already a parameter called [" + c.taken +
                           "]\nPlease enter a different parameter name",
                       "Oops"}}));
        EXPECT_NE(viewOf(c.renamed), nullptr);
        EXPECT_EQ(viewOf(c.renamed)->getNameLabel()->shownText(), c.renamed);
        ASSERT_NE(paramOf(c.renamed), nullptr);
        ASSERT_NE(paramOf(c.taken), nullptr);
        EXPECT_NE(paramOf(c.renamed), paramOf(c.taken));

        // Each preset sets each parameter to its own value.
        effect()->applyPresetAt(1); // "Tight Double"
        EXPECT_FLOAT_EQ(paramOf("Time")->getTargetValue(), 40.0f);
        EXPECT_FLOAT_EQ(paramOf("Tone")->getTargetValue(), -3.0f);
        EXPECT_FLOAT_EQ(paramOf("Mix")->getTargetValue(), 0.45f);
        effect()->applyPresetAt(0); // back to "Rockabilly", as the file holds it
        wb.command(ID_SAVE);
        EXPECT_EQ(fileText(), before);
    }
}

TEST_F(PluginWindowTest, DoubleClicksOnTheUnlockedPanelOpenTheObjectAndBackgroundChoosers)
{
    // Locked, a double click only plays the knob.
    int dialogs = 0;
    shellPrompts().runModal = [&](wxDialog& dialog)
    {
        ++dialogs;
        EXPECT_EQ(dialog.GetId(), kObjDialogId);
        EXPECT_EQ(dialog.GetTitle(), "Graphic object properties");
        return runModalWith(dialog,
                            [](wxDialog& d)
                            {
                                static_cast<CEditPluginObjDlg&>(d).chooseBehaviour(1);
                                wxCommandEvent ok(wxEVT_BUTTON, kObjOkId);
                                d.GetEventHandler()->ProcessEvent(ok);
                            });
    };
    doubleClick(centreOf("Vol"));
    EXPECT_EQ(dialogs, 0);

    wb.command(ID_LOCK_PLUGIN);
    ADspParam* vol = paramOf("Vol");
    doubleClick(centreOf("Vol"));
    settle();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(effect()->getControlBehaviour(vol), 1);
    EXPECT_TRUE(window()->GetPanel()->isModified());
    ASSERT_NE(viewOf("Vol"), nullptr) << "the panel was rebuilt";

    // The background: the file chooser, then the panel with the new background.
    std::string message;
    wb.script.openPath = std::string(SDX_DATA_STAGE_DIR) + "/Graphics/backgrounds/bg-blue.bmp";
    shellPrompts().chooseOpenFile =
        [&](wxWindow*, const std::string& m, const std::string&, const std::string&, std::string& path)
    {
        message = m;
        path = wb.script.openPath;
        return true;
    };
    doubleClick(wxPoint(450, 180));
    settle();
    EXPECT_EQ(message, "Choose background image");
    EXPECT_EQ(effect()->getBackground(), "backgrounds/bg-blue.bmp");
    EXPECT_EQ(window()->GetClientSize(), wxSize(500, 200));
}

// A double click anywhere on a control of the unlocked panel opens that
// control's properties: on a vertical slider too, low on it, far below
// where a knob as wide would end; never the background's chooser.
TEST_F(PluginWindowTest, ADoubleClickAnywhereOnATallControlOpensItsProperties)
{
    const std::string slider = "Sliders/m-sliderv-061.bmp";
    ADspParam* vol = paramOf("Vol");
    ASSERT_NE(vol, nullptr);
    effect()->setControlBehaviour(vol, PanelVerticalSlider);
    effect()->setControlGraphic(vol, slider);
    window()->RebuildPanel(effect());
    wb.command(ID_LOCK_PLUGIN);
    ASSERT_FALSE(window()->GetPanel()->isLocked());
    ASSERT_NE(viewOf("Vol"), nullptr);
    const CRect r = viewOf("Vol")->getControl()->getFrameRect();
    ASSERT_GT(r.height(), 2 * r.width()) << "a control far taller than wide";

    std::vector<std::pair<std::string, int>> opened; // graphic and behaviour shown
    int backgrounds = 0;
    shellPrompts().runModal = [&](wxDialog& dialog)
    {
        if (auto* objects = dynamic_cast<CEditPluginObjDlg*>(&dialog))
            opened.emplace_back(objects->graphicControl()->GetValue().utf8_string(),
                                objects->chosenBehaviour());
        return wxID_CANCEL;
    };
    shellPrompts().chooseOpenFile =
        [&](wxWindow*, const std::string&, const std::string&, const std::string&, std::string&)
    {
        ++backgrounds;
        return false;
    };
    const int middle = (r.left + r.right) / 2;
    const struct
    {
        const char* where;
        wxPoint at;
    } cases[] = {
        {"near its top", {middle, r.top + 2}},
        {"halfway down", {middle, (r.top + r.bottom) / 2}},
        {"low on it", {middle, r.bottom - 3}},
        {"at its lowest left", {r.left, r.bottom - 1}},
        {"at its lowest right", {r.right - 1, r.bottom - 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.where);
        opened.clear();
        backgrounds = 0;
        doubleClick(c.at);
        settle();
        EXPECT_EQ(opened, (std::vector<std::pair<std::string, int>>{{slider, PanelVerticalSlider}}));
        EXPECT_EQ(backgrounds, 0);
    }
}

// --- meters ------------------------------------------------------------------------

TEST_F(PluginWindowTest, MetersMoveWhileAudioPlaysOnTheTestDevice)
{
    PluginParamView* meter = viewOf("Level");
    ASSERT_NE(meter, nullptr);
    ASSERT_NE(dynamic_cast<PluginVuMeterView*>(meter), nullptr);
    wb.ticks(5);
    settle();
    const float still = meter->getControl()->getValue();

    const std::string sound = files.file("sine.wav");
    writeSine(sound, 44100);
    AudioHandler* audio = AudioHandler::instance();
    ASSERT_TRUE(audio->selectOutputDevice("[ALSA] sdxtest"));
    ASSERT_TRUE(audio->selectInputDevice("[ALSA] sdxtest"));
    // Audio > Open audio file, then Play.
    AudioHandler::setSoundFileChooser(
        [&](wxWindow*, const std::string&, const std::string&, const std::string&, std::string& chosen)
        {
            chosen = sound;
            return true;
        });
    wb.command(ID_OPEN_AUDIO);
    AudioHandler::setSoundFileChooser(nullptr);
    ASSERT_TRUE(audio->hasSoundFile());
    wb.command(ID_PLAY);
    ASSERT_TRUE(audio->isPlaying());
    const uint64_t start = audio->framesProcessed();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<float> seen;
    // The device may run ahead of the GUI on a busy machine: keep the sound looping for at least
    // a second of audio and until the meter has had its timer ticks to follow it.
    const auto moved = [&]
    { return !seen.empty() && std::fabs(seen.back() - still) > 0.2f && seen.back() > 0.2f; };
    while ((audio->framesProcessed() < start + 44100 || !moved()) &&
           std::chrono::steady_clock::now() < deadline)
    {
        wb.ticks(1);
        settle();
        seen.push_back(meter->getControl()->getValue());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    wb.command(ID_PLAY);
    EXPECT_FALSE(audio->isPlaying());
    ASSERT_FALSE(seen.empty());
    // From full scale at rest to the sine's level (about -31 dB of -60..0).
    const float last = seen.back();
    EXPECT_GT(std::fabs(last - still), 0.2f) << "the meter moved while the sine played";
    EXPECT_GT(last, 0.2f) << "and shows the sine, not silence";
}

// --- opening and closing -------------------------------------------------------------

TEST_F(PluginWindowTest, OpensAndClosesFiftyTimesCleanly)
{
    wb.command(ID_TOGGLE_PLUGIN);
    settle();
    ASSERT_EQ(window(), nullptr);
    for (int i = 0; i < 50; ++i)
    {
        wb.command(ID_TOGGLE_PLUGIN);
        ASSERT_NE(window(), nullptr);
        EXPECT_EQ(window()->GetClientSize(), wxSize(500, 200));
        wb.ticks(1);
        if (i % 10 == 0)
            settle();
        wb.command(ID_TOGGLE_PLUGIN);
        EXPECT_EQ(window(), nullptr);
        pump();
    }
    // Closing the effect closes its window; its close box does too.
    wb.command(ID_TOGGLE_PLUGIN);
    ASSERT_NE(window(), nullptr);
    window()->Close();
    EXPECT_EQ(window(), nullptr);
    wb.command(ID_TOGGLE_PLUGIN);
    ASSERT_NE(window(), nullptr);
    wb.script.saveAnswers = {SaveAnswer::No};
    EXPECT_EQ(wb.frame()->CloseAlgorithms(), wxID_YES);
    EXPECT_EQ(window(), nullptr);
    pump();
}
