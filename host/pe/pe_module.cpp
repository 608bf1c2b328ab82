// Loading a PE32 gauge module into the emulated CPU and serving the host
// core's calls on it.
#include "host/pe/pe_module.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "host/pe/pe_backend.h"
#include "host/pe/pe_dsound.h"
#include "panel/panel_services.h"
#include "encoding/hex_text.h"
#include "encoding/regular_file.h"

namespace {

constexpr uint32_t kPage = 0x1000;
// An image below this address is not accepted, which also means a loaded base is never zero.
constexpr uint32_t kLowestBase = 0x00400000;
// Used when the preferred base does not fit and the caller asked for no particular one.
constexpr uint32_t kFallbackBase = 0x10000000;

// Arguments of each service slot the modules call, for the stdcall clean-up.
struct ServiceSlot {
    uint32_t slot;
    // Counted in 32-bit words, as the trap removes them from the guest stack.
    uint32_t arg_words;
    const char* name;
};
// A slot not listed here still gets a trap, with an empty handler and no argument words.
// InstallServices copies arguments into an array of 8, so no entry may have more than that.
const ServiceSlot kServiceSlots[] = {
    {SERVICE_QUERY_ELEMENTS, 1, "QueryElements"},
    {SERVICE_INSTALL_ELEMENTS, 2, "InstallElements"},
    {SERVICE_INITIALIZE_ELEMENTS, 1, "InitializeElements"},
    {SERVICE_UPDATE_ELEMENTS, 1, "UpdateElements"},
    {SERVICE_GENERATE_ELEMENTS, 2, "GenerateElements"},
    {SERVICE_DRAW_ELEMENTS, 1, "DrawElements"},
    {SERVICE_KILL_ELEMENTS, 1, "KillElements"},
    {SERVICE_INSTALL_MOUSE_RECTS, 3, "InstallMouseRects"},
    {SERVICE_REGISTER_MOUSE_RECTS, 2, "RegisterMouseRects"},
    {SERVICE_UNREGISTER_MOUSE_RECTS, 2, "UnregisterMouseRects"},
    {SERVICE_BIND_VAR, 1, "BindVar"},
    {SERVICE_REFRESH_VAR, 1, "RefreshVar"},
};

// The size limit is passed to the reader, so an oversized file is turned down there. Its message
// reaches the caller unchanged, without the prefix that PeModule::Fail adds.
bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    std::string text;
    if (!ReadRegularFile(path, "gauge module", kMostModuleFileBytes, &text, error)) return false;
    bytes->assign(text.begin(), text.end());
    return true;
}

// Follows the Windows convention that a resource name whose value fits in 16 bits is a number and
// not a pointer: the value 0x65 gives id 101. Such a value must never be read as text.
PeResourceKey KeyOf(const char* text) {
    uintptr_t value = reinterpret_cast<uintptr_t>(text);
    if ((value >> 16) == 0) return {true, static_cast<uint16_t>(value), ""};
    return {false, 0, text};
}

// Read access is granted whatever the section's flags say; write and execute follow them.
uint32_t SectionAccess(const PeSection& s) {
    uint32_t access = GUEST_READ;
    if (s.characteristics & PE_SCN_WRITE) access |= GUEST_WRITE;
    if (s.characteristics & PE_SCN_EXECUTE) access |= GUEST_EXECUTE;
    return access;
}

// A gauge module running on its own emulated CPU. Addresses it hands out are guest addresses
// widened to ModuleAddress, so they go through Read and Write and are not host pointers.
class PeModule final : public ModuleBackend {
public:
    bool Load(const std::string& path, uint32_t requested_base, const PeRunOptions& options, std::string* error);

    const RecordLayout& layout() const override { return Pe32RecordLayout(); }
    ModuleAddress linkage() const override { return linkage_; }
    ModuleAddress import_table() const override { return import_table_; }
    const std::string& path() const override { return state_.path; }

    bool Read(ModuleAddress address, void* out, size_t size) const override {
        return state_.cpu->Read(address, out, size);
    }
    bool Write(ModuleAddress address, const void* data, size_t size) override {
        return state_.cpu->Write(address, data, size);
    }

