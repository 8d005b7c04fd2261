// The graphic object properties dialog over a selection of front-panel
// controls: fields shown where the controls agree, what OK writes to each
// panel record (a field left undecided keeps each control's own value),
// choosing the graphic inside the Graphics folder, Cancel.
#include "DialogTestSupport.h"

#include "services/Preferences.h"
#include "workbench/dialogs/DialogIds.h"
#include "workbench/dialogs/GraphicObjectDialog.h"
#include "workbench/dialogs/TypedText.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace dialogtest;

namespace
{

// An installation folder with a Graphics folder of its own.
class GraphicsFolder
{
  public:
    // mkdtemp replaces the X's with a unique name and creates the folder. Graphics/knobs is made
    // under it so sub-folder paths exist.
    GraphicsFolder()
    {
        char pattern[] = "/tmp/sdx-dialogs-XXXXXX";
        mRoot = mkdtemp(pattern);
        std::filesystem::create_directories(mRoot + "/Graphics/knobs");
        // The old install folder is saved so the destructor can put it back.
        mOldInstallDir = gInstallDir;
        gInstallDir = mRoot;
    }
    ~GraphicsFolder()
    {
        // gInstallDir is restored before the folder is removed, and the removal takes an error
        // code so the destructor throws nothing.
        gInstallDir = mOldInstallDir;
        std::error_code ec;
        std::filesystem::remove_all(mRoot, ec);
    }
    // Copying is deleted, so only one object restores gInstallDir and removes the folder.
    GraphicsFolder(const GraphicsFolder&) = delete;
    GraphicsFolder& operator=(const GraphicsFolder&) = delete;

    std::string graphics() const { return mRoot + "/Graphics"; }
    std::string root() const { return mRoot; }

