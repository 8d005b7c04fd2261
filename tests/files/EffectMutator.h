// A seeded mutator of effect texts: the kinds of damage a file may carry
// (bytes changed, inserted, cut; lines repeated, lost, swapped; hostile
// numbers, overlong fields, self-including nests, other line ends).
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace filestest
{

// Splits on '\n' only, so a '\r' before it stays on its line. A final '\n' gives no empty last
// element, "a\n\nb" gives "a", "", "b", and empty text gives no lines.
inline std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Ends every line with '\n', so joining the split of a text without a final newline adds one, and
// an empty vector gives an empty string.
inline std::string joinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& l : lines)
        text += l + "\n";
    return text;
}

// Draws every choice from one generator seeded in the constructor, so the same seed and the same
// inputs give the same damaged texts in the same order, and a failing case can be replayed.
class Mutator
{
  public:
    explicit Mutator(unsigned seed) : mRandom(seed) {}

    std::string mutate(std::string text)
    {
        // One to four damage steps in a row, each applied to the result of the one before.
        const int steps = 1 + pick(4);
        for (int i = 0; i < steps; ++i)
            text = step(std::move(text));
        return text;
    }

  private:
    // Answers 0..n-1 from the generator output modulo n; n of zero or below answers 0 without
    // drawing a number.
    int pick(int n) { return n <= 0 ? 0 : static_cast<int>(mRandom() % static_cast<unsigned>(n)); }
    std::size_t at(const std::string& s)
    {
        // A position inside the text, 0..size-1, so indexing it is valid for non-empty text; empty
        // text gives 0. Insertions at this position never land after the last byte.
        return s.empty() ? 0 : static_cast<std::size_t>(pick(static_cast<int>(s.size())));
    }

    std::string step(std::string text)
    {
        static const char* const kNumbers[] = {"-1",    "0",    "2147483647", "-2147483648", "99999999999",
                                               "20002", "9999", "nan",        "inf",         "-inf",
                                               "1e39",  "3",    "7",          "65",          "-100"};
        // Split up front for the line cases; the byte cases and the default work on text directly
        // and ignore it.
        std::vector<std::string> lines = splitLines(text);
        // pick(12) gives 0..11, so only 11 reaches the default branch.
        switch (pick(12))
        {
        case 0: // a byte changed
            if (!text.empty())
                text[at(text)] = static_cast<char>(pick(256));
            return text;
        case 1: // bytes inserted
        {
            std::string junk;
            for (int n = 1 + pick(8); n > 0; --n)
                junk += static_cast<char>(pick(256));
            text.insert(at(text), junk);
            return text;
        }
        case 2: // a range deleted
            if (!text.empty())
            {
                const std::size_t from = at(text);
                // erase clamps the count to what is left, so a range starting near the end just
                // cuts the tail.
                text.erase(from, static_cast<std::size_t>(1 + pick(64)));
            }
            return text;
        case 3: // truncated
            // at() is below the size, so non-empty text always loses at least its last byte.
            text.resize(at(text));
            return text;
        case 4: // a line repeated
            if (!lines.empty())
            {
                const std::size_t i = static_cast<std::size_t>(pick(static_cast<int>(lines.size())));
                lines.insert(lines.begin() + static_cast<long>(i), lines[i]);
            }
            return joinLines(lines);
        case 5: // a line removed
            if (!lines.empty())
                lines.erase(lines.begin() + pick(static_cast<int>(lines.size())));
            return joinLines(lines);
        case 6: // two lines swapped
            if (lines.size() > 1)
                std::swap(lines[static_cast<std::size_t>(pick(static_cast<int>(lines.size())))],
                          lines[static_cast<std::size_t>(pick(static_cast<int>(lines.size())))]);
            return joinLines(lines);
        case 7: // a number field replaced by a hostile one
        {
            if (lines.empty())
                return text;
            std::string& l = lines[static_cast<std::size_t>(pick(static_cast<int>(lines.size())))];
            std::size_t bar = l.find('|');
            // A coin flip picks the second field, after the first '|'; when it loses or the line
            // has no '|', the first field is used. For example, "0.5|0|1" becomes "nan|0|1" or
            // "0.5|nan|1".
            const std::size_t start = (pick(2) && bar != std::string::npos) ? bar + 1 : 0;
            std::size_t end = l.find('|', start);
            if (end == std::string::npos)
                end = l.size();
            l.replace(start, end - start, kNumbers[pick(static_cast<int>(std::size(kNumbers)))]);
            return joinLines(lines);
        }
        case 8: // an overlong field
        {
            if (lines.empty())
                return text;
            std::string& l = lines[static_cast<std::size_t>(pick(static_cast<int>(lines.size())))];
            l.insert(l.empty() ? 0 : static_cast<std::size_t>(pick(static_cast<int>(l.size()))),
                     std::string(9990 + static_cast<std::size_t>(pick(3000)), 'x'));
            return joinLines(lines);
        }
        case 9: // a nested effect made to hold itself or its parent
        {
            for (std::size_t i = 0; i + 1 < lines.size(); ++i)
                if (lines[i].rfind("20002|", 0) == 0 && pick(2))
                {
                    lines[i + 1] = pick(2) ? "Subject" : "Echo";
                    break;
                }
            return joinLines(lines);
        }
        case 10: // line ends changed
            for (auto& l : lines)
                if (pick(4) == 0)
                    l += '\r';
            return joinLines(lines);
        default: // a separator in the middle of a field
            if (!text.empty())
                text.insert(at(text), 1, "|\n\r\0"[pick(4)]);
            return text;
        }
    }

    std::mt19937 mRandom;
};

} // namespace filestest
