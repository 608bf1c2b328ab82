/*
 * Draws test inputs from one seeded generator: mostly uniform readings in the caller's range, with
 * one draw in four replaced by an extreme double, so that a single stream mixes ordinary and odd
 * values.
 */
#include "tests/soak/odd_values.h"

#include <cfloat>
#include <cmath>
#include <limits>

double OddValues::Uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random_);
}

double OddValues::Next(double low, double high) {
    if (random_() % 4 != 0) return Uniform(low, high);
    return Odd();
}

double OddValues::Odd() {
    using limits = std::numeric_limits<double>;
    const double sign = random_() % 2 ? -1.0 : 1.0;
    switch (random_() % 8) {
    case 0: return std::copysign(limits::quiet_NaN(), sign);
    case 1: return limits::signaling_NaN();
    case 2: return sign * limits::infinity();
    case 3: return sign * limits::denorm_min() * double(1 + random_() % 1000000);
    case 4: return sign * DBL_MAX;
    case 5: return sign * std::ldexp(Uniform(1.0, 2.0), int(64 + random_() % 960));  // 2^64 .. 2^1024
    // The exponent is at most 64 + 959 = 1023, the highest a double has.
    case 6: return sign * DBL_MIN;  // smallest normal
    default: return sign * 0.0;
    }
}