    ModuleAddress InstallServices(PanelServiceHandler* handler) override;
    bool CallRoutine(ModuleAddress routine, const uint32_t* args, size_t arg_count, uint32_t* result,
                     CallError* error) override;
    bool CallValueCallback(ModuleAddress callback, ModuleAddress var, double* result, CallError* error) override;
    bool LoadResource(const char* name, const char* type, std::vector<uint8_t>* data) const override;
    bool IsCode(ModuleAddress address) const override { return state_.cpu->IsExecutable(address); }
    uint64_t CostCount() const override { return state_.cpu->guest_instructions(); }
    CostUnit cost_unit() const override { return CostUnit::kInstructions; }

private:
    bool Fail(std::string* error, const std::string& message) {
        *error = state_.path + ": " + message;
        return false;
    }
    bool MapImage(std::string* error);
    bool BindImports(std::string* error);
    bool FindExports(std::string* error);
    bool CallDllMain(std::string* error);
    // Unlike Fail, accepts a null `error`, for callers that want just the outcome.
    bool CallFailed(const char* what, ModuleAddress address, const std::string& message, CallError* error) const {
        if (error) error->message = state_.path + ": " + what + " at " + HexText(address) + ": " + message;
        return false;
    }

    // The import handlers keep a pointer to this member, so a PeModule must stay at one address
    // once loaded; the openers below create it on the heap.
    PeModuleState state_;
    ModuleAddress linkage_ = 0;
    ModuleAddress import_table_ = 0;
    // The guest address of the table built for each handler, keyed by the handler's own address.
    std::map<PanelServiceHandler*, uint32_t> service_tables_;
};

// Parses, places and relocates the image on the host side, then creates the CPU, maps the image
// and runs the module's entry routine. A `requested_base` of zero means no preference.
bool PeModule::Load(const std::string& path, uint32_t requested_base, const PeRunOptions& options,
                    std::string* error) {
    // Set before anything can go wrong, because Fail puts the path into its messages.
    state_.path = path;
    state_.max_sound_buffers = options.max_sound_buffers;
    state_.max_sound_bytes = options.max_sound_bytes;
    state_.max_sound_devices = options.max_sound_devices;
    size_t slash = path.find_last_of('/');
    state_.file_name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<uint8_t> file;
    if (!ReadFile(path, &file, error)) return false;
    std::string message;
    if (!ParsePeImage(file, &state_.image, &message)) return Fail(error, message);

    PeImage& image = state_.image;
    uint32_t base = requested_base ? requested_base : image.image_base;
    // The end is computed in 64 bits, so a high base cannot wrap past the check.
    auto fits = [&](uint32_t at) {
        return at >= kLowestBase && at % 0x10000 == 0 && uint64_t(at) + image.size_of_image <= kGuestReservedStart;
    };
    // A preferred base of 0x00010000, for example, lies below the lowest base and is replaced by
    // 0x10000000. An explicit request is never replaced: it fits or the load fails.
    if (!requested_base && !fits(base)) base = kFallbackBase;
    if (!fits(base))
        return Fail(error, "cannot load at " + HexText(base) + ": the image must lie between " + HexText(kLowestBase) +
                               " and " + HexText(kGuestReservedStart) + " on a 64 KiB boundary");
    // Must come before MapImage, which copies the patched bytes into the guest. An image without
    // relocations is refused here if its base had to change.
    if (!RelocatePeImage(&image, base, &message)) return Fail(error, message);
    state_.base = base;

    state_.cpu = GuestCpu::Create(&message);
    if (!state_.cpu) return Fail(error, message);
    // Set before DllMain, the first guest code to run, so that the limits cover it too.
    state_.cpu->SetLimits(options.limits);
    // The order matters: BindImports writes the stub addresses into the host's copy, MapImage then
    // copies that to the guest, and DllMain may call its imports at once. Each step runs only if
    // the one before succeeded.
    return BindImports(error) && MapImage(error) && FindExports(error) && CallDllMain(error);
}

// Maps the headers and each section with its own access rights. Gaps between sections are not
// mapped here.
bool PeModule::MapImage(std::string* error) {
    const PeImage& image = state_.image;
    std::string message;
    // Map returns a host pointer to the new guest memory, so the content can be written although
    // the guest may only read it.
    uint8_t* headers = state_.cpu->Map(state_.base, image.size_of_headers, GUEST_READ, &message);
    if (!headers) return Fail(error, message);
    memcpy(headers, image.memory.data(), image.size_of_headers);
    for (const PeSection& s : image.sections) {
        // Rounds up to whole pages: 0x1234 becomes 0x2000. The parser demands a section alignment
        // of at least a page, so the rounded size cannot reach into the next section.
        uint32_t size = (s.virtual_size + kPage - 1) & ~(kPage - 1);
        uint8_t* at = state_.cpu->Map(state_.base + s.rva, size, SectionAccess(s), &message);
        if (!at) return Fail(error, "section " + s.name + ": " + message);
        // The source is the laid-out image, already zero beyond the section's file bytes, so the
        // rest of the last page needs no clearing.
        memcpy(at, image.memory.data() + s.rva, std::min<size_t>(size, image.memory.size() - s.rva));
    }
    return true;
}

