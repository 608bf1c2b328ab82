// The signals that stop `panelhost serve` (SIGINT, SIGTERM, SIGHUP), taken
// on a thread of their own, so that a stop is heard whatever the other
// threads are doing: a module call that does not return, a request that
// waits for the panel. On the first one the host says so, runs the stop
// action (module calls end) and wakes WaitForStopSignal; a process that
// has still not ended `kStopGrace` later ends then, saying what hung.
#pragma once

#include <chrono>
#include <functional>

constexpr std::chrono::milliseconds kStopGrace{1500};

// Blocks the stop signals in the calling thread, so in every thread it
// starts from then on, and starts the thread that takes them; call it before
// any other thread starts. Later calls add nothing but `on_stop`, when the
// first had none. `on_stop` runs on the signal thread.
void TakeStopSignals(std::function<void()> on_stop = nullptr);

// Waits for the first stop signal; its name ("SIGTERM").
const char* WaitForStopSignal();

// Whether a stop signal has arrived.
bool StopSignalReceived();
