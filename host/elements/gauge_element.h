// One element of a loaded gauge as the host keeps it: the record's fields
// read once at install, the bitmaps of its states, and what the last update
// decided.
#pragma once

#include <cstdint>
#include <vector>

#include "host/elements/bitmap_image.h"
#include "host/backend/module_backend.h"
#include "host/elements/needle_angle.h"

// What an active failure key does to an element, by action code.
enum FailureAction : uint32_t {
    FAILURE_ACTION_HOLD = 1,  // the element keeps its last state or angle
    FAILURE_ACTION_HIDE = 2,  // the element is not drawn
};

struct FailureEntry {
    uint32_t key;
    uint32_t action;
};

struct GaugeElement {
    ModuleAddress address = 0;
    uint32_t type = 0;
    uint32_t resource_id = 0;
    int position_x = 0, position_y = 0;
    int pivot_x = 0, pivot_y = 0;
    uint32_t image_flags = 0;
    std::vector<FailureEntry> failures;

    // Needles and icons: the element's own ModuleVar and callback.
    ModuleAddress var = 0;
    uint32_t var_id = 0;
    ModuleAddress callback = 0;
    std::vector<CalibrationPoint> table;  // needles with a table
    uint32_t state_count = 1;             // icons

    std::vector<BitmapImage> images;  // one per icon state, else one

    // Set by a viewer that hides the element from its own pictures only.
    bool concealed = false;

    // Set by update.
    uint32_t state = 0;
    double angle = 0.0;
    bool hidden = false;
    double last_result = 0.0;
};

// The action for the failure keys now active, 0 when none applies.
uint32_t ActiveFailureAction(const GaugeElement& element, const std::vector<uint32_t>& active_keys);

// "static image", "needle" or "icon" for an element record's type; `unknown`
// for any other type.
const char* ElementKindName(uint32_t type, const char* unknown);
