// Small helpers of the analysis taps and the filter modules.
#pragma once

#include "engine/Params.h"

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <system_error>

namespace advanced
{

// A choice text read as a decimal number ("0.005", "8192"), independent of
// the locale and without allocating; 0 when it is not a number.
inline float choiceNumber(const EnumParam& param, int index)
{
    const auto& items = param.getItems();
    if (index < 0 || index >= static_cast<int>(items.size()))
        return 0.0f;
    const std::string& text = items[static_cast<size_t>(index)];
    float value = 0.0f;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0.0f;
}

// How an output combines the answers of its connections: the smallest answer
// that is neither -1 nor 1000000 or more, compared unsigned; -1 when none.
inline int combineAnswers(std::initializer_list<int> answers)
{
    uint32_t best = kNoLatencyAnswer;
    for (int a : answers)
    {
        const auto u = static_cast<uint32_t>(a);
        if (a != -1 && u < kNoLatencyAnswer && u < best)
            best = u;
    }
    return best == kNoLatencyAnswer ? -1 : static_cast<int>(best);
}

} // namespace advanced