// Gives each import a trap stub in the guest and puts the stub's address in the import's address
// table slot.
bool PeModule::BindImports(std::string* error) {
    for (const PeImport& import : state_.image.imports) {
        // Imports by ordinal are looked up as "#" and the number, for example "#17".
        std::string name = import.name.empty() ? "#" + std::to_string(import.ordinal) : import.name;
        const PeSystemCall* call = FindPeSystemCall(import.dll, name);
        TrapHandler handler;
        if (call) {
            PeModuleState* state = &state_;
            handler = [state, call](const uint32_t* args, uint32_t* result, std::string* message) {
                return call->handler(*state, args, result, message);
            };
        }
        // A routine without a matching system call does not fail the load: it is bound to a trap
        // with an empty handler, named after library and routine.
        uint32_t stub = state_.cpu->AddTrap(import.dll + "!" + name, call ? call->arg_words : 0, std::move(handler));
        if (stub == 0) return Fail(error, "too many imports");
        // Goes to the host's copy, not to guest memory, and so has no effect once the image is
        // mapped. ParseImports checked that the 4 bytes lie inside.
        memcpy(state_.image.memory.data() + import.iat_rva, &stub, 4);
    }
    return true;
}

// Finds the two records a gauge module must export. Zero can stand for "not found" because the
// base is never zero.
bool PeModule::FindExports(std::string* error) {
    for (const PeExport& e : state_.image.exports) {
        if (e.name == "Linkage") linkage_ = state_.base + e.rva;
        if (e.name == "ImportTable") import_table_ = state_.base + e.rva;
    }
    if (!linkage_ || !import_table_)
        return Fail(error, std::string("exports no \"") + (linkage_ ? "ImportTable" : "Linkage") +
                               "\" record: not a gauge module");
    return true;
}

// Runs the entry routine with the module's base, the attach reason and a null third argument. A
// module without one counts as attached.
bool PeModule::CallDllMain(std::string* error) {
    if (state_.image.entry_rva == 0) return true;
    uint32_t args[] = {state_.base, 1 /* DLL_PROCESS_ATTACH */, 0};
    uint32_t result = 0;
    std::string message;
    if (!state_.cpu->Call(state_.base + state_.image.entry_rva, args, 3, &result, &message))
        return Fail(error, "DllMain failed: " + message);
    // A zero result is the module's own refusal, distinct from a call that could not be completed,
    // and it fails the load as well.
    if (result == 0) return Fail(error, "DllMain refused to attach the module (returned 0)");
    return true;
}

// Builds a guest table of 32-bit routine addresses, one per service slot, through which the module
// calls `handler`. Asking again for the same handler returns the same table. Zero means guest
// memory ran out; nothing is remembered then, so a later call tries again.
ModuleAddress PeModule::InstallServices(PanelServiceHandler* handler) {
    auto known = service_tables_.find(handler);
    if (known != service_tables_.end()) return known->second;
    uint32_t table = state_.cpu->Allocate(4 * PANEL_SERVICE_SLOT_COUNT);
    if (table == 0) return 0;
    // The table is filled straight through host memory, 4 bytes a slot, to match the guest's
    // pointer size.
    uint32_t* slots = reinterpret_cast<uint32_t*>(state_.cpu->HostPointer(table));
    for (uint32_t slot = 0; slot < PANEL_SERVICE_SLOT_COUNT; ++slot) {
        const ServiceSlot* known_slot = nullptr;
        for (const ServiceSlot& s : kServiceSlots)
            if (s.slot == slot) known_slot = &s;
        TrapHandler forward;
        std::string name = "panel service slot " + std::to_string(slot);
        uint32_t arg_words = 0;
        if (known_slot) {
            name += std::string(" (") + known_slot->name + ")";
            arg_words = known_slot->arg_words;
            GuestCpu* cpu = state_.cpu.get();
            // The handler is captured as a plain pointer, so it must stay alive for as long as the
            // module can call through this table.
            forward = [handler, slot, arg_words, cpu](const uint32_t* args, uint32_t* result, std::string*) {
                // The guest passes 32-bit words while the handler takes ModuleAddress values, so
                // each one is widened.
                ModuleAddress wide[8];
                for (uint32_t i = 0; i < arg_words; ++i) wide[i] = args[i];
                *result = handler->OnService(slot, wide, arg_words);
                // Charged after the service has run, since the number of bytes drawn is known only
                // then.
                cpu->ChargeBytes(handler->LastServiceDrawnBytes());
                return true;
            };
        }
        slots[slot] = state_.cpu->AddTrap(name, arg_words, std::move(forward));
    }
    service_tables_[handler] = table;
    return table;
}

