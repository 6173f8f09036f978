// A user's request to stop a long run: SIGINT or SIGTERM on POSIX systems;
// Ctrl-C, Ctrl-Break or closing the console window on Windows. One source
// file per system implements it.
#ifndef HOSTKIT_STOP_REQUEST_H
#define HOSTKIT_STOP_REQUEST_H

#include <string>

namespace hostkit {

// From now on a stop request sets the flag StopRequested reads rather than
// ending the process; the system's waits it interrupts end early.
void CatchStopRequests();
bool StopRequested();
// Sleeps for `milliseconds`, or less when a stop request comes.
void PauseFor(int milliseconds);
// The local time of day as HH:MM:SS; empty when the system cannot tell.
std::string LocalClock();

}  // namespace hostkit

#endif
