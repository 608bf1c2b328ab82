/*
 * Turns a needle's angle back into a value by trying each pair of neighbouring table points as a
 * stretch of the scale.
 */
#include "host/proof/table_reading.h"

#include <algorithm>
#include <cmath>
#include <limits>

// For 350 and 10 the difference of 340 is over half a turn and becomes 20.
double AngleApart(double a, double b) {
    double d = NormalizeAngle(a - b);
    return d > 180.0 ? 360.0 - d : d;
}

double ReadingOnTable(const std::vector<CalibrationPoint>& table, double angle, double near) {
    if (table.empty()) return angle;
    // The answer when no stretch holds the angle, and for a table of a single point.
    double best = AngleApart(angle, table.front().angle) <= AngleApart(angle, table.back().angle)
                      ? table.front().value
                      : table.back().value;
    double best_gap = std::numeric_limits<double>::infinity();
    for (size_t i = 1; i < table.size(); ++i) {
        const CalibrationPoint& a = table[i - 1];
        const CalibrationPoint& b = table[i];
        double step = b.angle - a.angle;  // the short way round, as the host turns
        // From 350 to 10 the step is -340, which becomes 20. With values 0 and 100 there, an angle
        // of 0 lies 10 along and reads 50.
        if (step > 180.0) step -= 360.0;
        if (step <= -180.0) step += 360.0;
        double along = step >= 0 ? NormalizeAngle(angle - a.angle) : NormalizeAngle(a.angle - angle);
        double sweep = std::fabs(step);
        if (along > sweep + 1e-9) continue;
        // Two points at the same angle would divide by zero, so the first one's value is taken.
        double value = sweep > 0 ? a.value + (b.value - a.value) * std::min(along / sweep, 1.0) : a.value;
        if (std::fabs(value - near) < best_gap) {
            best_gap = std::fabs(value - near);
            best = value;
        }
    }
    return best;
}
