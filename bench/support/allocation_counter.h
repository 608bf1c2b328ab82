// Counts heap allocations made anywhere in the process (operator new and the
// C allocator), so a benchmark can report how many its timed loop made.
// Under the address sanitizer, which owns the allocator, nothing is counted.
#pragma once

#include <stdint.h>

// Allocations since the program started.
uint64_t AllocationCount();
// False when this build cannot count (the counter then stays 0).
bool AllocationCountingWorks();
