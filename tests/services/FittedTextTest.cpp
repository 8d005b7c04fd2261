// Names cut to the room they are drawn in: the longest start that fits with
// "…" after it, found with a number of measures that grows with the
// logarithm of the name's length, never inside a character or a
// written-out byte.
#include "services/FittedText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

const std::string kEllipsis = "\u2026";

// A proportional font without a display: each character as wide as its own
// figure, a few pairs drawn closer together, as a font kerns them. A longer
// start is never narrower.
int proportionalWidth(const std::string& text)
{
    int width = 0;
    unsigned char before = 0;
    for (unsigned char c : text)
    {
        if ((c & 0xC0) == 0x80)
            continue; // the rest of a character already counted
        if (c == ' ')
            width += 3;
        else if (c == 'i' || c == 'l' || c == '.')
            width += 2;
        else if (c == 'm' || c == 'W' || c == 'M')
            width += 10;
        else if (c >= 0xC0)
            width += 8;
        else
            width += 5 + c % 3;
        if ((before == 'A' && c == 'V') || (before == 'T' && c == 'o') || (before == 'W' && c == 'a'))
            width -= 1;
        before = c;
    }
    return width;
}

// The cut as it was made before the search: one measure per character,
// from the longest start down.
std::string linearFittedText(const std::string& text, int room, const TextWidth& width)
{
    if (width(text) <= room)
        return text;
    std::string cut = text;
    while (!cut.empty())
    {
        size_t end = cut.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80)
            --end;
        cut.erase(end);
        while (!cut.empty() && cut.back() == ' ')
            cut.pop_back();
        if (!cut.empty() && width(cut + kEllipsis) <= room)
            return cut + kEllipsis;
    }
    return width(kEllipsis) <= room ? kEllipsis : std::string();
}

// A name of about length bytes: words of several widths, blanks, two- and
// four-byte characters.
std::string longName(size_t length)
{
    const std::string words = "Feedback Time of the Wide Stereo Delay Gr\u00f6\u00dfe \U0001F3B8 AVoid Wall ";
    std::string name;
    while (name.size() < length)
        name += words;
    // End on a whole character.
    size_t end = length;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    name.resize(end);
    return name;
}

// Every room from nothing to the whole name's width and past it: the cut
// found by halving is the one the character-by-character cut found.
TEST(FittedText, EveryRoomCutsWhereTheCharacterByCharacterCutDid)
{
    const std::vector<std::string> names = {
        "Gain",
        "Delay Time",
        "Feedback Amount (Left Channel)",
        "Gr\u00f6\u00dfe Zeit",
        "\u00dcber\u00adsteuerung \u00e4\u00f6\u00fc",
        "\U0001F3B8 Guitar \U0001F3B8\U0001F3B8 Amp",
        "  leading blanks",
        "a  b   c    d",
        "trailing blanks   ",
        "        ",
        "x",
        "",
        "AVoid Tone Wall",
        longName(300),
    };
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        const int whole = proportionalWidth(name);
        for (int room = -1; room <= whole + 1; ++room)
        {
            SCOPED_TRACE(room);
            EXPECT_EQ(fittedText(name, room, proportionalWidth),
                      linearFittedText(name, room, proportionalWidth));
        }
    }
}

// A name from a file that is not UTF-8 is drawn with its other bytes written
// out ("Tim\xE9"); a cut keeps such a byte whole or leaves it out, as it
// does a character of several bytes, the name's last character too.
TEST(FittedText, AWrittenOutByteIsNeverCut)
{
    const struct
    {
        std::string name;
        // The starts a cut may leave: before or after each written-out byte.
        std::vector<std::string> starts;
        int leastCuts;
    } cases[] = {
        {"Tim\\xE9 \\x80\\xFFcaf\u00e9 \\xC3.",
         {"T", "Ti", "Tim", "Tim\\xE9", "Tim\\xE9 \\x80", "Tim\\xE9 \\x80\\xFF", "Tim\\xE9 \\x80\\xFFc",
          "Tim\\xE9 \\x80\\xFFca", "Tim\\xE9 \\x80\\xFFcaf", "Tim\\xE9 \\x80\\xFFcaf\u00e9",
          "Tim\\xE9 \\x80\\xFFcaf\u00e9 \\xC3"},
         10},
        // Written-out bytes last: the cut before the last one leaves the
        // one before it whole.
        {"Mix \\xE9\\x96", {"M", "Mi", "Mix", "Mix \\xE9"}, 5},
        {"Gr\u00f6\u00dfe\\xFF", {"G", "Gr", "Gr\u00f6", "Gr\u00f6\u00df", "Gr\u00f6\u00dfe"}, 5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        int cuts = 0;
        for (int room = 0; room < proportionalWidth(c.name); ++room)
        {
            SCOPED_TRACE(room);
            const std::string shown = fittedText(c.name, room, proportionalWidth);
            EXPECT_LE(proportionalWidth(shown), room);
            if (shown.size() <= kEllipsis.size())
                continue;
            ASSERT_TRUE(shown.ends_with(kEllipsis)) << shown;
            const std::string start = shown.substr(0, shown.size() - kEllipsis.size());
            EXPECT_NE(std::find(c.starts.begin(), c.starts.end(), start), c.starts.end()) << start;
            // The longest such start that fits.
            for (const std::string& s : c.starts)
                if (s.size() > start.size())
                {
                    EXPECT_GT(proportionalWidth(s + kEllipsis), room) << s;
                    break;
                }
            ++cuts;
        }
        EXPECT_GT(cuts, c.leastCuts);
        // The whole name where it fits.
        EXPECT_EQ(fittedText(c.name, proportionalWidth(c.name), proportionalWidth), c.name);
    }
    // A backslash of the name itself before a written-out byte stays a
    // character of its own.
    const std::string slash = "a\\\\xE9bcd";
    EXPECT_EQ(fittedText(slash, proportionalWidth("a\\" + kEllipsis), proportionalWidth), "a\\" + kEllipsis);
    EXPECT_EQ(fittedText(slash, proportionalWidth("a\\\\xE9" + kEllipsis), proportionalWidth),
              "a\\\\xE9" + kEllipsis);
}

// A name thousands of characters long, cut to a label's room: the measures
// grow with the logarithm of its length, not with the length.
TEST(FittedText, ALongNameIsMeasuredAFewTimesPerDoublingOfItsLength)
{
    for (size_t length : {3000u, 9999u, 100000u})
    {
        SCOPED_TRACE(length);
        const std::string name = longName(length);
        for (int room : {100, 1000, proportionalWidth(name) - 1, 0})
        {
            SCOPED_TRACE(room);
            int measures = 0;
            const auto counted = [&measures](const std::string& text)
            {
                ++measures;
                return proportionalWidth(text);
            };
            const std::string shown = fittedText(name, room, counted);
            EXPECT_LE(measures, 2 * static_cast<int>(std::ceil(std::log2(static_cast<double>(length)))) + 3);
            EXPECT_LE(proportionalWidth(shown), std::max(room, 0));
            if (length == 3000u)
            {
                EXPECT_EQ(shown, linearFittedText(name, room, proportionalWidth));
            }
        }
    }
}

} // namespace
