// The exit statuses of both programs, in one table; the manual pages quote
// it. A stop by a signal ends the program as that signal would (Ctrl-C: 130
// in the shell), so those statuses are the shell's own and not listed here.
#pragma once

namespace console::exit_status {

// The program ran to its end.
inline constexpr int finished = 0;
// There is no terminal to run on.
inline constexpr int no_terminal = 1;
// An unknown argument, or a drop file or socket that -D cannot use.
inline constexpr int usage = 2;
// appgen: another appgen holds VEXL.APP in the same folder.
inline constexpr int file_in_use = 3;
// appgen: the answers cannot be saved (VEXL.APP cannot be made, or a write
// or sync failed); the applicant was told so on the screen.
inline constexpr int cannot_save = 4;
// reqgen: the request file cannot be written (reported on the screen).
inline constexpr int request_not_written = 255;

}  // namespace console::exit_status
