// A field showing a text from a file with its bytes that are not UTF-8
// written out, edited with the real keyboard: the parts left as shown keep
// their bytes, what was typed is taken as typed.
#include "services/wx/RawTextField.h"
#include "services/VisibleText.h"
#include "support/RealKeys.h"
#include "support/WxTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

namespace
{

// The X key names that type a text.
std::vector<std::string> keysTyping(const std::string& text)
{
    std::vector<std::string> keys;
    for (char c : text)
    {
        if (c >= 'a' && c <= 'z')
            keys.emplace_back(1, c);
        else if (c >= 'A' && c <= 'Z')
            keys.push_back(std::string("shift+") + static_cast<char>(c - 'A' + 'a'));
        else if (c >= '0' && c <= '9')
            keys.emplace_back(1, c);
        else if (c == ' ')
            keys.emplace_back("space");
        else if (c == '\\')
            keys.emplace_back("backslash");
        else if (c == '-')
            keys.emplace_back("minus");
        else
            ADD_FAILURE() << "no key for " << c;
    }
    return keys;
}

class RawTextFieldTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        top = new wxFrame(nullptr, wxID_ANY, "field", wxDefaultPosition, wxSize(400, 200));
        top->Show();
    }
    void TearDown() override
    {
        shown.reset();
        top->Destroy();
    }
    // A new field filled with the text, holding the keys.
    wxTextCtrl* fieldShowing(const std::string& raw, RawTextField::Lines lines)
    {
        shown.reset();
        if (field)
            field->Destroy();
        field = new wxTextCtrl(top, wxID_ANY, wxEmptyString, wxPoint(0, 0), wxSize(380, 120),
                               lines == RawTextField::Lines::Many ? wxTE_MULTILINE : 0);
        shown = std::make_unique<RawTextField>();
        shown->attach(field, lines, RawTextField::Undo::Keys); // as the dialogs' name fields
        shown->show(raw);
        keysHandled = 0;
        field->Bind(wxEVT_KEY_UP,
                    [this](wxKeyEvent& event)
                    {
                        event.Skip();
                        const int key = event.GetKeyCode();
                        keysHandled += key != WXK_SHIFT && key != WXK_CONTROL && key != WXK_ALT;
                    });
        if (!wxtest::focusWindow(*top))
            return nullptr;
        field->SetFocus();
        if (!wxtest::waitUntil(
                [&]
                {
                    wxtest::syncWithServer();
                    return wxWindow::FindFocus() == field;
                }))
            return nullptr;
        return field;
    }

    wxFrame* top = nullptr;
    wxTextCtrl* field = nullptr;
    std::unique_ptr<RawTextField> shown;
    std::size_t keysHandled = 0; // keys the field has seen pressed and let go
};

