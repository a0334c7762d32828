// The launcher's own exit statuses, in one table; vexl-session(1) quotes it.
// A run's status is otherwise its program's (appgen(1), reqgen(1)), and a
// program ended by a signal ends the launcher by the same signal.
#pragma once

namespace session::exit_status {

// The command did what it was asked.
inline constexpr int done = 0;
// The program needs a terminal and there is none (before any folder is
// made); or list or show cannot read what they were asked for.
inline constexpr int no_terminal = 1;
inline constexpr int cannot_read = 1;
// status found a fault in the set-up, or a step of open failed.
inline constexpr int setup_fault = 1;
// A wrong argument.
inline constexpr int usage = 2;
// list, show, setting, open or status asked by another than root.
inline constexpr int not_root = 77;  // EX_NOPERM
// The board is full: max_sessions runs of the program are live, or
// max_per_address runs from the caller's address.
inline constexpr int board_full = 75;  // EX_TEMPFAIL
// The settings are wrong, or the service cannot start the program.
inline constexpr int not_set_up = 78;  // EX_CONFIG

}  // namespace session::exit_status
