#include "panel/gauge_frame.h"

ModuleLinkage Linkage = {
    LINKAGE_MODULE_ID, ModuleStart, ModuleStop, {0, 0, 0}, {&ModuleGaugeHeader, nullptr},
};

ModuleImportTable ImportTable = {{
    {IMPORT_ID_PANEL_SERVICES, nullptr},
    {0, nullptr},
}};

void GAUGE_CALL ModuleStart(void) {}
void GAUGE_CALL ModuleStop(void) {}

// E, the background element, is the first entry of the top list; GaugeQuery
// reaches it through the header, the others take the list directly.
uint32_t GAUGE_CALL GaugeQuery(void) {
    return PanelService<QueryElementsFn>(SERVICE_QUERY_ELEMENTS)(ModuleGaugeHeader.elements[0]);
}

uint32_t GAUGE_CALL GaugeInstall(uint32_t parameter) {
    ElementHeader* background = ModuleElements[0];
    PanelService<InstallElementsFn>(SERVICE_INSTALL_ELEMENTS)(background, parameter);
    // The host has just stored its image record here; the mouse service wants
    // the address 4 bytes into that record, not what the record holds.
    char* image = static_cast<char*>(reinterpret_cast<StaticImageElement*>(background)->image);
    PanelService<InstallMouseRectsFn>(SERVICE_INSTALL_MOUSE_RECTS)(MouseList, &ModuleGaugeHeader, image + 4);
    return PanelService<MouseRectsFn>(SERVICE_REGISTER_MOUSE_RECTS)(MouseList, &ModuleGaugeHeader);
}

uint32_t GAUGE_CALL GaugeInitialize(void) {
    return PanelService<ElementServiceFn>(SERVICE_INITIALIZE_ELEMENTS)(ModuleElements[0]);
}

uint32_t GAUGE_CALL GaugeUpdate(void) {
    return PanelService<ElementServiceFn>(SERVICE_UPDATE_ELEMENTS)(ModuleElements[0]);
}

uint32_t GAUGE_CALL GaugeGenerate(uint32_t parameter) {
    return PanelService<GenerateElementsFn>(SERVICE_GENERATE_ELEMENTS)(ModuleElements[0], parameter);
}

uint32_t GAUGE_CALL GaugeDraw(void) {
    return PanelService<ElementServiceFn>(SERVICE_DRAW_ELEMENTS)(ModuleElements[0]);
}

uint32_t GAUGE_CALL GaugeKill(void) {
    PanelService<MouseRectsFn>(SERVICE_UNREGISTER_MOUSE_RECTS)(MouseList, &ModuleGaugeHeader);
    return PanelService<ElementServiceFn>(SERVICE_KILL_ELEMENTS)(ModuleElements[0]);
}
