// How much memory this process can still take without the kernel ending it
// or putting it in swap: what the system has available, limited by the room
// left under the memory limits of the process's control group (cgroup v2).
#pragma once

#include <cstdint>
#include <string>

// Where the figures are read.
struct MemorySources
{
    std::string meminfo = "/proc/meminfo";          // "MemAvailable:"
    std::string cgroup = "/proc/self/cgroup";       // the "0::" line: the group's path
    std::string mountinfo = "/proc/self/mountinfo"; // where the cgroup2 hierarchy is mounted
};

// Bytes: MemAvailable (swap does not count: a sound put there would be read
// by the audio thread with page faults), no more than the room under the
// limit of the process's group and of each group above it that sets one:
// memory.max less memory.current, where the group's inactive file cache
// (memory.stat), which the kernel gives back on demand, counts as room. A
// figure that cannot be read, or a group that cannot be placed, sets no
// limit; UINT64_MAX when none of it can be read.
uint64_t memoryRoom(const MemorySources& from);
// The same from the sources in force (the system's own unless a test chose
// others).
uint64_t memoryRoom();
void setMemorySources(const MemorySources& from);

// Bytes of address space the process may still map under its limit (ulimit
// -v, RLIMIT_AS): the limit less what it maps now (VmSize); UINT64_MAX under
// no limit. Past it every allocation fails, whatever memory is free.
uint64_t addressSpaceLeft();
