#include "tests/soak/process_usage.h"

#include <dirent.h>
#include <malloc.h>

#include <cstdio>

#if defined(SOAK_UNDER_ADDRESS_SANITIZER)
// The address sanitizer's runtime answers this; its header does not come
// with every compiler, so the one declaration is written here.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
size_t HeapBytesInUse() { return __sanitizer_get_current_allocated_bytes(); }
#else
size_t HeapBytesInUse() { return mallinfo2().uordblks; }
#endif

long ResidentPages() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return -1;
    long size = 0;
    long resident = -1;
    if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = -1;
    std::fclose(statm);
    return resident;
}

int OpenFileDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    int count = 0;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ++count;
    closedir(dir);
    return count - 1;  // the descriptor of the listing itself
}
