// One host's run of a check, in a child process of its own: `panelhost
// check` run again with that host's settings, so what a run keeps for the
// whole process (its windows, its sound device) is its own. The child's
// JSON report is read back; a child that could not judge the check (refused,
// failed, crashed) is told as an error, never as a verdict.
#pragma once

#include <string>
#include <vector>

#include "host/proof/every_host.h"

// Runs `program check_args... --host SETTING... -o FOLDER --json --quiet`
// for `job`. A stop asked for while it runs (Ctrl-C) is passed on to the
// child once, and the run is marked stopped.
HostRun RunCheckChild(const std::string& program, const std::vector<std::string>& check_args, const HostJob& job);
