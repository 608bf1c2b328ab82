// Smallest, median, largest and total of a stream of counts (a routine's
// cost per update over a flight), in bounded memory: how often each value
// was seen is kept exactly while there are at most kMostValues different
// values; past that, values are grouped into buckets of a power-of-two width,
// widened as needed, so the median is then the lower edge of the middle
// bucket (within one bucket width). Count, smallest, largest and total are
// always exact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

class CostStats {
public:
    static constexpr size_t kMostValues = 4096;

    void Add(uint64_t value);

    uint64_t count() const { return count_; }
    uint64_t min() const { return min_; }
    uint64_t max() const { return max_; }
    uint64_t total() const { return total_; }
    // The lower of the two middle values for an even count; 0 when empty.
    uint64_t Median() const;
    // Whether Median() is a value seen, not a bucket's edge.
    bool exact() const { return shift_ == 0; }

private:
    std::map<uint64_t, uint64_t> seen_;  // value >> shift_ -> how often
    unsigned shift_ = 0;
    uint64_t count_ = 0, min_ = 0, max_ = 0, total_ = 0;
};
