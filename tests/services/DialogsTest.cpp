// The HTML message dialogs, help pages and the context-help pane, driven from
// a timer inside their modal loops (runs under its own Xvfb).
#include "services/HtmlPage.h"
#include "services/Messages.h"
#include "services/Preferences.h"
#include "services/wx/SdxDialogs.h"
#include "services/wx/SdxHelpWindow.h"
#include "services/wx/WxMessageService.h"
#include "support/RealKeys.h"
#include "support/WxTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/html/htmlcell.h>
#include <wx/html/htmlwin.h>

namespace
{

// Kept only so the call runs during static initialisation, before any test; the pointer itself is
// never read.
[[maybe_unused]] auto* const gGui = wxtest::addGuiEnvironment("services_dialogs_test");

using wxtest::click;
using wxtest::WhenShown;

// Every checkbox dialog in these tests has a single box, always under kSdxCheckboxId, so only the
// tick state varies.
void tick(wxDialog& d, bool ticked)
{
    wxtest::tick(d, kSdxCheckboxId, ticked);
}

bool enabled(wxDialog& d, int id)
{
    // The id must name a child of the dialog, since FindWindow's result is dereferenced directly;
    // the same holds for shown below.
    return d.FindWindow(id)->IsEnabled();
}
bool shown(wxDialog& d, int id)
{
    return d.FindWindow(id)->IsShown();
}

wxHtmlWindow* htmlOf(wxDialog& d)
{
    // Looked up by window name first and only then checked for its id, so a wrong id and a missing
    // pane fail separately.
    auto* html = wxDynamicCast(wxWindow::FindWindowByName("htmlWindow", &d), wxHtmlWindow);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return void and cannot be used in a
    // helper that returns a value; callers ASSERT on the result instead.
    EXPECT_NE(html, nullptr);
    EXPECT_EQ(html ? html->GetId() : 0, kSdxHtmlWindowId);
    return html;
}

// The first word of a laid-out page.
const wxHtmlCell* firstWord(const wxHtmlCell* cell)
{
    // Depth-first in layout order: each cell is tested, then its children are searched, and only
    // then its next sibling, so the first word read is returned.
    for (; cell; cell = cell->GetNext())
    {
        // A terminal cell whose text strips to nothing is whitespace, so it is skipped; container
        // cells fall through to the child search.
        if (cell->IsTerminalCell() && !cell->ConvertToText(nullptr).Strip(wxString::both).empty())
            return cell;
        if (const wxHtmlCell* inner = firstWord(cell->GetFirstChild()))
            return inner;
    }
    // An empty page, or one with only blanks, yields null.
    return nullptr;
}

class DialogsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Without a display nothing can be shown, so every test in this fixture is skipped rather
        // than failed.
        if (!wxtest::guiReady())
            GTEST_SKIP() << "no display";
        // Routes the free functions showMessage, askOkCancel and askWithCheckbox to mService for
        // this test; TearDown clears it so no pointer to the destroyed fixture member is left
        // behind.
        setMessageService(&mService);
    }
    void TearDown() override { setMessageService(nullptr); }

    WxMessageService mService;
};

TEST_F(DialogsTest, MessageShowsTwoCentredLinesOnPaleYellow)
{
    bool checked = false;
    // The driver must exist before the modal call, since showMessage blocks until the callback
    // clicks OK.
    WhenShown driver(
        [&](wxDialog& d)
        {
            checked = true;
            EXPECT_EQ(d.GetId(), kSdxDialogId);
            EXPECT_EQ(d.GetTitle(), "Notice");
            EXPECT_TRUE(d.IsKindOf(wxCLASSINFO(SdxHelpDialog)));
            wxHtmlWindow* html = htmlOf(d);
            ASSERT_NE(html, nullptr);
            EXPECT_EQ(html->GetBackgroundColour(), wxColour("#FFFFCC"));
            EXPECT_EQ(html->ToText().Strip(wxString::both), "First line\nSecond line");
            // Centred: the words stand well inside the page, not at its left edge.
            const wxHtmlCell* first = firstWord(html->GetInternalRepresentation());
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->ConvertToText(nullptr).Strip(wxString::both), "First");
            // A page laid out flush left would put its first word at a small x; anything beyond 60
            // pixels is taken as centred.
            EXPECT_GT(first->GetAbsPos().x, 60);
            click(d, kSdxHelpOkId);
        });
    showMessage("First line\nSecond line", "Notice", true);
    // Fails the test if the callback never ran, in which case none of its expectations would have
    // been checked.
    EXPECT_TRUE(checked);
}

