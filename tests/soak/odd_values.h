// Inputs a host may feed a gauge: mostly readings around the gauge's working
// range, mixed with the odd values a broken simulator state or scenario
// produces (NaN of either sign, infinities, denormals, huge values, zeros).
#pragma once

#include <cstdint>
#include <random>

class OddValues {
public:
    explicit OddValues(uint64_t seed) : random_(seed) {}
    // A reading in [low, high) three times in four; an odd value otherwise.
    double Next(double low, double high);
    // A uniform value in [low, high).
    double Uniform(double low, double high);

private:
    double Odd();
    std::mt19937_64 random_;
};
