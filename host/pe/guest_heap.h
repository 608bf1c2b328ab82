// The guest memory the host hands out for its own objects (COM objects and
// their vtables, locked sound regions, service tables): first fit from the
// lowest address, 16-byte aligned, neighbouring free blocks merged. Used and
// free blocks are kept apart, each by address, so that allocating walks
// only the free blocks and freeing walks none: a module that makes object
// after object does not slow every next one down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

class GuestHeap {
public:
    // Manages [base, base + size); base and size are multiples of 16.
    GuestHeap(uint32_t base, uint32_t size);

    // The address of a block of `size` bytes (1 if 0) rounded up to 16,
    // that size in `block_size`; 0 when no free block is large enough. The
    // caller clears it.
    uint32_t Allocate(uint32_t size, uint32_t* block_size);
    // Frees a block Allocate returned; any other address is ignored.
    void Free(uint32_t address);

    // Bytes in use and blocks in use: what a test needs to see that
    // nothing grows.
    uint64_t used_bytes() const { return used_bytes_; }
    size_t used_blocks() const { return used_.size(); }

private:
    std::map<uint32_t, uint32_t> used_;  // address -> size
    std::map<uint32_t, uint32_t> free_;  // address -> size, never two touching
    uint32_t size_;
    uint64_t used_bytes_ = 0;
};
