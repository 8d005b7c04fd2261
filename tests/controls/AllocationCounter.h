// Counts heap allocations of the calling thread, so that tests can check
// that what runs on the audio thread allocates nothing. Linking
// AllocationCounter.cpp replaces the global allocation functions.
#pragma once

#include <cstddef>

std::size_t allocationsOnThisThread();
