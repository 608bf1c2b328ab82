/*
 * Runs a program with its input on /dev/null and collects what it writes to its two output
 * streams. RunChild sets up the pipes and signal state, spawns the child, drains the pipes through
 * ReadUntilClosed and then reaps it. The caller's still_waiting is asked before each poll, and a
 * refusal gets the child killed. A true return means only that the child was started; the status
 * and cut_short tell how it ended.
 */
#include "encoding/child_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

// Reads both pipes until the child closes them or the caller stops waiting.
bool ReadUntilClosed(pid_t child, int out_fd, int err_fd, const ChildStart& start,
                     const std::function<bool(pid_t)>& still_waiting, ChildResult* result) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&result->out, &result->err};
    const size_t limits[2] = {start.most_out, start.most_err};
    int open = 2;
    while (open > 0) {
        if (!still_waiting(child)) return false;
        // Woken now and then: a stop may be asked for on another thread.
        const int ready = poll(fds, 2, 100);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[16384];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                // Past the limit the bytes are still read but dropped, so the child never blocks
                // on a full pipe. The size is checked before appending, so with a limit of 100 a
                // first read of 16384 bytes is kept whole.
                if (sinks[i]->size() < limits[i]) sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // poll skips entries with a negative descriptor, so the other pipe can go on
                // alone.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    return true;
}

}  // namespace

bool RunChild(const std::vector<std::string>& args, const ChildStart& start,
              const std::function<bool(pid_t)>& still_waiting, ChildResult* result, std::string* error) {
    *result = ChildResult();
    const std::string& program = args.at(0);
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    // Close-on-exec keeps children spawned elsewhere from inheriting a write end and holding off
    // end of file. The dup2 actions below give this child copies without the flag.
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        *error = "cannot start " + program + ": no pipe (" + std::strerror(errno) + ")";
        return false;
    }
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        *error = "cannot start " + program + ": no pipe (" + std::strerror(errno) + ")";
        close(out_pipe[0]);
        close(out_pipe[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal_number : {SIGINT, SIGTERM, SIGPIPE, SIGHUP}) sigaddset(&defaults, signal_number);
    posix_spawnattr_setsigmask(&attributes, &none);
    short flags = POSIX_SPAWN_SETSIGMASK;
    // Ignored signals stay ignored across exec, so a child that must react to a stop needs them
    // reset.
    if (start.default_stop_signals) {
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        flags |= POSIX_SPAWN_SETSIGDEF;
    }
    if (start.own_process_group) {
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // While the parent held a write end, the reads would never see end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawned != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        *error = "cannot start " + program + ": " + std::strerror(spawned);
        return false;
    }
    if (!ReadUntilClosed(child, out_pipe[0], err_pipe[0], start, still_waiting, result)) {
        kill(child, SIGKILL);
        result->cut_short = true;
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    // Reaps a killed child as well, so no zombie is left.
    while (waitpid(child, &result->status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

// Returns the last line that is neither empty nor a usage hint, without the program's prefix:
// "panelhost: no file\nTry 'x'\n" gives "no file". Empty text gives an empty string.
std::string LastChildMessage(const std::string& text) {
    std::string last;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (!line.empty() && line.rfind("Try '", 0) != 0) last = line;
        start = end + 1;
    }
    const std::string prefix = "panelhost: ";
    return last.rfind(prefix, 0) == 0 ? last.substr(prefix.size()) : last;
}
