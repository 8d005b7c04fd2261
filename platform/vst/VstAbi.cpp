#include "platform/vst/VstAbi.h"

#include <cstring>

namespace vst
{

size_t wholeCharacters(std::string_view text, size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    // A cut before a continuation byte (10xxxxxx) would split a character:
    // step back to the byte that starts it, at most three bytes (the longest
    // UTF-8 character is four), so text that is no UTF-8 is still cut near
    // its limit.
    size_t n = limit;
    for (int back = 0; back < 3 && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80; ++back)
        --n;
    return (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80 ? limit : n;
}

void copyString(char* dest, std::string_view text, size_t capacity)
{
    if (!dest || capacity == 0)
        return;
    const size_t n = wholeCharacters(text, capacity - 1);
    std::memcpy(dest, text.data(), n);
    dest[n] = '\0';
}

} // namespace vst
