#include "services/VisibleText.h"

namespace
{

bool continuation(unsigned char c, unsigned char low = 0x80, unsigned char high = 0xBF)
{
    return c >= low && c <= high;
}

// A noncharacter: U+FDD0 to U+FDEF and the last two of every plane. They
// are well-formed UTF-8, but cairo refuses a text holding one as invalid and
// then draws nothing more on that context, so they count as no character.
bool noncharacter(char32_t c)
{
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

// The length of the well-formed UTF-8 sequence at text[at], or 0 when the
// byte there starts none (a stray or cut sequence, an overlong form, a
// surrogate, a value past U+10FFFF) or, unless noncharacters are asked for,
// when it is a noncharacter.
std::size_t sequenceAt(std::string_view text, std::size_t at, bool noncharacters)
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
        if (!continuation(byte(1), low, high) || !continuation(byte(2)))
            return 0;
        const char32_t value =
            (char32_t(c & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        return noncharacter(value) && !noncharacters ? 0 : 3;
    }
    if (c >= 0xF0 && c <= 0xF4)
    {
        const unsigned char low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
        if (!continuation(byte(1), low, high) || !continuation(byte(2)) || !continuation(byte(3)))
            return 0;
        const char32_t value = (char32_t(c & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
                               (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        return noncharacter(value) && !noncharacters ? 0 : 4;
    }
    return 0;
}

// The length of the well-formed UTF-8 character at text[at], or 0 when the
// byte there starts none (a noncharacter included).
std::size_t characterAt(std::string_view text, std::size_t at)
{
    return sequenceAt(text, at, false);
}

void writeOut(std::string& out, unsigned char c)
{
    static const char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[c >> 4];
    out += kDigits[c & 0x0F];
}

constexpr std::size_t kWrittenOut = 4; // "\xNN"

// How a text is made visible.
struct Form
{
    bool controls = false; // control characters but tab are written out
    bool doubling = false; // a written-out byte and typed text never read the same
    bool ascii = false;    // every byte past ASCII is written out
};

// How many bytes at text[at] are written out, one after the other, as one
// piece that a cut never parts: 0 when the character there shows as it is;
// else 1 (a byte that begins no character, a NUL, a control character of a
// name) or, where only ASCII shows, every byte of the UTF-8 sequence there.
std::size_t writtenOutAt(std::string_view text, std::size_t at, const Form& form)
{
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (form.ascii && c >= 0x80)
    {
        const std::size_t n = sequenceAt(text, at, true);
        return n > 0 ? n : 1;
    }
    const bool control = c == 0 || (form.controls && ((c < 0x20 && c != '\t') || c == 0x7F));
    return control || characterAt(text, at) == 0 ? 1 : 0;
}

bool hexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// How many bytes at text[at] read as a written-out byte when shown after a
// backslash ("x" or "X" and two hexadecimal digits: a name typed as
// "Tim\xE9"), or are written out themselves; 0 when they are neither.
std::size_t lookAlikeAt(std::string_view text, std::size_t at, const Form& form, bool& writtenOut)
{
    writtenOut = false;
    if (at >= text.size())
        return 0;
    if ((text[at] == 'x' || text[at] == 'X') && at + 2 < text.size() && hexDigit(text[at + 1]) &&
        hexDigit(text[at + 2]))
        return 3;
    const std::size_t n = writtenOutAt(text, at, form);
    writtenOut = n > 0;
    return n;
}

void writeOut(std::string& out, std::string_view bytes)
{
    for (const char c : bytes)
        writeOut(out, static_cast<unsigned char>(c));
}

// The text made visible, at most maxChars characters shown; true when cut.
// A run of backslashes directly before a look-alike of a written-out byte,
// or before a written-out byte, shows each backslash doubled, so what a
// text shows always reads back one way ("\\" is one backslash there,
// "\xE9" the byte E9); such a run is never cut from what follows it. Without
// doubling, backslashes show as they are: a text made visible once comes
// back unchanged.
bool makeVisible(std::string_view text, const Form& form, std::size_t maxChars, std::string& out)
{
    std::size_t shown = 0;
    for (std::size_t at = 0; at < text.size();)
    {
        std::size_t run = 0;
        while (form.doubling && at + run < text.size() && text[at + run] == '\\')
            ++run;
        bool writtenOut = false;
        const std::size_t after = run > 0 ? lookAlikeAt(text, at + run, form, writtenOut) : 0;
        if (after > 0)
        {
            const std::size_t width = 2 * run + (writtenOut ? kWrittenOut * after : after);
            if (shown + width > maxChars)
                return true;
            shown += width;
            out.append(2 * run, '\\');
            if (writtenOut)
                writeOut(out, text.substr(at + run, after));
            else
                out.append(text, at + run, after);
            at += run + after;
            continue;
        }
        for (; run > 0; --run, ++at) // backslashes shown as they are
        {
            if (shown + 1 > maxChars)
                return true;
            ++shown;
            out += '\\';
        }
        if (at == text.size())
            break;
        const std::size_t n = writtenOutAt(text, at, form);
        const std::size_t width = n > 0 ? kWrittenOut * n : 1;
        if (shown + width > maxChars)
            return true;
        shown += width;
        if (n > 0)
        {
            writeOut(out, text.substr(at, n));
            at += n;
        }
        else
        {
            const std::size_t c = characterAt(text, at);
            out.append(text, at, c);
            at += c;
        }
    }
    return false;
}

// The one reading of a shown text: tells each written-out stretch to
// `found`, in order (the characters of type C: code points or UTF-8 bytes,
// the written-out form being ASCII).
template <typename C, typename Found> void readWrittenOut(std::basic_string_view<C> shown, Found found)
{
    const auto hex = [](C c) { return c < 0x80 && hexDigit(static_cast<char>(c)); };
    const auto value = [](C c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (std::size_t at = 0; at < shown.size();)
    {
        if (shown[at] != '\\')
        {
            ++at;
            continue;
        }
        std::size_t run = 0;
        while (at + run < shown.size() && shown[at + run] == '\\')
            ++run;
        const std::size_t next = at + run;
        const bool lookAlike = next + 2 < shown.size() && (shown[next] == 'x' || shown[next] == 'X') &&
                               hex(shown[next + 1]) && hex(shown[next + 2]);
        if (!lookAlike)
        {
            at = next;
            continue;
        }
        for (; run >= 2; run -= 2, at += 2)
            found(WrittenOut{at, 2, '\\'});
        if (run == 1)
        {
            found(
                WrittenOut{at, kWrittenOut,
                           static_cast<unsigned char>(value(shown[next + 1]) * 16 + value(shown[next + 2]))});
            at += kWrittenOut;
        }
    }
}

} // namespace

std::vector<WrittenOut> writtenOutIn(std::u32string_view shown)
{
    std::vector<WrittenOut> pieces;
    readWrittenOut(shown, [&](const WrittenOut& piece) { pieces.push_back(piece); });
    return pieces;
}

std::string readVisibleText(std::string_view shown)
{
    std::string text;
    text.reserve(shown.size());
    std::size_t from = 0;
    readWrittenOut(shown,
                   [&](const WrittenOut& piece)
                   {
                       text.append(shown, from, piece.at - from);
                       text += static_cast<char>(piece.byte);
                       from = piece.at + piece.length;
                   });
    text.append(shown, from);
    return text;
}

std::string visibleUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    makeVisible(text, {}, std::string_view::npos, out);
    return out;
}

std::string visibleText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    makeVisible(text, {.doubling = true}, std::string_view::npos, out);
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
    makeVisible(name, {.controls = true, .doubling = true}, std::string_view::npos, out);
    return out;
}

std::string quotedLine(std::string_view line, std::size_t maxChars)
{
    std::string out;
    if (makeVisible(line, {.controls = true, .doubling = true}, maxChars, out))
        out += "...";
    return out;
}

std::string asciiName(std::string_view name, std::size_t maxChars)
{
    std::string out;
    makeVisible(name, {.controls = true, .doubling = true, .ascii = true}, maxChars, out);
    return out;
}
