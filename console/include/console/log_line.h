// Lines for the sysop's log, on standard error. While a program runs its
// terminal is in raw mode and shows the screen model, so a line must not
// reach that terminal then: standard error that is a terminal (it may well
// be the console's own) gets its lines only once the terminal is restored,
// when the program's main calls write_held_log_lines(). Standard error that
// is a file or a pipe (a service's log) gets each line at once, so that it
// is kept even when the program is then ended by a signal.
#pragma once

#include <string_view>

namespace console {

// One line; the line end is added.
void log_line(std::string_view line);

// The notes the console logs, after the program's name and ": ", when the
// device itself ends a run; the launcher reads them back for its report.
inline constexpr std::string_view kTimeUpNote = "the caller's time on the board is up; ended as a hang-up";
inline constexpr std::string_view kIdleEndNote = "no key for the idle minutes; ended as a hang-up";

// Writes the lines held back for a terminal, once the run is over.
void write_held_log_lines();

}  // namespace console
