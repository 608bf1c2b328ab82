// Memory fill and copy for modules built without the C runtime. The loops must
// not be turned back into calls to the very functions they define.
#include <stddef.h>

#define NO_LIBCALL_PATTERNS __attribute__((optimize("no-tree-loop-distribute-patterns")))

extern "C" NO_LIBCALL_PATTERNS void* memset(void* destination, int value, size_t count) {
    unsigned char* out = static_cast<unsigned char*>(destination);
    while (count--) *out++ = static_cast<unsigned char>(value);
    return destination;
}

extern "C" NO_LIBCALL_PATTERNS void* memcpy(void* destination, const void* source, size_t count) {
    unsigned char* out = static_cast<unsigned char*>(destination);
    const unsigned char* in = static_cast<const unsigned char*>(source);
    while (count--) *out++ = *in++;
    return destination;
}
