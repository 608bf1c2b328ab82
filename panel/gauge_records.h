// Records shared between a gauge module and the panel host.
//
// Every record is little-endian with 4-byte packing, so a double may sit on a
// 4-byte boundary. The byte tables beside each record are the 32-bit layout the
// host reads; where addresses are 4 bytes wide, static_asserts at the end of
// this file pin every size and offset, so a wrong layout does not compile. On
// 64-bit builds addresses are 8 bytes and the offsets grow accordingly; the
// host takes native offsets from offsetof, never from the tables below.
//
// A reserved field is zero as supplied and belongs to the host.
#pragma once

#include <stdint.h>

// Calling convention of gauge routines, value callbacks and panel services:
// stdcall on 32-bit Windows, the platform default everywhere else.
#if defined(_WIN32) && !defined(_WIN64)
#define GAUGE_CALL __stdcall
#else
#define GAUGE_CALL
#endif

#pragma pack(push, 4)

struct GaugeHeader;
struct ElementHeader;
struct ModuleVar;
struct PanelServices;

// An ElementList is an array of element addresses ended by a null address.
using ElementList = ElementHeader*[];

// Value callback: given the address of an element's ModuleVar, returns the
// icon state, the needle value or the needle angle to show.
typedef double(GAUGE_CALL* ValueCallback)(ModuleVar* var);

// The seven gauge routines. Parameters and results are 32-bit words that the
// module hands on without looking at them.
typedef uint32_t(GAUGE_CALL* GaugeRoutine)(void);
typedef uint32_t(GAUGE_CALL* GaugeRoutineWithParam)(uint32_t parameter);
typedef void(GAUGE_CALL* ModuleHook)(void);
typedef void(GAUGE_CALL* MouseFunction)(void);

// ---------------------------------------------------------------- module frame

// Linkage: exported; the host's way into the module.
//   0  4  module_id      0x13
//   4  4  module_start   ModuleStart
//   8  4  module_stop    ModuleStop
//  12 12  reserved       0, 0, 0
//  24  8  gauges         one GaugeHeader address, then null
struct ModuleLinkage {
    uint32_t module_id;
    ModuleHook module_start;
    ModuleHook module_stop;
    uint32_t reserved[3];
    GaugeHeader* gauges[2];
};

// One entry of the ImportTable: which host table the module wants, and where
// the host writes that table's address.
//   0  4  import_id
//   4  4  import_ptr
struct ImportEntry {
    uint32_t import_id;
    PanelServices* import_ptr;
};

// ImportTable: exported; entry 0 asks for PanelServices, entry 1 ends the table.
//   0  8  entries[0]     {0x0F, written by the host}
//   8  8  entries[1]     {0, null}
struct ModuleImportTable {
    ImportEntry entries[2];
};

// GaugeHeader: one per module, reached through Linkage.
//   0  4  version           610
//   4  4  gauge_name        NUL-terminated name
//   8  4  elements          top ElementList
//  12 28  gauge_query .. gauge_kill, in that order
//  40  4  reserved
//  44  4  default_width     width of the background bitmap
//  48 40  reserved          ten words, the host's
struct GaugeHeader {
    uint32_t version;
    const char* gauge_name;
    ElementHeader** elements;
    GaugeRoutine gauge_query;
    GaugeRoutineWithParam gauge_install;
    GaugeRoutine gauge_initialize;
    GaugeRoutine gauge_update;
    GaugeRoutineWithParam gauge_generate;
    GaugeRoutine gauge_draw;
    GaugeRoutine gauge_kill;
    uint32_t reserved1;
    uint32_t default_width;
    uint32_t reserved2[10];
};

// ---------------------------------------------------------------- elements

enum : uint32_t {
    ELEMENT_STATIC_IMAGE = 0,
    ELEMENT_NEEDLE = 1,
    ELEMENT_ICON = 4,
};

// Failure list entry; a list ends at the first record whose key is 0.
//   0  4  key
//   4  4  action
//   8  4  reserved
struct FailureRecord {
    uint32_t key;
    uint32_t action;
    uint32_t reserved;
};

