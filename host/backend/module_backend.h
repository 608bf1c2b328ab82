// How the host core reaches a loaded gauge module. The core never touches a
// module record directly: it reads and writes fields by address through this
// interface, with offsets from the backend's RecordLayout, and calls routines
// and value callbacks through it. A native backend (dlopen of an ELF module)
// and an emulated one (a PE32 module on an x86-32 CPU emulator) implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/backend/record_layout.h"

// An address in the module's address space; wide enough for both kinds.
using ModuleAddress = uint64_t;

// The largest module file a backend reads. A gauge is a few hundred
// kilobytes; a file past this is no gauge, and reading it whole would only
// exhaust memory.
constexpr uint64_t kMostModuleFileBytes = 64 << 20;

// The host core's side of the panel services: the backend turns a module's
// call of slot `slot` into this call, with each argument widened to 64 bits
// (addresses in the module's address space, 32-bit words zero-extended).
class PanelServiceHandler {
public:
    virtual ~PanelServiceHandler() = default;
    virtual uint32_t OnService(uint32_t slot, const ModuleAddress* args, size_t arg_count) = 0;
    // The bytes of pixels the last OnService drew: host work a backend
    // counts toward the module's call.
    virtual uint64_t LastServiceDrawnBytes() const { return 0; }
};

// What a module's calls are measured in. Guest instructions are the same on
// every run of the same module and flight; a native call can only be timed,
// and its time varies from run to run.
enum class CostUnit { kInstructions, kNanoseconds };

// A failed call: an emulation fault, an unknown import or service slot.
struct CallError {
    std::string message;
};

class ModuleBackend {
public:
    virtual ~ModuleBackend() = default;

    virtual const RecordLayout& layout() const = 0;
    // Addresses of the two exported records.
    virtual ModuleAddress linkage() const = 0;
    virtual ModuleAddress import_table() const = 0;
    // The module's file path as loaded.
    virtual const std::string& path() const = 0;

    // Memory of the module, by address. False when the range is not mapped.
    virtual bool Read(ModuleAddress address, void* out, size_t size) const = 0;
    virtual bool Write(ModuleAddress address, const void* data, size_t size) = 0;

    // Builds the services table that forwards every slot to `handler` and
    // returns its address in the module's address space, for ImportTable
    // entry 0. Slots the modules never use report themselves as errors.
    virtual ModuleAddress InstallServices(PanelServiceHandler* handler) = 0;

    // Calls a gauge routine with 0 or 1 word arguments; the result word.
    virtual bool CallRoutine(ModuleAddress routine, const uint32_t* args, size_t arg_count, uint32_t* result,
                             CallError* error) = 0;
    // Calls a value callback with the address of a ModuleVar; the double result.
    virtual bool CallValueCallback(ModuleAddress callback, ModuleAddress var, double* result, CallError* error) = 0;

    // A resource of the module (numeric id or name, and type), copied out.
    // Integer ids are passed as MAKEINTRESOURCE-style small values in `name`/`type`.
    virtual bool LoadResource(const char* name, const char* type, std::vector<uint8_t>* data) const = 0;

    // Whether an address lies in the module's code (for checking routine addresses).
    virtual bool IsCode(ModuleAddress address) const = 0;

    // What the module's calls cost, as a running count that only grows: the
    // difference across a call is that call's cost. In cost_unit(): guest
    // instructions on the emulated CPU, nanoseconds natively.
    virtual uint64_t CostCount() const = 0;
    virtual CostUnit cost_unit() const = 0;

    // Field helpers on top of Read/Write.
    bool ReadU32(ModuleAddress address, uint32_t* value) const { return Read(address, value, 4); }
    bool ReadI32(ModuleAddress address, int32_t* value) const { return Read(address, value, 4); }
    bool ReadDouble(ModuleAddress address, double* value) const { return Read(address, value, 8); }
    bool WriteDouble(ModuleAddress address, double value) { return Write(address, &value, 8); }
    bool WriteU32(ModuleAddress address, uint32_t value) { return Write(address, &value, 4); }
    bool ReadAddress(ModuleAddress address, ModuleAddress* value) const {
        *value = 0;
        return Read(address, value, layout().address_size);
    }
    bool WriteAddress(ModuleAddress address, ModuleAddress value) {
        return Write(address, &value, layout().address_size);
    }
    // A NUL-terminated string of at most `limit` bytes.
    bool ReadString(ModuleAddress address, std::string* out, size_t limit = 256) const {
        out->clear();
        for (size_t i = 0; i < limit; ++i) {
            char c;
            if (!Read(address + i, &c, 1)) return false;
            if (c == 0) return true;
            out->push_back(c);
        }
        return false;
    }
};
