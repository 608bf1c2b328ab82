/*
 * Replaces the process's malloc, calloc, realloc and operator new with versions that add one to a
 * shared counter and then let glibc allocate. A caller reads the count before and after a stretch
 * of code and takes the difference. Calls are counted, not live blocks: frees subtract nothing,
 * and a failed request still counts.
 */
#include "bench/support/allocation_counter.h"

#include <stddef.h>
#include <stdlib.h>

#include <atomic>
#include <new>

namespace {
// Constant-initialized, so allocations made by other static constructors are counted correctly.
// Relaxed order is enough because no other data is published through it.
std::atomic<uint64_t> allocations{0};
}  // namespace

uint64_t AllocationCount() { return allocations.load(std::memory_order_relaxed); }

#if defined(__SANITIZE_ADDRESS__)

bool AllocationCountingWorks() { return false; }

#else

bool AllocationCountingWorks() { return true; }

// The C allocator, taken over from glibc for every library in the process;
// its own entry points do the work.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);

void* malloc(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}
}

// operator new goes through malloc above, so it is counted once.
void* operator new(size_t size) {
    // malloc(0) may return null, which the next line would take for exhausted memory, so an empty
    // request asks for one byte.
    void* block = malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return malloc(size == 0 ? 1 : size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return malloc(size == 0 ? 1 : size); }
void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, size_t) noexcept { free(block); }
void operator delete[](void* block, size_t) noexcept { free(block); }

#endif
