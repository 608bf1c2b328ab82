// Stopping a flight early. SIGINT (Ctrl-C) or SIGTERM asks the flight under
// way to stop after its step; it then finishes what it has written so far
// into whole files and says where it stopped. A second signal ends the
// program at once, as it would without this.
#pragma once

// Catches SIGINT and SIGTERM from now on, for the commands that fly; one
// ignored when the program started stays ignored.
void CatchStopSignals();
// The signal that asked to stop (SIGINT, SIGTERM), or 0.
int StopSignal();
// Asks to stop as `signal` would; 0 withdraws the request (tests).
void RequestStop(int signal);
// "SIGINT", "SIGTERM", or "a signal".
const char* StopSignalName(int signal);
// The exit status of a program stopped by `signal`, as a shell reports it: 130 for SIGINT.
int StoppedExitStatus(int signal);
