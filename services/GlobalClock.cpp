#include "services/GlobalClock.h"

#include <cstddef>
#include <new>

GlobalClock& GlobalClock::instance()
{
    // Made on first use and never destroyed: a host's audio thread may still
    // run the effect while the host's process exits, after static objects are
    // gone. The storage is static, so nothing is left behind on the heap; it
    // goes when a host unloads a published copy of the plug-in.
    alignas(GlobalClock) static std::byte storage[sizeof(GlobalClock)];
    static GlobalClock* const clock = ::new (storage) GlobalClock;
    return *clock;
}
