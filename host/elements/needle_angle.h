// Turning a needle value into the needle's angle through its calibration
// table. Angles are degrees clockwise on the screen from due east, the
// direction in which a needle bitmap points unturned, unless said to be in
// the host's measure: clockwise from the host's zero direction, kept in the
// host's range (see HostChoices).
#pragma once

#include <vector>

#include "host/elements/host_choices.h"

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

// The angle for `value` as the table gives it under the host's reading, not
// wrapped into any range. Short-way turns between two points by at most half
// a turn; table-order takes the points' angle numbers as they stand, so it
// turns the long way round where the scale passes angle 0. Beyond the ends a
// clamped value takes the end angle, an extrapolated one continues the end
// segment at its rate. NaN takes the first point's angle either way.
double UnwrappedTableAngle(const std::vector<CalibrationPoint>& table, double value, Interpolation interpolation,
                           OutsideTable outside);

// Wraps any angle into [0, 360).
double NormalizeAngle(double degrees);

// An angle kept in the host's range: [0, 360), (-180, 180], or as it is.
// A non-finite angle is 0 in either bounded range.
double KeepInRange(double degrees, AngleRange range);

// A bearing clockwise from east, in [0, 360), as a bearing from the host's
// zero direction, in [0, 360).
double HostBearing(double from_east, AngleZero zero);

// The screen rotation from east, in [0, 360), of an angle in the host's
// measure.
double ScreenAngle(double host_angle, AngleZero zero);

// A needle's angle in the host's measure for the value its callback gave:
// through its table (east bearings, taken in the host's measure) when it has
// one, else the value itself read in the host's measure; kept in the host's
// range. What the host writes into the needle's current_angle.
double HostNeedleAngle(const std::vector<CalibrationPoint>& table, double value, const HostChoices& host);
