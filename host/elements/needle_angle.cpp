#include "host/elements/needle_angle.h"

#include <cmath>

double NormalizeAngle(double degrees) {
    if (!std::isfinite(degrees)) return 0.0;
    double a = std::fmod(degrees, 360.0);
    if (a < 0.0) a += 360.0;
    if (a >= 360.0) a = 0.0;  // -1e-17 + 360 rounds to 360
    return a;
}

double BearingFromEast(double from_x, double from_y, double x, double y) {
    // Screen y grows downward, so atan2 of (dy, dx) already grows clockwise.
    return NormalizeAngle(std::atan2(y - from_y, x - from_x) * 180.0 / M_PI);
}

double TableAngle(const std::vector<CalibrationPoint>& table, double value) {
    if (table.empty()) return 0.0;
    if (!(value > table.front().value)) return table.front().angle;
    if (value >= table.back().value) return table.back().angle;
    size_t i = 1;
    while (table[i].value < value) ++i;
    const CalibrationPoint& a = table[i - 1];
    const CalibrationPoint& b = table[i];
    double span = b.value - a.value;
    if (!(span > 0.0)) return b.angle;
    double step = b.angle - a.angle;  // the short way round, in (-180, 180]
    if (step > 180.0) step -= 360.0;
    if (step <= -180.0) step += 360.0;
    return NormalizeAngle(a.angle + step * (value - a.value) / span);
}
