// Texts from outside made fit for the message boxes: whole characters kept,
// every other byte written out, never a text the toolkit turns into nothing.
#include "services/VisibleText.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <string>
#include <wx/string.h>

namespace
{

// What the toolkit makes of a text (the message boxes' own conversion):
// empty when the text is not UTF-8.
std::string throughTheToolkit(const std::string& text)
{
    return wxString::FromUTF8(text).utf8_string();
}

TEST(VisibleText, KeepsUtf8AndWritesOutEveryOtherByte)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"plain", "Echo | 50%", "Echo | 50%"},
        {"empty", "", ""},
        {"two-, three- and four-byte characters",
         "Gr\xC3\xB6\xC3\x9F"
         "e \xE2\x80\xA6 \xF0\x9F\x8E\xB5",
         "Gr\xC3\xB6\xC3\x9F"
         "e \xE2\x80\xA6 \xF0\x9F\x8E\xB5"},
        {"the last characters of the planes", "\xEF\xBF\xBD \xF0\x9F\xBF\xBD \xF4\x8F\xBF\xBD",
         "\xEF\xBF\xBD \xF0\x9F\xBF\xBD \xF4\x8F\xBF\xBD"},
        {"around the noncharacters of Arabic Presentation Forms-A", "\xEF\xB7\x8F \xEF\xB7\xB0",
         "\xEF\xB7\x8F \xEF\xB7\xB0"},
        // Well-formed, but no character: cairo refuses them.
        {"U+FDD0", "a\xEF\xB7\x90", "a\\xEF\\xB7\\x90"},
        {"U+FDEF", "\xEF\xB7\xAFz", "\\xEF\\xB7\\xAFz"},
        {"U+FFFE after Tim", "Tim\xEF\xBF\xBE", "Tim\\xEF\\xBF\\xBE"},
        {"U+FFFF", "\xEF\xBF\xBF", "\\xEF\\xBF\\xBF"},
        {"U+1FFFE", "\xF0\x9F\xBF\xBE", "\\xF0\\x9F\\xBF\\xBE"},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", "\\xF4\\x8F\\xBF\\xBF"},
        {"a Latin-1 file name", "caf\xE9.pub", "caf\\xE9.pub"},
        {"a character cut after its first byte", "Gr\xC3", "Gr\\xC3"},
        {"a character cut after two of three", "x\xE2\x80", "x\\xE2\\x80"},
        {"a stray continuation byte", "a\x80z", "a\\x80z"},
        {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"an overlong three-byte form", "\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
        {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"bytes no character starts with", "\xF5\xFE\xFF", "\\xF5\\xFE\\xFF"},
        {"a NUL inside", std::string("a\0b", 3), "a\\x00b"},
        {"line breaks and tabs stay", "one\ntwo\tthree\r", "one\ntwo\tthree\r"},
        // Texts made visible before come here again: they pass as they are.
        {"backslashes stay", "Tim\\xE9 \\\\xE9 C:\\x", "Tim\\xE9 \\\\xE9 C:\\x"},
        {"binary junk", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16),
         "\\x89PNG\r\n\x1A\n\\x00\\x00\\x00\rIHDR"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string shown = visibleUtf8(c.text);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(visibleUtf8(shown), shown);
        EXPECT_EQ(isVisibleUtf8(c.text), c.shown == c.text);
        EXPECT_EQ(throughTheToolkit(shown), shown);
        EXPECT_EQ(throughTheToolkit(shown).empty(), c.text.empty());
    }
}

// A name filled into a message or a title: as visibleUtf8, and its control
// characters (an ESC from a file's bytes) written out as a quoted line's
// are, never cut.
TEST(VisibleText, NamesShowTheirControlCharactersWrittenOut)
{
    struct Case
    {
        const char* what;
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"plain", "Echo", "Echo"},
        {"UTF-8 stays",
         "Gr\xC3\xB6\xC3\x9F"
         "e \xE2\x80\xA6",
         "Gr\xC3\xB6\xC3\x9F"
         "e \xE2\x80\xA6"},
        {"Latin-1", "caf\xE9", "caf\\xE9"},
        {"an ESC and a DEL", "a\x1B[31mb\x7F", "a\\x1B[31mb\\x7F"},
        {"a NUL and a line break", std::string("a\0b\nc", 5), "a\\x00b\\x0Ac"},
        {"a tab stays", "a\tb", "a\tb"},
        {"never cut", std::string(300, 'x') + "\x01", std::string(300, 'x') + "\\x01"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string shown = visibleName(c.name);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(throughTheToolkit(shown), shown);
    }
}

