// Counting allocation functions (this test program only).
#include "controls/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// thread_local, so each thread counts only its own allocations, and allocations on other threads
// never disturb a test's count.
thread_local std::size_t tAllocations = 0;
}

std::size_t allocationsOnThisThread()
{
    return tAllocations;
}

void* operator new(std::size_t size)
{
    ++tAllocations;
    // Zero-size requests ask malloc for one byte, so that a zero-size new still returns a pointer
    // rather than throwing.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    // Array allocations go through the counting scalar form, so they are counted too.
    return operator new(size);
}

// Releases are not counted; every delete form frees memory from the malloc above.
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
