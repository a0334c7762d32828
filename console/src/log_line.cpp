// The sysop's log lines: at once, or held until the terminal is restored.
#include "console/log_line.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace console {
namespace {

std::string& held_lines() {
  static std::string lines;
  return lines;
}

}  // namespace

void log_line(std::string_view line) {
  std::string text(line);
  text += '\n';
  if (::isatty(STDERR_FILENO) != 0) {
    held_lines() += text;
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void write_held_log_lines() {
  std::string& lines = held_lines();
  if (lines.empty()) return;
  std::fwrite(lines.data(), 1, lines.size(), stderr);
  std::fflush(stderr);
  lines.clear();
}

}  // namespace console
