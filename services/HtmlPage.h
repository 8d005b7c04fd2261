// HTML text for message boxes and notice pages.
//
// Message texts are HTML: tags in them take effect and every "\n" becomes a
// line break. Text that comes from outside (a file name, a device name, a
// path from the settings) is passed through escapeHtml before it is placed in
// a message, so that it shows as written and cannot change the page.
#pragma once

#include <string>
#include <vector>

// "<", ">", "&" and '"' as entities; everything else unchanged.
std::string escapeHtml(const std::string& text);

// A message's HTML as plain text, for places that cannot show HTML (a
// plug-in's standard error): "<br>" is a line break, other tags are left
// out, the entities escapeHtml writes (and "&#39;", "&nbsp;") are read back.
std::string htmlToPlainText(const std::string& html);

// The page of a message box: pale yellow with dark blue text, font size 2
// (3 for the check-box question), optionally centred, each "\n" a "<br>".
std::string buildMessagePage(const std::string& text, bool centred, bool largeFont = false);

// A page built line by line: the start-up device notice uses it.
class HtmlPage
{
  public:
    explicit HtmlPage(const std::string& title);

    // The background colour as written into the page, e.g. "#ABD3E6".
    void setBackground(const std::string& colour);
    // Appends text as one line: in a font of the colour when coloured, centred when
    // centred, followed by a line break when lineBreak. The text is taken as HTML.
    void addText(const std::string& text, bool lineBreak, const std::string& colour, bool coloured,
                 bool centred);
    // Appends an empty line.
    void addBreak();
    // The whole page.
    std::string build() const;

    const std::string& title() const { return mTitle; }

  private:
    std::string mTitle;
    std::string mBackground;
    std::string mHead;
    std::vector<std::string> mLines;
};
