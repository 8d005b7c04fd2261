// Counting replacements of the global allocation functions (test programs
// only).
#include "support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replacement operator new allocates with malloc and its operator delete
// frees with free; GCC 12, once it inlines them, takes that for a mismatched
// pair and warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace
{
thread_local std::size_t tAllocations = 0;
std::atomic<bool> gCounting{false};
std::atomic<long> gCounted{0};
} // namespace

std::size_t allocationsOnThisThread()
{
    return tAllocations;
}

void setAllocationCounting(bool on)
{
    gCounting.store(on, std::memory_order_relaxed);
}

long countedAllocations()
{
    return gCounted.load(std::memory_order_relaxed);
}

void resetCountedAllocations()
{
    gCounted.store(0, std::memory_order_relaxed);
}

AllocationCountingScope::AllocationCountingScope() : mWasCounting(gCounting.exchange(true)) {}

AllocationCountingScope::~AllocationCountingScope()
{
    gCounting.store(mWasCounting);
}

void* operator new(std::size_t size)
{
    ++tAllocations;
    if (gCounting.load(std::memory_order_relaxed))
        gCounted.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
