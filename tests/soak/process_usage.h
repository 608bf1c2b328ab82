// What a long run may leak, read from the process itself: heap bytes in
// use, resident memory and open file descriptors.
#pragma once

#include <cstddef>

// Bytes the allocator has handed out and not had back. Under the address
// sanitizer its own allocator is asked, since it replaces malloc.
size_t HeapBytesInUse();
// Resident set size in pages (/proc/self/statm).
long ResidentPages();
// Open file descriptors of the process (/proc/self/fd).
int OpenFileDescriptors();

// Whether the address sanitizer's allocator stands in for malloc: its
// quarantine keeps freed blocks resident, so resident memory says little there.
#if defined(__SANITIZE_ADDRESS__)
#define SOAK_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOAK_UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(SOAK_UNDER_ADDRESS_SANITIZER)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif
