// Counts heap allocations made by the calling thread, so tests can check that
// routines meant for the audio thread allocate nothing.
#pragma once

#include <cstddef>

// Allocations (operator new) made by this thread so far.
std::size_t allocationsOnThisThread();
