// The knots scale of the dial face, derived from the calibration table: where
// each graduation goes and which ones carry a numeral.
#pragma once

#include <vector>

// Seen from the dial centre: a bearing (degrees clockwise from straight up)
// and a distance in pixels.
struct ScaleDirection {
    double bearing;
    double radius;
};

// Where a needle showing `knots` points: the calibration point itself, or
// between two points evenly in angle (and in distance), as the host turns it.
ScaleDirection KnotsDirection(double knots);

enum class GraduationKind { Short, Medium, Long };

struct Graduation {
    double knots;
    GraduationKind kind;
    const char* numeral;  // hundreds of knots, or null
};

// Every graduation of the scale, from 0 to the top, every 10 knots.
std::vector<Graduation> KnotsGraduations();
