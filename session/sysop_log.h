// Lines for the sysop, and lines of the caller's own making.
#pragma once

#include <string>

namespace session {

// A line for the sysop: on standard error (a door's or the web front's log;
// under SSH the caller's terminal) and in the system log, which is the
// sysop's own under SSH too.
void log_line(const std::string& text);

// A refusal of the caller's own making (a wrong argument, no terminal):
// standard error only.
void tell_caller(const std::string& text);

}  // namespace session