// A text or title that is not UTF-8 (a damaged file's line quoted cut inside
// a character, binary junk, a file name in another encoding) still shows,
// with the bytes that are not written out, in every kind of box: the
// toolkit's conversion alone turned each into an empty box.
TEST_F(DialogsTest, TextsThatAreNotUtf8StillShow)
{
    struct Case
    {
        const char* what;
        MessageKind kind;
        std::string text, title;
        std::string shownText, shownTitle;
    };
    // Each expected string writes every byte that cannot be shown as a backslash, x and two hex
    // digits, and keeps the readable bytes as they are.
    const Case cases[] = {
        {"a character cut in two", MessageKind::Message, "line 3 cannot be read: \"Gr\xC3\"", "Error",
         "line 3 cannot be read: \"Gr\\xC3\"", "Error"},
        {"binary junk", MessageKind::Message, std::string("junk \x89PNG\0\xFF end", 15), "Error",
         "junk \\x89PNG\\x00\\xFF end", "Error"},
        {"a file name in the title", MessageKind::Modeless, "Effect [caf\xE9]\nsecond line", "caf\xE9",
         "Effect [caf\\xE9]\nsecond line", "caf\\xE9"},
        {"a question", MessageKind::OkCancel, "Delete caf\xE9?", "Question", "Delete caf\\xE9?", "Question"},
        {"a confirmation", MessageKind::Checkbox, "Delete caf\xE9?", "Plugin Manager Info",
         "Delete caf\\xE9?", "Plugin Manager Info"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        bool checked = false;
        auto look = [&](wxDialog& d)
        {
            checked = true;
            EXPECT_EQ(d.GetTitle().utf8_string(), c.shownTitle);
            wxHtmlWindow* html = htmlOf(d);
            ASSERT_NE(html, nullptr);
            EXPECT_EQ(html->ToText().Strip(wxString::both).utf8_string(), c.shownText);
        };
        MessageRequest r;
        r.kind = c.kind;
        r.text = c.text;
        r.title = c.title;
        r.centred = true;
        // A modeless box returns at once, so no WhenShown driver can catch it; the box is found
        // among the top-level windows instead.
        if (c.kind == MessageKind::Modeless)
        {
            mService.show(r);
            wxDialog* shown = nullptr;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = wxDynamicCast(w, SdxHelpDialog); d && d->IsShown())
                    shown = d;
            ASSERT_NE(shown, nullptr);
            look(*shown);
            click(*shown, kSdxHelpOkId);
        }
        else
        {
            WhenShown driver(
                [&](wxDialog& d)
                {
                    look(d);
                    // A plain message has only the help OK button; every other kind is ended
                    // through Cancel.
                    click(d, c.kind == MessageKind::Message ? kSdxHelpOkId : kSdxCancelId);
                });
            mService.show(r);
        }
        EXPECT_TRUE(checked);
    }
}

// Escape pressed on the keyboard (through the X server) in the dialog: it
// ends as its close box ends it.
void pressEscape(wxDialog& d)
{
    ASSERT_TRUE(wxtest::focusWindow(d));
    ASSERT_TRUE(wxtest::pressKeys("Escape"));
    // The key travels through the X server, so its effect arrives only as the event loop runs;
    // runUntil pumps events until the modal loop ends or it gives up.
    EXPECT_TRUE(wxtest::runUntil([&d] { return !d.IsModal(); })) << "Escape left the dialog open";
}

