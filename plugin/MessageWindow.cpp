/*
 * Builds and runs one message box: plain text is wrapped into lines by a width measure, laid out
 * by fixed arithmetic, and drawn by a kit frame in its own X11 window. open computes the layout,
 * creates the X11KitWindow, sets the window-manager properties and the fixed size and stacked
 * position, then attaches a frame holding a MessageBody and an OkButton. pump feeds the
 * connection's events to Parts::handle, which sets closed on OK, Enter, Return, Escape, the close
 * box or destruction, and passes other events to the kit window. Parts owns the layout, the window
 * and the frame, and MessageBody keeps a reference to that layout.
 */
#include "plugin/MessageWindow.h"

#include "platform/kit/CButtons.h"
#include "platform/kit/CDrawContext.h"
#include "platform/kit/CFrame.h"
#include "platform/x11/X11KitWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>

namespace
{

// The message boxes' colours: dark blue text on pale yellow.
constexpr CColor kPaper{0xFF, 0xFF, 0xCC, 255};
constexpr CColor kInk{0x00, 0x00, 0x99, 255};
constexpr CColor kButtonFace{0xE8, 0xE8, 0xE8, 255};
constexpr CColor kButtonPressed{0xC8, 0xC8, 0xC8, 255};
constexpr CColor kButtonEdge{0x60, 0x60, 0x60, 255};

constexpr int kMargin = 10;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 24;
constexpr int kButtonBorder = 5;
// How far each further open box is moved down and right.
constexpr int kStackStep = 24;

// Length in bytes of the UTF-8 sequence that starts with c (1 for a stray byte).
size_t sequenceLength(unsigned char c)
{
    // Lead bytes F0–F7 start 4 bytes, E0–EF start 3 and C0–DF start 2. Anything else counts as one
    // byte, for example a continuation byte 0x80 or 0xF8.
    if (c >= 0xF0 && c < 0xF8)
        return 4;
    if (c >= 0xE0)
        return c < 0xF0 ? 3 : 1;
    if (c >= 0xC0)
        return 2;
    return 1;
}

// A word too wide for a line, in pieces that fit (each at least one character).
void breakWord(const std::string& word, int maxWidth, const std::function<int(const std::string&)>& measure,
               std::vector<std::string>& lines, std::string& rest)
{
    std::string piece;
    for (size_t i = 0; i < word.size();)
    {
        // The length is cut to what remains, so a truncated sequence at the end of the word stays
        // within bounds.
        const size_t n = std::min(sequenceLength(static_cast<unsigned char>(word[i])), word.size() - i);
        const std::string ch = word.substr(i, n);
        // A piece is only closed when it is not empty, so a single character wider than maxWidth
        // still forms a piece of its own and the loop always advances.
        if (!piece.empty() && measure(piece + ch) > maxWidth)
        {
            lines.push_back(piece);
            piece.clear();
        }
        piece += ch;
        i += n;
    }
    // The last piece is handed back as the current line, so following words may join it.
    rest = piece;
}

void wrapParagraph(const std::string& paragraph, int maxWidth,
                   const std::function<int(const std::string&)>& measure, std::vector<std::string>& lines)
{
    std::string line;
    size_t pos = 0;
    // The bound is <= so that the last word, which ends at size(), is read. Setting pos = end + 1
    // then passes size() and ends the loop.
    while (pos <= paragraph.size())
    {
        size_t end = paragraph.find(' ', pos);
        if (end == std::string::npos)
            end = paragraph.size();
        const std::string word = paragraph.substr(pos, end - pos);
        pos = end + 1;
        // Leading, trailing or repeated spaces give empty words, which are skipped, so "a  b"
        // wraps as "a b".
        if (word.empty())
            continue;
        const std::string joined = line.empty() ? word : line + " " + word;
        if (measure(joined) <= maxWidth)
        {
            line = joined;
            continue;
        }
        if (!line.empty())
            lines.push_back(line);
        line.clear();
        if (measure(word) <= maxWidth)
            line = word;
        else
            breakWord(word, maxWidth, measure, lines, line);
    }
    // The current line is always pushed, even when empty, so an empty paragraph still takes one
    // line.
    lines.push_back(line);
}

// The text lines and the rule under them.
class MessageBody final : public CView
{
  public:
    MessageBody(const CRect& size, const MessageBoxLayout& layout, bool centred)
        : CView(size), mLayout(layout), mCentred(centred)
    {
    }
    void draw(CDrawContext* context) override
    {
        context->setFont(kNormalFont);
        context->setFontColor(kInk);
        for (size_t i = 0; i < mLayout.lines.size(); ++i)
        {
            // Line i sits i lineHeights below the text area's top, inside a rectangle one line
            // high.
            const int top = mLayout.text.top + static_cast<int>(i) * mLayout.lineHeight;
            context->drawString(mLayout.lines[i],
                                CRect(mLayout.text.left, top, mLayout.text.right, top + mLayout.lineHeight),
                                mCentred ? kCenterText : kLeftText);
        }
        context->setFillColor(kButtonEdge);
        context->fillRect(mLayout.rule);
        setDirty(false);
    }

