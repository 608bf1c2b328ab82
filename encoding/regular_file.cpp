/*
 * Opens, measures and reads files through one descriptor, so the type and size found belong to the
 * file that is then read, even if the path is renamed meanwhile. ReadRegularFile gets its
 * descriptor from OpenRegularFile, whose caller owns it and must close it. Both report failure
 * through `error`, with words from KindOf and SizeText. IdentityOf and SameFile work on paths
 * alone, through stat, and give no message.
 */
#include "encoding/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a pipe (FIFO)";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

}  // namespace

// Exact multiples print whole, other sizes from 1 MiB up get one rounded decimal, and the rest
// print as bytes: 1572864 gives "1.5 MiB", 1536 gives "1536 bytes".
std::string SizeText(uint64_t bytes) {
    char text[48];
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        std::snprintf(text, sizeof text, "%llu MiB", static_cast<unsigned long long>(bytes >> 20));
    else if (bytes >= (1u << 20))
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1u << 20));
    else if (bytes >= 1024 && bytes % 1024 == 0)
        std::snprintf(text, sizeof text, "%llu KiB", static_cast<unsigned long long>(bytes >> 10));
    else
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    return text;
}

int OpenRegularFile(const std::string& path, const std::string& what, std::string* error) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = path + ": cannot open the " + what + " (" + std::strerror(errno) + ")";
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        *error = path + ": cannot read the " + what + " (" + std::strerror(errno) + ")";
        // Closed only after the message is built, since close may overwrite errno.
        close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        const char* kind = KindOf(info.st_mode);
        *error = path + ": cannot read it as the " + what + ": it is " + kind +
                 (S_ISDIR(info.st_mode) ? "" : ", not a regular file") + "; give the file itself";
        close(fd);
        return -1;
    }
    // Reads of a regular file never wait; blocking mode is restored for clarity.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool ReadRegularFile(const std::string& path, const std::string& what, uint64_t most, std::string* bytes,
                     std::string* error) {
    bytes->clear();
    const int fd = OpenRegularFile(path, what, error);
    if (fd < 0) return false;
    struct stat info;
    // Ends the read for both size checks: it closes the descriptor and returns false, so a caller
    // must return its result at once.
    const auto too_large = [&](uint64_t size) {
        *error = path + ": the " + what + " is " + SizeText(size) + ", more than the " + SizeText(most) +
                 " panelhost reads of one";
        bytes->clear();
        // clear() alone would usually keep the memory already taken for a large file.
        bytes->shrink_to_fit();
        close(fd);
        return false;
    };
    if (fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_size) > most) return too_large(info.st_size);
    bytes->reserve(static_cast<size_t>(info.st_size));
    // The file may grow while it is read: never past the limit.
    char buffer[1 << 16];
    // The end is where read gives 0, not where st_size says: files under /proc report a size of 0
    // and still hold text.
    while (true) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // A signal that interrupts read before any byte arrives is no failure; the same read is
        // tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = path + ": cannot read the " + what + " (" + std::strerror(errno) + ")";
            // `bytes` keeps what was read before the error, so callers must go by the result and
            // not by whether it is empty.
            close(fd);
            return false;
        }
        if (n == 0) break;
        // Checked before appending, so `bytes` never holds more than `most`; a file of exactly
        // `most` bytes passes.
        if (bytes->size() + static_cast<size_t>(n) > most) return too_large(bytes->size() + static_cast<size_t>(n));
        bytes->append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

FileIdentity IdentityOf(const std::string& path) {
    FileIdentity identity;
    struct stat info;
    // Any failure of stat, a folder that may not be searched as much as a missing file, leaves
    // `exists` false.
    if (path.empty() || stat(path.c_str(), &info) != 0) return identity;
    identity.exists = true;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    return identity;
}

bool SameFile(const std::string& a, const std::string& b) {
    const FileIdentity x = IdentityOf(a), y = IdentityOf(b);
    // Two paths that name nothing both have device 0 and inode 0; without the `exists` tests they
    // would count as the same file.
    return x.exists && y.exists && x.device == y.device && x.inode == y.inode;
}