bool PeModule::CallRoutine(ModuleAddress routine, const uint32_t* args, size_t arg_count, uint32_t* result,
                           CallError* error) {
    // Checked before the cast below, which would drop the high bits: 0x100401000 would turn into a
    // call to 0x00401000.
    if (routine > 0xFFFFFFFFu) return CallFailed("routine", routine, "not a 32-bit address", error);
    std::string message;
    uint32_t eax = 0;
    if (!state_.cpu->Call(static_cast<uint32_t>(routine), args, arg_count, &eax, &message))
        return CallFailed("routine", routine, message, error);
    // The result is optional, and it is left untouched when the call fails.
    if (result) *result = eax;
    return true;
}

// Calls a guest routine that takes the variable's address as its one argument and returns a
// double. Both addresses must fit in 32 bits before they are narrowed.
bool PeModule::CallValueCallback(ModuleAddress callback, ModuleAddress var, double* result, CallError* error) {
    if (callback > 0xFFFFFFFFu || var > 0xFFFFFFFFu)
        return CallFailed("value callback", callback, "not a 32-bit address", error);
    uint32_t arg = static_cast<uint32_t>(var);
    std::string message;
    if (!state_.cpu->CallForDouble(static_cast<uint32_t>(callback), &arg, 1, result, &message))
        return CallFailed("value callback", callback, message, error);
    return true;
}

// Looks up by type first, then by name, either of which may be a number in pointer form. A null
// argument and a resource that is not found both give false, without a message.
bool PeModule::LoadResource(const char* name, const char* type, std::vector<uint8_t>* data) const {
    PeResource found;
    if (!name || !type ||
        !FindPeResource(state_.image.memory, state_.image.resource_rva, state_.image.resource_size, KeyOf(type),
                        KeyOf(name), &found))
        return false;
    // Copies out of the host's laid-out image and not out of guest memory, so the caller owns the
    // bytes.
    data->assign(state_.image.memory.begin() + found.data_rva, state_.image.memory.begin() + found.data_rva + found.size);
    return true;
}

}  // namespace

PeModuleState::PeModuleState() = default;
PeModuleState::~PeModuleState() = default;

// Gives a native window a 32-bit handle made from its place in `windows`: the third is 0x00010000
// + 4 * 2 = 0x00010008. A window seen before gets its old handle, and null gives 0. Entries must
// keep their places, or handles the module already holds would change meaning.
uint32_t PeModuleState::GuestWindow(void* native) {
    if (!native) return 0;
    for (size_t i = 0; i < windows.size(); ++i)
        if (windows[i] == native) return 0x00010000u + 4u * static_cast<uint32_t>(i);
    windows.push_back(native);
    return 0x00010000u + 4u * static_cast<uint32_t>(windows.size() - 1);
}

// The reverse of GuestWindow. Handle 0 is valid and stands for no window, so a true result can
// come with a null `native`.
bool PeModuleState::NativeWindow(uint32_t guest, void** native) const {
    *native = nullptr;
    if (guest == 0) return true;
    // Wraps for a handle below 0x00010000, but the next line refuses such a handle before the
    // index is used.
    uint32_t index = (guest - 0x00010000u) / 4;
    if (guest < 0x00010000u || guest % 4 != 0 || index >= windows.size()) return false;
    *native = windows[index];
    return true;
}

PeRunOptions DefaultPeRunOptions() {
    PeRunOptions options;
    if (const char* text = getenv("PANELHOST_GUEST_INSTRUCTIONS")) {
        char* end = nullptr;
        unsigned long long count = strtoull(text, &end, 10);
        // The whole text must be a number above zero: "5000" is taken, while "5000x", "0" and an
        // empty value leave the default limit in place.
        if (end != text && *end == 0 && count > 0) options.limits.instructions_per_call = count;
    }
    return options;
}

// Opens the module with the caller's options at its preferred base, or at the fallback if that
// does not fit. On failure the half-loaded module is destroyed and null is returned.
std::unique_ptr<ModuleBackend> OpenPeModuleWith(const std::string& path, const PeRunOptions& options,
                                                std::string* error) {
    std::unique_ptr<PeModule> module(new PeModule());
    if (!module->Load(path, 0, options, error)) return nullptr;
    return module;
}

// Opens the module at exactly `base` with the default options; a base that does not fit is an
// error. Zero leaves the choice to Load.
std::unique_ptr<ModuleBackend> OpenPeModuleAt(const std::string& path, uint32_t base, std::string* error) {
    std::unique_ptr<PeModule> module(new PeModule());
    if (!module->Load(path, base, DefaultPeRunOptions(), error)) return nullptr;
    return module;
}

std::unique_ptr<ModuleBackend> OpenPeModule(const std::string& path, std::string* error) {
    return OpenPeModuleAt(path, 0, error);
}
