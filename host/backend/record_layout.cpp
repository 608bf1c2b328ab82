/*
 * Holds two constant RecordLayout tables, one per kind of module, and hands out references to
 * them. The native table is computed by the compiler from the structs in panel/gauge_records.h, so
 * it follows any change to them; the PE32 table is written out as numbers and does not. Both are
 * filled by position, so their values must stand in the order RecordLayout declares its fields.
 */
#include "host/backend/record_layout.h"

#include <cstddef>

#include "panel/gauge_records.h"

namespace {

// Every field is a uint32_t, so two swapped values still compile, and one left off the end
// silently becomes 0. The sizeof values are the address width and the record sizes; the others are
// offsets from the start of a record.
const RecordLayout kNative = {
    sizeof(void*),
    offsetof(ModuleLinkage, module_id), offsetof(ModuleLinkage, gauges),
    sizeof(ImportEntry), offsetof(ImportEntry, import_id), offsetof(ImportEntry, import_ptr),
    offsetof(GaugeHeader, version), offsetof(GaugeHeader, gauge_name), offsetof(GaugeHeader, elements),
    offsetof(GaugeHeader, gauge_query), offsetof(GaugeHeader, gauge_install),
    offsetof(GaugeHeader, gauge_initialize), offsetof(GaugeHeader, gauge_update),
    offsetof(GaugeHeader, gauge_generate), offsetof(GaugeHeader, gauge_draw), offsetof(GaugeHeader, gauge_kill),
    offsetof(GaugeHeader, default_width),
    offsetof(ElementHeader, element_type), offsetof(ElementHeader, resource_id),
    offsetof(ElementHeader, position_x), offsetof(ElementHeader, position_y),
    offsetof(ElementHeader, pivot_x), offsetof(ElementHeader, pivot_y),
    offsetof(ElementHeader, gauge), offsetof(ElementHeader, next), offsetof(ElementHeader, failures),
    offsetof(ElementHeader, image_flags),
    offsetof(StaticImageElement, image),
    offsetof(NeedleElement, var), offsetof(NeedleElement, value_callback),
    offsetof(NeedleElement, aux_point_x), offsetof(NeedleElement, aux_point_y),
    offsetof(NeedleElement, table), offsetof(NeedleElement, table_count), offsetof(NeedleElement, current_angle),
    offsetof(IconElement, var), offsetof(IconElement, value_callback), offsetof(IconElement, state_count),
    offsetof(ModuleVar, var_id), offsetof(ModuleVar, value),
    sizeof(NonlinearityEntry), offsetof(NonlinearityEntry, x), offsetof(NonlinearityEntry, y),
    offsetof(NonlinearityEntry, value),
    sizeof(FailureRecord), offsetof(FailureRecord, key), offsetof(FailureRecord, action),
    sizeof(MouseRect), offsetof(MouseRect, rect_type),
    offsetof(MouseRect, box_x), offsetof(MouseRect, box_y), offsetof(MouseRect, box_w), offsetof(MouseRect, box_h),
    offsetof(MouseRect, cursor), offsetof(MouseRect, help_id), offsetof(MouseRect, event_flags),
    offsetof(MouseRect, event_id), offsetof(MouseRect, mouse_function), offsetof(MouseRect, function_data),
};

// The gauge format's own byte tables.
const RecordLayout kPe32 = {
    4,
    0, 24,
    8, 0, 4,
    0, 4, 8,
    12, 16, 20, 24, 28, 32, 36,
    44,
    0, 4, 8, 12, 24, 28, 32, 40, 44, 48,
    60,
    60, 88, 104, 108, 112, 116, 140,
    60, 88, 112,
    0, 12,
    24, 0, 4, 8,
    12, 0, 4,
    44, 0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40,
};

}  // namespace

const RecordLayout& NativeRecordLayout() { return kNative; }
// Offsets of nested records add up: a needle's variable starts at 60 and a ModuleVar's value at
// 12, so the value lies 72 bytes into the needle.
const RecordLayout& Pe32RecordLayout() { return kPe32; }
