/*
 * Converts knots to a bearing and radius around the dial's centre by interpolating between
 * calibrated points, and lists the scale's graduations. Each graduation carries the knots value
 * that KnotsDirection takes to place it.
 */
#include "tools/dial_art/knots_scale.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gauges/speed_dial/dial_geometry.h"

namespace {

ScaleDirection PointDirection(const ScalePoint& point) {
    const double dx = point.x - kDialCentreX;
    const double dy = point.y - kDialCentreY;
    // Passing (dx, -dy) puts zero straight up and counts clockwise: a point directly to the right
    // gives 90. Points on the left come out negative, so directly left turns from -90 into 270.
    double bearing = std::atan2(dx, -dy) * 180.0 / 3.14159265358979323846;
    if (bearing < 0) bearing += 360.0;
    return {bearing, std::hypot(dx, dy)};
}

}  // namespace

ScaleDirection KnotsDirection(double knots) {
    for (int i = 0; i + 1 < kKnotsPointCount; ++i) {
        const ScalePoint& low = KnotsCalibration[i];
        const ScalePoint& high = KnotsCalibration[i + 1];
        if (knots >= low.value && knots <= high.value) {
            // Bearings are blended as plain numbers, so neighbouring points must not straddle
            // straight up: halfway from 350 to 10 would be 180.
            const double t = (knots - low.value) / (high.value - low.value);
            const ScaleDirection a = PointDirection(low), b = PointDirection(high);
            return {a.bearing + t * (b.bearing - a.bearing), a.radius + t * (b.radius - a.radius)};
        }
    }
    std::fprintf(stderr, "error: %g knots lies outside the dial's scale\n", knots);
    std::exit(1);
}

std::vector<Graduation> KnotsGraduations() {
    struct Numeral {
        int knots;
        const char* text;
    };
    static const Numeral numerals[] = {{100, "1"}, {150, "1.5"}, {200, "2"}, {300, "3"}, {400, "4"},
                                       {500, "5"}, {600, "6"},   {700, "7"}, {800, "8"}};
    std::vector<Graduation> out;
    for (int knots = 0; knots <= static_cast<int>(kKnotsScaleTop); knots += 10) {
        Graduation g{double(knots), knots % 50 == 0 ? GraduationKind::Medium : GraduationKind::Short, nullptr};
        // A numeral overrides the 50-knot rule: 150 starts as Medium and becomes Long, while 250
        // has none and stays Medium.
        for (const Numeral& n : numerals)
            if (n.knots == knots) {
                g.kind = GraduationKind::Long;
                g.numeral = n.text;
            }
        if (knots == 0) g.kind = GraduationKind::Long;  // the scale's start, under the legend
        out.push_back(g);
    }
    return out;
}
