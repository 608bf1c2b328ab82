// Outputs checked before the work that fills them: a file a command will
// write must be writable now, and never one of the files it reads, so that
// a bad output path fails at once instead of after a long flight, and no
// input is written over.
#pragma once

#include <string>
#include <vector>

// The names of the files a flight may write into its output folder, once
// for the flight that writes them and the checks made before it.
struct FlightFileNames {
    const char* video = "flight.webm";
    const char* animation = "flight.webp";
    const char* sheet = "contact-sheet.png";
    const char* timeline_png = "timeline.png";
    const char* timeline_svg = "timeline.svg";
    const char* sound = "warning-sound.flac";
    const char* events = "events.csv";
    const char* last_frame = "last-frame.png";
};
constexpr FlightFileNames kFlightFiles;

// All of them.
const std::vector<std::string>& FlightOutputNames();

// Whether `path` can be written as `what` ("JUnit report", say): an existing
// file that is a regular file (or a device such as /dev/null) the process may
// write, or a new one in a folder that exists and may be written. False
// with a message naming the path otherwise.
bool CanWriteOutput(const std::string& path, const std::string& what, std::string* error);

// False with a message when `output` is the same file as one of `inputs`
// (by device and inode, whatever path or link names it).
bool IsNoInput(const std::string& output, const std::vector<std::string>& inputs, std::string* error);

// Every file a flight writes into `folder`: writable (see CanWriteOutput;
// a folder that does not exist yet is made by the flight) and none of
// `inputs`.
bool CheckFlightOutputs(const std::string& folder, const std::vector<std::string>& inputs, std::string* error);
