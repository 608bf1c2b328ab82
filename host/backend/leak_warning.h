// The warning for what a module left behind when it was unloaded: the host
// reclaims it, and says which module leaked and how much.
#pragma once

#include <string>

// "panelhost: warning: PATH left N DirectSound objects unreleased when it
// was unloaded; reclaimed" on stderr; nothing when `objects` is 0.
void WarnSoundObjectsLeft(const std::string& module_path, int objects);
