// Notices when a loaded module's file changes on disk. A change is reported
// once the file has looked the same on two polls in a row, so a file still
// being written by the linker is not loaded half-done.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FileStamp {
    bool exists = false;
    int64_t modified_ns = 0;
    int64_t size = 0;
    uint64_t inode = 0;       // a file replaced by rename has a new inode
    bool operator==(const FileStamp& other) const {
        return exists == other.exists && modified_ns == other.modified_ns && size == other.size &&
               inode == other.inode;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

FileStamp StampOf(const std::string& path);

class ModuleWatcher {
public:
    // Starts watching these files as they are now.
    void Watch(const std::vector<std::string>& paths);
    // Indexes of files that changed and have settled since the last call.
    std::vector<size_t> Poll();

private:
    struct Watched {
        std::string path;
        FileStamp loaded;     // what was there when last reported (or at start)
        FileStamp seen;       // what the previous poll saw
    };
    std::vector<Watched> files_;
};
