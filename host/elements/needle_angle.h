// Turning a needle value into the needle's angle through its calibration
// table. Angles are degrees clockwise on the screen from due east, the
// direction in which a needle bitmap points unturned.
#pragma once

#include <vector>

struct CalibrationPoint {
    double value;
    double angle;  // bearing of the point as seen from the needle's pivot position
};

// Bearing of (x, y) seen from (from_x, from_y), in [0, 360), clockwise from east.
double BearingFromEast(double from_x, double from_y, double x, double y);

// The angle for `value`: the value is located between two neighbouring
// points (ascending by value) and the angle interpolated between theirs,
// the short way round, so a scale that passes through east turns on through
// 360. Values beyond the ends take the end angles; NaN takes the first.
double TableAngle(const std::vector<CalibrationPoint>& table, double value);

// Wraps any angle into [0, 360).
double NormalizeAngle(double degrees);
