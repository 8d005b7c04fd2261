// The pin properties dialog: renaming, making public and private, the
// unique public name, refused characters, and Cancel.
#include "DialogTestSupport.h"

#include "services/VisibleText.h"
#include "workbench/dialogs/DialogIds.h"
#include "workbench/dialogs/PinDialog.h"
#include "workbench/dialogs/TypedText.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace dialogtest;

namespace
{

// Looks the pin up among the effect's exported (public) pins by pointer, not by name, so two pins
// with the same name are still told apart.
bool listed(CompoundModule& fx, const ADspConnectable* pin)
{
    const auto& pins = fx.getExportedPins();
    return std::find(pins.begin(), pins.end(), pin) != pins.end();
}

TEST(PinDialog, LoadsTheNameAndThePublicFlag)
{
    // Each test skips rather than fails when no GUI can be made, since the dialog needs a display.
    if (!guiReady())
        GTEST_SKIP() << "no display";
    TestEffect t;
    // Only OutS is made public, so the second SetPin call also checks that the Public box is
    // reloaded from the new pin rather than left ticked from the first.
    t.fx->setPinExported(t.a->outS, true);
    CEditPinDlg dialog;
    EXPECT_EQ(dialog.GetTitle(), "Pin properties");
    // SetPin fills the name field and the Public box from the pin as it stands; calling it again
    // on the same dialog refills both.
    dialog.SetPin(t.fx.get(), t.a->outS);
    EXPECT_EQ(dialog.nameControl()->GetValue(), "A OutS");
    EXPECT_TRUE(dialog.publicControl()->GetValue());
    dialog.SetPin(t.fx.get(), t.a->inM);
    EXPECT_EQ(dialog.nameControl()->GetValue(), "A In");
    EXPECT_FALSE(dialog.publicControl()->GetValue());
}

TEST(PinDialog, OkWritesNameAndPublicFlag)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    // One row per scenario: the pin's public state before, what is typed and ticked, the expected
    // end code, and the pin's name, listing and any message afterwards.
    struct Case
    {
        const char* what;
        bool publicBefore;
        std::string name;
        bool publicAfter;
        int result;
        std::string nameAfter;
        bool listedAfter;
        std::string message; // empty: none
    };
    // The refusal text quotes the clashing name in brackets; here it is B's public output.
    const std::string duplicate = "There is already a public pin called [B Out]\nPlease try a different name";
    // Rows ending in kStillOpen are refused: the dialog stays open and the pin keeps "A Out" and
    // its listing. A clash is only checked when the pin is to be public, and keeping its own name
    // while public is no clash with itself.
    const Case cases[] = {
        {"rename a private pin", false, "Dry", false, kDialogResultOk, "Dry", false, ""},
        {"make it public under a new name", false, "Send", true, kDialogResultOk, "Send", true, ""},
        {"keep its own name while public", true, "A Out", true, kDialogResultOk, "A Out", true, ""},
        {"untick Public: removed and renamed in one OK", true, "Tap", false, kDialogResultOk, "Tap", false,
         ""},
        {"a public name already taken", false, "B Out", true, kStillOpen, "A Out", false, duplicate},
        {"the taken name on a private pin is fine", false, "B Out", false, kDialogResultOk, "B Out", false,
         ""},
        {"an empty name is accepted", true, "", true, kDialogResultOk, "", true, ""},
        {"a name with |", false, "L|R", false, kStillOpen, "A Out", false, kBadNameMessage},
        {"a name with a line break", true, "Two\nlines", true, kStillOpen, "A Out", true, kBadNameMessage},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Declared before the dialog, so it records every message the dialog asks for during this
        // row.
        RecordingMessages messages;
        TestEffect t;
        // B's output holds the public name "B Out" in every row, and must stay listed whatever
        // happens to A's pin.
        t.fx->setPinExported(t.b->outM, true);
        t.fx->setPinExported(t.a->outM, c.publicBefore);
        CEditPinDlg dialog;
        dialog.SetPin(t.fx.get(), t.a->outM);
        // The steps type the name, set the tick and press OK while the dialog is modal; the result
        // is the dialog's end code, or kStillOpen when OK was refused and nothing closed it.
        const int result = runModal(dialog, {[&]
                                             {
                                                 type(dialog, kPinNameId, c.name);
                                                 tick(dialog, kPinPublicId, c.publicAfter);
                                                 press(dialog, kPinOkId);
                                             }});
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(t.a->outM->getName(), c.nameAfter);
        EXPECT_EQ(listed(*t.fx, t.a->outM), c.listedAfter);
        // Checked on every row, so no case, not even unticking Public, touches the other pin's
        // export.
        EXPECT_TRUE(listed(*t.fx, t.b->outM));
        if (c.message.empty())
            EXPECT_TRUE(messages.requests.empty());
        else
        {
            // A refused OK shows exactly one message; the duplicate and bad-name cases share the
            // "Oops" title and the centring.
            ASSERT_EQ(messages.shown().size(), 1u);
            EXPECT_EQ(messages.shown()[0].first, c.message);
            EXPECT_EQ(messages.shown()[0].second, "Oops");
            EXPECT_TRUE(messages.requests[0].centred);
            // The typed name stays, so the designer can change it: shown as a
            // name shows (a line break written out), it reads back as typed.
            EXPECT_TRUE(wxtest::waitUntil(
                [&] { return dialog.nameControl()->GetValue().utf8_string() == visibleName(c.name); }))
                << dialog.nameControl()->GetValue().utf8_string();
            // readVisibleText undoes the written-out form, so the round trip must give back
            // exactly what was typed, for example the real line break in "Two\nlines".
            EXPECT_EQ(readVisibleText(dialog.nameControl()->GetValue().utf8_string()), c.name);
        }
    }
}