// ElementHeader: the first 60 bytes of every element record.
//   0  4  element_type   0 static image, 1 needle, 4 icon
//   4  4  resource_id    bitmap (an icon's state 0)
//   8  8  position_x/y   background point where the pivot goes
//  16  8  reserved
//  24  8  pivot_x/y      pivot in the element's own bitmap
//  32  4  gauge          owning GaugeHeader
//  36  4  reserved
//  40  4  next           ElementList drawn over this element, or null
//  44  4  failures       FailureRecord list, or null
//  48  4  image_flags
//  52  8  reserved
struct ElementHeader {
    uint32_t element_type;
    uint32_t resource_id;
    int32_t position_x;
    int32_t position_y;
    uint32_t reserved1[2];
    int32_t pivot_x;
    int32_t pivot_y;
    GaugeHeader* gauge;
    uint32_t reserved2;
    ElementHeader** next;
    FailureRecord* failures;
    uint32_t image_flags;
    uint32_t reserved3[2];
};

// ModuleVar: the binding of one host variable.
//   0  4  var_id
//   4  8  reserved
//  12  8  value          double, written by the host
//  20  8  reserved
struct ModuleVar {
    uint32_t var_id;
    uint32_t reserved1[2];
    double value;
    uint32_t reserved2[2];
};

// NonlinearityEntry: one calibration point of a needle.
//   0  4  x
//   4  4  y
//   8  8  value          double
//  16  8  reserved
struct NonlinearityEntry {
    int32_t x;
    int32_t y;
    double value;
    uint32_t reserved[2];
};

// StaticImageElement: a bitmap drawn unchanged.
//   0 60  header
//  60  4  image          host image record, written during InstallElements
//  64 16  reserved
struct StaticImageElement {
    ElementHeader header;
    void* image;
    uint32_t reserved[4];
};

// NeedleElement: a bitmap turned about its pivot.
//   0 60  header
//  60 28  var
//  88  4  value_callback
//  92 12  reserved
// 104  8  aux_point_x/y
// 112  4  table          first NonlinearityEntry, or null
// 116  4  table_count
// 120 20  reserved
// 140  8  current_angle  double, degrees clockwise, written by the host
// 148 76  reserved
struct NeedleElement {
    ElementHeader header;
    ModuleVar var;
    ValueCallback value_callback;
    uint32_t reserved1[3];
    int32_t aux_point_x;
    int32_t aux_point_y;
    NonlinearityEntry* table;
    uint32_t table_count;
    uint32_t reserved2[5];
    double current_angle;
    uint32_t reserved3[19];
};

// IconElement: one of several bitmaps, chosen by a value.
//   0 60  header
//  60 28  var
//  88  4  value_callback
//  92 20  reserved
// 112  4  state_count
// 116 20  reserved
struct IconElement {
    ElementHeader header;
    ModuleVar var;
    ValueCallback value_callback;
    uint32_t reserved1[5];
    uint32_t state_count;
    uint32_t reserved2[5];
};

// ---------------------------------------------------------------- mouse

enum : uint32_t {
    MOUSE_RECT_END_OF_LIST = 0,
    MOUSE_RECT_PARENT = 1,
    MOUSE_RECT_CHILD = 2,
    MOUSE_RECT_END_OF_PARENT = 3,
};

// MouseRect: one record of a MouseList (parent, children, end of parent, end).
//   0  4  rect_type
//   4 16  box_x, box_y, box_w, box_h
//  20  4  cursor          signed; -1 in parent and end records
//  24  4  help_id
//  28  4  event_flags
//  32  4  event_id
//  36  4  mouse_function
//  40  4  function_data
struct MouseRect {
    uint32_t rect_type;
    int32_t box_x;
    int32_t box_y;
    int32_t box_w;
    int32_t box_h;
    int32_t cursor;
    uint32_t help_id;
    uint32_t event_flags;
    uint32_t event_id;
    MouseFunction mouse_function;
    void* function_data;
};

#pragma pack(pop)

// ---------------------------------------------------------------- constants

