// Reading a needle's angle back as a value on its calibration table: the
// inverse of the host's interpolation, to say what a dial shows.
#pragma once

#include <vector>

#include "host/elements/needle_angle.h"

// The value at `angle` on `table`. Where the scale passes the angle more
// than once, the reading nearest `near` wins; an angle off the scale reads
// as the end nearer to it. Without a table the angle is the reading.
double ReadingOnTable(const std::vector<CalibrationPoint>& table, double angle, double near);

// The difference of two angles the short way round, in [0, 180].
double AngleApart(double a, double b);
