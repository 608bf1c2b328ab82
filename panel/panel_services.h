// The host's table of panel services, as the modules call it.
//
// The host writes the table's address into ImportTable entry 0; a module reads
// that entry afresh on every call and calls slot n of the table found there.
// Every argument and result is one 32-bit word or an address.
#pragma once

#include "panel/gauge_records.h"

// Slots the modules call. Every other slot of the table is the host's and is
// never called by a module.
enum PanelServiceSlot : uint32_t {
    SERVICE_QUERY_ELEMENTS = 24,
    SERVICE_INSTALL_ELEMENTS = 25,
    SERVICE_INITIALIZE_ELEMENTS = 26,
    SERVICE_UPDATE_ELEMENTS = 27,
    SERVICE_GENERATE_ELEMENTS = 28,
    SERVICE_DRAW_ELEMENTS = 29,
    SERVICE_KILL_ELEMENTS = 31,
    SERVICE_INSTALL_MOUSE_RECTS = 32,
    SERVICE_REGISTER_MOUSE_RECTS = 33,
    SERVICE_UNREGISTER_MOUSE_RECTS = 34,
    SERVICE_BIND_VAR = 38,
    SERVICE_REFRESH_VAR = 40,
};

// Number of slots in a host's table: enough for every slot above.
constexpr uint32_t PANEL_SERVICE_SLOT_COUNT = 48;

typedef void(GAUGE_CALL* PanelServiceEntry)(void);

struct PanelServices {
    PanelServiceEntry slot[PANEL_SERVICE_SLOT_COUNT];
};

// Signatures of the slots above.
typedef uint32_t(GAUGE_CALL* QueryElementsFn)(ElementHeader* element);
typedef uint32_t(GAUGE_CALL* InstallElementsFn)(ElementHeader* element, uint32_t parameter);
typedef uint32_t(GAUGE_CALL* ElementServiceFn)(ElementHeader* element);
typedef uint32_t(GAUGE_CALL* GenerateElementsFn)(ElementHeader* element, uint32_t parameter);
typedef uint32_t(GAUGE_CALL* InstallMouseRectsFn)(MouseRect* mouse, GaugeHeader* header, void* image_plus_4);
typedef uint32_t(GAUGE_CALL* MouseRectsFn)(MouseRect* mouse, GaugeHeader* header);
typedef uint32_t(GAUGE_CALL* VarServiceFn)(ModuleVar* var);
