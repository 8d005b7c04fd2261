// Messages of a published plug-in inside a host: the host's call returns at
// once, a small box of our own shows the message's title and plain text on
// the display, OK, Enter, Escape or the close box closes it, several boxes
// stack, unloading the file closes them, and without a display the text
// goes to standard error. Runs inside a private X server.
#include "plugin/HostMessages.h"
#include "plugin/MessageWindow.h"
#include "services/EffectRegistry.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/plugin/ProbeProcess.h"
#include "tests/vsthost/host/VstHost.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <future>

// Last: the X headers define names (None, Status) that the engine uses.
#include "tests/plugin/MessageBoxQuery.h"

using namespace plugtest;

namespace
{

MessageRequest request(MessageKind kind, const std::string& text, const std::string& title)
{
    MessageRequest r;
    r.kind = kind;
    r.text = text;
    r.title = title;
    return r;
}

// ---------------------------------------------------------------- layout

// Ten pixels a character (a UTF-8 sequence counts once).
int tenPerCharacter(const std::string& s)
{
    int n = 0;
    for (const char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return 10 * n;
}

TEST(MessageBoxLayout, WrapsPlainTextToTheWidth)
{
    struct Case
    {
        const char* text;
        int width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", 100, {""}},
        {"short", 100, {"short"}},
        {"one two three", 70, {"one two", "three"}},
        {"a\nb\n\nc", 100, {"a", "b", "", "c"}},
        {"line\r\nend\n", 100, {"line", "end", ""}},
        {"tab\there", 100, {"tab here"}},
        {"  spaced   words ", 150, {"spaced words"}},
        {"abcdefghijkl", 50, {"abcde", "fghij", "kl"}},
        {"go abcdefghijkl now", 50, {"go", "abcde", "fghij", "kl", "now"}},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 30, {"\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9"}},
        {"narrow", 0, {"n", "a", "r", "r", "o", "w"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wrapText(c.text, c.width, tenPerCharacter), c.lines);
    }
}

TEST(MessageBoxLayout, TextRuleAndButtonTopToBottom)
{
    const MessageBoxLayout l = layoutMessageBox("first\nsecond");
    ASSERT_EQ(l.lines, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(l.width, kMessageTextWidth + 20);
    EXPECT_EQ(l.text.width(), kMessageTextWidth);
    EXPECT_EQ(l.text.height(), 2 * l.lineHeight);
    EXPECT_GT(l.rule.top, l.text.bottom);
    EXPECT_GT(l.okButton.top, l.rule.bottom);
    EXPECT_EQ(l.okButton.left + l.okButton.right, l.width); // centred
    EXPECT_EQ(l.height, l.okButton.bottom + 5);

    // A text too long for the screen ends in "...".
    std::string longText;
    for (int k = 0; k < 100; ++k)
        longText += "line " + std::to_string(k) + "\n";
    const MessageBoxLayout tall = layoutMessageBox(longText);
    ASSERT_EQ(tall.lines.size(), kMessageMaxLines);
    EXPECT_EQ(tall.lines.front(), "line 0");
    EXPECT_EQ(tall.lines.back(), "...");
}

// ---------------------------------------------------------------- published effects

// The connection the test looks at the server through.
using ServerView = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

constexpr const char* kErrorTitle = "Error";

class HostMessages : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { static wxInitializer toolkit; }
    void SetUp() override
    {
        if (!server.get())
            GTEST_SKIP() << "no display";
    }

    // A published copy of the plug-in for an effect whose file is missing
    // (its name has the characters HTML escapes); the answer is the copy.
    std::string publishMissing(const std::string& name)
    {
        missing = box.userEffect(name + ".pub").string();
        int auid = 0, vstid = 0;
        EXPECT_TRUE(assignVstId(name, missing, true, auid, vstid));
        const fs::path library = box.root / "vst" / (name + ".so");
        fs::create_directories(library.parent_path());
        fs::copy_file(SDX_PLUGCASE_PATH, library);
        return library.string();
    }
    std::string couldNotOpen() const
    {
        return "Could not open effect [" + missing + "]\nLoading empty Sonadrix effect instead";
    }

    // Loads the copy as a host would; the host's call must come back while
    // the box is still open.
    static std::unique_ptr<VstTestHost> loadReturning(const std::string& library)
    {
        auto loading = std::async(std::launch::async, [library] { return VstTestHost::load(library); });
        if (loading.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        {
            ADD_FAILURE() << "the host's call did not return";
            std::abort(); // the call hangs: nothing can be cleaned up
        }
        return loading.get();
    }

    size_t boxes(const char* title = kErrorTitle) const
    {
        return boxquery::windowsTitled(server.get(), title).size();
    }

    Sandbox box;
    ServerView server{boxquery::openServer(), &XCloseDisplay};
    std::string missing;
};

TEST_F(HostMessages, BoxShowsThePlainTextAndCloses)
{
    struct Closer
    {
        const char* what;
        std::function<void(Display*, Window, const MessageBoxLayout&)> close;
    };
    auto key = [](KeySym k)
    { return [k](Display* d, Window w, const MessageBoxLayout&) { boxquery::sendKey(d, w, k); }; };
    const Closer closers[] = {
        {"Enter", key(XK_Return)},
        {"Escape", key(XK_Escape)},
        {"keypad Enter", key(XK_KP_Enter)},
        {"close box", [](Display* d, Window w, const MessageBoxLayout&) { boxquery::sendClose(d, w); }},
        {"OK",
         [](Display* d, Window w, const MessageBoxLayout& l)
         {
             boxquery::sendClick(d, w, (l.okButton.left + l.okButton.right) / 2,
                                 (l.okButton.top + l.okButton.bottom) / 2);
         }},
    };
    int round = 0;
    for (const Closer& c : closers)
    {
        SCOPED_TRACE(c.what);
        auto host = loadReturning(publishMissing("R&D <test> " + std::to_string(++round)));
        ASSERT_TRUE(host);
        ASSERT_EQ(boxquery::waitForCount(server.get(), kErrorTitle, 1), 1u);
        const Window w = boxquery::windowsTitled(server.get(), kErrorTitle).front();
        const std::string text = boxquery::textProperty(server.get(), w, MessageWindow::kTextProperty);
        EXPECT_EQ(text, couldNotOpen());
        EXPECT_EQ(text.find("&amp;"), std::string::npos);
        EXPECT_EQ(boxquery::textProperty(server.get(), w, "_NET_WM_NAME"), kErrorTitle);

        // The plug-in runs while the box is open.
        host->startUp();
        std::vector<std::vector<float>> in(2, std::vector<float>(256, 0.5f)), out = in;
        host->process(in, out, 256);

        c.close(server.get(), w, layoutMessageBox(text));
        EXPECT_EQ(boxquery::waitForCount(server.get(), kErrorTitle, 0), 0u);
        host.reset();
    }
}

TEST_F(HostMessages, SeveralBoxesStackAndUnloadingClosesThem)
{
    // Both the effect and the default effect missing: two messages.
    fs::remove(box.install / "default.pub");
    auto host = loadReturning(publishMissing("Twice"));
    ASSERT_TRUE(host);
    EXPECT_EQ(boxquery::waitForCount(server.get(), kErrorTitle, 2), 2u);
    const auto shown = boxquery::windowsTitled(server.get(), kErrorTitle);
    std::vector<std::string> texts;
    for (const Window w : shown)
        texts.push_back(boxquery::textProperty(server.get(), w, MessageWindow::kTextProperty));
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"Could not find default effect! Please reinstall Sonadrix!",
                                               couldNotOpen()}));

