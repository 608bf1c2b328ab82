// Module handles and resources for ELF gauge modules.
//
// A module handle is the address at which the module is mapped. Each module
// carries its compiled resources in an allocated ELF note, so they are mapped
// with it and found again through the handle, as Windows finds a DLL's
// resource section through its image base.
#include <dlfcn.h>
#include <link.h>
#include <string.h>
#include <strings.h>

#include "platform/platform_host.h"
#include "platform/resource_table.h"

namespace {

// A note counts as the resource table when both type and name match. The array's size includes the
// closing NUL, so the name length compared is 9, not 8.
constexpr uint32_t kResourceNoteType = 0x53455247;
constexpr char kResourceNoteName[] = "GAUGERES";

struct LoadedModule {
    uintptr_t base = 0;
    const uint8_t* resources = nullptr;
    size_t resources_size = 0;
};

// Adds the lowest PT_LOAD address to the load bias: a program linked at 0x400000 has bias 0 and
// base 0x400000, a shared library usually has lowest address 0 and its bias as base. The result
// has to agree with dladdr's dli_fbase, because PlatformModuleOf hands that out as a handle and
// ModuleByHandle compares it with this value.
uintptr_t MappedBase(const dl_phdr_info* info) {
    uintptr_t lowest = UINTPTR_MAX;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest)
            lowest = info->dlpi_phdr[i].p_vaddr;
    return lowest == UINTPTR_MAX ? info->dlpi_addr : info->dlpi_addr + lowest;
}

// The first matching note wins; without one the resource fields keep the null and 0 they had on
// entry.
void FindResourceNote(const dl_phdr_info* info, LoadedModule* module) {
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE) continue;
        const uint8_t* at = reinterpret_cast<const uint8_t*>(info->dlpi_addr + segment.p_vaddr);
        const uint8_t* end = at + segment.p_memsz;
        while (end - at >= static_cast<ptrdiff_t>(sizeof(ElfW(Nhdr)))) {
            const ElfW(Nhdr)* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
            // Name and contents are each padded to 4 bytes in the note: the 9-byte name takes 12,
            // so the table starts 12 bytes after the note header.
            size_t name_size = (note->n_namesz + 3u) & ~3u;
            size_t desc_size = (note->n_descsz + 3u) & ~3u;
            const uint8_t* name = at + sizeof(ElfW(Nhdr));
            // A note running past its segment ends the walk of that segment; later PT_NOTE
            // segments are still searched.
            if (static_cast<size_t>(end - name) < name_size + desc_size) break;
            if (note->n_type == kResourceNoteType && note->n_namesz == sizeof(kResourceNoteName) &&
                memcmp(name, kResourceNoteName, sizeof(kResourceNoteName)) == 0) {
                module->resources = name + name_size;
                module->resources_size = note->n_descsz;
                return;
            }
            at = name + name_size + desc_size;
        }
    }
}

// Walks the loaded objects; `match` picks one. The first object is the program.
template <typename Match>
bool FindLoaded(Match match, LoadedModule* found) {
    // State carried across the callbacks; `first` stays true until the first object has been seen,
    // which is how the program is recognised.
    struct Search {
        Match* match;
        LoadedModule* found;
        bool first = true;
        bool hit = false;
    } search{&match, found};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            Search* s = static_cast<Search*>(data);
            bool is_program = s->first;
            s->first = false;
            // Returning 0 moves on to the next object, 1 stops the walk, so the first match is
            // taken.
            if (!(*s->match)(info, is_program)) return 0;
            s->found->base = MappedBase(info);
            // A module without resources is still a hit, which is why callers test `resources` for
            // null as well.
            FindResourceNote(info, s->found);
            s->hit = true;
            return 1;
        },
        &search);
    return search.hit;
}

const char* BaseName(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

bool ModuleByHandle(HMODULE handle, LoadedModule* found) {
    uintptr_t wanted = reinterpret_cast<uintptr_t>(handle);
    return FindLoaded(
        [wanted](const dl_phdr_info* info, bool is_program) {
            return wanted == 0 ? is_program : MappedBase(info) == wanted;
        },
        found);
}

}  // namespace

HMODULE GetModuleHandleA(LPCSTR name) {
    LoadedModule module;
    bool hit = FindLoaded(
        [name](const dl_phdr_info* info, bool is_program) {
            if (name == nullptr) return is_program;
            // The whole file name must match, extension included and ignoring ASCII case; a `name`
            // containing a slash matches nothing. The program is reachable through null, not by
            // its name.
            return !is_program && info->dlpi_name && strcasecmp(BaseName(info->dlpi_name), name) == 0;
        },
        &module);
    return hit ? reinterpret_cast<HMODULE>(module.base) : nullptr;
}

HMODULE PlatformModuleOf(const void* address) {
    Dl_info info;
    if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

// The result is the address of the entry's header inside the mapped note, so there is nothing to
// free and it holds good while the module stays loaded.
HRSRC FindResourceA(HMODULE handle, LPCSTR name, LPCSTR type) {
    LoadedModule module;
    if (name == nullptr || type == nullptr || !ModuleByHandle(handle, &module) || module.resources == nullptr)
        return nullptr;
    ResourceEntry entry;
    if (!FindResourceEntry(module.resources, module.resources_size, name, type, &entry)) return nullptr;
    return reinterpret_cast<HRSRC>(const_cast<uint8_t*>(entry.header));
}

namespace {
// Reads the entry again from its header address and checks it against this module's table, so a
// resource paired with another module's handle fails here.
bool EntryOf(HMODULE handle, HRSRC resource, ResourceEntry* entry) {
    LoadedModule module;
    if (resource == nullptr || !ModuleByHandle(handle, &module) || module.resources == nullptr) return false;
    return ReadResourceEntry(module.resources, module.resources_size, reinterpret_cast<const uint8_t*>(resource),
                             entry);
}
}  // namespace

// Gives the address of the data in the mapping itself, without a copy; LockResource can therefore
// return its argument unchanged.
HGLOBAL LoadResource(HMODULE handle, HRSRC resource) {
    ResourceEntry entry;
    return EntryOf(handle, resource, &entry) ? const_cast<uint8_t*>(entry.data) : nullptr;
}

LPVOID LockResource(HGLOBAL loaded) { return loaded; }

// 0 stands for a failed lookup as well as for an empty resource.
DWORD SizeofResource(HMODULE handle, HRSRC resource) {
    ResourceEntry entry;
    return EntryOf(handle, resource, &entry) ? entry.size : 0;
}
