#include "services/FittedText.h"

std::string fittedText(const std::string& text, int room, const TextWidth& width)
{
    if (width(text) <= room)
        return text;
    static const std::string ellipsis = "\u2026";
    std::string cut = text;
    while (!cut.empty())
    {
        // Drop the last character (with its UTF-8 continuation bytes) and
        // any spaces left at the end.
        size_t end = cut.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80)
            --end;
        cut.erase(end);
        while (!cut.empty() && cut.back() == ' ')
            cut.pop_back();
        if (!cut.empty() && width(cut + ellipsis) <= room)
            return cut + ellipsis;
    }
    return width(ellipsis) <= room ? ellipsis : std::string();
}