    host.reset(); // closes the instance and unloads the file
    EXPECT_EQ(boxes(), 0u);
}

TEST_F(HostMessages, AtMostFourOpenTheRestWaitAndGoToStandardErrorAtStop)
{
    HostMessageService service;
    for (int k = 0; k < 6; ++k)
        EXPECT_TRUE(service.show(
            request(MessageKind::Message, "Message " + std::to_string(k), "Queued &amp; shown")));
    EXPECT_EQ(boxquery::waitForCount(server.get(), "Queued & shown", 4), 4u);
    EXPECT_EQ(service.outstanding(), 6);

    testing::internal::CaptureStderr();
    service.stop();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "[Queued & shown] Message 4\n[Queued & shown] Message 5\n");
    EXPECT_EQ(boxes("Queued & shown"), 0u);
    EXPECT_EQ(service.outstanding(), 0);

    // Stopped: straight to standard error.
    testing::internal::CaptureStderr();
    service.show(request(MessageKind::Modeless, "late<br>news", "After"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[After] late\nnews\n");
}

// A text or title that is not UTF-8 (a damaged effect file's line, a file
// name in another encoding) shows in the box with those bytes written out:
// the box draws UTF-8 only.
TEST_F(HostMessages, TextsThatAreNotUtf8StillShow)
{
    HostMessageService service;
    EXPECT_TRUE(service.show(request(MessageKind::Message, "line 3: \"Gr\xC3\"\nJunk \x89\xFF", "caf\xE9")));
    ASSERT_EQ(boxquery::waitForCount(server.get(), "caf\\xE9", 1), 1u);
    const Window w = boxquery::windowsTitled(server.get(), "caf\\xE9").front();
    EXPECT_EQ(boxquery::textProperty(server.get(), w, MessageWindow::kTextProperty),
              "line 3: \"Gr\\xC3\"\nJunk \\x89\\xFF");
    service.stop();
    EXPECT_EQ(boxes("caf\\xE9"), 0u);
}

TEST_F(HostMessages, QuestionsAnswerCancelWithoutABox)
{
    HostMessageService service;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(service.show(request(MessageKind::OkCancel, "Sure?", "Question")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Question] Sure?\n");
    EXPECT_EQ(service.outstanding(), 0);
}

TEST_F(HostMessages, WithoutDisplayTheTextGoesToStandardError)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> set;
    };
    // No display named, and one named that no server answers for.
    const Case cases[] = {{"none", {}}, {"unreachable", {"DISPLAY=:4321"}}};
    int round = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string library = publishMissing("R&D <headless> " + std::to_string(++round));
        std::string said;
        EXPECT_EQ(runProcess({SDX_EXIT_PROBE_PATH, "open-close", library}, {"DISPLAY"}, c.set, &said), 0);
        EXPECT_NE(said.find("[Error] " + couldNotOpen() + "\n"), std::string::npos) << said;
        EXPECT_EQ(said.find("&amp;"), std::string::npos) << said;
    }
}

TEST_F(HostMessages, ProcessEndsCleanlyWithABoxOpen)
{
    // Fonts and the X libraries keep what they load for the process: no leak check here.
    for (const char* order : {"message-exit", "message-close", "message-unload"})
    {
        SCOPED_TRACE(order);
        const std::string library = publishMissing(std::string("Exit ") + order);
        std::string said;
        EXPECT_EQ(runProcess({SDX_EXIT_PROBE_PATH, order, library}, {"ASAN_OPTIONS"},
                             {"ASAN_OPTIONS=detect_leaks=0"}, &said),
                  0)
            << said;
        EXPECT_EQ(boxes(), 0u); // gone with the process
    }
}

} // namespace
