// Which failure keys a panel's gauges react to, in words for messages and help.
#pragma once

#include <string>

#include "host/cockpit/panel.h"

// The failure keys the panel's gauges react to, each with what it does.
std::string FailureKeysOf(Panel& panel);
// The built-in modules' failure keys and their actions, for the help.
std::string BuiltInFailureKeyHelp();
