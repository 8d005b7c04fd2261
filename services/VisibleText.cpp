#include "services/VisibleText.h"

namespace
{

bool continuation(unsigned char c, unsigned char low = 0x80, unsigned char high = 0xBF)
{
    return c >= low && c <= high;
}

// The length of the well-formed UTF-8 character at text[at], or 0 when the
// byte there starts none (a stray or cut sequence, an overlong form, a
// surrogate, a value past U+10FFFF).
std::size_t characterAt(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t k) -> unsigned char
    { return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0; };
    const unsigned char c = byte(0);
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return continuation(byte(1)) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF)
    {
        const unsigned char low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
        return continuation(byte(1), low, high) && continuation(byte(2)) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4)
    {
        const unsigned char low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
        return continuation(byte(1), low, high) && continuation(byte(2)) && continuation(byte(3)) ? 4 : 0;
    }
    return 0;
}

void writeOut(std::string& out, unsigned char c)
{
    static const char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[c >> 4];
    out += kDigits[c & 0x0F];
}

constexpr std::size_t kWrittenOut = 4; // "\xNN"

// The text made visible, at most maxChars characters shown; true when cut.
bool makeVisible(std::string_view text, bool controls, std::size_t maxChars, std::string& out)
{
    std::size_t shown = 0;
    for (std::size_t at = 0; at < text.size();)
    {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        std::size_t n = characterAt(text, at);
        const bool control = c == 0 || (controls && ((c < 0x20 && c != '\t') || c == 0x7F));
        if (control)
            n = 0;
        const std::size_t width = n == 0 ? kWrittenOut : 1;
        if (shown + width > maxChars)
            return true;
        shown += width;
        if (n == 0)
        {
            writeOut(out, c);
            ++at;
        }
        else
        {
            out.append(text, at, n);
            at += n;
        }
    }
    return false;
}

} // namespace

std::string visibleUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    makeVisible(text, false, std::string_view::npos, out);
    return out;
}

bool isVisibleUtf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();)
    {
        const std::size_t n = characterAt(text, at);
        if (n == 0 || text[at] == '\0')
            return false;
        at += n;
    }
    return true;
}

std::string visibleName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    makeVisible(name, true, std::string_view::npos, out);
    return out;
}

std::string quotedLine(std::string_view line, std::size_t maxChars)
{
    std::string out;
    if (makeVisible(line, true, maxChars, out))
        out += "...";
    return out;
}
