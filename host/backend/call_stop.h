// A request that every module call in progress, and every one after it, end
// at once with an error: how the host stops the modules when it is told to
// shut down (`serve` on SIGTERM) while a call has not returned. The emulated
// backend honours it between two instructions and before each service; a
// native module's code runs on until it returns.
#pragma once

#include <atomic>

namespace call_stop {
inline std::atomic<bool> requested{false};
}  // namespace call_stop

// Safe from any thread.
inline void StopModuleCalls() { call_stop::requested.store(true, std::memory_order_relaxed); }
inline void ResumeModuleCalls() { call_stop::requested.store(false, std::memory_order_relaxed); }
inline bool ModuleCallsStopped() { return call_stop::requested.load(std::memory_order_relaxed); }

// What a stopped call reports.
constexpr const char* kModuleCallsStoppedMessage = "stopped: the host is shutting down";
