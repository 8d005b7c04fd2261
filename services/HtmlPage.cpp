#include "services/HtmlPage.h"

std::string escapeHtml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        switch (c)
        {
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

std::string buildMessagePage(const std::string& text, bool centred, bool largeFont)
{
    std::string page = "<body bgcolor=\"#FFFFCC\" text=\"#000099\">";
    page += largeFont ? "<font size=\"3\">" : "<font size=\"2\">";
    if (centred)
        page += "<center>"; // never closed: the page ends with the body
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
    std::string page = "<html>" + mHead + "<body bgcolor=" + mBackground + " text=black>";
    for (const auto& l : mLines)
        page += l;
    page += "</body></html>";
    return page;
}
