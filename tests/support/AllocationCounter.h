// Counts heap allocations, so that tests can check that what runs on the
// audio thread allocates nothing. Linking support/AllocationCounter.cpp into a
// test program replaces the global allocation functions (single and array
// forms) with counting ones; a program links it at most once.
#pragma once

#include <cstddef>

// Allocations made by the calling thread so far; always counted.
std::size_t allocationsOnThisThread();

// Allocations made by any thread while counting is switched on, since the
// last reset.
void setAllocationCounting(bool on);
long countedAllocations();
void resetCountedAllocations();

// Switches counting on for its lifetime (and back to what it was after).
class AllocationCountingScope
{
  public:
    AllocationCountingScope();
    ~AllocationCountingScope();
    AllocationCountingScope(const AllocationCountingScope&) = delete;
    AllocationCountingScope& operator=(const AllocationCountingScope&) = delete;

  private:
    bool mWasCounting;
};
