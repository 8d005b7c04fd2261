// The most memory a piece of work held, from the kernel's high-water mark of
// resident memory (/proc/self/status), reset as the work starts.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace sdxtest
{

// A field of /proc/self/status in KiB ("VmHWM", "VmRSS"), or -1.
inline long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// Made as the work starts: sets the high-water mark back to what is
// resident now. A sanitizer's allocator holds freed blocks back for a
// while, so what this reads there is no measure of the work.
class PeakMemory
{
  public:
    PeakMemory()
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        clear.close();
        mKnown = bool(clear);
        mBefore = statusKiB("VmRSS");
    }
    // The most the work held above what the process held before it, in
    // KiB; -1 when the kernel does not keep the mark.
    long aboveBefore() const
    {
        const long peak = statusKiB("VmHWM");
        return mKnown && peak >= 0 && mBefore >= 0 ? peak - mBefore : -1;
    }

  private:
    bool mKnown = false;
    long mBefore = -1;
};

} // namespace sdxtest
