/*
 * Tests output paths before the work that fills them, without creating or changing anything.
 * CheckFlightOutputs goes through the flight's file names in a folder and stops at the first that
 * is also an input or that exists and cannot be written. It builds on IsNoInput and
 * CanWriteOutput, which also serve for a single output. An answer holds only for the moment of the
 * check.
 */
#include "host/flight/output_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include "encoding/regular_file.h"

const std::vector<std::string>& FlightOutputNames() {
    const FlightFileNames& f = kFlightFiles;
    // Built once, on the first call. A name added to FlightFileNames must be added here too, or
    // the checks would pass over it.
    static const std::vector<std::string> names = {f.video,        f.animation, f.sheet,  f.timeline_png,
                                                   f.timeline_svg, f.sound,     f.events, f.last_frame};
    return names;
}

bool CanWriteOutput(const std::string& path, const std::string& what, std::string* error) {
    struct stat info;
    // stat follows symbolic links, so a link is judged by the file it leads to.
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            *error = path + ": cannot write the " + what + " there: it is a folder";
            return false;
        }
        // Opening a pipe for writing can block until something reads from it.
        if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
            *error = path + ": cannot write the " + what + " there: it is a pipe or socket, not a file";
            return false;
        }
        if (access(path.c_str(), W_OK) != 0) {
            *error = path + ": cannot write the " + what + " there: the file is not writable";
            return false;
        }
        return true;
    }
    const size_t slash = path.rfind('/');
    // "a.csv" gives ".", "/a.csv" gives "/" and "out/a.csv" gives "out".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = path + ": cannot write the " + what + ": no folder " + folder;
        return false;
    }
    // Creating a file needs the right to enter the folder as well as the right to write in it.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        *error = path + ": cannot write the " + what + ": the folder " + folder + " is not writable";
        return false;
    }
    return true;
}

bool IsNoInput(const std::string& output, const std::vector<std::string>& inputs, std::string* error) {
    for (const std::string& input : inputs) {
        if (!SameFile(output, input)) continue;
        *error = output + (output == input ? "" : ": this is " + input) +
                 ": a file this command reads; name another output so it is not written over";
        return false;
    }
    return true;
}

bool CheckFlightOutputs(const std::string& folder, const std::vector<std::string>& inputs, std::string* error) {
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) return true;  // made by the flight, empty
    if (!S_ISDIR(info.st_mode)) {
        *error = folder + ": cannot write the flight's outputs there: it is not a folder";
        return false;
    }
    for (const std::string& name : FlightOutputNames()) {
        const std::string path = folder + "/" + name;
        // Asked before the test for writing, so a file that fails both is reported as an input.
        if (!IsNoInput(path, inputs, error)) return false;
        struct stat file;
        if (stat(path.c_str(), &file) == 0 && !CanWriteOutput(path, "flight's " + name, error)) return false;
    }
    return true;
}
