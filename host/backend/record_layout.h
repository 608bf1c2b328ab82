// Byte offsets of every record field the host reads or writes, per kind of
// module: native modules lay records out with 8-byte addresses, PE32 modules
// with the 4-byte layout the gauge format defines. The host core reads
// records only through these offsets.
#pragma once

#include <cstdint>

struct RecordLayout {
    uint32_t address_size;  // 4 or 8

    // Linkage and ImportTable
    uint32_t linkage_module_id;
    uint32_t linkage_gauges;
    uint32_t import_entry_size;
    uint32_t import_id;
    uint32_t import_ptr;

    // GaugeHeader
    uint32_t header_version;
    uint32_t header_gauge_name;
    uint32_t header_elements;
    uint32_t header_query, header_install, header_initialize, header_update;
    uint32_t header_generate, header_draw, header_kill;
    uint32_t header_default_width;

    // ElementHeader
    uint32_t element_type;
    uint32_t element_resource_id;
    uint32_t element_position_x, element_position_y;
    uint32_t element_pivot_x, element_pivot_y;
    uint32_t element_gauge;
    uint32_t element_next;
    uint32_t element_failures;
    uint32_t element_image_flags;

    // StaticImageElement
    uint32_t static_image;

    // NeedleElement
    uint32_t needle_var;
    uint32_t needle_value_callback;
    uint32_t needle_aux_point_x, needle_aux_point_y;
    uint32_t needle_table;
    uint32_t needle_table_count;
    uint32_t needle_current_angle;

    // IconElement
    uint32_t icon_var;
    uint32_t icon_value_callback;
    uint32_t icon_state_count;

    // ModuleVar
    uint32_t var_id;
    uint32_t var_value;

    // NonlinearityEntry
    uint32_t entry_size;
    uint32_t entry_x, entry_y, entry_value;

    // FailureRecord
    uint32_t failure_size;
    uint32_t failure_key, failure_action;

    // MouseRect
    uint32_t mouse_size;
    uint32_t mouse_rect_type;
    uint32_t mouse_box_x, mouse_box_y, mouse_box_w, mouse_box_h;
    uint32_t mouse_cursor, mouse_help_id, mouse_event_flags, mouse_event_id;
    uint32_t mouse_function, mouse_function_data;
};

// Records as this program's compiler lays them out (native modules).
const RecordLayout& NativeRecordLayout();
// Records with 4-byte addresses (PE32 modules).
const RecordLayout& Pe32RecordLayout();
