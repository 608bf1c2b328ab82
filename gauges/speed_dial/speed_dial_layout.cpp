// All static data of the airspeed dial: its header, the chain of five
// elements (bottom first: face, OFF flag, Mach card, index pointer, pointer
// disc), the calibration tables, failure lists and mouse areas. Constant
// initialisation only; the host writes the run-time fields.
#include "gauges/speed_dial/speed_dial_layout.h"

#include "gauges/speed_dial/dial_geometry.h"
#include "gauges/speed_dial/speed_dial_values.h"
#include "panel/gauge_frame.h"

extern StaticImageElement DialBackground;
extern IconElement OffFlag;
extern NeedleElement MachCard;
extern NeedleElement IndexPointer;

namespace {

enum : uint32_t {
    DIAL_BACKGROUND_FLAGS = 0x4001,
    DIAL_OVERLAY_FLAGS = 0x4003,  // needles and the icon
};

// Host variables the elements show.
enum : uint32_t {
    OFF_FLAG_VAR = 1,
    MACH_VAR = 0x40,
    INDEX_SPEED_VAR = 0x74,
    AIRSPEED_VAR = 0x3D,
};

constexpr uint32_t kOffFlagStates = 2;

// Columns added to one calibration point's x. Only a purpose-broken test
// build moves a point, to show that the panel checks notice.
#ifndef KNOTS_POINT_MOVED
#define KNOTS_POINT_MOVED -1
#define KNOTS_POINT_MOVED_BY 0
#endif

constexpr NonlinearityEntry KnotsEntry(int i) {
    return {KnotsCalibration[i].x + (i == KNOTS_POINT_MOVED ? KNOTS_POINT_MOVED_BY : 0), KnotsCalibration[i].y,
            KnotsCalibration[i].value, {0, 0}};
}

// Each needle has its own copy: the host writes into the entries' last field.
NonlinearityEntry PointerDiscKnots[] = {
    KnotsEntry(0), KnotsEntry(1), KnotsEntry(2), KnotsEntry(3), KnotsEntry(4),
    KnotsEntry(5), KnotsEntry(6), KnotsEntry(7), KnotsEntry(8),
};
NonlinearityEntry IndexPointerKnots[] = {
    KnotsEntry(0), KnotsEntry(1), KnotsEntry(2), KnotsEntry(3), KnotsEntry(4),
    KnotsEntry(5), KnotsEntry(6), KnotsEntry(7), KnotsEntry(8),
};
static_assert(sizeof(PointerDiscKnots) / sizeof(PointerDiscKnots[0]) == kKnotsPointCount, "one entry per point");
static_assert(sizeof(IndexPointerKnots) / sizeof(IndexPointerKnots[0]) == kKnotsPointCount, "one entry per point");

// Failure key -> action, ended by key 0.
FailureRecord DialNeedleFailures[] = {{6, 1, 0}, {3, 2, 0}, {0, 0, 0}};
FailureRecord OffFlagFailures[] = {{6, 2, 0}, {3, 2, 0}, {0, 0, 0}};

// Each list holds one element: the chain is also the stacking order.
ElementHeader* OffFlagList[] = {&OffFlag.header, nullptr};
ElementHeader* MachCardList[] = {&MachCard.header, nullptr};
ElementHeader* IndexPointerList[] = {&IndexPointer.header, nullptr};
ElementHeader* PointerDiscList[] = {&PointerDisc.header, nullptr};

const char DialGaugeName[] = "TVK_speed.dial";

}  // namespace

ElementHeader* ModuleElements[] = {&DialBackground.header, nullptr};

GaugeHeader ModuleGaugeHeader = {
    GAUGE_HEADER_VERSION, DialGaugeName, ModuleElements,
    GaugeQuery, GaugeInstall, GaugeInitialize, GaugeUpdate, GaugeGenerate, GaugeDraw, GaugeKill,
    0, kFaceWidth, {},
};

// Header fields, in order: element_type, resource_id, position x/y, reserved,
// pivot x/y, gauge, reserved, next, failures, image_flags, reserved.

