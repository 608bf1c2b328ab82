/*
 * Decides what a module file is from its leading bytes and opens it with the matching backend.
 * OpenModule asks KindOf, which first rules out missing paths and non-files to give clearer
 * messages, then calls ReadModuleFileKind for the bytes. kOther from KindOf always comes with a
 * message, so OpenModule can return at once.
 */
#include "host/loading/module_loader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "encoding/regular_file.h"
#include "host/native/native_backend.h"
#include "host/pe/pe_backend.h"

namespace {

ModuleFileKind KindOf(const std::string& path, std::string* error) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        *error = path + ": no such file (expected a gauge module, e.g. TVK_speed.dial.gau)";
        return ModuleFileKind::kOther;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = path + ": not a file (expected a gauge module, e.g. TVK_speed.dial.gau)";
        return ModuleFileKind::kOther;
    }
    ModuleFileKind kind;
    // The message depends on errno, which ReadModuleFileKind preserves across its close.
    if (!ReadModuleFileKind(path, &kind)) {
        *error = path + ": cannot be read: " + std::strerror(errno);
        return ModuleFileKind::kOther;
    }
    if (kind == ModuleFileKind::kOther)
        *error = path + ": not a gauge module (expected an ELF shared object or a PE32 DLL)";
    return kind;
}

}  // namespace

bool ReadModuleFileKind(const std::string& path, ModuleFileKind* kind) {
    // Only a regular file is opened: a FIFO would block the open, a device
    // would give bytes that say nothing about a module.
    std::string ignored;
    const int fd = OpenRegularFile(path, "gauge module", &ignored);
    if (fd < 0) return false;
    unsigned char magic[4] = {};
    ssize_t got;
    // A signal may interrupt the read before any byte arrives; that is retried rather than
    // reported as a failure.
    while ((got = read(fd, magic, sizeof magic)) < 0 && errno == EINTR) {
    }
    // close may change errno, and the caller needs the value left by read.
    const int saved = errno;
    close(fd);
    errno = saved;
    if (got < 0) return false;
    // The literal is split because a hex escape takes as many hex digits as follow, and the E of
    // ELF is one.
    if (got == 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0) *kind = ModuleFileKind::kElf;
    else if (got >= 2 && magic[0] == 'M' && magic[1] == 'Z') *kind = ModuleFileKind::kPe;
    else *kind = ModuleFileKind::kOther;
    // Short or empty files also return true, as kOther; false is kept for files that could not be
    // opened or read.
    return true;
}

std::unique_ptr<ModuleBackend> OpenModule(const std::string& path, BackendChoice choice, std::string* error) {
    ModuleFileKind kind = KindOf(path, error);
    if (kind == ModuleFileKind::kOther) return nullptr;
    // With kByFile neither mismatch test applies, and the file's kind alone picks the backend.
    if (choice == BackendChoice::kNative && kind != ModuleFileKind::kElf) {
        *error = path + ": the native backend needs an ELF module, this is a PE32 file (use --backend pe)";
        return nullptr;
    }
    if (choice == BackendChoice::kPe && kind != ModuleFileKind::kPe) {
        *error = path + ": the pe backend needs a PE32 module, this is an ELF file (use --backend native)";
        return nullptr;
    }
    std::unique_ptr<ModuleBackend> module =
        kind == ModuleFileKind::kElf ? OpenNativeModule(path, error) : OpenPeModule(path, error);
    return module;
}
