/*
 * Sends messages to syslog, standard error or both; the ident log_line's entries carry is
 * process-wide state set by open_sysop_log.
 */
#include "session/sysop_log.h"

#include <syslog.h>
#include <unistd.h>

#include <iostream>

namespace session {

void open_sysop_log() { ::openlog("vexl-session", LOG_PID, LOG_DAEMON); }

void log_line(const std::string& text, LogLevel level) {
  if (::isatty(STDERR_FILENO) == 0) std::cerr << "vexl-session: " << text << std::endl;
  // Passed below as an argument to "%s", text keeps any percent sign literal.
  const int priority = level == LogLevel::Info ? LOG_INFO : level == LogLevel::Notice ? LOG_NOTICE : LOG_ERR;
  ::syslog(priority, "%s", text.c_str());
}

void tell_caller(const std::string& text) { std::cerr << "vexl-session: " << text << std::endl; }

}  // namespace session
