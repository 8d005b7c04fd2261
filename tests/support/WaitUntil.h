// Waiting for what a test needs, not for a time: a busy machine only makes
// the wait longer, and the limit is one only a real fault reaches.
//
//   ASSERT_TRUE(sdxtest::waitUntil([&] { return editorShown(); }, [&] { host.editorIdle(); }));
#pragma once

#include <chrono>
#include <thread>

namespace sdxtest
{

// Long enough that no load on a shared machine reaches it; a test that waits
// this long has found a fault.
constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(20);

// Calls `step` (what lets the awaited thing happen: an idle call, a look at
// the X server) until `done` holds; false when the limit passed first. A
// step that does not wait for anything itself is followed by a short sleep,
// `pace`, so that polling leaves the machine to the work awaited.
template <class Done, class Step>
bool waitUntil(Done done, Step step, std::chrono::milliseconds limit = kPatience,
               std::chrono::milliseconds pace = std::chrono::milliseconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        step();
        std::this_thread::sleep_for(pace);
    }
    return true;
}

} // namespace sdxtest
