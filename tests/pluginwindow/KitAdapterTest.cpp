// The kit's wx host adapter on its own: the kit's buttons and modifiers of
// wx mouse events, the inline text field (Return confirms, Escape abandons,
// the kit can end it), timers driven by the owner's tick, and painting.
#include "platform/wxkit/WxKitWindow.h"

#include "platform/kit/CView.h"
#include "shell/ShellTestSupport.h"
#include "support/RealKeys.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <wx/frame.h>
#include <wx/textctrl.h>

using namespace shelltest;

namespace
{

class KitAdapter : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!gGuiReady)
            GTEST_SKIP() << "no display";
        top = new wxFrame(nullptr, wxID_ANY, "kit", wxDefaultPosition, wxSize(300, 200));
        // As in the plug-in window: the frame does not stretch its one child.
        top->Bind(wxEVT_SIZE, [](wxSizeEvent&) {});
        window = new WxKitWindow(top, wxID_ANY, wxDefaultPosition, wxSize(1, 1), "kit");
        frame = std::make_unique<CFrame>(CRect(0, 0, 100, 100), window);
        window->setFrame(frame.get());
        frame->setSize(240, 160);
        top->Show();
    }
    void TearDown() override
    {
        if (!top)
            return;
        window->setFrame(nullptr);
        frame.reset();
        top->Destroy();
        pump();
    }
    // Runs the toolkit until the condition holds: on a busy machine the
    // window is shown, exposed and its field removed later than on an idle one.
    static bool runUntil(const std::function<bool()>& done) { return wxtest::waitUntil(done); }
    void typeAndPress(const std::string& text, int key)
    {
        wxTextCtrl* field = window->textField();
        ASSERT_NE(field, nullptr);
        field->SetValue(wxString::FromUTF8(text));
        pressInField(key);
    }
    void pressInField(int key)
    {
        wxTextCtrl* field = window->textField();
        ASSERT_NE(field, nullptr);
        if (key == WXK_RETURN)
        {
            wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
            enter.SetEventObject(field);
            field->GetEventHandler()->ProcessEvent(enter);
        }
        else
        {
            wxKeyEvent press(wxEVT_KEY_DOWN);
            press.m_keyCode = key;
            press.SetEventObject(field);
            field->GetEventHandler()->ProcessEvent(press);
        }
    }

    wxFrame* top = nullptr;
    WxKitWindow* window = nullptr;
    std::unique_ptr<CFrame> frame;
};

} // namespace

TEST_F(KitAdapter, MouseEventsGiveTheKitsButtonsAndModifiers)
{
    struct Case
    {
        wxEventType type;
        bool left, right, shift, control, alt;
        int expected;
    };
    const Case cases[] = {
        {wxEVT_LEFT_DOWN, true, false, false, false, false, kLButton},
        {wxEVT_LEFT_DCLICK, true, false, false, false, false, kLButton | kDoubleClick},
        {wxEVT_RIGHT_DOWN, false, true, true, false, false, kRButton | kShift},
        {wxEVT_LEFT_UP, false, false, false, true, false, kLButton | kControl},
        {wxEVT_MOTION, true, false, false, false, true, kLButton | kAlt},
        {wxEVT_MOTION, false, false, false, false, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "expected " << c.expected);
        wxMouseEvent e(c.type);
        e.m_leftDown = c.left;
        e.m_rightDown = c.right;
        e.SetShiftDown(c.shift);
        e.SetControlDown(c.control);
        e.SetAltDown(c.alt);
        EXPECT_EQ(WxKitWindow::buttonsOf(e), c.expected);
    }
}

TEST_F(KitAdapter, TheWindowCoversTheFrameAndIsPainted)
{
    EXPECT_EQ(window->GetSize(), wxSize(240, 160));
    EXPECT_TRUE(runUntil([&] { return window->paintCount() > 0; })) << "never painted";
    const int painted = window->paintCount();
    frame->invalidRect(CRect(10, 10, 20, 20));
    EXPECT_TRUE(runUntil([&] { return window->paintCount() > painted; })) << "not painted again";
}

// The tests' real clicks (the plug-in window's cases click the panel's name
// labels so) are clicks of their own: one right after another at the same
// point reaches the window as a press, where the toolkit took it for the
// second press of a double click and handed on the double click alone (a
// name label so clicked opened no field). The toolkit pairs presses by the
// window's address, and a new window may have a destroyed one's: the last
// click of one case paired so with the first of the next.
TEST_F(KitAdapter, RealClicksAtOnePointOneAfterAnotherAreClicksOfTheirOwn)
{
    ASSERT_TRUE(runUntil([&] { return window->paintCount() > 0; })) << "never shown";
    // Held by the handlers too: a click arriving after a failed wait finds them.
    const auto presses = std::make_shared<int>(0), doubleClicks = std::make_shared<int>(0),
               releases = std::make_shared<int>(0);
    const auto count = [](std::shared_ptr<int> n) { return [n](wxMouseEvent& e) { ++*n, e.Skip(); }; };
    window->Bind(wxEVT_LEFT_DOWN, count(presses));
    window->Bind(wxEVT_LEFT_DCLICK, count(doubleClicks));
    window->Bind(wxEVT_LEFT_UP, count(releases));
    const wxPoint at = window->ClientToScreen(wxPoint(120, 80));
    constexpr int kClicks = 3;
    for (int i = 0; i < kClicks; ++i)
        ASSERT_TRUE(wxtest::clickAt(at.x, at.y)) << "no XTest on this server";
    ASSERT_TRUE(runUntil(
        [&]
        {
            wxtest::syncWithServer();
            return *releases == kClicks;
        }))
        << "the clicks did not reach the window";
    EXPECT_EQ(*presses, kClicks);
    EXPECT_EQ(*doubleClicks, 0);
}