// What a shown text stands for, read as a reader of it must: in a run of
// backslashes before "x" or "X" and two hexadecimal digits each pair is one
// backslash, and an odd one left begins a written-out byte; every other
// character is itself.
std::string readBack(const std::string& shown)
{
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string text;
    for (std::size_t at = 0; at < shown.size();)
    {
        std::size_t run = 0;
        while (at + run < shown.size() && shown[at + run] == '\\')
            ++run;
        const std::size_t next = at + run;
        if (run > 0 && next + 2 < shown.size() && (shown[next] == 'x' || shown[next] == 'X') &&
            hex(shown[next + 1]) && hex(shown[next + 2]))
        {
            text.append(run / 2, '\\');
            if (run % 2 == 1)
            {
                text += static_cast<char>(std::stoi(shown.substr(next + 1, 2), nullptr, 16));
                at = next + 3;
            }
            else
                at = next;
            continue;
        }
        if (run > 0)
        {
            text.append(run, '\\');
            at = next;
            continue;
        }
        text += shown[at++];
    }
    return text;
}

// A byte written out and a text typed as it shows never read the same: a
// backslash that begins a look-alike of a written-out byte, and the run of
// backslashes it ends, shows doubled, as does a run before a written-out
// byte; every other backslash shows as it is. What shows reads back as the
// very text.
TEST(VisibleText, AWrittenOutByteAndTextTypedAsOneNeverReadTheSame)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::string shown;     // visibleText
        std::string shownName; // visibleName, where it differs
    };
    const Case cases[] = {
        {"a file path", "C:\\Samples\\kick.wav", "C:\\Samples\\kick.wav", {}},
        {"a share's path", "\\\\server\\x\\", "\\\\server\\x\\", {}},
        {"a backslash at the end", "a\\", "a\\", {}},
        {"not yet a look-alike", "\\x9 \\xG1 \\x", "\\x9 \\xG1 \\x", {}},
        {"typed as a written-out byte", "Tim\\xE9", "Tim\\\\xE9", {}},
        {"in lower case", "Tim\\xe9", "Tim\\\\xe9", {}},
        {"with a capital X", "\\XAB", "\\\\XAB", {}},
        {"a run of three before one", "a\\\\\\x41", "a\\\\\\\\\\\\x41", {}},
        {"the byte itself", "Tim\xE9", "Tim\\xE9", {}},
        {"a backslash before the byte", "Tim\\\xE9", "Tim\\\\\\xE9", {}},
        {"two before the byte", "\\\\\xE9", "\\\\\\\\\\xE9", {}},
        {"the byte, then typed as it shows", "\xE9\\xE9", "\\xE9\\\\xE9", {}},
        {"before a noncharacter", "\\\xEF\xBF\xBE", "\\\\\\xEF\\xBF\\xBE", {}},
        {"before a control character", "\\\x1B", "\\\x1B", "\\\\\\x1B"},
        {"before a NUL", std::string("\\\0", 2), "\\\\\\x00", {}},
        {"UTF-8 after a backslash", "\\\xC3\xA9", "\\\xC3\xA9", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string shown = visibleText(c.text);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(readBack(shown), c.text);
        const std::string name = visibleName(c.text);
        EXPECT_EQ(name, c.shownName.empty() ? c.shown : c.shownName);
        EXPECT_EQ(readBack(name), c.text);
        // The one reading the text fields go by reads them so too.
        EXPECT_EQ(readVisibleText(shown), c.text);
        EXPECT_EQ(readVisibleText(name), c.text);
        EXPECT_TRUE(isVisibleUtf8(shown));
        EXPECT_EQ(throughTheToolkit(shown), shown);
        // What shows passes the last step before a message box or a drawing
        // unchanged: never doubled twice.
        EXPECT_EQ(visibleUtf8(shown), shown);
        EXPECT_EQ(visibleUtf8(name), name);
    }
    // A quoted line is cut before a doubled run, never between it and
    // what it stands before.
    EXPECT_EQ(quotedLine("ab\\xE9 and more", 6), "ab...");
    EXPECT_EQ(quotedLine("ab\\xE9 and more", 7), "ab\\\\xE9...");
    EXPECT_EQ(quotedLine("ab\\\xE9", 7), "ab...");
    EXPECT_EQ(quotedLine("ab\\\xE9", 8), "ab\\\\\\xE9");
}