enum : uint32_t {
    LINKAGE_MODULE_ID = 0x13,
    IMPORT_ID_PANEL_SERVICES = 0x0F,
    GAUGE_HEADER_VERSION = 610,
    BACKGROUND_RESOURCE_ID = 4096,
    ICON_STATE_RESOURCE_STEP = 3,
};

#if UINTPTR_MAX == 0xFFFFFFFFu
#include <stddef.h>
// Where addresses are 4 bytes the records must match the host's layout exactly.
static_assert(sizeof(ModuleLinkage) == 32, "Linkage is 32 bytes");
static_assert(offsetof(ModuleLinkage, gauges) == 24, "Linkage.gauges at 24");
static_assert(sizeof(ImportEntry) == 8, "ImportTable entry is 8 bytes");
static_assert(sizeof(ModuleImportTable) == 16, "ImportTable is 16 bytes");
static_assert(sizeof(GaugeHeader) == 88, "GaugeHeader is 88 bytes");
static_assert(offsetof(GaugeHeader, gauge_name) == 4, "gauge_name at 4");
static_assert(offsetof(GaugeHeader, elements) == 8, "elements at 8");
static_assert(offsetof(GaugeHeader, gauge_query) == 12, "gauge_query at 12");
static_assert(offsetof(GaugeHeader, gauge_kill) == 36, "gauge_kill at 36");
static_assert(offsetof(GaugeHeader, default_width) == 44, "default_width at 44");
static_assert(sizeof(ElementHeader) == 60, "ElementHeader is 60 bytes");
static_assert(offsetof(ElementHeader, resource_id) == 4, "resource_id at 4");
static_assert(offsetof(ElementHeader, position_x) == 8, "position_x at 8");
static_assert(offsetof(ElementHeader, pivot_x) == 24, "pivot_x at 24");
static_assert(offsetof(ElementHeader, gauge) == 32, "gauge at 32");
static_assert(offsetof(ElementHeader, next) == 40, "next at 40");
static_assert(offsetof(ElementHeader, failures) == 44, "failures at 44");
static_assert(offsetof(ElementHeader, image_flags) == 48, "image_flags at 48");
static_assert(sizeof(StaticImageElement) == 80, "StaticImageElement is 80 bytes");
static_assert(offsetof(StaticImageElement, image) == 60, "image at 60");
static_assert(sizeof(ModuleVar) == 28, "ModuleVar is 28 bytes");
static_assert(offsetof(ModuleVar, value) == 12, "ModuleVar.value at 12");
static_assert(sizeof(NeedleElement) == 224, "NeedleElement is 224 bytes");
static_assert(offsetof(NeedleElement, var) == 60, "needle var at 60");
static_assert(offsetof(NeedleElement, value_callback) == 88, "needle callback at 88");
static_assert(offsetof(NeedleElement, aux_point_x) == 104, "aux_point_x at 104");
static_assert(offsetof(NeedleElement, aux_point_y) == 108, "aux_point_y at 108");
static_assert(offsetof(NeedleElement, table) == 112, "table at 112");
static_assert(offsetof(NeedleElement, table_count) == 116, "table_count at 116");
static_assert(offsetof(NeedleElement, current_angle) == 140, "current_angle at 140");
static_assert(sizeof(IconElement) == 136, "IconElement is 136 bytes");
static_assert(offsetof(IconElement, var) == 60, "icon var at 60");
static_assert(offsetof(IconElement, value_callback) == 88, "icon callback at 88");
static_assert(offsetof(IconElement, state_count) == 112, "state_count at 112");
static_assert(sizeof(NonlinearityEntry) == 24, "NonlinearityEntry is 24 bytes");
static_assert(offsetof(NonlinearityEntry, value) == 8, "entry value at 8");
static_assert(sizeof(FailureRecord) == 12, "FailureRecord is 12 bytes");
static_assert(sizeof(MouseRect) == 44, "MouseRect is 44 bytes");
static_assert(offsetof(MouseRect, cursor) == 20, "cursor at 20");
static_assert(offsetof(MouseRect, event_id) == 32, "event_id at 32");
static_assert(offsetof(MouseRect, function_data) == 40, "function_data at 40");
#endif
