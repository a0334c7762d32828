#include "session/sysop_log.h"

#include <syslog.h>

#include <iostream>

namespace session {

void log_line(const std::string& text) {
  std::cerr << "vexl-session: " << text << std::endl;
  ::syslog(LOG_USER | LOG_ERR, "%s", text.c_str());
}

void tell_caller(const std::string& text) { std::cerr << "vexl-session: " << text << std::endl; }

}  // namespace session
