// Geometry of the airspeed dial, in one place: the module's records and the
// artwork generator both take their numbers from here, so a graduation, a
// pivot or a window is never placed twice by hand.
//
// Coordinates are pixels of the named image, x to the right and y downward
// from its top-left corner; a point (x, y) is column x, row y. Bearings are
// degrees clockwise from straight up. Plain constants only: the module is
// built without the C runtime.
#pragma once

// ---------------------------------------------------------------- resources

enum DialResource : unsigned {
    DIAL_FACE_RESOURCE = 4096,
    POINTER_DISC_RESOURCE = 8192,
    OFF_FLAG_SHOWN_RESOURCE = 8195,
    OFF_FLAG_HIDDEN_RESOURCE = 8198,  // the icon's state 1, three above state 0
    MACH_CARD_RESOURCE = 8201,
    INDEX_POINTER_RESOURCE = 8208,
};

// ---------------------------------------------------------------- dial face (4096)

inline constexpr int kFaceWidth = 293;
inline constexpr int kFaceHeight = 306;
// Every needle turns about this point of the face.
inline constexpr int kDialCentreX = 146;
inline constexpr int kDialCentreY = 153;
inline constexpr double kBezelOuterRadius = 138.0;
inline constexpr double kBezelInnerRadius = 131.0;
inline constexpr double kInnerDiscRadius = 89.0;

// One point of the knots scale: where a needle showing `value` points, at the
// outer end of that value's graduation.
struct ScalePoint {
    int x;
    int y;
    double value;
};

// The knots scale. Between two points the graduations are evenly spaced in
// angle, which is how the host interpolates a needle between them.
inline constexpr int kKnotsPointCount = 9;
inline constexpr ScalePoint KnotsCalibration[kKnotsPointCount] = {
    {147, 25, 0.0},   {219, 51, 100.0}, {270, 153, 150.0}, {229, 247, 200.0}, {118, 275, 300.0},
    {49, 233, 400.0}, {22, 169, 500.0}, {93, 40, 800.0},   {112, 31, 850.0},
};
inline constexpr double kKnotsScaleTop = 850.0;

// A point on the needles' circle, due east of the centre at the 150-knot
// graduation: the direction every needle image points when unturned.
inline constexpr int kNeedleAuxPointX = 272;
inline constexpr int kNeedleAuxPointY = 153;

// ---------------------------------------------------------------- pointer disc (8192)

inline constexpr int kDiscWidth = 207;
inline constexpr int kDiscHeight = 173;
inline constexpr int kDiscPivotX = 87;
inline constexpr int kDiscPivotY = 87;
inline constexpr double kDiscRadius = 85.5;
inline constexpr double kDiscHubRadius = 20.0;
// The window, cut from the hub to the rim, open to the right.
inline constexpr double kWindowFirstBearing = 60.0;
inline constexpr double kWindowLastBearing = 118.0;
// The white pointer on the pivot's row: a bar ending in a point, and beyond
// the rim a separate diamond that reaches the graduations.
inline constexpr int kBarTopRow = 83;
inline constexpr int kBarBottomRow = 91;
inline constexpr int kBarFirstColumn = 57;
inline constexpr int kBarTipColumn = 130;
inline constexpr int kDiamondTopRow = 83;
inline constexpr int kDiamondBottomRow = 92;
inline constexpr int kDiamondFirstColumn = 169;
inline constexpr int kDiamondLastColumn = 206;

// ---------------------------------------------------------------- Mach card (8201)

inline constexpr int kCardSize = 169;
// The card's own centre: turned about it, the card stays under the disc
// above it (same radius, same point of the face), which hides it everywhere
// but in the window.
inline constexpr int kCardCentreX = 84;
inline constexpr int kCardCentreY = 84;
// The pivot the card's record names: the disc's.
inline constexpr int kCardRecordPivotX = kDiscPivotX;
inline constexpr int kCardRecordPivotY = kDiscPivotY;
inline constexpr int kCardMarkX = 84;
inline constexpr int kCardMarkY = 83;
inline constexpr double kCardRadius = 86.0;
// The card's Mach scale: 0 at the top, clockwise, a full turn being 2.4 Mach;
// the last numeral is 2.2 and the arc beyond it stays blank.
inline constexpr double kCardLastMach = 2.2;
inline constexpr double kCardFullTurnMach = 2.4;
// Face colour: near black, so that the card stays opaque.
inline constexpr int kCardFaceRed = 27;
inline constexpr int kCardFaceGreen = 25;
inline constexpr int kCardFaceBlue = 27;

// ---------------------------------------------------------------- index pointer (8208)

inline constexpr int kIndexWidth = 101;
inline constexpr int kIndexHeight = 10;
inline constexpr int kIndexPivotX = 0;
inline constexpr int kIndexPivotY = 4;
inline constexpr int kIndexTriangleFirstColumn = 88;
inline constexpr int kIndexTipColumn = 100;

// ---------------------------------------------------------------- OFF flag (8195, 8198)

inline constexpr int kFlagWidth = 68;
inline constexpr int kFlagHeight = 30;
inline constexpr int kFlagPositionX = 25;
inline constexpr int kFlagPositionY = 69;
// Columns left of the band, black in every row.
inline constexpr int kFlagBlankColumns = 6;
