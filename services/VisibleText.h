// Texts from outside shown to the user: the bytes of a damaged file, a file
// name from disk. Message boxes take UTF-8, and a text that is not (a
// character cut in two, a byte of another encoding, binary junk) would show
// as nothing at all, so such bytes are written out instead. So are the bytes
// of a noncharacter (U+FDD0 to U+FDEF, U+FFFE and U+FFFF of every plane):
// well-formed, but cairo refuses a text holding one and draws nothing more.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The text as valid UTF-8, safe to show or draw: each byte that does not
// belong to a well-formed UTF-8 character other than a noncharacter, and
// each NUL, becomes "\xNN" (its value in two upper-case hexadecimal digits:
// "caf\xE9"). Every other character, a backslash too, comes back as it is,
// so a text made visible once (by the functions below) passes unchanged:
// this is the last step before a message box or a drawing, whatever made
// the text.
std::string visibleUtf8(std::string_view text);

// A text of the designer's (a description) as it shows, once: as
// visibleUtf8, and a written-out byte and the text's own characters never
// read the same: a backslash that begins what would read as one ("\" then
// "x" or "X" and two hexadecimal digits, "Tim\xE9" typed as such), and every
// backslash of a run of them directly before such a look-alike or a
// written-out byte, shows doubled ("Tim\\xE9"). Every other backslash shows
// as it is: a text that is UTF-8 without such a look-alike
// ("C:\Samples\kick.wav") comes back unchanged.
std::string visibleText(std::string_view text);

// True when every character of the text can be shown as it is: well-formed
// UTF-8 without a NUL or a noncharacter. A text made visible is.
bool isVisibleUtf8(std::string_view text);

// A stretch of a shown text that stands for one byte when the text reads
// back: a written-out byte ("\xE9", four characters: the byte E9), or a
// backslash shown doubled ("\\" in a run before a look-alike or a
// written-out byte, two characters: one backslash).
struct WrittenOut
{
    std::size_t at;     // where it begins among the shown characters
    std::size_t length; // 4 or 2
    unsigned char byte;
};

// The one reading of what visibleText and visibleName show: in a run of
// backslashes directly before "x" or "X" and two hexadecimal digits each
// pair is one backslash, and an odd one left begins a written-out byte;
// every other character stands for itself. The written-out stretches of
// the shown characters, in order.
std::vector<WrittenOut> writtenOutIn(std::u32string_view shown);

// The bytes a shown text (UTF-8) stands for, read so: readVisibleText of
// visibleText(t) or visibleName(t) is t, whatever t.
std::string readVisibleText(std::string_view shown);

// A name from outside filled into a message or a title (a section or
// module name read from a file, a file's name on disk), a list, a label or
// the canvas, once: as visibleText, with the control characters but tab
// written out too, as quotedLine writes them ("\x1B"): such a character
// would show as nothing, or as a box.
std::string visibleName(std::string_view name);

// A line of a file quoted in a message: as visibleName, with the control
// characters but tab written out too, and cut short when it would show more
// than maxChars characters (a written-out byte counts as the four it shows),
// never inside a character, a written-out byte or a run of doubled
// backslashes, with "..." after a cut.
std::string quotedLine(std::string_view line, std::size_t maxChars);

// A name handed to a program that may take nothing but ASCII (a plug-in
// host that reads names through a locale of plain ASCII, and gives up on
// any other byte): as visibleName, with every byte past ASCII written out
// too ("Tim\xC3\xA9" for "Tim" and U+00E9), at most maxChars characters
// (bytes), cut short without "..." never inside a written-out byte, between
// the written-out bytes of one UTF-8 sequence, or between a run of doubled
// backslashes and what it stands before.
std::string asciiName(std::string_view name, std::size_t maxChars);
