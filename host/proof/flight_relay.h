// One side of a comparison flown a second time in a child process, its
// frames and sound passed step by step through a pipe while the other side
// flies here. The two panels cannot share one process (the sound device is
// the process's, and a module loaded twice shares its state); a child keeps
// them apart without holding a frame more than the one under way, so a
// comparison of any length needs no store that grows with it. The child's
// own outputs go to a temporary folder (in TMPDIR) removed at the end.
#pragma once

#include <sys/types.h>

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/flight/flight.h"
#include "host/flight/scenario.h"
#include "host/proof/flight_comparison.h"
#include "host/proof/step_stream.h"

class FlightRelay {
public:
    FlightRelay() = default;
    FlightRelay(const FlightRelay&) = delete;
    FlightRelay& operator=(const FlightRelay&) = delete;
    // Stops a child still flying and removes its folder.
    ~FlightRelay();

    // Makes the child's temporary folder, in TMPDIR (else /tmp): a place
    // that cannot be written is found before anything flies.
    bool Prepare(std::string* error);
    // Starts the child, which opens `side`'s panel and flies `scenario`
    // at that panel's update rate. Returns once the panel is open; false with a message
    // when the child cannot start or the panel cannot be opened.
    bool Start(const ComparedSide& side, const Scenario& scenario, std::string* error);
    // The next step: `frame` (the step before's frame, or a surface of the
    // panel's size for the first) becomes this step's frame.
    bool NextStep(cairo_surface_t* frame, std::vector<int16_t>* sound, std::string* error);
    // After the last step: true when the child flew to the end and exited.
    // `frame` as for NextStep (a step more is an error).
    bool Finish(cairo_surface_t* frame, std::string* error);

private:
    // What became of the child, in words, once it has exited.
    std::string ChildOutcome();
    void AddChildOutcome(std::string* error);

    pid_t child_ = -1;
    int fd_ = -1;
    std::string folder_;
    std::unique_ptr<StepReader> reader_;
};
