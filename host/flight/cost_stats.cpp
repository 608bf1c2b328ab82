/*
 * Keeps running figures and a histogram that coarsens itself as distinct values pile up.
 */
#include "host/flight/cost_stats.h"

#include <algorithm>
#include <limits>

void CostStats::Add(uint64_t value) {
    min_ = count_ == 0 ? value : std::min(min_, value);
    max_ = count_ == 0 ? value : std::max(max_, value);
    // The total sticks at the largest uint64_t instead of wrapping round.
    total_ = value > std::numeric_limits<uint64_t>::max() - total_ ? std::numeric_limits<uint64_t>::max()
                                                                    : total_ + value;
    ++count_;
    ++seen_[value >> shift_];
    // Sparse buckets may have no neighbour to merge with, so one widening may not be enough.
    while (seen_.size() > kMostValues) {
        // Buckets twice as wide: neighbours merge, and the map halves.
        std::map<uint64_t, uint64_t> wider;
        for (const auto& [bucket, times] : seen_) wider[bucket >> 1] += times;
        seen_.swap(wider);
        ++shift_;
    }
}

uint64_t CostStats::Median() const {
    if (count_ == 0) return 0;
    const uint64_t rank = (count_ - 1) / 2;  // zero-based
    uint64_t passed = 0;
    for (const auto& [bucket, times] : seen_) {
        passed += times;
        // A bucket's edge can lie below every value seen: 7 at shift 2 gives 4.
        if (passed > rank) return std::clamp(bucket << shift_, min_, max_);
    }
    return max_;
}