// A message that opens takes the keyboard from the window that had it (as
// the first start's hints open over the main window): it is the active
// window without a click, and the key pressed next answers it.
TEST_F(DialogsTest, AMessageThatOpensTakesTheKeyboard)
{
    struct Case
    {
        const char* what;
        std::function<bool()> show; // the answer
        const char* key;
        bool answer;
    };
    const Case cases[] = {
        {"a message, Escape",
         []
         {
             showMessage("Save completed", "Info");
             return true;
         },
         "Escape", true},
        {"a hint, Return",
         [] {
             return askWithCheckbox("Welcome", "Sonadrix Hint", "Don't show this hint again", true, false,
                                    true);
         },
         "Return", false},
        {"a question, Escape", [] { return askOkCancel("Overwrite?", "Warning"); }, "Escape", false},
    };
    // Not owned by anything until Destroy at the end, so it spans all cases.
    auto* main = new wxFrame(nullptr, wxID_ANY, "Sonadrix", wxPoint(0, 0), wxSize(800, 600));
    new wxButton(main, wxID_ANY, "Canvas"); // what has the keys in it
    int keysInMain = 0;
    // Counts keys that reach the main window, which shows when it really holds the keyboard.
    main->Bind(wxEVT_CHAR_HOOK,
               [&keysInMain](wxKeyEvent& event)
               {
                   ++keysInMain;
                   // Skip lets the key go on to its normal handling after being counted.
                   event.Skip();
               });
    main->Show();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Refocused each time, because the previous case's dialog took the keyboard.
        ASSERT_TRUE(wxtest::focusWindow(*main)) << "no XTest on this server";
        // The designer's last key went to the main window, after it took the
        // keyboard (a window asks for the focus as of the last key it saw).
        const int keys = keysInMain;
        ASSERT_TRUE(wxtest::pressKeys("x"));
        ASSERT_TRUE(wxtest::runUntil([&] { return keysInMain > keys; }));
        bool active = false;
        WhenShown driver(
            [&](wxDialog& d)
            {
                // The activation result is stored rather than asserted, so the key is still
                // pressed and the modal loop still ended when activation fails.
                active = wxtest::runUntil([&d] { return d.IsActive(); });
                ASSERT_TRUE(wxtest::pressKeys(c.key));
                EXPECT_TRUE(wxtest::runUntil([&d] { return !d.IsModal(); })) << c.key << " left it open";
            });
        // show returns the call's answer; a plain message has none, so its lambda always returns
        // true.
        EXPECT_EQ(c.show(), c.answer);
        EXPECT_TRUE(active) << "the window that had the keyboard kept it";
    }
    main->Destroy();
}

TEST_F(DialogsTest, HelpDialogAnswersZeroForOkAndCancelIdForTheCloseBoxAndEscape)
{
    // OK gives the dialog's own kSdxHelpDialogOk, while the close box and Escape both give
    // wxID_CANCEL.
    const std::pair<std::function<void(wxDialog&)>, int> cases[] = {
        {[](wxDialog& d) { click(d, kSdxHelpOkId); }, kSdxHelpDialogOk},
        {[](wxDialog& d) { d.Close(); }, wxID_CANCEL},
        {[](wxDialog& d) { pressEscape(d); }, wxID_CANCEL},
    };
    for (const auto& [action, result] : cases)
    {
        // Built directly, not through the message service, so the raw ShowModal result can be
        // checked.
        SdxHelpDialog dialog("Title");
        dialog.setPage(buildMessagePage("Text", false));
        WhenShown driver(action);
        EXPECT_EQ(dialog.ShowModal(), result);
    }
}

