/*
 * Makes a private folder whose name carries the process number, after clearing away those whose
 * process has ended.
 */
#include "host/preview/copies_folder.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace {

const char kPrefix[] = "panelhost-serve-";

// Removes the folders of previews that ended without cleaning up (killed,
// crashed): ours, named after a process that no longer runs.
void RemoveStaleFolders(const std::string& parent) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kPrefix, 0) != 0) continue;
        const std::string rest = name.substr(sizeof(kPrefix) - 1);
        const size_t dash = rest.find('-');
        // In "panelhost-serve-412-aB3xYz" the dash after 412 is also the first character that is
        // no digit, so 412 is the process; other shapes are left alone.
        if (dash == std::string::npos || dash == 0 || rest.find_first_not_of("0123456789") != dash) continue;
        const long pid = std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
        struct stat info;
        // lstat looks at the entry itself, so a symbolic link to a folder does not count as one.
        if (lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) continue;
        // Signal 0 delivers nothing and only asks whether the process exists. Only ESRCH means it
        // is gone; a refusal for lack of rights means it still runs.
        if (pid <= 0 || pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::filesystem::remove_all(entry.path(), error);
    }
}

}  // namespace

std::string MakeCopiesFolder(const std::string& parent) {
    RemoveStaleFolders(parent);
    std::string pattern = parent + "/" + kPrefix + std::to_string(getpid()) + "-XXXXXX";
    if (!mkdtemp(pattern.data())) return "";
    return pattern;
}
