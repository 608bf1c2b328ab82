/*
 * Finds the running binary through /proc/self/exe and looks for gauge folders relative to it, so
 * the working directory matters only when that link cannot be read. Both searches go through
 * FirstGaugeFolder, which takes the first candidate that contains the speed dial module, so the
 * order of candidates is the order of preference. VersionText stands apart and joins texts fixed
 * at build time.
 */
#include "host/cli/program_files.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <vector>

#include "build_version.h"

namespace {

std::string ExecutableFolder() {
    const std::string path = ProgramPath();
    return path.empty() ? "." : path.substr(0, path.rfind('/'));
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The first of `candidates` that holds the built-in gauges; empty when none.
std::string FirstGaugeFolder(const std::vector<std::string>& candidates) {
    for (const std::string& folder : candidates)
        if (Exists(folder + "/TVK_speed.dial.gau")) return folder;
    return "";
}

}  // namespace

std::string VersionText() {
    std::string describe = GIT_DESCRIBE_TEXT;
    return std::string(PROJECT_VERSION_TEXT) + (describe.empty() ? "" : " (" + describe + ")");
}

std::string ProgramPath() {
    char exe[PATH_MAX];
    // readlink writes no terminating zero, so one byte of the buffer is kept back for it; an error
    // or an empty result becomes an empty path.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    exe[n] = 0;
    return exe;
}

std::string FindGaugeFolder(std::string* looked_in) {
    const std::string exe = ExecutableFolder();
    const std::vector<std::string> candidates = {exe + "/../gauges", exe + "/" + GAUGES_FROM_BINDIR};
    const std::string folder = FirstGaugeFolder(candidates);
    if (folder.empty()) *looked_in = candidates[0] + " and " + candidates[1];
    return folder;
}

std::string FindWin32GaugeFolder() {
    // build/native/host/panelhost beside build/win32/gauges; the repository's dist/win32.
    const std::string exe = ExecutableFolder();
    const std::string folder = FirstGaugeFolder({exe + "/../../win32/gauges", exe + "/../../../dist/win32"});
    return folder.empty() ? folder : std::filesystem::weakly_canonical(folder).string();
}
