#include "services/FittedText.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

namespace
{

bool upperHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// The bytes of what shows as one at text[at]: a UTF-8 character with its
// continuation bytes, or a written-out byte ("\xE9", as names from outside
// show their bytes that are not UTF-8), which a cut must not split either.
std::size_t unitAt(std::string_view text, std::size_t at)
{
    if (text.size() - at >= 4 && text[at] == '\\' && text[at + 1] == 'x' && upperHexDigit(text[at + 2]) &&
        upperHexDigit(text[at + 3]))
        return 4;
    std::size_t n = 1;
    while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

// Where the text may be cut, in ascending order: between the units it shows
// (the empty start and the whole text are no cuts).
std::vector<std::size_t> cutPlaces(std::string_view text)
{
    std::vector<std::size_t> places;
    for (std::size_t at = unitAt(text, 0); at < text.size(); at += unitAt(text, at))
        places.push_back(at);
    return places;
}

} // namespace

std::string fittedText(const std::string& text, int room, const TextWidth& width)
{
    if (width(text) <= room)
        return text;
    static const std::string ellipsis = "\u2026";
    // The start cut at a place, without the blanks before the "…".
    const auto startTo = [&text](std::size_t place)
    {
        std::string_view start(text.data(), place);
        while (!start.empty() && start.back() == ' ')
            start.remove_suffix(1);
        return std::string(start);
    };
    // A longer start is never narrower, so the longest start that fits is
    // found by halving the places left to try: a name read from a file may
    // be thousands of characters long, and the panel is painted often.
    // Only the places after the first character that is not a blank leave
    // a start to show.
    const std::vector<std::size_t> places = cutPlaces(text);
    std::size_t firstShown = 0;
    while (firstShown < text.size() && text[firstShown] == ' ')
        ++firstShown;
    // Places before low fit (the longest so far kept in best), places from
    // high on do not.
    std::size_t low =
        static_cast<std::size_t>(std::upper_bound(places.begin(), places.end(), firstShown) - places.begin());
    std::size_t high = places.size();
    std::string best;
    while (low < high)
    {
        const std::size_t middle = low + (high - low) / 2;
        std::string candidate = startTo(places[middle]) + ellipsis;
        if (width(candidate) <= room)
        {
            best = std::move(candidate);
            low = middle + 1;
        }
        else
            high = middle;
    }
    if (!best.empty())
        return best;
    return width(ellipsis) <= room ? ellipsis : std::string();
}
