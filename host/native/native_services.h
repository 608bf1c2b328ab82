// The native panel services table: one function per slot, each forwarding
// the module's call to the handler of the module whose code is running.
#pragma once

#include <string>

#include "host/backend/module_backend.h"
#include "panel/panel_services.h"

// Who answers service calls, and where a failed call leaves its message.
struct NativeServiceTarget {
    PanelServiceHandler* handler = nullptr;
    std::string* error = nullptr;  // first error of the call in progress
};

// The shared table; every slot a module may not call reports
// "unsupported service slot N" as an error of the running call.
PanelServices* NativeServicesTable();

// Makes `target` the answerer of service calls until the returned previous
// target is restored; calls nest (a value callback inside a routine).
NativeServiceTarget SwapNativeServiceTarget(NativeServiceTarget target);
