// The description dialog: OK stores the text with an undo snapshot, Cancel,
// the close box and Escape store nothing, and a line that would end the
// description in the effect file is refused.
#include "DialogTestSupport.h"

#include "workbench/dialogs/DescriptionDialog.h"
#include "workbench/dialogs/DialogIds.h"
#include "workbench/dialogs/TypedText.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

using namespace dialogtest;

namespace
{

// Each case opens the dialog over "Old text" with the effect marked unmodified, types or leaves
// the field, and ends the dialog one way. It then checks the result code, the stored text, the
// undo snapshots and the modified flag.
TEST(DescriptionDialog, OkCancelAndCloseBox)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    struct Case
    {
        const char* what;
        std::string typed; // empty: left as loaded
        std::function<void(wxDialog&)> end;
        int result;
        std::string description; // what the effect holds afterwards
        std::size_t snapshots;   // undo snapshots taken
    };
    const Case cases[] = {
        {"OK stores the typed text, line breaks included", "Warm tape echo\nwith wow",
         [](wxDialog& d) { press(d, kDescOkId); }, kDialogResultOk, "Warm tape echo\nwith wow", 1},
        {"OK without changes stores the same text and still snapshots", "",
         [](wxDialog& d) { press(d, kDescOkId); }, kDialogResultOk, "Old text", 1},
        {"an empty text is a description too", "\x01", [](wxDialog& d) { press(d, kDescOkId); },
         kDialogResultOk, "", 1},
        {"Cancel after editing keeps the old text", "Something else",
         [](wxDialog& d) { press(d, kDescCancelId); }, kDialogResultCancel, "Old text", 0},
        {"the close box keeps the old text", "Something else", [](wxDialog& d) { d.Close(); },
         kDialogResultCancel, "Old text", 0},
        {"Escape keeps the old text", "Something else", [](wxDialog& d) { pressEscape(d); },
         kDialogResultCancel, "Old text", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RecordingMessages messages;
        TestEffect t;
        t.fx->setDescription("Old text");
        // clearModified comes after setDescription, so isModified afterwards reflects only what
        // the dialog did.
        t.fx->clearModified();
        CDescDlg dialog(nullptr, t.fx.get());
        EXPECT_EQ(dialog.GetTitle(), "Description");
        EXPECT_EQ(dialog.textControl()->GetValue(), "Old text");
        // Typing and ending run as two separate steps from inside the modal loop, and the second
        // one runs only while the dialog is still modal.
        const int result = runModal(dialog, {[&]
                                             {
                                                 // "\x01" is this table's marker for typing an empty
                                                 // string, because an empty typed value already means
                                                 // the field is left as loaded.
                                                 if (c.typed == "\x01")
                                                     type(dialog, kDescTextId, "");
                                                 else if (!c.typed.empty())
                                                     type(dialog, kDescTextId, c.typed);
                                             },
                                             [&] { c.end(dialog); }});
        // OK answers kDialogResultOk, while Cancel, the close box and Escape all answer
        // kDialogResultCancel.
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(t.fx->getDescription(), c.description);
        // OK takes one undo snapshot even when the text is unchanged; the cancelling ways take
        // none.
        EXPECT_EQ(t.fx->getUndoSnapshots().size(), c.snapshots);
        // Only a changed description is an unsaved change.
        EXPECT_EQ(t.fx->isModified(), c.description != "Old text");
        EXPECT_TRUE(messages.requests.empty());
    }
}

// A line that is exactly "[EOD]" makes OK show kBadDescriptionMessage titled "Oops" and keep the
// dialog open. This holds with \n or \r\n line ends, and with the line at the start, in the middle
// or at the end of the text.
TEST(DescriptionDialog, ALineReadingEndOfDescriptionIsRefused)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    const char* const refused[] = {"[EOD]", "Intro\n[EOD]\nmore", "Intro\r\n[EOD]\r\nmore",
                                   "last line\n[EOD]"};
    for (const char* text : refused)
    {
        SCOPED_TRACE(text);
        RecordingMessages messages;
        TestEffect t;
        t.fx->setDescription("Old text");
        CDescDlg dialog(nullptr, t.fx.get());
        // The dialog stays open with the text, and the designer can mend it.
        const int result =
            runModal(dialog, {[&] { type(dialog, kDescTextId, text); }, [&] { press(dialog, kDescOkId); },
                              [&]
                              {
                                  // The refused OK showed exactly one message and left the refused
                                  // text in the field as typed.
                                  EXPECT_EQ(messages.shown().size(), 1u);
                                  EXPECT_EQ(dialog.textControl()->GetValue().utf8_string(), text);
                                  // "[EOD]" no longer forms a line of its own here, so the second
                                  // OK is accepted.
                                  type(dialog, kDescTextId, "[EOD] is how files end it");
                                  press(dialog, kDescOkId);
                              }});
        EXPECT_EQ(result, kDialogResultOk);
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.shown()[0].first, kBadDescriptionMessage);
        EXPECT_EQ(messages.shown()[0].second, "Oops");
        EXPECT_EQ(t.fx->getDescription(), "[EOD] is how files end it");
        // Only the accepted OK snapshots; the refused one leaves no undo snapshot.
        EXPECT_EQ(t.fx->getUndoSnapshots().size(), 1u);
    }
}

