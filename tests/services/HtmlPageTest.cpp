// Message pages, notice pages and the escaping of outside text.
#include "services/HtmlPage.h"

#include <gtest/gtest.h>

namespace
{

// The expected pages show fixed body colours and font size 2, or 3 for a large font. Centring
// opens a center tag that is never closed, and each newline becomes a br.
TEST(MessagePage, IsBuiltExactly)
{
    struct Case
    {
        const char* text;
        bool centred;
        bool largeFont;
        const char* page;
    };
    // A trailing newline still gives a trailing br, and empty text still gets the whole wrapper.
    const Case cases[] = {
        {"First line\nSecond line", true, false,
         "<body bgcolor=\"#FFFFCC\" text=\"#000099\"><font size=\"2\"><center>First line<br>Second line"
         "</font></body>"},
        {"Plain", false, false,
         "<body bgcolor=\"#FFFFCC\" text=\"#000099\"><font size=\"2\">Plain</font></body>"},
        {"Ask\n", true, true,
         "<body bgcolor=\"#FFFFCC\" text=\"#000099\"><font size=\"3\"><center>Ask<br></font></body>"},
        // Tags in a message take effect: callers escape what comes from outside.
        {"<b>Bold</b> & more", false, false,
         "<body bgcolor=\"#FFFFCC\" text=\"#000099\"><font size=\"2\"><b>Bold</b> & more</font></body>"},
        {"", false, false, "<body bgcolor=\"#FFFFCC\" text=\"#000099\"><font size=\"2\"></font></body>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(buildMessagePage(c.text, c.centred, c.largeFont), c.page) << c.text;
}

// 14 is the length of the closing "</font></body>", so the page must end right after the whole
// unbroken text.
TEST(MessagePage, LongTextIsKeptWhole)
{
    std::string text(50000, 'a');
    std::string page = buildMessagePage(text, false);
    EXPECT_NE(page.find(text), std::string::npos);
    EXPECT_EQ(page.substr(page.size() - 14), "</font></body>");
}

// Only &, <, > and " change. An entity already in the text has its & escaped again, and
// backslashes and newlines pass through unchanged.
TEST(EscapeHtml, OutsideTextShowsAsWritten)
{
    const std::pair<const char*, const char*> cases[] = {
        {"plain text", "plain text"},
        {"<script>x</script>", "&lt;script&gt;x&lt;/script&gt;"},
        {"Rock & Roll \"live\"", "Rock &amp; Roll &quot;live&quot;"},
        {"&amp;", "&amp;amp;"},
        {"C:\\path\nline", "C:\\path\nline"},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(escapeHtml(in), out) << in;
}

// Here br in any letter case, with or without a slash, becomes a newline. Other tags are dropped
// and the named or numeric entities shown are decoded, with &nbsp; as a plain space. A lone < and
// an unknown entity stay as written.
TEST(HtmlToPlainText, MessagesReadAsWrittenWithoutTheirMarkup)
{
    const struct
    {
        const char* html;
        const char* plain;
    } cases[] = {
        {"Effect [R&amp;D &lt;test&gt;] is damaged", "Effect [R&D <test>] is damaged"},
        {"one<br>two<BR/>three\nfour", "one\ntwo\nthree\nfour"},
        {"<b>bold</b> and <font color=\"#000080\">blue</font>", "bold and blue"},
        {"&quot;q&quot; &#39;a&#39;&nbsp;b", "\"q\" 'a' b"},
        {"a < b and &unknown; stay", "a < b and &unknown; stay"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(htmlToPlainText(c.html), c.plain) << c.html;
    // Whatever escapeHtml wrote reads back as the original.
    const std::string outside = "R&D <test> \"quoted\" & more";
    EXPECT_EQ(htmlToPlainText(escapeHtml(outside)), outside);
}

// The expected text shows what the addText arguments do: the second centres, a colour is applied
// only when the fourth is true, and the fifth ends the line with a br. Attribute values are left
// unquoted here, unlike in message pages.
TEST(HtmlPage, BuildsHeadBodyAndLines)
{
    HtmlPage page("Sonadrix Info");
    page.setBackground("#ABD3E6");
    page.addText("plain", false, "", false, false);
    page.addText("coloured", false, "#0000CC", true, false);
    page.addText("centred", true, "", false, true);
    page.addText("both", true, "#FF0000", true, true);
    page.addBreak();
    EXPECT_EQ(page.title(), "Sonadrix Info");
    EXPECT_EQ(page.build(), "<html><head><title>Sonadrix Info</title></head><body bgcolor=#ABD3E6 text=black>"
                            "plain<font color=#0000CC>coloured</font><center>centred</center><br>"
                            "<center><font color=#FF0000>both</font></center><br><br></body></html>");
}

} // namespace
