/*
 * Forks a child that flies one side of the comparison and hands its steps to the caller through a
 * pipe, one per call. Start makes the folder if Prepare has not, forks, and waits for the child's
 * ready message; NextStep then takes one step at a time, and Finish expects the end message
 * followed by exit status 0. The pipe sets the pace: the child waits when it is full, the parent
 * when it is empty. The child's process id, the pipe's read end and the folder stay with the
 * object until its destructor.
 */
#include "host/proof/flight_relay.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// The child: opens the panel, says it is ready, and flies, passing each
// step on. Its exit status is all the parent reads besides the stream.
int FlyInChild(int fd, const ComparedSide& side, const Scenario& scenario, const std::string& folder) {
    const std::string outputs = folder + "/outputs";
    signal(SIGPIPE, SIG_IGN);  // a parent gone shows as a failed write
    StepWriter writer(fd);
    std::string error;
    std::unique_ptr<Panel> panel = side.open(&error);
    // The reason travels as an end message in place of the ready one, so Start receives it as a
    // failed flight. The exit status stays 0 as long as that message got through.
    if (!panel) return writer.End(error.empty() ? "its panel cannot be opened" : error, &error) ? 0 : 1;
    if (!writer.Ready(&error)) return 1;
    FlightOptions flight;
    flight.out_dir = outputs;
    flight.video = false;
    flight.animation = AnimationChoice::kNever;
    flight.draw_every_step = true;
    // Sends the panel's frame together with the step's sound. The captures by reference hold
    // because Fly runs to its end inside this function.
    flight.after_sound = [&](double, const std::vector<int16_t>& sound) {
        std::string lost;
        if (writer.AddStep(panel->frame(), sound, &lost)) return;
        // Nobody is listening any more (the comparison failed, or was ended
        // without a word): tidy up for it and go.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        _exit(1);
    };
    FlightResult result;
    const bool flew = Fly(*panel, scenario, flight, &result, &error);
    return writer.End(flew ? "" : error, &error) ? 0 : 1;
}

std::string TemporaryBase() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

}  // namespace

// The order matters: the child is killed and reaped before its folder goes, so it cannot write
// there during the removal. The wait is repeated when a signal interrupts it.
FlightRelay::~FlightRelay() {
    if (fd_ >= 0) close(fd_);
    if (child_ > 0) {
        kill(child_, SIGKILL);
        int status;
        while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

// Waits for the child to exit and gives an empty text for status 0, or when there is no child left
// to ask about.
std::string FlightRelay::ChildOutcome() {
    if (child_ <= 0) return "";
    int status = 0;
    pid_t done;
    while ((done = waitpid(child_, &status, 0)) < 0 && errno == EINTR) {
    }
    // The id is spent once waited for; clearing it keeps the destructor from killing a process
    // that has since been given the same number.
    child_ = -1;
    char text[96] = "";
    if (done < 0) std::snprintf(text, sizeof text, "its process is lost (%s)", std::strerror(errno));
    else if (WIFSIGNALED(status)) std::snprintf(text, sizeof text, "its process ended by signal %d (%s)", WTERMSIG(status), strsignal(WTERMSIG(status)));
    else if (WEXITSTATUS(status) != 0) std::snprintf(text, sizeof text, "its process exited with status %d", WEXITSTATUS(status));
    return text;
}

void FlightRelay::AddChildOutcome(std::string* error) {
    const std::string outcome = ChildOutcome();
    if (!outcome.empty()) *error += "; " + outcome;
}

bool FlightRelay::Prepare(std::string* error) {
    const std::string base = TemporaryBase();
    std::string pattern = base + "/panelhost-compare-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        *error = "cannot make a temporary folder in " + base + " (" + std::strerror(errno) +
                 "); set TMPDIR to a writable folder";
        return false;
    }
    // Set only after mkdtemp has filled in the pattern, so the destructor removes nothing but a
    // folder made here.
    folder_ = pattern;
    return true;
}

bool FlightRelay::Start(const ComparedSide& side, const Scenario& scenario, std::string* error) {
    if (folder_.empty() && !Prepare(error)) return false;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe for the second flight of A (") + std::strerror(errno) + ")";
        return false;
    }
    fcntl(ends[0], F_SETPIPE_SZ, 1 << 20);  // fewer turns between the two flights; the default is fine too
    std::fflush(nullptr);                   // nothing buffered is written twice
    child_ = fork();
    if (child_ == 0) {
        close(ends[0]);
        _exit(FlyInChild(ends[1], side, scenario, folder_));
    }
    // While the parent held this write end open, a dead child would never show as the end of the
    // stream.
    close(ends[1]);
    if (child_ < 0) {
        close(ends[0]);
        *error = std::string("cannot start the second flight of A (") + std::strerror(errno) + ")";
        return false;
    }
    fd_ = ends[0];
    reader_ = std::make_unique<StepReader>(fd_);
    // No frame exists yet, hence the nulls: a ready or end message needs none, and a step arriving
    // now is reported as broken.
    const StepReader::Next next = reader_->Read(nullptr, nullptr, error);
    if (next == StepReader::kReady) return true;
    if (next == StepReader::kBroken) AddChildOutcome(error);
    return false;
}

bool FlightRelay::NextStep(cairo_surface_t* frame, std::vector<int16_t>* sound, std::string* error) {
    switch (reader_->Read(frame, sound, error)) {
        case StepReader::kStep: return true;
        case StepReader::kEnd: *error = "the first flight took fewer steps the second time"; return false;
        case StepReader::kBroken: AddChildOutcome(error); return false;
        default: return false;
    }
}

// Reads one message past the last step, which must be the end; only then is the child's exit
// awaited and judged.
bool FlightRelay::Finish(cairo_surface_t* frame, std::string* error) {
    std::vector<int16_t> sound;
    switch (reader_->Read(frame, &sound, error)) {
        case StepReader::kEnd: break;
        case StepReader::kBroken: AddChildOutcome(error); return false;
        case StepReader::kFlightFailed: return false;
        default: *error = "the first flight took more steps the second time"; return false;
    }
    const std::string outcome = ChildOutcome();
    if (outcome.empty()) return true;
    *error = "the second flight of A ended badly: " + outcome;
    return false;
}
