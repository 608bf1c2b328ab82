// The values every module must carry, record by record.
#include "tools/pe_verify/module_expectations.h"

#include <cstring>

namespace {

// Holds constant tables of expected values for three gauges and a small test gauge, and looks them
// up by gauge name. Each ModuleExpectation ties its element, mouse, bitmap and other tables
// together by pointer and count, and kModules lists the four for both lookup functions. COUNT
// works on real arrays only; given a pointer, it would yield a wrong number without an error.
#define COUNT(array) static_cast<uint32_t>(sizeof(array) / sizeof((array)[0]))

// ------------------------------------------------------------ shared by the lamps

const ExpectedFailureList kLampFailures = {"LampFailures", nullptr, 0};

// Used by both lamps and the test gauge, so an edit reaches all three. The closing record that
// begins with 0 is included in the count, which makes it 3.
const ExpectedMouseRect kPlainMouseList[] = {
    {1, 0, 0, 0, 0, -1, 0, 0, 0},
    {3, 0, 0, 0, 0, -1, 0, 0, 0},
    {0, 0, 0, 0, 0, -1, 0, 0, 0},
};

// Equal to kOverspeedBitmaps except for the last flag of bitmap 4096, which is why the lamps have
// separate tables.
const ExpectedBitmap kPressBitmaps[] = {
    {4096, 150, 48, 8, 8360, false, false},
    {8192, 150, 48, 8, 8360, true, false},
    {8195, 150, 48, 8, 8360, false, false},
};

// The dark flap lamp shows its whole background, legend and all.
const ExpectedBitmap kOverspeedBitmaps[] = {
    {4096, 150, 48, 8, 8360, false, true},
    {8192, 150, 48, 8, 8360, true, false},
    {8195, 150, 48, 8, 8360, false, false},
};

// Shared by both lamps. SizeofResource is the one entry marked false, since a lamp need not import
// it.
const ExpectedImport kLampImports[] = {
    {"KERNEL32.dll", "GetModuleHandleA", true},
    {"KERNEL32.dll", "FindResourceA", true},
    {"KERNEL32.dll", "LoadResource", true},
    {"KERNEL32.dll", "LockResource", true},
    {"KERNEL32.dll", "SizeofResource", false},  // only if the WAV walk is bounded by the real size
    {"USER32.dll", "FindWindowA", true},
    {"DSOUND.dll", "DirectSoundCreate", true},
};

// ------------------------------------------------------------ TVK_lamp.press

const ExpectedElement kPressElements[] = {
    {"LampBackground", KIND_STATIC_IMAGE, 4096, 0, 0, 0, 0, &kLampFailures, 3, 0, nullptr, 0, 0, 0, nullptr},
    {"LampIcon", KIND_ICON, 8192, 0, 0, 0, 0, &kLampFailures, 7, 0x94, "OilPressureLampValue", 2, 0, 0, nullptr},
};

const ExpectedVersion kPressVersion = {"Flight Simulator 98 Gauge", "oil pressure warning lamp", false};
const ExpectedStandaloneVar kPressVars[] = {{"LampVarA", 1}, {"LampVarB", 141}};

// The initialisers go by position, so a pointer and its count must move together. The nullptr, 0
// pair sits where the dial has its calibration table. The number after the name equals the second
// number in the row of bitmap 4096: 150 here, 293 for the dial, 4 for the test gauge.
const ModuleExpectation kPress = {
    "TVK_lamp.press", 150, kPressElements, COUNT(kPressElements), nullptr, 0,
    kPlainMouseList, COUNT(kPlainMouseList), kPressBitmaps, COUNT(kPressBitmaps), true, &kPressVersion,
    kLampImports, COUNT(kLampImports), kPressVars, COUNT(kPressVars),
};

// ------------------------------------------------------------ TVK_lamp.overspd

const ExpectedElement kOverspeedElements[] = {
    {"LampBackground", KIND_STATIC_IMAGE, 4096, 0, 0, 0, 0, &kLampFailures, 3, 0, nullptr, 0, 0, 0, nullptr},
    {"LampIcon", KIND_ICON, 8192, 0, 0, 0, 0, &kLampFailures, 7, 0x3D, "FlapOverspeedLampValue", 2, 0, 0, nullptr},
};

const ExpectedVersion kOverspeedVersion = {"Flight Simulator 98 Gauge", "flaps overspeed warning lamp", false};
// Only the second number sets this apart from the press lamp: 329 here, 141 there.
const ExpectedStandaloneVar kOverspeedVars[] = {{"LampVarA", 1}, {"LampVarB", 329}};

const ModuleExpectation kOverspeed = {
    "TVK_lamp.overspd", 150, kOverspeedElements, COUNT(kOverspeedElements), nullptr, 0,
    kPlainMouseList, COUNT(kPlainMouseList), kOverspeedBitmaps, COUNT(kOverspeedBitmaps), true, &kOverspeedVersion,
    kLampImports, COUNT(kLampImports), kOverspeedVars, COUNT(kOverspeedVars),
};

// ------------------------------------------------------------ TVK_speed.dial

const ExpectedFailure kDialNeedleFailureRecords[] = {{6, 1}, {3, 2}};
const ExpectedFailure kOffFlagFailureRecords[] = {{6, 2}, {3, 2}};
// The count 2 is written by hand here and in the next list, so adding a record above means
// changing it too. MachCard and PointerDisc share this list.
const ExpectedFailureList kDialNeedleFailures = {"DialNeedleFailures", kDialNeedleFailureRecords, 2};
const ExpectedFailureList kOffFlagFailures = {"OffFlagFailures", kOffFlagFailureRecords, 2};

// The Mach card turns about its own centre, so that the disc hides it
// everywhere but in its window.
const ExpectedElement kDialElements[] = {
    {"DialBackground", KIND_STATIC_IMAGE, 4096, 0, 0, 0, 0, nullptr, 0x4001, 0, nullptr, 0, 0, 0, nullptr},
    {"OffFlag", KIND_ICON, 8195, 25, 69, 0, 0, &kOffFlagFailures, 0x4003, 1, "OffFlagValue", 2, 0, 0, nullptr},
    {"MachCard", KIND_NEEDLE, 8201, 146, 153, 87, 87, &kDialNeedleFailures, 0x4003, 0x40, "MachCardValue", 0, 272, 153,
     nullptr},
    {"IndexPointer", KIND_NEEDLE, 8208, 146, 153, 0, 4, nullptr, 0x4003, 0x74, "KnotsNeedleValue", 0, 272, 153,
     "IndexPointer's KnotsCalibration"},
    {"PointerDisc", KIND_NEEDLE, 8192, 146, 153, 87, 87, &kDialNeedleFailures, 0x4003, 0x3D, "KnotsNeedleValue", 0, 272,
     153, "PointerDisc's KnotsCalibration"},
};

// The values rise from row to row but not evenly: 50 from 100 to 150, 300 from 500 to 800. Read as
// x and y with y downward, the points run clockwise from the top (147, 25) at 0 past the right
// (270, 153) at 150 to (112, 31) at 850, just short of a full turn. IndexPointer and PointerDisc
// both name a calibration, and this one table is the only one the dial has.
const ExpectedCalibrationPoint kKnotsCalibration[] = {
    {147, 25, 0.0},   {219, 51, 100.0}, {270, 153, 150.0}, {229, 247, 200.0}, {118, 275, 300.0},
    {49, 233, 400.0}, {22, 169, 500.0}, {93, 40, 800.0},   {112, 31, 850.0},
};

// Read as x, y, width and height, the two middle rectangles lie side by side: the first ends
// before 216 + 30 = 246 and the second starts at 247, so they do not overlap.
const ExpectedMouseRect kDialMouseList[] = {
    {1, 0, 0, 0, 0, -1, 0xA003, 0, 0},
    {2, 216, 247, 30, 56, 2, 0xA440, 0x20200000, 0x10169},
    {2, 247, 247, 30, 56, 1, 0xA440, 0x20200000, 0x10168},
    {3, 0, 0, 0, 0, -1, 0, 0, 0},
    {0, 0, 0, 0, 0, -1, 0, 0, 0},
};

// Bitmap 8198 has a row here although no entry of kDialElements names it. 8201 is the only one
// with 24 where the others have 8.
const ExpectedBitmap kDialBitmaps[] = {
    {4096, 293, 306, 8, 0, false, false}, {8192, 207, 173, 8, 0, false, false}, {8195, 68, 30, 8, 0, false, false},
    {8198, 68, 30, 8, 0, false, false},   {8201, 169, 169, 24, 0, false, false}, {8208, 101, 10, 8, 0, false, false},
};

// The first text lacks the 98 of the lamps' version and the flag is true, so the two kinds cannot
// share a record.
const ExpectedVersion kDialVersion = {"Flight Simulator Gauge", "airspeed / mach gauge", true};

const ModuleExpectation kDial = {
    "TVK_speed.dial", 293, kDialElements, COUNT(kDialElements), kKnotsCalibration, COUNT(kKnotsCalibration),
    kDialMouseList, COUNT(kDialMouseList), kDialBitmaps, COUNT(kDialBitmaps), false, &kDialVersion,
    nullptr, 0, nullptr, 0,
};

// ------------------------------------------------------------ the frame's test gauge

const ExpectedFailureList kTestFailures = {"TestFailures", nullptr, 0};
const ExpectedElement kTestElements[] = {
    {"TestBackground", KIND_STATIC_IMAGE, 4096, 0, 0, 0, 0, &kTestFailures, 3, 0, nullptr, 0, 0, 0, nullptr},
};
const ExpectedBitmap kTestBitmaps[] = {{4096, 4, 2, 8, 0, false, false}};

// Has no version record, imports or variables, and borrows its mouse list from the lamps.
const ModuleExpectation kTestGauge = {
    "TVK_test.frame", 4, kTestElements, COUNT(kTestElements), nullptr, 0,
    kPlainMouseList, COUNT(kPlainMouseList), kTestBitmaps, COUNT(kTestBitmaps), false, nullptr,
    nullptr, 0, nullptr, 0,
};

// A new gauge is found only once its address is added here; the count follows by itself.
const ModuleExpectation* const kModules[] = {&kPress, &kOverspeed, &kDial, &kTestGauge};

}  // namespace

// The array has no closing null, so callers must stop at count. It is static and must not be
// freed.
const ModuleExpectation* const* KnownModules(uint32_t& count) {
    count = COUNT(kModules);
    return kModules;
}

// The match is exact, so a name with .gau added finds nothing and yields nullptr. gauge_name
// itself must not be null, because strcmp reads it.
const ModuleExpectation* FindModuleExpectation(const char* gauge_name) {
    for (const ModuleExpectation* module : kModules)
        if (std::strcmp(module->gauge_name, gauge_name) == 0) return module;
    return nullptr;
}