  private:
    std::string mRoot;
    std::string mOldInstallDir;
};

// One control's panel record: its graphic name, the two show flags and its behaviour number. The
// defaulted == lets EXPECT_EQ compare whole records.
struct Record
{
    std::string graphic;
    bool showName;
    bool showValue;
    int behaviour;
    bool operator==(const Record&) const = default;
};

// Writes all four fields through the effect's per-control setters.
void put(CompoundModule& fx, ADspParam* p, const Record& r)
{
    fx.setControlGraphic(p, r.graphic);
    fx.setControlShowName(p, r.showName);
    fx.setControlShowValue(p, r.showValue);
    fx.setControlBehaviour(p, r.behaviour);
}

Record get(CompoundModule& fx, ADspParam* p)
{
    return {fx.getControlGraphic(p), fx.getControlShowName(p), fx.getControlShowValue(p),
            fx.getControlBehaviour(p)};
}

// The id has to name a wxCheckBox, since static_cast does no runtime check.
wxCheckBoxState stateOf(wxWindow& d, int id)
{
    return static_cast<wxCheckBox*>(d.FindWindow(id))->Get3StateValue();
}

// Sets a three-state check box as a click would leave it.
void setBox(wxWindow& d, int id, bool ticked)
{
    // Only checked or unchecked is set here, never undetermined.
    static_cast<wxCheckBox*>(d.FindWindow(id))->Set3StateValue(ticked ? wxCHK_CHECKED : wxCHK_UNCHECKED);
}

// A field shows a value only where every selected control agrees. Differing graphics leave the
// text empty, differing flags show wxCHK_UNDETERMINED, and differing behaviours leave no radio
// button chosen (-1).
TEST(GraphicObjectDialog, ShowsWhatTheSelectionAgreesOn)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    struct Case
    {
        const char* what;
        Record a, b;
        std::string graphic;
        wxCheckBoxState showName, showValue;
        int behaviour; // chosen radio button, -1 none
    };
    const Case cases[] = {
        {"all agree",
         {"knob-060.bmp", true, false, 1},
         {"knob-060.bmp", true, false, 1},
         "knob-060.bmp",
         wxCHK_CHECKED,
         wxCHK_UNCHECKED,
         1},
        {"graphics differ",
         {"a.bmp", true, true, 0},
         {"b.bmp", true, true, 0},
         "",
         wxCHK_CHECKED,
         wxCHK_CHECKED,
         0},
        {"flags differ",
         {"", true, false, 4},
         {"", false, true, 4},
         "",
         wxCHK_UNDETERMINED,
         wxCHK_UNDETERMINED,
         4},
        {"behaviours differ",
         {"", false, false, 3},
         {"", false, false, 4},
         "",
         wxCHK_UNCHECKED,
         wxCHK_UNCHECKED,
         -1},
        {"the selector has no button",
         {"", true, true, 2},
         {"", true, true, 2},
         "",
         wxCHK_CHECKED,
         wxCHK_CHECKED,
         -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestEffect t;
        put(*t.fx, t.a->gain, c.a);
        put(*t.fx, t.b->gain, c.b);
        CEditPluginObjDlg dialog;
        EXPECT_EQ(dialog.GetTitle(), "Graphic object properties");
        // SetObjects fills the fields before the dialog is shown, so the checks read them without
        // running it.
        dialog.SetObjects(t.fx.get(), {t.a->gain, t.b->gain});
        EXPECT_EQ(dialog.graphicControl()->GetValue().utf8_string(), c.graphic);
        EXPECT_EQ(stateOf(dialog, kObjShowNameId), c.showName);
        EXPECT_EQ(stateOf(dialog, kObjShowValueId), c.showValue);
        // Behaviour 2 leaves no radio chosen even when both controls agree, because no button
        // stands for it.
        EXPECT_EQ(dialog.chosenBehaviour(), c.behaviour);
    }
}

// knobA and knobB differ in every field. Each case edits one field or none, then checks that OK
// writes only decided fields. The radio buttons write behaviours as follows: Knob/slider 0,
// vertical slider 1, non-latching 3 and Switch 4.
TEST(GraphicObjectDialog, OkWritesDecidedFieldsAndKeepsUndecidedOnes)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    const Record knobA{"a.bmp", true, false, 0};
    const Record knobB{"b.bmp", false, true, 4};
    struct Case
    {
        const char* what;
        Record a, b;
        std::function<void(CEditPluginObjDlg&)> edit;
        Record aAfter, bAfter;
    };
    const Case cases[] = {
        {"an agreeing selection unchanged writes the same back", knobA, knobA, [](CEditPluginObjDlg&) {},
         knobA, knobA},
        {"an untouched mixed selection keeps every control's values", knobA, knobB, [](CEditPluginObjDlg&) {},
         knobA, knobB},
        {"a graphic typed for a mixed selection goes to both",
         knobA,
         knobB,
         [](CEditPluginObjDlg& d) { type(d, kObjGraphicId, "knobs/big.bmp"); },
         {"knobs/big.bmp", true, false, 0},
         {"knobs/big.bmp", false, true, 4}},
        {"a mixed graphic typed and cleared again is the default for both",
         knobA,
         knobB,
         [](CEditPluginObjDlg& d)
         {
             // Typing and then clearing makes the graphic decided, so the empty text goes to both
             // controls instead of each keeping its own.
             type(d, kObjGraphicId, "x.bmp");
             type(d, kObjGraphicId, "");
         },
         {"", true, false, 0},
         {"", false, true, 4}},
        {"an agreeing graphic cleared is the default",
         knobA,
         knobA,
         [](CEditPluginObjDlg& d) { type(d, kObjGraphicId, ""); },
         {"", true, false, 0},
         {"", true, false, 0}},
        {"a decided flag goes to both, the other stays mixed",
         knobA,
         knobB,
         [](CEditPluginObjDlg& d) { setBox(d, kObjShowNameId, false); },
         {"a.bmp", false, false, 0},
         {"b.bmp", false, true, 4}},
        {"a behaviour chosen for a mixed selection goes to both",
         knobA,
         knobB,
         [](CEditPluginObjDlg& d) { chooseRadio(d, kObjNonLatchingId); },
         {"a.bmp", true, false, 3},
         {"b.bmp", false, true, 3}},
        {"each radio button writes its behaviour",
         knobA,
         knobA,
         [](CEditPluginObjDlg& d) { chooseRadio(d, kObjVerticalSliderId); },
         {"a.bmp", true, false, 1},
         {"a.bmp", true, false, 1}},
        {"Switch is behaviour 4",
         knobA,
         knobA,
         [](CEditPluginObjDlg& d) { chooseRadio(d, kObjSwitchId); },
         {"a.bmp", true, false, 4},
         {"a.bmp", true, false, 4}},
        {"Knob/slider is behaviour 0",
         knobB,
         knobB,
         [](CEditPluginObjDlg& d) { chooseRadio(d, kObjKnobId); },
         {"b.bmp", false, true, 0},
         {"b.bmp", false, true, 0}},
        {"selectors stay selectors",
         {"", true, true, 2},
         {"", true, true, 2},
         [](CEditPluginObjDlg&) {},
         {"", true, true, 2},
         {"", true, true, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestEffect t;
        put(*t.fx, t.a->gain, c.a);
        put(*t.fx, t.b->gain, c.b);
        // Module A's steps parameter gets its own record but stays out of the selection, so any
        // write to it would show as a changed record.
        put(*t.fx, t.a->steps, {"other.bmp", true, true, 1}); // not selected
        CEditPluginObjDlg dialog;
        dialog.SetObjects(t.fx.get(), {t.a->gain, t.b->gain});
        // The edit and the OK press run as two steps inside the modal loop.
        const int result = runModal(dialog, {[&] { c.edit(dialog); }, [&] { press(dialog, kObjOkId); }});
        EXPECT_EQ(result, kDialogResultOk);
        EXPECT_EQ(get(*t.fx, t.a->gain), c.aAfter);
        EXPECT_EQ(get(*t.fx, t.b->gain), c.bAfter);
        // The record of the control that was not selected must come through unchanged.
        EXPECT_EQ(get(*t.fx, t.a->steps), (Record{"other.bmp", true, true, 1}));
    }
}

// A graphic named by another program in another encoding (Latin-1 here):
// the field shows the name with its byte written out; OK keeps the very
// bytes of what was left as shown and takes what was typed as typed.
TEST(GraphicObjectDialog, AGraphicNameThatIsNotUtf8ShowsWrittenOutAndIsKeptUnlessEdited)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    const std::string latin1 = "knobs/b\xF6ig-060.bmp";
    struct Case
    {
        const char* what;
        std::vector<std::string> typed; // one after the other
        std::string graphic;
    };
    // An edit made straight from the shown text turns the escape back into the byte, so "a digit
    // of it changed" stores the byte with 061. Typed after another name replaced it, the escape is
    // stored as literal text.
    const Case cases[] = {
        {"left as shown", {}, latin1},
        {"a digit of it changed", {"knobs/b\\xF6ig-061.bmp"}, "knobs/b\xF6ig-061.bmp"},
        {"changed, then typed as it showed",
         {"knobs/big.bmp", "knobs/b\\xF6ig-060.bmp"},
         "knobs/b\\xF6ig-060.bmp"},
        {"typed over", {"knobs/big.bmp"}, "knobs/big.bmp"},
        {"cleared: the default", {""}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RecordingMessages messages;
        TestEffect t;
        // Both controls get the same name, so the field shows it instead of staying empty for a
        // mixed graphic.
        put(*t.fx, t.a->gain, {latin1, true, false, 0});
        put(*t.fx, t.b->gain, {latin1, true, false, 0});
        CEditPluginObjDlg dialog;
        dialog.SetObjects(t.fx.get(), {t.a->gain, t.b->gain});
        // textOf reads the field as UTF-8 text, with the byte written out as an escape.
        EXPECT_EQ(textOf(dialog, kObjGraphicId), "knobs/b\\xF6ig-060.bmp");
        const int result = runModal(dialog, {[&]
                                             {
                                                 for (const std::string& typed : c.typed)
                                                     type(dialog, kObjGraphicId, typed);
                                                 // Choosing Switch gives OK a decided field besides
                                                 // the graphic, so every expected record carries
                                                 // behaviour 4.
                                                 chooseRadio(dialog, kObjSwitchId);
                                             },
                                             [&] { press(dialog, kObjOkId); }});
        EXPECT_EQ(result, kDialogResultOk);
        EXPECT_EQ(get(*t.fx, t.a->gain), (Record{c.graphic, true, false, 4}));
        EXPECT_EQ(get(*t.fx, t.b->gain), (Record{c.graphic, true, false, 4}));
        EXPECT_TRUE(messages.requests.empty());
    }
}

// Each way of closing comes after edits to three fields in the same step, and none of those edits
// may reach the record.
TEST(GraphicObjectDialog, CancelCloseBoxAndEscapeWriteNothing)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    for (const char* way : {"Cancel", "close box", "Escape"})
    {
        SCOPED_TRACE(way);
        TestEffect t;
        put(*t.fx, t.a->gain, {"a.bmp", true, true, 0});
        CEditPluginObjDlg dialog;
        dialog.SetObjects(t.fx.get(), {t.a->gain});
        const int result = runModal(dialog, {[&]
                                             {
                                                 type(dialog, kObjGraphicId, "z.bmp");
                                                 setBox(dialog, kObjShowNameId, false);
                                                 chooseRadio(dialog, kObjSwitchId);
                                                 // way points at a string literal, so it is compared
                                                 // through std::string rather than by pointer.
                                                 if (way == std::string("close box"))
                                                     dialog.Close();
                                                 else if (way == std::string("Escape"))
                                                     pressEscape(dialog);
                                                 else
                                                     press(dialog, kObjCancelId);
                                             }});
        EXPECT_EQ(result, kDialogResultCancel);
        // The record still holds a.bmp, both flags set and behaviour 0.
        EXPECT_EQ(get(*t.fx, t.a->gain), (Record{"a.bmp", true, true, 0}));
    }
}

// A name with "|" makes OK show kBadNameMessage titled "Oops" and leaves the dialog open. runModal
// then ends it with kStillOpen, and nothing is written.
TEST(GraphicObjectDialog, AGraphicNameWithABarIsRefused)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    RecordingMessages messages;
    TestEffect t;
    CEditPluginObjDlg dialog;
    dialog.SetObjects(t.fx.get(), {t.a->gain});
    const int result = runModal(dialog, {[&]
                                         {
                                             type(dialog, kObjGraphicId, "knob|2.bmp");
                                             press(dialog, kObjOkId);
                                         }});
    EXPECT_EQ(result, kStillOpen);
    EXPECT_EQ(get(*t.fx, t.a->gain).graphic, "");
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].first, kBadNameMessage);
    EXPECT_EQ(messages.shown()[0].second, "Oops");
}

