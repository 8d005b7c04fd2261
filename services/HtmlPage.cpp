/*
 * Turns message text into HTML and back. escapeHtml makes outside text show as written,
 * htmlToPlainText strips a message's markup for plain-text outputs, and buildMessagePage wraps a
 * message in the message-box page. HtmlPage gathers lines and joins them under a head and body in
 * build. Only escapeHtml escapes; every other function places its text into the page as markup,
 * title included.
 */
#include "services/HtmlPage.h"

#include <cctype>
#include <utility>

std::string escapeHtml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        switch (c)
        {
        // The apostrophe is left as it is, though htmlToPlainText does decode "&#39;".
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string htmlToPlainText(const std::string& html)
{
    static const std::pair<const char*, char> kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&nbsp;", ' '}};
    std::string out;
    out.reserve(html.size());
    for (std::size_t i = 0; i < html.size();)
    {
        if (html[i] == '<')
        {
            // The tag runs to the first ">" after it, and its text is lowered so that "<BR>" also
            // breaks the line; any other tag is dropped with its attributes.
            const std::size_t end = html.find('>', i);
            if (end == std::string::npos)
            {
                out.append(html, i, std::string::npos); // not a tag: shown as written
                break;
            }
            std::string tag = html.substr(i + 1, end - i - 1);
            for (char& c : tag)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (tag == "br" || tag == "br/" || tag == "br /")
                out += '\n';
            i = end + 1;
            continue;
        }
        if (html[i] == '&')
        {
            bool decoded = false;
            // This is a single pass, so text after a decoded entity is not scanned again:
            // "&amp;lt;" gives "&lt;", not "<". An "&" that no entry matches is copied as a plain
            // character.
            for (const auto& [entity, c] : kEntities)
                if (html.compare(i, std::char_traits<char>::length(entity), entity) == 0)
                {
                    out += c;
                    i += std::char_traits<char>::length(entity);
                    decoded = true;
                    break;
                }
            if (decoded)
                continue;
        }
        out += html[i++];
    }
    return out;
}

std::string buildMessagePage(const std::string& text, bool centred, bool largeFont)
{
    std::string page = "<body bgcolor=\"#FFFFCC\" text=\"#000099\">";
    page += largeFont ? "<font size=\"3\">" : "<font size=\"2\">";
    if (centred)
        page += "<center>"; // never closed: the page ends with the body
    // The text is not escaped: tags in it take effect, so callers escape what comes from outside.
    for (char c : text)
    {
        if (c == '\n')
            page += "<br>";
        else
            page += c;
    }
    page += "</font></body>";
    return page;
}

HtmlPage::HtmlPage(const std::string& title)
    : mTitle(title), mHead("<head><title>" + title + "</title></head>")
{
}

void HtmlPage::setBackground(const std::string& colour)
{
    mBackground = colour;
}

void HtmlPage::addText(const std::string& text, bool lineBreak, const std::string& colour, bool coloured,
                       bool centred)
{
    // The font goes inside the centre and the break after both, e.g. ("Hi", true, "red", true,
    // true) gives "<center><font color=red>Hi</font></center><br>".
    std::string line = text;
    if (coloured)
        line = "<font color=" + colour + ">" + line + "</font>";
    if (centred)
        line = "<center>" + line + "</center>";
    if (lineBreak)
        line += "<br>";
    mLines.push_back(std::move(line));
}

void HtmlPage::addBreak()
{
    mLines.push_back("<br>");
}

std::string HtmlPage::build() const
{
    // The colour goes in unquoted, as setBackground received it, and the lines follow in the order
    // they were added.
    std::string page = "<html>" + mHead + "<body bgcolor=" + mBackground + " text=black>";
    for (const auto& l : mLines)
        page += l;
    page += "</body></html>";
    return page;
}