TEST_F(DialogsTest, OkCancelQuestionAnswers)
{
    struct Case
    {
        const char* what;
        std::function<void(wxDialog&)> action;
        bool answer;
    };
    const Case cases[] = {
        {"OK", [](wxDialog& d) { click(d, kSdxOkId); }, true},
        {"Cancel", [](wxDialog& d) { click(d, kSdxCancelId); }, false},
        {"close box", [](wxDialog& d) { d.Close(); }, false},
        {"Escape", [](wxDialog& d) { pressEscape(d); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WhenShown driver(
            [&](wxDialog& d)
            {
                EXPECT_TRUE(d.IsKindOf(wxCLASSINFO(SdxOKandCancelDialog)));
                EXPECT_EQ(d.GetTitle(), "Question");
                // Cancel stands left of OK, and OK is the default button.
                EXPECT_LT(d.FindWindow(kSdxCancelId)->GetPosition().x,
                          d.FindWindow(kSdxOkId)->GetPosition().x);
                // OK as the default item means Return answers yes.
                EXPECT_EQ(d.GetDefaultItem(), d.FindWindow(kSdxOkId));
                c.action(d);
            });
        EXPECT_EQ(askOkCancel("Really?", "Question", true), c.answer);
    }
    // The dialog's own results are the toolkit's OK and Cancel flags.
    SdxOKandCancelDialog dialog("Q");
    dialog.setPage("x");
    WhenShown driver([](wxDialog& d) { click(d, kSdxCancelId); });
    EXPECT_EQ(dialog.ShowModal(), 16);
}

TEST_F(DialogsTest, ConfirmationNeedsTheBoxTicked)
{
    struct Case
    {
        const char* what;
        std::function<void(wxDialog&)> action;
        bool answer;
    };
    const Case cases[] = {
        {"tick and OK",
         [](wxDialog& d)
         {
             // OK stays disabled until the box is ticked and is disabled again when the tick is
             // removed.
             EXPECT_FALSE(enabled(d, kSdxOkId)); // OK waits for the tick
             EXPECT_TRUE(shown(d, kSdxCancelId));
             tick(d, true);
             EXPECT_TRUE(enabled(d, kSdxOkId));
             tick(d, false);
             EXPECT_FALSE(enabled(d, kSdxOkId));
             tick(d, true);
             click(d, kSdxOkId);
         },
         true},
        {"ticked, then Cancel",
         [](wxDialog& d)
         {
             tick(d, true);
             click(d, kSdxCancelId);
         },
         false},
        {"close box", [](wxDialog& d) { d.Close(); }, false},
        {"Escape", [](wxDialog& d) { pressEscape(d); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WhenShown driver(
            [&](wxDialog& d)
            {
                EXPECT_TRUE(d.IsKindOf(wxCLASSINFO(SdxHelpCheckboxDialog)));
                EXPECT_EQ(d.FindWindow(kSdxCheckboxId)->GetLabel(), "Yes, I want to delete the effect.");
                c.action(d);
            });
        // Differs from the hint call in HintModeShowsOnlyOkAndAnswersTheTick by its texts and its
        // last two flags, which switch between the confirmation and hint forms tested here.
        EXPECT_EQ(askWithCheckbox("Delete the effect?", "Plugin Manager Info",
                                  "Yes, I want to delete the effect.", true, true, false),
                  c.answer);
    }
}

TEST_F(DialogsTest, HintModeShowsOnlyOkAndAnswersTheTick)
{
    struct Case
    {
        const char* what;
        std::function<void(wxDialog&)> action;
        bool answer;
    };
    const Case cases[] = {
        {"OK without the tick",
         [](wxDialog& d)
         {
             EXPECT_FALSE(shown(d, kSdxCancelId));
             EXPECT_TRUE(enabled(d, kSdxOkId));
             tick(d, true);
             // In hint mode the tick does not gate OK; askWithCheckbox answers with the final tick
             // state instead.
             tick(d, false); // unticking leaves OK usable
             EXPECT_TRUE(enabled(d, kSdxOkId));
             click(d, kSdxOkId);
         },
         false},
        {"OK with the tick",
         [](wxDialog& d)
         {
             tick(d, true);
             click(d, kSdxOkId);
         },
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WhenShown driver(c.action);
        EXPECT_EQ(askWithCheckbox("A hint", "Sonadrix Hint", "Don't show this hint again", true, false, true),
                  c.answer);
    }
}

TEST_F(DialogsTest, HelpPageIsLoadedFromTheHelpFolder)
{
    // Sets a global that stays set after this test; help paths are resolved under this staging
    // folder.
    gInstallDir = SDX_DATA_STAGE_DIR;
    bool checked = false;
    WhenShown driver(
        [&](wxDialog& d)
        {
            checked = true;
            EXPECT_EQ(d.GetTitle(), "Preferences help");
            wxHtmlWindow* html = htmlOf(d);
            ASSERT_NE(html, nullptr);
            // The opened page should be the given relative path under the install folder's Help
            // directory.
            EXPECT_TRUE(html->GetOpenedPage().EndsWith("/Help/Messages/prefs.html")) << html->GetOpenedPage();
            EXPECT_TRUE(html->ToText().Contains("Preferences")) << html->ToText();
            click(d, kSdxHelpOkId);
        });
    showHelp("Messages/prefs.html", "Preferences help");
    EXPECT_TRUE(checked);
}

TEST_F(DialogsTest, ModelessMessageReturnsAtOnceAndOnlyHides)
{
    // Returns while the box is still showing, unlike the modal calls above.
    showMessageModeless("Could not find knob.png", "Error", true);
    SdxHelpDialog* box = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = wxDynamicCast(w, SdxHelpDialog); d && d->GetTitle() == "Error")
            box = d;
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsShown());
    EXPECT_FALSE(box->IsModal());
    click(*box, kSdxHelpOkId);
    // OK only hides the box; Close below does the same.
    EXPECT_FALSE(box->IsShown());
    box->Show();
    box->Close();
    EXPECT_FALSE(box->IsShown());
    // The box is never destroyed, so later tests scanning top-level windows still see it, which is
    // why they filter on IsShown.
    EXPECT_NE(wxTopLevelWindows.Find(box), nullptr); // still there until the process ends
}

TEST_F(DialogsTest, DialogsAreKnownToTheClassRegistry)
{
    for (const char* name : {"SdxHelpDialog", "SdxOKandCancelDialog", "SdxHelpCheckboxDialog"})
    {
        // FindClass knows only classes registered with the toolkit's dynamic-class macros, so a
        // missing registration shows here.
        const wxClassInfo* info = wxClassInfo::FindClass(name);
        ASSERT_NE(info, nullptr) << name;
        EXPECT_TRUE(info->IsKindOf(wxCLASSINFO(wxDialog))) << name;
    }
}

// A help pane that counts the page files it loads.
class CountingHelpWindow : public SdxHelpWindow
{
  public:
    using SdxHelpWindow::SdxHelpWindow;
    // OnOpeningURL is const, hence the mutable list; only page URLs are recorded, not images or
    // other resources.
    wxHtmlOpeningStatus OnOpeningURL(wxHtmlURLType type, const wxString& url,
                                     wxString* redirect) const override
    {
        if (type == wxHTML_URL_PAGE)
            loads.push_back(url);
        // Defers to the base class so loading behaves exactly as in the real pane.
        return SdxHelpWindow::OnOpeningURL(type, url, redirect);
    }
    mutable std::vector<wxString> loads;
};

TEST_F(DialogsTest, ContextHelpLoadsAPageOnlyWhenItChanges)
{
    gInstallDir = SDX_DATA_STAGE_DIR;
    struct Case
    {
        const char* what;
        std::function<void(SdxHelpWindow&)> steps;
        std::size_t loads;
    };
    // A page is reloaded only when the pane's content changed in between, whether by titled text,
    // Clear or another page.
    const Case cases[] = {
        {"the same page twice",
         [](SdxHelpWindow& w)
         {
             w.ShowPage("Messages/about.html");
             w.ShowPage("Messages/about.html");
         },
         1},
        {"a page, a text, the page again",
         [](SdxHelpWindow& w)
         {
             w.ShowPage("Messages/about.html");
             w.ShowTitledText("Context Help", "Click on any object");
             w.ShowPage("Messages/about.html");
         },
         2},
        {"a page, cleared, the page again",
         [](SdxHelpWindow& w)
         {
             w.ShowPage("Messages/about.html");
             w.Clear();
             w.ShowPage("Messages/about.html");
         },
         2},
        {"two pages",
         [](SdxHelpWindow& w)
         {
             w.ShowPage("Messages/about.html");
             w.ShowPage("Messages/prefs.html");
         },
         2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Sonadrix");
        auto* pane = new CountingHelpWindow(frame);
        // The same name htmlOf searches for, so the dialogs' lookup also finds this pane.
        EXPECT_EQ(pane->GetName(), "htmlWindow");
        c.steps(*pane);
        EXPECT_EQ(pane->loads.size(), c.loads);
        for (const auto& url : pane->loads)
            EXPECT_TRUE(url.Contains("/Help/Messages/")) << url;
        // Destroying the frame also destroys the pane, which is its child.
        frame->Destroy();
    }
}

TEST_F(DialogsTest, TitledTextShowsOutsideTextAsWritten)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Sonadrix");
    auto* pane = new SdxHelpWindow(frame);
    pane->ShowTitledText("<i>Echo</i>", "Feedback & <b>delay</b>");
    // Markup in the title and text is shown literally rather than rendered, with a blank line
    // between the two.
    EXPECT_EQ(pane->ToText().Strip(wxString::both), "<i>Echo</i>\n\nFeedback & <b>delay</b>");
    pane->Clear();
    EXPECT_EQ(pane->ToText().Strip(wxString::both), "");
    frame->Destroy();
}

} // namespace