// A chosen path is stored relative to the Graphics folder, sub-folder included. A name containing
// "mask" brings its message and reopens the chooser. A path outside the folder, in a folder whose
// name merely starts like Graphics, or leaving it through ".." brings the outside message and
// keeps the field. Cancelling keeps the field as it was.
TEST(GraphicObjectDialog, BrowseTakesFilesInsideTheGraphicsFolder)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    GraphicsFolder folder;
    struct Case
    {
        const char* what;
        std::vector<std::string> answers; // "" = cancelled
        std::string field;                // the field afterwards (it starts as "start.bmp")
        std::vector<std::pair<std::string, std::string>> messages;
        std::size_t choosers;
    };
    const std::pair<std::string, std::string> mask{
        "That is a mask file.<br>Please choose a file without <b>mask</b> in the name.", "Oops"};
    const std::pair<std::string, std::string> outside{
        "Sorry, that bitmap is not located in the Sonadrix Graphics folder!", "Error."};
    const std::string g = folder.graphics();
    const Case cases[] = {
        {"a file in the folder", {g + "/knob-060.bmp"}, "knob-060.bmp", {}, 1},
        {"a file in a sub-folder keeps its folder", {g + "/knobs/big-031.png"}, "knobs/big-031.png", {}, 1},
        {"cancelled", {""}, "start.bmp", {}, 1},
        {"a mask file, then another file", {g + "/knob-mask.bmp", g + "/knob.bmp"}, "knob.bmp", {mask}, 2},
        {"a mask file, then cancelled", {g + "/knobs/x-mask-060.bmp", ""}, "start.bmp", {mask}, 2},
        {"outside the folder", {folder.root() + "/elsewhere.bmp"}, "start.bmp", {outside}, 1},
        {"a folder that only starts like it", {g + "x/knob.bmp"}, "start.bmp", {outside}, 1},
        {"a way out of the folder", {g + "/../knob.bmp"}, "start.bmp", {outside}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RecordingMessages messages;
        ScriptedPrompts prompts;
        // Each chooser opening consumes one answer, and each case's chooser count matches its
        // answers.
        prompts.files.assign(c.answers.begin(), c.answers.end());
        TestEffect t;
        CEditPluginObjDlg dialog;
        dialog.SetObjects(t.fx.get(), {t.a->gain});
        // ChangeValue sets the text without sending a text-changed event.
        dialog.graphicControl()->ChangeValue("start.bmp");
        // Browse runs without a modal loop, and the scripted prompts answer every chooser before
        // press returns.
        press(dialog, kObjBrowseId);
        EXPECT_EQ(dialog.graphicControl()->GetValue().utf8_string(), c.field);
        EXPECT_EQ(messages.shown(), c.messages);
        ASSERT_EQ(prompts.choosers.size(), c.choosers);
        for (const auto& chooser : prompts.choosers)
        {
            // Every chooser opens at the Graphics folder with the same message and filter.
            EXPECT_EQ(chooser.message, "Open graphics file");
            EXPECT_EQ(chooser.folder, g);
            EXPECT_EQ(chooser.wildcard, "Graphics (*.bmp;*.png)|*.bmp;*.png");
        }
    }
}

