// Top-level windows: the host opens them, FindWindowA finds them. Like a
// desktop, the search ignores ASCII case, treats a null class or title as
// "any", and answers with the most recently opened match.
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/platform_host.h"

namespace {

struct Window {
    std::string class_name;
    std::string title;
    HWND handle;
};

std::mutex windows_lock;
std::vector<Window> windows;
uintptr_t next_handle = 0x10010;

}  // namespace

HWND PlatformCreateWindow(LPCSTR class_name, LPCSTR title) {
    std::lock_guard<std::mutex> hold(windows_lock);
    HWND handle = reinterpret_cast<HWND>(next_handle);
    next_handle += 0x10;
    windows.push_back({class_name ? class_name : "", title ? title : "", handle});
    return handle;
}

void PlatformDestroyWindow(HWND window) {
    std::lock_guard<std::mutex> hold(windows_lock);
    for (auto it = windows.begin(); it != windows.end(); ++it)
        if (it->handle == window) {
            windows.erase(it);
            return;
        }
}

HWND FindWindowA(LPCSTR class_name, LPCSTR title) {
    std::lock_guard<std::mutex> hold(windows_lock);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (class_name && strcasecmp(it->class_name.c_str(), class_name) != 0) continue;
        if (title && strcasecmp(it->title.c_str(), title) != 0) continue;
        return it->handle;
    }
    return nullptr;
}
