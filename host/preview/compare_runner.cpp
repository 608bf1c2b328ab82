#include "host/preview/compare_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/preview/copies_folder.h"

extern char** environ;

namespace {

const size_t kMostReport = 4 << 20;  // compare's JSON is a few kilobytes
const size_t kMostErrors = 64 << 10;

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    return static_cast<bool>(file.flush());
}

// What went wrong, from what the command printed on stderr: its last
// message, without the pointer to its help.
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

struct ChildOutput {
    std::string out, err;
    bool timed_out = false;
};

// Reads both pipes until the child closes them or the time is up.
ChildOutput Collect(int out_fd, int err_fd, int timeout_ms) {
    ChildOutput output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&output.out, &output.err};
    const size_t limits[2] = {kMostReport, kMostErrors};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            output.timed_out = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[8192];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                if (sinks[i]->size() < limits[i]) sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    return output;
}

// Waits for the child (stopping it when it ran out of time) and reads its
// outcome: a report and a sheet, or what went wrong.
CompareOutcome Finish(pid_t child, const ChildOutput& output, const std::string& out, int timeout_ms) {
    CompareOutcome outcome;
    std::error_code failed;
    if (output.timed_out) kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (output.timed_out) {
        outcome.error = "the comparison took longer than " + std::to_string(timeout_ms / 1000) +
                        " s and was stopped; compare a shorter scenario, or run `panelhost compare` in a terminal";
        return outcome;
    }
    if (!WIFEXITED(status)) {
        outcome.error = "the comparison stopped with signal " + std::to_string(WTERMSIG(status)) +
                        (output.err.empty() ? "" : ": " + LastMessage(output.err));
        return outcome;
    }
    outcome.status = WEXITSTATUS(status);
    if (outcome.status == 0 || outcome.status == 1) {
        outcome.report = output.out;
        if (std::filesystem::exists(out + "/compare-sheet.png", failed)) outcome.sheet = out + "/compare-sheet.png";
    } else {
        outcome.refused = outcome.status == 2;
        outcome.error = output.err.empty() ? "the comparison failed with status " + std::to_string(outcome.status)
                                           : LastMessage(output.err);
    }
    return outcome;
}

}  // namespace

CompareRunner::CompareRunner(std::string program, std::vector<std::string> side_a, std::string parent)
    : program_(std::move(program)), side_a_(std::move(side_a)), parent_(std::move(parent)) {}

CompareRunner::~CompareRunner() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

CompareOutcome CompareRunner::Run(const CompareJob& job, int timeout_ms) {
    CompareOutcome outcome;
    // A job the sender has to mend.
    const auto refuse = [&outcome](const std::string& why) {
        outcome.error = why;
        outcome.refused = true;
        return outcome;
    };
    std::error_code failed;
    if (job.b.empty()) return refuse("name the second version: a module, a layout file or a folder of gauges");
    // An absolute path can never be taken for an option of the command.
    const std::string b = job.b == "builtin" ? job.b : std::filesystem::absolute(job.b, failed).string();
    if (b != "builtin" && !std::filesystem::exists(b, failed))
        return refuse(job.b + ": no such module, layout file or folder");
    if (!job.backend_b.empty() && job.backend_b != "native" && job.backend_b != "pe")
        return refuse("backend '" + job.backend_b + "' is not one of native, pe");
    if (job.scenario.empty()) return refuse("no scenario to fly: send the scenario CSV as the request's body");
    if (folder_.empty()) folder_ = MakeCopiesFolder(parent_);
    if (folder_.empty()) {
        outcome.error = "cannot make a folder for the comparison under " + parent_;
        return outcome;
    }
    const std::string out = folder_ + "/compare-" + std::to_string(++runs_);
    const std::string scenario = out + ".csv";
    if (!WriteText(scenario, job.scenario)) {
        outcome.error = "cannot write the scenario to " + scenario;
        return outcome;
    }

    std::vector<std::string> args = {program_, "compare"};
    args.insert(args.end(), side_a_.begin(), side_a_.end());
    args.insert(args.end(), {b, scenario, "-o", out, "--json", "--quiet", "--sheet-moments", "2"});
    if (!job.backend_b.empty()) args.insert(args.end(), {"--backend-b", job.backend_b});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        outcome.error = "cannot start the comparison: no pipe";
        return outcome;
    }
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        outcome.error = "cannot start the comparison: no pipe";
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    // The server blocks the stop signals in its threads to wait for them;
    // the child starts with none blocked and each at its default.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal_number : {SIGINT, SIGTERM, SIGPIPE, SIGHUP}) sigaddset(&defaults, signal_number);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program_.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawned != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        outcome.error = "cannot start " + program_ + ": " + std::strerror(spawned);
        return outcome;
    }
    const ChildOutput output = Collect(out_pipe[0], err_pipe[0], timeout_ms);
    outcome = Finish(child, output, out, timeout_ms);
    // The scenario's file is the runner's own; the page knows it as its scenario.
    for (size_t at; (at = outcome.error.find(scenario)) != std::string::npos;)
        outcome.error.replace(at, scenario.size(), "the scenario");
    close(out_pipe[0]);
    close(err_pipe[0]);
    // Only the newest comparison that gave a report is kept: its sheet is
    // what the page shows.
    const std::string& dropped = outcome.report.empty() ? out : kept_;
    std::filesystem::remove_all(dropped, failed);
    std::filesystem::remove(dropped + ".csv", failed);
    if (!outcome.report.empty()) kept_ = out;
    return outcome;
}