// A name handed to a plug-in host, which may read nothing but ASCII: as the
// panel shows it, with every byte past ASCII written out too, in at most
// the characters the host's field holds; what a cut leaves reads back as
// the name's beginning, and a character's written-out bytes stay together.
TEST(VisibleText, NamesForAHostAreAsciiAndCutBetweenWholePieces)
{
    struct Case
    {
        const char* what;
        std::string name;
        size_t length;
        std::string shown;
    };
    const Case cases[] = {
        {"plain", "Time", 7, "Time"},
        {"Latin-1, in a parameter's field", "Tim\xE9", 7, R"(Tim\xE9)"},
        {"UTF-8, each byte written out", "Tim\xC3\xA9", 64, R"(Tim\xC3\xA9)"},
        {"a two-byte character at the cut goes whole", "Tim\xC3\xA9", 10, "Tim"},
        {"and comes whole where it fits", "Tim\xC3\xA9", 11, R"(Tim\xC3\xA9)"},
        {"a four-byte character at the cut", "Pad \xF0\x9D\x84\x9E", 19, "Pad "},
        {"a noncharacter", "Tim\xEF\xBF\xBE", 64, R"(Tim\xEF\xBF\xBE)"},
        {"a noncharacter at the cut", "Tim\xEF\xBF\xBE", 7, "Tim"},
        {"a character cut by the name's end", "Gr\xC3", 64, R"(Gr\xC3)"},
        {"stray bytes, each a piece of its own", "\x80\x80", 5, R"(\x80)"},
        {"typed as a written-out byte", "T\\xE9", 7, R"(T\\xE9)"},
        {"a doubled run stays with what it stands before", "ab\\xE9", 6, "ab"},
        {"a backslash before UTF-8", "\\\xC3\xA9", 64, R"(\\\xC3\xA9)"},
        {"a path's backslashes stay", "C:\\x", 64, "C:\\x"},
        {"control characters",
         "a\x1B"
         "b\x7F",
         64, R"(a\x1Bb\x7F)"},
        {"a tab stays", "a\tb", 64, "a\tb"},
        {"no room", "Time", 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string shown = asciiName(c.name, c.length);
        EXPECT_EQ(shown, c.shown);
        EXPECT_LE(shown.size(), c.length);
        EXPECT_TRUE(std::all_of(shown.begin(), shown.end(),
                                [](char b) { return static_cast<unsigned char>(b) < 0x80 && b != 0; }));
        EXPECT_EQ(c.name.rfind(readBack(shown), 0), 0u) << "reads back as " << readBack(shown);
        EXPECT_EQ(visibleUtf8(shown), shown);
    }
}

// A damaged file's line in a message: whole characters, the control
// characters written out too, at most the given count shown.
TEST(VisibleText, QuotedLinesKeepWholeCharactersUpToTheirLength)
{
    const std::string o = "\xC3\xB6"; // two bytes, one character
    struct Case
    {
        const char* what;
        std::string line;
        size_t length;
        std::string quoted;
    };
    const Case cases[] = {
        {"short", "IM|x", 10, "IM|x"},
        {"exactly the length", "0123456789", 10, "0123456789"},
        {"one more", "0123456789A", 10, "0123456789..."},
        {"two-byte characters counted once", o + o + o + o + o + o, 5, o + o + o + o + o + "..."},
        {"a two-byte character across the 10th byte", "012345678" + o + "z", 10, "012345678" + o + "..."},
        {"a character cut by the file's end", "01234" + o.substr(0, 1), 10, "01234\\xC3"},
        {"control characters", std::string("a\0b\x1B\x7F\tc", 7), 30, "a\\x00b\\x1B\\x7F\tc"},
        {"a written-out byte counts as four", "abcdef\xFF", 9, "abcdef..."},
        {"and shows whole where it fits", "abcde\xFF", 9, "abcde\\xFF"},
        {"binary junk", std::string(30, '\x9C'), 10, "\\x9C\\x9C..."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string quoted = quotedLine(c.line, c.length);
        EXPECT_EQ(quoted, c.quoted);
        EXPECT_EQ(throughTheToolkit(quoted), quoted);
    }
}

} // namespace
