// Test support: load a native gauge module the way the host does and stand in
// for the host's panel services with a table that records every call.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <vector>

#include "panel/gauge_records.h"
#include "panel/panel_services.h"
#include "platform/platform.h"

// A loaded module: its two exports, found by name as the host finds them.
class TestModule {
public:
    explicit TestModule(const std::string& path);
    ~TestModule();
    TestModule(const TestModule&) = delete;
    TestModule& operator=(const TestModule&) = delete;

    bool loaded() const { return linkage_ != nullptr && imports_ != nullptr; }
    const std::string& error() const { return error_; }
    ModuleLinkage* linkage() const { return linkage_; }
    ModuleImportTable* imports() const { return imports_; }
    GaugeHeader* header() const { return linkage_->gauges[0]; }
    ElementHeader* background() const { return header()->elements[0]; }
    HMODULE handle() const;

private:
    void* library_ = nullptr;
    ModuleLinkage* linkage_ = nullptr;
    ModuleImportTable* imports_ = nullptr;
    std::string error_;
};

// One recorded service call: the slot and its arguments, as 64-bit words.
struct ServiceCall {
    uint32_t slot;
    std::vector<uintptr_t> args;
    bool operator==(const ServiceCall& other) const { return slot == other.slot && args == other.args; }
};

// Slot recorded when a module calls a slot the modules never use.
constexpr uint32_t kUnexpectedSlot = 0xFFFFFFFF;

// A panel services table whose slots record their calls into `calls` and
// return `result`; at most two live at once. InstallElements stores
// `image_record` into the element's image field, as the host's does.
class RecordingServices {
public:
    RecordingServices();
    ~RecordingServices();
    RecordingServices(const RecordingServices&) = delete;
    RecordingServices& operator=(const RecordingServices&) = delete;

    PanelServices* table() { return &table_; }
    // A callback run inside every recorded call, e.g. to refresh a variable.
    void (*on_call)(const ServiceCall& call, void* context) = nullptr;
    void* on_call_context = nullptr;

    std::vector<ServiceCall> calls;
    uint32_t result = 0;
    void* image_record = nullptr;

private:
    PanelServices table_;
    int bank_ = 0;
};
