/*
 * Hands SIGINT, SIGTERM and SIGHUP to one detached thread, so that no signal handler is needed.
 * TakeStopSignals blocks them and starts the thread once; TakeSignals then records the number
 * under the mutex, runs the stop action and wakes WaitForStopSignal. StopState is what the threads
 * share.
 */
#include "host/preview/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

// Never destroyed: the signal thread may still wait on it while the
// process exits.
struct StopState {
    std::mutex mutex;
    std::condition_variable arrived;
    std::function<void()> on_stop;
    bool taking = false;
    int signal_number = 0;
};

StopState& State() {
    static StopState* state = new StopState;
    return *state;
}

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);  // the terminal closed
    return set;
}

const char* SignalName(int number) {
    switch (number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    }
    return "a stop signal";
}

void TakeSignals() {
    StopState& state = State();
    const sigset_t set = StopSet();
    int number = 0;
    while (sigwait(&set, &number) != 0) {
    }
    std::function<void()> on_stop;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.signal_number = number;
        // Copied here and run after the lock is released, so the action may call
        // StopSignalReceived without a deadlock.
        on_stop = state.on_stop;
    }
    std::fprintf(stderr, "panelhost: %s: stopping\n", SignalName(number));
    if (on_stop) on_stop();
    state.arrived.notify_all();
    // An orderly stop ends the process well within the grace; this thread
    // ends with it.
    std::this_thread::sleep_for(kStopGrace);
    std::fprintf(stderr,
                 "panelhost: still running %.1f s after %s (a module call that does not return?); exiting "
                 "without waiting for it\n",
                 std::chrono::duration<double>(kStopGrace).count(), SignalName(number));
    std::fflush(stderr);
    // _exit runs no destructors or exit handlers, which might themselves wait for the call that
    // hangs.
    _exit(1);
}

}  // namespace

void TakeStopSignals(std::function<void()> on_stop) {
    StopState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The signal thread reads the action only when a signal comes, so one set by a later call
    // still counts until then.
    if (on_stop && !state.on_stop) state.on_stop = std::move(on_stop);
    if (state.taking) return;
    state.taking = true;
    const sigset_t set = StopSet();
    // Blocking must come before the thread starts: it inherits this mask, and an unblocked signal
    // would take its default action and end the process instead of reaching sigwait.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(TakeSignals).detach();
}

const char* WaitForStopSignal() {
    StopState& state = State();
    std::unique_lock<std::mutex> lock(state.mutex);
    // Testing the number also covers a signal that came before this wait, and spurious wakeups.
    state.arrived.wait(lock, [&] { return state.signal_number != 0; });
    return SignalName(state.signal_number);
}

bool StopSignalReceived() {
    StopState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.signal_number != 0;
}
