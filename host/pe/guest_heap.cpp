/*
 * Keeps blocks in two address-ordered maps: allocating cuts the front off a free block and enters
 * it as used, freeing takes it back and joins it with the free blocks it touches.
 */
#include "host/pe/guest_heap.h"

#include <iterator>

namespace {

constexpr uint32_t kAlignment = 16;

}  // namespace

GuestHeap::GuestHeap(uint32_t base, uint32_t size) : size_(size) {
    if (size > 0) free_[base] = size;
}

uint32_t GuestHeap::Allocate(uint32_t size, uint32_t* block_size) {
    if (size > size_) return 0;
    // 0 becomes 16 and 20 becomes 32. The check above comes first so that adding 15 cannot wrap.
    size = size == 0 ? kAlignment : (size + kAlignment - 1) & ~(kAlignment - 1);
    for (auto block = free_.begin(); block != free_.end(); ++block) {
        if (block->second < size) continue;
        const uint32_t address = block->first, left = block->second - size;
        free_.erase(block);
        if (left > 0) free_[address + size] = left;
        used_[address] = size;
        used_bytes_ += size;
        *block_size = size;
        return address;
    }
    return 0;
}

void GuestHeap::Free(uint32_t address) {
    auto used = used_.find(address);
    if (used == used_.end()) return;
    uint32_t start = address, size = used->second;
    used_bytes_ -= size;
    used_.erase(used);
    auto next = free_.lower_bound(address);
    if (next != free_.end() && next->first == start + size) {
        size += next->second;
        next = free_.erase(next);
    }
    // `next` is now the first free block past the freed one, or the end, so its predecessor is the
    // one that may touch from below.
    if (next != free_.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second == start) {
            start = previous->first;
            size += previous->second;
            free_.erase(previous);
        }
    }
    free_[start] = size;
}
