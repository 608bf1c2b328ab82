/*
 * Opens a gauge module in three steps: KindOf identifies the file by its leading bytes, OpenModule
 * starts the backend that fits, and CheckModuleRecords tests the exported records. A module is
 * handed out only after all three succeed. Each step that fails here writes its own message, and
 * OpenModule then returns null.
 */
#include "host/module_loader.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "host/native_backend.h"
#include "host/pe/pe_backend.h"
#include "panel/gauge_records.h"

namespace {

enum class FileKind { kElf, kPe, kOther };

FileKind KindOf(const std::string& path, std::string* error) {
    struct stat info;
    // Missing paths and non-files are sorted out before the open, so that a directory, for
    // instance, gets a message of its own and a FIFO cannot block fopen.
    if (stat(path.c_str(), &info) != 0) {
        *error = path + ": no such file (expected a gauge module, e.g. TVK_speed.dial.gau)";
        return FileKind::kOther;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = path + ": not a file (expected a gauge module, e.g. TVK_speed.dial.gau)";
        return FileKind::kOther;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    unsigned char magic[4] = {};
    size_t got = file ? std::fread(magic, 1, 4, file) : 0;
    if (file) std::fclose(file);
    // fclose runs only for a file that did open, so errno here is still the one fopen left.
    if (file == nullptr) {
        *error = path + ": cannot be read: " + std::strerror(errno);
        return FileKind::kOther;
    }
    // All four bytes are required for ELF, while two are enough for a PE file. The literal is
    // split so that the E is not taken as part of the hex escape.
    if (got == 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0) return FileKind::kElf;
    if (got >= 2 && magic[0] == 'M' && magic[1] == 'Z') return FileKind::kPe;
    *error = path + ": not a gauge module (expected an ELF shared object or a PE32 DLL)";
    return FileKind::kOther;
}

}  // namespace

std::unique_ptr<ModuleBackend> OpenModule(const std::string& path, BackendChoice choice, std::string* error) {
    FileKind kind = KindOf(path, error);
    if (kind == FileKind::kOther) return nullptr;
    // An explicit choice must agree with the file's kind. With kByFile both tests are skipped and
    // the kind decides.
    if (choice == BackendChoice::kNative && kind != FileKind::kElf) {
        *error = path + ": the native backend needs an ELF module, this is a PE32 file (use --backend pe)";
        return nullptr;
    }
    if (choice == BackendChoice::kPe && kind != FileKind::kPe) {
        *error = path + ": the pe backend needs a PE32 module, this is an ELF file (use --backend native)";
        return nullptr;
    }
    std::unique_ptr<ModuleBackend> module =
        kind == FileKind::kElf ? OpenNativeModule(path, error) : OpenPeModule(path, error);
    if (!module) return nullptr;
    ModuleAddress header;
    // Returning null here also destroys the opened module, as the unique_ptr goes out of scope.
    // The header address serves only the check and is dropped.
    if (!CheckModuleRecords(*module, &header, error)) return nullptr;
    return module;
}

// Follows Linkage to the single GaugeHeader and then looks at the import table, stopping at the
// first failure. The header output is left untouched unless true is returned.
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
    // The gauge list is an array of addresses ended by null. Reading two slots is enough to
    // require exactly one entry: the first must be set and the second null.
    if (!module.ReadAddress(module.linkage() + L.linkage_gauges, &first) ||
        !module.ReadAddress(module.linkage() + L.linkage_gauges + L.address_size, &second) || first == 0 ||
        second != 0) {
        *error = path + ": Linkage.gauges must hold exactly one GaugeHeader address followed by null";
        return false;
    }
    uint32_t version = 0;
    // The header's address comes from the module's own data, so it may point nowhere readable;
    // that case gets a different message from a wrong version.
    if (!module.ReadU32(first + L.header_version, &version)) {
        *error = path + ": the GaugeHeader named by Linkage cannot be read";
        return false;
    }
    if (version != GAUGE_HEADER_VERSION) {
        *error = path + ": GaugeHeader.version is " + std::to_string(version) + ", expected 610";
        return false;
    }
    uint32_t import_id = 0;
    // A failed read and a wrong id share one message, since either way entry 0 does not ask for
    // the panel services.
    if (!module.ReadU32(module.import_table() + L.import_id, &import_id) || import_id != IMPORT_ID_PANEL_SERVICES) {
        *error = path + ": ImportTable entry 0 must ask for the panel services (import_id 0x0F)";
        return false;
    }
    *header = first;
    return true;
}