// OK accepts each of these texts: "[EOD]" surrounded by spaces, "[EOD]" followed by other
// characters, "[EOD]" in lower case, empty lines, a bar, and nothing but line breaks. Each comes
// back unchanged after serialize and loadFromText into a fresh effect.
TEST(DescriptionDialog, WhatOkAcceptsComesBackFromTheEffectFile)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    const std::string texts[] = {"Line one\n\n  [EOD]  \nLine | four", "[EOD]x\n[eod]", "\n\n"};
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(text);
        RecordingMessages messages;
        CompoundModule fx(kCompoundTypeId, "Echo", 44100, nullptr);
        CDescDlg dialog(nullptr, &fx);
        EXPECT_EQ(
            runModal(dialog, {[&] { type(dialog, kDescTextId, text); }, [&] { press(dialog, kDescOkId); }}),
            kDialogResultOk);
        std::string saved;
        fx.serialize(saved);
        CompoundModule reopened(kCompoundTypeId, "Echo", 44100, nullptr);
        ASSERT_TRUE(reopened.loadFromText(saved));
        EXPECT_EQ(reopened.getDescription(), text);
        EXPECT_TRUE(messages.requests.empty());
    }
}

// A description written by another program in another encoding (Latin-1
// here) shows its other bytes written out, its lines as they are; OK keeps
// the very bytes of what was left as shown and takes what was typed as
// typed, and they come back from the effect file.
TEST(DescriptionDialog, ADescriptionThatIsNotUtf8ShowsWrittenOutAndIsKeptUnlessEdited)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    const std::string latin1 = "Caf\xE9 echo\nwith a second line";
    // The shown form writes the byte out as a backslash-x escape inside the text and keeps the
    // line break as a line break.
    const std::string shown = "Caf\\xE9 echo\nwith a second line";
    struct Case
    {
        const char* what;
        std::vector<std::string> typed; // one after the other
        std::string description;
    };
    // An edit made straight from the shown text turns its escape back into the byte, so "appended
    // to" stores latin1 + " X". Typed after another text has replaced it, the same escape is
    // stored literally, as in "changed, then typed as it showed".
    const Case cases[] = {
        {"left as shown", {}, latin1},
        {"appended to", {shown + " X"}, latin1 + " X"},
        {"changed, then typed as it showed", {"Plain echo", shown}, shown},
        {"typed over", {"Plain echo"}, "Plain echo"},
        {"typed with its character", {"Caf\xC3\xA9 echo"}, "Caf\xC3\xA9 echo"},
        {"emptied", {""}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RecordingMessages messages;
        CompoundModule fx(kCompoundTypeId, "Echo", 44100, nullptr);
        fx.setDescription(latin1);
        CDescDlg dialog(nullptr, &fx);
        EXPECT_EQ(dialog.textControl()->GetValue().utf8_string(), shown);
        const int result = runModal(dialog, {[&]
                                             {
                                                 for (const std::string& t : c.typed)
                                                     type(dialog, kDescTextId, t);
                                             },
                                             [&] { press(dialog, kDescOkId); }});
        EXPECT_EQ(result, kDialogResultOk);
        EXPECT_EQ(fx.getDescription(), c.description);
        // Leaving the text as shown is no change, so only the other cases mark the effect
        // modified.
        EXPECT_EQ(fx.isModified(), c.description != latin1);
        std::string saved;
        // The reload shows that the stored bytes, original or typed, pass through the effect file
        // unaltered.
        fx.serialize(saved);
        CompoundModule reopened(kCompoundTypeId, "Echo", 44100, nullptr);
        ASSERT_TRUE(reopened.loadFromText(saved));
        EXPECT_EQ(reopened.getDescription(), c.description);
        EXPECT_TRUE(messages.requests.empty());
    }
}

// Help leaves the dialog open, so runModal ends it itself with kStillOpen. The one request made is
// for the help page, with its title.
TEST(DescriptionDialog, HelpOpensItsPage)
{
    if (!guiReady())
        GTEST_SKIP() << "no display";
    RecordingMessages messages;
    TestEffect t;
    CDescDlg dialog(nullptr, t.fx.get());
    EXPECT_EQ(runModal(dialog, {[&] { press(dialog, kDescHelpId); }}), kStillOpen);
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].kind, MessageKind::Help);
    EXPECT_EQ(messages.requests[0].text, "Messages/desc.html");
    EXPECT_EQ(messages.requests[0].title, "Description help");
}

} // namespace