// editPanelObjects shows the dialog itself, so the button press is queued on the application
// first. It finds the modal dialog among the top-level windows once the dialog is up.
TEST(GraphicObjectDialog, TheWholeRoundFromTheFrontPanel)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    TestEffect t;
    // OK comes first, so the Cancel round's check still finds the Switch behaviour stored by the
    // OK round.
    for (int button : {kObjOkId, kObjCancelId})
    {
        bool pressed = false;
        wxTheApp->CallAfter(
            [&]
            {
                for (wxWindow* w : wxTopLevelWindows)
                    if (auto* d = dynamic_cast<CEditPluginObjDlg*>(w); d && d->IsModal())
                    {
                        pressed = true;
                        chooseRadio(*d, kObjSwitchId);
                        press(*d, button);
                    }
            });
        // editPanelObjects answers true for the OK round and false for the Cancel round.
        const bool ok = editPanelObjects(nullptr, t.fx.get(), {t.a->gain, t.b->gain});
        EXPECT_TRUE(pressed);
        EXPECT_EQ(ok, button == kObjOkId);
        EXPECT_EQ(t.fx->getControlBehaviour(t.b->gain), PanelSwitch); // the OK round wrote it
    }
    // With an empty selection it answers false without showing a dialog.
    EXPECT_FALSE(editPanelObjects(nullptr, t.fx.get(), {})); // nothing selected: no dialog
}

// Help is pressed on a dialog that was never shown. The one request names the help page and its
// title.
TEST(GraphicObjectDialog, HelpOpensItsPage)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    RecordingMessages messages;
    CEditPluginObjDlg dialog;
    press(dialog, kObjHelpId);
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].kind, MessageKind::Help);
    EXPECT_EQ(messages.requests[0].text, "Messages/pluginobj.html");
    EXPECT_EQ(messages.requests[0].title, "Graphic object help");
}

} // namespace
