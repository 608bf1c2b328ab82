/*
 * Reports DirectSound objects a module left unreleased as one stderr line, with singular or plural
 * wording; negative counts print nothing.
 */
#include "host/backend/leak_warning.h"

#include <cstdio>

void WarnSoundObjectsLeft(const std::string& module_path, int objects) {
    if (objects <= 0) return;
    std::fprintf(stderr, "panelhost: warning: %s left %d DirectSound object%s unreleased when it was unloaded; "
                         "reclaimed\n",
                 module_path.c_str(), objects, objects == 1 ? "" : "s");
}
