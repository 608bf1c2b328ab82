#include "host/loading/module_loader.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "host/native/native_backend.h"
#include "host/pe/pe_backend.h"

namespace {

enum class FileKind { kElf, kPe, kOther };

FileKind KindOf(const std::string& path, std::string* error) {
    struct stat info;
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
    if (file == nullptr) {
        *error = path + ": cannot be read: " + std::strerror(errno);
        return FileKind::kOther;
    }
    if (got == 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0) return FileKind::kElf;
    if (got >= 2 && magic[0] == 'M' && magic[1] == 'Z') return FileKind::kPe;
    *error = path + ": not a gauge module (expected an ELF shared object or a PE32 DLL)";
    return FileKind::kOther;
}

}  // namespace

std::unique_ptr<ModuleBackend> OpenModule(const std::string& path, BackendChoice choice, std::string* error) {
    FileKind kind = KindOf(path, error);
    if (kind == FileKind::kOther) return nullptr;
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
    return module;
}