  private:
    const MessageBoxLayout& mLayout;
    bool mCentred;
};

// The OK button: a kick button drawn as a plain raised face with its label.
class OkButton final : public CKickButton
{
  public:
    OkButton(const CRect& size, CControlListener* listener)
        : CKickButton(size, listener, 0, size.height(), {})
    {
    }
    void draw(CDrawContext* context) override
    {
        // The face is drawn pressed while the button holds its maximum value, that is, while it is
        // held down.
        context->setFillColor(mValue == mMax ? kButtonPressed : kButtonFace);
        context->fillRect(mSize);
        context->setFrameColor(kButtonEdge);
        context->drawRect(mSize);
        context->setFont(kNormalFont);
        context->setFontColor(kBlackCColor);
        context->drawString("OK", mSize, kCenterText);
        setDirty(false);
    }
};

void setUtf8Property(Display* display, Window window, const char* name, const std::string& value)
{
    // Stored as 8-bit UTF8_STRING data of the string's byte length, with no terminator.
    XChangeProperty(display, window, XInternAtom(display, name, False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
}

void setAtomProperty(Display* display, Window window, const char* name, const char* value)
{
    Atom atom = XInternAtom(display, value, False);
    // One Atom is stored with format 32, the format X uses for atom lists.
    XChangeProperty(display, window, XInternAtom(display, name, False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&atom), 1);
}

} // namespace

std::vector<std::string> wrapText(const std::string& text, int maxWidth,
                                  const std::function<int(const std::string&)>& measure)
{
    std::vector<std::string> lines;
    std::string paragraph;
    for (size_t i = 0; i <= text.size(); ++i)
    {
        // A '\n' is assumed after the last character to flush the final paragraph. So "" gives one
        // empty line and "x\n" gives two, "x" and "".
        const char c = i < text.size() ? text[i] : '\n';
        if (c == '\n')
        {
            wrapParagraph(paragraph, maxWidth, measure, lines);
            paragraph.clear();
        }
        else if (c == '\t')
            paragraph += ' ';
        else if (c != '\r')
            paragraph += c;
    }
    return lines;
}

MessageBoxLayout layoutMessageBox(const std::string& plainText)
{
    // The 1×1 offscreen context only serves to measure strings in the normal font, so no display
    // is needed.
    COffscreenContext measure(1, 1);
    measure.setFont(kNormalFont);
    MessageBoxLayout l;
    l.lines = wrapText(plainText, kMessageTextWidth,
                       [&](const std::string& s) { return measure.getStringWidth(s); });
    if (l.lines.size() > kMessageMaxLines)
    {
        // 39 lines plus "..." keeps the result at kMessageMaxLines, 40.
        l.lines.resize(kMessageMaxLines - 1);
        l.lines.push_back("...");
    }
    // Worked through with a lineHeight of 16 and 3 lines: text spans 10..58, the rule 68..69, the
    // button 74..98, height 103. The width is 420 and the button starts at (420 - 80) / 2 = 170.
    l.lineHeight = kitFontSize(kNormalFont) + 4;
    l.width = kMessageTextWidth + 2 * kMargin;
    l.text = CRect(kMargin, kMargin, kMargin + kMessageTextWidth,
                   kMargin + static_cast<int>(l.lines.size()) * l.lineHeight);
    l.rule = CRect(kMargin, l.text.bottom + kMargin, l.width - kMargin, l.text.bottom + kMargin + 1);
    const int buttonLeft = (l.width - kButtonWidth) / 2;
    l.okButton = CRect(buttonLeft, l.rule.bottom + kButtonBorder, buttonLeft + kButtonWidth,
                       l.rule.bottom + kButtonBorder + kButtonHeight);
    l.height = l.okButton.bottom + kButtonBorder;
    return l;
}

struct MessageWindow::Parts final : CControlListener
{
    MessageBoxLayout layout;
    std::unique_ptr<X11KitWindow> host;
    std::unique_ptr<CFrame> frame;
    Atom protocols = 0;
    Atom deleteWindow = 0;
    bool closed = false;

    void valueChanged(CControl* control) override
    {
        // The kick button reports its pressed value at the release, then its rest value.
        if (control->getValue() == control->getMax())
            closed = true;
    }

    void handle(XEvent& event)
    {
        switch (event.type)
        {
        case KeyPress:
        {
            // Index 0 gives the unshifted keysym, so modifiers do not change which keys close the
            // box.
            const KeySym key = XLookupKeysym(&event.xkey, 0);
            if (key == XK_Return || key == XK_KP_Enter || key == XK_Escape)
                closed = true;
            // Key presses and close-box messages are used up here and never reach the kit window;
            // DestroyNotify still passes through to it.
            return;
        }
        case ClientMessage:
            if (event.xclient.message_type == protocols &&
                static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow)
                closed = true;
            return;
        case DestroyNotify:
            if (event.xdestroywindow.window == host->window())
                closed = true;
            break;
        default:
            break;
        }
        host->handleEvent(event);
    }
};

MessageWindow::MessageWindow() : mParts(std::make_unique<Parts>()) {}

MessageWindow::~MessageWindow()
{
    // The frame goes before the window it is drawn in.
    if (mParts->host)
        mParts->host->setFrame(nullptr);
    // Destruction order matters: the frame is released before the kit window, and the frame is
    // first detached from it.
    mParts->frame.reset();
    mParts->host.reset();
}

std::unique_ptr<MessageWindow> MessageWindow::open(unsigned long root, const std::string& title,
                                                   const std::string& plainText, bool centred, int stackIndex,
                                                   std::string* error)
{
    std::unique_ptr<MessageWindow> w(new MessageWindow);
    Parts& p = *w->mParts;
    p.layout = layoutMessageBox(plainText);
    p.host = X11KitWindow::create(root, p.layout.width, p.layout.height, error);
    // When the X11 window cannot be made, null is returned and error carries create's reason.
    if (!p.host)
        return nullptr;
    Display* display = p.host->display();
    const Window window = p.host->window();

    setUtf8Property(display, window, kTextProperty, plainText);
    XClassHint classHint{const_cast<char*>("sonadrix-message"), const_cast<char*>("Sonadrix")};
    XSetClassHint(display, window, &classHint);
    XWMHints wmHints{};
    wmHints.flags = InputHint;
    wmHints.input = True;
    XSetWMHints(display, window, &wmHints);
    // A box of a fixed size over the other windows, with a close box.
    setAtomProperty(display, window, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG");
    setAtomProperty(display, window, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE");
    p.protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    p.deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &p.deleteWindow, 1);

    const int screen = DefaultScreen(display);
    // stackIndex is clamped to 0..16, so the offset is at most 16 × 24 = 384 pixels.
    const int step = kStackStep * std::clamp(stackIndex, 0, 16);
    const int x = std::max(0, (DisplayWidth(display, screen) - p.layout.width) / 2) + step;
    // Tops in the upper part of the screen, whatever each box's height, so
    // that boxes stacked on each other leave the ones below readable.
    const int screenHeight = DisplayHeight(display, screen);
    // For example, on a 1920×1080 screen a 420×200 box centres at x 750, and y is min(440, 270) =
    // 270. Stack index 2 adds 48 to both, giving (798, 318).
    const int y = std::max(0, std::min((screenHeight - p.layout.height) / 2, screenHeight / 4)) + step;
    XSizeHints sizeHints{};
    sizeHints.flags = PPosition | PMinSize | PMaxSize;
    sizeHints.x = x;
    sizeHints.y = y;
    // Equal minimum and maximum sizes keep the window at the layout's size, and the window is
    // moved there as well as hinted.
    sizeHints.min_width = sizeHints.max_width = p.layout.width;
    sizeHints.min_height = sizeHints.max_height = p.layout.height;
    XSetWMNormalHints(display, window, &sizeHints);
    XMoveWindow(display, window, x, y);

    p.frame = std::make_unique<CFrame>(CRect(0, 0, p.layout.width, p.layout.height), p.host.get());
    p.frame->setBackgroundColor(kPaper);
    p.frame->addView(
        std::make_unique<MessageBody>(CRect(0, 0, p.layout.width, p.layout.okButton.top), p.layout, centred));
    p.frame->addView(std::make_unique<OkButton>(p.layout.okButton, &p));
    p.host->setFrame(p.frame.get());
    // The title last: whoever finds the box by its title finds it complete.
    setUtf8Property(display, window, "_NET_WM_NAME", title);
    XStoreName(display, window, title.c_str());
    // The flush sends every request now, since nothing reads the connection until the owner's
    // first pump.
    XFlush(display);
    return w;
}

bool MessageWindow::pump()
{
    Parts& p = *mParts;
    Display* display = p.host->display();
    // Painting waits on the server, which may read further events into the
    // queue: repeat until none is left, so that the caller may sleep.
    do
    {
        // Events stop being read once closed is set, and the box then returns false without
        // painting.
        while (!p.closed && XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
            p.handle(event);
        }
        if (p.closed)
            return false;
        p.host->paintPending();
        XFlush(display);
    } while (XQLength(display) > 0);
    return true;
}

bool MessageWindow::isOpen() const
{
    // The box counts as open until one of handle's or valueChanged's close conditions has set
    // closed.
    return !mParts->closed;
}

int MessageWindow::connection() const
{
    // This descriptor is what the message service polls alongside its wake descriptor.
    return ConnectionNumber(mParts->host->display());
}

unsigned long MessageWindow::window() const
{
    return mParts->host->window();
}

const MessageBoxLayout& MessageWindow::layout() const
{
    return mParts->layout;
}
