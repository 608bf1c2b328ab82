// Running another program (panelhost itself, as a rule) as a child and
// reading what it prints: its output and its errors through two pipes, each
// kept to a bound, until it closes them; then its exit status.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct ChildStart {
    // A process group of its own: a Ctrl-C at the terminal reaches the
    // parent alone, which may pass it on.
    bool own_process_group = false;
    // SIGINT, SIGTERM, SIGPIPE and SIGHUP at their defaults in the child
    // (a parent that waits for them on a thread has them blocked or caught).
    bool default_stop_signals = false;
    size_t most_out = 0, most_err = 0;  // bytes kept of each stream; the rest is read and dropped
};

struct ChildResult {
    std::string out, err;
    int status = 0;          // as waitpid gives it
    bool cut_short = false;  // the caller stopped waiting: the child was killed
};

// Runs args[0] with `args`, stdin from /dev/null and nothing blocked, and
// reads both streams until the child closes them. `still_waiting(child)` is
// asked at least every 100 ms; when it answers false the child is killed
// (SIGKILL) and `cut_short` set. Always waits for the child. False with a
// message ("cannot start PROGRAM: ...") when it cannot be started.
bool RunChild(const std::vector<std::string>& args, const ChildStart& start,
              const std::function<bool(pid_t child)>& still_waiting, ChildResult* result, std::string* error);

// What a child that failed said last on its stderr: its last line, without
// the pointer to its help ("Try '...'") and the program's name.
std::string LastChildMessage(const std::string& err);