TEST_F(RawTextFieldTest, PartsLeftAsShownKeepTheirBytesAndTypedTextIsTakenAsTyped)
{
    const std::string mix = "Mix \xE9\x96";
    struct Case
    {
        const char* what;
        std::string raw;
        std::function<void(wxTextCtrl&)> place; // the cursor or selection
        std::vector<std::string> keys;
        std::string shownAfter; // what the field reads then
        std::string text;
        RawTextField::Lines lines = RawTextField::Lines::One;
        std::string clipboard = {}; // what a paste puts in
    };
    const auto end = [](wxTextCtrl& f) { f.SetInsertionPointEnd(); };
    const auto at = [](long place) { return [place](wxTextCtrl& f) { f.SetInsertionPoint(place); }; };
    const auto all = [](wxTextCtrl& f) { f.SelectAll(); };
    const auto firstThree = [](wxTextCtrl& f) { f.SetSelection(0, 3); };
    const std::vector<std::string> backspace = {"BackSpace"};
    const std::vector<std::string> fourBackspaces(4, "BackSpace");
    const Case cases[] = {
        {"left as shown", mix, end, {}, "Mix \\xE9\\x96", mix},
        {"appended to", mix, end, keysTyping(" X"), "Mix \\xE9\\x96 X", mix + " X"},
        {"typed between two written-out bytes", mix, at(8), keysTyping("-"), "Mix \\xE9-\\x96",
         "Mix \xE9-\x96"},
        {"a written-out byte deleted", mix, end, fourBackspaces, "Mix \\xE9", "Mix \xE9"},
        {"a written-out byte cut into", mix, end, backspace, "Mix \\xE9\\x9", "Mix \xE9\\x9"},
        {"all of it typed over", mix, all, keysTyping("Gap"), "Gap", "Gap"},
        // What was typed shows as what it is once it reads as a written-out
        // byte: what shows is what is kept.
        {"typed over with what it showed", "Tim\xE9", all, keysTyping("Tim\\xE9"), "Tim\\\\xE9", "Tim\\xE9"},
        {"a written-out byte typed after a byte", "Tim\xE9", end, keysTyping(" \\xE9"), "Tim\\xE9 \\\\xE9",
         "Tim\xE9 \\xE9"},
        {"a written-out byte pasted just before the byte",
         "a\xE9",
         at(1),
         {"ctrl+v"},
         "a\\\\xE9\\xE9",
         "a\\xE9\xE9",
         RawTextField::Lines::One,
         "\\xE9"},
        {"the start of a name with backslashes deleted",
         "\\\\c\\X41",
         firstThree,
         {"Delete"},
         "\\\\X41",
         "\\X41"},
        {"two backslashes typed", "a", end, keysTyping("\\\\"), "a\\\\", "a\\\\"},
        {"a backslash typed before a written-out byte", "a\xE9", at(1), keysTyping("\\"), "a\\\\\\xE9",
         "a\\\xE9"},
        {"and deleted again", "a\xE9", at(1), {"backslash", "BackSpace"}, "a\\xE9", "a\xE9"},
        {"a written-out byte deleted and the deletion undone",
         mix,
         end,
         {"BackSpace", "ctrl+z"},
         "Mix \\xE9\\x96",
         mix},
        {"typed, then undone", mix, end, {"space", "x", "ctrl+z", "ctrl+z"}, "Mix \\xE9\\x96", mix},
        {"a doubled backslash left as shown", "Tim\\xE9", end, keysTyping(" X"), "Tim\\\\xE9 X",
         "Tim\\xE9 X"},
        // Half of a doubled backslash deleted takes the backslash it stood for.
        {"a doubled backslash cut into", "Tim\\xE9", at(4), backspace, "TimxE9", "TimxE9"},
        {"a description appended to", "one\n\xE9", end, keysTyping(" X"), "one\n\\xE9 X", "one\n\xE9 X",
         RawTextField::Lines::Many},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        wxTextCtrl* f = fieldShowing(c.raw, c.lines);
        ASSERT_NE(f, nullptr) << "no XTest on this server, or the field never took the keys";
        if (!c.clipboard.empty())
        {
            ASSERT_TRUE(wxTheClipboard->Open());
            wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(c.clipboard)));
            wxTheClipboard->Close();
        }
        c.place(*f);
        for (const std::string& key : c.keys)
            ASSERT_TRUE(wxtest::pressKeys(key));
        EXPECT_TRUE(wxtest::waitUntil(
            [&]
            {
                wxtest::syncWithServer();
                return keysHandled == c.keys.size() && f->GetValue().utf8_string() == c.shownAfter;
            }))
            << f->GetValue().utf8_string();
        EXPECT_EQ(shown->text(), c.text);
    }
}

// Text put in by the program (a dialog's undo, a value filled in) is
// followed as well; the field detached or gone leaves the bytes last shown.
TEST_F(RawTextFieldTest, FollowsTheProgramsChangesAndOutlivesItsField)
{
    wxTextCtrl* f = fieldShowing("Mix \xE9\x96", RawTextField::Lines::One);
    ASSERT_NE(f, nullptr);
    f->SetInsertionPointEnd();
    f->WriteText(" X");
    EXPECT_EQ(shown->text(), "Mix \xE9\x96 X");
    f->SetValue(wxString::FromUTF8("Mix \\xE9\\x96"));
    EXPECT_EQ(shown->text(), "Mix \xE9\x96");
    f->ChangeValue(wxString::FromUTF8("Mix \\xE9"));
    EXPECT_EQ(shown->text(), "Mix \xE9");
    f->Destroy();
    field = nullptr;
    EXPECT_EQ(shown->field(), nullptr);
    shown->show("Tim\xE9");
    EXPECT_EQ(shown->text(), "Tim\xE9");
}

} // namespace
