// Reading the files people name on the command line or in a layout: only
// regular files, and never more than a stated size. A device such as
// /dev/zero never ends and a FIFO blocks its opening and may never end, so
// both are refused before a byte is read, with a message naming the file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

// Opens `path` for reading without waiting on a FIFO, and keeps it only when
// it is a regular file. -1 with "PATH: cannot open/read the WHAT: why" on
// failure; `what` names the file's role, e.g. "scenario file".
int OpenRegularFile(const std::string& path, const std::string& what, std::string* error);

// The whole regular file, refused (nothing read) when it holds more than
// `most` bytes; false with a message naming the file, the role and the limit.
bool ReadRegularFile(const std::string& path, const std::string& what, uint64_t most, std::string* bytes,
                     std::string* error);

// "64 MiB", "4 KiB", "300 bytes": a size or limit for a message.
std::string SizeText(uint64_t bytes);

// A file's identity: two paths (links, "./a" and "a") naming one file have
// the same one. `exists` is false when the path names nothing.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
};
FileIdentity IdentityOf(const std::string& path);
// Whether both paths name one existing file.
bool SameFile(const std::string& a, const std::string& b);
