#include "host/native/native_backend.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "encoding/regular_file.h"
#include "host/backend/leak_warning.h"
#include "host/native/native_services.h"
#include "panel/gauge_records.h"
#include "platform/platform_host.h"
#include "platform/sound_device.h"

namespace {

struct Segment {
    uintptr_t begin;
    uintptr_t end;
    bool code;
    bool writable;  // and not made read-only after relocation
};

// The mapped segments of the object loaded at `base`, so that record reads
// that stray outside the module, and writes to its code or constants, fail
// instead of crashing the host.
std::vector<Segment> SegmentsOf(const void* inside) {
    struct Search {
        uintptr_t wanted;
        std::vector<Segment> segments;
    } search{reinterpret_cast<uintptr_t>(inside), {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            Search* s = static_cast<Search*>(data);
            std::vector<Segment> found;
            bool contains = false;
            uintptr_t relro_begin = 0, relro_end = 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& p = info->dlpi_phdr[i];
                if (p.p_type == PT_GNU_RELRO) {
                    relro_begin = info->dlpi_addr + p.p_vaddr;
                    relro_end = relro_begin + p.p_memsz;
                }
                if (p.p_type != PT_LOAD) continue;
                uintptr_t begin = info->dlpi_addr + p.p_vaddr;
                Segment segment{begin, begin + p.p_memsz, (p.p_flags & PF_X) != 0, (p.p_flags & PF_W) != 0};
                if (s->wanted >= segment.begin && s->wanted < segment.end) contains = true;
                found.push_back(segment);
            }
            if (!contains) return 0;
            // The read-only part after relocation is its own, unwritable, segment.
            std::vector<Segment> split;
            for (const Segment& segment : found) {
                if (!segment.writable || relro_end <= segment.begin || relro_begin >= segment.end) {
                    split.push_back(segment);
                    continue;
                }
                if (segment.begin < relro_begin) split.push_back({segment.begin, relro_begin, segment.code, true});
                split.push_back({std::max(segment.begin, relro_begin), std::min(segment.end, relro_end), segment.code,
                                 false});
                if (relro_end < segment.end) split.push_back({relro_end, segment.end, segment.code, true});
            }
            found = split;
            s->segments = found;
            return 1;
        },
        &search);
    return search.segments;
}

class NativeBackend : public ModuleBackend {
public:
    NativeBackend(void* library, std::string path, void* linkage, void* imports)
        : library_(library), path_(std::move(path)), linkage_(linkage), imports_(imports),
          segments_(SegmentsOf(linkage)) {}
    ~NativeBackend() override {
        WarnSoundObjectsLeft(path_, SoundDeviceReclaim(PlatformModuleOf(linkage_)));
        dlclose(library_);
    }

    const RecordLayout& layout() const override { return NativeRecordLayout(); }
    ModuleAddress linkage() const override { return reinterpret_cast<uintptr_t>(linkage_); }
    ModuleAddress import_table() const override { return reinterpret_cast<uintptr_t>(imports_); }
    const std::string& path() const override { return path_; }

    bool Read(ModuleAddress address, void* out, size_t size) const override {
        if (!Mapped(address, size)) return false;
        std::memcpy(out, reinterpret_cast<const void*>(address), size);
        return true;
    }
    bool Write(ModuleAddress address, const void* data, size_t size) override {
        if (!Mapped(address, size, true)) return false;
        std::memcpy(reinterpret_cast<void*>(address), data, size);
        return true;
    }

    ModuleAddress InstallServices(PanelServiceHandler* handler) override {
        handler_ = handler;
        return reinterpret_cast<uintptr_t>(NativeServicesTable());
    }

    bool CallRoutine(ModuleAddress routine, const uint32_t* args, size_t arg_count, uint32_t* result,
                     CallError* error) override {
        if (!IsCode(routine)) return Fail(error, "routine address outside the module's code");
        std::string failure;
        NativeServiceTarget previous = SwapNativeServiceTarget({handler_, &failure});
        if (arg_count == 0)
            *result = reinterpret_cast<GaugeRoutine>(routine)();
        else
            *result = reinterpret_cast<GaugeRoutineWithParam>(routine)(args[0]);
        SwapNativeServiceTarget(previous);
        return failure.empty() || Fail(error, failure);
    }

    bool CallValueCallback(ModuleAddress callback, ModuleAddress var, double* result, CallError* error) override {
        if (!IsCode(callback)) return Fail(error, "value callback address outside the module's code");
        std::string failure;
        NativeServiceTarget previous = SwapNativeServiceTarget({handler_, &failure});
        *result = reinterpret_cast<ValueCallback>(callback)(reinterpret_cast<ModuleVar*>(var));
        SwapNativeServiceTarget(previous);
        return failure.empty() || Fail(error, failure);
    }

    // A native call can only be timed.
    uint64_t CostCount() const override {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }
    CostUnit cost_unit() const override { return CostUnit::kNanoseconds; }

