#include "host/proof/check_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/flight/stop_request.h"

extern char** environ;

namespace {

const size_t kMostReport = 64 << 20;  // a long check's report is a few megabytes
const size_t kMostErrors = 64 << 10;

// The child's last message on stderr, without the pointer to its help and
// the program's name.
std::string LastMessage(const std::string& text) {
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

// Reads both pipes until the child closes them, passing a stop on to the
// child (once) when one is asked for. True when it passed one on.
bool Collect(pid_t child, int out_fd, int err_fd, std::string* out, std::string* err) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {out, err};
    const size_t limits[2] = {kMostReport, kMostErrors};
    bool passed_on = false;
    int open = 2;
    while (open > 0) {
        if (!passed_on && StopSignal() != 0) {
            kill(child, StopSignal());
            passed_on = true;
        }
        // Woken now and then to see whether a stop was asked for: the signal
        // may have gone to another thread.
        const int ready = poll(fds, 2, 100);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[16384];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                if (sinks[i]->size() < limits[i]) sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    return passed_on;
}

}  // namespace

HostRun RunCheckChild(const std::string& program, const std::vector<std::string>& check_args, const HostJob& job) {
    HostRun run;
    run.host = job.host;
    run.folder = job.folder;
    std::vector<std::string> args = {program};
    args.insert(args.end(), check_args.begin(), check_args.end());
    for (const std::string& setting : job.settings) args.insert(args.end(), {"--host", setting});
    args.insert(args.end(), {"-o", job.folder, "--json", "--quiet"});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        run.error = std::string("cannot start it: ") + std::strerror(errno);
        return run;
    }
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        run.error = std::string("cannot start it: ") + std::strerror(errno);
        close(out_pipe[0]);
        close(out_pipe[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    // A process group of its own: a Ctrl-C at the terminal reaches this
    // program alone, which passes it on to each child once (a second signal
    // would end a child before it finished its files).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawned != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        run.error = "cannot start " + program + ": " + std::strerror(spawned);
        return run;
    }
    std::string out, err;
    run.stopped = Collect(child, out_pipe[0], err_pipe[0], &out, &err);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const std::string message = LastMessage(err);
    if (run.stopped) {
        run.error = std::string("stopped by ") + StopSignalName(StopSignal()) + " before it finished";
        return run;
    }
    if (WIFSIGNALED(status)) {
        run.error = "it crashed with signal " + std::to_string(WTERMSIG(status)) + " (" +
                    strsignal(WTERMSIG(status)) + ")" + (message.empty() ? "" : ": " + message);
        return run;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 2) {
        run.error = "it refused the check: " + (message.empty() ? "exit status 2" : message);
        return run;
    }
    if ((code == 0 || code == 1) && ReadHostRun(out, &run)) return run;
    run.error = "it did not finish the check (exit status " + std::to_string(code) + ")" +
                (message.empty() ? "" : ": " + message);
    run.ran = false;
    return run;
}