// A pin named by another program in another encoding (Latin-1 here): the
// field shows the name with its byte written out; OK keeps its very bytes
// where the field was left as shown, public or not, and takes what was typed
// as typed.
TEST(PinDialog, ANameThatIsNotUtf8ShowsWrittenOutAndIsKeptUnlessEdited)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    // The last byte alone is not valid UTF-8, so the field cannot show it as a character and
    // writes it out as backslash, x and two hex digits instead.
    const std::string latin1 = "Sortie \xE9";
    struct Case
    {
        const char* what;
        // Each string replaces the field's whole text in turn, so the last one is what OK sees; an
        // empty list leaves the field as SetPin filled it.
        std::vector<std::string> typed; // one after the other
        bool makePublic;
        std::string name;
    };
    // Left as shown, the raw byte comes back unchanged. Appending to the written-out text keeps
    // the raw byte before " X". Retyping the written-out text after a change stores it literally,
    // backslash and all. A valid UTF-8 sequence typed in is stored as typed.
    const Case cases[] = {
        {"left as shown", {}, false, latin1},
        {"left as shown and made public", {}, true, latin1},
        {"appended to", {"Sortie \\xE9 X"}, false, latin1 + " X"},
        {"changed, then typed as it showed", {"Send", "Sortie \\xE9"}, false, "Sortie \\xE9"},
        {"typed over", {"Send"}, true, "Send"},
        {"typed with its character", {"Sortie \xC3\xA9"}, false, "Sortie \xC3\xA9"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RecordingMessages messages;
        TestEffect t;
        t.a->outM->setName(latin1);
        CEditPinDlg dialog;
        dialog.SetPin(t.fx.get(), t.a->outM);
        EXPECT_EQ(dialog.nameControl()->GetValue().utf8_string(), "Sortie \\xE9");
        // The typing and ticking run as one step and OK is pressed in a step of its own after it.
        const int result = runModal(dialog, {[&]
                                             {
                                                 for (const std::string& typed : c.typed)
                                                     type(dialog, kPinNameId, typed);
                                                 tick(dialog, kPinPublicId, c.makePublic);
                                             },
                                             [&] { press(dialog, kPinOkId); }});
        EXPECT_EQ(result, kDialogResultOk);
        EXPECT_EQ(t.a->outM->getName(), c.name);
        // No other pin is public here, so no clash can arise, and the tick alone decides the
        // listing.
        EXPECT_EQ(listed(*t.fx, t.a->outM), c.makePublic);
        EXPECT_TRUE(messages.requests.empty());
    }
}

TEST(PinDialog, CancelCloseBoxAndEscapeChangeNothing)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    // The three ways out share one body; each must discard both the typed name and the Public
    // tick.
    for (const char* way : {"Cancel", "close box", "Escape"})
    {
        SCOPED_TRACE(way);
        TestEffect t;
        CEditPinDlg dialog;
        dialog.SetPin(t.fx.get(), t.a->inS);
        const int result = runModal(dialog, {[&]
                                             {
                                                 type(dialog, kPinNameId, "Renamed");
                                                 tick(dialog, kPinPublicId, true);
                                                 // way is a const char*, so it is compared through
                                                 // std::string, not by pointer.
                                                 if (way == std::string("close box"))
                                                     dialog.Close();
                                                 else if (way == std::string("Escape"))
                                                     pressEscape(dialog);
                                                 else
                                                     press(dialog, kPinCancelId);
                                             }});
        EXPECT_EQ(result, kDialogResultCancel);
        // "A InS" is the name TestEffect gives the pin; neither the rename nor the export may
        // reach it.
        EXPECT_EQ(t.a->inS->getName(), "A InS");
        EXPECT_FALSE(listed(*t.fx, t.a->inS));
    }
}

TEST(PinDialog, HelpOpensItsPage)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    RecordingMessages messages;
    // No pin is set: Help works on a dialog that has been given nothing.
    CEditPinDlg dialog;
    runModal(dialog, {[&] { press(dialog, kPinHelpId); }});
    // Help goes through the same recorder as the error messages, as one request of kind Help
    // naming the page path and its title.
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].kind, MessageKind::Help);
    EXPECT_EQ(messages.requests[0].text, "Messages/pinprop.html");
    EXPECT_EQ(messages.requests[0].title, "Pin properties help");
}

} // namespace