TEST_F(KitAdapter, TheTextFieldConfirmsOnReturnAndAbandonsOnEscape)
{
    struct Case
    {
        int key; // WXK_RETURN, WXK_ESCAPE, or 0: the kit ends the entry
        bool confirmed;
        const char* result;
    };
    const Case cases[] = {
        {WXK_RETURN, true, "-12.5"},
        {WXK_ESCAPE, false, "-30.0"},
        {0, true, "-12.5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        std::optional<std::pair<bool, std::string>> answer;
        TextEntryRequest request;
        request.area = CRect(10, 40, 70, 56);
        request.text = "-30.0";
        window->editText(request, [&](bool ok, const std::string& text) { answer = {ok, text}; });
        ASSERT_NE(window->textField(), nullptr);
        EXPECT_EQ(window->textField()->GetValue(), "-30.0");
        EXPECT_EQ(window->textField()->GetPosition(), wxPoint(10, 40));
        if (c.key)
            typeAndPress("-12.5", c.key);
        else
        {
            window->textField()->SetValue("-12.5");
            window->endTextEntry();
        }
        // Return and Escape end the entry from the event queue.
        EXPECT_TRUE(runUntil([&] { return answer && !window->textField(); })) << "the field stayed";
        EXPECT_EQ(window->textField(), nullptr);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->first, c.confirmed);
        EXPECT_EQ(answer->second, c.result);
    }
    // Cancelled by the kit: nobody is told.
    bool told = false;
    window->editText(TextEntryRequest{}, [&](bool, const std::string&) { told = true; });
    window->cancelTextEntry();
    EXPECT_EQ(window->textField(), nullptr);
    // Whatever the field's own events would have done (its focus lost, a
    // deferred end) has been handled once a later deferred call has run.
    bool later = false;
    window->CallAfter([&] { later = true; });
    EXPECT_TRUE(runUntil([&] { return later; }));
    EXPECT_FALSE(told);
}

// A text that is not UTF-8 (a parameter's name from an effect file written
// in another encoding) shows in the field with its byte written out; taken
// unchanged it comes back as its very bytes, typed over as typed, and
// abandoned as it was.
TEST_F(KitAdapter, ATextThatIsNotUtf8ShowsWrittenOutAndComesBackUnlessChanged)
{
    const std::string latin1 = "Tim\xE9";
    struct Case
    {
        const char* what;
        const char* typed; // null: left as shown
        int key;           // WXK_RETURN, WXK_ESCAPE, or 0: the kit ends the entry
        bool confirmed;
        std::string result;
    };
    const Case cases[] = {
        {"Return on the text as shown", nullptr, WXK_RETURN, true, latin1},
        {"the kit ends the entry as shown", nullptr, 0, true, latin1},
        {"typed back as shown", "Tim\\xE9", WXK_RETURN, true, latin1},
        {"typed over", "Gap", WXK_RETURN, true, "Gap"},
        {"typed with its character", "Tim\xC3\xA9", WXK_RETURN, true, "Tim\xC3\xA9"},
        {"abandoned after typing", "Gap", WXK_ESCAPE, false, latin1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::optional<std::pair<bool, std::string>> answer;
        TextEntryRequest request;
        request.area = CRect(10, 40, 70, 56);
        request.text = latin1;
        window->editText(request, [&](bool ok, const std::string& text) { answer = {ok, text}; });
        ASSERT_NE(window->textField(), nullptr);
        EXPECT_EQ(window->textField()->GetValue().utf8_string(), "Tim\\xE9");
        if (c.typed)
            window->textField()->SetValue(wxString::FromUTF8(c.typed));
        if (c.key)
            pressInField(c.key);
        else
            window->endTextEntry();
        EXPECT_TRUE(runUntil([&] { return answer && !window->textField(); })) << "the field stayed";
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->first, c.confirmed);
        EXPECT_EQ(answer->second, c.result);
    }
}

TEST_F(KitAdapter, TimersRunFromTheOwnersTickUntilStopped)
{
    int fast = 0, slow = 0;
    const int a = window->startTimer(1, [&] { ++fast; });
    const int b = window->startTimer(60000, [&] { ++slow; });
    EXPECT_NE(a, 0);
    EXPECT_NE(a, b);
    wxMilliSleep(3);
    window->tick();
    EXPECT_EQ(fast, 1);
    EXPECT_EQ(slow, 0) << "not due yet";
    window->stopTimer(a);
    wxMilliSleep(3);
    window->tick();
    EXPECT_EQ(fast, 1);
    window->stopTimer(b);
}
