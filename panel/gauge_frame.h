// The frame every gauge module shares: the two exported records, the seven
// plain gauge routines and the module hooks.
//
// A gauge module supplies the three records the routines hand to the host:
// its GaugeHeader, its top ElementList and its MouseList. A gauge that adds
// work to a routine does it first and then calls the plain routine here.
#pragma once

#include "panel/gauge_records.h"
#include "panel/panel_services.h"

#if defined(_WIN32)
#define GAUGE_EXPORT
#else
#define GAUGE_EXPORT __attribute__((visibility("default")))
#endif

// Supplied by each gauge module.
extern GaugeHeader ModuleGaugeHeader;
extern ElementHeader* ModuleElements[];
extern MouseRect MouseList[];

// The two exports, the host's way in.
extern "C" GAUGE_EXPORT ModuleLinkage Linkage;
extern "C" GAUGE_EXPORT ModuleImportTable ImportTable;

void GAUGE_CALL ModuleStart(void);
void GAUGE_CALL ModuleStop(void);

uint32_t GAUGE_CALL GaugeQuery(void);
uint32_t GAUGE_CALL GaugeInstall(uint32_t parameter);
uint32_t GAUGE_CALL GaugeInitialize(void);
uint32_t GAUGE_CALL GaugeUpdate(void);
uint32_t GAUGE_CALL GaugeGenerate(uint32_t parameter);
uint32_t GAUGE_CALL GaugeDraw(void);
uint32_t GAUGE_CALL GaugeKill(void);

// The host's services table as it stands now: read afresh on every call, since
// the host may write a new address between two calls.
inline PanelServices* CurrentPanelServices(void) {
    return *static_cast<PanelServices* volatile*>(&ImportTable.entries[0].import_ptr);
}

// The typed entry of one service slot.
template <typename Fn>
inline Fn PanelService(PanelServiceSlot slot) {
    return reinterpret_cast<Fn>(CurrentPanelServices()->slot[slot]);
}
