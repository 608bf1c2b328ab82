#include "host/flight/stop_request.h"

#include <signal.h>

#include <atomic>
#include <initializer_list>

namespace {

std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void OnStopSignal(int signal) { requested.store(signal); }

}  // namespace

void CatchStopSignals() {
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Restarted calls: a write under way when the signal comes completes.
    // Reset: the second signal takes the default way out.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signal : {SIGINT, SIGTERM}) {
        // A signal ignored when the program started (a background job's
        // SIGINT, nohup) stays ignored, as the one who started it asked.
        struct sigaction before = {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

int StopSignal() { return requested.load(); }

void RequestStop(int signal) { requested.store(signal); }

const char* StopSignalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        default: return "a signal";
    }
}

int StoppedExitStatus(int signal) { return 128 + signal; }