    bool LoadResource(const char* name, const char* type, std::vector<uint8_t>* data) const override {
        HMODULE module = PlatformModuleOf(linkage_);
        HRSRC found = module ? FindResourceA(module, name, type) : nullptr;
        HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
        const uint8_t* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
        if (bytes == nullptr) return false;
        data->assign(bytes, bytes + SizeofResource(module, found));
        return true;
    }

    bool IsCode(ModuleAddress address) const override {
        for (const Segment& s : segments_)
            if (s.code && address >= s.begin && address < s.end) return true;
        return false;
    }

private:
    bool Mapped(ModuleAddress address, size_t size, bool for_writing = false) const {
        for (const Segment& s : segments_)
            if (address >= s.begin && address <= s.end && size <= s.end - address && (s.writable || !for_writing))
                return true;
        return false;
    }
    static bool Fail(CallError* error, const std::string& message) {
        if (error) error->message = message;
        return false;
    }

    void* library_;
    std::string path_;
    void* linkage_;
    void* imports_;
    std::vector<Segment> segments_;
    PanelServiceHandler* handler_ = nullptr;
};

// A truncated file still passes dlopen, which maps its segments past the
// end of the file; the first touch of such a page kills the process with
// SIGBUS. So the file must hold its whole program header table and every
// loaded segment's bytes before it is handed to dlopen.
bool ElfFileIsComplete(const std::string& path, std::string* error) {
    std::string bytes;
    if (!ReadRegularFile(path, "gauge module", kMostModuleFileBytes, &bytes, error)) return false;
    const uint64_t size = bytes.size();
    // A 32-bit ELF file would otherwise read as a 64-bit one cut short.
    if (size > EI_CLASS && bytes[EI_CLASS] == ELFCLASS32) {
        *error = path + ": cannot load as a native gauge module: this is a 32-bit Linux library; build the native "
                        "modules for x86-64, or use the win32 .gau with --backend pe";
        return false;
    }
    Elf64_Ehdr header;
    bool complete = size >= sizeof header;
    if (complete) {
        std::memcpy(&header, bytes.data(), sizeof header);
        complete = header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_phentsize == sizeof(Elf64_Phdr) &&
                   header.e_phoff <= size && uint64_t(header.e_phnum) * sizeof(Elf64_Phdr) <= size - header.e_phoff;
    }
    for (uint16_t i = 0; complete && i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC || segment.p_type == PT_NOTE)
            complete = segment.p_offset <= size && segment.p_filesz <= size - segment.p_offset;
    }
    if (!complete)
        *error = path + ": cannot load as a native gauge module: the ELF file is truncated or its program "
                        "headers are corrupt";
    return complete;
}

// The dynamic loader keeps one copy of a file in a process, recognised by
// device and inode whatever path or link names it, while each placement of
// a module needs records and sound of its own. A file already loaded is
// loaded again from a private copy, removed once mapped.
void* OpenOwnCopy(const std::string& path, std::string* error) {
    void* loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (loaded == nullptr) return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    dlclose(loaded);
    namespace fs = std::filesystem;
    char folder[] = "/tmp/panelhost-module-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        *error = path + ": cannot load a second copy: no private folder in /tmp (" + std::strerror(errno) + ")";
        return nullptr;
    }
    // Under its own file name, which a module uses to find its resources.
    const fs::path copy = fs::path(folder) / fs::path(path).filename();
    std::error_code code;
    void* library = nullptr;
    if (fs::copy_file(path, copy, code)) {
        library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = dlerror();
            *error = path + ": cannot load a second copy as a native gauge module (" + (why ? why : "unknown reason") + ")";
        }
    } else {
        *error = path + ": cannot load a second copy: copying it failed (" + code.message() + ")";
    }
    fs::remove_all(folder, code);
    return library;
}

}  // namespace

std::unique_ptr<ModuleBackend> OpenNativeModule(const std::string& path, std::string* error) {
    if (!ElfFileIsComplete(path, error)) return nullptr;
    // A name without a folder is the file in the current folder, the one
    // checked above: given as is, dlopen would search the library path and
    // could run another file of that name.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    std::string copy_error;
    void* library = OpenOwnCopy(file, &copy_error);
    if (!copy_error.empty()) {
        *error = copy_error;
        return nullptr;
    }
    if (library == nullptr) {
        const char* why = dlerror();
        *error = path + ": cannot load as a native gauge module (" + (why ? why : "unknown reason") + ")";
        return nullptr;
    }
    void* linkage = dlsym(library, "Linkage");
    void* imports = dlsym(library, "ImportTable");
    if (linkage == nullptr || imports == nullptr) {
        *error = path + ": not a gauge module: missing export " + (linkage ? "ImportTable" : "Linkage") +
                 " (a gauge module exports the data records Linkage and ImportTable)";
        dlclose(library);
        return nullptr;
    }
    return std::make_unique<NativeBackend>(library, path, linkage, imports);
}
