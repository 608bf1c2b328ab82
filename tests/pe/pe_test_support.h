// What the emulated-backend tests share: finding the win32 modules and
// walking a gauge's elements (the recording services handler is in
// tests/support/recording_handler.h).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/backend/module_backend.h"
#include "tests/support/recording_handler.h"

// The win32 build's module `file_name`, or empty when it has not been built.
inline std::string PeModulePath(const std::string& file_name) {
    std::string path = std::string(PE_GAUGE_DIR) + "/" + file_name;
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? path : std::string();
}

#define SKIP_IF_NO_PE_MODULE(path, file_name)                                                          \
    if ((path).empty())                                                                                \
    GTEST_SKIP() << file_name << " is not in " PE_GAUGE_DIR ": build the win32 preset first "          \
                 << "(cmake --preset win32 && cmake --build --preset win32)"

// Every element of the gauge, bottom first: the top list's element and then
// each element's `next` list in turn (the modules' lists hold one element).
inline std::vector<ModuleAddress> ElementChain(const ModuleBackend& module) {
    const RecordLayout& l = module.layout();
    std::vector<ModuleAddress> chain;
    ModuleAddress list = 0;
    module.ReadAddress(GaugeHeaderOf(module) + l.header_elements, &list);
    while (list != 0 && chain.size() < 64) {
        ModuleAddress element = FirstElement(module, list);
        if (element == 0) break;
        chain.push_back(element);
        list = 0;
        module.ReadAddress(element + l.element_next, &list);
    }
    return chain;
}
