// The temporary folder where a preview keeps the copies of the modules it
// runs: named after the process, so that a later preview can tell the
// folders of previews that died without cleaning up, and remove them.
#pragma once

#include <string>

// Makes /tmp/panelhost-serve-PID-XXXXXX (under `parent`), after removing
// this user's folders of that kind whose process is gone. Empty on failure.
std::string MakeCopiesFolder(const std::string& parent = "/tmp");
