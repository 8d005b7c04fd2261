#include "services/GlobalClock.h"

GlobalClock& GlobalClock::instance()
{
    // A function-local object: created on first use, and freed when a host
    // unloads a published copy of the plug-in.
    static GlobalClock clock;
    return clock;
}
