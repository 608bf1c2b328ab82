/*
 * Reads a module's exported records through its backend and stops at the first mismatch, with a
 * message that starts with the module's path. Linkage is checked first because it leads to the
 * GaugeHeader, whose version is tested next, and the import table comes last. Offsets come from
 * the module's layout, so one routine serves differing record layouts. The caller's header address
 * is written only when all checks pass.
 */
#include "host/gauge/module_records.h"

#include <cstdio>

#include "panel/gauge_records.h"

bool CheckModuleRecords(const ModuleBackend& module, ModuleAddress* header, std::string* error) {
    const RecordLayout& L = module.layout();
    const std::string& path = module.path();
    uint32_t module_id = 0;
    if (!module.ReadU32(module.linkage() + L.linkage_module_id, &module_id)) {
        *error = path + ": Linkage cannot be read";
        return false;
    }
    if (module_id != LINKAGE_MODULE_ID) {
        char text[96];
        std::snprintf(text, sizeof text, ": Linkage.module_id is 0x%X, expected 0x13", module_id);
        *error = path + text;
        return false;
    }
    ModuleAddress first = 0, second = 0;
    // The second slot lies one address width further on. It must be null, so a module listing two
    // gauges is refused, as is one listing none.
    if (!module.ReadAddress(module.linkage() + L.linkage_gauges, &first) ||
        !module.ReadAddress(module.linkage() + L.linkage_gauges + L.address_size, &second) || first == 0 ||
        second != 0) {
        *error = path + ": Linkage.gauges must hold exactly one GaugeHeader address followed by null";
        return false;
    }
    uint32_t version = 0;
    if (!module.ReadU32(first + L.header_version, &version)) {
        *error = path + ": the GaugeHeader named by Linkage cannot be read";
        return false;
    }
    if (version != GAUGE_HEADER_VERSION) {
        *error = path + ": GaugeHeader.version is " + std::to_string(version) + ", expected 610";
        return false;
    }
    uint32_t import_id = 0;
    if (!module.ReadU32(module.import_table() + L.import_id, &import_id) || import_id != IMPORT_ID_PANEL_SERVICES) {
        *error = path + ": ImportTable entry 0 must ask for the panel services (import_id 0x0F)";
        return false;
    }
    *header = first;
    return true;
}
