// The repeating timers of a host adapter whose owner drives them (the
// plug-in host's idle, the workbench's main timer): ids, due times, and one
// tick per due timer and run. A run that comes late gives one tick, not a
// burst of the missed ones. GUI thread only.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <vector>

class KitTimerTable
{
  public:
    // A timer's id, or 0 for a non-positive interval or no work.
    int start(int intervalMs, std::function<void()> tick)
    {
        if (intervalMs <= 0 || !tick)
            return 0;
        const int id = ++mNextId;
        const std::chrono::milliseconds interval(intervalMs);
        mTimers[id] = Timer{interval, std::chrono::steady_clock::now() + interval, std::move(tick)};
        return id;
    }
    void stop(int id) { mTimers.erase(id); }
    void clear() { mTimers.clear(); }

    // Runs every timer that is due now once; a tick may stop any timer.
    void runDue()
    {
        const auto now = std::chrono::steady_clock::now();
        std::vector<int> due;
        for (auto& [id, timer] : mTimers)
            if (timer.due <= now)
                due.push_back(id);
        for (int id : due)
        {
            auto it = mTimers.find(id);
            if (it == mTimers.end())
                continue; // stopped by an earlier tick
            it->second.due = now + it->second.interval;
            auto tick = it->second.tick;
            tick();
        }
    }

  private:
    struct Timer
    {
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point due;
        std::function<void()> tick;
    };
    std::map<int, Timer> mTimers;
    int mNextId = 0;
};
