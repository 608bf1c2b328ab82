// The guest heap: first fit from the lowest address, merged on free, and
// as quick for its millionth block as for its first.
#include <gtest/gtest.h>

#include <vector>

#include "host/pe/guest_heap.h"

namespace {

constexpr uint32_t kBase = 0x7E000000;
constexpr uint32_t kSize = 0x01000000;

uint32_t Allocate(GuestHeap& heap, uint32_t size) {
    uint32_t block_size = 0;
    return heap.Allocate(size, &block_size);
}

TEST(GuestHeapTest, FirstFitFromTheLowestAddressAndMergedOnFree) {
    GuestHeap heap(kBase, kSize);
    const uint32_t a = Allocate(heap, 1), b = Allocate(heap, 40), c = Allocate(heap, 16);
    EXPECT_EQ(a, kBase);
    EXPECT_EQ(b, kBase + 16);
    EXPECT_EQ(c, kBase + 64);
    uint32_t block_size = 0;
    EXPECT_EQ(heap.Allocate(0, &block_size), kBase + 80);
    EXPECT_EQ(block_size, 16u);

    heap.Free(b);
    EXPECT_EQ(Allocate(heap, 48), kBase + 16) << "the hole b left, the lowest that fits";
    heap.Free(kBase + 16);
    heap.Free(a);
    EXPECT_EQ(Allocate(heap, 64), kBase) << "a's block and b's hole merged";
    heap.Free(0x1234);  // never handed out: ignored
    heap.Free(kBase + 8);
    EXPECT_EQ(heap.used_blocks(), 3u);

    EXPECT_EQ(Allocate(heap, kSize), 0u) << "more than is free";
    EXPECT_EQ(Allocate(heap, 0xFFFFFFF8u), 0u) << "a size that would wrap when rounded";
}

// A module that makes object after object: every block of the heap, then
// all freed in an order that merges from both sides, leaving the heap whole.
TEST(GuestHeapTest, FillsAndEmptiesBlockByBlock) {
    GuestHeap heap(kBase, kSize);
    std::vector<uint32_t> blocks;
    for (uint32_t address; (address = Allocate(heap, 16)) != 0;) blocks.push_back(address);
    ASSERT_EQ(blocks.size(), kSize / 16);
    EXPECT_EQ(heap.used_bytes(), kSize);
    for (size_t i = 0; i < blocks.size(); i += 2) heap.Free(blocks[i]);
    for (size_t i = 1; i < blocks.size(); i += 2) heap.Free(blocks[i]);
    EXPECT_EQ(heap.used_blocks(), 0u);
    EXPECT_EQ(Allocate(heap, kSize), kBase);
}

}  // namespace
