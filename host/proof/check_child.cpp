#include "host/proof/check_child.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstring>

#include "encoding/child_program.h"
#include "host/flight/stop_request.h"

HostRun RunCheckChild(const std::string& program, const std::vector<std::string>& check_args, const HostJob& job) {
    HostRun run;
    run.host = job.host;
    run.folder = job.folder;
    std::vector<std::string> args = {program};
    args.insert(args.end(), check_args.begin(), check_args.end());
    for (const std::string& setting : job.settings) args.insert(args.end(), {"--host", setting});
    args.insert(args.end(), {"-o", job.folder, "--json", "--quiet"});
    // A process group of its own: a Ctrl-C at the terminal reaches this
    // program alone, which passes it on to each child once (a second signal
    // would end a child before it finished its files).
    ChildStart start;
    start.own_process_group = true;
    start.most_out = 64 << 20;  // a long check's report is a few megabytes
    start.most_err = 64 << 10;
    bool passed_on = false;
    const auto pass_stop_on = [&passed_on](pid_t child) {
        if (!passed_on && StopSignal() != 0) {
            kill(child, StopSignal());
            passed_on = true;
        }
        return true;
    };
    ChildResult child;
    if (!RunChild(args, start, pass_stop_on, &child, &run.error)) return run;
    run.stopped = passed_on;
    const std::string message = LastChildMessage(child.err);
    if (run.stopped) {
        run.error = std::string("stopped by ") + StopSignalName(StopSignal()) + " before it finished";
        return run;
    }
    const int status = child.status;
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
    if ((code == 0 || code == 1) && ReadHostRun(child.out, &run)) return run;
    run.error = "it did not finish the check (exit status " + std::to_string(code) + ")" +
                (message.empty() ? "" : ": " + message);
    run.ran = false;
    return run;
}
