/*
 * Compares stamps taken by stat with remembered ones to tell when a file was replaced; Watch sets
 * the baseline that each Poll then moves on.
 */
#include "host/preview/module_watcher.h"

#include <sys/stat.h>

FileStamp StampOf(const std::string& path) {
    FileStamp stamp;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return stamp;
    stamp.exists = true;
    stamp.modified_ns = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.size = info.st_size;
    stamp.inode = info.st_ino;
    return stamp;
}

void ModuleWatcher::Watch(const std::vector<std::string>& paths) {
    files_.clear();
    for (const std::string& path : paths) {
        FileStamp now = StampOf(path);
        // Both stamps start equal, so the first poll reports nothing for an untouched file.
        files_.push_back({path, now, now});
    }
}

std::vector<size_t> ModuleWatcher::Poll() {
    std::vector<size_t> changed;
    for (size_t i = 0; i < files_.size(); ++i) {
        Watched& file = files_[i];
        FileStamp now = StampOf(file.path);
        // With A loaded, a first poll seeing B only records it; a second seeing B reports it.
        const bool settled = now == file.seen;
        file.seen = now;
        // A missing file is a replacement in progress; wait for the new one.
        if (now.exists && settled && now != file.loaded) {
            file.loaded = now;
            changed.push_back(i);
        }
    }
    return changed;
}
