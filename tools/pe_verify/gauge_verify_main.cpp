// gauge_verify: checks built PE32 gauge modules the way the host will see
// them, and prints every difference with a verdict per file.
//   gauge_verify [--module NAME] FILE...
// Exit status: 0 all pass, 1 differences found, 2 a file cannot be read or
// the command line is wrong.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/pe_verify/verify_module.h"

namespace {

const long kMaxFileSize = 64L * 1024 * 1024;  // gauge modules are a few hundred KiB

bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes, std::string& error) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > static_cast<size_t>(kMaxFileSize)) {
            std::fclose(file);
            error = "larger than 64 MiB; not a gauge module";
            return false;
        }
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) error = "read error";
    return !failed;
}

// Names read from a damaged file may hold any byte; print them visibly.
std::string Printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return out;
}

// The lamps find their warning sound through their own file name: a module
// file not named after its gauge works, silently, without it.
void WarnIfRenamed(const char* path, const std::string& gauge_name) {
    std::string file = path;
    const size_t slash = file.find_last_of('/');
    if (slash != std::string::npos) file = file.substr(slash + 1);
    if (gauge_name.empty() || file == gauge_name + ".gau") return;
    std::printf("%s: warning: the file name differs from the gauge name \"%s\" (expected %s.gau); "
                "a lamp renamed this way plays no sound\n",
                path, Printable(gauge_name).c_str(), Printable(gauge_name).c_str());
}

int Usage() {
    std::fprintf(stderr,
                 "usage: gauge_verify [--module GAUGE_NAME] MODULE.gau...\n"
                 "Checks built PE32 gauge modules: format, exports, imports, resources and records.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string module;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--module") == 0) {
            if (i + 1 >= argc) return Usage();
            module = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Usage();
            return 0;
        } else if (argv[i][0] == '-' && argv[i][1] != 0) {
            std::fprintf(stderr, "gauge_verify: unknown option %s\n", argv[i]);
            return Usage();
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) return Usage();

    int status = 0;
    for (const char* path : files) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!ReadWholeFile(path, bytes, error)) {
            std::printf("%s: FAIL: %s\n", path, error.c_str());
            status = 2;
            continue;
        }
        const VerifyResult result = VerifyModuleBytes(std::move(bytes), module);
        if (result.outcome == VERIFY_UNREADABLE) {
            std::printf("%s: FAIL: not a readable gauge module: %s\n", path, Printable(result.error).c_str());
            status = 2;
            continue;
        }
        WarnIfRenamed(path, result.gauge_name_in_file);
        for (const std::string& line : result.report.differences) std::printf("%s: %s\n", path, Printable(line).c_str());
        if (result.outcome == VERIFY_PASSED) {
            std::printf("%s: PASS (%s)\n", path, Printable(result.module).c_str());
        } else {
            std::printf("%s: FAIL (%s): %zu difference%s\n", path, Printable(result.module).c_str(),
                        result.report.differences.size(), result.report.differences.size() == 1 ? "" : "s");
            if (status == 0) status = 1;
        }
    }
    return status;
}
