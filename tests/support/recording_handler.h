// A panel services handler that records every call, as the host core's
// would serve them, for tests that drive a module through either backend;
// and the way from Linkage to a gauge's first element.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "host/backend/module_backend.h"
#include "panel/panel_services.h"

struct RecordedService {
    uint32_t slot;
    std::vector<ModuleAddress> args;
    bool operator==(const RecordedService& other) const { return slot == other.slot && args == other.args; }
};

inline std::ostream& operator<<(std::ostream& out, const RecordedService& call) {
    out << "slot " << call.slot << " (";
    for (size_t i = 0; i < call.args.size(); ++i) out << (i ? ", " : "") << "0x" << std::hex << call.args[i] << std::dec;
    return out << ")";
}

// Records each service call and returns `result`. InstallElements stores
// `image_record` in the element's image field, as the host's does; `on_call`
// runs inside every call (e.g. to refresh a variable or run a callback).
class RecordingHandler : public PanelServiceHandler {
public:
    explicit RecordingHandler(ModuleBackend* backend) : backend_(backend) {}

    uint32_t OnService(uint32_t slot, const ModuleAddress* args, size_t arg_count) override {
        calls.push_back({slot, std::vector<ModuleAddress>(args, args + arg_count)});
        if (slot == SERVICE_INSTALL_ELEMENTS)
            backend_->WriteAddress(args[0] + backend_->layout().static_image, image_record);
        if (on_call) on_call(slot, args);
        return result;
    }

    std::vector<RecordedService> calls;
    uint32_t result = 0;
    ModuleAddress image_record = 0;
    std::function<void(uint32_t slot, const ModuleAddress* args)> on_call;

private:
    ModuleBackend* backend_;
};

// Follows Linkage to the module's GaugeHeader.
inline ModuleAddress GaugeHeaderOf(const ModuleBackend& module) {
    ModuleAddress header = 0;
    module.ReadAddress(module.linkage() + module.layout().linkage_gauges, &header);
    return header;
}

// The first element of the list at `list`.
inline ModuleAddress FirstElement(const ModuleBackend& module, ModuleAddress list) {
    ModuleAddress element = 0;
    module.ReadAddress(list, &element);
    return element;
}
