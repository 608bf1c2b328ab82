/*
 * Places a value between two neighbours of a calibration table, turns from one angle towards the
 * other, and converts between bearings from east and the host's own zero and range. Interpolated
 * angles stay unwrapped until the outermost function applies a range. Tables must be ascending by
 * value, since nothing here sorts or checks them.
 */
#include "host/elements/needle_angle.h"

#include <cmath>

double NormalizeAngle(double degrees) {
    // fmod of an infinity is NaN, which would pass both comparisons below and reach the caller.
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

namespace {

// The turn from a to b under the interpolation rule.
double Step(double a, double b, Interpolation interpolation) {
    double step = b - a;
    if (interpolation == Interpolation::kTableOrder) return step;
    // The short way round, in (-180, 180].
    if (step > 180.0) step -= 360.0;
    // From 350 to 10 the step is -340, which becomes 20. Exactly -180 becomes 180, so a half turn
    // goes clockwise. One correction is enough for angles in [0, 360).
    if (step <= -180.0) step += 360.0;
    return step;
}

// Continues the segment a-b past its ends at its rate.
double Extrapolate(const CalibrationPoint& a, const CalibrationPoint& b, double value, Interpolation interpolation) {
    const double span = b.value - a.value;
    const double step = Step(a.angle, b.angle, interpolation);
    // Two points at the same value give no rate to divide by, and a zero step times an infinite
    // value would be NaN; both fall back to an end angle.
    if (!(span > 0.0) || step == 0.0) return value < a.value ? a.angle : b.angle;
    return a.angle + step * (value - a.value) / span;
}

}  // namespace

double UnwrappedTableAngle(const std::vector<CalibrationPoint>& table, double value, Interpolation interpolation,
                           OutsideTable outside) {
    if (table.empty()) return 0.0;
    if (std::isnan(value)) return table.front().angle;
    const bool extrapolate = outside == OutsideTable::kExtrapolate && table.size() >= 2;
    if (!(value > table.front().value))
        return extrapolate ? Extrapolate(table[0], table[1], value, interpolation) : table.front().angle;
    if (value >= table.back().value)
        return extrapolate ? Extrapolate(table[table.size() - 2], table.back(), value, interpolation)
                           : table.back().angle;
    // The value now lies strictly between the first and last points, so the search stops at the
    // last one at the latest.
    size_t i = 1;
    while (table[i].value < value) ++i;
    const CalibrationPoint& a = table[i - 1];
    const CalibrationPoint& b = table[i];
    double span = b.value - a.value;
    if (!(span > 0.0)) return b.angle;
    double step = Step(a.angle, b.angle, interpolation);
    // With points 0 at 350 and 10 at 10, value 5 gives 360 the short way and 180 in table order.
    return a.angle + step * (value - a.value) / span;
}

double TableAngle(const std::vector<CalibrationPoint>& table, double value) {
    return NormalizeAngle(UnwrappedTableAngle(table, value, Interpolation::kShortWay, OutsideTable::kClamp));
}

double KeepInRange(double degrees, AngleRange range) {
    switch (range) {
    case AngleRange::k0To360:
        return NormalizeAngle(degrees);
    case AngleRange::kMinus180To180: {
        const double a = NormalizeAngle(degrees);
        // 270 becomes -90, while 180 stays.
        return a > 180.0 ? a - 360.0 : a;
    }
    case AngleRange::kUnbounded:
        break;
    }
    return degrees;
}

namespace {

// Where the host's angle 0 lies, in degrees clockwise from east.
double ZeroFromEast(AngleZero zero) { return zero == AngleZero::kNorth ? -90.0 : 0.0; }

}  // namespace

double HostBearing(double from_east, AngleZero zero) {
    // Due east, 0 here, is 90 from north; ScreenAngle is the inverse.
    return zero == AngleZero::kEast ? from_east : NormalizeAngle(from_east - ZeroFromEast(zero));
}

double ScreenAngle(double host_angle, AngleZero zero) {
    return zero == AngleZero::kEast ? NormalizeAngle(host_angle) : NormalizeAngle(host_angle + ZeroFromEast(zero));
}

double HostNeedleAngle(const std::vector<CalibrationPoint>& table, double value, const HostChoices& host) {
    if (table.empty()) return KeepInRange(value, host.angle_range);
    double worked_out;
    if (host.angle_zero == AngleZero::kEast) {
        worked_out = UnwrappedTableAngle(table, value, host.interpolation, host.outside_table);
    } else {
        // Converted before interpolating, because table order depends on where the numbers wrap:
        // east bearings 350 and 10 are 80 and 100 from north, a step of 20 instead of -340.
        std::vector<CalibrationPoint> bearings = table;
        for (CalibrationPoint& point : bearings) point.angle = HostBearing(point.angle, host.angle_zero);
        worked_out = UnwrappedTableAngle(bearings, value, host.interpolation, host.outside_table);
    }
    return KeepInRange(worked_out, host.angle_range);
}
