#include "platform/vst/VstAbi.h"

#include <cstring>

namespace vst
{

void copyString(char* dest, std::string_view text, size_t capacity)
{
    if (!dest || capacity == 0)
        return;
    const size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(dest, text.data(), n);
    dest[n] = '\0';
}

} // namespace vst