StaticImageElement DialBackground = {
    {ELEMENT_STATIC_IMAGE, DIAL_FACE_RESOURCE, 0, 0, {0, 0}, 0, 0, &ModuleGaugeHeader, 0,
     OffFlagList, nullptr, DIAL_BACKGROUND_FLAGS, {0, 0}},
    nullptr,  // image: the host's
    {},
};

IconElement OffFlag = {
    {ELEMENT_ICON, OFF_FLAG_SHOWN_RESOURCE, kFlagPositionX, kFlagPositionY, {0, 0}, 0, 0, &ModuleGaugeHeader, 0,
     MachCardList, OffFlagFailures, DIAL_OVERLAY_FLAGS, {0, 0}},
    {OFF_FLAG_VAR, {0, 0}, 0.0, {0, 0}},
    OffFlagValue,
    {},
    kOffFlagStates,
    {},
};

// The card's record names the disc's pivot; a host that turns the card about
// that point draws it about 4 pixels off centre, one that turns it about the
// card's own centre keeps it concentric with the disc (what the host does is
// its choice).
NeedleElement MachCard = {
    {ELEMENT_NEEDLE, MACH_CARD_RESOURCE, kDialCentreX, kDialCentreY, {0, 0}, kCardRecordPivotX, kCardRecordPivotY,
     &ModuleGaugeHeader, 0, IndexPointerList, DialNeedleFailures, DIAL_OVERLAY_FLAGS, {0, 0}},
    {MACH_VAR, {0, 0}, 0.0, {0, 0}},
    MachCardValue,
    {0, 0, 0},
    kNeedleAuxPointX, kNeedleAuxPointY,
    nullptr, 0,  // no table: the callback's result is the angle itself
    {},
    0.0,
    {},
};

NeedleElement IndexPointer = {
    {ELEMENT_NEEDLE, INDEX_POINTER_RESOURCE, kDialCentreX, kDialCentreY, {0, 0}, kIndexPivotX, kIndexPivotY,
     &ModuleGaugeHeader, 0, PointerDiscList, nullptr, DIAL_OVERLAY_FLAGS, {0, 0}},
    {INDEX_SPEED_VAR, {0, 0}, 0.0, {0, 0}},
    KnotsNeedleValue,
    {0, 0, 0},
    kNeedleAuxPointX, kNeedleAuxPointY,
    IndexPointerKnots, kKnotsPointCount,
    {},
    0.0,
    {},
};

NeedleElement PointerDisc = {
    {ELEMENT_NEEDLE, POINTER_DISC_RESOURCE, kDialCentreX, kDialCentreY, {0, 0}, kDiscPivotX, kDiscPivotY,
     &ModuleGaugeHeader, 0, nullptr, DialNeedleFailures, DIAL_OVERLAY_FLAGS, {0, 0}},
    {AIRSPEED_VAR, {0, 0}, 0.0, {0, 0}},
    KnotsNeedleValue,
    {0, 0, 0},
    kNeedleAuxPointX, kNeedleAuxPointY,
    PointerDiscKnots, kKnotsPointCount,
    {},
    0.0,  // current_angle: written by the host, read by MachCardValue
    {},
};

MouseRect MouseList[] = {
    {MOUSE_RECT_PARENT, 0, 0, 0, 0, -1, 0xA003, 0, 0, nullptr, nullptr},
    {MOUSE_RECT_CHILD, 216, 247, 30, 56, 2, 0xA440, 0x20200000, 0x10169, nullptr, nullptr},
    {MOUSE_RECT_CHILD, 247, 247, 30, 56, 1, 0xA440, 0x20200000, 0x10168, nullptr, nullptr},
    {MOUSE_RECT_END_OF_PARENT, 0, 0, 0, 0, -1, 0, 0, 0, nullptr, nullptr},
    {MOUSE_RECT_END_OF_LIST, 0, 0, 0, 0, -1, 0, 0, 0, nullptr, nullptr},
};
