// What a host must find in each gauge module file, as data: one table per
// module, read by the checks. A value of zero in a field the record does not
// carry means "not used by this element".
// Kept apart from the module sources on purpose: values copied from a module's own headers would check nothing.
#pragma once

#include <cstdint>

enum ElementKind : uint32_t { KIND_STATIC_IMAGE = 0, KIND_NEEDLE = 1, KIND_ICON = 4 };

struct ExpectedFailure {
    uint32_t key;
    uint32_t action;
};

// A failure list, calibration table or callback named by label: elements with
// the same label must point at the same record, different labels at
// different records. A null label means the field is null.
struct ExpectedFailureList {
    const char* label;
    const ExpectedFailure* records;  // the records before the end record
    uint32_t count;                  // how many; the all-zero end record follows them
};

struct ExpectedCalibrationPoint {
    int32_t x;
    int32_t y;
    double value;
};

struct ExpectedElement {
    const char* name;
    ElementKind kind;
    uint32_t resource_id;
    int32_t position_x, position_y;
    int32_t pivot_x, pivot_y;
    const ExpectedFailureList* failures;  // null: the field is null
    uint32_t image_flags;
    // Needles and icons
    uint32_t var_id;
    const char* callback;  // label, see above
    // Icons
    uint32_t state_count;
    // Needles
    int32_t aux_point_x, aux_point_y;
    const char* table;  // label of the calibration table, null for none
};

struct ExpectedMouseRect {
    uint32_t rect_type;
    int32_t box_x, box_y, box_w, box_h;
    int32_t cursor;
    uint32_t help_id;
    uint32_t event_flags;
    uint32_t event_id;
};

struct ExpectedBitmap {
    uint32_t id;
    int32_t width, height;
    uint32_t bits_per_pixel;
    uint32_t data_size;       // 0: whatever header, palette and rows add up to
    bool all_black;           // every pixel pure black
    bool no_black;            // not one pixel pure black
};

struct ExpectedImport {
    const char* dll;
    const char* function;
    bool required;  // false: allowed but not needed
};

struct ExpectedVersion {
    const char* file_description;
    const char* product_name;
    bool product_name_is_suffix;  // the name only has to end with it
};

struct ExpectedStandaloneVar {
    const char* name;
    uint32_t var_id;
};

struct ModuleExpectation {
    const char* gauge_name;
    uint32_t default_width;
    const ExpectedElement* elements;  // in chain order: each in the next list of the one before
    uint32_t element_count;
    const ExpectedCalibrationPoint* calibration;  // the one table contents every labelled table holds
    uint32_t calibration_count;
    const ExpectedMouseRect* mouse_list;
    uint32_t mouse_count;
    const ExpectedBitmap* bitmaps;
    uint32_t bitmap_count;
    bool has_stop_sound;
    const ExpectedVersion* version;  // null: the module carries no version block
    const ExpectedImport* imports;
    uint32_t import_count;
    const ExpectedStandaloneVar* standalone_vars;
    uint32_t standalone_var_count;
};

// The known modules, and the one with a gauge name (null when unknown).
const ModuleExpectation* const* KnownModules(uint32_t& count);
const ModuleExpectation* FindModuleExpectation(const char* gauge_name);
