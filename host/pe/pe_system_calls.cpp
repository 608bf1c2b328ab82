// The kernel and user calls a gauge module imports, answered from the
// module's own image and file name and from the host's window registry, the
// way the platform stand-in answers them for native modules.
#include <strings.h>

#include <cstring>

#include "host/pe/pe_dsound.h"
#include "host/pe/pe_module.h"
#include "platform/platform.h"

namespace {

// A resource name or type argument: a small id, or the address of a string.
bool KeyArgument(const PeModuleState& state, uint32_t value, PeResourceKey* key) {
    if ((value >> 16) == 0) {
        *key = {true, static_cast<uint16_t>(value), ""};
        return true;
    }
    key->is_id = false;
    return state.cpu->ReadString(value, &key->name);
}

bool StringArgument(const PeModuleState& state, uint32_t address, const char* what, std::string* out,
                    std::string* error) {
    const bool read = state.cpu->ReadString(address, out, 4096);
    state.cpu->ChargeBytes(out->size());
    if (read) return true;
    *error = std::string(what) + " at " + std::to_string(address) + " is not a string in guest memory";
    return false;
}

// HMODULE GetModuleHandleA(LPCSTR name)
bool GetModuleHandleCall(PeModuleState& state, const uint32_t* args, uint32_t* result, std::string* error) {
    *result = 0;
    if (args[0] == 0) return true;  // the host program: not one of the guest's modules
    std::string name;
    if (!StringArgument(state, args[0], "GetModuleHandleA's module name", &name, error)) return false;
    if (strcasecmp(name.c_str(), state.file_name.c_str()) == 0) *result = state.base;
    return true;
}

// HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type)
bool FindResourceCall(PeModuleState& state, const uint32_t* args, uint32_t* result, std::string*) {
    *result = 0;
    PeResource found;
    if (args[0] == state.base && state.FindResource(args[1], args[2], &found)) *result = state.base + found.entry_rva;
    return true;
}

// HGLOBAL LoadResource(HMODULE module, HRSRC resource)
bool LoadResourceCall(PeModuleState& state, const uint32_t* args, uint32_t* result, std::string*) {
    PeResource found;
    *result = args[0] == state.base && state.ResourceByEntry(args[1], &found) ? state.base + found.data_rva : 0;
    return true;
}

// LPVOID LockResource(HGLOBAL loaded): the data is in the image already.
bool LockResourceCall(PeModuleState&, const uint32_t* args, uint32_t* result, std::string*) {
    *result = args[0];
    return true;
}

// DWORD SizeofResource(HMODULE module, HRSRC resource)
bool SizeofResourceCall(PeModuleState& state, const uint32_t* args, uint32_t* result, std::string*) {
    PeResource found;
    *result = args[0] == state.base && state.ResourceByEntry(args[1], &found) ? found.size : 0;
    return true;
}

// HWND FindWindowA(LPCSTR class_name, LPCSTR title)
bool FindWindowCall(PeModuleState& state, const uint32_t* args, uint32_t* result, std::string* error) {
    std::string class_name, title;
    if (args[0] && !StringArgument(state, args[0], "FindWindowA's class name", &class_name, error)) return false;
    if (args[1] && !StringArgument(state, args[1], "FindWindowA's title", &title, error)) return false;
    HWND window = FindWindowA(args[0] ? class_name.c_str() : nullptr, args[1] ? title.c_str() : nullptr);
    *result = state.GuestWindow(window);
    return true;
}

// HRESULT DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* object, LPUNKNOWN outer)
bool DirectSoundCreateCall(PeModuleState& state, const uint32_t* args, uint32_t* result, std::string* error) {
    if (!state.sound) {
        const PeModuleState* windows = &state;
        state.sound.reset(new PeDirectSound(*state.cpu, [windows](uint32_t guest, void** native) {
            return windows->NativeWindow(guest, native);
        }, PeDirectSound::Caps{state.max_sound_buffers, state.max_sound_bytes, state.max_sound_devices}, state.path));
    }
    return state.sound->Create(args, result, error);
}

const PeSystemCall kSystemCalls[] = {
    {"kernel32.dll", "GetModuleHandleA", 1, GetModuleHandleCall},
    {"kernel32.dll", "FindResourceA", 3, FindResourceCall},
    {"kernel32.dll", "LoadResource", 2, LoadResourceCall},
    {"kernel32.dll", "LockResource", 1, LockResourceCall},
    {"kernel32.dll", "SizeofResource", 2, SizeofResourceCall},
    {"user32.dll", "FindWindowA", 2, FindWindowCall},
    {"dsound.dll", "DirectSoundCreate", 3, DirectSoundCreateCall},
    {"dsound.dll", "#1", 3, DirectSoundCreateCall},  // DirectSoundCreate's ordinal
};

}  // namespace

bool PeModuleState::FindResource(uint32_t name, uint32_t type, PeResource* found) const {
    PeResourceKey name_key, type_key;
    return KeyArgument(*this, name, &name_key) && KeyArgument(*this, type, &type_key) &&
           FindPeResource(image.memory, image.resource_rva, image.resource_size, type_key, name_key, found);
}

bool PeModuleState::ResourceByEntry(uint32_t entry_address, PeResource* found) const {
    // Only an address FindResourceA handed out names a resource: check it lies
    // inside the directory and read its data entry, bounded by the image.
    uint32_t entry = entry_address - base;
    if (entry_address < base || entry < image.resource_rva || uint64_t(entry) + 16 > uint64_t(image.resource_rva) + image.resource_size)
        return false;
    uint32_t data_rva, size;
    memcpy(&data_rva, image.memory.data() + entry, 4);
    memcpy(&size, image.memory.data() + entry + 4, 4);
    if (uint64_t(data_rva) + size > image.memory.size()) return false;
    *found = {entry, data_rva, size, 0};
    return true;
}

const PeSystemCall* FindPeSystemCall(const std::string& dll, const std::string& name) {
    for (const PeSystemCall& call : kSystemCalls)
        if (strcasecmp(call.dll, dll.c_str()) == 0 && name == call.name) return &call;
    return nullptr;
}
