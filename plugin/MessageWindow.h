// A message of the plug-in in a small top-level window of its own: the title
// on the window's bar, the plain text wrapped on the message boxes' pale
// yellow, an OK button. OK, Enter, Escape or the window's close box close it.
//
// The window is a kit frame in the kit's X11 host layer (X11KitWindow),
// made a child of the screen's root window, so that it stands on its own
// beside the host's windows. It keeps its own display connection; whoever
// owns it pumps that connection (pump) from one thread only.
//
// The layout is plain arithmetic (layoutMessageBox) that tests call without
// a display.
#pragma once

#include "platform/kit/KitGeometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The box of a message, in window coordinates.
struct MessageBoxLayout
{
    std::vector<std::string> lines; // the text as drawn, one entry a line
    int lineHeight = 0;
    CRect text;     // where the lines are drawn
    CRect rule;     // the line between the text and the button
    CRect okButton; // the OK button
    int width = 0;  // the window's size
    int height = 0;
};

// Width of the text area (the message boxes' text is 400 pixels wide) and
// the most lines a box shows: a longer text ends in a line "...".
constexpr int kMessageTextWidth = 400;
constexpr size_t kMessageMaxLines = 40;

// Plain text in lines no wider than maxWidth as measure tells: broken at
// each "\n", then between words; a word wider than a line is broken between
// characters (never inside a UTF-8 sequence). An empty text is one empty line.
std::vector<std::string> wrapText(const std::string& text, int maxWidth,
                                  const std::function<int(const std::string&)>& measure);

// The box for the plain text, measured in the kit's normal font.
MessageBoxLayout layoutMessageBox(const std::string& plainText);

class MessageWindow
{
  public:
    // A window for the message on the display named by DISPLAY, centred on
    // the screen (moved down and right by stackIndex steps, so that several
    // open boxes stay readable). root is the screen's root window. Null when
    // it cannot be made; *error says why.
    static std::unique_ptr<MessageWindow> open(unsigned long root, const std::string& title,
                                               const std::string& plainText, bool centred, int stackIndex,
                                               std::string* error = nullptr);
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    // Handles every event waiting on the connection and paints what
    // changed; false once the box has been closed.
    bool pump();
    bool isOpen() const;
    // The connection's file descriptor (readable when events arrive).
    int connection() const;
    unsigned long window() const;
    const MessageBoxLayout& layout() const;

    // The property on the window that carries its plain text (UTF-8), for
    // tools that read windows rather than pixels.
    static constexpr const char* kTextProperty = "_SDX_MESSAGE_TEXT";

  private:
    MessageWindow();
    struct Parts;
    std::unique_ptr<Parts> mParts;
};
