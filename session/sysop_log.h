// The sysop's lines: to the system log (ident vexl-session, facility
// daemon), and to standard error too when that is a log (a BBS's, a
// service's): never to a terminal, which under SSH and the web front is the
// caller's screen. The caller reads only the caller's texts (caller.h).
#pragma once

#include <string>

namespace session {

enum class LogLevel { Info, Notice, Error };

// Opens the system log under the launcher's ident; once, in main.
void open_sysop_log();

// One line for the sysop.
void log_line(const std::string& text, LogLevel level = LogLevel::Error);

// A refusal of the caller's own making (a wrong argument, no terminal):
// standard error only, where the caller typed the command.
void tell_caller(const std::string& text);

}  // namespace session
