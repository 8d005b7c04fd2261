#include "services/GlobalClock.h"

GlobalClock& GlobalClock::instance()
{
    static GlobalClock* clock = new GlobalClock; // lives until the process ends
    return *clock;
}
