// One element of a loaded gauge as the host keeps it: the record's fields
// read once at install, the bitmaps of its states, and what the last update
// decided.
#pragma once

#include <cstdint>
#include <vector>

#include "host/elements/bitmap_image.h"
#include "host/elements/element_vocabulary.h"
#include "host/elements/host_choices.h"
#include "host/backend/module_backend.h"
#include "host/elements/needle_angle.h"

struct FailureEntry {
    uint32_t key;
    uint32_t action;  // the record's action code: 1 hold (keeps its last state or angle), 2 hide
};

struct GaugeElement {
    ModuleAddress address = 0;
    uint32_t type = 0;
    uint32_t resource_id = 0;
    int position_x = 0, position_y = 0;
    int pivot_x = 0, pivot_y = 0;  // as the record gives it; DrawnPivot is what drawing uses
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

    // A needle without a table (a card) under a host that turns cards about
    // their bitmap's centre instead of the record's pivot. Set at install and
    // by update.
    bool pivot_at_image_centre = false;

    // Set by update.
    uint32_t state = 0;
    double angle = 0.0;          // needles: screen rotation from east, in [0, 360)
    double current_angle = 0.0;  // needles: what the host last wrote into current_angle, in its own measure
    bool hidden = false;
    double last_result = 0.0;
};

// An image pixel.
struct ImagePoint {
    int x = 0, y = 0;
    bool operator==(const ImagePoint& other) const { return x == other.x && y == other.y; }
    bool operator!=(const ImagePoint& other) const { return !(*this == other); }
};

// The pixel of the element's bitmap that lies on its position and that it
// turns about: the record's pivot, or the centre of its first bitmap (half
// its size, in whole pixels) when pivot_at_image_centre is set.
ImagePoint DrawnPivot(const GaugeElement& element);

// Whether a host whose card pivot is `card_pivot` turns `element` about its
// bitmap's centre: only a needle without a calibration table.
bool PivotsAtImageCentre(const GaugeElement& element, CardPivot card_pivot);

// The action for the failure keys now active: the first of the element's
// failure records whose key is raised; kNone when none applies.
FailureAction ActiveFailureAction(const GaugeElement& element, const std::vector<uint32_t>& active_keys);
