// `panelhost serve` stops on SIGTERM and SIGINT whatever its module does: a
// module whose value callback keeps a host service busy without end (its
// limit raised out of reach) once the scenario moves airspeed off 0, so
// that the panel thread is inside the call when the signal comes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Output read so far from `fd`, waiting up to `timeout_ms` for more.
bool ReadSome(int fd, std::string* output, int timeout_ms) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    output->append(buffer, static_cast<size_t>(n));
    return true;
}

// Starts serve on `module`, sends `signal_number` once the module hangs and
// expects a clean stop.
void StopsOn(int signal_number, const std::string& name, const std::string& module, const std::string& scenario) {

    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        dup2(pipe_fds[1], STDERR_FILENO);
        close(pipe_fds[0]);
        setenv("PANELHOST_GUEST_INSTRUCTIONS", "1000000000000000", 1);
        execl(PANELHOST, PANELHOST, "serve", module.c_str(), "--port", "0", "--scenario", scenario.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_fds[1]);
    std::string output;
    const auto started = std::chrono::steady_clock::now();
    while (output.find("Preview at") == std::string::npos &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(60))
        if (!ReadSome(pipe_fds[0], &output, 1000) && output.find("Preview at") == std::string::npos) {
            int status;
            if (waitpid(child, &status, WNOHANG) == child) FAIL() << "serve ended before it served:\n" << output;
        }
    ASSERT_NE(output.find("Preview at"), std::string::npos) << output;
    // The scenario moves airspeed off 0 after 0.4 s: the panel thread is
    // then in the module's loop for good.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(kill(child, signal_number), 0);

    // Loosely bounded: the point is that it ends at all (before the fix it
    // ran on for the whole call, hours).
    int status = 0;
    pid_t ended = 0;
    const auto signalled = std::chrono::steady_clock::now();
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - signalled < std::chrono::seconds(30))
        ReadSome(pipe_fds[0], &output, 100);
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "serve still ran 30 s after " << name << ":\n" << output;
    }
    while (ReadSome(pipe_fds[0], &output, 100)) {
    }
    close(pipe_fds[0]);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find("panelhost: " + name + ": stopping"), std::string::npos) << output;
    // The call in progress was stopped, not waited for.
    EXPECT_NE(output.find("stopped: the host is shutting down"), std::string::npos) << output;
}

struct StopSignal {
    int number;
    const char* name;
};

TEST(PeServeStopTest, AStopSignalStopsAServerWhoseModuleKeepsAServiceBusy) {
    const std::string module = std::string(PE_HOSTILE_DIR) + "/TVK_test.locker.gau";
    struct stat info;
    if (stat(module.c_str(), &info) != 0) GTEST_SKIP() << "the hostile modules are built by the win32 preset";
    const std::string scenario = testing::TempDir() + "/locker_scenario.csv";
    std::ofstream(scenario) << "time,airspeed\n0,0\n0.3,0\n0.4,250\n5,250\n";
    for (const StopSignal& stop : {StopSignal{SIGTERM, "SIGTERM"}, StopSignal{SIGINT, "SIGINT"}}) {
        SCOPED_TRACE(stop.name);
        StopsOn(stop.number, stop.name, module, scenario);
    }
}

}  // namespace
